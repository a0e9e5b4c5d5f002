/*
 * Reads GD5 scripted events from a nation's JSON into Event values, and writes Event values back
 * into the nations' JSON. The label tables below map GD5 type names to kinds in both directions.
 * Reading tallies each member or value it does not keep into a Gd5EventLosses, which reports them
 * all as one warning; gd5EventTargetsToKeys can then turn nation names into keys. Writing turns
 * keys back into GD5 names and skips actions it cannot express. It also leaves out whole events it
 * cannot express and closes with one warning summing those up.
 */
#include "translate/gd5_events.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "core/json_object.h"
#include "core/json_read.h"

namespace zelvarin {

namespace {

// A kind beginning with this prefix holds a GD5 type that has no kind of its own. prefixedType
// strips the prefix again, so the writer gives back the type exactly as it was read: "gd5:Foo" is
// written with type "Foo".
constexpr std::string_view kGd5Prefix = "gd5:";

struct Label {
    std::string_view gd5;
    std::string_view kind;
};

// GD5 condition type to kind, used both ways.
constexpr std::array<Label, 6> kConditionTypes = {{{"Turn Number", "turn"},
                                                   {"Variable", "variable"},
                                                   {"At War With", "at_war_with"},
                                                   {"In Faction With", "in_faction_with"},
                                                   {"Country Exists", "country_exists"},
                                                   {"True", "always"}}};
// Kinds the entry-script reader produces that GD5 also knows.
constexpr std::array<Label, 2> kConditionAliases = {{{"At War With", "country.at_war_with"},
                                                     {"In Faction With", "country.allied_with"}}};

// Unlike a condition, an action whose type is missing from this table is read without any warning,
// as a prefixed kind.
constexpr std::array<Label, 10> kActionTypes = {{{"Declare War", "declare_war"},
                                                 {"Send Ceasefire", "ceasefire"},
                                                 {"Join Faction", "join_faction"},
                                                 {"Create Faction", "create_faction"},
                                                 {"Invite to Faction", "invite_faction"},
                                                 {"Give Territory", "give_territory"},
                                                 {"Set Variable", "set_var"},
                                                 {"Edit Name", "edit_name"},
                                                 {"Send Custom Message", "message"},
                                                 {"Spawn Unit", "spawn_unit"}}};

// A linear search where the first match wins. The reader calls it only on kConditionTypes and
// kActionTypes, so it never produces the alias kinds.
template <std::size_t N>
std::optional<std::string> kindOf(const std::array<Label, N>& table, const std::string& type) {
    for (const Label& label : table) {
        if (label.gd5 == type) return std::string(label.kind);
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::string> typeOf(const std::array<Label, N>& table, const std::string& kind) {
    for (const Label& label : table) {
        if (label.kind == kind) return std::string(label.gd5);
    }
    return std::nullopt;
}

std::optional<std::string> prefixedType(const std::string& kind) {
    if (startsWith(kind, std::string(kGd5Prefix))) return kind.substr(kGd5Prefix.size());
    return std::nullopt;
}

// The order of lookups matters. A prefixed kind comes back as stored; then a kind the GD5 reader
// gives is tried, then one an entry script gives, so "country.allied_with" is written as "In
// Faction With". nullopt means the event cannot be written.
std::optional<std::string> conditionType(const std::string& kind) {
    if (auto type = prefixedType(kind)) return type;
    if (auto type = typeOf(kConditionTypes, kind)) return type;
    return typeOf(kConditionAliases, kind);
}

std::optional<std::string> actionType(const std::string& kind) {
    if (auto type = prefixedType(kind)) return type;
    return typeOf(kActionTypes, kind);
}

// Any label other than the two restricted ones reads as both. tallyEventLosses reports such a
// label separately when it is a string.
std::string triggerFromGd5(const std::string& type) {
    if (type == "AI Only") return "ai";
    if (type == "Player Only") return "player";
    return "both";
}

std::string triggerToGd5(const std::string& trigger) {
    if (trigger == "ai") return "AI Only";
    if (trigger == "player") return "Player Only";
    return "Both";
}

std::string writtenName(const std::map<std::string, std::string>& gd5Names, const std::string& key) {
    const auto found = gd5Names.find(key);
    return found == gd5Names.end() ? key : found->second;
}

constexpr CountNoun kInEvents{"event", "events"};
constexpr CountNoun kInConditions{"condition", "conditions"};

bool isArrayMember(const Json& element, const char* name) {
    const auto found = element.find(name);
    return found != element.end() && found->is_array();
}

// The members of an event object an Event keeps: its own, and those of the
// older single form where that form is read (without an array of
// conditions, or of actions).
class KeptEventMembers {
public:
    // A legacy member counts as kept only when the matching array is absent, because
    // conditionParts and actionParts read the array first. An element holding both a "conditions"
    // array and "condition_type" therefore reports condition_type as not kept.
    explicit KeptEventMembers(const Json& element)
        : conditions_(isArrayMember(element, "conditions")),
          actions_(isArrayMember(element, "actions")),
          legacyCondition_(!conditions_ && element.contains("condition_type")),
          legacyAction_(!actions_ && element.contains("action_type")) {}

    bool operator()(const std::string& name) const {
        if (name == "name" || name == "trigger_type" || name == "fire_once") return true;
        if (name == "conditions") return conditions_;
        if (name == "actions") return actions_;
        if (name == "condition_type" || name == "condition_val") return legacyCondition_;
        if (name == "action_type" || name == "action_target") return legacyAction_;
        return false;
    }

private:
    bool conditions_;
    bool actions_;
    bool legacyCondition_;
    bool legacyAction_;
};

void tallyEventLosses(const Json& element, NameTally& losses) {
    const KeptEventMembers kept(element);
    for (auto member = element.begin(); member != element.end(); ++member) {
        // Each member an Event does not keep, including any member this reader does not know, is
        // counted under its quoted name.
        if (!kept(member.key())) losses.add(quotedName(member.key()), &kInEvents);
    }
    const auto trigger = element.find("trigger_type");
    if (trigger != element.end() && trigger->is_string()) {
        const std::string& type = trigger->get_ref<const std::string&>();
        // The label checked here is still read as both, by triggerFromGd5.
        if (type != "AI Only" && type != "Player Only" && type != "Both") {
            losses.add("trigger type " + quotedName(type), &kInEvents, "read as \"Both\"");
        }
    }
}

void tallyConditionLosses(const Json& element, const std::string& type, NameTally& losses) {
    for (auto member = element.begin(); member != element.end(); ++member) {
        const std::string& name = member.key();
        if (name == "type" || name == "operator" || name == "value" || name == "chain") continue;
        // The variable name is kept only for the Variable type, which matches readCondition: it
        // reads subject only for that type.
        if (name == "variable" && type == "Variable") continue;
        losses.add("condition member " + quotedName(name), &kInConditions);
    }
}

// The elements of an event's "conditions" array or, without one, the single
// condition of the older form, or none.
Json conditionParts(const Json& element) {
    const auto parts = element.find("conditions");
    if (parts != element.end() && parts->is_array()) return *parts;
    const auto legacy = element.find("condition_type");
    if (legacy == element.end()) return Json::array();
    // The single legacy condition gets the defaults an array element would get: operator ==, chain
    // AND, and an empty value when condition_val is absent.
    Json condition = Json::object();
    condition["type"] = *legacy;
    condition["operator"] = "==";
    condition["value"] = readString(element, "condition_val", "");
    condition["chain"] = "AND";
    return Json::array({std::move(condition)});
}

Json actionParts(const Json& element) {
    const auto parts = element.find("actions");
    if (parts != element.end() && parts->is_array()) return *parts;
    const auto legacy = element.find("action_type");
    if (legacy == element.end()) return Json::array();
    Json action = Json::object();
    action["type"] = *legacy;
    // A legacy action without action_target gets the target "None", while readAction gives an
    // array element without "target" an empty target.
    action["target"] = readString(element, "action_target", "None");
    return Json::array({std::move(action)});
}

Condition readCondition(const Json& element, const std::string& eventName, Report& report, NameTally& losses) {
    Condition condition;
    const std::string type = readString(element, "type", "");
    tallyConditionLosses(element, type, losses);
    // A known type gets its kind. An unknown type is warned about once per condition and kept as
    // the prefix plus the type, so "Has Tech" becomes "gd5:Has Tech" and conditionType writes it
    // back unchanged.
    if (std::optional<std::string> kind = kindOf(kConditionTypes, type)) {
        condition.kind = std::move(*kind);
        if (type == "Variable") condition.subject = readString(element, "variable", "");
    } else {
        addWarning(report, "script.condition",
                   "the GD5 condition \"" + type + "\" in event \"" + eventName +
                       "\" has no Open Doctrines counterpart; the event is carried in the sidecar but not written "
                       "as a script");
        condition.kind = std::string(kGd5Prefix) + type;
    }
    // Operator, value and chain are read for every condition, known or not, so a prefixed
    // condition still carries them back to GD5.
    condition.op = readString(element, "operator", "==");
    condition.value = readString(element, "value", "");
    condition.chain = readString(element, "chain", "AND");
    return condition;
}

Action readAction(const Json& element) {
    Action action;
    const std::string type = readString(element, "type", "");
    std::optional<std::string> kind = kindOf(kActionTypes, type);
    action.kind = kind ? std::move(*kind) : std::string(kGd5Prefix) + type;
    action.target = readString(element, "target", "");
    action.message = readString(element, "message", "");
    // Every member other than the three read above goes into params. That lets extra GD5 data on
    // an action survive a read and come back out through writeGd5Events.
    for (auto member = element.begin(); member != element.end(); ++member) {
        const std::string& key = member.key();
        if (key != "type" && key != "target" && key != "message") appendNewMember(action.params, key, member.value());
    }
    return action;
}

}  // namespace

// Every kind except set_var counts as naming a nation in its target, including prefixed kinds.
bool actionTargetsNation(const Action& action) { return action.kind != "set_var"; }

bool conditionValueNamesNation(const Condition& condition) {
    // The kinds the GD5 reader gives, and those an entry script's gates give.
    static constexpr std::array<std::string_view, 5> kNationKinds = {
        "at_war_with", "in_faction_with", "country_exists", "country.at_war_with", "country.allied_with"};
    // Tests membership in the five kinds above. A prefixed kind never matches, so its value stays
    // as read when keys are given and when names are written.
    return std::find(kNationKinds.begin(), kNationKinds.end(), condition.kind) != kNationKinds.end();
}

void gd5EventTargetsToKeys(std::vector<Event>& events, const std::map<std::string, std::string>& nameToKey) {
    const auto toKey = [&nameToKey](std::string& name) {
        const auto known = nameToKey.find(name);
        // A name that is not in the map stays as it was read, with no report.
        if (known != nameToKey.end()) name = known->second;
    };
    for (Event& event : events) {
        for (Condition& condition : event.conditions) {
            if (conditionValueNamesNation(condition)) toKey(condition.value);
        }
        for (Action& action : event.actions) {
            if (actionTargetsNation(action)) toKey(action.target);
        }
    }
}

void Gd5EventLosses::report(Report& report) const {
    // Nothing is reported when no loss was tallied. Otherwise one warning names every loss, using
    // "it" when there is exactly one name.
    if (names_.empty()) return;
    addWarning(report, "script.notkept",
               "GD5 scripted events: not kept: " + names_.describe() + "; a map written from this one leaves " +
                   (names_.size() == 1 ? "it" : "them") + " out");
}

void readGd5Events(const Json& scriptedEvents, const std::string& nationKey, std::vector<Event>& events,
                   Report& report) {
    // This form keeps its tally to a single call. The other form lets a caller gather the losses
    // of several calls, such as one per nation, and report them once.
    Gd5EventLosses losses;
    readGd5Events(scriptedEvents, nationKey, events, report, losses);
    losses.report(report);
}

void readGd5Events(const Json& scriptedEvents, const std::string& nationKey, std::vector<Event>& events,
                   Report& report, Gd5EventLosses& losses) {
    // A value that is not an array is ignored without a report.
    if (!scriptedEvents.is_array()) return;
    for (const Json& element : scriptedEvents) {
        Event event;
        event.name = readString(element, "name", "event");
        event.fire_once = readBool(element, "fire_once", true);
        // Missing members take defaults: the name "event", fire once, and "AI Only", which
        // triggerFromGd5 turns into "ai".
        event.trigger = triggerFromGd5(readString(element, "trigger_type", "AI Only"));
        event.owner = nationKey;
        tallyEventLosses(element, losses.names());

        for (const Json& part : conditionParts(element)) {
            event.conditions.push_back(readCondition(part, event.name, report, losses.names()));
        }
        for (const Json& part : actionParts(element)) event.actions.push_back(readAction(part));

        events.push_back(std::move(event));
    }
}

namespace {

// The names of the entry scripts, whose events the translation names after
// them: the script's name, then name + " stage " + k for its k-th gate.
std::unordered_set<std::string_view> entryScriptNames(const std::vector<Script>* scripts) {
    std::unordered_set<std::string_view> names;
    if (scripts == nullptr) return names;
    for (const Script& script : *scripts) {
        // The views point into the names held by *scripts, so the set is valid only while those
        // scripts stay unchanged.
        if (script.entrypoint) names.insert(script.name);
    }
    return names;
}

bool namedAfterScript(const std::string& eventName, const std::unordered_set<std::string_view>& scripts) {
    if (scripts.empty()) return false;
    if (scripts.count(eventName) != 0) return true;
    constexpr std::string_view kStage = " stage ";
    // The last " stage " is used, and everything after it must be digits. "intro.txt stage 12"
    // matches a script named "intro.txt", but "intro.txt stage 1a" does not.
    const std::size_t at = eventName.rfind(kStage);
    if (at == std::string::npos) return false;
    const std::string_view number = std::string_view(eventName).substr(at + kStage.size());
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return scripts.count(std::string_view(eventName).substr(0, at)) != 0;
}

// "script.dropped": only the events translated from a script the sidecar
// carries come back (as that script); the others are gone.
void addDroppedWarning(std::size_t returning, std::size_t lost, Report& report) {
    // Both counts are of events left out of the map. The three messages cover the cases where all
    // of them return, where none return, and a mix.
    const std::size_t dropped = returning + lost;
    if (dropped == 0) return;
    std::string message = std::to_string(dropped) + " event(s) could not be expressed as GD5 scripted events";
    if (lost == 0) {
        message += "; the original scripts are carried in the sidecar and return on the way back";
    } else if (returning == 0) {
        message += " and were left out of the map; nothing carries them, so they do not return on the way back";
    } else {
        message += " and were left out of the map; the original scripts of " + std::to_string(returning) +
                   " of them are carried in the sidecar and return on the way back, the other " +
                   std::to_string(lost) + " do not return";
    }
    addWarning(report, "script.dropped", message);
}

}  // namespace

void writeGd5Events(const std::vector<Event>& events, const std::map<std::string, std::string>& gd5Names,
                    Json& nationData, Report& report, const std::vector<Script>* carriedScripts) {
    const std::unordered_set<std::string_view> scriptNames = entryScriptNames(carriedScripts);
    // Object members are found by a linear search: index them once.
    std::map<std::string, Json*> nationObjects;
    // These pointers stay valid through the loop because nationData itself gains no member below;
    // only the nations' own objects change.
    if (nationData.is_object()) {
        for (auto member = nationData.begin(); member != nationData.end(); ++member) {
            nationObjects.emplace(member.key(), &member.value());
        }
    }

    std::size_t returning = 0;  // left out, translated from a carried script
    std::size_t lost = 0;       // left out, and nothing brings them back
    // An event that is left out counts as returning when its name matches a carried entry script,
    // and as lost otherwise. Events whose owner is missing get their own warning and are not
    // counted.
    const auto drop = [&](const Event& event) { ++(namedAfterScript(event.name, scriptNames) ? returning : lost); };
    for (const Event& event : events) {
        // Events hold nation keys, so the owner is first turned into its GD5 name, and a key
        // without a GD5 name is looked up as it stands.
        const auto nation = nationObjects.find(writtenName(gd5Names, event.owner));
        if (nation == nationObjects.end()) {
            addWarning(report, "script.owner",
                       "an event belongs to \"" + event.owner +
                           "\", which is not a nation on this map; it was not written");
            continue;
        }

        Json conditions = Json::array();
        bool expressible = true;
        for (const Condition& condition : event.conditions) {
            const std::optional<std::string> type = conditionType(condition.kind);
            // One condition without a GD5 type leaves out the whole event. The loop stops at that
            // condition, so only the first such condition in an event is warned about.
            if (!type) {
                addWarning(report, "script.condition",
                           "the condition \"" + condition.kind + "\" in event \"" + event.name +
                               "\" has no GD5 counterpart; the event was not written");
                expressible = false;
                break;
            }
            Json written = Json::object();
            written["type"] = *type;
            // An empty operator or chain is written as == or AND. A nation-valued condition has
            // its key turned back into the GD5 name.
            written["operator"] = condition.op.empty() ? "==" : condition.op;
            written["value"] =
                conditionValueNamesNation(condition) ? writtenName(gd5Names, condition.value) : condition.value;
            written["chain"] = condition.chain.empty() ? "AND" : condition.chain;
            if (*type == "Variable") written["variable"] = condition.subject;
            conditions.push_back(std::move(written));
        }
        if (!expressible) {
            drop(event);
            continue;
        }

        Json actions = Json::array();
        for (const Action& action : event.actions) {
            const std::optional<std::string> type = actionType(action.kind);
            // An action without a GD5 type drops only itself; the event is still written as long
            // as at least one action remains.
            if (!type) {
                addWarning(report, "script.action",
                           "the action \"" + action.kind + "\" in event \"" + event.name +
                               "\" has no GD5 counterpart and was left out of that event");
                continue;
            }
            Json written = Json::object();
            written["type"] = *type;
            written["target"] = actionTargetsNation(action) ? writtenName(gd5Names, action.target) : action.target;
            if (!action.message.empty()) written["message"] = action.message;
            // Raw iterators on purpose: key() on anything but an object's
            // members raises, so params of a wrong kind fail the write.
            for (auto member = action.params.begin(); member != action.params.end(); ++member) {
                const std::string& key = member.key();
                // A params member with one of these three names replaces what was just written, so
                // a params "target" wins over the translated target. Any other name is appended.
                if (key == "type" || key == "target" || key == "message") {
                    written[key] = member.value();
                } else {
                    appendNewMember(written, key, member.value());
                }
            }
            actions.push_back(std::move(written));
        }
        // An event with no written actions is left out and counted, whether it had no actions to
        // begin with or every action was skipped.
        if (actions.empty()) {
            drop(event);
            continue;
        }

        Json written = Json::object();
        written["name"] = event.name;
        written["trigger_type"] = triggerToGd5(event.trigger);
        written["fire_once"] = event.fire_once;
        written["conditions"] = std::move(conditions);
        written["actions"] = std::move(actions);
        Json& nationObject = *nation->second;
        // The nation's array is created on the first event written for it, so events already in
        // the JSON stay ahead of the new ones.
        if (!nationObject.contains("scripted_events")) nationObject["scripted_events"] = Json::array();
        nationObject["scripted_events"].push_back(std::move(written));
    }
    // This runs once after all events, so the counts from every nation go into a single warning,
    // and nothing is added when no event was left out.
    addDroppedWarning(returning, lost, report);
}

}  // namespace zelvarin
