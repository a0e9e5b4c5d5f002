/*
 * Helpers for conversion tests that drive the zv_ C interface: loading a map into its world as
 * JSON, looking up provinces and nations in that JSON, converting with warnings gathered, and
 * running a round trip from origin through via and back. runTripRow ties them together for one
 * table row: it builds the source, checks its detected format, runs the round-trip check, then
 * both conversions, then checks every warning against the row and runs the row's own assertions.
 */
#include "support/public_maps.h"

#include <cctype>

#include "core/files.h"
#include "core/json_parse.h"
#include "core/text.h"

namespace zelvarin::test {

// A failure comes back as a one-member object naming the step and the last error, so a comparison
// against an expected world fails with the reason in its message; the world is freed before the
// text is parsed, and the text through zv_string_free.
Json worldAt(const std::string& path, const ConvertOptions* options) {
    zv_world* world = zv_load(path.c_str(), 0, options, nullptr);
    if (world == nullptr) return Json{{"load failed", zv_last_error()}};
    char* text = zv_world_to_json(world);
    zv_world_free(world);
    if (text == nullptr) return Json{{"to_json failed", zv_last_error()}};
    Json value = Json::parse(text);
    zv_string_free(text);
    return value;
}

Json fileJson(const std::string& path) {
    Bytes bytes;
    if (!readFileBytes(path, bytes)) return nullptr;
    return parseJson(bytesToString(bytes));
}

// A linear search by id; a missing province yields a shared null value.
const Json& provinceOf(const Json& world, std::int64_t id) {
    static const Json none;
    for (const Json& province : world["provinces"]) {
        if (province["id"] == id) return province;
    }
    return none;
}

// Unlike provinceOf, a missing nation yields an empty object rather than null.
const Json& nationOf(const Json& world, const std::string& key) {
    static const Json none = Json::object();
    for (const Json& nation : world["nations"]) {
        if (nation["key"] == key) return nation;
    }
    return none;
}

std::string ownerOf(const Json& world, std::int64_t id) { return provinceOf(world, id).value("owner", "?"); }

// Open Doctrines maps to GD5, and every other format to Open Doctrines.
int otherFormat(int format) { return format == ZV_FORMAT_ODMAP ? ZV_FORMAT_GD5 : ZV_FORMAT_ODMAP; }

// Starting from the library defaults means the two variants differ only in the sidecar switch.
ConvertOptions optionsWithSidecar(bool sidecar) {
    ConvertOptions options;
    zv_options_defaults(&options);
    options.sidecar = sidecar ? 1 : 0;
    return options;
}

// Only Open Doctrines paths get the .odmap suffix; a GD5 map is a directory and keeps the plain
// name.
std::string pathFor(const TempDir& dir, const std::string& name, int format) {
    return dir.file(format == ZV_FORMAT_ODMAP ? name + ".odmap" : name);
}

std::string writeOdmap(const TempDir& dir, const std::function<void(OdmapFixture&)>& edit) {
    OdmapFixture map;
    edit(map);
    return map.write(dir.file("source.odmap"));
}

// The fixture writes into a directory named source, and that directory is the map's path.
std::string writeGd5(const TempDir& dir, const std::function<void(Gd5Fixture&)>& edit) {
    Gd5Fixture map;
    edit(map);
    map.write(dir.file("source"));
    return dir.file("source");
}

// EXPECT rather than ASSERT, so a failed read records the error and the test goes on with an empty
// archive.
Archive archiveAt(const std::string& path) {
    Archive archive;
    std::string error;
    EXPECT_TRUE(readZipArchive(path, archive, error)) << error;
    return archive;
}

// Keeps the code and message of each entry at warning severity or above, in report order, and
// frees the report, so the caller must not use it afterwards.
void collectWarnings(zv_report* report, std::vector<std::pair<std::string, std::string>>& into) {
    for (int i = 0; i < zv_report_count(report); ++i) {
        if (zv_report_severity(report, i) >= ZV_SEVERITY_WARNING) {
            into.emplace_back(zv_report_code(report, i), zv_report_message(report, i));
        }
    }
    zv_report_free(report);
}

void convertCollecting(const std::string& from, const std::string& to, int format, const ConvertOptions* options,
                       std::vector<std::pair<std::string, std::string>>& warnings) {
    zv_report* report = nullptr;
    // Warnings are collected and the report freed before the result is asserted, so both happen
    // even when the conversion fails and the ASSERT leaves this function.
    const int result = zv_convert(from.c_str(), to.c_str(), format, options, &report);
    collectWarnings(report, warnings);
    ASSERT_EQ(result, 0) << from << " -> " << to << ": " << zv_last_error();
}

std::vector<std::string> messagesOf(const std::vector<std::pair<std::string, std::string>>& warnings,
                                    const std::string& code) {
    std::vector<std::string> found;
    for (const auto& [c, message] : warnings) {
        if (c == code) found.push_back(message);
    }
    return found;
}

std::vector<std::string> Trip::messages(const std::string& code) const { return messagesOf(warnings, code); }

std::string Trip::warning(const std::string& code) const {
    for (const auto& [c, message] : warnings) {
        if (c == code) return message;
    }
    return "";
}

// For each via the answer must equal expected; every error-severity message joins the failure
// text, and with errorsFail each also fails the test by itself. zv_last_error is read right after
// the check, before later calls can replace it.
void expectRoundTripCheck(const std::string& source, const std::set<int>& vias, const ConvertOptions* options,
                          int expected, bool errorsFail) {
    for (int via : vias) {
        zv_report* report = nullptr;
        const int answer = zv_roundtrip_check(source.c_str(), via, options, &report);
        const std::string error = zv_last_error();
        std::string differs;
        for (int i = 0; i < zv_report_count(report); ++i) {
            if (zv_report_severity(report, i) != ZV_SEVERITY_ERROR) continue;
            differs += zv_report_message(report, i) + std::string("\n");
            if (errorsFail) ADD_FAILURE() << zv_report_message(report, i);
        }
        zv_report_free(report);
        EXPECT_EQ(answer, expected) << "via " << zv_format_name(via) << ": " << error << "\n" << differs;
    }
}

// ASSERT_NO_FATAL_FAILURE stops the trip after a failed conversion, so the three worlds are loaded
// only when both conversions succeeded, each with the same options.
void runTrip(const TempDir& dir, int origin, int via, const ConvertOptions* options, Trip& trip) {
    trip.there = pathFor(dir, "there", via);
    trip.back = pathFor(dir, "back", origin);
    ASSERT_NO_FATAL_FAILURE(convertCollecting(trip.source, trip.there, via, options, trip.warnings));
    ASSERT_NO_FATAL_FAILURE(convertCollecting(trip.there, trip.back, origin, options, trip.warnings));

    trip.sourceWorld = worldAt(trip.source, options);
    trip.thereWorld = worldAt(trip.there, options);
    trip.backWorld = worldAt(trip.back, options);
}

void PrintTo(const TripRow& row, std::ostream* out) { *out << row.name; }

void runTripRow(const TripRow& row) {
    TempDir dir;
    Trip trip;
    trip.source = row.make(dir);
    ASSERT_EQ(zv_detect(trip.source.c_str()), row.origin);
    const ConvertOptions options = optionsWithSidecar(row.sidecar);
    // The check runs through the format other than the origin and through the row's via; as a
    // std::set these collapse into one when they are the same format. Error messages fail the test
    // by themselves only when the row expects 1.
    expectRoundTripCheck(trip.source, {otherFormat(row.origin), row.via}, &options, row.preserved,
                         row.preserved == 1);

    ASSERT_NO_FATAL_FAILURE(runTrip(dir, row.origin, row.via, &options, trip));
    // Every warning that arose must be listed in row.warned; listed codes that never arise are not
    // checked.
    for (const auto& [code, message] : trip.warnings) EXPECT_EQ(row.warned.count(code), 1u) << code << ": " << message;
    row.holds(trip);
}

// Each character that is not a letter or digit becomes an underscore, so "gd5 -> odmap" becomes
// "gd5____odmap"; the cast to unsigned char keeps isalnum defined for bytes above 127.
std::string testNameOf(const std::string& name) {
    std::string out;
    for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    return out;
}

}  // namespace zelvarin::test
