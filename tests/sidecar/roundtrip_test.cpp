/*
 * Checks the two comparison pieces of the round-trip path. diffJson reports whether a candidate
 * still carries what a reference JSON value says, and writes the first difference as a path ending
 * in a reason. roundtripView turns a World into the JSON those comparisons run on. It fixes the
 * order of the view's members, drops the members that writers derive, and folds the carried
 * sidecar parts into one "carried" object.
 */
#include "sidecar/roundtrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zelvarin {
namespace {

// The table shows the rules: extra candidate members are ignored, 1 matches 1.0, and null, "", {}
// and [] in the reference match any candidate value. The exception is "owner" and "target", where
// "" matches null but not a nation key. Paths join member names with " -> " and write list
// positions as "[i]".
TEST(DiffJson, Cases) {
    struct Case {
        const char* reference;
        const char* candidate;
        bool equal;
        const char* difference;
    };
    // Traced example: the two "p" lists have the same length and their entries [0] match, so the
    // first difference is at p, then [1], then n, giving "p -> [1] -> n -> value changed".
    const Case cases[] = {
        {R"({"a":1})", R"({"a":1.0,"b":2})", true, ""},
        {"[1,2]", "[1]", false, "list length changed"},
        {R"({"p":[1]})", R"({"p":[1,2]})", false, "p -> list length changed"},
        {"1", R"("1")", false, "value changed"},
        {R"({"a":"","b":{}})", R"({"a":5,"b":[1]})", true, ""},
        {R"({"a":""})", "{}", false, "a went missing"},
        {"5", "{}", false, "value changed"},
        {R"({"a":1})", "[1]", false, "type changed"},
        {R"({"a":1})", R"({"b":1})", false, "a went missing"},
        {R"({"p":[{"n":"x"},{"n":"y"}]})", R"({"p":[{"n":"x"},{"n":"z"}]})", false, "p -> [1] -> n -> value changed"},
        {"[[1]]", "[[2]]", false, "[0] -> [0] -> value changed"},
        {"null", "7", true, ""},
        {"[]", "[1,2]", true, ""},
        {"true", "1", false, "value changed"},
        // No owner and no target name no nation: a nation taking them is a change.
        {R"({"p":[{"owner":""}]})", R"({"p":[{"owner":"UNC"}]})", false, "p -> [0] -> owner -> value changed"},
        {R"({"a":[{"target":""}]})", R"({"a":[{"target":"OCE"}]})", false, "a -> [0] -> target -> value changed"},
        {R"({"owner":"","target":""})", R"({"owner":null,"target":""})", true, ""},
        {R"({"owner":""})", "{}", false, "owner went missing"},
        {R"({"owner":{}})", R"({"owner":{"k":1}})", true, ""},
        {R"({"name":"","terrain":""})", R"({"name":"Sea","terrain":"plains"})", true, ""},
    };
    // Equal cases must leave difference empty, so the message is checked even when the comparison
    // succeeds.
    for (const Case& c : cases) {
        std::string difference;
        EXPECT_EQ(diffJson(Json::parse(c.reference), Json::parse(c.candidate), difference), c.equal)
            << c.reference << " vs " << c.candidate;
        EXPECT_EQ(difference, c.difference) << c.reference << " vs " << c.candidate;
    }
}

// A NaN on either side matches any number, signed or unsigned, but not a string holding digits.
TEST(DiffJson, NaNMatchesAnyNumber) {
    std::string difference;
    EXPECT_TRUE(diffJson(Json(std::nan("")), Json(7), difference));
    EXPECT_TRUE(diffJson(Json(7u), Json(std::nan("")), difference));
    EXPECT_FALSE(diffJson(Json(std::nan("")), Json("7"), difference));
    EXPECT_EQ(difference, "value changed");
}

// Only provinces[0] and the sidecar are set, so all other members of the view come from a default
// World.
TEST(RoundtripView, LeavesOutWhatWritersDeriveAndAddsCarriedFiles) {
    World w;
    Province p;
    p.id = 3;
    p.has_center = true;
    p.has_neighbors = true;
    p.neighbors = {4};
    w.provinces.push_back(p);
    // zip_order is set here but does not show up in "carried", which holds only the od files and
    // the gd5 meta.
    w.sidecar["od"]["files"] = {{"x.json", {{"k", 1}}}};
    w.sidecar["od"]["zip_order"] = Json::array();
    w.sidecar["gd5"]["meta"] = {{"m", true}};
    const Json view = roundtripView(w);
    std::vector<std::string> members;
    for (auto it = view.begin(); it != view.end(); ++it) members.push_back(it.key());
    EXPECT_EQ(members, (std::vector<std::string>{"schema", "name", "description", "author", "license", "date",
                                                 "origin", "raster", "provinces", "nations", "events", "scripts",
                                                 "sidecar_blobs", "carried"}));
    const Json& province = view["provinces"][0];
    EXPECT_FALSE(province.contains("is_coastal"));
    EXPECT_FALSE(province.contains("center"));
    EXPECT_FALSE(province.contains("neighbors"));
    EXPECT_TRUE(province.contains("is_sea"));
    // The dump fixes both the member names od_files and gd5_meta and their order.
    EXPECT_EQ(view["carried"].dump(), R"({"od_files":{"x.json":{"k":1}},"gd5_meta":{"m":true}})");

    World plain;
    // A sidecar that is an array instead of an object still yields an empty "carried" object, not
    // an error.
    plain.sidecar = Json::array();
    EXPECT_EQ(roundtripView(plain)["carried"].dump(), "{}");
}

}  // namespace
}  // namespace zelvarin
