// The round-trip check compares two Worlds one province at a time; it must
// say exactly what comparing their two whole views says.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sidecar/roundtrip.h"
#include "sidecar/sidecar_document.h"
#include "support/world_fixture.h"

namespace zelvarin {
namespace {

// Each name is a top-level member of roundtripView. diffRoundtripViews is asked about each one
// alone, with the answer checked against diffJson on that member only.
const char* const kSections[] = {"provinces", "nations", "events", "scripts", "raster",
                                 "date",      "name",    "carried", "sidecar_blobs", "schema"};

// The reference the check is held to: both whole views, then diffJson.
void expectSameAsWholeViews(const World& reference, const World& candidate, const std::string& label) {
    // Both views are built once and reused for the whole comparison and for every section.
    const Json mine = roundtripView(reference);
    const Json theirs = roundtripView(candidate);
    std::string expected;
    const bool equal = diffJson(mine, theirs, expected);
    std::string difference;
    // Both the boolean and the exact message must match, so any difference in which mismatch is
    // found first fails here.
    EXPECT_EQ(diffRoundtripViews(reference, candidate, difference), equal) << label;
    EXPECT_EQ(difference, expected) << label;
    for (const char* section : kSections) {
        std::string sectionExpected;
        // The reference message comes from diffJson on the member alone, so the path of a section
        // difference starts inside the section, without the section's name.
        const bool sectionEqual = diffJson(mine[section], theirs[section], sectionExpected);
        std::string sectionDifference;
        EXPECT_EQ(diffRoundtripViews(reference, candidate, sectionDifference, section), sectionEqual)
            << label << " in " << section;
        EXPECT_EQ(sectionDifference, sectionExpected) << label << " in " << section;
    }
    std::string none;
    // A section name the view lacks gives nothing to compare and must count as equal.
    EXPECT_TRUE(diffRoundtripViews(reference, candidate, none, "no such section")) << label;
}

TEST(RoundtripViews, SayWhatTheWholeViewsSay) {
    // The sample is given a province extra, carried od files, gd5 meta and two blobs, so the cases
    // below can change each kind of data.
    World sample = test::makeSampleWorld();
    sample.provinces[0].extra["gd5"] = {{"custom", 1}};
    sample.sidecar["od"]["files"] = {{"x.json", {{"k", 1}}}};
    sample.sidecar["gd5"]["meta"] = {{"m", true}};
    sample.sidecar_blobs["gaps/id_gaps.png"] = {1};
    sample.sidecar_blobs["terrain.png"] = {1, 2};
    struct Case {
        const char* label;
        std::function<void(World&)> change;
    };
    // Some cases change only members the view leaves out, such as derived province members or
    // zip_order. Their answer must still match the whole views, which count them as equal.
    const std::vector<Case> cases = {
        {"unchanged", [](World&) {}},
        {"province renamed", [](World& w) { w.provinces[1].name = "Marseille"; }},
        {"last province's extra", [](World& w) { w.provinces[2].extra["gd5"] = {{"x", 2}}; }},
        {"extra member lost", [](World& w) { w.provinces[0].extra = Json::object(); }},
        {"province lost", [](World& w) { w.provinces.pop_back(); }},
        {"province added", [](World& w) { w.provinces.push_back(test::makeProvince(9, "New", "ROM")); }},
        {"owner taken", [](World& w) { w.provinces[2].owner = "ROM"; }},
        {"owner dropped", [](World& w) { w.provinces[0].owner.clear(); }},
        {"derived members only",
         [](World& w) {
             w.provinces[0].neighbors = {7};
             w.provinces[0].is_coastal = !w.provinces[0].is_coastal;
             w.provinces[1].center = {5, 5};
             // has_center is set together with center, since a center without the flag may not
             // reach the view at all.
             w.provinces[1].has_center = true;
         }},
        {"nation renamed", [](World& w) { w.nations[1].name = "Galli"; }},
        {"event lost", [](World& w) { w.events.clear(); }},
        {"date", [](World& w) { w.date.turn = 9; }},
        {"name", [](World& w) { w.name = "other"; }},
        {"pixel", [](World& w) { w.raster.pixels[0] = 3; }},
        {"gap mask only", [](World& w) { w.sidecar_blobs.erase("gaps/id_gaps.png"); }},
        {"blob lost", [](World& w) { w.sidecar_blobs.erase("terrain.png"); }},
        {"carried meta", [](World& w) { w.sidecar["gd5"]["meta"]["m"] = false; }},
        {"sidecar data only", [](World& w) { w.sidecar["od"]["zip_order"] = Json::array({"a"}); }},
        {"every province lost", [](World& w) { w.provinces.clear(); }},
    };
    // Every case starts from a fresh copy, so one case's change never leaks into the next.
    for (const Case& c : cases) {
        World candidate = sample;
        c.change(candidate);
        expectSameAsWholeViews(sample, candidate, c.label);
        // One-sided: the changed World as the reference, too.
        expectSameAsWholeViews(candidate, sample, std::string(c.label) + ", reversed");
    }
}

// A World with no provinces against one with a single province covers the case where the check
// walks provinces that only one side has.
TEST(RoundtripViews, EmptyWorlds) {
    const World empty;
    World oneProvince;
    oneProvince.provinces.push_back(test::makeProvince(1, "", ""));
    expectSameAsWholeViews(empty, empty, "both empty");
    expectSameAsWholeViews(empty, oneProvince, "empty reference");
    expectSameAsWholeViews(oneProvince, empty, "empty candidate");
}

}  // namespace
}  // namespace zelvarin
