#include "sidecar/restore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/interchange.h"
#include "core/json_object.h"
#include "core/json_read.h"
#include "core/map_date.h"
#include "core/text.h"
#include "sidecar/province_pairing.h"
#include "sidecar/sidecar_document.h"

namespace zelvarin {

namespace {

// The model's extra members whose names begin with the prefix: the source
// format's own leftovers, which the format just read has lost. A null or
// empty extra has no members; any other extra that is not an object makes
// the JSON library throw (its elements have no names).
using ExtraMembers = std::vector<std::pair<const std::string*, const Json*>>;

ExtraMembers membersWithPrefix(const Json& from, const std::string& prefix) {
    ExtraMembers members;
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (startsWith(it.key(), prefix)) members.emplace_back(&it.key(), &it.value());
    }
    return members;
}

// The unit objects an Open Doctrines army cannot hold: the positions of the
// read garrison whose count survived unchanged, each to take the model's
// entry whole. Entries that are no objects, or counts that are no numbers,
// throw.
std::vector<std::size_t> garrisonToRestore(const Json& model, const Json& read) {
    std::vector<std::size_t> positions;
    if (!model.is_object() || !read.is_object()) return positions;
    const auto stored = model.find(kExtraGarrison);
    const auto current = read.find(kExtraGarrison);
    if (stored == model.end() || current == read.end() || !stored->is_array() || !current->is_array()) {
        return positions;
    }
    const std::size_t common = std::min(stored->size(), current->size());
    for (std::size_t i = 0; i < common; ++i) {
        if (readInt64((*stored)[i], "count", -1) == readInt64((*current)[i], "count", -2)) positions.push_back(i);
    }
    return positions;
}

// What restoring one province changes, worked out before anything is
// changed, so that a model that cannot be applied changes nothing.
struct ProvinceRestore {
    Province* province = nullptr;
    const Province* model = nullptr;
    const Json* modelExtra = nullptr;
    ExtraMembers members;                // copied into the province's extra
    std::vector<std::size_t> garrison;   // Open Doctrines rules only
    bool owner = false;                  // GD5 rules: the model's owner comes back
};

void restoreGd5Province(const ProvinceRestore& restore) {
    const Province& model = *restore.model;
    Province& province = *restore.province;
    province.population = model.population;
    province.port_level = model.port_level;
    // GD5 holds forts up to a cap: a province read at the cap keeps the
    // higher level the model had; one read lower was changed in GD5.
    const bool heldAtCap =
        province.fortification == kGd5HighestFortification && model.fortification > kGd5HighestFortification;
    if (province.fortification < 1 || heldAtCap) province.fortification = model.fortification;
    province.resources = model.resources;
    if (province.name.empty()) province.name = model.name;
    if (restore.owner) province.owner = model.owner;
}

void restoreOdProvince(const ProvinceRestore& restore) {
    const Province& model = *restore.model;
    Province& province = *restore.province;
    province.terrain = model.terrain;
    province.is_coastal = model.is_coastal;
    province.is_sea = model.is_sea;
    province.cores = model.cores;
    if (!province.has_center && model.has_center) {
        province.center = model.center;
        province.has_center = true;
    }
    if (!province.has_neighbors && model.has_neighbors) {
        province.neighbors = model.neighbors;
        province.has_neighbors = true;
    }
}

void applyProvinceRestore(const ProvinceRestore& restore, bool gd5) {
    if (gd5) {
        restoreGd5Province(restore);
    } else {
        restoreOdProvince(restore);
    }
    Json& extra = restore.province->extra;
    if (!restore.members.empty()) {
        // Through an index of the names: a province's extra may hold many.
        JsonObjectBuilder into(extra);
        for (const auto& [name, value] : restore.members) into[*name] = *value;
    }
    if (restore.garrison.empty()) return;
    const Json& stored = *restore.modelExtra->find(kExtraGarrison);
    Json& current = *extra.find(kExtraGarrison);
    for (const std::size_t i : restore.garrison) current[i] = stored[i];
}

// The restores of the provinces that have a counterpart in the model (the
// model province of their id they pair with), or nothing when the model's extras
// cannot be merged into them: the JSON library throws for an extra that is
// no object with members, or a garrison entry or count of the wrong kind.
// `extras` holds the extra of each model province.
std::vector<ProvinceRestore> planProvinces(std::vector<Province>& provinces, const World& model,
                                           const std::vector<const Json*>& extras,
                                           const std::vector<Nation>& nations, bool gd5) {
    std::vector<std::int64_t> readIds;
    readIds.reserve(provinces.size());
    for (const Province& province : provinces) readIds.push_back(province.id);
    std::vector<std::int64_t> modelIds;
    modelIds.reserve(model.provinces.size());
    for (const Province& province : model.provinces) modelIds.push_back(province.id);
    const std::vector<std::size_t> pairs = pairProvincesById(readIds, modelIds);
    // GD5 names an owner by the nation's name, and the reader drops a name
    // that is no nation of the map: an owner that named no nation before
    // the trip (nor after it) was written by its key and comes back from
    // the model. A province unowned in the map while the model's owner is a
    // nation was made so in GD5, and stays so.
    std::unordered_set<std::string_view> nationKeys;
    if (gd5) {
        for (const Nation& nation : model.nations) nationKeys.insert(nation.key);
        for (const Nation& nation : nations) nationKeys.insert(nation.key);
    }
    std::vector<ProvinceRestore> plan;
    for (std::size_t i = 0; i < provinces.size(); ++i) {
        if (pairs[i] == kNoCarriedProvince) continue;
        Province& province = provinces[i];
        ProvinceRestore restore;
        restore.province = &province;
        restore.model = &model.provinces[pairs[i]];
        restore.modelExtra = extras[pairs[i]];
        restore.members = membersWithPrefix(*restore.modelExtra, gd5 ? kSidecarOd : kSidecarGd5);
        // Members go into a null extra as into an object, into no other kind.
        if (!restore.members.empty()) requireMembersCanBeAdded(province.extra);
        if (!gd5) restore.garrison = garrisonToRestore(*restore.modelExtra, province.extra);
        restore.owner = gd5 && province.owner.empty() && !restore.model->owner.empty() &&
                        nationKeys.count(restore.model->owner) == 0;
        plan.push_back(std::move(restore));
    }
    return plan;
}

// The extra of each province of the model document, in order, where it
// stands (the document is kept as it is): absent, it is an empty object.
std::vector<const Json*> modelExtras(const Json& document) {
    static const Json kNone = Json::object();
    std::vector<const Json*> extras;
    const Json* list = findMemberOfKind(document, "provinces", Json::value_t::array);
    if (list == nullptr) return extras;
    extras.reserve(list->size());
    for (const Json& province : *list) {
        const auto extra = province.find("extra");
        extras.push_back(extra != province.end() ? &*extra : &kNone);
    }
    return extras;
}

void copyExtraMember(const Json& from, Json& into, const char* name) {
    if (!from.is_object()) return;
    const auto it = from.find(name);
    if (it != from.end()) into[name] = *it;
}

// Whether a GD5 map calls the nation by the name the GD5 writer gives the
// model's nation: its display name, or its key when that is empty, perhaps
// made unique with " (2)", " (3)", ... A nation renamed in GD5 since is not.
bool isGd5NameOf(const std::string& name, const Nation& model) {
    const std::string& base = model.name.empty() ? model.key : model.name;
    if (name == base) return true;
    const std::string prefix = base + " (";
    if (!startsWith(name, prefix) || !endsWith(name, ")")) return false;
    const std::string_view number = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 1);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void restoreGd5Nation(const Nation& model, Nation& nation, const std::map<std::string, Bytes>& blobs) {
    // GD5 names nations apart, an empty name among them; the display name
    // it could not hold comes back.
    if (isGd5NameOf(nation.name, model)) nation.name = model.name;
    // GD5 holds alliances and wars; the other flags it has no place for.
    for (const auto& [partner, flags] : model.relations) {
        RelationFlags& mine = nation.relations[partner];
        mine.non_aggression = flags.non_aggression;
        mine.guarantee = flags.guarantee;
        mine.truce = flags.truce;
    }
    if (!model.flag.empty()) nation.flag = model.flag;
    const auto blob = blobs.find(kOdBlobPrefix + nation.flag);
    if (blob != blobs.end() && !blob->second.empty()) nation.flag_bytes = blob->second;
    copyExtraMember(model.extra, nation.extra, kExtraOd);
}

void restoreOdNation(const Nation& model, Nation& nation) {
    if (nation.adjective.empty()) nation.adjective = model.adjective;
    if (nation.leader_name.empty()) nation.leader_name = model.leader_name;
    if (nation.leader_title.empty()) nation.leader_title = model.leader_title;
    nation.playable = model.playable;
    copyExtraMember(model.extra, nation.extra, kExtraGd5);
}

void restoreNations(std::vector<Nation>& nations, const World& model, const std::map<std::string, Bytes>& blobs,
                    bool gd5) {
    std::unordered_map<std::string_view, const Nation*> byKey;
    for (const Nation& candidate : model.nations) {
        if (!candidate.key.empty()) byKey.emplace(candidate.key, &candidate);
    }
    for (Nation& nation : nations) {
        if (nation.key.empty()) continue;
        const auto found = byKey.find(nation.key);
        if (found == byKey.end()) continue;
        if (gd5) {
            restoreGd5Nation(*found->second, nation, blobs);
        } else {
            restoreOdNation(*found->second, nation);
        }
    }
}

// map_date holds a month name and a year other than 0: a date beyond that
// was written as a text that reads back as something else. Where the date
// read is exactly what that text gives, the model's year, month and era
// come back; a date changed since is left as it was.
void restoreMonthYear(MapDate& date, const MapDate& model, Report& report) {
    if (monthYearHolds(model) || !sameMonthYear(date, monthYearReadBack(model))) return;
    date.year = model.year;
    date.month = model.month;
    date.ad = model.ad;
    addInfo(report, "sidecar.restored",
            "restored the map date (year " + std::to_string(model.year) + ", month " +
                std::to_string(model.month) + ") that the Open Doctrines map_date could not hold");
}

}  // namespace

void restoreFromSidecarModel(World& world, Report& report) {
    if (!world.restore_model.is_object() || world.restore_model.empty()) return;
    const bool gd5 = world.origin == kFormatGd5;

    // The provinces' restores are worked out first and the nations restored
    // on copies; the World changes only when the whole model could be
    // applied, so that a malformed sidecar leaves it exactly as the reader
    // built it.
    World model;
    std::vector<ProvinceRestore> plan;
    std::vector<Nation> nations;
    // The readers apply the rest of the sidecar before this step: a model
    // left out is said, since the sidecar then counts as applied in part.
    const auto leftOut = [&report](const std::string& why) {
        addWarning(report, "sidecar.unreadable",
                   "the map model the sidecar carries could not be restored (" + why +
                       "), so no field the other format has no place for is restored; the rest of the sidecar "
                       "(its data, nation keys, scripts and blobs) was applied");
    };
    try {
        Report scratch;
        WorldJsonParts parts;
        parts.provinceExtras = false;  // read where they stand in the document
        if (!worldFromJson(world.restore_model, model, scratch, parts)) {
            leftOut(scratch.diagnostics.empty() ? std::string("it does not read as a map")
                                                : scratch.diagnostics.front().message);
            return;
        }
        const std::vector<const Json*> extras = modelExtras(world.restore_model);
        plan = planProvinces(world.provinces, model, extras, world.nations, gd5);
        nations = world.nations;
        restoreNations(nations, model, world.sidecar_blobs, gd5);
    } catch (const Json::exception& e) {
        leftOut(e.what());
        return;
    }
    for (const ProvinceRestore& restore : plan) applyProvinceRestore(restore, gd5);
    world.nations = std::move(nations);
    const std::size_t matched = plan.size();

    if (gd5) {
        if (!model.name.empty()) world.name = model.name;
        if (!model.description.empty()) world.description = model.description;
        if (!model.author.empty()) world.author = model.author;
        if (!model.license.empty()) world.license = model.license;
        world.date.ad = model.date.ad;
        if (world.scripts.empty()) world.scripts = model.scripts;
    } else {
        world.date.day = model.date.day;
        world.date.turn = model.date.turn;
        restoreMonthYear(world.date, model.date, report);
        if (world.events.empty()) world.events = model.events;
    }

    if (matched > 0) {
        addInfo(report, "sidecar.restored",
                "restored fields for " + std::to_string(matched) + " province(s) that the " +
                    (gd5 ? "GD5" : "Open Doctrines") + " format has no place to store");
    }
}

}  // namespace zelvarin
