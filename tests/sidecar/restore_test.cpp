/*
 * Tests restoreFromSidecarModel. It takes a World read from one format plus that World's
 * restore_model, an interchange document of the fuller model. Provinces are paired by id and
 * nations by key, and back come only the fields that the read format has no place for. The read
 * origin chooses the rules: GD5 gets its own, and every other origin gets the Open Doctrines
 * rules. The helpers build one-province or one-nation Worlds and run tables of setup and check
 * lambdas. Reports hold one info naming the matched province count, or one sidecar.unreadable
 * diagnostic with the World unchanged when the model cannot be applied.
 */
#include "sidecar/restore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/interchange.h"
#include "core/text.h"

namespace zelvarin {
namespace {

// Restores `read` from `model` (carried as its interchange document).
Report restore(World& read, const World& model) {
    // The model is stored as its interchange JSON, as a reader would leave it in the World. The
    // restore reads only from read.restore_model.
    read.restore_model = worldToJson(model);
    Report report;
    restoreFromSidecarModel(read, report);
    return report;
}

// Id 1 on both sides makes the read and model provinces pair.
World oneProvince(std::int32_t origin) {
    World world;
    world.origin = origin;
    Province p;
    p.id = 1;
    world.provinces = {p};
    return world;
}

// Key AAA on both sides makes the read and model nations pair.
World oneNation(std::int32_t origin) {
    World world;
    world.origin = origin;
    Nation n;
    n.key = "AAA";
    world.nations = {n};
    return world;
}

struct ProvinceRule {
    const char* name;
    std::function<void(Province& read, Province& model)> setup;
    std::function<void(const Province& result)> check;
};

// Every rule starts from fresh Worlds. The model's origin is kFormatUnknown because only the read
// World's origin chooses the rules. With one paired province, each rule expects exactly one
// diagnostic, the sidecar.restored info.
void runProvinceRules(std::int32_t origin, const std::vector<ProvinceRule>& rules) {
    for (const ProvinceRule& rule : rules) {
        SCOPED_TRACE(rule.name);
        World read = oneProvince(origin);
        World model = oneProvince(kFormatUnknown);
        rule.setup(read.provinces[0], model.provinces[0]);
        const Report report = restore(read, model);
        rule.check(read.provinces[0]);
        ASSERT_EQ(report.diagnostics.size(), 1u);
        EXPECT_EQ(report.diagnostics[0].code, "sidecar.restored");
    }
}

TEST(RestoreGd5, ProvinceRules) {
    // Fortification traced from the rows: a read 0 takes the model's value. A read 5, GD5's
    // highest, takes a higher model value (9) but stays 5 when the model also has 5. Any other
    // read value, such as 1, 2 or 4, stays as read.
    runProvinceRules(kFormatGd5, {
        {"population and port are the model's",
         [](Province& r, Province& m) { r.population = 5; m.population = 900; r.port_level = 1; m.port_level = 3; },
         [](const Province& p) { EXPECT_EQ(p.population, 900); EXPECT_EQ(p.port_level, 3); }},
        {"a fortification read stays",
         [](Province& r, Province& m) { r.fortification = 2; m.fortification = 4; },
         [](const Province& p) { EXPECT_EQ(p.fortification, 2); }},
        {"a fortification of 1 is one read",
         [](Province& r, Province& m) { r.fortification = 1; m.fortification = 4; },
         [](const Province& p) { EXPECT_EQ(p.fortification, 1); }},
        {"no fortification read takes the model's",
         [](Province& r, Province& m) { r.fortification = 0; m.fortification = 4; },
         [](const Province& p) { EXPECT_EQ(p.fortification, 4); }},
        {"a fortification GD5 held at its highest takes the model's higher one",
         [](Province& r, Province& m) { r.fortification = 5; m.fortification = 9; },
         [](const Province& p) { EXPECT_EQ(p.fortification, 9); }},
        {"a fortification at GD5's highest the model also had stays",
         [](Province& r, Province& m) { r.fortification = 5; m.fortification = 5; },
         [](const Province& p) { EXPECT_EQ(p.fortification, 5); }},
        {"a fortification lowered in GD5 stays",
         [](Province& r, Province& m) { r.fortification = 4; m.fortification = 9; },
         [](const Province& p) { EXPECT_EQ(p.fortification, 4); }},
        {"resources replaced whole",
         [](Province& r, Province& m) { r.resources["oil"] = {1, 1}; m.resources["coal"] = {2, 3}; },
         [](const Province& p) {
             // The read oil entry is gone, so the model's map replaces the read one rather than
             // merging with it.
             ASSERT_EQ(p.resources.size(), 1u);
             EXPECT_EQ(p.resources.at("coal").a, 2);
             EXPECT_EQ(p.resources.at("coal").b, 3);
         }},
        {"resources emptied by a model without",
         [](Province& r, Province&) { r.resources["oil"] = {1, 1}; },
         [](const Province& p) { EXPECT_TRUE(p.resources.empty()); }},
        {"an empty name takes the model's",
         [](Province&, Province& m) { m.name = "Model"; },
         [](const Province& p) { EXPECT_EQ(p.name, "Model"); }},
        {"a name read stays",
         [](Province& r, Province& m) { r.name = "Read"; m.name = "Model"; },
         [](const Province& p) { EXPECT_EQ(p.name, "Read"); }},
        {"what GD5 holds stays as read",
         [](Province& r, Province& m) {
             // Terrain, the coast and sea flags, cores, centre and neighbours are all fields GD5
             // stores. The model's values are ignored even where the read ones are empty or false.
             r.terrain = "plains"; m.terrain = "hills";
             m.is_coastal = true; m.is_sea = true; m.cores = {"X"};
             m.has_center = true; m.center = {3, 4};
             m.has_neighbors = true; m.neighbors = {2};
         },
         [](const Province& p) {
             EXPECT_EQ(p.terrain, "plains");
             EXPECT_FALSE(p.is_coastal);
             EXPECT_FALSE(p.is_sea);
             EXPECT_TRUE(p.cores.empty());
             EXPECT_FALSE(p.has_center);
             EXPECT_FALSE(p.has_neighbors);
         }},
        {"an owner that names no nation comes back",
         [](Province&, Province& m) { m.owner = "ZZZ"; },
         [](const Province& p) { EXPECT_EQ(p.owner, "ZZZ"); }},
        {"an owner read stays",
         [](Province& r, Province& m) { r.owner = "FRA"; m.owner = "ZZZ"; },
         [](const Province& p) { EXPECT_EQ(p.owner, "FRA"); }},
        {"od extras copied, gd5 extras not",
         [](Province& r, Province& m) {
             r.extra = Json::parse(R"({"gd5":{"own":1},"od_industry":"old"})");
             // The model's extra mixes keys that should be copied with keys that should not. Of
             // these, "odd" shares the "od" prefix and "xod" only contains it.
             m.extra = Json::parse(R"({"od_industry":"new","gd5":{"model":1},"od_compass":[1],"odd":2,"xod":3})");
         },
         [](const Province& p) {
             // Model keys beginning with "od" are copied over the read ones, so od_industry
             // becomes "new" and odd is added. The read gd5 object is kept, and xod, which does
             // not start with "od", is not copied.
             EXPECT_EQ(p.extra, Json::parse(R"({"gd5":{"own":1},"od_industry":"new","od_compass":[1],"odd":2})"));
         }},
    });
}

TEST(RestoreOd, ProvinceRules) {
    // Under Open Doctrines rules, terrain, the coast and sea flags and cores come from the model
    // whole. Centre and neighbours come from it only when the read has_ flag is false, and a read
    // empty neighbour list with has_neighbors set stays empty.
    runProvinceRules(kFormatOdmap, {
        {"terrain is the model's, also when empty",
         [](Province& r, Province& m) { r.terrain = "plains"; m.terrain = ""; },
         [](const Province& p) { EXPECT_EQ(p.terrain, ""); }},
        {"coast and sea flags are the model's",
         [](Province& r, Province& m) { r.is_sea = true; m.is_coastal = true; },
         [](const Province& p) { EXPECT_TRUE(p.is_coastal); EXPECT_FALSE(p.is_sea); }},
        {"cores replaced whole",
         [](Province& r, Province& m) { r.cores = {"A", "B"}; m.cores = {"C"}; },
         [](const Province& p) { EXPECT_EQ(p.cores, (std::vector<std::string>{"C"})); }},
        {"a centre read stays",
         [](Province& r, Province& m) { r.has_center = true; r.center = {1, 1}; m.has_center = true; m.center = {5, 6}; },
         [](const Province& p) { EXPECT_EQ(p.center, (std::pair<std::int32_t, std::int32_t>{1, 1})); }},
        {"a missing centre takes the model's",
         [](Province&, Province& m) { m.has_center = true; m.center = {5, 6}; },
         [](const Province& p) {
             EXPECT_TRUE(p.has_center);
             EXPECT_EQ(p.center, (std::pair<std::int32_t, std::int32_t>{5, 6}));
         }},
        {"known empty neighbours stay",
         [](Province& r, Province& m) { r.has_neighbors = true; m.has_neighbors = true; m.neighbors = {2, 3}; },
         [](const Province& p) { EXPECT_TRUE(p.has_neighbors); EXPECT_TRUE(p.neighbors.empty()); }},
        {"unknown neighbours take the model's",
         [](Province&, Province& m) { m.has_neighbors = true; m.neighbors = {2, 3}; },
         [](const Province& p) {
             EXPECT_TRUE(p.has_neighbors);
             EXPECT_EQ(p.neighbors, (std::vector<std::int64_t>{2, 3}));
         }},
        {"what Open Doctrines holds stays as read",
         [](Province& r, Province& m) {
             // These are the GD5-side fields. Under Open Doctrines rules none of them is taken,
             // including owner and name, even though the read ones are empty.
             r.population = 5; m.population = 9; m.port_level = 2; m.fortification = 3;
             m.resources["coal"] = {1, 1}; m.name = "Model"; m.owner = "ZZZ";
         },
         [](const Province& p) {
             EXPECT_EQ(p.owner, "");
             EXPECT_EQ(p.population, 5);
             EXPECT_EQ(p.port_level, 0);
             EXPECT_EQ(p.fortification, 0);
             EXPECT_TRUE(p.resources.empty());
             EXPECT_EQ(p.name, "");
         }},
        {"gd5 extras copied, od extras not",
         [](Province& r, Province& m) {
             r.extra = Json::parse(R"({"od_industry":"own"})");
             // Keys beginning with "gd5" are copied from the model, and the read od_industry stays
             // "own".
             m.extra = Json::parse(R"({"gd5":{"tax":1},"od_industry":"model","gd5_buildings":[1]})");
         },
         [](const Province& p) {
             EXPECT_EQ(p.extra, Json::parse(R"({"od_industry":"own","gd5":{"tax":1},"gd5_buildings":[1]})"));
         }},
        {"garrison entries with the same count take the model's",
         [](Province& r, Province& m) {
             r.extra = Json::parse(R"({"garrison":[{"owner":"A","count":5,"health":0.005},
                                                   {"owner":"A","count":7,"health":0.007}]})");
             // Entries are compared position by position. The first pair has count 5 on both
             // sides, so the model's entry, with naval and gd5, replaces the read one. The second
             // pair has counts 7 and 9, so the read entry stays.
             m.extra = Json::parse(R"({"garrison":[{"owner":"A","count":5,"health":0.005,"naval":true,"gd5":{"u":1}},
                                                   {"owner":"A","count":9,"health":0.009}]})");
         },
         [](const Province& p) {
             EXPECT_EQ(p.extra["garrison"], Json::parse(R"([{"owner":"A","count":5,"health":0.005,"naval":true,
                 "gd5":{"u":1}},{"owner":"A","count":7,"health":0.007}])"));
         }},
        {"garrison compared only over the shorter array",
         [](Province& r, Province& m) {
             r.extra = Json::parse(R"({"garrison":[{"count":1},{"count":2},{"count":3}]})");
             // Only the first read entry has a model counterpart. The read entries with counts 2
             // and 3 stay unchanged.
             m.extra = Json::parse(R"({"garrison":[{"count":1,"naval":false}]})");
         },
         [](const Province& p) {
             EXPECT_EQ(p.extra["garrison"], Json::parse(R"([{"count":1,"naval":false},{"count":2},{"count":3}])"));
         }},
        {"garrison counts truncated; entries without counts never match",
         [](Province& r, Province& m) {
             r.extra = Json::parse(R"({"garrison":[{"count":4},{"owner":"r"},{"count":3}]})");
             // The model's 4.9 is truncated to 4 and matches the read 4, so the whole model entry,
             // 4.9 included, is taken. The second pair lacks counts and never matches. The third
             // model entry has no count, so the read count 3 stays.
             m.extra = Json::parse(R"({"garrison":[{"count":4.9,"gd5":1},{"owner":"m"},{"owner":"m"}]})");
         },
         [](const Province& p) {
             EXPECT_EQ(p.extra["garrison"], Json::parse(R"([{"count":4.9,"gd5":1},{"owner":"r"},{"count":3}])"));
         }},
        {"a garrison that is not an array on one side is left alone",
         [](Province& r, Province& m) {
             r.extra = Json::parse(R"({"garrison":{"count":1}})");
             // The read garrison is an object, so no merge happens and the model's array is not
             // taken.
             m.extra = Json::parse(R"({"garrison":[{"count":1,"gd5":1}]})");
         },
         [](const Province& p) { EXPECT_EQ(p.extra["garrison"], Json::parse(R"({"count":1})")); }},
    });
}

// A province unowned in a GD5 map whose model owner is a nation was made
// unowned there: the owner stays away, whichever side has the nation.
TEST(RestoreGd5, OwnerThatIsANationStaysAway) {
    // Runs twice, with nation AAA placed once in the model and once in the read World. The owner
    // stays empty either way.
    for (const bool inModel : {true, false}) {
        SCOPED_TRACE(inModel ? "nation of the model" : "nation of the map read");
        World read = oneProvince(kFormatGd5);
        World model = oneProvince(kFormatUnknown);
        model.provinces[0].owner = "AAA";
        (inModel ? model : read).nations = oneNation(kFormatUnknown).nations;
        restore(read, model);
        EXPECT_EQ(read.provinces[0].owner, "");
    }
}

TEST(Restore, OriginOtherThanGd5UsesOpenDoctrinesRules) {
    // Origin 7 is no known format and gets the Open Doctrines rules: terrain from the model,
    // population left at 0.
    for (const std::int32_t origin : {std::int32_t{kFormatUnknown}, std::int32_t{kFormatOdmap}, std::int32_t{7}}) {
        World read = oneProvince(origin);
        World model = oneProvince(kFormatUnknown);
        model.provinces[0].terrain = "hills";
        model.provinces[0].population = 9;
        const Report report = restore(read, model);
        EXPECT_EQ(read.provinces[0].terrain, "hills") << origin;
        EXPECT_EQ(read.provinces[0].population, 0) << origin;
        ASSERT_EQ(report.diagnostics.size(), 1u);
        EXPECT_EQ(report.diagnostics[0].message,
                  "restored fields for 1 province(s) that the Open Doctrines format has no place to store");
    }
}

struct NationRule {
    const char* name;
    std::function<void(World& read, Nation& model)> setup;
    std::function<void(const Nation& result)> check;
};

// Both Worlds hold no provinces, so no info diagnostic is expected.
void runNationRules(std::int32_t origin, const std::vector<NationRule>& rules) {
    for (const NationRule& rule : rules) {
        SCOPED_TRACE(rule.name);
        World read = oneNation(origin);
        World model = oneNation(kFormatUnknown);
        rule.setup(read, model.nations[0]);
        const Report report = restore(read, model);
        rule.check(read.nations[0]);
        EXPECT_TRUE(report.diagnostics.empty());  // nations are not counted
    }
}

TEST(RestoreGd5, NationRules) {
    runNationRules(kFormatGd5, {
        {"relations take the flags GD5 cannot hold",
         [](World& r, Nation& m) {
             r.nations[0].relations["BBB"] = {true, false, false, false, true};
             // The check expects every flag set afterwards. The read side keeps what GD5 holds,
             // and the model supplies the flags GD5 cannot.
             m.relations["BBB"] = {false, true, true, true, false};
         },
         [](const Nation& n) {
             const RelationFlags& f = n.relations.at("BBB");
             EXPECT_TRUE(f.ally);
             EXPECT_TRUE(f.non_aggression);
             EXPECT_TRUE(f.guarantee);
             EXPECT_TRUE(f.truce);
             EXPECT_TRUE(f.at_war);
         }},
        {"a missing partner is added with the model's ally left out",
         [](World&, Nation& m) { m.relations["CCC"] = {true, false, false, false, false}; },
         [](const Nation& n) {
             // The model's CCC relation has only ally set. The partner is added, but with no flag
             // set.
             ASSERT_EQ(n.relations.count("CCC"), 1u);
             const RelationFlags& f = n.relations.at("CCC");
             EXPECT_FALSE(f.ally || f.non_aggression || f.guarantee || f.truce || f.at_war);
         }},
        {"flag and its bytes from the kept blob",
         [](World& r, Nation& m) {
             r.nations[0].flag = "AAA.png";
             r.nations[0].flag_bytes = {1};
             m.flag = "flags/AAA.png";
             // Bytes are looked up in the read World's sidecar_blobs under "od/" plus the model's
             // flag path. They replace the read flag_bytes, and the path replaces the read flag.
             r.sidecar_blobs["od/flags/AAA.png"] = {7, 8};
         },
         [](const Nation& n) {
             EXPECT_EQ(n.flag, "flags/AAA.png");
             EXPECT_EQ(n.flag_bytes, (Bytes{7, 8}));
         }},
        {"an empty model flag keeps the read flag, whose blob still gives the bytes",
         [](World& r, Nation&) {
             r.nations[0].flag = "own.png";
             // With an empty model flag the read path is kept, but its "od/own.png" blob still
             // replaces the bytes.
             r.sidecar_blobs["od/own.png"] = {5};
         },
         [](const Nation& n) {
             EXPECT_EQ(n.flag, "own.png");
             EXPECT_EQ(n.flag_bytes, (Bytes{5}));
         }},
        {"an empty blob gives no bytes",
         [](World& r, Nation& m) {
             r.nations[0].flag_bytes = {1};
             m.flag = "f.png";
             // A blob that is present but empty leaves the read bytes {1} in place.
             r.sidecar_blobs["od/f.png"] = {};
         },
         [](const Nation& n) { EXPECT_EQ(n.flag_bytes, (Bytes{1})); }},
        {"the od extra is copied, the gd5 extra not",
         [](World& r, Nation& m) {
             r.nations[0].extra = Json::parse(R"({"gd5":{"own":1},"od":"old"})");
             // The model's "od" object replaces the read "od" string, while the read "gd5" stays
             // and the model's is not copied.
             m.extra = Json::parse(R"({"od":{"research":[1]},"gd5":{"model":1}})");
         },
         [](const Nation& n) { EXPECT_EQ(n.extra, Json::parse(R"({"gd5":{"own":1},"od":{"research":[1]}})")); }},
        {"the display name comes back for the name GD5 was given",
         [](World& r, Nation& m) {
             r.nations[0].name = "Same (2)";
             // A read name of the model's name plus " (2)" is taken as the one GD5 was given, and
             // the model's name comes back. The "(two)" row shows that other suffixes count as a
             // rename and stay.
             m.name = "Same";
         },
         [](const Nation& n) { EXPECT_EQ(n.name, "Same"); }},
        {"an empty display name comes back for the key GD5 named the nation by",
         [](World& r, Nation&) { r.nations[0].name = "AAA"; },
         [](const Nation& n) { EXPECT_EQ(n.name, ""); }},
        {"a nation renamed in GD5 keeps its new name",
         [](World& r, Nation& m) {
             r.nations[0].name = "Same (two)";
             m.name = "Same";
         },
         [](const Nation& n) { EXPECT_EQ(n.name, "Same (two)"); }},
        {"what GD5 holds stays as read",
         [](World&, Nation& m) {
             m.adjective = "Model";
             m.leader_name = "L";
             // Adjective, leader name and playable are fields GD5 stores, so the read values stay,
             // even when empty.
             m.playable = false;
         },
         [](const Nation& n) {
             EXPECT_EQ(n.adjective, "");
             EXPECT_EQ(n.leader_name, "");
             EXPECT_TRUE(n.playable);
         }},
    });
}

TEST(RestoreOd, NationRules) {
    runNationRules(kFormatOdmap, {
        {"empty texts take the model's",
         [](World&, Nation& m) { m.adjective = "Adj"; m.leader_name = "Name"; m.leader_title = "Title"; },
         [](const Nation& n) {
             // Under Open Doctrines rules, empty read texts are filled from the model, non-empty
             // ones stay, and playable is taken as is.
             EXPECT_EQ(n.adjective, "Adj");
             EXPECT_EQ(n.leader_name, "Name");
             EXPECT_EQ(n.leader_title, "Title");
         }},
        {"texts read stay",
         [](World& r, Nation& m) {
             r.nations[0].adjective = "Own";
             r.nations[0].leader_title = "Mine";
             m.adjective = "Adj";
             m.leader_title = "Title";
         },
         [](const Nation& n) { EXPECT_EQ(n.adjective, "Own"); EXPECT_EQ(n.leader_title, "Mine"); }},
        {"playable is the model's", [](World&, Nation& m) { m.playable = false; },
         [](const Nation& n) { EXPECT_FALSE(n.playable); }},
        {"the gd5 extra is copied, the od extra not",
         [](World& r, Nation& m) {
             r.nations[0].extra = Json::parse(R"({"od":{"own":1}})");
             m.extra = Json::parse(R"({"od":{"model":1},"gd5":{"ideology":"x"}})");
         },
         [](const Nation& n) { EXPECT_EQ(n.extra, Json::parse(R"({"od":{"own":1},"gd5":{"ideology":"x"}})")); }},
        {"what Open Doctrines holds stays as read",
         [](World& r, Nation& m) {
             m.relations["BBB"] = {false, true, false, false, false};
             m.flag = "flags/AAA.png";
             // Relations and flags are Open Doctrines' own fields. They are not taken, even with a
             // matching blob present.
             r.sidecar_blobs["od/flags/AAA.png"] = {1};
         },
         [](const Nation& n) {
             EXPECT_TRUE(n.relations.empty());
             EXPECT_EQ(n.flag, "");
             EXPECT_TRUE(n.flag_bytes.empty());
         }},
    });
}

TEST(Restore, NationWithEmptyKeyIsNeverMatched) {
    // An empty key on both sides never pairs, so neither playable nor flag comes over, under
    // either format's rules.
    for (const std::int32_t origin : {kFormatOdmap, kFormatGd5}) {
        World read = oneNation(origin);
        read.nations[0].key = "";
        World model = oneNation(kFormatUnknown);
        model.nations[0].key = "";
        model.nations[0].playable = false;
        model.nations[0].flag = "f.png";
        restore(read, model);
        EXPECT_TRUE(read.nations[0].playable);
        EXPECT_EQ(read.nations[0].flag, "");
    }
}

TEST(RestoreGd5, HeaderAndScripts) {
    World read;
    read.origin = kFormatGd5;
    read.name = "Read";
    read.author = "Me";
    read.date = {1936, 3, 4, 10, true};
    World model;
    model.name = "Model";
    model.description = "Desc";
    model.license = "CC";
    // The model date differs in every field, so the checks below show which field was taken.
    model.date = {300, 7, 8, 99, false};
    model.scripts = {{"main.lua", "x", true}};
    model.events.resize(1);
    restore(read, model);
    // GD5 rules take name, description and license from the model even over a non-empty read name.
    // The read author "Me" stays.
    EXPECT_EQ(read.name, "Model");
    EXPECT_EQ(read.description, "Desc");
    EXPECT_EQ(read.author, "Me");
    EXPECT_EQ(read.license, "CC");
    EXPECT_EQ(read.date.year, 1936);
    EXPECT_EQ(read.date.month, 3);
    EXPECT_EQ(read.date.day, 4);
    EXPECT_EQ(read.date.turn, 10);
    // Of the date, only the era comes from the model. Year, month, day and turn stay as read.
    EXPECT_FALSE(read.date.ad);
    ASSERT_EQ(read.scripts.size(), 1u);
    EXPECT_EQ(read.scripts[0].name, "main.lua");
    // Scripts come from the model when the read World has none, but events never do.
    EXPECT_TRUE(read.events.empty());

    World withScripts;
    withScripts.origin = kFormatGd5;
    withScripts.scripts = {{"own.lua", "", false}};
    restore(withScripts, model);
    ASSERT_EQ(withScripts.scripts.size(), 1u);
    // A read World that already has scripts keeps them.
    EXPECT_EQ(withScripts.scripts[0].name, "own.lua");
}

TEST(RestoreOd, HeaderAndEvents) {
    World read;
    read.origin = kFormatOdmap;
    read.name = "";
    read.date = {1936, 3, 1, 0, true};
    World model;
    model.name = "Model";
    model.date = {300, 7, 8, 99, false};
    Event event;
    event.name = "e";
    event.trigger = "ai";
    model.events = {event};
    model.scripts = {{"main.lua", "x", true}};
    restore(read, model);
    // Under Open Doctrines rules the empty read name stays, and so do year, month and era. Day and
    // turn come from the model, as the 8 and 99 show.
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.date.year, 1936);
    EXPECT_EQ(read.date.month, 3);
    EXPECT_EQ(read.date.day, 8);
    EXPECT_EQ(read.date.turn, 99);
    EXPECT_TRUE(read.date.ad);
    ASSERT_EQ(read.events.size(), 1u);
    EXPECT_EQ(read.events[0].name, "e");
    EXPECT_EQ(read.events[0].trigger, "ai");
    // Events come from the model when the read World has none. Scripts do not.
    EXPECT_TRUE(read.scripts.empty());

    World withEvents;
    withEvents.origin = kFormatOdmap;
    withEvents.events.resize(2);
    restore(withEvents, model);
    // A read World that already has events keeps its own two.
    EXPECT_EQ(withEvents.events.size(), 2u);
}

// The archive's map_date holds a month name and a year other than 0; a date
// beyond that was written as a text that read as another date. The model's
// year, month and era come back only where the date read is what that
// text gives.
TEST(RestoreOd, DateTheArchiveCouldNotHold) {
    struct Case {
        const char* what;
        MapDate model;
        MapDate read;
        MapDate expected;
        bool info;
    };
    const Case cases[] = {
        {"year 0 read as the default date", {0, 3, 8, 99, true}, {1, 1, 1, 0, true}, {0, 3, 8, 99, true}, true},
        {"year 0 BC", {0, 7, 1, 0, false}, {1, 1, 1, 0, true}, {0, 7, 1, 0, false}, true},
        {"a thirteenth month read as January", {1936, 13, 2, 5, true}, {1936, 1, 1, 0, true},
         {1936, 13, 2, 5, true}, true},
        {"a month 0 read as January", {1936, 0, 2, 5, false}, {1936, 1, 1, 0, false}, {1936, 0, 2, 5, false}, true},
        {"a date changed since stays", {0, 3, 8, 99, true}, {1940, 5, 1, 0, true}, {1940, 5, 8, 99, true}, false},
        {"a date the archive holds", {1936, 3, 8, 99, false}, {1937, 4, 1, 0, true}, {1937, 4, 8, 99, true}, false},
    };
    // The model's year, month and era come back only when the read date is what the archive's text
    // fell back to. For example, model year 0 is read as 1/1/1 AD, so the model's 0/3 AD returns
    // with an info. Day and turn are taken from the model in every row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World read;
        read.origin = kFormatOdmap;
        read.date = c.read;
        World model;
        model.date = c.model;
        const Report report = restore(read, model);
        EXPECT_EQ(read.date.year, c.expected.year);
        EXPECT_EQ(read.date.month, c.expected.month);
        EXPECT_EQ(read.date.day, c.expected.day);
        EXPECT_EQ(read.date.turn, c.expected.turn);
        EXPECT_EQ(read.date.ad, c.expected.ad);
        if (c.info) {
            ASSERT_EQ(report.diagnostics.size(), 1u);
            EXPECT_EQ(report.diagnostics[0].severity, kInfo);
            EXPECT_EQ(report.diagnostics[0].code, "sidecar.restored");
            EXPECT_EQ(report.diagnostics[0].message,
                      "restored the map date (year " + std::to_string(c.model.year) + ", month " +
                          std::to_string(c.model.month) + ") that the Open Doctrines map_date could not hold");
        } else {
            EXPECT_TRUE(report.diagnostics.empty());
        }
    }

    // GD5 holds any year and month: its rules never touch them.
    World gd5;
    gd5.origin = kFormatGd5;
    gd5.date = {1, 1, 1, 0, true};
    World model;
    model.date = {0, 3, 8, 99, true};
    EXPECT_TRUE(restore(gd5, model).diagnostics.empty());
    EXPECT_EQ(gd5.date.year, 1);
    EXPECT_EQ(gd5.date.month, 1);
}

TEST(Restore, InfoCountsEveryMatchedProvince) {
    World read;
    read.origin = kFormatGd5;
    // Ids 1 to 4 are read. The model copies them and then drops id 3.
    read.provinces.resize(4);
    for (int i = 0; i < 4; ++i) read.provinces[static_cast<std::size_t>(i)].id = i + 1;
    World model = read;
    model.provinces.erase(model.provinces.begin() + 2);  // 1, 2, 4 have counterparts
    Report report;
    // An earlier diagnostic is kept, and the info is appended after it, with a count of 3.
    report.diagnostics.push_back({kWarning, "od.earlier", "kept"});
    read.restore_model = worldToJson(model);
    restoreFromSidecarModel(read, report);
    ASSERT_EQ(report.diagnostics.size(), 2u);
    EXPECT_EQ(report.diagnostics[1].severity, kInfo);
    EXPECT_EQ(report.diagnostics[1].code, "sidecar.restored");
    EXPECT_EQ(report.diagnostics[1].message,
              "restored fields for 3 province(s) that the GD5 format has no place to store");
}

// The writers keep the last province of an id: a map holding one province
// of an id the model holds twice was written from the last of them.
TEST(Restore, LastModelProvinceOfAnIdIsUsedForTheOneRead) {
    World read = oneProvince(kFormatGd5);
    World model = oneProvince(kFormatUnknown);
    model.provinces[0].population = 1;
    model.provinces[0].fortification = 4;
    // The first model province carries population 1, fortification 4 and an od extra. None of
    // these should show up in the result.
    model.provinces[0].extra = Json{{"od_keep", "first"}};
    model.provinces.push_back(oneProvince(kFormatUnknown).provinces[0]);
    model.provinces[1].population = 2;
    restore(read, model);
    // Population 2, fortification 0 and an empty extra all match the second model province, the
    // last of id 1.
    EXPECT_EQ(read.provinces[0].population, 2);
    EXPECT_EQ(read.provinces[0].fortification, 0);
    EXPECT_TRUE(read.provinces[0].extra.empty()) << read.provinces[0].extra.dump();
}

TEST(Restore, ProvincesOfOneIdPairWithTheModelsInOrder) {
    World read;
    read.origin = kFormatOdmap;
    read.provinces.resize(3);
    read.provinces[0].id = 2;
    read.provinces[1].id = 1;
    read.provinces[2].id = 2;
    World model = read;
    model.origin = kFormatUnknown;
    model.provinces[0].terrain = "hills";
    model.provinces[1].terrain = "plains";
    model.provinces[2].terrain = "ocean";
    // Read ids 2, 1, 2 pair with the model's provinces in order. Only the third, the second id 2,
    // gets gd5_buildings, and all three are counted in the info.
    model.provinces[2].extra = Json{{"gd5_buildings", Json::array({"Fort Lvl 4"})}};
    const Report report = restore(read, model);
    EXPECT_EQ(read.provinces[0].terrain, "hills");
    EXPECT_EQ(read.provinces[1].terrain, "plains");
    EXPECT_EQ(read.provinces[2].terrain, "ocean");
    EXPECT_TRUE(read.provinces[0].extra.empty()) << read.provinces[0].extra.dump();
    EXPECT_EQ(read.provinces[2].extra["gd5_buildings"], Json::array({"Fort Lvl 4"}));
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].message,
              "restored fields for 3 province(s) that the Open Doctrines format has no place to store");
}

// The model has nations and events but no provinces. Both are restored, and no info follows
// because the info counts only matched provinces.
TEST(Restore, ModelWithoutProvincesRestoresNationsWithoutInfo) {
    World read = oneNation(kFormatOdmap);
    World model = oneNation(kFormatUnknown);
    model.nations[0].playable = false;
    Event event;
    event.name = "e";
    model.events = {event};
    const Report report = restore(read, model);
    EXPECT_FALSE(read.nations[0].playable);
    EXPECT_EQ(read.events.size(), 1u);
    EXPECT_TRUE(report.diagnostics.empty());
}

TEST(Restore, NothingWithoutAModel) {
    // An empty object and every non-object model give no diagnostic and no change, and
    // restore_model is left exactly as parsed.
    for (const char* model : {"{}", "[]", "null", "[1]", "\"x\""}) {
        World read = oneProvince(kFormatOdmap);
        read.restore_model = Json::parse(model);
        Report report;
        restoreFromSidecarModel(read, report);
        EXPECT_TRUE(report.diagnostics.empty()) << model;
        EXPECT_EQ(read.restore_model, Json::parse(model)) << model;
    }
}

TEST(Restore, RestoreModelStaysInTheWorld) {
    World read = oneProvince(kFormatOdmap);
    const World model = oneProvince(kFormatUnknown);
    restore(read, model);
    // restore_model is not cleared after a restore, so it still equals the model's document.
    EXPECT_EQ(read.restore_model, worldToJson(model));
}

// The one warning for a model left out: the readers have applied the rest
// of the sidecar by then, so the read must say that part of it is missing.
void expectModelLeftOut(const Report& report, const std::string& label) {
    ASSERT_EQ(report.diagnostics.size(), 1u) << label;
    const Diagnostic& d = report.diagnostics[0];
    EXPECT_EQ(d.code, "sidecar.unreadable") << label;
    EXPECT_EQ(d.severity, 1) << label;
    // Only the fixed start and end are checked, so the reason inside the parentheses may vary.
    EXPECT_TRUE(startsWith(d.message, "the map model the sidecar carries could not be restored (")) << d.message;
    EXPECT_TRUE(endsWith(d.message, "), so no field the other format has no place for is restored; the rest of the "
                                    "sidecar (its data, nation keys, scripts and blobs) was applied"))
        << d.message;
}

// A model that cannot be applied is a malformed sidecar: it is dropped whole,
// the World stays as the reader built it, the read goes on and says so.
TEST(Restore, MalformedModelRestoresNothing) {
    struct Case {
        const char* model;
        bool underGd5Rules;  // the garrison is merged under the Open Doctrines rules only
    };
    const Case cases[] = {
        {R"({"name":"M","provinces":[5]})", true},
        {R"({"name":"M","provinces":[{"id":"one"}]})", true},
        {R"({"name":"M","nations":[{"key":"AAA","playable":"no"}]})", true},
        {R"({"name":"M","provinces":[{"id":1,"terrain":"hills","extra":[1]}]})", true},
        {R"({"name":"M","provinces":[{"id":1,"extra":"text"}]})", true},
        {R"({"name":"M","provinces":[{"id":1,"terrain":"hills","extra":{"garrison":[{"count":"5"}]}}]})", false},
        {R"({"name":"M","provinces":[{"id":1,"extra":{"garrison":[7]}}]})", false},
        {R"({"name":"M","provinces":[{"id":1,"extra":{"garrison":[{"count":null}]}}]})", false},
    };
    for (const std::int32_t origin : {kFormatOdmap, kFormatGd5}) {
        for (const Case& c : cases) {
            // Garrison cases are skipped under GD5 because GD5 rules never merge garrisons.
            if (origin == kFormatGd5 && !c.underGd5Rules) continue;
            const char* text = c.model;
            World read = oneProvince(origin);
            // The read garrison gives the Open Doctrines merge an entry to compare, so malformed
            // model counts are reached.
            read.provinces[0].extra = Json::parse(R"({"garrison":[{"count":5}]})");
            Nation n;
            n.key = "AAA";
            read.nations = {n};
            // The whole World is snapshot, so any partial change, nation or province, fails the
            // comparison below.
            const Json before = worldToJson(read);
            read.restore_model = Json::parse(text);
            Report report;
            EXPECT_NO_THROW(restoreFromSidecarModel(read, report)) << text;
            expectModelLeftOut(report, text);
            EXPECT_EQ(worldToJson(read), before) << origin << " " << text;
        }
    }
}

// The read province's own extra takes the model's members when it is an
// object or null; of any other kind the whole model is dropped, the World
// left as the reader built it, even where other provinces matched first.
TEST(Restore, ReadExtraOfAnotherKindDropsTheModel) {
    struct Case {
        const char* readExtra;
        const char* restored;  // the extra after the restore, or nullptr: nothing restored
    };
    const Case cases[] = {
        {"null", R"({"od":{"x":1}})"},
        {"{}", R"({"od":{"x":1}})"},
        {R"({"gd5":2,"od":0})", R"({"gd5":2,"od":{"x":1}})"},
        {"[1]", nullptr},
        {"\"text\"", nullptr},
    };
    for (const Case& c : cases) {
        World read = oneProvince(kFormatGd5);
        read.provinces.push_back(read.provinces[0]);
        // Id 0 pairs with the model's first province, whose population 77 must not remain once the
        // second province drops the model.
        read.provinces[0].id = 0;  // matched first, its extra fine
        read.provinces[1].extra = Json::parse(c.readExtra);
        World model = oneProvince(kFormatUnknown);
        model.provinces.push_back(model.provinces[0]);
        model.provinces[0].id = 0;
        for (Province& p : model.provinces) {
            p.population = 77;
            p.extra = Json::parse(R"({"od":{"x":1},"gd5":9})");
        }
        const Json before = worldToJson(read);
        const Report report = restore(read, model);
        if (c.restored == nullptr) {
            EXPECT_EQ(worldToJson(read), before) << c.readExtra;
            expectModelLeftOut(report, c.readExtra);
        } else {
            // A null or empty read extra becomes the model's od object. With {"gd5":2,"od":0}, od
            // is replaced while the read gd5 2 is kept over the model's 9.
            EXPECT_EQ(read.provinces[1].extra, Json::parse(c.restored)) << c.readExtra;
            EXPECT_EQ(read.provinces[0].population, 77) << c.readExtra;
            // A successful restore yields exactly one diagnostic.
            EXPECT_EQ(report.diagnostics.size(), 1u) << c.readExtra;
        }
    }
}

TEST(Restore, EmptyExtrasOfTheModelAreNothingToCopy) {
    for (const char* extra : {"[]", "null", "{}"}) {
        World read = oneProvince(kFormatGd5);
        read.provinces[0].extra = Json::parse(R"({"od":1})");
        Json model = worldToJson(oneProvince(kFormatUnknown));
        // Extras are edited in the JSON directly, to set each kind. Unlike [1] in the malformed
        // cases, an empty array counts as nothing to copy.
        model["provinces"][0]["extra"] = Json::parse(extra);
        model["provinces"][0]["population"] = 3;
        read.restore_model = model;
        Report report;
        restoreFromSidecarModel(read, report);
        EXPECT_EQ(read.provinces[0].population, 3) << extra;
        // The read extra stays, yet population 3 is still restored from the same model province.
        EXPECT_EQ(read.provinces[0].extra, Json::parse(R"({"od":1})")) << extra;
    }
}

TEST(Restore, RasterAndListsKeepTheirSize) {
    World read = oneProvince(kFormatOdmap);
    read.raster.width = 1;
    read.raster.height = 1;
    read.raster.pixels = {1};
    World model = oneProvince(kFormatUnknown);
    Province extra;
    extra.id = 99;
    model.provinces.push_back(extra);
    model.raster.width = 5;
    model.nations.resize(1);
    model.nations[0].key = "NEW";
    restore(read, model);
    EXPECT_EQ(read.provinces.size(), 1u);
    EXPECT_TRUE(read.nations.empty());
    EXPECT_EQ(read.raster.width, 1);
    // The model's extra province 99, its nation NEW and its raster width 5 are ignored. The
    // restore changes fields only, never the sizes of lists or the raster.
    EXPECT_EQ(read.raster.pixels, (std::vector<std::uint32_t>{1}));
}

}  // namespace
}  // namespace zelvarin
