// Maps edited in the other game between two conversions, through the public
// header: each row is a map, an edit made to the converted map, and what
// must hold once it is converted back. The map the other game holds wins
// over the sidecar's copy wherever it was edited; the same trip without the
// edit brings the carried values back, and the round-trip check still finds
// the map unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "gd5/gd5_layout.h"
#include "raster/image.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/public_maps.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"
#include "zelvarin.h"

namespace {

using zelvarin::Archive;
using zelvarin::Bytes;
using zelvarin::Json;
using zelvarin::joinPath;
using zelvarin::test::archiveAt;
using zelvarin::test::fileJson;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::OdmapFixture;
using zelvarin::test::pathFor;
using zelvarin::test::provinceOf;
using zelvarin::test::TempDir;
using zelvarin::test::writeGd5;
using zelvarin::test::writeOdmap;

// Parses the member's whole text as JSON; the result is a copy, so edits to it leave the archive
// alone.
Json memberJson(const Archive& archive, const std::string& name) {
    return Json::parse(zelvarin::archiveEntryText(archive, name));
}

// A missing member gives empty bytes instead of null, so comparisons against a flag simply fail
// with a readable difference.
Bytes memberBytes(const Archive& archive, const std::string& name) {
    const zelvarin::ZipEntry* entry = zelvarin::findArchiveEntry(archive, name);
    return entry != nullptr ? entry->bytes : Bytes();
}

// The name of the first entry script the archive holds; "" for none.
std::string firstScript(const Archive& archive) {
    // Goes in archive order; which script is "first" therefore depends on the order the writer put
    // members in.
    for (const zelvarin::ZipEntry& entry : archive) {
        // Only file members whose name starts with "scripts/" count; directory entries and names
        // using "\" are skipped.
        if (!entry.is_dir && zelvarin::startsWith(entry.name, "scripts/")) return entry.name;
    }
    return "";
}

// The names of the entry scripts the archive holds.
std::vector<std::string> scriptsIn(const Archive& archive) {
    std::vector<std::string> names;
    for (const zelvarin::ZipEntry& entry : archive) {
        if (!entry.is_dir && zelvarin::startsWith(entry.name, "scripts/")) names.push_back(entry.name);
    }
    return names;
}

// An edit made in Open Doctrines: the archive is rewritten with the change.
void editArchive(const std::string& path, const std::function<void(Archive&)>& edit) {
    // The whole archive is read, changed in memory and written back over the same path. An ASSERT
    // failing here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    Archive archive = archiveAt(path);
    edit(archive);
    std::string error;
    ASSERT_TRUE(zelvarin::writeZipArchive(path, archive, error)) << error;
}

// The member is parsed, edited and stored again as compact JSON text, replacing its old text.
void editMember(Archive& archive, const std::string& name, const std::function<void(Json&)>& edit) {
    Json value = memberJson(archive, name);
    edit(value);
    zelvarin::putArchiveText(archive, name, value.dump());
}

// An edit made in GD5 to one of the map's JSON files.
void editGd5File(const std::string& dir, const char* file, const std::function<void(Json&)>& edit) {
    // The file is read, edited as JSON and rewritten whole at the same path.
    Json value = fileJson(joinPath(dir, file));
    edit(value);
    ASSERT_TRUE(zelvarin::writeFileText(joinPath(dir, file), value.dump()));
}

// GD5 keeps a province in map_data.json and its history entry in meta.json:
// the game changes both.
void editGd5Province(const std::string& dir, std::int64_t id, const std::function<void(Json&)>& edit) {
    // The key map_data.json uses for the id; for id 1 the cases read it as "(1, 0, 0)".
    const std::string key = zelvarin::gd5ProvinceKey(id);
    // The map_data.json entry is always edited; operator[] would create it if the key were absent.
    editGd5File(dir, "map_data.json", [&](Json& mapData) { edit(mapData[key]); });
    editGd5File(dir, "meta.json", [&](Json& meta) {
        // meta.json may lack a history entry for the province, and is edited only where one
        // exists, so no entry is invented there.
        if (meta.contains("provinces") && meta["provinces"].contains(key)) edit(meta["provinces"][key]);
    });
}

// Only "Basic Factory" entries count; "Barracks" and other buildings add nothing. In these cases
// the count follows the Open Doctrines industry level, so level 5 means 5 factories.
std::size_t factories(const Json& buildings) {
    std::size_t n = 0;
    for (const Json& building : buildings) n += building == "Basic Factory" ? 1 : 0;
    return n;
}

// The colour of the first pixel of a PNG, as 0xRRGGBB; 0xFFFFFFFF when it
// does not decode.
std::uint32_t firstPixel(const Bytes& png) {
    zelvarin::Image image;
    // At least four bytes are needed before the first three are read as red, green and blue.
    // 0xFFFFFFFF has its top byte set, so it can never equal a 0xRRGGBB colour.
    if (!zelvarin::decodePng(png, image) || image.pixels.size() < 4) return 0xFFFFFFFF;
    // Pure green (0, 255, 0) gives 0x00FF00, the value the repainted flag case expects.
    return std::uint32_t{image.pixels[0]} << 16 | std::uint32_t{image.pixels[1]} << 8 | image.pixels[2];
}

// The two scripts differ only in the turn they wait for (3 or 7), so the events made from them can
// be told apart. Both set the war to true, which the edit cases turn into a ceasefire, "false".
const std::string kWarScript = "#OD/MapEngine/2\nwaitUntil map.turn >= 3\nset country.AAA.at_war_with BBB true\n";
const std::string kLateWarScript = "#OD/MapEngine/2\nwaitUntil map.turn >= 7\nset country.AAA.at_war_with BBB true\n";
const Bytes& redFlag() {
    // Built once and shared, so the unedited flag case can compare the member byte for byte with
    // what was written.
    static const Bytes flag = zelvarin::test::solidPng(6, 4, 0xFF0000);
    return flag;
}

// The maps of one trip: the source, the map converted to the other format
// (edited or not), and that converted back.
struct Maps {
    std::string source;
    std::string there;
    std::string back;
};

// origin is the source's format and the one converted back to; via is the format the map is
// converted to and edited in.
struct Case {
    const char* name;
    int origin;
    std::function<std::string(const TempDir&)> make;
    int via;
    // The edit made to the converted map, as the other game would make it.
    std::function<void(const std::string& there)> edit;
    // What holds after the trip without the edit, and after it with.
    std::function<void(const Maps&)> unedited;
    std::function<void(const Maps&)> edited;
};

// Lets gtest print a row by its name instead of the struct's raw bytes.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// Built once; both the parameterized suite and EditsWinOldSidecars read this same table.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"factories built and torn down in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // Province 1 has industry level 2 with income 5.5, and province 3 has level 0. In
             // GD5, province 1's buildings are emptied and province 3 gets three factories. Back
             // in Open Doctrines, the levels become 0 and 3, the factory counts, while the income
             // is kept from the sidecar.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("resources.json") = Json::parse(
                     R"({"1":{"industry":{"level":2,"income":5.5}},"3":{"industry":{"level":0,"income":1.0}}})");
             });
         },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             // editGd5Province changes both map_data.json and meta.json, as the game would.
             editGd5Province(there, 1, [](Json& p) { p["buildings"] = Json::array(); });
             editGd5Province(there, 3, [](Json& p) {
                 p["buildings"] = Json::array({"Basic Factory", "Basic Factory", "Basic Factory"});
             });
         },
         [](const Maps& maps) {
             const Json resources = memberJson(archiveAt(maps.back), "resources.json");
             EXPECT_EQ(resources["1"]["industry"]["level"], 2);
             EXPECT_EQ(resources["3"]["industry"]["level"], 0);
         },
         [](const Maps& maps) {
             const Json resources = memberJson(archiveAt(maps.back), "resources.json");
             EXPECT_EQ(resources["1"]["industry"]["level"], 0);
             EXPECT_EQ(resources["3"]["industry"]["level"], 3);
             // The rest of the carried industry stays.
             EXPECT_EQ(resources["1"]["industry"]["income"], 5.5);
         }},
        {"industry raised in Open Doctrines", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // The GD5 province 1 holds one factory beside a barracks. Open Doctrines raises its
             // level to 5 and province 2's to 2. Back in GD5, province 1 holds 5 factories and
             // still its barracks, and province 2 holds 2 factories.
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.province(1)["buildings"] = Json::array({"Basic Factory", "Barracks"});
             });
         },
         ZV_FORMAT_ODMAP,
         [](const std::string& there) {
             editArchive(there, [](Archive& archive) {
                 editMember(archive, "resources.json", [](Json& resources) {
                     resources["1"]["industry"]["level"] = 5;
                     resources["2"]["industry"]["level"] = 2;
                 });
             });
         },
         [](const Maps& maps) {
             const Json mapData = fileJson(joinPath(maps.back, "map_data.json"));
             // Without the edit the building list returns exactly, order and barracks included,
             // and province 2's empty list stays empty.
             EXPECT_EQ(mapData["(1, 0, 0)"]["buildings"], Json::array({"Basic Factory", "Barracks"}));
             EXPECT_EQ(mapData["(2, 0, 0)"]["buildings"], Json::array());
         },
         [](const Maps& maps) {
             const Json mapData = fileJson(joinPath(maps.back, "map_data.json"));
             const Json& first = mapData["(1, 0, 0)"]["buildings"];
             EXPECT_EQ(factories(first), 5u);
             EXPECT_NE(std::find(first.begin(), first.end(), Json("Barracks")), first.end());
             EXPECT_EQ(factories(mapData["(2, 0, 0)"]["buildings"]), 2u);
         }},
        {"GD5 resources changed in Open Doctrines", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 // GD5 oil 1.5 appears in Open Doctrines as oil "a". The edit sets "a" to 4.0, and
                 // back in GD5 oil becomes 4.0 while coal, which Open Doctrines does not hold,
                 // stays 2.
                 map.province(1)["resources"] = Json{{"oil", 1.5}, {"coal", 2}};
             });
         },
         ZV_FORMAT_ODMAP,
         [](const std::string& there) {
             editArchive(there, [](Archive& archive) {
                 editMember(archive, "resources.json", [](Json& resources) { resources["1"]["oil"]["a"] = 4.0; });
             });
         },
         [](const Maps& maps) {
             // GD5's own resources reach the archive.
             EXPECT_EQ(memberJson(archiveAt(maps.there), "resources.json")["1"]["oil"]["a"], 1.5);
             EXPECT_EQ(fileJson(joinPath(maps.back, "map_data.json"))["(1, 0, 0)"]["resources"],
                       Json::parse(R"({"oil":1.5,"coal":2})"));
         },
         [](const Maps& maps) {
             // A name Open Doctrines does not hold stays as GD5 had it.
             EXPECT_EQ(fileJson(joinPath(maps.back, "map_data.json"))["(1, 0, 0)"]["resources"],
                       Json::parse(R"({"oil":4.0,"coal":2})"));
         }},
        {"Open Doctrines resources changed in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Open Doctrines oil has "a" 2.0 and "b" 3.0. GD5 sets its single oil value to
                 // 7.0. Back, "a" takes 7.0 and "b" becomes 0.0; without the edit both carried
                 // values return.
                 map.json("resources.json") = Json::parse(R"({"1":{"oil":{"a":2.0,"b":3.0}}})");
             });
         },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             editGd5Province(there, 1, [](Json& p) { p["resources"] = Json{{"oil", 7.0}}; });
         },
         [](const Maps& maps) {
             EXPECT_EQ(memberJson(archiveAt(maps.back), "resources.json")["1"]["oil"],
                       Json::parse(R"({"a":2.0,"b":3.0})"));
         },
         [](const Maps& maps) {
             EXPECT_EQ(memberJson(archiveAt(maps.back), "resources.json")["1"]["oil"],
                       Json::parse(R"({"a":7.0,"b":0.0})"));
         }},
        {"a fort torn down and a name taken away in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Fortification 3 on province 1 and 7 on province 2. Tearing down province 1's
                 // buildings in GD5 brings its level to 0 on the way back. Province 2 keeps 7, and
                 // the erased name stays gone instead of returning as "Alpha".
                 map.json("resources.json") = Json::parse(R"({"1":{"fortification":3},"2":{"fortification":7}})");
             });
         },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             editGd5Province(there, 1, [](Json& p) {
                 p["buildings"] = Json::array();
                 p.erase("name");
             });
         },
         [](const Maps& maps) {
             const Archive back = archiveAt(maps.back);
             EXPECT_EQ(memberJson(back, "resources.json")["1"]["fortification"], 3);
             EXPECT_EQ(memberJson(back, "resources.json")["2"]["fortification"], 7);
             EXPECT_EQ(memberJson(back, "provinces.json")["1"]["name"], "Alpha");
         },
         [](const Maps& maps) {
             const Archive back = archiveAt(maps.back);
             EXPECT_EQ(memberJson(back, "resources.json")["1"]["fortification"], 0);
             // The level above GD5's highest, still held as that, comes back.
             EXPECT_EQ(memberJson(back, "resources.json")["2"]["fortification"], 7);
             // value("name", "") gives "" whether the key was removed or left empty.
             EXPECT_EQ(memberJson(back, "provinces.json")["1"].value("name", ""), "");
         }},
        {"a flag repainted in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // The country's flag points at a red 6×4 PNG member. GD5 stores flags as base64
                 // pixels in meta.json, and the edit paints them green, so the member that returns
                 // must start with a green pixel under the same image path.
                 map.json("countries.json")["1"]["flag_actual"] = {{"image", "flags/AAA.png"}};
                 map.setBytes("flags/AAA.png", redFlag());
             });
         },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             editGd5File(there, "meta.json", [](Json& meta) {
                 meta["nation_data"]["Aland"]["flag_data"] =
                     zelvarin::base64Encode(zelvarin::test::flagPixels(0, 255, 0, 255));
             });
         },
         [](const Maps& maps) { EXPECT_EQ(memberBytes(archiveAt(maps.back), "flags/AAA.png"), redFlag()); },
         [](const Maps& maps) {
             const Archive back = archiveAt(maps.back);
             EXPECT_EQ(firstPixel(memberBytes(back, "flags/AAA.png")), 0x00FF00u);
             EXPECT_EQ(memberJson(back, "countries.json")["1"]["flag_actual"]["image"], "flags/AAA.png");
         }},
        {"an event edited in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // The war script becomes a GD5 scripted event. Changing its first action to "Send
             // Ceasefire" must give a script that sets the war to false and no longer to true.
             return writeOdmap(dir, [](OdmapFixture& map) { map.setText("scripts/war.txt", kWarScript); });
         },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             editGd5File(there, "meta.json", [](Json& meta) {
                 meta["nation_data"]["Aland"]["scripted_events"][0]["actions"][0]["type"] = "Send Ceasefire";
             });
         },
         [](const Maps& maps) {
             EXPECT_EQ(zelvarin::archiveEntryText(archiveAt(maps.back), "scripts/war.txt"), kWarScript);
         },
         [](const Maps& maps) {
             const Archive back = archiveAt(maps.back);
             // The edited event is translated afresh, so its member name is not known beforehand;
             // the first script member is taken instead.
             const std::string script = zelvarin::archiveEntryText(back, firstScript(back));
             EXPECT_NE(script.find("set country.AAA.at_war_with BBB false"), std::string::npos) << script;
             EXPECT_EQ(script.find("at_war_with BBB true"), std::string::npos) << script;
         }},
        {"one event of two edited in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // Two scripts become two events, and only the one whose name starts with "war.txt" is
             // edited. late.txt must come back untouched, while war.txt is replaced by a fresh
             // translation under another name.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.setText("scripts/war.txt", kWarScript);
                 map.setText("scripts/late.txt", kLateWarScript);
             });
         },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             editGd5File(there, "meta.json", [](Json& meta) {
                 for (Json& event : meta["nation_data"]["Aland"]["scripted_events"]) {
                     // A GD5 event's name starts with the name of the script it came from, which
                     // is how the edit finds the war event.
                     if (zelvarin::startsWith(event["name"].get<std::string>(), "war.txt")) {
                         event["actions"][0]["type"] = "Send Ceasefire";
                     }
                 }
             });
         },
         [](const Maps& maps) {
             const Archive back = archiveAt(maps.back);
             EXPECT_EQ(scriptsIn(back).size(), 2u);
             EXPECT_EQ(zelvarin::archiveEntryText(back, "scripts/war.txt"), kWarScript);
             EXPECT_EQ(zelvarin::archiveEntryText(back, "scripts/late.txt"), kLateWarScript);
         },
         [](const Maps& maps) {
             const Archive back = archiveAt(maps.back);
             // The unedited script returns as it was written; the edited
             // event is translated afresh in place of its script.
             const std::vector<std::string> scripts = scriptsIn(back);
             ASSERT_EQ(scripts.size(), 2u) << ::testing::PrintToString(scripts);
             EXPECT_EQ(zelvarin::archiveEntryText(back, "scripts/late.txt"), kLateWarScript);
             EXPECT_EQ(zelvarin::findArchiveEntry(back, "scripts/war.txt"), nullptr);
             // With exactly two scripts and one known to be late.txt, the other is the fresh
             // translation.
             const std::string fresh = scripts[0] == "scripts/late.txt" ? scripts[1] : scripts[0];
             const std::string script = zelvarin::archiveEntryText(back, fresh);
             EXPECT_NE(script.find("set country.AAA.at_war_with BBB false"), std::string::npos) << script;
             EXPECT_EQ(script.find("at_war_with BBB true"), std::string::npos) << script;
         }},
        {"an event added in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // One carried script; GD5 gains a second event copied from the first, named "Peace",
             // whose first action is a ceasefire.
             return writeOdmap(dir, [](OdmapFixture& map) { map.setText("scripts/war.txt", kWarScript); });
         },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             editGd5File(there, "meta.json", [](Json& meta) {
                 Json& events = meta["nation_data"]["Aland"]["scripted_events"];
                 // A copy of the existing event, so the new one keeps its trigger and conditions
                 // and differs only in name and first action.
                 Json peace = events[0];
                 peace["name"] = "Peace";
                 peace["actions"][0]["type"] = "Send Ceasefire";
                 events.push_back(std::move(peace));
             });
         },
         [](const Maps& maps) {
             const Archive back = archiveAt(maps.back);
             EXPECT_EQ(scriptsIn(back).size(), 1u);
             EXPECT_EQ(zelvarin::archiveEntryText(back, "scripts/war.txt"), kWarScript);
         },
         [](const Maps& maps) {
             // The carried script returns beside the translation of the new
             // event.
             const Archive back = archiveAt(maps.back);
             const std::vector<std::string> scripts = scriptsIn(back);
             ASSERT_EQ(scripts.size(), 2u) << ::testing::PrintToString(scripts);
             EXPECT_EQ(zelvarin::archiveEntryText(back, "scripts/war.txt"), kWarScript);
             const std::string fresh = scripts[0] == "scripts/war.txt" ? scripts[1] : scripts[0];
             const std::string script = zelvarin::archiveEntryText(back, fresh);
             EXPECT_NE(script.find("set country.AAA.at_war_with BBB false"), std::string::npos) << script;
         }},
        {"an entry script edited in Open Doctrines", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // A French GD5 event declares war on Germany, with scripted events switched on. In
             // Open Doctrines, the translated script's first " true" becomes " false". Back in
             // GD5, that event's first action must be "Send Ceasefire".
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.meta["scenario_settings"]["use_scripted_events"] = true;
                 map.nation("France")["scripted_events"] = Json::parse(
                     R"([{"name":"War","trigger_type":"Both","fire_once":true,"conditions":[],
                          "actions":[{"type":"Declare War","target":"Germany"}]}])");
             });
         },
         ZV_FORMAT_ODMAP,
         [](const std::string& there) {
             editArchive(there, [](Archive& archive) {
                 const std::string name = firstScript(archive);
                 ASSERT_FALSE(name.empty());
                 std::string text = zelvarin::archiveEntryText(archive, name);
                 // The translated script must contain " true"; the assertion prints the script if
                 // it does not.
                 const std::size_t at = text.find(" true");
                 ASSERT_NE(at, std::string::npos) << text;
                 // Five characters, " true", are replaced by six, " false".
                 text.replace(at, 5, " false");
                 zelvarin::putArchiveText(archive, name, text);
             });
         },
         [](const Maps& maps) {
             const Json events = fileJson(joinPath(maps.back, "meta.json"))["nation_data"]["France"]["scripted_events"];
             ASSERT_EQ(events.size(), 1u);
             EXPECT_EQ(events[0]["name"], "War");
             EXPECT_EQ(events[0]["actions"][0]["type"], "Declare War");
         },
         [](const Maps& maps) {
             const Json events = fileJson(joinPath(maps.back, "meta.json"))["nation_data"]["France"]["scripted_events"];
             ASSERT_FALSE(events.empty());
             EXPECT_EQ(events[0]["actions"][0]["type"], "Send Ceasefire") << events.dump();
         }},
        {"an invented sea province taken into use in GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) { return writeOdmap(dir, [](OdmapFixture&) {}); },
         ZV_FORMAT_GD5,
         [](const std::string& there) {
             // The province the writer invented for the unprovinced water.
             std::string key;
             // The fixture has provinces 1 to 3, so any id above 3 was made by the writer; the
             // loop keeps the last such key.
             const Json mapData = fileJson(joinPath(there, "map_data.json"));
             for (auto it = mapData.begin(); it != mapData.end(); ++it) {
                 const std::int64_t id = it.value()["id"];
                 if (id > 3) key = it.key();
             }
             ASSERT_FALSE(key.empty());
             const std::int64_t id = mapData[key]["id"];
             // Giving the province a name, an owner, land terrain and one factory makes it a real
             // province. Back in Open Doctrines it must be a fourth province, owned by AAA, with
             // industry level 1.
             editGd5Province(there, id, [](Json& p) {
                 p["name"] = "Reclaimed";
                 p["owner"] = "Aland";
                 p["terrain"] = "plains";
                 p["buildings"] = Json::array({"Basic Factory"});
             });
         },
         [](const Maps& maps) {
             const Json provinces = memberJson(archiveAt(maps.back), "provinces.json");
             // Without the edit the invented province is not carried back, and the map keeps its
             // three provinces.
             EXPECT_EQ(provinces.size(), 3u) << provinces.dump();
         },
         [](const Maps& maps) {
             const Json provinces = memberJson(archiveAt(maps.back), "provinces.json");
             ASSERT_EQ(provinces.size(), 4u) << provinces.dump();
             bool found = false;
             for (auto it = provinces.begin(); it != provinces.end(); ++it) {
                 if (it.value().value("name", "") != "Reclaimed") continue;
                 found = true;
                 // Aland's country code in the .odmap is AAA, as the flag case's flags/AAA.png
                 // also shows.
                 EXPECT_EQ(it.value()["iso_a3"], "AAA");
                 EXPECT_EQ(memberJson(archiveAt(maps.back), "resources.json")[it.key()]["industry"]["level"], 1);
             }
             EXPECT_TRUE(found);
         }},
    };
    return table;
}

class EditsWin : public ::testing::TestWithParam<Case> {};

// Converts, and counts the infos "sidecar.edited" of the conversion.
void convert(const std::string& from, const std::string& to, int format, int* edited = nullptr) {
    zv_report* report = nullptr;
    ASSERT_EQ(zv_convert(from.c_str(), to.c_str(), format, nullptr, &report), 0) << zv_last_error();
    for (int i = 0; edited != nullptr && i < zv_report_count(report); ++i) {
        if (std::string(zv_report_code(report, i)) == "sidecar.edited") ++*edited;
    }
    zv_report_free(report);
}

// The trip there, the edit (when given) and the trip back; `edited` counts
// the infos "sidecar.edited" of the way back.
void travel(const Case& row, const TempDir& dir, bool edit, Maps& maps, int& edited,
            const std::function<void(const std::string&)>& beforeBack = nullptr) {
    // Each test makes its own source in its own directory; "there" and "back" get the extension
    // their formats need.
    maps.source = row.make(dir);
    maps.there = pathFor(dir, "there", row.via);
    maps.back = pathFor(dir, "back", row.origin);
    ASSERT_NO_FATAL_FAILURE(convert(maps.source, maps.there, row.via));
    if (edit) {
        ASSERT_NO_FATAL_FAILURE(row.edit(maps.there));
    }
    if (beforeBack) {
        ASSERT_NO_FATAL_FAILURE(beforeBack(maps.there));
    }
    // Only the trip back counts "sidecar.edited"; the trip there is converted without a count.
    ASSERT_NO_FATAL_FAILURE(convert(maps.there, maps.back, row.origin, &edited));
}

// With no edit made, the sidecar's values come back, no "sidecar.edited" info appears, and the
// source's round-trip check through via gives 1.
TEST_P(EditsWin, WithoutTheEditTheCarriedValuesComeBack) {
    const Case& row = GetParam();
    TempDir dir;
    Maps maps;
    int edited = 0;
    ASSERT_NO_FATAL_FAILURE(travel(row, dir, false, maps, edited));
    row.unedited(maps);
    EXPECT_EQ(edited, 0);
    zelvarin::test::expectRoundTripCheck(maps.source, {row.via}, nullptr, 1, true);
}

// One edit gives exactly one "sidecar.edited" info on the way back. The edited map, taken as a
// source of its own, must pass the round-trip check through the origin format.
TEST_P(EditsWin, TheEditWinsOverTheSidecar) {
    const Case& row = GetParam();
    TempDir dir;
    Maps maps;
    int edited = 0;
    ASSERT_NO_FATAL_FAILURE(travel(row, dir, true, maps, edited));
    row.edited(maps);
    EXPECT_EQ(edited, 1);
    // The edited map is a map of its own now, and survives its own trip.
    zelvarin::test::expectRoundTripCheck(maps.there, {row.origin}, nullptr, 1, true);
}

// The sidecar of a map written before writers recorded what they wrote.
void dropWrittenRecord(const std::string& there) {
    // A GD5 map is a directory holding zelvarin_sidecar/sidecar.json, while an .odmap holds the
    // member zelvarin/sidecar.json. Both branches assert that "written" is present, so the test
    // fails if writers stop recording it.
    const std::string document = joinPath(joinPath(there, "zelvarin_sidecar"), "sidecar.json");
    if (zelvarin::isDirectory(there)) {
        Json sidecar = fileJson(document);
        ASSERT_TRUE(sidecar.contains("written"));
        sidecar.erase("written");
        ASSERT_TRUE(zelvarin::writeFileText(document, sidecar.dump(1)));
        return;
    }
    editArchive(there, [](Archive& archive) {
        editMember(archive, "zelvarin/sidecar.json", [](Json& sidecar) {
            ASSERT_TRUE(sidecar.contains("written"));
            sidecar.erase("written");
        });
    });
}

// Such a sidecar reads as it always did: its copies come back over the edit.
TEST(EditsWinOldSidecars, CarriedCopiesComeBackAsBefore) {
    // Only the two industry rows run here. Each is edited, then has its written record dropped
    // before the trip back, and must end as the unedited trip does: the carried values win and no
    // "sidecar.edited" info appears.
    for (const Case& row : cases()) {
        if (std::string(row.name) != "factories built and torn down in GD5" &&
            std::string(row.name) != "industry raised in Open Doctrines") {
            continue;
        }
        SCOPED_TRACE(row.name);
        TempDir dir;
        Maps maps;
        int edited = 0;
        // dropWrittenRecord runs as beforeBack, after the edit and before the conversion back.
        ASSERT_NO_FATAL_FAILURE(travel(row, dir, true, maps, edited, dropWrittenRecord));
        row.unedited(maps);
        EXPECT_EQ(edited, 0);
    }
}

// rowName names each instance after its row, so a failure shows which map it was.
INSTANTIATE_TEST_SUITE_P(Rows, EditsWin, ::testing::ValuesIn(cases()), zelvarin::test::rowName<Case>);

}  // namespace
