/*
 * Measures how far this process's resident memory peaks above its starting level while a callback
 * runs. It resets the kernel's peak counter, samples VmRSS before the work and VmHWM after it, and
 * reads both from /proc/self/status.
 */
#include "memory_probe.h"

#include <fstream>
#include <sstream>
#include <string>

namespace zelvarin::test {

namespace {

// A "Vm...:   123 kB" line of /proc/self/status.
std::optional<long> statusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Only a line that begins with the field name and a colon counts.
        if (line.rfind(field + ":", 0) != 0) continue;
        std::istringstream in(line.substr(field.size() + 1));
        long value = 0;
        if (in >> value) return value;
    }
    return std::nullopt;
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace

std::optional<long> peakGrowthKib(const std::function<void()>& work) {
    const bool reset = resetPeak();
    const std::optional<long> before = statusKib("VmRSS");
    work();
    const std::optional<long> peak = statusKib("VmHWM");
    // The work has already run even when a reading failed, and the growth is then reported as
    // unknown rather than zero.
    if (!reset || !before || !peak) return std::nullopt;
    return *peak - *before;
}

}  // namespace zelvarin::test
