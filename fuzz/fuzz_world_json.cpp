// An interchange document: zv_world_from_json, then zv_world_to_json, whose
// text must read back to the same document, then zv_save to both formats
// and each result loaded back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"

using namespace zelvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The interface takes a NUL-terminated text: a zero byte ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::resetSandbox();
    fuzz::clearLastError();
    zv_report* report = nullptr;
    zv_world* world = zv_world_from_json(text.c_str(), &report);
    fuzz::checkReport(report, "zv_world_from_json");
    const bool refused = zv_report_worst(report) == ZV_SEVERITY_ERROR;
    zv_report_free(report);
    if (world == nullptr) {
        // Either a last error, or a document that is no object, which the
        // Report alone tells.
        if (!refused) fuzz::expectLastError("zv_world_from_json");
        return 0;
    }
    fuzz::clearLastError();
    char* json = zv_world_to_json(world);
    if (json == nullptr) {
        fuzz::expectLastError("zv_world_to_json");
    } else {
        zv_world* again = zv_world_from_json(json, nullptr);
        if (again == nullptr) fuzz::fuzzFail("the printed document does not read back: " + std::string(zv_last_error()));
        char* second = zv_world_to_json(again);
        if (second == nullptr || std::strcmp(json, second) != 0)
            fuzz::fuzzFail("the printed document reads back to another document");
        zv_string_free(second);
        zv_world_free(again);
        zv_string_free(json);
    }
    fuzz::saveBothAndReload(world, fuzz::defaultSwitches());
    zv_world_free(world);
    fuzz::checkSandbox({});
    return 0;
}
