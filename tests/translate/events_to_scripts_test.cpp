/*
 * Checks how scripted events become entry scripts. eventToScript returns one script's text and
 * appends diagnostics to the Report it is given. eventsToScripts appends one numbered entry script
 * per event to an existing list and closes with a single info diagnostic. The helpers build events
 * tersely, and header rebuilds the three lines every script starts with, so cases compare only the
 * body. The tables check whole texts and the exact order of diagnostic codes.
 */
#include "translate/events_to_scripts.h"

#include <gtest/gtest.h>

#include "event_text.h"

namespace zelvarin {
namespace {

using test::codes;
using Codes = std::vector<std::string>;

// Takes chain before subject, unlike the order kind, op, value, subject, chain in which Condition
// is built, so a case can set a chain alone; chain defaults to AND, which makes a condition a
// gate.
Condition cond(std::string kind, std::string op, std::string value, std::string chain = "AND",
               std::string subject = "") {
    return Condition{std::move(kind), std::move(op), std::move(value), std::move(subject), std::move(chain)};
}

Action act(std::string kind, std::string target, std::string message = "") {
    Action action;
    action.kind = std::move(kind);
    action.target = std::move(target);
    action.message = std::move(message);
    return action;
}

// Every event built here has trigger both and keeps Event's default fire_once; only name, owner,
// conditions and actions vary.
Event event(std::string name, std::string owner, std::vector<Condition> conditions, std::vector<Action> actions) {
    Event e;
    e.name = std::move(name);
    e.owner = std::move(owner);
    e.trigger = "both";
    e.conditions = std::move(conditions);
    e.actions = std::move(actions);
    return e;
}

// The three lines eventToScript writes before any body: the format line, the event name as a
// comment and the owner line; ScriptText appends each case's body to them.
std::string header(const std::string& name, const std::string& owner) {
    return "#OD/MapEngine/2\n# " + name + "\n# Translated from a Greater Diplomacy 5 scripted event owned by " + owner +
           ".\n";
}

TEST(EventToScript, ScriptText) {
    // A case whose conditions leave no gate expects the line saying the event fires as soon as the
    // map loads, written after any condition comments and before the actions.
    struct Case {
        const char* what;
        Event event;
        std::string body;  // the lines after the three header lines
        Codes diagnostics;
    };
    // Chains are compared case-sensitively: the first condition's own chain is ignored, an empty
    // chain counts as AND, and once a later chain is anything else, that condition and every one
    // after it become comments, with a single script.chain. An unsupported first condition writes
    // no gate, so what follows is commented too. A turn or variable without an operator gets ==, a
    // relation drops its operator, in_faction_with becomes allied_with, and give_territory splits
    // its message on commas, trimming blanks and skipping empty pieces.
    const Case cases[] = {
        {"worked example", event("Spring offensive", "GER", {cond("turn", ">=", "12")}, {act("declare_war", "FRA")}),
         "waitUntil map.turn >= 12\nset country.GER.at_war_with FRA true\n", {}},
        {"no conditions", event("E", "GER", {}, {act("ceasefire", "FRA"), act("join_faction", "ITA")}),
         "# fires as soon as the map loads\nset country.GER.at_war_with FRA false\n"
         "set country.GER.allied_with ITA true\n",
         {}},
        {"two AND gates",
         event("E", "GER", {cond("turn", ">=", "5"), cond("variable", "==", "1", "AND", "x")}, {}),
         "waitUntil map.turn >= 5\nwaitUntil var.x == 1\n", {}},
        {"empty second chain keeps gates",
         event("E", "GER", {cond("turn", ">=", "5", "OR"), cond("variable", "==", "1", "", "x")}, {}),
         "waitUntil map.turn >= 5\nwaitUntil var.x == 1\n", {}},
        {"OR chain", event("E", "GER", {cond("turn", ">=", "5"), cond("variable", "==", "1", "OR", "x")}, {}),
         "waitUntil map.turn >= 5\n# also required (OR): var.x == 1\n", {"script.chain"}},
        {"lower-case and is another chain",
         event("E", "GER",
               {cond("turn", ">=", "5"), cond("variable", "==", "1", "and", "x"),
                cond("at_war_with", "", "POL", "AND")},
               {}),
         "waitUntil map.turn >= 5\n# also required (and): var.x == 1\n"
         "# also required (AND): country.GER.at_war_with POL\n",
         {"script.chain"}},
        {"unsupported first condition is no gate",
         event("E", "GER", {cond("date", ">", "1936"), cond("turn", "", "3", "OR")}, {}),
         "# unsupported condition: date > 1936\n# also required (OR): map.turn == 3\n"
         "# fires as soon as the map loads\n",
         {"script.chain"}},
        {"unsupported condition", event("E", "GER", {cond("country_exists", "==", "GER")}, {}),
         "# unsupported condition: country_exists == GER\n# fires as soon as the map loads\n", {}},
        {"unsupported condition with empty op", event("E", "GER", {cond("gd5:Has Building", "", "Port")}, {}),
         "# unsupported condition: gd5:Has Building  Port\n# fires as soon as the map loads\n", {}},
        {"always writes nothing", event("E", "GER", {cond("always", "", "")}, {act("set_var", "gold", "5")}),
         "# fires as soon as the map loads\nset var.gold 5\n", {}},
        {"default ops and relations",
         event("E", "GER",
               {cond("turn", "", "7"), cond("variable", "", "2", "AND", "x"), cond("at_war_with", ">", "FRA"),
                cond("in_faction_with", "", "ITA")},
               {}),
         "waitUntil map.turn == 7\nwaitUntil var.x == 2\nwaitUntil country.GER.at_war_with FRA\n"
         "waitUntil country.GER.allied_with ITA\n",
         {}},
        {"give territory", event("E", "GER", {}, {act("give_territory", "FRA", "12, 14,,15"), act("give_territory", "FRA")}),
         "# fires as soon as the map loads\nset province.12.owner FRA\nset province.14.owner FRA\n"
         "set province.15.owner FRA\n",
         {}},
        {"faction kinds and empty set_var",
         event("E", "GER", {}, {act("invite_faction", "A"), act("create_faction", "B"), act("set_var", "x")}),
         "# fires as soon as the map loads\nset country.GER.allied_with A true\nset country.GER.allied_with B true\n"
         "set var.x \n",
         {}},
        {"unsupported actions",
         event("E", "GER", {},
               {act("gd5:Annex", "POL"), act("gd5:Annex", ""), act("message", "", "hi"), act("leave_faction", "X")}),
         "# fires as soon as the map loads\n# unsupported action: gd5:Annex -> POL\n# unsupported action: gd5:Annex\n"
         "# unsupported action: message\n# unsupported action: leave_faction -> X\n",
         {"script.action", "script.action", "script.action", "script.action"}},
    };
    // A fresh Report per case keeps codes to that case's diagnostics; an unsupported condition
    // adds none here, while each unsupported action adds its own script.action.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Report report;
        EXPECT_EQ(eventToScript(c.event, report), header(c.event.name, c.event.owner) + c.body);
        EXPECT_EQ(codes(report), c.diagnostics);
    }
}

// Both diagnostics come from one event, the chain warning first; in the second call the third
// argument, false, switches the sidecar off, and only the end of the action message changes.
TEST(EventToScript, WarningTexts) {
    Report report;
    eventToScript(event("Annexation", "GER", {cond("turn", ">", "1"), cond("turn", ">", "2", "OR")},
                        {act("gd5:Annex", "POL")}),
                  report);
    ASSERT_EQ(report.diagnostics.size(), 2u);
    EXPECT_EQ(report.diagnostics[0].message,
              "event \"Annexation\" chains its conditions with something other than AND, which the Open Doctrines "
              "script language cannot express; only the first condition was written as a gate and the rest are left "
              "as comments");
    EXPECT_EQ(report.diagnostics[1].message,
              "the GD5 action \"gd5:Annex\" in event \"Annexation\" has no Open Doctrines counterpart; it was written "
              "as a comment and preserved in the sidecar");
    // These warnings raise the report's worst severity to kWarning.
    EXPECT_EQ(report.worst, kWarning);

    // A write without the sidecar keeps the comment only.
    Report uncarried;
    eventToScript(event("Annexation", "GER", {}, {act("gd5:Annex", "POL")}), uncarried, false);
    ASSERT_EQ(uncarried.diagnostics.size(), 1u);
    EXPECT_EQ(uncarried.diagnostics[0].message,
              "the GD5 action \"gd5:Annex\" in event \"Annexation\" has no Open Doctrines counterpart; it was written "
              "as a comment, and with the sidecar switch off the action itself is not kept");
}

// A map's texts must never add statements to a script the game runs.
TEST(EventToScript, LineBreaksInValuesBecomeBlanks) {
    // Each carriage return and each line feed becomes one blank, so a CR LF pair leaves two, in
    // names, owners, operators, values, subjects, targets and messages alike; a territory piece
    // loses the break just after its comma. The injected text stays inside the line it came from.
    Event e = event("Evil\nset var.pwned 1", "GER\r\nset var.owner 2",
                    {cond("variable", "==\n", "1\nset var.a 1", "AND", "x\ny")},
                    {act("declare_war", "FRA\nset var.b 1"), act("give_territory", "POL", "3,\n4\r\n5"),
                     act("set_var", "c", "1\nset var.c 2"), act("gd5:X\nset var.d 1", "T")});
    Report report;
    const std::string text = eventToScript(e, report);
    EXPECT_EQ(text,
              "#OD/MapEngine/2\n"
              "# Evil set var.pwned 1\n"
              "# Translated from a Greater Diplomacy 5 scripted event owned by GER  set var.owner 2.\n"
              "waitUntil var.x y ==  1 set var.a 1\n"
              "set country.GER  set var.owner 2.at_war_with FRA set var.b 1 true\n"
              "set province.3.owner POL\n"
              "set province.4  5.owner POL\n"
              "set var.c 1 set var.c 2\n"
              "# unsupported action: gd5:X set var.d 1 -> T\n");
}

// Scripts are appended after those already present and named by event position counted from one,
// so E0 becomes gd5_event_1, and E11, in scripts[12], becomes gd5_event_12 and is marked as an
// entry point. One closing info diagnostic counts the events and leaves worst at kInfo.
TEST(EventsToScripts, NamesAndClosingInfo) {
    std::vector<Event> events;
    for (int i = 0; i < 12; ++i) events.push_back(event("E" + std::to_string(i), "GER", {}, {}));
    std::vector<Script> scripts(1);
    scripts[0].name = "kept.txt";
    Report report;
    eventsToScripts(events, scripts, report);

    ASSERT_EQ(scripts.size(), 13u);
    EXPECT_EQ(scripts[0].name, "kept.txt");
    EXPECT_EQ(scripts[1].name, "gd5_event_1.txt");
    EXPECT_EQ(scripts[12].name, "gd5_event_12.txt");
    EXPECT_TRUE(scripts[12].entrypoint);
    EXPECT_EQ(scripts[12].text, header("E11", "GER") + "# fires as soon as the map loads\n");
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].code, "script.translated");
    EXPECT_EQ(report.diagnostics[0].message, "translated 12 GD5 scripted event(s) into Open Doctrines entry scripts");
    EXPECT_EQ(report.worst, kInfo);
}

// Each event's diagnostics come in event order, XOR counting as a non-AND chain just as OR does,
// and script.translated follows them all.
TEST(EventsToScripts, DiagnosticOrder) {
    const std::vector<Event> events = {
        event("A", "GER", {cond("turn", ">", "1"), cond("turn", ">", "2", "OR")}, {act("message", "", "m")}),
        event("B", "GER", {cond("turn", ">", "1"), cond("turn", ">", "2", "XOR")}, {})};
    std::vector<Script> scripts;
    Report report;
    eventsToScripts(events, scripts, report);
    EXPECT_EQ(codes(report), (Codes{"script.chain", "script.action", "script.chain", "script.translated"}));
}

// With no events nothing is appended, and the closing diagnostic is not written either.
TEST(EventsToScripts, NoEventsNoScripts) {
    std::vector<Script> scripts;
    Report report;
    eventsToScripts({}, scripts, report);
    EXPECT_TRUE(scripts.empty());
    EXPECT_TRUE(report.diagnostics.empty());
}

}  // namespace
}  // namespace zelvarin
