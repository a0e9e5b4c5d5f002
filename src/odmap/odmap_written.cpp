/*
 * Records, for an .odmap archive, the values it holds that the sidecar also carries, and on
 * reading lets edits made since then win over the carried GD5 model. odmapWrittenRecord works out
 * each province's industry level and resources the way the reader will take them back, plus a
 * digest of the entry scripts read from the archive members. settleOdmapEdits compares that record
 * with the World read back. Where a province's column or the script digest differs, it rewrites
 * the carried GD5 buildings or resources through a CarriedModelIndex, or empties the carried
 * events, and then reports the counts.
 */
#include "odmap/odmap_written.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "core/json_read.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_provinces.h"
#include "odmap/odmap_layout.h"
#include "odmap/odmap_member_json.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/written_values.h"

namespace zelvarin {

namespace wm = writtenMembers;

namespace {

const Json* objectIn(const Json& value, const char* name) { return findMemberOfKind(value, name, Json::value_t::object); }

// Null when either the GD5 member or its resources member is missing or is not an object.
const Json* carriedResources(const Json& extra) {
    const Json* gd5 = objectIn(extra, kExtraGd5);
    return gd5 != nullptr ? objectIn(*gd5, gd5::provinceMembers::kResources) : nullptr;
}

// The level the reader takes from resources.json for the province.
std::int64_t writtenIndustryLevel(const Province& province) {
    // A carried Open Doctrines industry member takes precedence over province.industry. If it is
    // present but not an object the level is 0; otherwise its level key is truncated to int32, and
    // is 0 when that key is absent.
    const Json* carried = findMember(province.extra, kExtraOdIndustry);
    if (carried == nullptr) return province.industry;
    if (!carried->is_object()) return 0;
    return truncateToInt<std::int32_t>(jsonNumberOr(*carried, odmap::kLevelKey, 0));
}

// The resources of the province that resources.json holds and the reader
// takes back: the five names, where either amount is not 0.
Json heldResources(const Province& province) {
    Json held = Json::object();
    for (const std::string_view resource : odmap::kResourceNames) {
        const auto found = province.resources.find(std::string(resource));
        if (found == province.resources.end()) continue;
        const ResourcePair& pair = found->second;
        // A pair with both amounts 0 is left out, so a province holding nothing gives an empty
        // object.
        if (pair.a == 0 && pair.b == 0) continue;
        Json entry = Json::object();
        entry[odmap::kResourceAKey] = pair.a;
        entry[odmap::kResourceBKey] = pair.b;
        held[std::string(resource)] = std::move(entry);
    }
    return held;
}

bool isFactory(const Json& building) {
    return building.is_string() &&
           building.get_ref<const std::string&>().find(gd5::values::kFactoryWord) != std::string::npos;
}

// The carried buildings with `level` factories: the first ones kept as they
// were, the rest dropped or basic factories added.
Json withFactories(const Json& buildings, std::int64_t level) {
    // Non-factory buildings always stay, in order. For example, [F1, X, F2, F3] at level 2 gives
    // [F1, X, F2]. At level 5, if within the cap, it gives [F1, X, F2, F3] plus two basic
    // factories.
    const std::int64_t wanted = std::clamp<std::int64_t>(level, 0, kMostFactoriesWritten);
    Json out = Json::array();
    std::int64_t factories = 0;
    for (const Json& building : buildings) {
        if (isFactory(building)) {
            if (factories >= wanted) continue;
            ++factories;
        }
        out.push_back(building);
    }
    for (; factories < wanted; ++factories) out.push_back(gd5::values::kBasicFactory);
    return out;
}

std::size_t settleIndustry(const Json& record, const World& world, const CarriedModelIndex& model) {
    const auto settle = [&model](const Province& province, const WrittenColumnLookup& written) {
        Json* extra = model.provinceExtra(province);
        if (extra == nullptr) return false;
        const auto buildings = extra->find(kExtraGd5Buildings);
        if (buildings == extra->end() || !buildings->is_array()) return false;
        // Equal to what was written means the level was not edited since, so the carried buildings
        // stay. True counts the province as edited.
        if (written.number(province.id) == province.industry) return false;
        *buildings = withFactories(*buildings, province.industry);
        return true;
    };
    return settleWrittenColumn(record, wm::kIndustry, world.provinces, settle);
}

std::size_t settleResources(const Json& record, const World& world, const CarriedModelIndex& model) {
    const auto settle = [&model](const Province& province, const WrittenColumnLookup& written) {
        Json* extra = model.provinceExtra(province);
        if (extra == nullptr || carriedResources(*extra) == nullptr) return false;
        // The whole held object is compared with the recorded one, so an edit to either amount of
        // any of the five names counts.
        if (heldResources(province) == written.valueOrEmpty(province.id)) return false;
        // The amounts the archive holds replace the carried ones; names GD5
        // alone knows stay as they were.
        Json& resources = (*extra)[kExtraGd5][gd5::provinceMembers::kResources];
        for (const std::string_view resource : odmap::kResourceNames) {
            const std::string name(resource);
            const auto found = province.resources.find(name);
            // Only amount a goes into the carried resources. A name whose a is 0, or which the
            // province lacks, is erased.
            if (found != province.resources.end() && (found->second.a != 0 || std::isnan(found->second.a))) {
                resources[name] = found->second.a;
            } else {
                resources.erase(name);
            }
        }
        return true;
    };
    return settleWrittenColumn(record, wm::kResources, world.provinces, settle);
}

}  // namespace

std::string odmapScriptsDigest(const std::vector<Script>& scripts) {
    std::vector<const Script*> byName;
    byName.reserve(scripts.size());
    for (const Script& script : scripts) byName.push_back(&script);
    // Sorting by name makes the digest independent of the archive's member order. Equal names keep
    // their order.
    std::stable_sort(byName.begin(), byName.end(), [](const Script* a, const Script* b) { return a->name < b->name; });
    TextDigest digest;
    for (const Script* script : byName) {
        digest.add(script->name);
        digest.add(script->text);
    }
    return digest.hex();
}

Json odmapWrittenRecord(const World& world, const Archive& archive) {
    WrittenColumn industry;
    WrittenColumn resources;
    for (const Province& province : world.provinces) {
        // A level of 0 and an empty resources object are not added to their columns.
        if (findMember(province.extra, kExtraGd5Buildings) != nullptr) {
            if (const std::int64_t level = writtenIndustryLevel(province); level != 0) industry.add(province.id, level);
        }
        if (carriedResources(province.extra) != nullptr) {
            if (Json held = heldResources(province); !held.empty()) resources.add(province.id, std::move(held));
        }
    }
    // The scripts as the reader will take them from the archive.
    std::vector<Script> scripts;
    const std::string prefix = odmap::kScriptPrefix;
    for (const ZipEntry& entry : archive) {
        // Directories and members outside the script prefix are skipped. The name is what follows
        // the prefix, and the text is the raw bytes.
        if (entry.is_dir || !startsWith(entry.name, prefix)) continue;
        Script script;
        script.name = entry.name.substr(prefix.size());
        script.text.assign(entry.bytes.begin(), entry.bytes.end());
        scripts.push_back(std::move(script));
    }
    Json record = Json::object();
    record[wm::kIndustry] = industry.take();
    record[wm::kResources] = resources.take();
    record[wm::kScripts] = odmapScriptsDigest(scripts);
    return record;
}

void settleOdmapEdits(const Json& record, const std::string& readScripts, bool hadScripts, World& world,
                      Report& report) {
    // A record that is not an object means there is nothing to settle.
    if (!record.is_object()) return;
    EditTally tally;
    const std::string scripts = writtenDigest(record, wm::kScripts);
    // An empty recorded digest is treated as no script record, and nothing is done for scripts.
    if (!scripts.empty() && scripts != readScripts) {
        // The events the scripts were made from no longer tell what the map
        // does: the scripts are translated instead.
        if (!hadScripts) world.scripts.clear();
        // Emptying the carried events keeps the restore from rebuilding the scripts out of them.
        if (world.restore_model.is_object() && world.restore_model.contains("events")) {
            world.restore_model["events"] = Json::array();
        }
        tally.count("entry scripts");
    }
    // The index is built after the events change, and both settle passes mutate
    // world.restore_model through it.
    const CarriedModelIndex model(world.restore_model, world.provinces);
    tally.count("province industry", settleIndustry(record, world, model));
    tally.count("province resources", settleResources(record, world, model));
    tally.report(report);
}

}  // namespace zelvarin
