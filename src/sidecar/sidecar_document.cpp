#include "sidecar/sidecar_document.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/interchange.h"
#include "core/json_object.h"
#include "core/json_print.h"
#include "core/json_read.h"
#include "sidecar/written_values.h"
#include "zelvarin.h"

namespace zelvarin {

namespace {

// The members of the document, in their order.
constexpr char kDocumentHeader[] = "zelvarin";
constexpr char kDocumentData[] = "data";
constexpr char kDocumentModel[] = "model";
constexpr char kDocumentNationKeys[] = "nation_keys";
constexpr char kDocumentScripts[] = "scripts";
constexpr int kDocumentIndent = 1;

// The model leaves out what the document and its blobs carry themselves;
// printed, it also leaves the provinces to be printed one at a time, each
// extra where it is.
constexpr WorldJsonParts kModelParts{true, false};
constexpr WorldJsonParts kPrintedModelParts{false, false, false};

Json headerOf(const World& world) {
    Json header = Json::object();
    header["format"] = "zelvarin-sidecar";
    header["version"] = 1;
    header["library"] = zv_version_string();
    header["origin"] = originName(world.origin);
    return header;
}

// The model as buildSidecarDocument holds it, its provinces built and
// printed one at a time and each province's extra printed straight from the
// World: a province holds "extra" (as null) where the World's has one.
void printModel(const World& world, JsonPrinter& printer) {
    const Json model = worldToJson(world, kPrintedModelParts);
    printer.openObject();
    for (auto it = model.begin(); it != model.end(); ++it) {
        printer.name(it.key());
        if (it.key() != "provinces") {
            printer.value(it.value());
            continue;
        }
        printer.openArray();
        for (const Province& province : world.provinces) {
            const Json element = provinceToJson(province, false);
            printer.openObject();
            for (auto member = element.begin(); member != element.end(); ++member) {
                printer.name(member.key());
                printer.value(member.key() == "extra" ? province.extra : member.value());
            }
            printer.close();
        }
        printer.close();
    }
    printer.close();
}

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
// over the stored copy, one level down. The stored values are moved out
// of `data`, which belongs to the read alone.
void addMissingStoredData(Json& data, World& world) {
    if (data.empty()) return;
    // A null sidecar becomes an object here; any other kind throws.
    JsonObjectBuilder sidecar(world.sidecar);
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string& name = it.key();
        Json& stored = it.value();
        if (Json* mine = sidecar.find(name)) {
            if (mine->is_object() && stored.is_object()) {
                JsonObjectBuilder members(*mine);
                for (auto inner = stored.begin(); inner != stored.end(); ++inner) {
                    if (!members.contains(inner.key())) members[inner.key()] = std::move(inner.value());
                }
            }
            continue;
        }
        sidecar[name] = std::move(stored);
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

// The stored scripts, read strictly: an entry of the wrong kind throws.
std::vector<Script> storedScripts(const Json& document) {
    std::vector<Script> out;
    const Json* scripts = findMember(document, "scripts");
    if (scripts == nullptr || !scripts->is_array()) return out;
    out.reserve(scripts->size());
    for (const Json& entry : *scripts) {
        Script script;
        script.name = readString(entry, "name", "");
        script.text = readString(entry, "text", "");
        script.entrypoint = readBool(entry, "entrypoint", false);
        if (script.name.empty()) continue;
        out.push_back(std::move(script));
    }
    return out;
}

// A script the map holds as the sidecar stored it (same name, same text)
// takes the stored entrypoint flag: a map's own member tells an entry point
// only by the marker in its text, which a script from elsewhere may lack.
void takeStoredEntrypoints(const std::vector<Script>& stored, std::vector<Script>& scripts) {
    std::unordered_map<std::string_view, const Script*> byName;
    byName.reserve(stored.size());
    for (const Script& script : stored) byName.emplace(script.name, &script);
    for (Script& script : scripts) {
        const auto found = byName.find(script.name);
        if (found != byName.end() && found->second->text == script.text) script.entrypoint = found->second->entrypoint;
    }
}

}  // namespace

Json buildSidecarDocument(const World& world, const WrittenNationNames& writtenNames) {
    Json document = Json::object();
    document[kDocumentHeader] = headerOf(world);
    document[kDocumentData] = world.sidecar;
    document[kDocumentModel] = worldToJson(world, kModelParts);
    document[kDocumentNationKeys] = nationKeysByName(world, writtenNames);
    document[kDocumentScripts] = scriptsArray(world);
    return document;
}

Bytes sidecarDocumentBytes(const World& world, const WrittenNationNames& writtenNames) {
    return sidecarDocumentBytes(world, world.sidecar, writtenNames);
}

namespace {

// The sidecar data without the kept members the archive holds: "od" and
// its "files" member by member, everything else whole.
void printDataWithout(const Json& data, const HeldByArchive& held, JsonPrinter& printer) {
    const Json* od = findMember(data, kSidecarOd);
    const Json* files = od != nullptr ? findMember(*od, kOdFiles) : nullptr;
    if (held.files.empty() || files == nullptr || !files->is_object()) {
        printer.value(data);
        return;
    }
    printer.openObject();
    for (auto it = data.begin(); it != data.end(); ++it) {
        printer.name(it.key());
        if (&it.value() != od) {
            printer.value(it.value());
            continue;
        }
        printer.openObject();
        for (auto member = od->begin(); member != od->end(); ++member) {
            printer.name(member.key());
            if (&member.value() != files) {
                printer.value(member.value());
                continue;
            }
            printer.openObject();
            for (auto file = files->begin(); file != files->end(); ++file) {
                if (held.files.count(file.key()) != 0) continue;
                printer.name(file.key());
                printer.value(file.value());
            }
            printer.close();
        }
        printer.close();
    }
    printer.close();
}

Bytes printDocument(const World& world, const Json& data, const WrittenNationNames& writtenNames,
                    const HeldByArchive* held, const Json* written) {
    Bytes out;
    JsonPrinter printer(out, kDocumentIndent);
    printer.openObject();
    printer.name(kDocumentHeader);
    printer.value(headerOf(world));
    printer.name(kDocumentData);
    if (held != nullptr) {
        printDataWithout(data, *held, printer);
    } else {
        printer.value(data);
    }
    printer.name(kDocumentModel);
    printModel(world, printer);
    printer.name(kDocumentNationKeys);
    printer.value(nationKeysByName(world, writtenNames));
    printer.name(kDocumentScripts);
    printer.value(scriptsArray(world));
    if (written != nullptr) {
        printer.name(kDocumentWritten);
        printer.value(*written);
    }
    printer.close();
    return out;
}

}  // namespace

Bytes sidecarDocumentBytes(const World& world, const Json& data, const WrittenNationNames& writtenNames,
                           const Json* written) {
    return printDocument(world, data, writtenNames, nullptr, written);
}

Bytes sidecarDocumentBytes(const World& world, const HeldByArchive& held, const Json* written) {
    return printDocument(world, world.sidecar, {}, &held, written);
}

std::string sidecarDocumentText(const Json& document) {
    return document.dump(kDocumentIndent, ' ', false, Json::error_handler_t::strict);
}

void checkSidecarDocument(const Json& document) {
    if (document.is_object()) storedScripts(document);
}

void applySidecarDocument(Json document, World& world, Json* written) {
    if (!document.is_object()) return;
    // What can fail is done before the World is touched, so that a document
    // that would fail part-way is not applied at all: the stored scripts are
    // read first, and the merge of the data fails (a World's sidecar data of
    // the wrong kind) before it changes anything; what follows cannot fail.
    std::vector<Script> scripts = storedScripts(document);
    if (const auto data = document.find("data"); data != document.end() && data->is_object()) {
        addMissingStoredData(*data, world);
    }
    if (const Json* keys = findMember(document, "nation_keys"); keys != nullptr && keys->is_object()) {
        applyNationKeys(*keys, world);
    }
    if (world.scripts.empty()) {
        world.scripts = std::move(scripts);
    } else {
        takeStoredEntrypoints(scripts, world.scripts);
    }
    if (written != nullptr) *written = takeWrittenRecord(document);
    if (const auto model = document.find("model"); model != document.end() && model->is_object()) {
        world.restore_model = std::move(*model);
    }
}

}  // namespace zelvarin
