#pragma once
// GD5 scripted events (the "scripted_events" arrays of meta.json's nation
// objects) read into events and written back.
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/name_tally.h"
#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// What the events read from one map held and an Event cannot: members of
// events and conditions outside the model, and trigger types read as
// "both". Gathered over every nation of a map, named in one warning.
class Gd5EventLosses {
public:
    NameTally& names() { return names_; }
    // The warning "script.notkept" naming what was not kept; nothing when
    // everything was.
    void report(Report& report) const;

private:
    NameTally names_;
};

// Appends the events of one nation's "scripted_events" value, owned by
// `nationKey`, and adds to `losses` what they held that the events do not
// keep. Anything but an array gives nothing. An element, condition or
// action that is not an object, or a member of the wrong kind, raises the
// JSON library's type error.
void readGd5Events(const Json& scriptedEvents, const std::string& nationKey, std::vector<Event>& events,
                   Report& report, Gd5EventLosses& losses);
// The same for one array alone, whose losses are reported at once.
void readGd5Events(const Json& scriptedEvents, const std::string& nationKey, std::vector<Event>& events,
                   Report& report);

// Whether an action's target names a nation: GD5 writes those targets as
// the nation's name, and "Set Variable"'s as the variable's.
bool actionTargetsNation(const Action& action);

// Whether a condition's value names a nation: wars, factions and the
// existence of a country are tested against one, under its name in GD5.
bool conditionValueNamesNation(const Condition& condition);

// GD5 writes a target, and the value of a condition that names a nation, as
// the nation's name, which says nothing until every nation of the map has
// its key: once they have, each that names one becomes its key, as owners
// and partners do. A name no nation has stays as it is.
void gd5EventTargetsToKeys(std::vector<Event>& events, const std::map<std::string, std::string>& nameToKey);

// Adds each event to the "scripted_events" array of its owner's object in
// `nationData`, under the name `gd5Names` gives the owner (the key itself
// when it has none); nation targets and condition values that name a nation
// are written the same way. Events and actions GD5 cannot hold are left out and
// reported. An action whose params is neither an object, null nor an empty
// array raises the JSON library's invalid-iterator error.
//
// `carriedScripts` are the entry scripts the write keeps in its sidecar
// (none when it keeps no sidecar): an event left out returns on the way
// back only when it was translated from one of them, and "script.dropped"
// says which of the events left out do.
void writeGd5Events(const std::vector<Event>& events, const std::map<std::string, std::string>& gd5Names,
                    Json& nationData, Report& report, const std::vector<Script>* carriedScripts = nullptr);

}  // namespace zelvarin
