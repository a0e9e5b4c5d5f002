#pragma once
// What the opaque handles of the public header hold, and the Report rules
// shared by every reporting entry point.
#include <new>

#include "core/report.h"
#include "core/world.h"
#include "zelvarin.h"

struct zv_world {
    zelvarin::World world;
};

struct zv_report {
    zelvarin::Report report;
};

namespace zelvarin {

// The Report of one reporting call. It is created without throwing and put
// into the caller's place at once (NULL there when it could not be made);
// when the caller gave no place it is released when the call returns, on
// every path.
class CallReport {
public:
    explicit CallReport(zv_report** place) : handle_(new (std::nothrow) zv_report), owned_(place == nullptr) {
        if (place != nullptr) *place = handle_;
    }
    ~CallReport() {
        if (owned_) delete handle_;
    }
    CallReport(const CallReport&) = delete;
    CallReport& operator=(const CallReport&) = delete;

    // nullptr when the Report could not be created.
    Report* get() const { return handle_ != nullptr ? &handle_->report : nullptr; }

private:
    zv_report* handle_;
    bool owned_;
};

// A text copied into a malloc'd buffer for the caller; nullptr when the
// allocation fails.
char* copyForCaller(const std::string& text);

}  // namespace zelvarin
