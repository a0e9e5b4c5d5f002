// Events written as entry scripts and read back come home with the meaning
// they left with, for every kind both sides know.
#include <gtest/gtest.h>

#include "event_text.h"
#include "translate/events_to_scripts.h"
#include "translate/scripts_to_events.h"

namespace zelvarin {
namespace {

using test::eventTexts;
using Texts = std::vector<std::string>;

// One round trip: the event's conditions and actions go in, and the expected texts list what comes
// back.
struct Case {
    const char* what;
    std::vector<Condition> conditions;
    std::vector<Action> actions;
    Texts back;  // the events read back from the script "gd5_event_1.txt"
};

// Builds an action from kind, target and message, leaving every other field at its default.
Action act(std::string kind, std::string target, std::string message = "") {
    Action action;
    action.kind = std::move(kind);
    action.target = std::move(target);
    action.message = std::move(message);
    return action;
}

TEST(ScriptRoundTrip, SharedKinds) {
    // The read-back event is named after the script, not "Original", and gains " stage 1" when a
    // gating condition was written; an always condition writes none, so it uses the plain prefix.
    const std::string stage = "gd5_event_1.txt stage 1|GER|both|once ";
    const std::string plain = "gd5_event_1.txt|GER|both|once ";
    // Kinds come back normalised: an empty op reads back as ==, an empty join as AND, at_war_with
    // and in_faction_with as country conditions carrying the owner GER, invite_faction and
    // create_faction both as join_faction, and a comma-separated province list as one
    // give_territory per province.
    const Case cases[] = {
        {"turn gate", {{"turn", ">=", "12", "", "AND"}}, {act("declare_war", "FRA")},
         {stage + "{turn,>=,12,,AND} [declare_war,FRA,,{}]"}},
        {"turn with default op", {{"turn", "", "3", "", ""}}, {act("ceasefire", "FRA")},
         {stage + "{turn,==,3,,AND} [ceasefire,FRA,,{}]"}},
        {"variable gate", {{"variable", "!=", "1", "gold", "AND"}}, {act("join_faction", "ITA")},
         {stage + "{variable,!=,1,gold,AND} [join_faction,ITA,,{}]"}},
        {"at war with", {{"at_war_with", "", "POL", "", "AND"}}, {act("set_var", "x", "7")},
         {stage + "{country.at_war_with,==,POL,GER,AND} [set_var,x,7,{}]"}},
        {"in faction with", {{"in_faction_with", "", "ITA", "", "AND"}}, {act("give_territory", "FRA", "12")},
         {stage + "{country.allied_with,==,ITA,GER,AND} [give_territory,FRA,12,{}]"}},
        {"always", {{"always", "", "", "", "AND"}}, {act("declare_war", "FRA")},
         {plain + "[declare_war,FRA,,{}]"}},
        {"no condition, faction kinds", {}, {act("invite_faction", "A"), act("create_faction", "B")},
         {plain + "[join_faction,A,,{}] [join_faction,B,,{}]"}},
        {"several provinces", {}, {act("give_territory", "FRA", "12, 14")},
         {plain + "[give_territory,FRA,12,{}] [give_territory,FRA,14,{}]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Event event;
        event.name = "Original";
        event.owner = "GER";
        event.trigger = "both";
        event.fire_once = true;
        event.conditions = c.conditions;
        event.actions = c.actions;

        std::vector<Script> scripts;
        Report report;
        // Both directions write to the same Report, so the severity check covers the whole trip.
        eventsToScripts({event}, scripts, report);
        std::vector<Event> back;
        entryScriptsToEvents(scripts, "GER", back, report);
        EXPECT_EQ(eventTexts(back), c.back);
        // Only kInfo as the worst level passes, so anything graver reported in either direction
        // fails the case.
        EXPECT_EQ(report.worst, kInfo);
    }
}

}  // namespace
}  // namespace zelvarin
