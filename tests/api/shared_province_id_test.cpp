// A map that gives two provinces one id, through the public header. The
// writers keep the last province of an id, and the sidecar carries both:
// the province read back must take back what the province it was written
// from had, not what the first of the id had, so that writing the map read
// back once more gives the same map.
#include <gtest/gtest.h>

#include <string>

#include "core/json.h"
#include "support/gd5_fixture.h"
#include "support/public_maps.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace {

using zelvarin::Json;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::TempDir;

// The map read from `path`, saved to `to` in `format` and read back: the
// World read, which the caller frees, and its interchange document.
zv_world* saveAndRead(const zv_world* world, const std::string& to, int format, Json& document) {
    const ConvertOptions options = zelvarin::test::optionsWithSidecar(true);
    EXPECT_EQ(zv_save(world, to.c_str(), format, &options, nullptr), 0) << zv_last_error();
    zv_world* read = zv_load(to.c_str(), format, &options, nullptr);
    EXPECT_NE(read, nullptr) << zv_last_error();
    if (read == nullptr) return nullptr;
    char* text = zv_world_to_json(read);
    document = text != nullptr ? Json::parse(text) : Json();
    zv_string_free(text);
    return read;
}

class SharedProvinceId : public ::testing::TestWithParam<int> {};

TEST_P(SharedProvinceId, WrittenTwiceIsWrittenOnce) {
    const int format = GetParam();
    TempDir dir;
    // The first province of id 2 has a fort and a factory; the second, the
    // one a written map holds, has neither.
    const std::string source = zelvarin::test::writeGd5(dir, [](Gd5Fixture& map) {
        map.province(2)["buildings"] = Json::array({"Fort Lvl 4", "Factory"});
        map.mapData["copy"] = map.province(2);
        map.mapData["copy"]["name"] = "Beta again";
        map.mapData["copy"]["buildings"] = Json::array();
    });
    const ConvertOptions options = zelvarin::test::optionsWithSidecar(true);
    zv_world* world = zv_load(source.c_str(), ZV_FORMAT_GD5, &options, nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();

    Json once;
    Json twice;
    zv_world* first = saveAndRead(world, zelvarin::test::pathFor(dir, "once", format), format, once);
    ASSERT_NE(first, nullptr);
    zv_world* second = saveAndRead(first, zelvarin::test::pathFor(dir, "twice", format), format, twice);
    ASSERT_NE(second, nullptr);

    const Json& beta = zelvarin::test::provinceOf(once, 2);
    EXPECT_EQ(beta.value("name", ""), "Beta again");
    EXPECT_EQ(beta.value("fortification", -1), 0);
    EXPECT_EQ(beta.value("industry", -1), 0);
    EXPECT_EQ(once, twice);
    zv_world_free(second);
    zv_world_free(first);
    zv_world_free(world);
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedProvinceId, ::testing::Values(ZV_FORMAT_GD5, ZV_FORMAT_ODMAP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(zv_format_name(info.param));
                         });

}  // namespace
