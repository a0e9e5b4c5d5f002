#pragma once
// The per-call switches as one-byte flags, built once by each entry point
// and passed by reference to the dispatch and every reader and writer.
#include <cstdint>

#include "zelvarin.h"

namespace zelvarin {

struct ConvertSwitches {
    std::uint8_t sidecar = 1;
    std::uint8_t derive_geometry = 1;
    std::uint8_t translate_scripts = 1;
    std::uint8_t strict = 0;
    std::uint8_t redraw_terrain = 0;
    std::uint8_t synthesize_ocean = 1;
};

// NULL options give the defaults; any non-zero switch is on.
inline ConvertSwitches switchesFromOptions(const ConvertOptions* options) {
    ConvertSwitches s;
    if (options == nullptr) return s;
    s.sidecar = options->sidecar != 0;
    s.derive_geometry = options->derive_geometry != 0;
    s.translate_scripts = options->translate_scripts != 0;
    s.strict = options->strict != 0;
    s.redraw_terrain = options->redraw_terrain != 0;
    s.synthesize_ocean = options->synthesize_ocean != 0;
    return s;
}

}  // namespace zelvarin
