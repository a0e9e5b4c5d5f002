// Scripted events a GD5 read kept untranslated in a nation's "gd5" extra,
// written with either setting of translate_scripts: they go back as they
// came unless the map's own events take their place, which a warning names,
// and GD5 is told to run events only when some are written.
#include <gtest/gtest.h>

#include "core/json_parse.h"
#include "gd5/gd5_nations.h"
#include "support/world_fixture.h"

namespace zelvarin {
namespace {

// Parsed once into a function-local static, so every case compares against the same Json. The list
// is placed straight into a nation's extra and is never turned into Event objects here.
const Json& rawEvents() {
    static const Json events = parseJson(R"([{"id":7,"name":"Rise","actions":[{"type":"Declare War"}]}])");
    return events;
}

// Aland carries the raw list under extra["gd5"]["scripted_events"] and Bland carries nothing. With
// ownEvent, Bland also owns one map event, so the world has events of its own that can take the
// carried ones' place.
World worldCarryingRawEvents(bool ownEvent) {
    World world;
    Nation aland = test::makeNation("ALA", "Aland", 0);
    // extra is set to an object first, so the nested operator[] assignments below build the gd5
    // object and its scripted_events member inside it.
    aland.extra = Json::object();
    aland.extra["gd5"] = Json::object();
    aland.extra["gd5"]["scripted_events"] = rawEvents();
    world.nations.push_back(std::move(aland));
    world.nations.push_back(test::makeNation("BLA", "Bland", 0));
    if (ownEvent) {
        Event event;
        event.name = "Own";
        event.owner = "BLA";
        event.trigger = "both";
        event.actions.push_back(Action{});
        world.events.push_back(event);
    }
    return world;
}

TEST(Gd5CarriedEvents, GoBackUnlessTheMapsOwnEventsReplaceThem) {
    struct Case {
        const char* name;
        bool translate;
        bool ownEvent;
        bool rawWritten;
        const char* warning;  // the "script.untranslated" message, or nullptr
    };
    // Only the last case drops the carried list: translation on with an own event present. With
    // translation off the own event is not written, so the carried events go back unchanged and
    // nothing is warned.
    const Case cases[] = {
        {"translation off", false, false, true, nullptr},
        {"translation off, own events unwritten", false, true, true, nullptr},
        {"translation on, no events of its own", true, false, true, nullptr},
        {"translation on, own events", true, true, false,
         "1 GD5 scripted event(s) of 1 nation(s), carried as GD5 had them, were not written: the map's own 1 "
         "event(s) are written in their place"},
    };
    for (const Case& c : cases) {
        const World world = worldCarryingRawEvents(c.ownEvent);
        ConvertSwitches switches;
        // translate_scripts is an integer switch, and 1 turns translation of the map's own events
        // on.
        switches.translate_scripts = c.translate ? 1 : 0;
        Report report;
        const Gd5NameMap names = assignGd5NationNames(world, report);
        const Json nationData = buildGd5NationData(world, names, switches, report);
        // Nation data is keyed by GD5 name, so Aland is found under "Aland". A dropped list is
        // written as an empty array, not left out.
        EXPECT_EQ(nationData["Aland"]["scripted_events"], c.rawWritten ? rawEvents() : Json::array()) << c.name;
        std::vector<std::string> warnings;
        // Only script.untranslated diagnostics are gathered, so other diagnostics the build adds
        // do not fail a case.
        for (const Diagnostic& d : report.diagnostics)
            if (d.code == "script.untranslated") warnings.push_back(d.message);
        EXPECT_EQ(warnings, c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << c.name;
    }
}

// settleGd5ScriptedEventsSetting sets use_scripted_events in the carried scenario_settings to
// whether any nation's scripted_events list is non-empty. Other members, such as x, are left as
// they are.
TEST(Gd5CarriedEvents, ScriptedEventsAreSwitchedOnOnlyWhenSomeAreWritten) {
    struct Case {
        const char* name;
        const char* settings;     // the carried "scenario_settings"
        const char* nationData;
        const char* expected;     // the settings afterwards
    };
    // A nation without a scripted_events member (B) and an empty nation table count as writing
    // none. When the flag is absent and none are written, it is not added. The first case shows a
    // true flag being turned false.
    const Case cases[] = {
        {"on, none written", R"({"use_scripted_events":true,"x":1})", R"({"A":{"scripted_events":[]},"B":{}})",
         R"({"use_scripted_events":false,"x":1})"},
        {"off, some written", R"({"use_scripted_events":false})", R"({"A":{"scripted_events":[{"id":1}]}})",
         R"({"use_scripted_events":true})"},
        {"absent, none written: left alone", R"({"x":1})", R"({"A":{"scripted_events":[]}})", R"({"x":1})"},
        {"off, none written", R"({"use_scripted_events":false})", R"({})", R"({"use_scripted_events":false})"},
    };
    for (const Case& c : cases) {
        Json meta = Json::object();
        meta["scenario_settings"] = parseJson(c.settings);
        // Settings are rewritten in place inside meta, which is why the check reads
        // meta["scenario_settings"] afterwards.
        settleGd5ScriptedEventsSetting(meta, parseJson(c.nationData));
        EXPECT_EQ(meta["scenario_settings"], parseJson(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace zelvarin
