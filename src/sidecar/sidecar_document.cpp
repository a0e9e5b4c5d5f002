#include "sidecar/sidecar_document.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/interchange.h"
#include "core/json_object.h"
#include "core/json_read.h"
#include "zelvarin.h"

namespace zelvarin {

namespace {

// Written name -> key, in nation order: a name that several nations share
// holds the key of the last of them, at the place of the first.
Json nationKeysByName(const World& world, const WrittenNationNames& writtenNames) {
    JsonObjectBuilder keys;
    for (const Nation& nation : world.nations) {
        const auto written = writtenNames.find(nation.key);
        keys[written != writtenNames.end() ? written->second : nation.name] = nation.key;
    }
    return keys.take();
}

Json scriptsArray(const World& world) {
    Json scripts = Json::array();
    for (const Script& script : world.scripts) {
        Json entry = Json::object();
        entry["name"] = script.name;
        entry["text"] = script.text;
        entry["entrypoint"] = script.entrypoint;
        scripts.push_back(std::move(entry));
    }
    return scripts;
}

// Adds the stored data the World lacks: what the reader has just read wins
// over the stored copy, one level down.
void addMissingStoredData(const Json& data, World& world) {
    if (data.empty()) return;
    // A null sidecar becomes an object here; any other kind throws.
    JsonObjectBuilder sidecar(world.sidecar);
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string& name = it.key();
        const Json& stored = it.value();
        if (Json* mine = sidecar.find(name)) {
            if (mine->is_object() && stored.is_object()) {
                JsonObjectBuilder members(*mine);
                for (auto inner = stored.begin(); inner != stored.end(); ++inner) {
                    if (!members.contains(inner.key())) members[inner.key()] = inner.value();
                }
            }
            continue;
        }
        sidecar[name] = stored;
    }
}

void applyNationKeys(const Json& keys, World& world) {
    std::unordered_map<std::string_view, const Json*> byName;
    for (auto it = keys.begin(); it != keys.end(); ++it) byName.emplace(it.key(), &it.value());
    // How many nations hold each key, so that a stored key is given only
    // where no other nation has it.
    std::unordered_map<std::string, std::size_t> holders;
    for (const Nation& nation : world.nations) ++holders[nation.key];
    for (Nation& nation : world.nations) {
        const auto found = byName.find(nation.name);
        if (found == byName.end() || !found->second->is_string()) continue;
        const std::string& key = found->second->get_ref<const std::string&>();
        if (key == nation.key) continue;
        const auto held = holders.find(key);
        if (held != holders.end() && held->second > 0) continue;
        --holders[nation.key];
        ++holders[key];
        nation.key = key;
    }
}

void applyScripts(const Json& scripts, World& world) {
    if (!world.scripts.empty()) return;
    for (const Json& entry : scripts) {
        Script script;
        script.name = readString(entry, "name", "");
        script.text = readString(entry, "text", "");
        script.entrypoint = readBool(entry, "entrypoint", false);
        if (script.name.empty()) continue;
        world.scripts.push_back(std::move(script));
    }
}

}  // namespace

namespace {

// `model` is the World as interchange JSON; its sidecar data become the
// document's data.
Json sidecarDocumentOf(const World& world, Json model, const WrittenNationNames& writtenNames) {
    Json header = Json::object();
    header["format"] = "zelvarin-sidecar";
    header["version"] = 1;
    header["library"] = zv_version_string();
    header["origin"] = originName(world.origin);

    // The model leaves out what the document and its blobs carry themselves.
    Json data = std::move(model["sidecar"]);
    model.erase("sidecar");
    model.erase("sidecar_blobs");

    Json document = Json::object();
    document["zelvarin"] = std::move(header);
    document["data"] = std::move(data);
    document["model"] = std::move(model);
    document["nation_keys"] = nationKeysByName(world, writtenNames);
    document["scripts"] = scriptsArray(world);
    return document;
}

}  // namespace

Json buildSidecarDocument(const World& world, const WrittenNationNames& writtenNames) {
    return sidecarDocumentOf(world, worldToJson(world), writtenNames);
}

Json buildSidecarDocument(World&& world, const WrittenNationNames& writtenNames) {
    Json model = worldToJson(std::move(world));
    return sidecarDocumentOf(world, std::move(model), writtenNames);
}

std::string sidecarDocumentText(const Json& document) {
    return document.dump(1, ' ', false, Json::error_handler_t::strict);
}

void applySidecarDocument(Json document, World& world) {
    if (!document.is_object()) return;
    if (const auto model = document.find("model"); model != document.end() && model->is_object()) {
        world.restore_model = std::move(*model);
    }
    if (const Json* data = findMember(document, "data"); data != nullptr && data->is_object()) {
        addMissingStoredData(*data, world);
    }
    if (const Json* keys = findMember(document, "nation_keys"); keys != nullptr && keys->is_object()) {
        applyNationKeys(*keys, world);
    }
    if (const Json* scripts = findMember(document, "scripts"); scripts != nullptr && scripts->is_array()) {
        applyScripts(*scripts, world);
    }
}

}  // namespace zelvarin
