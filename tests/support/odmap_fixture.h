#pragma once
// A small Open Doctrines archive built in code. A test starts from the
// default map and states only what differs, then writes the archive to a
// file or takes it as an in-memory Archive.
//
// The default map:
//   provinces.png, 4 x 2, ids row by row:  1 1 2 2 / 3 3 0 0
//   metadata.json   "Fixture Map", dated "March 1936 AD"
//   provinces.json  1 "Alpha" (AAA), 2 "Beta" (BBB), 3 "Gamma" (AAA)
//   countries.json  "1": AAA "Aland" #112233 treasury 100,
//                   "2": BBB "Bland" #445566 treasury 50
//   population.json 1: 1000, 2: 2000, 3: 3000
// in this member order.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "core/zip_archive.h"

namespace zelvarin::test {

class OdmapFixture {
public:
    OdmapFixture();

    // The member's JSON, to read or edit in place; written compact. A member
    // that is absent is appended holding null; one that holds bytes now
    // holds null JSON instead. The reference lives until the member is
    // removed.
    Json& json(const std::string& name);
    // Replaces the member's content with these bytes (appending it when absent).
    void setBytes(const std::string& name, Bytes bytes);
    void setText(const std::string& name, const std::string& text);
    // Appends a directory entry, also when a member of that name exists.
    void addDirectory(const std::string& name);
    // Appends a file entry, also when a member of that name exists.
    void appendBytes(const std::string& name, Bytes bytes);
    // Removes every entry of that name.
    void remove(const std::string& name);
    // Removes every entry but provinces.png.
    void keepOnlyRaster();
    // provinces.png painted with these ids in the Open Doctrines colour coding.
    void setRaster(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& ids);

    // The entries in order, JSON members as compact text, each with mtime 0.
    Archive archive() const;
    // Writes the archive to `path` and returns the path; throws
    // std::runtime_error when the zip cannot be written.
    std::string write(const std::string& path) const;

private:
    struct Member {
        std::string name;
        bool is_dir = false;
        bool is_json = false;
        Json json;
        Bytes bytes;
    };
    Member* find(const std::string& name);
    std::list<Member> members_;
};

// What reading a fixture gave. `path` is where the archive lay while it was
// read (the file is gone afterwards); `error` is the last error on failure.
struct FixtureRead {
    bool ok = false;
    World world;
    Report report;
    std::string error;
    std::string path;
};

// Writes the fixture to a temporary file and reads it with readOdmap. The
// JSON library's errors that end a read pass through.
FixtureRead readFixture(const OdmapFixture& fixture, const ConvertSwitches& switches = {});

// The diagnostics as "code: message" lines, for comparing whole reports.
std::vector<std::string> diagnosticLines(const Report& report);

// PNG bytes of a raster in the Open Doctrines colour coding (0xRRGGBB = id).
Bytes rgbIdPng(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& ids);

}  // namespace zelvarin::test
