/*
 * These tests fix how a World turns into the JSON interchange document and back, using
 * worldToJson, worldFromJson, rasterDigest and the C entry point zv_world_to_json. sampleWorld
 * builds a model that reaches every member and every rule for leaving one out. kSampleText is its
 * exact dump(1) text. readWorld parses text and expects success with no diagnostics, and
 * expectSameModel compares everything a round trip can keep. Byte payloads (raster pixels, flag
 * bytes and sidecar blobs) are written only as counts, so they never come back and are checked on
 * their own.
 */
#include "core/interchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "api/handles.h"
#include "core/json_parse.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

// A World that uses every member of the document at least once, and the
// conditions under which members are left out.
World sampleWorld() {
    World w;
    w.name = "Mapa \xc3\xa9";
    w.description = "two provinces";
    w.author = "me";
    w.license = "CC0";
    // The fields run year, month, day, turn, ad, as kSampleText shows: 1936, 3, 2, 5 and false.
    w.date = MapDate{1936, 3, 2, 5, false};
    w.origin = kFormatOdmap;
    w.raster.width = 2;
    w.raster.height = 1;
    // Only the count 2 and a digest of these values reach the document; the pixel values are not
    // written.
    w.raster.pixels = {1, 2};

    Province land;
    land.id = 1;
    land.name = "Land";
    land.owner = "GER";
    land.center = {3, -4};
    land.has_center = true;
    // 5000000000 does not fit in 32 bits, so this checks that neighbor ids, like the 7000000000
    // population below, pass through as 64-bit values.
    land.neighbors = {2, 5000000000};
    land.has_neighbors = true;
    land.is_coastal = true;
    land.terrain = "hills";
    land.population = 7000000000;
    land.industry = 2;
    land.fortification = 3;
    land.port_level = 1;
    // Resources print sorted by name, so oil comes before steel, and a whole double such as 2
    // prints as 2.0.
    land.resources["steel"] = {2, 0.25};
    land.resources["oil"] = {1.5, 0};
    land.cores = {"GER", "FRA"};
    land.extra = {{"od", {{"x", 1}}}};
    w.provinces.push_back(land);

    Province sea;
    sea.id = 2;
    sea.name = "Sea";
    sea.is_sea = true;
    // An empty list with has_neighbors set prints "neighbors": []. The sea has no center, so it
    // gets no "center" member, and its empty-array extra is not printed either.
    sea.has_neighbors = true;  // known to have none
    sea.extra = Json::array();
    w.provinces.push_back(sea);

    Nation ger;
    ger.key = "GER";
    ger.name = "Germany";
    ger.adjective = "German";
    // Only the low 24 bits are printed, as "#112233"; expectSameModel masks the original to match.
    ger.color = 0xff112233;  // the top byte is not written
    ger.treasury = 10;
    ger.leader_name = "L";
    ger.leader_title = "T";
    ger.flag = "flags/ger.png";
    ger.flag_bytes = {1, 2, 3};
    // The flags run ally, non_aggression, guarantee, truce, at_war, and only true ones print. ITA
    // therefore gets ally and truce, and FRA gets non_aggression, guarantee and at_war. Partners
    // print in name order, FRA before ITA.
    ger.relations["USA"] = RelationFlags{};  // no flag set: not written
    ger.relations["ITA"] = RelationFlags{true, false, false, true, false};
    ger.relations["FRA"] = RelationFlags{false, true, true, false, true};
    // Claims keep their given order, 2 then 1, and are not sorted.
    ger.claims = {2, 1};
    // The text is empty but is still printed as "extra": "", while FRA's null extra is left out.
    ger.extra = "";  // an empty text is a value
    w.nations.push_back(ger);

    Nation fra;
    fra.key = "FRA";
    fra.playable = false;
    fra.extra = Json();
    // FRA's only relation has no flags, so it gets no "relations" member. Its empty flag and
    // claims are left out too, but "flag_bytes": 0 and the default-constructed colour "#000000"
    // are printed.
    fra.relations["GER"] = RelationFlags{};
    w.nations.push_back(fra);

    Event ev;
    ev.name = "start";
    ev.owner = "GER";
    ev.trigger = "ai";
    ev.fire_once = false;
    ev.conditions.push_back(Condition{"turn", ">=", "3", "", "OR"});
    // An action whose params are an empty object gets no "params" member, but its empty message is
    // still printed.
    ev.actions.push_back(Action{"message", "GER", "hello", Json::object()});
    ev.actions.push_back(Action{"money", "FRA", "", {{"amount", 5}}});
    w.events.push_back(ev);
    // A default-constructed Event prints fire_once false, and its empty conditions and actions
    // still print as [].
    Event bare;
    bare.trigger = "both";
    w.events.push_back(bare);

    // The fields are name, text, entrypoint, but the printed order is name, entrypoint, text.
    w.scripts.push_back(Script{"main.lua", "print(1)\n", true});
    w.sidecar = {{"od", {{"order", {"a", "b"}}}}};
    // Blobs print as byte counts in name order, so "gaps/id_gaps.png": 2 comes before "od/x.bin":
    // 4.
    w.sidecar_blobs["od/x.bin"] = {1, 2, 3, 4};
    w.sidecar_blobs["gaps/id_gaps.png"] = {9, 9};
    // restore_model is never printed, and after reading it comes back as an empty object.
    w.restore_model = {{"never", "written"}};
    return w;
}

// Expected output of dump(1), indented one space per level. Members appear in a fixed order, with
// sorted keys inside resources, relations and blobs.
const char* const kSampleText = R"({
 "schema": "zelvarin/world/1",
 "name": "Mapa é",
 "description": "two provinces",
 "author": "me",
 "license": "CC0",
 "date": {
  "year": 1936,
  "month": 3,
  "day": 2,
  "turn": 5,
  "ad": false
 },
 "origin": "odmap",
 "raster": {
  "width": 2,
  "height": 1,
  "pixels": 2,
  "digest": 14538333428393601222
 },
 "provinces": [
  {
   "id": 1,
   "name": "Land",
   "owner": "GER",
   "is_sea": false,
   "is_coastal": true,
   "terrain": "hills",
   "population": 7000000000,
   "industry": 2,
   "fortification": 3,
   "port_level": 1,
   "center": [
    3,
    -4
   ],
   "neighbors": [
    2,
    5000000000
   ],
   "cores": [
    "GER",
    "FRA"
   ],
   "resources": {
    "oil": {
     "a": 1.5,
     "b": 0.0
    },
    "steel": {
     "a": 2.0,
     "b": 0.25
    }
   },
   "extra": {
    "od": {
     "x": 1
    }
   }
  },
  {
   "id": 2,
   "name": "Sea",
   "owner": "",
   "is_sea": true,
   "is_coastal": false,
   "terrain": "",
   "population": 0,
   "industry": 0,
   "fortification": 0,
   "port_level": 0,
   "neighbors": []
  }
 ],
 "nations": [
  {
   "key": "GER",
   "name": "Germany",
   "adjective": "German",
   "color": "#112233",
   "treasury": 10.0,
   "leader_name": "L",
   "leader_title": "T",
   "playable": true,
   "flag": "flags/ger.png",
   "flag_bytes": 3,
   "claims": [
    2,
    1
   ],
   "relations": {
    "FRA": {
     "non_aggression": true,
     "guarantee": true,
     "at_war": true
    },
    "ITA": {
     "ally": true,
     "truce": true
    }
   },
   "extra": ""
  },
  {
   "key": "FRA",
   "name": "",
   "adjective": "",
   "color": "#000000",
   "treasury": 0.0,
   "leader_name": "",
   "leader_title": "",
   "playable": false,
   "flag_bytes": 0
  }
 ],
 "events": [
  {
   "name": "start",
   "owner": "GER",
   "trigger": "ai",
   "fire_once": false,
   "conditions": [
    {
     "kind": "turn",
     "op": ">=",
     "value": "3",
     "subject": "",
     "chain": "OR"
    }
   ],
   "actions": [
    {
     "kind": "message",
     "target": "GER",
     "message": "hello"
    },
    {
     "kind": "money",
     "target": "FRA",
     "message": "",
     "params": {
      "amount": 5
     }
    }
   ]
  },
  {
   "name": "",
   "owner": "",
   "trigger": "both",
   "fire_once": false,
   "conditions": [],
   "actions": []
  }
 ],
 "scripts": [
  {
   "name": "main.lua",
   "entrypoint": true,
   "text": "print(1)\n"
  }
 ],
 "sidecar": {
  "od": {
   "order": [
    "a",
    "b"
   ]
  }
 },
 "sidecar_blobs": {
  "gaps/id_gaps.png": 2,
  "od/x.bin": 4
 }
})";

// Everything the document carries, compared field by field.
void expectSameModel(const World& a, const World& b) {
    // Raster pixels, flag_bytes, sidecar_blobs and restore_model are left out here because the
    // document carries none of their contents.
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.author, b.author);
    EXPECT_EQ(a.license, b.license);
    EXPECT_EQ(a.date.year, b.date.year);
    EXPECT_EQ(a.date.month, b.date.month);
    EXPECT_EQ(a.date.day, b.date.day);
    EXPECT_EQ(a.date.turn, b.date.turn);
    EXPECT_EQ(a.date.ad, b.date.ad);
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.raster.width, b.raster.width);
    EXPECT_EQ(a.raster.height, b.raster.height);
    // ASSERT stops the comparison on a size mismatch, so the indexed loops below never read past
    // the shorter vector.
    ASSERT_EQ(a.provinces.size(), b.provinces.size());
    for (std::size_t i = 0; i < a.provinces.size(); ++i) {
        const Province& p = a.provinces[i];
        const Province& q = b.provinces[i];
        EXPECT_EQ(p.id, q.id);
        EXPECT_EQ(p.name, q.name);
        EXPECT_EQ(p.owner, q.owner);
        EXPECT_EQ(p.has_center, q.has_center);
        EXPECT_EQ(p.center, q.center);
        EXPECT_EQ(p.has_neighbors, q.has_neighbors);
        EXPECT_EQ(p.neighbors, q.neighbors);
        EXPECT_EQ(p.is_sea, q.is_sea);
        EXPECT_EQ(p.is_coastal, q.is_coastal);
        EXPECT_EQ(p.terrain, q.terrain);
        EXPECT_EQ(p.population, q.population);
        EXPECT_EQ(p.industry, q.industry);
        EXPECT_EQ(p.fortification, q.fortification);
        EXPECT_EQ(p.port_level, q.port_level);
        ASSERT_EQ(p.resources.size(), q.resources.size());
        for (const auto& [name, pair] : p.resources) {
            ASSERT_EQ(q.resources.count(name), 1u) << name;
            // Exact double equality is expected because values such as 0.25 and 1.5 print and
            // parse back unchanged.
            EXPECT_EQ(pair.a, q.resources.at(name).a);
            EXPECT_EQ(pair.b, q.resources.at(name).b);
        }
        EXPECT_EQ(p.cores, q.cores);
        EXPECT_EQ(p.extra, q.extra);
    }
    ASSERT_EQ(a.nations.size(), b.nations.size());
    for (std::size_t i = 0; i < a.nations.size(); ++i) {
        const Nation& n = a.nations[i];
        const Nation& m = b.nations[i];
        EXPECT_EQ(n.key, m.key);
        EXPECT_EQ(n.name, m.name);
        EXPECT_EQ(n.adjective, m.adjective);
        // The first argument is the original, which may carry a top byte such as 0xff; the value
        // read back only ever holds the 24 printed bits.
        EXPECT_EQ(n.color & 0xffffffU, m.color);
        EXPECT_EQ(n.treasury, m.treasury);
        EXPECT_EQ(n.leader_name, m.leader_name);
        EXPECT_EQ(n.leader_title, m.leader_title);
        EXPECT_EQ(n.flag, m.flag);
        EXPECT_EQ(n.playable, m.playable);
        EXPECT_EQ(n.claims, m.claims);
        ASSERT_EQ(n.relations.size(), m.relations.size());
        for (const auto& [partner, r] : n.relations) {
            ASSERT_EQ(m.relations.count(partner), 1u) << partner;
            const RelationFlags& s = m.relations.at(partner);
            EXPECT_EQ(r.ally, s.ally);
            EXPECT_EQ(r.non_aggression, s.non_aggression);
            EXPECT_EQ(r.guarantee, s.guarantee);
            EXPECT_EQ(r.truce, s.truce);
            EXPECT_EQ(r.at_war, s.at_war);
        }
        EXPECT_EQ(n.extra, m.extra);
    }
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        const Event& e = a.events[i];
        const Event& f = b.events[i];
        EXPECT_EQ(e.name, f.name);
        EXPECT_EQ(e.owner, f.owner);
        EXPECT_EQ(e.trigger, f.trigger);
        EXPECT_EQ(e.fire_once, f.fire_once);
        ASSERT_EQ(e.conditions.size(), f.conditions.size());
        for (std::size_t k = 0; k < e.conditions.size(); ++k) {
            EXPECT_EQ(e.conditions[k].kind, f.conditions[k].kind);
            EXPECT_EQ(e.conditions[k].op, f.conditions[k].op);
            EXPECT_EQ(e.conditions[k].value, f.conditions[k].value);
            EXPECT_EQ(e.conditions[k].subject, f.conditions[k].subject);
            EXPECT_EQ(e.conditions[k].chain, f.conditions[k].chain);
        }
        ASSERT_EQ(e.actions.size(), f.actions.size());
        for (std::size_t k = 0; k < e.actions.size(); ++k) {
            EXPECT_EQ(e.actions[k].kind, f.actions[k].kind);
            EXPECT_EQ(e.actions[k].target, f.actions[k].target);
            EXPECT_EQ(e.actions[k].message, f.actions[k].message);
            EXPECT_EQ(e.actions[k].params, f.actions[k].params);
        }
    }
    ASSERT_EQ(a.scripts.size(), b.scripts.size());
    for (std::size_t i = 0; i < a.scripts.size(); ++i) {
        EXPECT_EQ(a.scripts[i].name, b.scripts[i].name);
        EXPECT_EQ(a.scripts[i].text, b.scripts[i].text);
        EXPECT_EQ(a.scripts[i].entrypoint, b.scripts[i].entrypoint);
    }
    EXPECT_EQ(a.sidecar, b.sidecar);
}

// The checks are non-fatal, so a failed read still returns whatever was filled in, and the text is
// echoed to show which document failed.
World readWorld(const std::string& text) {
    World w;
    Report report;
    EXPECT_TRUE(worldFromJson(parseJson(text), w, report)) << text;
    EXPECT_TRUE(report.diagnostics.empty()) << text;
    return w;
}

// Each 32-bit pixel is hashed as four little-endian bytes. The empty case gives the hash's
// starting value, the same number a new world prints and the round-trip test writes back.
TEST(RasterDigest, IsFnv1aOverLittleEndianPixels) {
    struct Case {
        std::vector<std::uint32_t> pixels;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {{}, 0xcbf29ce484222325ULL},
        {{1}, 12478008331234465636ULL},
        {{1, 2, 0x01020304}, 1476832315032995634ULL},
        {{0xffffffff}, 11047178588169845073ULL},
    };
    for (const Case& c : cases) {
        Raster r;
        r.pixels = c.pixels;
        // The pixel count names the failing case, since each case has a different count.
        EXPECT_EQ(rasterDigest(r), c.digest) << c.pixels.size();
    }
}

TEST(WorldToJson, PrintsMembersInTheirOrderWithTheirConditions) {
    // A whole-string comparison, so reordering members, changing indentation or changing any
    // omission rule fails this test.
    EXPECT_EQ(worldToJson(sampleWorld()).dump(1), kSampleText);
}

TEST(WorldToJson, NewWorld) {
    // Every top-level section is printed even when empty. A new world prints origin "unknown" and
    // the date 1/1/1, turn 0, ad true.
    const Json doc = worldToJson(World{});
    EXPECT_EQ(doc.dump(),
              R"({"schema":"zelvarin/world/1","name":"","description":"","author":"","license":"",)"
              R"("date":{"year":1,"month":1,"day":1,"turn":0,"ad":true},"origin":"unknown",)"
              R"("raster":{"width":0,"height":0,"pixels":0,"digest":14695981039346656037},)"
              R"("provinces":[],"nations":[],"events":[],"scripts":[],"sidecar":{},"sidecar_blobs":{}})");
}

TEST(WorldToJson, PixelCountIsNotRecomputedAndOriginNamesOtherValuesUnknown) {
    World w;
    w.raster.width = 10;
    w.raster.height = 10;
    w.raster.pixels = {7};
    // 9 is not a known format, so it prints as "unknown".
    w.origin = 9;
    const Json doc = worldToJson(w);
    // The count is pixels.size(), 1, not width times height, 100, and it is stored as an unsigned
    // number.
    EXPECT_EQ(doc["raster"]["pixels"], Json(1));
    EXPECT_TRUE(doc["raster"]["pixels"].is_number_unsigned());
    EXPECT_EQ(doc["origin"], Json("unknown"));
    w.origin = kFormatGd5;
    EXPECT_EQ(worldToJson(w)["origin"], Json("gd5"));
}

TEST(WorldFromJson, RoundTripKeepsTheModel) {
    const World original = sampleWorld();
    const std::string text = worldToJson(original).dump(1);
    const World back = readWorld(text);

    // The expected model is adjusted for what printing drops: relations with no flags vanish, and
    // extras that were not printed (an empty array, null) read back as {}.
    World expected = original;
    expected.nations[0].relations.erase("USA");  // no flag set: gone
    expected.nations[1].relations.clear();
    // A province extra that was an empty array was not printed, so on reading it defaults to an
    // empty object.
    expected.provinces[1].extra = Json::object();  // empty extras come back as {}
    expected.nations[1].extra = Json::object();
    expected.events[0].actions[0].params = Json::object();
    expectSameModel(expected, back);

    EXPECT_TRUE(back.raster.pixels.empty());
    EXPECT_TRUE(back.nations[0].flag_bytes.empty());
    EXPECT_TRUE(back.sidecar_blobs.empty());
    EXPECT_EQ(back.restore_model, Json::object());

    // Printed again: the same document, but for what only the sizes carried.
    Json again = parseJson(text);
    again["raster"]["pixels"] = 0u;
    again["raster"]["digest"] = 0xcbf29ce484222325ULL;
    again["nations"][0]["flag_bytes"] = 0u;
    again["sidecar_blobs"] = Json::object();
    EXPECT_EQ(worldToJson(back).dump(1), again.dump(1));
}

// The world is pre-filled to show which members a missing key resets. The date and origin are
// reset, while raster and sidecar keep their old values.
TEST(WorldFromJson, MissingMembersGiveTheirDefaults) {
    World w;
    w.raster.width = 5;
    w.sidecar = {{"kept", true}};
    w.date.year = 1999;
    Report report;
    ASSERT_TRUE(worldFromJson(parseJson(R"({"provinces":[{}],"nations":[{}],"events":[{"conditions":[{}],
        "actions":[{}]}],"scripts":[{}]})"),
                              w, report));
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(w.date.year, 1);
    EXPECT_EQ(w.origin, kFormatUnknown);
    EXPECT_EQ(w.raster.width, 5);                // no raster member: size left as it was
    EXPECT_EQ(w.sidecar, Json({{"kept", true}}));  // no sidecar member: left as it was
    const Province& p = w.provinces.at(0);
    EXPECT_EQ(p.id, 0);
    EXPECT_FALSE(p.has_center);
    EXPECT_FALSE(p.has_neighbors);
    EXPECT_EQ(p.extra, Json::object());
    const Nation& n = w.nations.at(0);
    // A missing colour reads as 0x808080, unlike a default-constructed Nation, which prints
    // "#000000".
    EXPECT_EQ(n.color, 0x808080u);
    EXPECT_TRUE(n.playable);
    EXPECT_EQ(n.extra, Json::object());
    const Event& e = w.events.at(0);
    EXPECT_EQ(e.trigger, "both");
    // A missing fire_once reads as true, although a default-constructed Event prints false.
    EXPECT_TRUE(e.fire_once);
    EXPECT_EQ(e.conditions.at(0).chain, "AND");
    EXPECT_EQ(e.conditions.at(0).kind, "");
    EXPECT_EQ(e.actions.at(0).params, Json::object());
    EXPECT_FALSE(w.scripts.at(0).entrypoint);
}

// Each case passes through readWorld, so none of these odd inputs may fail or add a diagnostic.
TEST(WorldFromJson, LenientSectionsAndConversions) {
    struct Case {
        const char* name;
        const char* document;
        std::function<void(const World&)> check;
    };
    const Case cases[] = {
        {"date as text", R"({"date":"1936"})",
         [](const World& w) {
             EXPECT_EQ(w.date.year, 1);
             EXPECT_EQ(w.date.month, 1);
             EXPECT_EQ(w.date.day, 1);
             EXPECT_EQ(w.date.turn, 0);
             EXPECT_TRUE(w.date.ad);
         }},
        {"date numbers", R"({"date":{"year":true,"month":2.9,"day":-1.5,"turn":1e30}})",
         [](const World& w) {
             EXPECT_EQ(w.date.year, 1);
             // Fractions truncate toward zero, so 2.9 gives 2 and -1.5 gives -1, and 1e30
             // saturates at the int64 maximum.
             EXPECT_EQ(w.date.month, 2);
             EXPECT_EQ(w.date.day, -1);
             EXPECT_EQ(w.date.turn, std::numeric_limits<std::int64_t>::max());
         }},
        {"32-bit fields clamp", R"({"raster":{"width":4294967297,"height":-1e12}})",
         [](const World& w) {
             // 4294967297 is one past 2^32, yet it saturates to the int32 maximum rather than
             // wrapping; -1e12 saturates to the minimum.
             EXPECT_EQ(w.raster.width, std::numeric_limits<std::int32_t>::max());
             EXPECT_EQ(w.raster.height, std::numeric_limits<std::int32_t>::min());
         }},
        {"origins", R"({"origin":"gd5"})", [](const World& w) { EXPECT_EQ(w.origin, kFormatGd5); }},
        {"origin odmap", R"({"origin":"odmap"})", [](const World& w) { EXPECT_EQ(w.origin, kFormatOdmap); }},
        {"origin case matters", R"({"origin":"GD5"})", [](const World& w) { EXPECT_EQ(w.origin, 0); }},
        {"sections of other kinds", R"({"provinces":{"id":1},"nations":3,"events":"x","scripts":null})",
         [](const World& w) {
             EXPECT_TRUE(w.provinces.empty());
             EXPECT_TRUE(w.nations.empty());
             EXPECT_TRUE(w.events.empty());
             EXPECT_TRUE(w.scripts.empty());
         }},
        {"centres", R"({"provinces":[{"center":[5]},{"center":[1.9,-2.9,"ignored"]},{"center":[true,false]},
            {"center":{"x":1,"y":2}}]})",
         [](const World& w) {
             // A center needs at least two numbers. [5] gives none, a third element is ignored,
             // 1.9 and -2.9 truncate to 1 and -2, booleans give 1 and 0, and an object gives none.
             EXPECT_FALSE(w.provinces[0].has_center);
             EXPECT_TRUE(w.provinces[1].has_center);
             EXPECT_EQ(w.provinces[1].center, std::make_pair(1, -2));
             EXPECT_EQ(w.provinces[2].center, std::make_pair(1, 0));
             EXPECT_FALSE(w.provinces[3].has_center);
         }},
        {"neighbours", R"({"provinces":[{"neighbors":[]},{"neighbors":{}},{"neighbors":[3.7,2]}]})",
         [](const World& w) {
             // An empty array still sets has_neighbors, but an object does not; 3.7 truncates to
             // 3.
             EXPECT_TRUE(w.provinces[0].has_neighbors);
             EXPECT_FALSE(w.provinces[1].has_neighbors);
             EXPECT_EQ(w.provinces[2].neighbors, (std::vector<std::int64_t>{3, 2}));
         }},
        {"colours", R"({"nations":[{"color":""},{"color":"#12345"},{"color":" #A0b0C0 "},{"color":"##123456"}]})",
         [](const World& w) {
             // Malformed colours read as 0, not as the 0x808080 used when the key is missing.
             // Surrounding spaces are trimmed and hex digits may be any case.
             EXPECT_EQ(w.nations[0].color, 0u);
             EXPECT_EQ(w.nations[1].color, 0u);
             EXPECT_EQ(w.nations[2].color, 0xa0b0c0u);
             EXPECT_EQ(w.nations[3].color, 0u);
         }},
        {"copies of any kind", R"({"provinces":[{"extra":null}],"events":[{"actions":[{"params":[]}]}],
            "sidecar":null})",
         [](const World& w) {
             // An explicit null is kept as null, unlike a missing extra, which becomes {}. The
             // params array and the null sidecar are copied as they are.
             EXPECT_TRUE(w.provinces[0].extra.is_null());
             EXPECT_EQ(w.events[0].actions[0].params, Json::array());
             EXPECT_TRUE(w.sidecar.is_null());
         }},
        {"resources and relations in document order",
         R"({"provinces":[{"resources":{"b":{"a":1},"a":{"b":2}}}],
            "nations":[{"relations":{"X":{},"A":{"at_war":true,"ally":false}}}]})",
         [](const World& w) {
             const auto& res = w.provinces[0].resources;
             ASSERT_EQ(res.size(), 2u);
             // A resource missing "a" or "b" leaves that value at 0.
             EXPECT_EQ(res.at("b").a, 1.0);
             EXPECT_EQ(res.at("b").b, 0.0);
             EXPECT_EQ(res.at("a").b, 2.0);
             const auto& rel = w.nations[0].relations;
             ASSERT_EQ(rel.size(), 2u);  // an entry without flags is read, only not written
             EXPECT_TRUE(rel.at("A").at_war);
             EXPECT_FALSE(rel.at("A").ally);
         }},
        {"schema and unknown members are not read",
         R"({"schema":"other/9","raster":{"pixels":99,"digest":"x"},"nations":[{"flag_bytes":"many","key":"K"}],
            "sidecar_blobs":{"a":1},"surprise":[1,2]})",
         [](const World& w) {
             // schema, the raster count and digest, flag_bytes and sidecar_blobs are never read,
             // so wrong kinds there cause no error.
             EXPECT_TRUE(w.raster.pixels.empty());
             EXPECT_EQ(w.nations[0].key, "K");
             EXPECT_TRUE(w.sidecar_blobs.empty());
         }},
        {"duplicates are kept in order", R"({"provinces":[{"id":4,"name":"a"},{"id":4,"name":"b"}]})",
         [](const World& w) {
             // Repeated ids are not merged; both entries are kept in document order.
             ASSERT_EQ(w.provinces.size(), 2u);
             EXPECT_EQ(w.provinces[1].name, "b");
         }},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        c.check(readWorld(c.document));
    }
}

TEST(WorldFromJson, NotAnObjectLeavesTheWorldAndReportsBadJson) {
    // Any top-level value that is not an object is rejected, including an array of objects.
    for (const char* text : {"[]", "5", "null", "\"text\"", "[{\"name\":\"x\"}]"}) {
        World w;
        w.name = "untouched";
        Report report;
        EXPECT_FALSE(worldFromJson(parseJson(text), w, report)) << text;
        // The rejection happens before anything is assigned, so the pre-set name survives.
        EXPECT_EQ(w.name, "untouched");
        ASSERT_EQ(report.diagnostics.size(), 1u);
        EXPECT_EQ(report.diagnostics[0].severity, kError);
        EXPECT_EQ(report.diagnostics[0].code, "model.badjson");
        EXPECT_EQ(report.diagnostics[0].message, "the interchange model must be a JSON object");
        // The single error also raises the report's worst severity to kError.
        EXPECT_EQ(report.worst, kError);
    }
}

TEST(WorldFromJson, WrongKindsThrowTheLibrarysTypeErrors) {
    World w;
    Report report;
    // A wrong kind inside an object is not turned into a diagnostic: a non-object province entry
    // or a numeric name throws the JSON library's type_error.
    EXPECT_THROW(worldFromJson(parseJson(R"({"provinces":[3]})"), w, report), Json::type_error);
    EXPECT_THROW(worldFromJson(parseJson(R"({"name":3})"), w, report), Json::type_error);
    EXPECT_TRUE(report.diagnostics.empty());
}

TEST(WorldToJsonText, InvalidUtf8FailsOnlyWhenPrinted) {
    zv_world handle;
    // "bad " is four bytes, so the 0xFF byte sits at index 4, the index the error text reports.
    handle.world.name = "bad \xff name";
    const Json doc = worldToJson(handle.world);  // builds without complaint
    EXPECT_EQ(doc["name"].get<std::string>(), handle.world.name);
    // The C entry point catches the serialisation error, returns nullptr and leaves the library
    // message in lastError.
    EXPECT_EQ(zv_world_to_json(&handle), nullptr);
    EXPECT_EQ(lastError(), "could not serialise the model: [json.exception.type_error.316] invalid UTF-8 byte at index 4: 0xFF");
}

// One member per kept member of a map, of which there may be hundreds of
// thousands: in name order, each with its size, in time linear in them.
TEST(Interchange, ManyBlobsAreListedInNameOrder) {
    World world;
    constexpr std::size_t kBlobs = 200'000;
    // Sizes cycle 0, 1, 2 bytes of value 7. Names sort as text, so od/m0, od/m1, od/m10, od/m100
    // come before od/m2.
    for (std::size_t i = 0; i < kBlobs; ++i) world.sidecar_blobs["od/m" + std::to_string(i)] = Bytes(i % 3, 7);
    const Json doc = worldToJson(world);
    const Json& blobs = doc["sidecar_blobs"];
    ASSERT_EQ(blobs.size(), kBlobs);
    auto blob = world.sidecar_blobs.begin();
    // Walks the document and the map in lockstep, which requires the printed keys to come out in
    // the map's own iteration order.
    for (auto it = blobs.begin(); it != blobs.end(); ++it, ++blob) {
        ASSERT_EQ(it.key(), blob->first);
        // Each value is the blob's byte count, 0, 1 or 2 here.
        ASSERT_EQ(it.value(), blob->second.size());
    }
}

}  // namespace
}  // namespace zelvarin
