// The round-trip check: a map converted to another format and back.
#include "core/handles.h"
#include "zelvarin.h"

using namespace zelvarin;

extern "C" {

// The readers and writers the check needs are not part of this build yet.
ZV_API int zv_roundtrip_check(const char* path, int, const ConvertOptions*, zv_report** place) {
    CallReport call(place);
    if (path == nullptr || call.get() == nullptr) {
        setLastError("zv_roundtrip_check needs a path");
        return -1;
    }
    setLastError("round trip failed: map reading is not available in this build");
    return -1;
}

}  // extern "C"
