/*
 * Checks the GD5 side of scripted events in both directions. readGd5Events turns a nation's
 * scripted_events array into Events and names what it did not keep, either in its own diagnostics
 * or in a shared Gd5EventLosses that reports once per map. gd5EventTargetsToKeys swaps nation
 * names for keys, and writeGd5Events turns Events back into objects appended to each owner's
 * array, reporting left-out conditions, actions and events. The helpers further down build events
 * named Ev, and the last test reads and writes one object to check that it survives unchanged.
 */
#include "translate/gd5_events.h"

#include <gtest/gtest.h>

#include "event_text.h"

namespace zelvarin {
namespace {

using test::codes;
using test::eventText;
using test::eventTexts;
using Texts = std::vector<std::string>;

// Reads a one-nation array owned by GER; in this four-argument form anything not kept is reported
// straight into the report, as the script.notkept codes in Forms show.
std::vector<Event> readOne(const std::string& scriptedEvents, Report& report) {
    std::vector<Event> events;
    readGd5Events(Json::parse(scriptedEvents), "GER", events, report);
    return events;
}

TEST(ReadGd5Events, Forms) {
    struct Case {
        const char* json;  // one element of "scripted_events"
        std::string event;
        Texts diagnostics;
    };
    // Missing members default to name event, trigger ai, fire once, operator == and chain AND.
    // Conditions and actions come from their arrays, and only where such a member is not an array
    // from the single condition_type, condition_val, action_type and action_target members, a
    // missing target becoming None. A condition's variable is kept as subject only for Variable.
    // Unknown types gain the gd5: prefix, unknown conditions adding script.condition, and action
    // members other than type, target and message go into params in their order.
    const Case cases[] = {
        {"{}", "event|GER|ai|once", {}},
        {R"({"name":"Rise","trigger_type":"Both","condition_type":"Turn Number","condition_val":"20",
             "action_type":"Declare War"})",
         "Rise|GER|both|once {turn,==,20,,AND} [declare_war,None,,{}]", {}},
        {R"({"trigger_type":"Player Only","fire_once":false,"conditions":{"x":1},"condition_type":"True",
             "actions":[]})",
         "event|GER|player|again {always,==,,,AND}", {"script.notkept"}},
        {R"({"trigger_type":"AI Only","conditions":{"x":1},"action_type":"Mobilise","action_target":"FRA"})",
         "event|GER|ai|once [gd5:Mobilise,FRA,,{}]", {"script.notkept"}},
        {R"({"trigger_type":"both","conditions":[{"type":"Variable","variable":"gold","operator":">","value":"5",
             "chain":"OR"},{"type":"At War With","variable":"ignored","value":"FRA"}]})",
         "event|GER|both|once {variable,>,5,gold,OR} {at_war_with,==,FRA,,AND}", {"script.notkept"}},
        {R"({"name":"B","conditions":[{"type":"Has Building","value":"Port"},{"type":""},
             {"type":"In Faction With"},{"type":"Country Exists"}]})",
         "B|GER|ai|once {gd5:Has Building,==,Port,,AND} {gd5:,==,,,AND} {in_faction_with,==,,,AND} "
         "{country_exists,==,,,AND}",
         {"script.condition", "script.condition"}},
        {R"({"actions":[{"type":"Spawn Unit","target":"Italy","unit":"Infantry","count":3},
             {"message":"hi","type":"Send Custom Message","x":null},{"type":"Annex","target":"POL"}]})",
         R"(event|GER|ai|once [spawn_unit,Italy,,{"unit":"Infantry","count":3}] [message,,hi,{"x":null}] )"
         "[gd5:Annex,POL,,{}]",
         {}},
        {R"({"actions":[{"type":"Send Ceasefire"},{"type":"Join Faction"},{"type":"Create Faction"},
             {"type":"Invite to Faction"},{"type":"Give Territory"},{"type":"Set Variable"},{"type":"Edit Name"}]})",
         "event|GER|ai|once [ceasefire,,,{}] [join_faction,,,{}] [create_faction,,,{}] [invite_faction,,,{}] "
         "[give_territory,,,{}] [set_var,,,{}] [edit_name,,,{}]",
         {}},
    };
    // Each case is one element, wrapped in brackets to make the array readGd5Events expects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Report report;
        const std::vector<Event> events = readOne(std::string("[") + c.json + "]", report);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(eventText(events[0]), c.event);
        EXPECT_EQ(codes(report), c.diagnostics);
    }
}

// What an Event has no place for, over the events of every nation of a map,
// is named once: the older single form's members only where that form is
// not read, a condition's "variable" only where it is no "Variable".
TEST(ReadGd5Events, WhatEventsDoNotKeepIsNamedOncePerMap) {
    // One Report and one Gd5EventLosses serve both nations, so a name lost in each is counted
    // together, and nothing reaches the report until losses.report is called.
    Report report;
    Gd5EventLosses losses;
    std::vector<Event> events;
    readGd5Events(Json::parse(R"([{"id":1,"name":"a","trigger_type":"Everyone","conditions":[{"type":"True",
        "note":"x"}],"condition_type":"True","condition_val":"1","actions":[],"action_type":"Annex"},
        {"name":"b","condition_val":"3","action_type":"Annex","action_target":"POL","trigger_type":"Both"}])"),
                  "GER", events, report, losses);
    readGd5Events(Json::parse(R"([{"id":2,"trigger_type":"Everyone","actions":{"x":1},"conditions":[
        {"type":"Variable","variable":"gold","note":"y"},{"type":"Turn Number","variable":"z"}]}])"),
                  "FRA", events, report, losses);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_TRUE(report.diagnostics.empty());
    // The message lists five names with the number of events that lost each and folds the other
    // three into and 3 more: the FRA event's actions object, note in two events' conditions, and
    // variable on a Turn Number condition.
    losses.report(report);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].code, "script.notkept");
    EXPECT_EQ(report.diagnostics[0].severity, kWarning);
    EXPECT_EQ(report.diagnostics[0].message,
              "GD5 scripted events: not kept: \"id\" (in 2 events), \"condition_type\" (in 1 event), "
              "\"condition_val\" (in 2 events), \"action_type\" (in 1 event), trigger type \"Everyone\" (in 2 "
              "events, read as \"Both\") and 3 more; a map written from this one leaves them out");
    // names() holds one entry per event that lost a name, as count shows; action_target, read from
    // event b's single form, is not among them.
    EXPECT_EQ(losses.names().count("\"actions\""), 1u);
    EXPECT_EQ(losses.names().count("condition member \"note\""), 2u);
    EXPECT_EQ(losses.names().count("condition member \"variable\""), 1u);
    EXPECT_EQ(losses.names().count("\"action_target\""), 0u);
}

// The message names the GD5 type without its gd5: prefix and says the event is kept only in the
// sidecar.
TEST(ReadGd5Events, UnknownConditionWarning) {
    Report report;
    readOne(R"([{"name":"Port call","conditions":[{"type":"Has Building"}]}])", report);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].message,
              "the GD5 condition \"Has Building\" in event \"Port call\" has no Open Doctrines counterpart; the event "
              "is carried in the sidecar but not written as a script");
}

// A top level that is not an array gives no events and no diagnostics, and raises nothing.
TEST(ReadGd5Events, NotAnArrayGivesNothing) {
    for (const char* json : {"{}", "3", "null", "\"x\""}) {
        Report report;
        EXPECT_TRUE(readOne(json, report).empty()) << json;
        EXPECT_TRUE(report.diagnostics.empty());
    }
}

TEST(ReadGd5Events, EventsKeepArrayOrder) {
    Report report;
    EXPECT_EQ(eventTexts(readOne(R"([{"name":"a"},{"name":"b"}])", report)), (Texts{"a|GER|ai|once", "b|GER|ai|once"}));
}

// The JSON library raises: error 306 where an element of the array, of conditions or of actions is
// not an object, and 302 where a member that is read has the wrong kind. variable is only read for
// Variable conditions, so that case names the type.
TEST(ReadGd5Events, WrongKindsRaise) {
    struct Case {
        const char* json;
        int id;
        const char* message;
    };
    const Case cases[] = {
        {"[3]", 306, "cannot use value() with number"},
        {"[[]]", 306, "cannot use value() with array"},
        {R"([{"conditions":[null]}])", 306, "cannot use value() with null"},
        {R"([{"actions":["x"]}])", 306, "cannot use value() with string"},
        {R"([{"name":5}])", 302, "type must be string, but is number"},
        {R"([{"fire_once":"yes"}])", 302, "type must be boolean, but is string"},
        {R"([{"fire_once":1}])", 302, "type must be boolean, but is number"},
        {R"([{"trigger_type":null}])", 302, "type must be string, but is null"},
        {R"([{"conditions":[{"type":1}]}])", 302, "type must be string, but is number"},
        {R"([{"conditions":[{"type":"Variable","variable":[]}]}])", 302, "type must be string, but is array"},
        {R"([{"conditions":[{"operator":true}]}])", 302, "type must be string, but is boolean"},
        {R"([{"conditions":[{"value":1}]}])", 302, "type must be string, but is number"},
        {R"([{"conditions":[{"chain":{}}]}])", 302, "type must be string, but is object"},
        {R"([{"actions":[{"target":1}]}])", 302, "type must be string, but is number"},
        {R"([{"actions":[{"message":false}]}])", 302, "type must be string, but is boolean"},
        {R"([{"condition_type":1}])", 302, "type must be string, but is number"},
        {R"([{"condition_type":"True","condition_val":2}])", 302, "type must be string, but is number"},
        {R"([{"action_type":["x"]}])", 302, "type must be string, but is array"},
        {R"([{"action_type":"Declare War","action_target":0}])", 302, "type must be string, but is number"},
    };
    // The error id and a fragment of its text identify which check fired; a read that raises
    // nothing is itself a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Report report;
        try {
            readOne(c.json, report);
            ADD_FAILURE() << "no error";
        } catch (const Json::type_error& error) {
            EXPECT_EQ(error.id, c.id);
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Members that are not read are not type-checked: extra keys at any level pass, the variable of a
// Turn Number condition is ignored whatever its kind, and extra action members of any kind go into
// params.
TEST(ReadGd5Events, OtherKeysAreNotChecked) {
    Report report;
    const std::vector<Event> events =
        readOne(R"([{"extra":1,"conditions":[{"type":"Turn Number","variable":5,"x":[]}],
                     "actions":[{"type":"Declare War","count":[1],"flag":true}]}])",
                report);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(eventText(events[0]), R"(event|GER|ai|once {turn,==,,,AND} [declare_war,,,{"count":[1],"flag":true}])");
}

// Unlike the cond of the script tests, this one takes arguments in Condition's own order, subject
// before chain, and leaves all but kind empty so the writer's defaults show.
Condition cond(std::string kind, std::string op = "", std::string value = "", std::string subject = "",
               std::string chain = "") {
    return Condition{std::move(kind), std::move(op), std::move(value), std::move(subject), std::move(chain)};
}

// params default to an empty object, the kind eventText shows as {}.
Action act(std::string kind, std::string target = "", std::string message = "", Json params = Json::object()) {
    return Action{std::move(kind), std::move(target), std::move(message), std::move(params)};
}

// Every event here is named Ev; trigger and fire_once default to both and true.
Event event(std::string owner, std::vector<Condition> conditions, std::vector<Action> actions,
            std::string trigger = "both", bool once = true) {
    Event e;
    e.name = "Ev";
    e.owner = std::move(owner);
    e.trigger = std::move(trigger);
    e.fire_once = once;
    e.conditions = std::move(conditions);
    e.actions = std::move(actions);
    return e;
}

// Maps nation keys to GD5 nation names: the owner's key finds its nation object, and nation
// targets and values are renamed through it; keys not in it stay as they are.
const std::map<std::string, std::string> kNames = {{"GER", "Germany"}, {"FRA", "France"}};

// Germany already has an empty scripted_events array while France has none, so writes to France
// show the array being created.
Json nationData() { return Json::parse(R"({"Germany":{"name":"Germany","scripted_events":[]},"France":{}})"); }

TEST(WriteGd5Events, WrittenObjects) {
    struct Case {
        const char* what;
        Event event;
        const char* written;  // the element appended to Germany's "scripted_events"
        Texts diagnostics;
    };
    // Kinds become GD5 labels, empty operators and chains become == and AND, and variable is
    // written only for Variable. country.at_war_with and country.allied_with, here with the owner
    // as subject, write At War With and In Faction With. Triggers other than player and ai, even
    // AI, write Both. Nation targets and values go through kNames, but set_var keeps its target.
    // set_treasury, leave_faction and unsupported are each left out with script.action. params
    // follow type and target; a param named type, target or message replaces that member where it
    // stands, and null or empty-array params add nothing.
    const Case cases[] = {
        {"labels and defaults",
         event("GER",
               {cond("turn", ">=", "12", "", "AND"), cond("variable", "", "1", "gold", ""),
                cond("country.at_war_with", "", "FRA", "GER"), cond("at_war_with", "==", "POL"),
                cond("in_faction_with"), cond("country.allied_with", "", "ITA", "GER"), cond("country_exists"),
                cond("always"), cond("gd5:Has Building", "", "Port")},
               {act("declare_war", "FRA")}),
         R"({"name":"Ev","trigger_type":"Both","fire_once":true,"conditions":[
            {"type":"Turn Number","operator":">=","value":"12","chain":"AND"},
            {"type":"Variable","operator":"==","value":"1","chain":"AND","variable":"gold"},
            {"type":"At War With","operator":"==","value":"France","chain":"AND"},
            {"type":"At War With","operator":"==","value":"POL","chain":"AND"},
            {"type":"In Faction With","operator":"==","value":"","chain":"AND"},
            {"type":"In Faction With","operator":"==","value":"ITA","chain":"AND"},
            {"type":"Country Exists","operator":"==","value":"","chain":"AND"},
            {"type":"True","operator":"==","value":"","chain":"AND"},
            {"type":"Has Building","operator":"==","value":"Port","chain":"AND"}],
            "actions":[{"type":"Declare War","target":"France"}]})",
         {}},
        {"triggers", event("GER", {}, {act("ceasefire", "POL")}, "player", false),
         R"({"name":"Ev","trigger_type":"Player Only","fire_once":false,"conditions":[],
            "actions":[{"type":"Send Ceasefire","target":"POL"}]})",
         {}},
        {"ai", event("GER", {}, {act("join_faction", "GER")}, "ai"),
         R"({"name":"Ev","trigger_type":"AI Only","fire_once":true,"conditions":[],
            "actions":[{"type":"Join Faction","target":"Germany"}]})",
         {}},
        {"AI is no trigger name", event("GER", {}, {act("create_faction")}, "AI"),
         R"({"name":"Ev","trigger_type":"Both","fire_once":true,"conditions":[],
            "actions":[{"type":"Create Faction","target":""}]})",
         {}},
        {"action labels",
         event("GER", {},
               {act("invite_faction", "FRA"), act("give_territory", "FRA", "12"), act("set_var", "GER", "5"),
                act("edit_name", "GER", "Reich"), act("message", "", "hello"), act("gd5:Annex", "FRA"),
                act("set_treasury", "GER", "100"), act("leave_faction", "FRA"), act("unsupported")},
               ""),
         R"({"name":"Ev","trigger_type":"Both","fire_once":true,"conditions":[],"actions":[
            {"type":"Invite to Faction","target":"France"},
            {"type":"Give Territory","target":"France","message":"12"},
            {"type":"Set Variable","target":"GER","message":"5"},
            {"type":"Edit Name","target":"Germany","message":"Reich"},
            {"type":"Send Custom Message","target":"","message":"hello"},
            {"type":"Annex","target":"France"}]})",
         {"script.action", "script.action", "script.action"}},
        {"params follow in order and replace in place",
         event("GER", {},
               {act("spawn_unit", "Italy", "", Json::parse(R"({"unit":"Infantry","count":3})")),
                act("gd5:Tax", "FRA", "m", Json::parse(R"({"x":1,"target":"Paris","message":null,"type":"Levy"})")),
                act("declare_war", "FRA", "", nullptr), act("declare_war", "FRA", "", Json::array())}),
         R"({"name":"Ev","trigger_type":"Both","fire_once":true,"conditions":[],"actions":[
            {"type":"Spawn Unit","target":"Italy","unit":"Infantry","count":3},
            {"type":"Levy","target":"Paris","message":null,"x":1},
            {"type":"Declare War","target":"France"},
            {"type":"Declare War","target":"France"}]})",
         {}},
    };
    // Each case starts from a fresh copy of nationData, so exactly one element is expected in
    // Germany's array.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json data = nationData();
        Report report;
        writeGd5Events({c.event}, kNames, data, report);
        ASSERT_EQ(data["Germany"]["scripted_events"].size(), 1u);
        EXPECT_EQ(data["Germany"]["scripted_events"][0].dump(), Json::parse(c.written).dump());
        EXPECT_EQ(codes(report), c.diagnostics);
    }
}

TEST(WriteGd5Events, LeftOutEvents) {
    Json data = nationData();
    Report report;
    writeGd5Events({event("AUT", {}, {act("declare_war", "FRA")}),           // no such nation
                    event("GER", {cond("date", ">", "1936"), cond("bogus")}, {act("declare_war", "FRA")}),
                    event("GER", {}, {act("set_treasury", "GER", "1")}),  // no action left
                    event("GER", {}, {}),                                 // no action at all
                    event("FRA", {}, {act("declare_war", "GER")})},
                   kNames, data, report);
    // An owner outside kNames gives script.owner and is not counted as dropped. Of the others, one
    // event with unsupported conditions is dropped whole with a single script.condition naming the
    // first of them, and two events lose every action or had none; those three make up the closing
    // script.dropped.
    EXPECT_EQ(data["Germany"]["scripted_events"], Json::array());
    ASSERT_EQ(data["France"]["scripted_events"].size(), 1u);
    EXPECT_EQ(data["France"]["scripted_events"][0]["actions"][0]["target"], "Germany");
    EXPECT_EQ(codes(report), (Texts{"script.owner", "script.condition", "script.action", "script.dropped"}));
    EXPECT_EQ(report.diagnostics[0].message,
              "an event belongs to \"AUT\", which is not a nation on this map; it was not written");
    EXPECT_EQ(report.diagnostics[1].message,
              "the condition \"date\" in event \"Ev\" has no GD5 counterpart; the event was not written");
    EXPECT_EQ(report.diagnostics[2].message,
              "the action \"set_treasury\" in event \"Ev\" has no GD5 counterpart and was left out of that event");
    // No script was carried: nothing brings them back.
    EXPECT_EQ(report.diagnostics[3].message,
              "3 event(s) could not be expressed as GD5 scripted events and were left out of the map; nothing "
              "carries them, so they do not return on the way back");
}

// Only an event translated from an entry script the sidecar carries comes
// back (as that script): the translation names its events after the
// script, and its later stages "<script> stage <k>".
TEST(WriteGd5Events, DroppedSaysWhichEventsReturn) {
    // Every event carries an unsupported date condition, so each is dropped and only its name
    // decides the closing message.
    const auto named = [](std::string name) {
        Event e = event("GER", {cond("date", ">", "1936")}, {act("declare_war", "FRA")});
        e.name = std::move(name);
        return e;
    };
    // war.txt is marked as an entry script and lib.txt is not.
    const std::vector<Script> scripts = {{"war.txt", "", true}, {"lib.txt", "", false}};
    struct Case {
        const char* what;
        std::vector<std::string> events;
        const std::vector<Script>* carried;
        std::string message;
    };
    const std::string returns = "; the original scripts are carried in the sidecar and return on the way back";
    const std::string lost = " and were left out of the map; nothing carries them, so they do not return on the "
                             "way back";
    // An event returns only when its name is a carried entry script's name, or that name followed
    // by stage and a number; stage without a number, stage x, stage 2b, stages and scripts that
    // are not entry scripts do not count, and with carried null none return. A mix gives the split
    // message.
    const Case cases[] = {
        {"from a carried script and its stages", {"war.txt", "war.txt stage 2"}, &scripts,
         "2 event(s) could not be expressed as GD5 scripted events" + returns},
        {"scripts not carried", {"war.txt", "war.txt stage 2"}, nullptr,
         "2 event(s) could not be expressed as GD5 scripted events" + lost},
        {"a GD5 event beside the scripts", {"Spring offensive"}, &scripts,
         "1 event(s) could not be expressed as GD5 scripted events" + lost},
        {"not an entry script, or not a stage of one",
         {"lib.txt", "war.txt stage ", "war.txt stage x", "war.txt stage 2b", "war.txt stages 2"}, &scripts,
         "5 event(s) could not be expressed as GD5 scripted events" + lost},
        {"some of each", {"war.txt stage 1", "Spring offensive", "Autumn"}, &scripts,
         "3 event(s) could not be expressed as GD5 scripted events and were left out of the map; the original "
         "scripts of 1 of them are carried in the sidecar and return on the way back, the other 2 do not return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Event> events;
        for (const std::string& name : c.events) events.push_back(named(name));
        Json data = nationData();
        Report report;
        // carried is the optional fifth argument; script.dropped is expected as the last
        // diagnostic in each case.
        writeGd5Events(events, kNames, data, report, c.carried);
        ASSERT_FALSE(report.diagnostics.empty());
        EXPECT_EQ(report.diagnostics.back().code, "script.dropped");
        EXPECT_EQ(report.diagnostics.back().message, c.message);
    }
}

TEST(WriteGd5Events, OwnerWithoutWrittenNameUsesItsKey) {
    // Germany's entry is 1, not an object, yet the target still takes its name from kNames, and
    // POL, absent from kNames, is found by its own key.
    Json data = Json::parse(R"({"POL":{"name":"POL"},"Germany":1})");
    Report report;
    writeGd5Events({event("POL", {}, {act("declare_war", "GER")})}, kNames, data, report);
    EXPECT_EQ(data["POL"]["scripted_events"][0]["actions"][0]["target"], "Germany");
    EXPECT_TRUE(report.diagnostics.empty());

    // When the data is not an object, nothing is written and the event is reported as
    // script.owner; the report is shared, but the first write added nothing to it.
    Json notObject = Json::array();
    writeGd5Events({event("GER", {}, {act("declare_war", "FRA")})}, kNames, notObject, report);
    EXPECT_EQ(notObject, Json::array());
    EXPECT_EQ(codes(report), (Texts{"script.owner"}));
}

// params that are neither an object, null nor an empty array make the write raise the JSON
// library's invalid_iterator.
TEST(WriteGd5Events, ParamsOfAnotherKindFailTheWrite) {
    for (const Json& params : {Json::array({1}), Json("text"), Json(3), Json(true)}) {
        Json data = nationData();
        Report report;
        EXPECT_THROW(writeGd5Events({event("GER", {}, {act("declare_war", "FRA", "", params)})}, kNames, data, report),
                     Json::invalid_iterator)
            << params.dump();
    }
}

// GD5 names a target nation by its name; read, the name becomes the key, and
// written, the key becomes the name again, also when a nation is called by
// another's key.
TEST(Gd5EventTargets, NamesBecomeKeysAndComeBack) {
    const std::map<std::string, std::string> nameToKey = {{"Italy", "ITA"}, {"ITA", "IT2"}, {"France", "FRA"}};
    const std::map<std::string, std::string> gd5Names = {{"ITA", "Italy"}, {"IT2", "ITA"}, {"FRA", "France"}};
    struct Case {
        Action action;
        const char* key;  // the target once read
    };
    const Case cases[] = {
        {act("declare_war", "ITA"), "IT2"},
        {act("ceasefire", "Italy"), "ITA"},
        {act("give_territory", "France", "3"), "FRA"},
        {act("gd5:Annex", "Italy"), "ITA"},
        {act("set_var", "Italy", "1"), "Italy"},  // a variable, not a nation
        {act("declare_war", "Free France"), "Free France"},
        {act("declare_war", ""), ""},
    };
    // All actions share one FRA event and are renamed in place, gd5:Annex included. ITA, itself
    // the name of the nation keyed IT2, becomes IT2; unknown names and empty targets stay, and
    // set_var's target is left alone.
    std::vector<Event> events(1, event("FRA", {}, {}));
    for (const Case& c : cases) events[0].actions.push_back(c.action);
    gd5EventTargetsToKeys(events, nameToKey);
    ASSERT_EQ(events[0].actions.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(events[0].actions[i].target, cases[i].key) << cases[i].action.kind << " " << cases[i].action.target;
    }

    Json data = Json::parse(R"({"France":{}})");
    Report report;
    // Writing through the inverse map restores every target as it was read in, IT2 back to ITA and
    // ITA back to Italy.
    writeGd5Events(events, gd5Names, data, report);
    const Json& written = data["France"]["scripted_events"][0]["actions"];
    ASSERT_EQ(written.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(written[i]["target"], cases[i].action.target);
}

// A condition whose value is a nation names it as a target does: read, the
// name becomes the key, and written, the key becomes the name again, also
// when a nation is called by another's key. Other values stay as they are.
TEST(Gd5EventTargets, ConditionValuesThatNameNationsBecomeKeysAndComeBack) {
    const std::map<std::string, std::string> nameToKey = {{"Italy", "ITA"}, {"ITA", "IT2"}, {"France", "FRA"}};
    const std::map<std::string, std::string> gd5Names = {{"ITA", "Italy"}, {"IT2", "ITA"}, {"FRA", "France"}};
    struct Case {
        Condition condition;
        const char* key;  // the value once read
        const char* gd5;  // the type it is written as
    };
    const Case cases[] = {
        {cond("at_war_with", "==", "ITA"), "IT2", "At War With"},
        {cond("in_faction_with", "==", "Italy"), "ITA", "In Faction With"},
        {cond("country_exists", "==", "France"), "FRA", "Country Exists"},
        {cond("country.at_war_with", "==", "Italy", "FRA"), "ITA", "At War With"},
        {cond("country.allied_with", "==", "ITA", "FRA"), "IT2", "In Faction With"},
        {cond("at_war_with", "==", "Free France"), "Free France", "At War With"},  // no nation of the map
        {cond("country_exists", "==", ""), "", "Country Exists"},
        // Values that are no nation, whatever they spell.
        {cond("turn", ">=", "Italy"), "Italy", "Turn Number"},
        {cond("variable", "==", "Italy", "x"), "Italy", "Variable"},
        {cond("always", "==", "France"), "France", "True"},
        {cond("gd5:Has Building", "==", "Italy"), "Italy", "Has Building"},
    };
    // The declare_war action keeps the event from being dropped, as an event without actions is in
    // LeftOutEvents.
    std::vector<Event> events(1, event("FRA", {}, {act("declare_war", "Italy")}));
    for (const Case& c : cases) events[0].conditions.push_back(c.condition);
    // Only values of relation and country_exists conditions, including the country. forms, are
    // looked up; turn, variable, always and gd5: kinds keep Italy or France as text.
    gd5EventTargetsToKeys(events, nameToKey);
    ASSERT_EQ(events[0].conditions.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(events[0].conditions[i].value, cases[i].key) << cases[i].condition.kind;
    }

    Json data = Json::parse(R"({"France":{}})");
    Report report;
    writeGd5Events(events, gd5Names, data, report);
    const Json& written = data["France"]["scripted_events"][0]["conditions"];
    ASSERT_EQ(written.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(written[i]["type"], cases[i].gd5);
        EXPECT_EQ(written[i]["value"], cases[i].condition.value) << cases[i].condition.kind;
    }
    // Each kind here, the gd5: one included, has a GD5 type, so no diagnostic is written.
    EXPECT_TRUE(report.diagnostics.empty());
}

// A GD5 event read and written again is the object it was.
TEST(Gd5Events, CurrentFormSurvivesReadAndWrite) {
    // Targets stay names here because gd5EventTargetsToKeys is not called, and names that are not
    // keys of kNames are written unchanged; the Annex message and the Spawn Unit params come back
    // in the same places.
    const Json original = Json::parse(R"({"name":"Rise","trigger_type":"Player Only","fire_once":false,
        "conditions":[{"type":"Variable","operator":"<","value":"3","chain":"OR","variable":"gold"},
                      {"type":"Has Building","operator":"==","value":"Port","chain":"AND"}],
        "actions":[{"type":"Spawn Unit","target":"France","unit":"Infantry","count":3},
                   {"type":"Annex","target":"Poland","message":"now"}]})");
    std::vector<Event> events;
    Report report;
    readGd5Events(Json::array({original}), "GER", events, report);
    Json data = nationData();
    writeGd5Events(events, kNames, data, report);
    EXPECT_EQ(data["Germany"]["scripted_events"][0].dump(), original.dump());
}

}  // namespace
}  // namespace zelvarin
