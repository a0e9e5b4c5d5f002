/*
 * Tests how nations are named and written for GD5. assignGd5NationNames builds a key-to-name map
 * in which every name is unique, and raises a gd5.namecollision warning for each renaming.
 * buildGd5NationData then writes each nation under its mapped name, merging the world's values
 * into any object carried in extra["gd5"]. Further tests cover the meta object built from the
 * world or the carried sidecar, flag encoding in gd5FlagData, relations GD5 cannot hold, and the
 * Ocean nation added for invented seas.
 */
#include "gd5/gd5_nations.h"

#include <gtest/gtest.h>

#include "core/json_parse.h"
#include "core/text.h"
#include "support/world_fixture.h"

namespace zelvarin {
namespace {

using test::makeNation;

// Collects only the diagnostic codes, in report order, so a test can check which warnings fired
// without matching their wording.
std::vector<std::string> codes(const Report& report) {
    std::vector<std::string> out;
    for (const Diagnostic& d : report.diagnostics) out.push_back(d.code);
    return out;
}

// Each case gives the nations in world order, the expected name map, and the collision messages in
// the order they are raised. Gd5NameMap is a map, so the expected pairs may be listed in key
// order.
TEST(Gd5NationNames, CollisionsGetNumberedNames) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> nations;  // key, name
        std::vector<std::pair<std::string, std::string>> expected;  // key, GD5 name
        std::vector<std::string> messages;
    };
    // In "numbers passed over", B skips X (2) because D, though later, is called X (2), so B
    // becomes X (3). C skips X (3) (taken by B) and X (4) (E's name), ending at X (5). F, a second
    // X (2), is numbered on top of that name as X (2) (2). An empty name takes the nation's key. A
    // repeated key keeps only the later name, without a warning. Unclaimed and Ocean are renamed
    // with no clash at all, skipping taken numbers: OCE becomes Ocean (3) since OC2 holds Ocean
    // (2). Lower-case ocean stays.
    const Case cases[] = {
        {"three Romes",
         {{"ROM", "Rome"}, {"RMA", "Rome"}, {"RMB", "Rome"}},
         {{"RMA", "Rome (2)"}, {"RMB", "Rome (3)"}, {"ROM", "Rome"}},
         {"two nations are both called \"Rome\"; the second is written as \"Rome (2)\" because GD5 identifies a "
          "nation by its name",
          "two nations are both called \"Rome\"; the second is written as \"Rome (3)\" because GD5 identifies a "
          "nation by its name"}},
        {"empty name takes the key",
         {{"ROM", ""}, {"XYZ", "ROM"}},
         {{"ROM", "ROM"}, {"XYZ", "ROM (2)"}},
         {"two nations are both called \"ROM\"; the second is written as \"ROM (2)\" because GD5 identifies a "
          "nation by its name"}},
        {"a number that is another nation's name is passed over",
         {{"A", "X"}, {"B", "X"}, {"C", "X (2)"}},
         {{"A", "X"}, {"B", "X (3)"}, {"C", "X (2)"}},
         {"two nations are both called \"X\"; the second is written as \"X (3)\" because GD5 identifies a "
          "nation by its name"}},
        {"numbers passed over for the names of later nations",
         {{"A", "X"}, {"B", "X"}, {"C", "X"}, {"D", "X (2)"}, {"E", "X (4)"}, {"F", "X (2)"}},
         {{"A", "X"}, {"B", "X (3)"}, {"C", "X (5)"}, {"D", "X (2)"}, {"E", "X (4)"}, {"F", "X (2) (2)"}},
         {"two nations are both called \"X\"; the second is written as \"X (3)\" because GD5 identifies a "
          "nation by its name",
          "two nations are both called \"X\"; the second is written as \"X (5)\" because GD5 identifies a "
          "nation by its name",
          "two nations are both called \"X (2)\"; the second is written as \"X (2) (2)\" because GD5 identifies "
          "a nation by its name"}},
        {"same key twice: the later nation's name",
         {{"K", "First"}, {"K", "Second"}},
         {{"K", "Second"}},
         {}},
        {"distinct names", {{"A", "Alpha"}, {"B", "Beta"}}, {{"A", "Alpha"}, {"B", "Beta"}}, {}},
        {"the owners of unowned provinces are no nation's names",
         {{"UNC", "Unclaimed"}, {"OCE", "Ocean"}, {"OC2", "Ocean (2)"}, {"SEA", "ocean"}},
         {{"OC2", "Ocean (2)"}, {"OCE", "Ocean (3)"}, {"SEA", "ocean"}, {"UNC", "Unclaimed (2)"}},
         {"GD5 reads the owner \"Unclaimed\" as no owner at all; the nation UNC called so is written as "
          "\"Unclaimed (2)\"",
          "GD5 reads the owner \"Ocean\" as no owner at all; the nation OCE called so is written as \"Ocean (3)\""}},
        {"a key standing in for an empty name",
         {{"Ocean", ""}},
         {{"Ocean", "Ocean (2)"}},
         {"GD5 reads the owner \"Ocean\" as no owner at all; the nation Ocean called so is written as "
          "\"Ocean (2)\""}},
    };
    // Every nation gets colour 0. The name map is compared whole, and every diagnostic, the
    // Unclaimed and Ocean ones included, must carry code gd5.namecollision.
    for (const Case& c : cases) {
        World world;
        for (const auto& [key, name] : c.nations) world.nations.push_back(makeNation(key, name, 0));
        Report report;
        const Gd5NameMap names = assignGd5NationNames(world, report);
        EXPECT_EQ(names, Gd5NameMap(c.expected.begin(), c.expected.end())) << c.label;
        // ASSERT ends the case on a count mismatch, before the indexed loop could read past the
        // diagnostics.
        ASSERT_EQ(report.diagnostics.size(), c.messages.size()) << c.label;
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(report.diagnostics[i].code, "gd5.namecollision");
            EXPECT_EQ(report.diagnostics[i].severity, kWarning);
            EXPECT_EQ(report.diagnostics[i].message, c.messages[i]) << c.label;
        }
    }
}

// GD5's own "Ocean": a nation read from GD5 under that name that owns the
// map's sea, with no sea left unowned, keeps the name; a nation that merely
// has the name does not.
TEST(Gd5NationNames, OwnOceanKeepsItsNameWhereItOwnsTheSea) {
    struct Case {
        const char* label;
        bool fromGd5;                // carries GD5's own members
        std::string name;            // of the nation OCE
        std::vector<std::pair<bool, std::string>> provinces;  // is_sea, owner
        std::string ownOcean;        // gd5OwnOceanKey
    };
    // gd5OwnOceanKey returns OCE only when OCE has a gd5 extra, is named exactly Ocean, owns at
    // least one sea, and no sea is unowned. Owning land as well, or FRA owning another sea, does
    // not change this. With no provinces there is no sea to own.
    const Case cases[] = {
        {"owns every sea", true, "Ocean", {{true, "OCE"}, {false, "FRA"}, {true, "OCE"}}, "OCE"},
        {"owns land as well", true, "Ocean", {{true, "OCE"}, {false, "OCE"}}, "OCE"},
        {"another nation owns a sea too", true, "Ocean", {{true, "OCE"}, {true, "FRA"}}, "OCE"},
        {"a sea without an owner", true, "Ocean", {{true, "OCE"}, {true, ""}}, ""},
        {"owns land only", true, "Ocean", {{false, "OCE"}, {true, "FRA"}}, ""},
        {"no provinces", true, "Ocean", {}, ""},
        {"not read from GD5", false, "Ocean", {{true, "OCE"}}, ""},
        {"another name", true, "ocean", {{true, "OCE"}}, ""},
    };
    for (const Case& c : cases) {
        World world;
        world.nations.push_back(makeNation("FRA", "France", 0));
        Nation ocean = makeNation("OCE", c.name, 0);
        // An empty gd5 object is enough to mark the nation as read from GD5.
        if (c.fromGd5) ocean.extra["gd5"] = Json::object();
        world.nations.push_back(ocean);
        // Ids start at 1 and rise, so each province gets its own key.
        std::int64_t id = 1;
        for (const auto& [sea, owner] : c.provinces) {
            Province province = test::makeProvince(id++, "", owner);
            province.is_sea = sea;
            world.provinces.push_back(province);
        }
        EXPECT_EQ(gd5OwnOceanKey(world), c.ownOcean) << c.label;

        Report report;
        // The key is passed as the third argument, so that nation may keep Ocean. When the key is
        // empty, a nation named Ocean becomes Ocean (2) with one warning, while any other name
        // passes unchanged and silently.
        const Gd5NameMap names = assignGd5NationNames(world, report, gd5OwnOceanKey(world));
        const std::string expected = c.ownOcean.empty() && c.name == "Ocean" ? "Ocean (2)" : c.name;
        EXPECT_EQ(names.at("OCE"), expected) << c.label;
        EXPECT_EQ(report.diagnostics.size(), expected == c.name ? 0u : 1u) << c.label;
    }
}

// The key given for "Ocean" names the one nation that may have it; another
// nation of that name, and any nation under another key, is still renamed.
TEST(Gd5NationNames, OnlyTheOwnOceanIsWrittenAsOcean) {
    // OCE comes first in world order, yet it is the one renamed, because only OCX, the key given,
    // may keep Ocean. One warning is raised, for OCE.
    World world;
    world.nations.push_back(makeNation("OCE", "Ocean", 0));
    world.nations.push_back(makeNation("OCX", "Ocean", 0));
    Report report;
    const Gd5NameMap names = assignGd5NationNames(world, report, "OCX");
    EXPECT_EQ(names, (Gd5NameMap{{"OCE", "Ocean (2)"}, {"OCX", "Ocean"}}));
    ASSERT_EQ(report.diagnostics.size(), 1u);
}

// With nothing carried, buildGd5Meta writes a fixed default object. MapDate's month 12 is written
// as 11, and day, year and total_turns pass through. use_scripted_events follows whether the world
// has any events.
TEST(Gd5Meta, FreshMapGetsDefaults) {
    World world;
    world.date = MapDate{-50, 12, 15, 3, false};
    EXPECT_EQ(buildGd5Meta(world).dump(),
              R"({"date":{"day":15,"month":11,"year":-50,"total_turns":3},"loop_map":true,)"
              R"("player_country":"None","active_players":[],"current_player_index":0,)"
              R"("scenario_settings":{"fog_of_war":true,"casus_belli_required":true,"days_per_turn":"Default",)"
              R"("use_scripted_events":false,"ai_disabled":false},"default_research":null})");

    // A single default-constructed event is enough to turn use_scripted_events on.
    world.events.emplace_back();
    EXPECT_TRUE(buildGd5Meta(world)["scenario_settings"]["use_scripted_events"].get<bool>());
}

// Carried members keep their places and values. date is rebuilt from the world's default date at
// its carried place, so the carried year 5 gives way to year 1, month 0. Missing members are
// appended after the carried ones. use_scripted_events is set true when there are events and is
// not added when there are none (case one). A null scenario_settings becomes an object holding
// only that flag.
TEST(Gd5Meta, CarriedMetaKeepsItsMembersInPlace) {
    struct Case {
        const char* carried;
        bool events;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"loop_map":false,"date":{"year":5},"extra":[1],"scenario_settings":{"fog_of_war":false},)"
         R"("default_research":{"a":2}})",
         false,
         R"({"loop_map":false,"date":{"day":1,"month":0,"year":1,"total_turns":0},"extra":[1],)"
         R"("scenario_settings":{"fog_of_war":false},"default_research":{"a":2},"player_country":"None",)"
         R"("active_players":[],"current_player_index":0})"},
        {R"({"scenario_settings":{"use_scripted_events":false,"x":1},"default_research":null})", true,
         R"({"scenario_settings":{"use_scripted_events":true,"x":1},"default_research":null,)"
         R"("date":{"day":1,"month":0,"year":1,"total_turns":0},"loop_map":true,"player_country":"None",)"
         R"("active_players":[],"current_player_index":0})"},
        {R"({"scenario_settings":null})", true,
         R"({"scenario_settings":{"use_scripted_events":true},"date":{"day":1,"month":0,"year":1,)"
         R"("total_turns":0},"loop_map":true,"player_country":"None","active_players":[],)"
         R"("current_player_index":0,"default_research":null})"},
    };
    for (const Case& c : cases) {
        World world;
        world.sidecar["gd5"]["meta"] = parseJson(c.carried);
        if (c.events) world.events.emplace_back();
        EXPECT_EQ(buildGd5Meta(world).dump(), c.expected) << c.carried;
    }

    // A scenario_settings that is neither an object nor null makes the write throw
    // Json::type_error once events must be recorded.
    World wrongKind;
    wrongKind.sidecar["gd5"]["meta"] = Json{{"scenario_settings", 3}};
    wrongKind.events.emplace_back();
    EXPECT_THROW(buildGd5Meta(wrongKind), Json::type_error);

    // A carried meta that is not an object is set aside: the result starts with date, as a fresh
    // meta does.
    World notAnObject;
    notAnObject.sidecar["gd5"]["meta"] = Json::array({1});
    EXPECT_EQ(buildGd5Meta(notAnObject).begin().key(), "date");
}

// Rome shows the world-built member order. Colour 0x123456 is written [18,52,86], high byte first,
// the reverse of a province key. Wars and alliances name the other side by its GD5 name. GAU has
// an empty name, so its name is its key. XYZ names no nation and is written by key. Carthage is
// both ally and enemy and appears in both lists. treasury 250 is written as materials 250.0, and
// relations stays an empty object.
TEST(Gd5NationData, MembersInOrderFromTheWorldAndTheCarriedObject) {
    World world;
    Nation rome = makeNation("ROM", "Rome", 0x123456);
    rome.adjective = "Roman";
    rome.treasury = 250;
    rome.leader_name = "Augustus";
    rome.leader_title = "Imperator";
    rome.playable = false;
    rome.claims = {7, 3};
    rome.relations["CAR"].ally = true;
    rome.relations["CAR"].at_war = true;
    rome.relations["GAU"].at_war = true;
    rome.relations["XYZ"].at_war = true;  // names no nation: written by its key
    world.nations.push_back(rome);
    Nation gaul = makeNation("GAU", "", 0);
    // The carried at_war_with names Rome, but GAU has no war of its own in the world, so the list
    // is rebuilt empty in its place.
    gaul.extra["gd5"] = parseJson(
        R"({"fuel":9,"name":"Old Gaul","scripted_events":[1],"at_war_with":["Rome"],"flag_data":"abc"})");
    world.nations.push_back(gaul);
    world.nations.push_back(makeNation("CAR", "Carthage", 0xFFFFFF));

    Report report;
    const Gd5NameMap names = assignGd5NationNames(world, report);
    const Json data = buildGd5NationData(world, names, ConvertSwitches{}, report);
    // None of this raises a diagnostic: only ally and at_war relations are used, and the map has
    // no events that would replace the carried ones.
    EXPECT_TRUE(report.diagnostics.empty());

    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data["Rome"].dump(),
              R"({"name":"Rome","adjective":"Roman","color":[18,52,86],"leader_name":"Augustus",)"
              R"("leader_title":"Imperator","is_playable":false,"manpower":0,"materials":250.0,"fuel":0,)"
              R"("pending_diplomacy":{},"relations":{},"portrait_data":"DEFAULT","flag_data":"DEFAULT",)"
              R"("at_war_with":["Carthage","GAU","XYZ"],"allied_with":["Carthage"],"claims":[7,3],)"
              R"("scripted_events":[]})");
    // Written under its key; the carried name, fuel and flag stay, and so do
    // the carried events, the map having none of its own; the lists are
    // rebuilt in place.
    EXPECT_EQ(data["GAU"].dump(),
              R"({"fuel":9,"name":"Old Gaul","scripted_events":[1],"at_war_with":[],"flag_data":"abc",)"
              R"("adjective":"","color":[0,0,0],"leader_name":"","leader_title":"","is_playable":true,)"
              R"("manpower":0,"materials":0.0,"pending_diplomacy":{},"relations":{},"portrait_data":"DEFAULT",)"
              R"("allied_with":[],"claims":[]})");
    EXPECT_EQ(data["Carthage"]["color"].dump(), "[255,255,255]");
}

// gd5FlagData encodes a flag as base64 of 60 x 40 RGBA pixels. A picture of that size is copied
// with its alpha, and other sizes are resized: a 1 x 1 or a 120 x 80 solid red both become 2400
// red pixels. Bytes that are not a picture give DEFAULT with one gd5.flag warning, even when a
// carried value exists. No flag at all keeps the carried flag_data, or gives DEFAULT without one.
TEST(Gd5NationData, FlagRule) {
    const Bytes pattern = test::patternPixels(60, 40, 77);
    Bytes red;
    // 2400 pixels is 60 x 40, each written as 200, 10, 20 and alpha 255, the solid colour 0xC80A14
    // the resized cases use.
    for (int i = 0; i < 2400; ++i) red.insert(red.end(), {200, 10, 20, 255});
    struct Case {
        const char* label;
        Bytes flag;
        Json carried;  // the carried flag_data, or null for none
        std::string expected;
        bool warns;
    };
    const Case cases[] = {
        {"60 x 40 copied with its alpha", test::patternPng(60, 40, 77), nullptr, base64Encode(pattern), false},
        {"1 x 1 resized", test::solidPng(1, 1, 0xC80A14), nullptr, base64Encode(red), false},
        {"120 x 80 resized", test::solidPng(120, 80, 0xC80A14), nullptr, base64Encode(red), false},
        {"not a picture", stringToBytes("GIF89a"), "carried", "DEFAULT", true},
        {"no flag", {}, nullptr, "DEFAULT", false},
        {"no flag, carried value", {}, "carried", "carried", false},
    };
    for (const Case& c : cases) {
        Nation nation = makeNation("ROM", "Rome", 0);
        nation.flag_bytes = c.flag;
        Json carried = Json::object();
        // A null carried value means the carried object has no flag_data member at all.
        if (!c.carried.is_null()) carried["flag_data"] = c.carried;
        Report report;
        EXPECT_EQ(gd5FlagData(nation, carried, report).get<std::string>(), c.expected) << c.label;
        ASSERT_EQ(report.diagnostics.size(), c.warns ? 1u : 0u) << c.label;
        if (c.warns) {
            EXPECT_EQ(report.diagnostics[0].code, "gd5.flag");
            EXPECT_EQ(report.diagnostics[0].message,
                      "the flag for Rome could not be decoded, so GD5 will draw its default one");
        }
    }
}

// The ally GAU is written by its name, Gaul. The non-aggression pact and the guarantee, even one
// toward the unknown NOPE, produce one gd5.relations warning. The map's event is translated:
// trigger ai becomes AI Only, the always condition becomes True, and declare_war's target key GAU
// becomes Gaul.
TEST(Gd5NationData, RelationsWarningAndEvents) {
    World world;
    Nation rome = makeNation("ROM", "Rome", 0);
    rome.relations["GAU"].ally = true;
    rome.relations["CAR"].non_aggression = true;
    rome.relations["NOPE"].guarantee = true;
    world.nations.push_back(rome);
    world.nations.push_back(makeNation("GAU", "Gaul", 0));
    Event event;
    event.name = "E";
    event.owner = "ROM";
    event.trigger = "ai";
    event.conditions.push_back(Condition{"always", "", "", "", ""});
    Action war;
    war.kind = "declare_war";
    war.target = "GAU";
    event.actions.push_back(war);
    world.events.push_back(event);

    Report report;
    const Gd5NameMap names = assignGd5NationNames(world, report);
    ConvertSwitches switches;
    const Json data = buildGd5NationData(world, names, switches, report);
    EXPECT_EQ(data["Rome"]["allied_with"].dump(), R"(["Gaul"])");
    EXPECT_EQ(data["Rome"]["scripted_events"].dump(),
              R"([{"name":"E","trigger_type":"AI Only","fire_once":false,)"
              R"("conditions":[{"type":"True","operator":"==","value":"","chain":"AND"}],)"
              R"("actions":[{"type":"Declare War","target":"Gaul"}]}])");
    ASSERT_EQ(codes(report), std::vector<std::string>{"gd5.relations"});
    EXPECT_EQ(report.diagnostics[0].severity, kWarning);
    EXPECT_EQ(report.diagnostics[0].message,
              "non-aggression pacts and guarantees have no GD5 counterpart and were not written into the map; "
              "they are preserved in the sidecar and return intact");

    // Without the sidecar nothing preserves them.
    ConvertSwitches uncarried;
    // Setting sidecar to 0 changes only the wording of the same single warning.
    uncarried.sidecar = 0;
    Report lost;
    buildGd5NationData(world, names, uncarried, lost);
    ASSERT_EQ(codes(lost), std::vector<std::string>{"gd5.relations"});
    EXPECT_EQ(lost.diagnostics[0].message,
              "non-aggression pacts and guarantees have no GD5 counterpart and were not written into the map; "
              "with the sidecar switch off they are lost");

    // switches had translation on by default; with translate_scripts 0 the map's own events are
    // not written, leaving an empty list.
    switches.translate_scripts = 0;
    Report quiet;
    EXPECT_EQ(buildGd5NationData(world, names, switches, quiet)["Rome"]["scripted_events"].dump(), "[]");
}

// The later K, Second, replaces First at First's place, so only 2 nations are written and Second
// comes first. Its colour 3 is written [0,0,3].
TEST(Gd5NationData, SameKeyTwiceWritesTheLaterNationInPlace) {
    World world;
    world.nations.push_back(makeNation("K", "First", 1));
    world.nations.push_back(makeNation("B", "Beta", 2));
    world.nations.push_back(makeNation("K", "Second", 3));
    Report report;
    const Json data = buildGd5NationData(world, assignGd5NationNames(world, report), ConvertSwitches{}, report);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data.begin().key(), "Second");
    EXPECT_EQ(data["Second"]["color"].dump(), "[0,0,3]");
}

// addOceanNation adds nothing and returns false for an empty set of invented sea ids. Given one
// id, it adds a fixed, unplayable Ocean nation and returns true. An Ocean entry already present is
// left exactly as it is, and the call returns false.
TEST(Gd5OceanNation, AddedOnlyForInventedSeasAndNoNationOfThatName) {
    Json data = Json::object();
    EXPECT_FALSE(addOceanNation(data, {}));
    EXPECT_TRUE(data.empty());

    EXPECT_TRUE(addOceanNation(data, {9}));
    EXPECT_EQ(data.dump(),
              R"({"Ocean":{"name":"Ocean","adjective":"","color":[10,20,40],"leader_name":"","leader_title":"",)"
              R"("is_playable":false,"manpower":0,"materials":0,"fuel":0,"at_war_with":[],"allied_with":[],)"
              R"("claims":[],"relations":{},"pending_diplomacy":{},"flag_data":"DEFAULT",)"
              R"("portrait_data":"DEFAULT","scripted_events":[]}})");

    Json real = Json{{"Ocean", Json{{"name", "mine"}}}};
    EXPECT_FALSE(addOceanNation(real, {9}));
    EXPECT_EQ(real.dump(), R"({"Ocean":{"name":"mine"}})");
}

}  // namespace
}  // namespace zelvarin
