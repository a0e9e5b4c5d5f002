#include "sidecar/restore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/interchange.h"
#include "core/json_read.h"
#include "core/text.h"
#include "sidecar/sidecar_document.h"

namespace zelvarin {

namespace {

// Copies the model's extra members whose names begin with the prefix: the
// source format's own leftovers, which the format just read has lost. A null
// or empty extra has no members; any other extra that is not an object makes
// the JSON library throw (its elements have no names).
void copyMembersWithPrefix(const Json& from, Json& into, const std::string& prefix) {
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (startsWith(it.key(), prefix)) into[it.key()] = it.value();
    }
}

// Puts back the unit objects an Open Doctrines army cannot hold: an entry
// whose count survived unchanged takes the model's entry whole.
void restoreGarrison(const Json& model, Json& read) {
    if (!model.is_object() || !read.is_object()) return;
    const auto stored = model.find(kExtraGarrison);
    const auto current = read.find(kExtraGarrison);
    if (stored == model.end() || current == read.end() || !stored->is_array() || !current->is_array()) return;
    const std::size_t common = std::min(stored->size(), current->size());
    for (std::size_t i = 0; i < common; ++i) {
        const Json& entry = (*stored)[i];
        // Entries that are no objects, or counts that are no numbers, throw.
        if (readInt64(entry, "count", -1) == readInt64((*current)[i], "count", -2)) (*current)[i] = entry;
    }
}

void restoreGd5Province(const Province& model, Province& province) {
    province.population = model.population;
    province.port_level = model.port_level;
    if (province.fortification < 1) province.fortification = model.fortification;
    province.resources = model.resources;
    if (province.name.empty()) province.name = model.name;
    copyMembersWithPrefix(model.extra, province.extra, kSidecarOd);
}

void restoreOdProvince(const Province& model, Province& province) {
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
    copyMembersWithPrefix(model.extra, province.extra, kSidecarGd5);
    restoreGarrison(model.extra, province.extra);
}

// Returns how many provinces had a counterpart in the model.
std::size_t restoreProvinces(std::vector<Province>& provinces, const World& model, bool gd5) {
    std::unordered_map<std::int64_t, const Province*> byId;
    for (const Province& candidate : model.provinces) byId.emplace(candidate.id, &candidate);
    std::size_t matched = 0;
    for (Province& province : provinces) {
        const auto found = byId.find(province.id);
        if (found == byId.end()) continue;
        ++matched;
        if (gd5) {
            restoreGd5Province(*found->second, province);
        } else {
            restoreOdProvince(*found->second, province);
        }
    }
    return matched;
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

}  // namespace

void restoreFromSidecarModel(World& world, Report& report) {
    if (!world.restore_model.is_object() || world.restore_model.empty()) return;
    const bool gd5 = world.origin == kFormatGd5;

    // The provinces and nations are restored on copies and taken only when
    // the whole model could be applied, so that a malformed sidecar leaves
    // the World exactly as the reader built it.
    World model;
    std::vector<Province> provinces;
    std::vector<Nation> nations;
    std::size_t matched = 0;
    try {
        Report scratch;
        if (!worldFromJson(world.restore_model, model, scratch)) return;
        provinces = world.provinces;
        nations = world.nations;
        matched = restoreProvinces(provinces, model, gd5);
        restoreNations(nations, model, world.sidecar_blobs, gd5);
    } catch (const Json::exception&) {
        return;
    }
    world.provinces = std::move(provinces);
    world.nations = std::move(nations);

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
        if (world.events.empty()) world.events = model.events;
    }

    if (matched > 0) {
        addInfo(report, "sidecar.restored",
                "restored fields for " + std::to_string(matched) + " province(s) that the " +
                    (gd5 ? "GD5" : "Open Doctrines") + " format has no place to store");
    }
}

}  // namespace zelvarin
