/*
 * Counts, for a World written as a GD5 map without the sidecar, how many provinces, nations, texts
 * and archive members hold data the map has no place for, and hands the counts to reportUncarried
 * as one list. A second entry point names what a GD5 map read with the sidecar off holds beyond
 * the model: unexpected meta.json members and a non-empty history.json. The helpers keep false
 * alarms out: present treats null and empty containers as absent, while industryHoldsMore and
 * writtenAnyway compare values with what a GD5 write produces on its own, so only real losses
 * count.
 */
#include "gd5/gd5_uncarried.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/uncarried.h"

namespace zelvarin {

namespace {

bool present(const Json* value) {
    // A null pointer, a JSON null, {} and [] all count as absent; any other value counts,
    // including a number or false.
    return value != nullptr && !value->is_null() && !((value->is_object() || value->is_array()) && value->empty());
}

// Whether an Open Doctrines industry entry holds more than its level and
// fortification (which GD5 holds as buildings) and the values an .odmap
// written from GD5 gives every province anyway.
bool industryHoldsMore(const Json* industry) {
    // A non-object industry entry, such as a bare number, counts as a loss whenever present.
    if (industry == nullptr || !industry->is_object()) return present(industry);
    static const Json kWrittenAnyway = Json::parse(
        R"({"level":0,"fortification":0,"income":0.0,"specialization":"","resourceIncome":0.0,"popIncome":0.0,)"
        R"("popModifier":1.0})");
    for (auto it = industry->begin(); it != industry->end(); ++it) {
        const std::string& name = it.key();
        if (name == "level" || name == "fortification") continue;
        const Json* standard = findMember(kWrittenAnyway, name);
        // A member other than level and fortification is a loss when it is unknown to the defaults
        // or differs from them: {"level":3,"popModifier":1.0} holds nothing more, {"income":2.5}
        // does.
        if (standard == nullptr || *standard != it.value()) return true;
    }
    return false;
}

// GD5 keeps one number per resource (the first of the pair); the second
// and the rest of the industry entry have no place.
bool losesResources(const Province& province) {
    if (industryHoldsMore(findMember(province.extra, kExtraOdIndustry))) return true;
    for (const auto& entry : province.resources) {
        if (entry.second.b != 0 || std::isnan(entry.second.b)) return true;
    }
    return false;
}

std::size_t sizeOf(const Json* value) {
    return value != nullptr && (value->is_object() || value->is_array()) ? value->size() : 0;
}

// GD5 calls a map by its folder's name (a GD5 source's name is its folder's).
std::string folderName(const std::string& dest) {
    std::string path = dest;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a GD5 write gives meta.json when nothing was carried; a member that
// holds it comes back anyway. "default_research" is derived again from
// the research.
bool writtenAnyway(const std::string& name, const Json& value) {
    namespace mm = gd5::metaMembers;
    // Its value never matters, since the writer derives it again.
    if (name == mm::kDefaultResearch) return true;
    static const Json kDefaults = Json::parse(
        R"({"loop_map":true,"player_country":"None","active_players":[],"current_player_index":0})");
    if (name == mm::kScenarioSettings) {
        // A non-object value is never one a write would give, so it is reported.
        if (!value.is_object()) return false;
        static const Json kSettings = Json::parse(
            R"({"fog_of_war":true,"casus_belli_required":true,"days_per_turn":"Default","ai_disabled":false})");
        // The scripted-events member is skipped and absent members pass, so only a present member
        // that differs from its default keeps the settings from counting as written anyway.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == gd5::scenarioMembers::kUseScriptedEvents) continue;
            const Json* standard = findMember(kSettings, it.key());
            if (standard == nullptr || *standard != it.value()) return false;
        }
        return true;
    }
    const Json* standard = findMember(kDefaults, name);
    return standard != nullptr && *standard == value;
}

bool holdsSomething(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte != ' ' && byte != '\n' && byte != '\r' && byte != '\t') text += static_cast<char>(byte);
        // More than four non-whitespace bytes cannot spell any empty form, so the scan stops
        // early; " { } " collapses to "{}" and holds nothing.
        if (text.size() > 4) return true;
    }
    return !(text.empty() || text == "{}" || text == "[]" || text == "null");
}

}  // namespace

void addGd5UncarriedWarnings(const World& world, const std::string& dest, const ConvertSwitches& switches,
                             Report& report) {
    std::size_t population = 0;
    std::size_t resources = 0;
    std::size_t ports = 0;
    std::size_t minorities = 0;
    std::size_t compass = 0;
    for (const Province& province : world.provinces) {
        if (province.population != 0) ++population;
        if (losesResources(province)) ++resources;
        if (province.port_level != 0) ++ports;
        if (present(findMember(province.extra, kExtraOdMinorities))) ++minorities;
        if (present(findMember(province.extra, kExtraOdCompass))) ++compass;
    }
    std::size_t countryMembers = 0;
    for (const Nation& nation : world.nations) {
        // The country's number alone is no loss: the writer numbers the
        // nations again on the way back.
        const Json* od = findMember(nation.extra, kExtraOd);
        // {"id":4} is no loss, while {"id":4,"flag":"x"} or a non-object value counts the nation.
        if (present(od) && (!od->is_object() || od->size() > 1 || findMember(*od, "id") == nullptr)) ++countryMembers;
    }

    std::vector<const char*> named;
    auto mention = [&named](const std::string& value, const char* name) {
        if (!value.empty()) named.push_back(name);
    };
    // A map read from GD5, or one named like the destination folder, gets its name back from the
    // folder and loses nothing.
    if (world.origin != kFormatGd5 && !world.name.empty() && world.name != folderName(dest)) mention(world.name, "name");
    mention(world.description, "description");
    mention(world.author, "author");
    mention(world.license, "license");

    std::string texts;
    for (std::size_t i = 0; i < named.size(); ++i) {
        // Joins the names as "name, author and license".
        if (i > 0) texts += i + 1 == named.size() ? " and " : ", ";
        texts += named[i];
    }

    const Json* od = findMember(world.sidecar, kSidecarOd);
    std::size_t members = sizeOf(od != nullptr ? findMember(*od, kOdFiles) : nullptr);
    // The blobs are ordered by key, so those starting with the prefix form one run that begins at
    // lower_bound and ends at the first key without it.
    for (auto it = world.sidecar_blobs.lower_bound(kOdBlobPrefix); it != world.sidecar_blobs.end(); ++it) {
        if (it->first.compare(0, sizeof kOdBlobPrefix - 1, kOdBlobPrefix) != 0) break;
        ++members;
    }

    UncarriedList list;
    list.add("population", population, "province");
    list.add("resources beyond one value each", resources, "province");
    list.add("ports", ports, "province");
    list.add("minorities", minorities, "province");
    list.add("the political compass", compass, "province");
    list.add("country members the model does not hold (compass, research, starting policies and the rest)",
             countryMembers, "nation");
    // Counts one only when some text was named, so the line is left out otherwise.
    list.add("the map's " + texts, texts.empty() ? 0 : 1, "");
    list.add("archive members the model does not hold", members, "member");
    // The events made from the entry scripts hold their game logic only;
    // with the translation off the bridging names the scripts themselves.
    if (switches.translate_scripts) {
        list.add("the text of entry scripts", world.scripts.size(), "script", "GD5 gets only their events");
    }
    list.add("ships", sizeOf(od != nullptr ? findMember(*od, kOdShips) : nullptr), "ship");
    list.add("claims of keys that are no nation", sizeOf(od != nullptr ? findMember(*od, kOdOrphanClaims) : nullptr),
             "key");
    reportUncarried(list, gd5codes::kUncarried, "a GD5 map", report);
}

void addUnkeptGd5FilesWarning(const Json& meta, const Bytes& history, Report& report) {
    namespace mm = gd5::metaMembers;
    std::vector<std::string> parts;
    if (meta.is_object()) {
        std::vector<std::string> names;
        for (auto it = meta.begin(); it != meta.end(); ++it) {
            const std::string& name = it.key();
            // These three members never count as unkept.
            if (name == mm::kNationData || name == mm::kProvinces || name == mm::kDate) continue;
            if (!writtenAnyway(name, it.value())) names.push_back(name);
        }
        if (!names.empty()) parts.push_back("meta.json members " + namesWithCount(names));
    }
    if (holdsSomething(history)) parts.push_back(gd5::files::kHistory);
    if (parts.empty()) return;
    addWarning(report, gd5codes::kUncarried,
               "with the sidecar switch off, what the map holds beyond the model is not kept: " +
                   (parts.size() == 1 ? parts[0] : parts[0] + ", and " + parts[1]) +
                   "; a map written from this one leaves them out");
}

}  // namespace zelvarin
