#pragma once
// The round-trip check's working paths: the map goes through two temporary
// places on its way to the other format and back.
#include <cstdint>
#include <string>

namespace zelvarin {

// A new directory in the temporary directory, named "zelvarin-" + tag + "-"
// + the process id + "-" + a process counter, made exclusively with mode
// 0700: the next number is taken where a name exists already, so the
// directory is always this call's own and nobody else can write into it.
// Throws when the temporary directory cannot be determined or the directory
// cannot be made.
std::string makeTempPath(const std::string& tag);

// Where the round trip writes a map of `format` inside such a directory.
std::string roundtripMapPath(const std::string& temporary, std::int32_t format);

}  // namespace zelvarin
