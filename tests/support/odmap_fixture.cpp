/*
 * Keeps an Open Doctrines archive as an ordered list of members, each holding either JSON, turned
 * into text only when archive() is taken, or raw bytes, alongside directory entries. Tests edit
 * members by name through json, setBytes and remove; archive() then turns the list into zip
 * entries in member order and write hands them to the zip writer. readFixture writes that archive
 * to a temporary file and reads it back with readOdmap. A std::list keeps the references that json
 * returns valid while other members are appended or removed.
 */
#include "support/odmap_fixture.h"

#include <stdexcept>

#include "core/json_parse.h"
#include "odmap/odmap_reader.h"
#include "raster/image.h"
#include "support/temp_dir.h"

namespace zelvarin::test {

OdmapFixture::OdmapFixture() {
    json("metadata.json") = parseJson(R"({"name":"Fixture Map","description":"A small test map",)"
                                        R"("author":"tests","map_date":"March 1936 AD","license":"CC0",)"
                                        R"("has_scripts":false})");
    // The bottom row's last two pixels hold id 0, which provinces.json does not list.
    setRaster(4, 2, {1, 1, 2, 2, 3, 3, 0, 0});
    json("provinces.json") = parseJson(R"({)"
                                         R"("1":{"id":1,"name":"Alpha","country_id":1,"iso_a3":"AAA","color":"#000001"},)"
                                         R"("2":{"id":2,"name":"Beta","country_id":2,"iso_a3":"BBB","color":"#000002"},)"
                                         R"("3":{"id":3,"name":"Gamma","country_id":1,"iso_a3":"AAA","color":"#000003"}})");
    json("countries.json") = parseJson(R"({)"
                                         R"("1":{"id":1,"iso_a3":"AAA","name":"Aland","color":"#112233","treasury":100.0},)"
                                         R"("2":{"id":2,"iso_a3":"BBB","name":"Bland","color":"#445566","treasury":50.0}})");
    json("population.json") = parseJson(R"({"1":1000,"2":2000,"3":3000})");
}

// Directory entries are skipped, so a directory and a file of one name can coexist and only the
// file is found; among duplicate files the first in the list wins.
OdmapFixture::Member* OdmapFixture::find(const std::string& name) {
    for (Member& member : members_) {
        if (!member.is_dir && member.name == name) return &member;
    }
    return nullptr;
}

Json& OdmapFixture::json(const std::string& name) {
    Member* member = find(name);
    if (member == nullptr) {
        // A new JSON member: not a directory, holding null JSON and no bytes.
        members_.push_back(Member{name, false, true, nullptr, {}});
        return members_.back().json;
    }
    // Switching a byte member to JSON drops its bytes, so archive() emits only the JSON text.
    if (!member->is_json) {
        member->is_json = true;
        member->json = nullptr;
        member->bytes.clear();
    }
    return member->json;
}

// An absent member is appended; an existing one, even a JSON member, becomes a byte member in
// place and keeps its position.
void OdmapFixture::setBytes(const std::string& name, Bytes bytes) {
    Member* member = find(name);
    if (member == nullptr) {
        appendBytes(name, std::move(bytes));
        return;
    }
    member->is_json = false;
    member->json = nullptr;
    member->bytes = std::move(bytes);
}

void OdmapFixture::setText(const std::string& name, const std::string& text) {
    setBytes(name, Bytes(text.begin(), text.end()));
}

void OdmapFixture::addDirectory(const std::string& name) { members_.push_back(Member{name, true, false, nullptr, {}}); }

void OdmapFixture::appendBytes(const std::string& name, Bytes bytes) {
    members_.push_back(Member{name, false, false, nullptr, std::move(bytes)});
}

void OdmapFixture::remove(const std::string& name) {
    // Directories and files alike are removed.
    members_.remove_if([&](const Member& member) { return member.name == name; });
}

void OdmapFixture::keepOnlyRaster() {
    members_.remove_if([](const Member& member) { return member.is_dir || member.name != "provinces.png"; });
}

void OdmapFixture::setRaster(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& ids) {
    setBytes("provinces.png", rgbIdPng(width, height, ids));
}

// JSON members are dumped afresh on each call, so edits made after an earlier archive() show in
// the next one.
Archive OdmapFixture::archive() const {
    Archive archive;
    for (const Member& member : members_) {
        ZipEntry entry;
        entry.name = member.name;
        entry.is_dir = member.is_dir;
        if (member.is_json) {
            const std::string text = member.json.dump();
            entry.bytes.assign(text.begin(), text.end());
        } else {
            entry.bytes = member.bytes;
        }
        archive.push_back(std::move(entry));
    }
    return archive;
}

std::string OdmapFixture::write(const std::string& path) const {
    std::string error;
    if (!writeZipArchive(path, archive(), error)) throw std::runtime_error(error);
    return path;
}

// error is filled only on failure, read from lastError straight after the read.
FixtureRead readFixture(const OdmapFixture& fixture, const ConvertSwitches& switches) {
    TempDir dir;
    FixtureRead result;
    result.path = fixture.write(dir.file("map.odmap"));
    result.ok = readOdmap(result.path, switches, result.world, result.report);
    if (!result.ok) result.error = lastError();
    return result;
}

std::vector<std::string> diagnosticLines(const Report& report) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : report.diagnostics) lines.push_back(d.code + ": " + d.message);
    return lines;
}

// Each id is split into its low three bytes as red, green and blue; id 258 (0x000102) gives 0, 1,
// 2.
Bytes rgbIdPng(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& ids) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.reserve(ids.size() * 4);
    for (std::uint32_t id : ids) {
        image.pixels.push_back(static_cast<std::uint8_t>(id >> 16));
        image.pixels.push_back(static_cast<std::uint8_t>(id >> 8));
        image.pixels.push_back(static_cast<std::uint8_t>(id));
        image.pixels.push_back(255);
    }
    return encodePng(image);
}

}  // namespace zelvarin::test
