/*
 * Turns each scripted event into the text of one entry script: a version line and a comment
 * header, then a waitUntil line for each gate, then a set line for each action. Whatever the
 * script language cannot express is kept as a comment line. eventsToScripts calls eventToScript
 * for each event in order and appends the results. Both functions write to the shared Report: a
 * warning for each lost part, then one info at the end.
 */
#include "translate/events_to_scripts.h"

#include <optional>

#include "core/text.h"

namespace zelvarin {

namespace {

// An entry script is code the game runs: a line break inside a value taken
// from the map must not start a statement of its own.
std::string inLine(const std::string& value) {
    std::string out = value;
    for (char& c : out) {
        // Characters are replaced, not removed, so "a\r\nb" becomes "a  b" with two spaces.
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

std::string opOrEquals(const std::string& op) { return op.empty() ? "==" : op; }

// The gate expression of a condition, or nothing for a kind the language
// cannot test.
std::optional<std::string> conditionExpression(const Condition& condition, const std::string& owner) {
    if (condition.kind == "turn") {
        return "map.turn " + inLine(opOrEquals(condition.op)) + " " + inLine(condition.value);
    }
    if (condition.kind == "variable") {
        return "var." + inLine(condition.subject) + " " + inLine(opOrEquals(condition.op)) + " " +
               inLine(condition.value);
    }
    // The owner arrives already passed through inLine. The nation-valued kinds test the owner
    // against the condition's value, so owner "N1" and value "N2" give "country.N1.at_war_with
    // N2".
    if (condition.kind == "at_war_with") {
        return "country." + owner + ".at_war_with " + inLine(condition.value);
    }
    if (condition.kind == "in_faction_with") {
        return "country." + owner + ".allied_with " + inLine(condition.value);
    }
    // Any other kind falls through here, including country_exists and the kinds a reader stores
    // with a prefix, and eventToScript turns it into an unsupported-condition comment.
    return std::nullopt;
}

}  // namespace

std::string eventToScript(const Event& event, Report& report, bool carried) {
    const std::string owner = inLine(event.owner);
    std::string text;
    auto line = [&text](const std::string& content) {
        text += content;
        text += '\n';
    };

    line("#OD/MapEngine/2");
    line("# " + inLine(event.name));
    line("# Translated from a Greater Diplomacy 5 scripted event owned by " + owner + ".");

    // The language only knows gates that must all hold in turn; any other
    // chain keeps the first condition as the gate and the rest as notes.
    bool otherChain = false;
    // The scan starts at the second condition because the first condition's chain joins it to
    // nothing. An empty chain counts as AND.
    for (std::size_t i = 1; i < event.conditions.size(); ++i) {
        const std::string& chain = event.conditions[i].chain;
        if (!chain.empty() && chain != "AND") otherChain = true;
    }
    if (otherChain) {
        addWarning(report, "script.chain",
                   "event \"" + event.name +
                       "\" chains its conditions with something other than AND, which the Open Doctrines script "
                       "language cannot express; only the first condition was written as a gate and the rest are "
                       "left as comments");
    }

    bool wroteGate = false;
    for (std::size_t i = 0; i < event.conditions.size(); ++i) {
        const Condition& condition = event.conditions[i];
        // An always-true condition needs no gate. If every condition is of this kind, wroteGate
        // stays false and the closing comment says the script fires at once.
        if (condition.kind == "always") continue;
        const std::optional<std::string> expression = conditionExpression(condition, owner);
        if (!expression) {
            line("# unsupported condition: " + inLine(condition.kind) + " " + inLine(condition.op) + " " +
                 inLine(condition.value));
            continue;
        }
        // With a chain other than AND, only index 0 can become a gate. If the first condition is
        // skipped or unsupported, no later condition takes its place, and the rest stay notes.
        if (!otherChain || i == 0) {
            line("waitUntil " + *expression);
            wroteGate = true;
        } else {
            line("# also required (" + inLine(condition.chain) + "): " + *expression);
        }
    }
    if (!wroteGate) line("# fires as soon as the map loads");

    for (const Action& action : event.actions) {
        const std::string& kind = action.kind;
        const std::string target = inLine(action.target);
        if (kind == "declare_war") {
            line("set country." + owner + ".at_war_with " + target + " true");
        } else if (kind == "ceasefire") {
            line("set country." + owner + ".at_war_with " + target + " false");
        } else if (kind == "join_faction" || kind == "invite_faction" || kind == "create_faction") {
            line("set country." + owner + ".allied_with " + target + " true");
        } else if (kind == "give_territory") {
            // The message lists provinces separated by commas. Message "3, 7," with target "N1"
            // gives set province.3.owner N1 and set province.7.owner N1; the empty piece after the
            // last comma is skipped.
            for (const std::string& piece : splitString(action.message, ',')) {
                const std::string province = trim(piece);
                if (!province.empty()) line("set province." + inLine(province) + ".owner " + target);
            }
        } else if (kind == "set_var") {
            line("set var." + target + " " + inLine(action.message));
        } else {
            line("# unsupported action: " + inLine(kind) + (action.target.empty() ? "" : " -> " + target));
            addWarning(report, "script.action",
                       "the GD5 action \"" + kind + "\" in event \"" + event.name +
                           "\" has no Open Doctrines counterpart; it was written as a comment" +
                           (carried ? " and preserved in the sidecar"
                                    : ", and with the sidecar switch off the action itself is not kept"));
        }
    }
    return text;
}

void eventsToScripts(const std::vector<Event>& events, std::vector<Script>& scripts, Report& report,
                     bool carried) {
    // Returning early keeps the info "script.translated" from being added with a count of zero.
    if (events.empty()) return;
    for (std::size_t i = 0; i < events.size(); ++i) {
        Script script;
        // Numbers count from 1 within this call only, whatever scripts the vector already holds.
        script.name = "gd5_event_" + std::to_string(i + 1) + ".txt";
        script.text = eventToScript(events[i], report, carried);
        script.entrypoint = true;
        scripts.push_back(std::move(script));
    }
    addInfo(report, "script.translated",
            "translated " + std::to_string(events.size()) +
                " GD5 scripted event(s) into Open Doctrines entry scripts");
}

}  // namespace zelvarin
