// The record of what a writer wrote, as a reader looks it up.
#include <gtest/gtest.h>

#include <vector>

#include "core/json.h"
#include "sidecar/written_values.h"

namespace {

using zelvarin::Json;
using zelvarin::WrittenColumn;
using zelvarin::WrittenColumnLookup;

TEST(WrittenValues, ColumnsAreLookedUpByProvinceAndMissingOnesMeanTheDefault) {
    WrittenColumn column;
    column.add(7, 3);
    column.add(150000, Json{{"oil", 1.5}});
    const Json record = Json::parse(Json{{"industry", column.take()}}.dump());

    const WrittenColumnLookup industry(record, "industry");
    ASSERT_TRUE(industry.present());
    EXPECT_EQ(*industry.find(7), 3);
    EXPECT_EQ(*industry.find(150000), (Json{{"oil", 1.5}}));
    EXPECT_EQ(industry.find(8), nullptr);  // written with the default
    // A record without the column compares nothing.
    EXPECT_FALSE(WrittenColumnLookup(record, "resources").present());
}

// A column that is no record of what was written (arrays that do not pair
// up, the wrong kinds) is as none: the carried copies come back as before.
TEST(WrittenValues, MalformedColumnsAreNone) {
    for (const char* text : {R"({"industry":{"ids":[1,2],"values":[3]}})", R"({"industry":{"ids":{},"values":[]}})",
                             R"({"industry":[1,2]})", R"({"industry":{"values":[1]}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(WrittenColumnLookup(Json::parse(text), "industry").present());
    }
}

TEST(WrittenValues, TheRecordLeavesTheDocument) {
    Json document = Json::parse(R"({"model":{},"scripts":[],"written":{"events":"00"}})");
    EXPECT_EQ(zelvarin::takeWrittenRecord(document), Json::parse(R"({"events":"00"})"));
    EXPECT_FALSE(document.contains("written"));
    // A record of the wrong kind is dropped as none.
    document["written"] = 5;
    EXPECT_TRUE(zelvarin::takeWrittenRecord(document).is_null());
    EXPECT_FALSE(document.contains("written"));
}

}  // namespace

namespace {

// The carried provinces of one id pair with those read as the restore
// pairs them: one read of an id carried twice is the last carried.
TEST(CarriedModelIndex, ProvincesOfOneIdPairInOrder) {
    Json model = Json::parse(R"({"provinces":[{"id":2,"name":"first"},{"id":1,"name":"one"},)"
                             R"({"id":2,"name":"last","extra":{"gd5_buildings":[]}}],)"
                             R"("nations":[{"key":"AAA"}]})");
    std::vector<zelvarin::Province> read(3);
    read[0].id = 2;
    read[1].id = 1;
    read[2].id = 5;
    const zelvarin::CarriedModelIndex index(model, read);
    ASSERT_NE(index.province(read[0]), nullptr);
    EXPECT_EQ((*index.province(read[0]))["name"], "last");
    EXPECT_EQ(index.provinceExtra(read[0]), &model["provinces"][2]["extra"]);
    EXPECT_EQ((*index.province(read[1]))["name"], "one");
    EXPECT_EQ(index.provinceExtra(read[1]), nullptr);
    EXPECT_EQ(index.province(read[2]), nullptr);
    // A province of another list has no pair.
    const zelvarin::Province other = read[0];
    EXPECT_EQ(index.province(other), nullptr);
    EXPECT_EQ(index.nation("AAA"), &model["nations"][0]);
}

}  // namespace
