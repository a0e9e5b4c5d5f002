// The version, name, option, Report and World functions of the interface.
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/api_boundary.h"
#include "api/handles.h"
#include "core/report.h"
#include "zelvarin.h"

namespace zelvarin {

// Copies the text into a malloc'd buffer with a closing NUL, so the caller releases it with
// zv_string_free; when malloc fails it returns nullptr without touching the last error.
char* copyForCaller(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

}  // namespace zelvarin

namespace {

// One bounds check shared by the per-diagnostic accessors: a NULL report, a negative index, or one
// at or past the end (index 3 of a 3-entry list) gives nullptr, which each accessor turns into its
// documented -1 or "".
const zelvarin::Diagnostic* diagnosticAt(const zv_report* report, int index) {
    if (report == nullptr || index < 0) return nullptr;
    const auto& list = report->report.diagnostics;
    if (static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

// Clamps a container size to the int range of the C interface: a count above INT32_MAX answers
// INT32_MAX instead of wrapping to a negative number.
int countOf(std::size_t n) { return n > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n); }

}  // namespace

extern "C" {

// String literals, so the pointer has static lifetime and is never freed.
ZV_API const char* zv_version_string(void) { return "0.4.1"; }
ZV_API int zv_version_major(void) { return 0; }
ZV_API int zv_version_minor(void) { return 4; }
ZV_API int zv_version_patch(void) { return 1; }
ZV_API int zv_abi_version(void) { return 2; }

ZV_API const char* zv_format_name(int format) {
    switch (format) {
        case ZV_FORMAT_ODMAP: return "odmap";
        case ZV_FORMAT_GD5: return "gd5";
        default: return "unknown";
    }
}

ZV_API void zv_options_defaults(ConvertOptions* options) {
    if (options == nullptr) return;
    options->sidecar = 1;
    options->derive_geometry = 1;
    options->translate_scripts = 1;
    options->strict = 0;
    options->redraw_terrain = 0;
    options->synthesize_ocean = 1;
}

ZV_API int zv_report_count(const zv_report* report) {
    return report == nullptr ? 0 : countOf(report->report.diagnostics.size());
}

ZV_API int zv_report_severity(const zv_report* report, int index) {
    const zelvarin::Diagnostic* d = diagnosticAt(report, index);
    return d == nullptr ? -1 : d->severity;
}

ZV_API const char* zv_report_code(const zv_report* report, int index) {
    const zelvarin::Diagnostic* d = diagnosticAt(report, index);
    // The text belongs to the Report's diagnostic and stays valid only until zv_report_free
    // releases it.
    return d == nullptr ? "" : d->code.c_str();
}

ZV_API const char* zv_report_message(const zv_report* report, int index) {
    const zelvarin::Diagnostic* d = diagnosticAt(report, index);
    return d == nullptr ? "" : d->message.c_str();
}

ZV_API int zv_report_worst(const zv_report* report) { return report == nullptr ? 0 : report->report.worst; }

// Deleting nullptr does nothing, which gives the documented NULL behaviour.
ZV_API void zv_report_free(zv_report* report) { delete report; }

ZV_API char* zv_report_to_json(const zv_report* report) {
    // Goes through copyForCaller like every other caller text, so even "[]" is released with
    // zv_string_free and can be NULL when malloc fails.
    if (report == nullptr) return zelvarin::copyForCaller("[]");
    // A message may quote a path or member name that is not UTF-8: its bad
    // bytes are printed as U+FFFD, so that the Report can be shown. Without
    // memory there is no JSON to give, and the NULL says so without a last
    // error.
    return zelvarin::guardedCall<char*>(nullptr, {}, [&] {
        return zelvarin::copyForCaller(
            zelvarin::reportToJson(report->report).dump(1, ' ', false, zelvarin::Json::error_handler_t::replace));
    });
}

ZV_API void zv_string_free(char* text) { std::free(text); }

// Points into the thread's stored text, which that thread's next failure overwrites.
ZV_API const char* zv_last_error(void) { return zelvarin::lastError().c_str(); }

ZV_API int zv_world_province_count(const zv_world* world) {
    return world == nullptr ? 0 : countOf(world->world.provinces.size());
}

ZV_API int zv_world_nation_count(const zv_world* world) {
    return world == nullptr ? 0 : countOf(world->world.nations.size());
}

ZV_API int zv_world_script_count(const zv_world* world) {
    if (world == nullptr) return 0;
    // The two sizes are added before clamping: 2 events and 3 entry scripts give 5.
    return countOf(world->world.events.size() + world->world.scripts.size());
}

ZV_API const char* zv_world_name(const zv_world* world) { return world == nullptr ? "" : world->world.name.c_str(); }

// A NULL world answers 0, the same value as ZV_FORMAT_UNKNOWN.
ZV_API int zv_world_origin(const zv_world* world) { return world == nullptr ? 0 : world->world.origin; }

ZV_API void zv_world_free(zv_world* world) { delete world; }

}  // extern "C"
