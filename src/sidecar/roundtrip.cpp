#include "sidecar/roundtrip.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/api_boundary.h"
#include "core/dispatch.h"
#include "core/handles.h"
#include "core/interchange.h"
#include "core/switches.h"
#include "zelvarin.h"

namespace zelvarin {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> g_tempCounter{0};

// The sections compared one by one once the views differ.
constexpr const char* kRoundtripSections[] = {"provinces", "nations", "events", "scripts",
                                              "raster",    "date",    "name",   "carried"};

bool isEmptyReference(const Json& value) {
    if (value.is_null()) return true;
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return value.empty();
    return false;
}

bool isNaN(const Json& value) { return value.is_number_float() && std::isnan(value.get<double>()); }

// The carried source, when World.sidecar[outer] is an object holding inner.
const Json* carriedSource(const Json& sidecar, const char* outer, const char* inner) {
    if (!sidecar.is_object()) return nullptr;
    const auto o = sidecar.find(outer);
    if (o == sidecar.end() || !o->is_object()) return nullptr;
    const auto i = o->find(inner);
    return i == o->end() ? nullptr : &*i;
}

void eraseFirst(Json& object, const char* key) {
    const auto it = object.find(key);
    if (it != object.end()) object.erase(it);
}

// Removes a temporary path with everything below it; errors are ignored.
class TempPaths {
public:
    ~TempPaths() {
        for (const std::string& p : paths_) {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    }
    // Returns a copy: a reference into the list would not survive the next add.
    std::string add(std::string path) {
        paths_.push_back(path);
        return path;
    }

private:
    std::vector<std::string> paths_;
};

}  // namespace

std::string makeTempPath(const std::string& tag) {
    const fs::path dir = fs::temp_directory_path();
    for (;;) {
        const std::uint32_t n = g_tempCounter.fetch_add(1, std::memory_order_seq_cst);
        // The process id keeps the name apart from other processes; the
        // counter from other calls in this one. A leftover of an earlier
        // process with the same id is never written into: take the next.
        const fs::path path =
            dir / ("zelvarin-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec))) return path.string();
    }
}

Json roundtripView(const World& world) {
    Json view = worldToJson(world);
    eraseFirst(view, "sidecar");
    for (Json& province : view["provinces"]) {
        eraseFirst(province, "is_coastal");
        eraseFirst(province, "center");
        eraseFirst(province, "neighbors");
    }
    Json carried = Json::object();
    if (const Json* files = carriedSource(world.sidecar, "od", "files")) carried["od_files"] = *files;
    if (const Json* ships = carriedSource(world.sidecar, "od", "ships")) carried["od_ships"] = *ships;
    if (const Json* meta = carriedSource(world.sidecar, "gd5", "meta")) carried["gd5_meta"] = *meta;
    view["carried"] = std::move(carried);
    return view;
}

bool diffJson(const Json& reference, const Json& candidate, std::string& difference) {
    if (isEmptyReference(reference)) return true;
    if (reference.is_object()) {
        if (!candidate.is_object()) {
            difference = "type changed";
            return false;
        }
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            const auto other = candidate.find(it.key());
            if (other == candidate.end()) {
                difference = it.key() + " went missing";
                return false;
            }
            std::string inner;
            if (!diffJson(it.value(), *other, inner)) {
                difference = inner.empty() ? it.key() : it.key() + " -> " + inner;
                return false;
            }
        }
        return true;
    }
    if (reference.is_array()) {
        if (!candidate.is_array() || candidate.size() != reference.size()) {
            difference = "list length changed";
            return false;
        }
        for (std::size_t i = 0; i < reference.size(); ++i) {
            std::string inner;
            if (!diffJson(reference[i], candidate[i], inner)) {
                difference = "[" + std::to_string(i) + "]" + (inner.empty() ? "" : " -> " + inner);
                return false;
            }
        }
        return true;
    }
    if ((isNaN(reference) && candidate.is_number()) || (isNaN(candidate) && reference.is_number())) return true;
    if (reference == candidate) return true;
    difference = "value changed";
    return false;
}

}  // namespace zelvarin

using namespace zelvarin;

extern "C" {

ZV_API int zv_roundtrip_check(const char* path, int via, const ConvertOptions* options, zv_report** place) {
    CallReport call(place);
    return guardedCall(-1, {"round trip failed: "}, [&] {
        Report* report = call.get();
        if (path == nullptr || report == nullptr) {
            setLastError("zv_roundtrip_check needs a path");
            return -1;
        }
        const ConvertSwitches switches = switchesFromOptions(options);
        const bool translate = switches.translate_scripts != 0;
        // Declared first so that it goes last: both paths are removed on
        // every way out, a caught exception included.
        TempPaths temps;
        const std::string mid = temps.add(makeTempPath("mid"));
        const std::string back = temps.add(makeTempPath("back"));

        World a;
        if (!loadWorld(path, kFormatUnknown, switches, a, *report)) return -1;
        const std::int32_t origin = a.origin;

        {
            World b = a;
            bridgeScriptsForTarget(b, via, translate, *report);
            if (!writeWorld(b, mid, via, switches, *report)) return -1;
        }
        {
            World c;
            if (!loadWorld(mid, via, switches, c, *report)) return -1;
            bridgeScriptsForTarget(c, origin, translate, *report);
            if (!writeWorld(c, back, origin, switches, *report)) return -1;
        }
        World d;
        if (!loadWorld(back, origin, switches, d, *report)) return -1;

        const Json viewA = roundtripView(a);
        const Json viewD = roundtripView(d);
        std::string difference;
        if (diffJson(viewA, viewD, difference)) {
            addInfo(*report, "roundtrip.ok",
                    std::string("the map returned from ") + zv_format_name(via) +
                        " with every modelled field and the province raster unchanged");
            return 1;
        }
        addError(*report, "roundtrip.differs", "the round trip did not preserve " + difference);
        for (const char* section : kRoundtripSections) {
            if (!viewA.contains(section) || !viewD.contains(section)) continue;
            std::string text;
            if (!diffJson(viewA[section], viewD[section], text)) {
                addError(*report, "roundtrip.differs", std::string("  in \"") + section + "\": " + text);
            }
        }
        return 0;
    });
}

}  // extern "C"
