#include "gd5/gd5_written.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/json_object.h"
#include "core/json_read.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_shared.h"
#include "sidecar/sidecar_document.h"
#include "translate/events_to_scripts.h"

namespace zelvarin {

namespace pm = gd5::provinceMembers;
namespace nm = gd5::nationMembers;
namespace wm = writtenMembers;

namespace {

// The fortification the reader takes from a buildings list: the highest
// fort level f gives (f + 3) / 4.
std::int64_t fortificationIn(const Json& buildings) {
    std::int32_t level = 0;
    for (const Json& building : buildings) {
        if (building.is_string()) level = std::max(level, parseFortLevel(building.get_ref<const std::string&>()));
    }
    return (static_cast<std::int64_t>(level) + 3) / 4;
}

// The factories the reader counts in a buildings list.
std::int64_t factoriesIn(const Json& buildings) {
    std::int64_t factories = 0;
    for (const Json& building : buildings) {
        if (building.is_string() &&
            building.get_ref<const std::string&>().find(gd5::values::kFactoryWord) != std::string::npos) {
            ++factories;
        }
    }
    return factories;
}

std::string flagDigest(const Json& nation) {
    TextDigest digest;
    const Json* flag = findMemberOfKind(nation, nm::kFlagData, Json::value_t::string);
    digest.add(flag != nullptr ? flag->get_ref<const std::string&>() : std::string());
    return digest.hex();
}

// Over every nation's scripted events, in the order of nation_data.
std::string eventsDigest(const Json& nationData) {
    TextDigest digest;
    if (!nationData.is_object()) return digest.hex();
    for (auto it = nationData.begin(); it != nationData.end(); ++it) {
        const Json* events = findMember(it.value(), nm::kScriptedEvents);
        digest.add(events != nullptr ? events->dump() : std::string());
    }
    return digest.hex();
}

// The entry script an event was translated from: the writer names the
// events of script S "S", then "S stage k" for its k-th gate. Empty when
// the name is no such name of a script in `scripts`.
template <typename Names>
std::string_view scriptOfEvent(std::string_view eventName, const Names& scripts) {
    if (scripts.count(std::string(eventName)) != 0) return eventName;
    constexpr std::string_view kStage = " stage ";
    const std::size_t at = eventName.rfind(kStage);
    if (at == std::string_view::npos) return {};
    const std::string_view number = eventName.substr(at + kStage.size());
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    const std::string_view base = eventName.substr(0, at);
    return scripts.count(std::string(base)) != 0 ? base : std::string_view();
}

// Per entry script, a digest over the events named after it (each with its
// nation), in the order of nation_data. `scripts` holds every script name
// (each digest starts out empty). False when an event is named after no
// script and `strict` is set: the events then cannot be told apart by the
// script they came from.
bool eventDigestsByScript(const Json& nationData, std::unordered_map<std::string, TextDigest>& scripts, bool strict) {
    if (!nationData.is_object()) return true;
    for (auto it = nationData.begin(); it != nationData.end(); ++it) {
        const Json* events = findMemberOfKind(it.value(), nm::kScriptedEvents, Json::value_t::array);
        if (events == nullptr) {
            if (strict && findMember(it.value(), nm::kScriptedEvents) != nullptr) return false;
            continue;
        }
        for (const Json& event : *events) {
            const Json* name = findMemberOfKind(event, "name", Json::value_t::string);
            const std::string_view script =
                name != nullptr ? scriptOfEvent(name->get_ref<const std::string&>(), scripts) : std::string_view();
            if (script.empty()) {
                if (strict) return false;
                continue;
            }
            TextDigest& digest = scripts.find(std::string(script))->second;
            digest.add(it.key());
            digest.add(event.dump());
        }
    }
    return true;
}

const Json* objectIn(const Json& value, const char* name) { return findMemberOfKind(value, name, Json::value_t::object); }

// A resource's pair as the model holds it.
Json pairAsModel(const ResourcePair& pair) {
    Json entry = Json::object();
    entry["a"] = pair.a;
    entry["b"] = pair.b;
    return entry;
}

Json resourcesAsModel(const Province& province) {
    Json resources = Json::object();
    for (const auto& [name, pair] : province.resources) resources[name] = pairAsModel(pair);
    return resources;
}

// Unedited, the model's pairs come back; a resource the model has no pair
// for (one the format it was read from cannot hold, written from the GD5
// resources the province carried) stays as read.
void keepResourcesModelLacks(const Province& province, Json& carried) {
    if (province.resources.empty()) return;
    Json& resources = carried["resources"];
    if (!resources.is_object()) resources = Json::object();
    for (const auto& [name, pair] : province.resources) {
        if (!resources.contains(name)) resources[name] = pairAsModel(pair);
    }
}

// The carried Open Doctrines industry gives way to the factories read.
std::size_t settleIndustry(const Json& record, const World& world, const CarriedModelIndex& model) {
    const auto settle = [&model](const Province& province, const WrittenColumnLookup& written) {
        Json* extra = model.provinceExtra(province);
        if (extra == nullptr) return false;
        const auto industry = extra->find(kExtraOdIndustry);
        if (industry == extra->end()) return false;
        if (written.number(province.id) == province.industry) return false;
        if (industry->is_object()) {
            (*industry)["level"] = province.industry;
        } else {
            extra->erase(industry);
        }
        return true;
    };
    return settleWrittenColumn(record, wm::kIndustry, world.provinces, settle);
}

// A fort built or torn down in GD5 replaces the model's level (the model
// keeps only a level above GD5's highest that the map still holds as that).
std::size_t settleFortification(const Json& record, const World& world, const CarriedModelIndex& model) {
    const auto settle = [&model](const Province& province, const WrittenColumnLookup& written) {
        Json* carried = model.province(province);
        if (carried == nullptr) return false;
        if (written.number(province.id) == province.fortification) return false;
        (*carried)["fortification"] = province.fortification;
        return true;
    };
    return settleWrittenColumn(record, wm::kFortification, world.provinces, settle);
}

// A name taken away in GD5 stays away: the writer writes every name the
// model has, so a province read without one lost it there.
std::size_t settleNames(const World& world, const CarriedModelIndex& model) {
    std::size_t edited = 0;
    for (const Province& province : world.provinces) {
        if (!province.name.empty()) continue;
        Json* carried = model.province(province);
        if (carried == nullptr) continue;
        const Json* name = findMemberOfKind(*carried, "name", Json::value_t::string);
        if (name == nullptr || name->get_ref<const std::string&>().empty()) continue;
        (*carried)["name"] = "";
        ++edited;
    }
    return edited;
}

// The model's resources give way to those GD5 holds now.
std::size_t settleResources(const Json& record, const World& world, const CarriedModelIndex& model) {
    static const Json kNone = Json::object();
    const auto settle = [&model](const Province& province, const WrittenColumnLookup& written) {
        Json* carried = model.province(province);
        if (carried == nullptr) return false;
        const Json* gd5 = objectIn(province.extra, kExtraGd5);
        const Json* read = gd5 != nullptr ? objectIn(*gd5, pm::kResources) : nullptr;
        if ((read != nullptr ? *read : kNone) == written.valueOrEmpty(province.id)) {
            keepResourcesModelLacks(province, *carried);
            return false;
        }
        (*carried)["resources"] = resourcesAsModel(province);
        return true;
    };
    return settleWrittenColumn(record, wm::kResources, world.provinces, settle);
}

// A repainted flag replaces the carried picture (the blob the restore takes
// the picture from); a flag taken away in GD5 takes the carried one along.
std::size_t settleFlags(const Json& record, const Json& nationData, World& world, const CarriedModelIndex& model) {
    const Json* flags = objectIn(record, wm::kFlags);
    if (flags == nullptr || !nationData.is_object()) return 0;
    std::unordered_map<std::string, const Json*> writtenByName;
    for (auto it = flags->begin(); it != flags->end(); ++it) writtenByName.emplace(it.key(), &it.value());
    std::unordered_map<std::string, Nation*> byName;
    for (Nation& nation : world.nations) byName.emplace(nation.name, &nation);
    std::size_t edited = 0;
    for (auto it = nationData.begin(); it != nationData.end(); ++it) {
        const auto wrote = writtenByName.find(it.key());
        const auto nation = byName.find(it.key());
        if (wrote == writtenByName.end() || nation == byName.end() || !wrote->second->is_string()) continue;
        if (wrote->second->get_ref<const std::string&>() == flagDigest(it.value())) continue;
        Nation& read = *nation->second;
        Json* carried = model.nation(read.key);
        std::string path = read.flag;
        if (carried != nullptr) {
            const Json* flag = findMemberOfKind(*carried, "flag", Json::value_t::string);
            if (flag != nullptr && !flag->get_ref<const std::string&>().empty()) path = flag->get<std::string>();
        }
        const std::string blob = kOdBlobPrefix + path;
        if (!read.flag_bytes.empty()) {
            if (const auto kept = world.sidecar_blobs.find(blob); kept != world.sidecar_blobs.end()) {
                kept->second = read.flag_bytes;
            }
        } else {
            world.sidecar_blobs.erase(blob);
            if (carried != nullptr) (*carried)["flag"] = "";
        }
        ++edited;
    }
    return edited;
}

// Whether an invented sea province reads as anything but what was written
// for it: no name, no owner, no cores, no buildings, units or resources,
// sea terrain.
bool changedSinceInvented(const Province& province) {
    return !province.name.empty() || !province.owner.empty() || !province.is_sea || !province.cores.empty() ||
           province.industry != 0 || province.fortification != 0 || !province.resources.empty() ||
           findMember(province.extra, kExtraGarrison) != nullptr;
}

// The scripted events were edited, and the record tells the events of each
// carried entry script apart: a script returns where every event it became
// is unchanged; the events of the others (and events named after no
// script, added in GD5) are translated into entry scripts beside them.
// False, with nothing changed, when the record or the World cannot say so.
bool settleEditedScripts(const Json& record, const Json& nationData, World& world, EditTally& tally,
                         Report& report) {
    const Json* each = findMemberOfKind(record, wm::kEventScripts, Json::value_t::object);
    // With no events read (not translated, or none left), the fresh
    // translation cannot be made here.
    if (each == nullptr || world.scripts.empty() || world.events.empty()) return false;
    std::unordered_map<std::string, TextDigest> now;
    std::unordered_map<std::string, std::string> written;
    for (auto it = each->begin(); it != each->end(); ++it) {
        if (!it.value().is_string()) return false;
        now.emplace(it.key(), TextDigest());
        written.emplace(it.key(), it.value().get<std::string>());
    }
    eventDigestsByScript(nationData, now, false);
    std::unordered_set<std::string> returning;
    for (const auto& [name, digest] : now) {
        if (digest.hex() == written.at(name)) returning.insert(name);
    }

    std::vector<Script> kept;
    std::unordered_set<std::string> taken;
    for (Script& script : world.scripts) {
        if (!script.entrypoint || returning.count(script.name) != 0) {
            taken.insert(script.name);
            kept.push_back(std::move(script));
        }
    }
    std::vector<Event> fresh;
    for (const Event& event : world.events) {
        const std::string_view script = scriptOfEvent(event.name, now);
        if (script.empty() || returning.count(std::string(script)) == 0) fresh.push_back(event);
    }
    std::vector<Script> translated;
    eventsToScripts(fresh, translated, report, true);
    // Named as a translation names them, past the names the carried
    // scripts hold already.
    std::size_t number = 1;
    for (Script& script : translated) {
        std::string name;
        do {
            name = "gd5_event_" + std::to_string(number++) + ".txt";
        } while (taken.count(name) != 0);
        script.name = std::move(name);
        kept.push_back(std::move(script));
    }
    world.scripts = std::move(kept);
    if (world.restore_model.is_object() && world.restore_model.contains("scripts")) {
        world.restore_model["scripts"] = Json::array();
    }
    tally.count("scripted events", fresh.size());
    return true;
}

}  // namespace

void Gd5WrittenRecorder::province(const Json& object) {
    const Json* id = findMember(object, pm::kId);
    if (id == nullptr || !id->is_number_integer()) return;
    const std::int64_t provinceId = id->get<std::int64_t>();
    if (const Json* buildings = findMemberOfKind(object, pm::kBuildings, Json::value_t::array)) {
        if (const std::int64_t factories = factoriesIn(*buildings); factories != 0) industry_.add(provinceId, factories);
        if (const std::int64_t forts = fortificationIn(*buildings); forts != 0) fortification_.add(provinceId, forts);
    }
    if (const Json* resources = objectIn(object, pm::kResources); resources != nullptr && !resources->empty()) {
        resources_.add(provinceId, *resources);
    }
}

Json Gd5WrittenRecorder::finish(const Json& nationData, const std::vector<Script>& scripts) {
    Json record = Json::object();
    record[wm::kIndustry] = industry_.take();
    record[wm::kResources] = resources_.take();
    record[wm::kFortification] = fortification_.take();
    Json flags = Json::object();
    if (nationData.is_object()) {
        // Hashed: the ordered object's own operator[] searches its members.
        JsonObjectBuilder byName(flags);
        for (auto it = nationData.begin(); it != nationData.end(); ++it) byName[it.key()] = flagDigest(it.value());
    }
    record[wm::kFlags] = std::move(flags);
    record[wm::kEvents] = eventsDigest(nationData);
    // Where every event written was made from a carried entry script, the
    // events of each script are recorded apart, so that an edit to some of
    // them leaves the other scripts carried.
    std::unordered_map<std::string, TextDigest> byScript;
    for (const Script& script : scripts) {
        if (script.entrypoint) byScript.emplace(script.name, TextDigest());
    }
    if (!byScript.empty() && eventDigestsByScript(nationData, byScript, true)) {
        Json each = Json::object();
        std::unordered_set<std::string> done;
        for (const Script& script : scripts) {
            if (script.entrypoint && done.insert(script.name).second) {
                each.push_back({script.name, byScript.at(script.name).hex()});
            }
        }
        record[wm::kEventScripts] = std::move(each);
    }
    return record;
}

void settleGd5Edits(const Json& record, const Json& meta, World& world, std::unordered_set<std::int64_t>& inventedIds,
                    Report& report) {
    if (!record.is_object()) return;
    static const Json kNone;
    const Json* found = findMemberOfKind(meta, gd5::metaMembers::kNationData, Json::value_t::object);
    const Json& nationData = found != nullptr ? *found : kNone;
    EditTally tally;

    const std::string events = writtenDigest(record, wm::kEvents);
    if (!events.empty() && events != eventsDigest(nationData) && settleEditedScripts(record, nationData, world, tally, report)) {
        // Settled script by script.
    } else if (!events.empty() && events != eventsDigest(nationData)) {
        // The entry scripts the events were made from no longer tell what
        // the map does: the events are translated instead.
        world.scripts.clear();
        if (world.restore_model.is_object() && world.restore_model.contains("scripts")) {
            world.restore_model["scripts"] = Json::array();
        }
        tally.count("scripted events");
    }

    const CarriedModelIndex model(world.restore_model, world.provinces);
    tally.count("province industry", settleIndustry(record, world, model));
    tally.count("province resources", settleResources(record, world, model));
    tally.count("province fortifications", settleFortification(record, world, model));
    tally.count("province names", settleNames(world, model));
    tally.count("flags", settleFlags(record, nationData, world, model));

    std::size_t kept = 0;
    if (!inventedIds.empty()) {
        for (const Province& province : world.provinces) {
            if (inventedIds.count(province.id) != 0 && changedSinceInvented(province)) {
                inventedIds.erase(province.id);
                ++kept;
            }
        }
    }
    tally.count("invented sea provinces taken into use", kept);
    tally.report(report);
}

}  // namespace zelvarin
