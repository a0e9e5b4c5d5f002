#pragma once
// Maps run through the public header as a caller runs them: written from the
// fixtures below a TempDir, converted there and back with zv_convert, checked
// with zv_roundtrip_check and loaded with zv_load as interchange JSON. The
// table-driven tests in tests/api build their rows on these.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/zip_archive.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin::test {

// The map as interchange JSON, as a caller sees it, loaded with these options
// (null: the defaults). A load that fails gives {"load failed": error}, a
// conversion to JSON that fails {"to_json failed": error}.
Json worldAt(const std::string& path, const ConvertOptions* options = nullptr);

// The JSON file at `path`, parsed; null when it cannot be read.
Json fileJson(const std::string& path);

// The province of this id in interchange JSON; null when there is none.
const Json& provinceOf(const Json& world, std::int64_t id);
// The nation of this key in interchange JSON; an empty object when there is
// none, so that value() gives its default.
const Json& nationOf(const Json& world, const std::string& key);
// The owner of the province of this id; "?" when there is no such province.
std::string ownerOf(const Json& world, std::int64_t id);

// The other of the two formats.
int otherFormat(int format);

// The defaults, with the sidecar switch as given.
ConvertOptions optionsWithSidecar(bool sidecar);

// A path below the directory for a map of this format called `name`: the
// Open Doctrines archive gets ".odmap", the GD5 directory nothing.
std::string pathFor(const TempDir& dir, const std::string& name, int format);

// Open Doctrines maps start from the fixture: provinces 1 and 3 of AAA
// ("Aland"), 2 of BBB ("Bland"), two pixels of unpainted water. The edited
// map is written as "source.odmap" below the directory; returns its path.
std::string writeOdmap(const TempDir& dir, const std::function<void(OdmapFixture&)>& edit);

// GD5 maps start from the fixture: Alpha (1, Germany), Beta (2, France) and
// the sea province 3 owned by "Ocean", no nation of the map, dated March
// 1936. The edited map is written as "source" below the directory; returns
// its path.
std::string writeGd5(const TempDir& dir, const std::function<void(Gd5Fixture&)>& edit);

// The archive at `path`, read whole; a read that fails is a failure of the
// test and gives what was read.
Archive archiveAt(const std::string& path);

// The code and message of every warning (or worse) in the Report, appended
// in Report order; the Report is freed.
void collectWarnings(zv_report* report, std::vector<std::pair<std::string, std::string>>& into);

// Converts `from` to `to` in `format` with these options (null: the
// defaults), appending the conversion's warnings. A conversion that fails is
// a fatal failure, so call it inside ASSERT_NO_FATAL_FAILURE.
void convertCollecting(const std::string& from, const std::string& to, int format, const ConvertOptions* options,
                       std::vector<std::pair<std::string, std::string>>& warnings);

// The messages of the warnings of this code, in order.
std::vector<std::string> messagesOf(const std::vector<std::pair<std::string, std::string>>& warnings,
                                    const std::string& code);

// A conversion there and back, the worlds a caller loads at each step, and
// every warning both conversions gave with its message.
struct Trip {
    std::string source;
    std::string there;
    std::string back;
    Json sourceWorld;
    Json thereWorld;
    Json backWorld;
    std::vector<std::pair<std::string, std::string>> warnings;  // code, message

    // The message of the first warning with this code; "" for none.
    std::string warning(const std::string& code) const;
    // The messages of every warning with this code, in order.
    std::vector<std::string> messages(const std::string& code) const;
};

// Expects zv_roundtrip_check of `source` through each of `vias`, with these
// options (null: the defaults), to answer `expected`; a wrong answer is told
// with the errors of the check's Report. With `errorsFail`, each such error
// is a failure of its own.
void expectRoundTripCheck(const std::string& source, const std::set<int>& vias, const ConvertOptions* options,
                          int expected, bool errorsFail);

// Converts trip.source, a map of format `origin`, to `via` as "there" below
// the directory and that back to `origin` as "back", with these options
// (null: the defaults); gathers the warnings of both conversions into
// trip.warnings and loads the three maps with the same options. A
// conversion that fails is a fatal failure, so call it inside
// ASSERT_NO_FATAL_FAILURE.
void runTrip(const TempDir& dir, int origin, int via, const ConvertOptions* options, Trip& trip);

// A row of a table of trips: a map built in code, the conversion there and
// back, the warnings it rightly gives and what must hold afterwards.
struct TripRow {
    const char* name;
    int origin;
    // Writes the map below the directory and returns its path.
    std::function<std::string(const TempDir&)> make;
    int via;
    // Warnings the conversions rightly give; any other is a claim too many.
    std::set<std::string> warned;
    std::function<void(const Trip&)> holds;
    bool sidecar = true;
    // What the round-trip check answers through either format.
    int preserved = 1;
};

// gtest names a failing row by this.
void PrintTo(const TripRow& row, std::ostream* out);

// Runs the row with its sidecar switch: the map it writes must be of format
// `origin`; zv_roundtrip_check through the other format and through `via`
// must answer `preserved` (an error in its Report fails the row where the
// map is to come back whole); then the trip, the warnings it may give and
// what must hold.
void runTripRow(const TripRow& row);

// A row name as gtest takes it: every character but a letter or a digit
// becomes '_'.
std::string testNameOf(const std::string& name);

// For INSTANTIATE_TEST_SUITE_P over rows with a `name`.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return testNameOf(info.param.name);
}

}  // namespace zelvarin::test
