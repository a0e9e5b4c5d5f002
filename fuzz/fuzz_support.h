#pragma once
// What every harness shares: a private working directory for the files an
// input becomes, the checks that each call answered cleanly, and the check
// that nothing was written outside the destinations.
//
// A harness that finds a broken promise calls fuzzFail, which prints what
// went wrong and aborts, so that libFuzzer and the replay program both stop
// on it with the input that caused it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/zip_archive.h"
#include "zelvarin.h"

namespace zelvarin::fuzz {

[[noreturn]] void fuzzFail(const std::string& what);

// The harness's own directory under TMPDIR, created on first use and removed
// when the process ends. Every input works below it:
//   in/   the input as a file or a map directory
//   out/  the destinations: "map.odmap" and "map_gd5"
// Anything else that appears there is a write outside a destination.
const std::string& sandbox();
std::string inputPath(const std::string& name);
std::string outputOdmap();
std::string outputGd5();

// Empties in/ and out/ (following no links).
void resetSandbox();
// Fails when the sandbox holds anything besides in/, out/, the input files
// named, the two destinations and the files a GD5 map directory is made of,
// when anything in it is a symbolic link, or when a temporary archive was
// left beside a destination.
void checkSandbox(std::initializer_list<std::string_view> inputs);

// Writes bytes to a file below in/, creating its directory.
void writeInput(const std::string& relative, std::string_view bytes);

// An archive of the same members, stored, each carrying a Zip64 extended
// information field (its sizes, and in the central record its offset, at
// their 32-bit maximum in the headers), behind a Zip64 end record, as
// writers that always use Zip64 make them.
std::string zip64ArchiveBytes(const Archive& archive);
// Fails unless the archive at `path` reads back as `written`: the same
// members in the same order, with the same names, directory flags and
// bytes. `what` names the archive in the failure.
void expectArchiveReadsBack(const std::string& path, const Archive& written, const std::string& what);

// Clears the calling thread's last error, so that a failure can be seen to
// set one.
void clearLastError();
// Fails unless the last error is non-empty; `call` names the call that failed.
void expectLastError(const std::string& call);

// Checks a Report handed back by a call: present, and every diagnostic has
// a severity 0-2 and a code of the form area.word.
void checkReport(const zv_report* report, const std::string& call);

// The six switches from the bits of one byte of input, bit 0 for `sidecar`
// to bit 5 for `synthesize_ocean`: a set bit turns the switch from its
// default, so that a zero byte means the defaults.
ConvertOptions switchesFromByte(std::uint8_t bits);
// The map harnesses' first input byte, taken off `data`, as the switches of
// every load and save of the input (the defaults for an empty input).
ConvertOptions takeSwitches(std::string_view& data);
ConvertOptions defaultSwitches();

// Loads `path` with `format` and `options` (the defaults when null), checks
// the outcome, and returns the World (nullptr when the load failed
// cleanly). The World's interchange document goes to `document` when one is
// given ("" when it could not be printed); `warned`, when given, says
// whether the Report holds a warning or an error.
zv_world* loadChecked(const std::string& path, int format, std::string* document = nullptr,
                      const ConvertOptions* options = nullptr, bool* warned = nullptr);
// For each format: saves the World, loads the result back, saves that and
// loads it again. Every call must end in success or in a clean failure; a
// map reported as written must load back (a World with its pixels; one read
// from a document has none to write), the two documents read back must be
// equal, and the first read must hold the World's numbers of provinces,
// nations and scripts unless its Reports give a warning (or say that seas
// were invented or scripts translated).
void saveBothAndReload(const zv_world* world, const ConvertOptions& options);

// Worlds whose raster has more pixels than this are loaded but not saved.
inline constexpr std::int64_t kSavedPixels = std::int64_t{1} << 16;

// What the map harnesses do with the input at `path` (a file or a map
// directory of `format`): detect it, load it with `format` and with
// detection (both must end alike), all with `options`, save the World to
// both formats and load each back as saveBothAndReload does (once per
// process for each World and switches: the same again is not saved again),
// then check the sandbox with checkSandbox(inputs).
void exerciseMapInput(const std::string& path, int format, std::initializer_list<std::string_view> inputs,
                      const ConvertOptions& options);

// Splits `data` at each occurrence of `separator`.
std::vector<std::string_view> splitInput(std::string_view data, std::string_view separator);

}  // namespace zelvarin::fuzz
