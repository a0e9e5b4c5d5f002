/*
 * Translates an entry script line by line into staged events. Each line is trimmed, has shorthand
 * assignments rewritten as "set", is split into words and dispatched on its first word: "set"
 * statements add actions to the current stage, and each "waitUntil" closes that stage and opens a
 * new one gated by a condition parsed from it. Any unsupported word marks the whole script
 * rejected, and since stages are appended only after the last line, a rejected script adds no
 * events at all.
 */
#include "translate/scripts_to_events.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace zelvarin {

namespace {

constexpr std::array<std::string_view, 6> kComparisonOperators = {"==", "!=", ">", "<", ">=", "<="};
constexpr std::array<std::string_view, 5> kAssignmentShorthandOperators = {"+=", "-=", "*=", "/=", "="};
constexpr std::array<std::string_view, 4> kCompoundOperators = {"+=", "-=", "*=", "/="};
// Every listed word rejects the script, closing words as well as opening ones; "array" and "list"
// are reported as collections, the rest as blocks.
constexpr std::array<std::string_view, 16> kBlockKeywords = {
    "if",   "foreach", "while", "for",    "repeat", "unless", "try",   "else",
    "endif", "next",   "endwhile", "elseif", "catch", "endtry", "array", "list"};
// Words also in kBlockKeywords, such as "for" or "try", are caught by the block check first and
// reported as blocks.
constexpr std::array<std::string_view, 15> kUnsupportedStatementWords = {
    "for", "repeat", "break", "continue", "print", "elseif", "unless", "label",
    "jump", "spawn", "stop",  "try",      "catch", "endtry", "dialog"};

template <std::size_t N>
bool isIn(const std::array<std::string_view, N>& table, const std::string& word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result reaches assignment as a "+=" or "-=" statement, which it rejects as compound, so an
// increment rejects the script.
std::string incrementStatement(const std::string& name, bool up) {
    return "set " + name + (up ? " += 1" : " -= 1");
}

// The first stage and every gated one start from these values; the owner may later be changed by
// war or faction actions.
Event newStage(const std::string& name, const std::string& owner) {
    Event stage;
    stage.name = name;
    stage.owner = owner;
    stage.trigger = "both";
    stage.fire_once = true;
    return stage;
}

// Precondition: the statement starts with the 9 letters of "waitUntil". Example:
// "waitUntil(map.turn >= 5)" strips to "map.turn >= 5" and gives kind "turn", op ">=", value "5".
// A gate it cannot read becomes kind "unsupported" holding the text and does not reject the
// script.
Condition gateCondition(const std::string& statement) {
    std::string text = trim(statement.substr(9));
    if (!text.empty() && text.front() == '(') text.erase(0, 1);
    if (!text.empty() && text.back() == ')') text.pop_back();

    Condition condition;
    condition.chain = "AND";
    const std::vector<std::string> words = tokenizeStatement(text);
    if (words.size() >= 3 && isIn(kComparisonOperators, words[1])) {
        condition.op = words[1];
        condition.value = unquote(words[2]);
        const std::vector<std::string> pieces = splitString(words[0], '.');
        if (pieces.size() == 2 && pieces[0] == "map" && pieces[1] == "turn") {
            condition.kind = "turn";
        } else if (pieces.size() == 2 && pieces[0] == "map" && pieces[1] == "date") {
            condition.kind = "date";
        } else if (pieces.size() == 2 && pieces[0] == "var") {
            condition.kind = "variable";
            condition.subject = pieces[1];
        } else if (pieces.size() == 3 && pieces[0] == "country") {
            condition.kind = "country." + pieces[2];
            condition.subject = pieces[1];
        } else {
            condition.kind = "unsupported";
            condition.value = text;
        }
        return condition;
    }
    // Two words test a country property for equality: "country.a.allied_with b" gives op "==" and
    // value "b", left quoted if it was.
    if (words.size() == 2) {
        const std::vector<std::string> pieces = splitString(words[0], '.');
        if (pieces.size() == 3 && pieces[0] == "country") {
            condition.kind = "country." + pieces[2];
            condition.subject = pieces[1];
            condition.op = "==";
            condition.value = words[1];
            return condition;
        }
    }
    condition.kind = "unsupported";
    condition.value = text;
    return condition;
}

// One script's progress: the stage being built, the gates so far (used in stage names), the stages
// already closed, and whether and why the script is rejected.
struct ScriptState {
    Event stage;
    int gates = 0;
    std::vector<Event> kept;
    bool rejected = false;
    std::string reason;

    // Keeps the first reason given through it; later calls only confirm the flag.
    void reject(const std::string& why) {
        rejected = true;
        if (reason.empty()) reason = why;
    }
    // A stage with no actions, its gate condition included, is dropped; after a move the stage is
    // replaced before further use.
    void keepStageWithActions() {
        if (!stage.actions.empty()) kept.push_back(std::move(stage));
    }
};

// Precondition: at least three words, "set", target, then operator or value. The words are copied
// because a plain "=" is erased, leaving the value at index 2 in both forms.
void assignment(ScriptState& state, const std::string& statement, std::vector<std::string> words) {
    if (isIn(kCompoundOperators, words[2])) {
        state.rejected = true;
        state.reason = "compound assignment (" + words[2] + ")";
        return;
    }
    // Example: "set x = 5" leaves one word after "=" and becomes ["set", "x", "5"]; "set x = a +
    // b" leaves three and is rejected. With "=", a fourth word such as "false" also counts as
    // arithmetic unless the run is quoted.
    if (words[2] == "=") {
        const std::size_t after = words.size() - 3;
        const bool quotedRun = after >= 1 && words[3].size() >= 2 && words[3].front() == '"' &&
                               !words.back().empty() && words.back().back() == '"';
        if (after != 1 && !quotedRun) {
            state.rejected = true;
            state.reason = "an arithmetic assignment";
            return;
        }
        words.erase(words.begin() + 2);
    }

    const std::vector<std::string> target = splitString(words[1], '.');
    const std::string& value = words[2];
    // A fourth word equal to "false" in any case turns a war into a ceasefire and a faction join
    // into leaving; any other fourth word is ignored.
    const bool hasB = words.size() >= 4;
    const std::string b = hasB ? toLowerAscii(words[3]) : std::string();

    Action action;
    if (target.size() == 3 && target[0] == "country") {
        const std::string& nation = target[1];
        const std::string& property = target[2];
        if (property == "at_war_with") {
            action.kind = hasB && b == "false" ? "ceasefire" : "declare_war";
            action.target = value;
            // War and faction actions hand the whole stage to the acting nation; a later one in
            // the same stage overrides an earlier.
            state.stage.owner = nation;
        } else if (property == "allied_with") {
            action.kind = hasB && b == "false" ? "leave_faction" : "join_faction";
            action.target = value;
            state.stage.owner = nation;
        } else if (property == "treasury") {
            action.kind = "set_treasury";
            action.target = nation;
            action.message = value;
        } else if (property == "name") {
            action.kind = "edit_name";
            action.target = nation;
            action.message = unquote(value);
        } else {
            action.kind = "unsupported";
            action.target = value;
            action.message = statement;
        }
    } else if (target.size() == 3 && target[0] == "province" && target[2] == "owner") {
        action.kind = "give_territory";
        action.target = value;
        action.message = target[1];
    } else if (target.size() == 2 && target[0] == "var") {
        action.kind = "set_var";
        action.target = target[1];
        action.message = unquote(value);
    } else {
        action.kind = "unsupported";
        action.message = statement;
    }
    state.stage.actions.push_back(std::move(action));
}

}  // namespace

bool isScriptIdentifier(const std::string& text) {
    if (text.empty()) return false;
    if (!isAsciiLetter(text[0]) && text[0] != '_') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.';
    });
}

std::string unquote(const std::string& text) {
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

std::vector<std::string> tokenizeStatement(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            current.push_back(c);
        } else if (!quoted && isBlank(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

// Examples: "++x" gives "set x += 1", "hp=3" gives "set hp = 3", "set x = 5" stays because "x" is
// no operator, and "waitUntil(map.turn>=5)" stays because its name part is not an identifier.
std::string normalizeStatement(const std::string& input) {
    const std::string line = trim(input);
    if (line.empty()) return line;

    if (line.size() >= 3 && (startsWith(line, "++") || startsWith(line, "--"))) {
        const std::string name = line.substr(2);
        return isScriptIdentifier(name) ? incrementStatement(name, line[0] == '+') : line;
    }
    if (line.size() >= 3 && (endsWith(line, "++") || endsWith(line, "--"))) {
        const std::string name = line.substr(0, line.size() - 2);
        return isScriptIdentifier(name) ? incrementStatement(name, line.back() == '+') : line;
    }

    const std::size_t split = line.find_first_of(" \t=+-*/");
    if (split == std::string::npos || split == 0) return line;
    const std::string name = line.substr(0, split);
    if (!isScriptIdentifier(name)) return line;
    std::size_t at = split;
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) return line;
    const std::string_view rest = std::string_view(line).substr(at);
    for (std::string_view op : kAssignmentShorthandOperators) {
        if (rest.substr(0, op.size()) != op) continue;
        // A "==" comparison is left as is; as a statement its first word then rejects the script.
        if (op == "=" && rest.size() > 1 && rest[1] == '=') return line;
        std::size_t valueAt = at + op.size();
        while (valueAt < line.size() && isBlank(line[valueAt])) ++valueAt;
        return "set " + name + " " + std::string(op) + " " + line.substr(valueAt);
    }
    return line;
}

std::string_view withoutByteOrderMark(const std::string& text) {
    constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
    std::string_view view = text;
    if (view.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) view.remove_prefix(kUtf8ByteOrderMark.size());
    return view;
}

namespace {

// Lines end at "\r\n", "\n" or a "\r" alone (scripts saved with the old
// Mac line ends); no empty last line.
std::vector<std::string> scriptLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace

void scriptToEvents(const Script& script, const std::string& defaultOwner, std::vector<Event>& events,
                    Report& report, bool carried) {
    ScriptState state;
    state.stage = newStage(script.name, defaultOwner);

    for (const std::string& rawLine : scriptLines(withoutByteOrderMark(script.text))) {
        const std::string statement = normalizeStatement(trim(rawLine));
        // Blank lines and lines starting with "#" after trimming are skipped.
        if (statement.empty() || statement[0] == '#') continue;
        const std::vector<std::string> words = tokenizeStatement(statement);
        if (words.empty()) continue;
        const std::string& word = words[0];

        // include only warns; it neither rejects the script nor adds actions.
        if (word == "include") {
            addWarning(report, "script.include",
                       script.name + " uses `include`, which GD5 has no counterpart for; the included library is " +
                           (carried ? "carried unchanged but not inlined"
                                    : "not inlined, and with the sidecar switch off it is not kept"));
        } else if (isIn(kBlockKeywords, word)) {
            state.reject(word == "array" || word == "list" ? "collections (`" + word + "`)"
                                                           : "a `" + word + "` block");
        } else if (isIn(kUnsupportedStatementWords, word)) {
            state.reject("`" + word + "`");
        } else if (word == "waitUntil" || startsWith(word, "waitUntil(")) {
            state.keepStageWithActions();
            ++state.gates;
            // Stages are named "<script> stage 1", "<script> stage 2" and so on, and restart with
            // the default owner, so an owner set by a war action does not carry over.
            state.stage = newStage(script.name + " stage " + std::to_string(state.gates), defaultOwner);
            state.stage.conditions.push_back(gateCondition(statement));
        } else if (word == "set" && words.size() >= 3) {
            assignment(state, statement, words);
        } else {
            state.reject("`" + word + "`");
        }
    }
    state.keepStageWithActions();

    // One warning per rejected script naming its recorded reason; stages already kept are
    // discarded.
    if (state.rejected) {
        addWarning(report, "script.unsupported",
                   script.name + " uses " + state.reason + ", which GD5's event system cannot express; " +
                       (carried ? "it was not translated and is carried unchanged in the sidecar instead"
                                : "it was not translated, and with the sidecar switch off it is not kept"));
        return;
    }
    for (Event& stage : state.kept) events.push_back(std::move(stage));
}

void entryScriptsToEvents(const std::vector<Script>& scripts, const std::string& defaultOwner,
                          std::vector<Event>& events, Report& report, bool carried) {
    for (const Script& script : scripts) {
        if (script.entrypoint) scriptToEvents(script, defaultOwner, events, report, carried);
    }
}

}  // namespace zelvarin
