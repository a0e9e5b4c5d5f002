/*
 * Tests the GD5 province writer. buildGd5Provinces turns each province into a map_data object and
 * a history entry keyed by its 24-bit GD5 key. It fills centres, neighbours and coasts from the
 * province's own geometry or from a Gd5Geometry, owners and cores through the name map, units from
 * the garrison extra, and buildings and resources from the province or from values carried in its
 * gd5 extra. It also returns political and cores colour tables keyed by id.
 * completeProvinceGeometry builds the Gd5Geometry from a wrapping province raster, and
 * addSharedKeyWarnings names ids that fall onto one key. One test runs the phases in order, from
 * sea synthesis to the province build.
 */
#include "gd5/gd5_provinces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gd5/sea_synthesis.h"

namespace zelvarin {
namespace {

Province provinceWithId(std::int64_t id) {
    Province p;
    p.id = id;
    return p;
}

Nation nation(const std::string& key, const std::string& name, std::uint32_t color) {
    Nation n;
    n.key = key;
    n.name = name;
    n.color = color;
    return n;
}

// The one province object and history entry built for a single province.
struct Built {
    Json object;
    Json entry;
};

// Every argument but the province defaults to empty. The EXPECTs check that one province yields
// one object and one entry before the first of each is taken.
Built buildOne(const Province& province, const Gd5Geometry& geometry = {}, const Gd5NameMap& names = {},
               const World& world = {}) {
    const Gd5ProvinceTables tables = buildGd5Provinces({province}, geometry, names, world);
    EXPECT_EQ(tables.mapData.size(), 1u);
    EXPECT_EQ(tables.history.size(), 1u);
    return {tables.mapData.begin().value(), tables.history.begin().value()};
}

// Industry 2 gives two Basic Factory and fortification 1 gives Fort Lvl 4. coal, whose first value
// is 0, is dropped, while oil keeps 3. The first garrison entry becomes a new infantry unit named
// for the world's year 1936. The second carries a gd5 object, which is written as it stands with
// its owner replaced by the entry's owner, and ZZZ, unknown, stays a key. The carried province
// owner loses to Rome, but custom is appended. The unknown core XYZ is written as it is.
TEST(Gd5Provinces, LandProvinceObjectAndHistoryEntry) {
    World world;
    world.date.year = 1936;
    world.nations = {nation("ROM", "Rome", 0x123456)};
    const Gd5NameMap names = {{"ROM", "Rome"}};

    Province p = provinceWithId(258);
    p.name = "Alpha";
    p.owner = "ROM";
    p.cores = {"ROM", "XYZ"};
    p.industry = 2;
    p.fortification = 1;
    p.resources = {{"coal", {0, 5}}, {"oil", {3, 9}}};
    p.extra["garrison"] = Json::array({
        {{"owner", "ROM"}, {"count", 500}, {"health", 0.5}},
        {{"owner", "ZZZ"}, {"count", 1}, {"health", 2}, {"gd5", {{"type", "Tank"}, {"owner", "old"}, {"x", 1}}}},
    });
    p.extra["gd5"] = {{"owner", "carried owner"}, {"custom", 1}};

    Gd5Geometry geometry;
    geometry.derived = true;
    // 258 is in derived coast adjacency with 3 and 5 and in coastal, so it gets neighbours [3,5],
    // centre [4,2] and is_coastal true.
    geometry.coastAdjacency = {{258, {3, 5}}, {3, {258}}, {5, {258}}};
    geometry.derivedCenters = {{258, {4, 2}}};
    geometry.sea = {3};
    geometry.coastal = {258};

    const Built built = buildOne(p, geometry, names, world);
    const std::string units =
        R"j([{"type":"Infantry Type 1936","owner":"Rome","health":0.5,"max_health":1,"speed":1,"attack":100,)j"
        R"j("defense":0,"level":0,"order":{"type":"MOVE","path":[]},"custom_name":"","naval_unit":false},)j"
        R"j({"type":"Tank","owner":"ZZZ","x":1}])j";
    const std::string buildings = R"j(["Basic Factory","Basic Factory","Fort Lvl 4"])j";
    EXPECT_EQ(built.object.dump(),
              R"j({"id":258,"name":"Alpha","terrain":"plains","is_coastal":true,"center":[4,2],"neighbors":[3,5],)j"
              R"j("owner":"Rome","cores":["Rome","XYZ"],"units":)j" +
                  units + R"j(,"building_queue":[],"unit_queue":[],"orders":[],"buildings":)j" + buildings +
                  R"j(,"resources":{"oil":3.0},"json_key":"(2, 1, 0)","map_color":[2,1,0],"custom":1})j");
    EXPECT_EQ(built.entry.dump(), R"j({"owner":"Rome","cores":["Rome","XYZ"],"is_coastal":true,"units":)j" + units +
                                      R"j(,"building_queue":[],"unit_queue":[],"orders":[],"resources":{"oil":3.0},)j"
                                      R"j("buildings":)j" +
                                      buildings + "}");
}

TEST(Gd5Provinces, InventedSeaProvince) {
    Province sea = provinceWithId(8);
    sea.is_sea = true;
    // No owner on a sea gives Ocean, and with no name the name member is left out. Only 7 is in
    // coastal, so the sea itself is not coastal.
    sea.terrain = "ocean";
    Gd5Geometry geometry;
    geometry.derived = true;
    geometry.coastAdjacency = {{8, {7}}, {7, {8}}};
    geometry.derivedCenters = {{8, {1, 0}}, {7, {0, 0}}};
    geometry.sea = {8};
    geometry.coastal = {7};
    const Built built = buildOne(sea, geometry);
    EXPECT_EQ(built.object.dump(),
              R"j({"id":8,"terrain":"ocean","is_coastal":false,"center":[1,0],"neighbors":[7],"owner":"Ocean",)j"
              R"j("cores":[],"units":[],"building_queue":[],"unit_queue":[],"orders":[],"buildings":[],)j"
              R"j("resources":{},"json_key":"(8, 0, 0)","map_color":[8,0,0]})j");
}

// Own centre or neighbours win whenever has_center or has_neighbors is set, even for an empty
// list, and derived values fill only what is missing. Without derivation a missing centre is [0,0]
// and missing neighbours [], even though coastAdjacency has 1 and 2. is_coastal comes from
// geometry.coastal only when the province has neither centre nor neighbours of its own. Otherwise
// its own false flag stays.
TEST(Gd5Provinces, OwnGeometryWinsOverDerived) {
    struct Case {
        const char* what;
        bool hasCenter, hasNeighbors, ownCoastal, derived;
        const char* center;
        const char* neighbors;
        bool coastal;
    };
    const Case cases[] = {
        {"own centre, no neighbours", true, false, false, true, "[3,4]", "[1,2]", false},
        {"known empty neighbours", false, true, false, true, "[9,9]", "[]", false},
        {"nothing own, derived", false, false, false, true, "[9,9]", "[1,2]", true},
        {"nothing own, not derived", false, false, false, false, "[0,0]", "[]", true},
    };
    for (const Case& c : cases) {
        Province p = provinceWithId(5);
        p.has_center = c.hasCenter;
        p.center = {3, 4};
        p.has_neighbors = c.hasNeighbors;
        p.is_coastal = c.ownCoastal;
        Gd5Geometry geometry;
        geometry.derived = c.derived;
        // Coasts come from the raster whether or not geometry was derived.
        geometry.coastAdjacency = {{5, {1, 2}}, {1, {5}}, {2, {5}}};
        if (c.derived) geometry.derivedCenters = {{5, {9, 9}}};
        geometry.sea = {1};
        geometry.coastal = {5};
        const Built built = buildOne(p, geometry);
        EXPECT_EQ(built.object["center"].dump(), c.center) << c.what;
        EXPECT_EQ(built.object["neighbors"].dump(), c.neighbors) << c.what;
        EXPECT_EQ(built.object["is_coastal"], c.coastal) << c.what;
        EXPECT_EQ(built.entry["is_coastal"], c.coastal) << c.what;
    }

    // A province without pixels has no derived entry.
    Gd5Geometry derived;
    derived.derived = true;
    // Derivation is on, but 77 has no derived entry, so it gets [0,0] and [].
    const Built lonely = buildOne(provinceWithId(77), derived);
    EXPECT_EQ(lonely.object["center"].dump(), "[0,0]");
    EXPECT_EQ(lonely.object["neighbors"].dump(), "[]");

    Province stored = provinceWithId(5);
    stored.has_neighbors = true;
    stored.neighbors = {9, -3, 4};
    // Stored neighbours are written as they are, the negative id included.
    EXPECT_EQ(buildOne(stored).object["neighbors"].dump(), "[9,-3,4]");
}

// Unowned land is Unclaimed and unowned sea is Ocean, both without colour. An owner with no nation
// (XYZ), or one mapped to an empty name (EMP), is written by key and left uncoloured. Colours come
// from the first nation with a key, so GAU gives 0x00FF00, not the second GAU's colour. The cores
// colour follows the first core. Pure 0xFF00FF is written as 0xFE00FF. An owned sea gets no
// political colour, but its cores are coloured.
TEST(Gd5Provinces, OwnersAndColours) {
    World world;
    world.nations = {nation("ROM", "Rome", 0xFF00FF), nation("GAU", "Gaul", 0x00FF00),
                     nation("GAU", "Second Gaul", 0x0000FF)};
    // A nation with the empty key owns nothing: "" is no owner.
    world.nations.push_back(nation("", "Nowhere", 0x123456));
    const Gd5NameMap names = {{"ROM", "Rome"}, {"GAU", "Gaul"}, {"EMP", ""}, {"", "Nowhere"}};
    struct Case {
        const char* what;
        std::int64_t id;
        bool sea;
        const char* owner;
        std::vector<std::string> cores;
        const char* written;
        std::int64_t political;  // -1: none
        std::int64_t cores_color;
    };
    const Case cases[] = {
        {"unowned land", 1, false, "", {}, "Unclaimed", -1, -1},
        {"unowned sea", 2, true, "", {}, "Ocean", -1, -1},
        {"unknown owner", 3, false, "XYZ", {"XYZ"}, "XYZ", -1, -1},
        {"magenta nation", 4, false, "ROM", {"ROM"}, "Rome", 0xFE00FF, 0xFE00FF},
        {"first of two nations with one key", 5, false, "GAU", {"GAU", "ROM"}, "Gaul", 0x00FF00, 0x00FF00},
        {"owned sea", 6, true, "GAU", {"ROM"}, "Gaul", -1, 0xFE00FF},
        {"empty name in the map", 7, false, "EMP", {}, "EMP", -1, -1},
    };
    for (const Case& c : cases) {
        Province p = provinceWithId(c.id);
        p.is_sea = c.sea;
        p.owner = c.owner;
        p.cores = c.cores;
        const Gd5ProvinceTables tables = buildGd5Provinces({p}, {}, names, world);
        const Json& object = tables.mapData.begin().value();
        EXPECT_EQ(object["owner"], c.written) << c.what;
        EXPECT_EQ(tables.history.begin().value()["owner"], c.written) << c.what;
        const auto id32 = static_cast<std::uint32_t>(c.id);
        EXPECT_EQ(tables.political.count(id32) ? static_cast<std::int64_t>(tables.political.at(id32)) : -1,
                  c.political)
            << c.what;
        EXPECT_EQ(tables.cores.count(id32) ? static_cast<std::int64_t>(tables.cores.at(id32)) : -1, c.cores_color)
            << c.what;
    }
}

// Fortification 1 gives Fort Lvl 4 and 7 gives Fort Lvl 20. Industry n gives n Basic Factory, and
// a negative value gives none. A carried gd5_buildings list replaces the industry factories and
// keeps its order. Its recognised forts are removed, and the province's own fort is appended when
// fortification is above 0. Fort Lvl 25 is not taken for a fort and stays, as does the non-string
// 3.
TEST(Gd5Provinces, Buildings) {
    struct Case {
        const char* what;
        Json carried;  // null: no "gd5_buildings"
        std::int32_t industry, fortification;
        const char* expected;
    };
    const Case cases[] = {
        {"fortification 1", nullptr, 0, 1, R"j(["Fort Lvl 4"])j"},
        {"fortification 7", nullptr, 0, 7, R"j(["Fort Lvl 20"])j"},
        {"industry 2", nullptr, 2, 0, R"j(["Basic Factory","Basic Factory"])j"},
        {"negative industry", nullptr, -3, 0, "[]"},
        {"carried, own fort replaces", Json::array({"Basic Factory", "Fort Lvl 8", "Port"}), 5, 1,
         R"j(["Basic Factory","Port","Fort Lvl 4"])j"},
        {"fort level out of range", Json::array({"Fort Lvl 25", 3}), 0, 0, R"j(["Fort Lvl 25",3])j"},
        {"carried forts without fortification", Json::array({"Fort Lvl 12"}), 0, 0, "[]"},
    };
    for (const Case& c : cases) {
        Province p = provinceWithId(1);
        if (!c.carried.is_null()) p.extra["gd5_buildings"] = c.carried;
        p.industry = c.industry;
        p.fortification = c.fortification;
        const Built built = buildOne(p);
        EXPECT_EQ(built.object["buildings"].dump(), c.expected) << c.what;
        EXPECT_EQ(built.entry["buildings"].dump(), c.expected) << c.what;
    }
}

TEST(Gd5Provinces, Resources) {
    Province own = provinceWithId(1);
    // Each resource writes its first value and is dropped when that value is 0: coal goes, iron
    // keeps -2.5, and NaN dumps as null.
    own.resources = {{"coal", {0, 1}}, {"iron", {-2.5, 0}}, {"odd", {std::nan(""), 0}}, {"oil", {250, 4}}};
    EXPECT_EQ(buildOne(own).object["resources"].dump(), R"j({"iron":-2.5,"odd":null,"oil":250.0})j");

    Province carried = own;
    carried.extra["gd5"] = {{"resources", {{"steel", 2}}}};
    // A carried resources object replaces the province's own wholesale, in both the object and the
    // history entry.
    EXPECT_EQ(buildOne(carried).object["resources"].dump(), R"j({"steel":2})j");
    EXPECT_EQ(buildOne(carried).entry["resources"].dump(), R"j({"steel":2})j");

    Province notObject = own;
    // A carried resources value that is not an object is ignored.
    notObject.extra["gd5"] = {{"resources", Json::array()}};
    EXPECT_EQ(buildOne(notObject).object["resources"].dump(), R"j({"iron":-2.5,"odd":null,"oil":250.0})j");
}

TEST(Gd5Provinces, QueuesAndOrdersAreCarried) {
    Province carried = provinceWithId(1);
    // Queues and orders are copied from the carried gd5 object when they are arrays. orders given
    // as an object is written as an empty array, and absent members are empty too.
    carried.extra["gd5"] = Json::parse(R"({"building_queue":[{"b":1}],"unit_queue":[2],"orders":{"not":"a list"}})");
    const auto built = buildOne(carried);
    for (const Json* written : {&built.object, &built.entry}) {
        EXPECT_EQ((*written)["building_queue"].dump(), R"([{"b":1}])");
        EXPECT_EQ((*written)["unit_queue"].dump(), "[2]");
        EXPECT_EQ((*written)["orders"].dump(), "[]");
    }
    EXPECT_EQ(buildOne(provinceWithId(2)).object["unit_queue"].dump(), "[]");
}

TEST(Gd5Provinces, NewUnitsFromGarrisonEntries) {
    struct Case {
        Json entry;
        const char* expected;
    };
    const Case cases[] = {
        {{{"owner", "ROM"}, {"health", 2.5}, {"naval", true}},
         R"j({"type":"Infantry Type -50","owner":"Rome","health":2.5,"max_health":3,"speed":1,"attack":100,)j"
         R"j("defense":0,"level":0,"order":{"type":"MOVE","path":[]},"custom_name":"","naval_unit":true})j"},
        {Json::object(),
         R"j({"type":"Infantry Type -50","owner":"","health":0.0,"max_health":0,"speed":1,"attack":100,)j"
         R"j("defense":0,"level":0,"order":{"type":"MOVE","path":[]},"custom_name":"","naval_unit":false})j"},
        {{{"owner", "ROM"}, {"health", -0.5}, {"gd5", nullptr}},
         R"j({"type":"Infantry Type -50","owner":"Rome","health":-0.5,"max_health":-1,"speed":1,"attack":100,)j"
         R"j("defense":0,"level":0,"order":{"type":"MOVE","path":[]},"custom_name":"","naval_unit":false})j"},
        // 2^63, the first health past the integer range.
        {{{"owner", "ROM"}, {"health", 9223372036854775808.0}},
         R"j({"type":"Infantry Type -50","owner":"Rome","health":9.223372036854776e+18,)j"
         R"j("max_health":9223372036854775807,"speed":1,"attack":100,)j"
         R"j("defense":0,"level":0,"order":{"type":"MOVE","path":[]},"custom_name":"","naval_unit":false})j"},
        // A carried unit without an owner member gets one at the end.
        {{{"owner", "ROM"}, {"health", "not read"}, {"gd5", {{"type", "Ship"}}}},
         R"j({"type":"Ship","owner":"Rome"})j"},
    };
    World world;
    world.date.year = -50;
    for (const Case& c : cases) {
        Province p = provinceWithId(1);
        p.extra["garrison"] = Json::array({c.entry});
        EXPECT_EQ(buildOne(p, {}, {{"ROM", "Rome"}}, world).object["units"][0].dump(), c.expected) << c.entry;
    }

    Province noArray = provinceWithId(1);
    noArray.extra["garrison"] = {{"owner", "ROM"}};
    // A garrison that is not an array yields no units and no error.
    EXPECT_EQ(buildOne(noArray).object["units"].dump(), "[]");
}

// An entry that is not an object, or whose owner is not a string, health not a number, or naval
// not a boolean, makes the whole build throw Json::type_error. Compare health "not read" above,
// which is skipped because a gd5 object was carried.
TEST(Gd5Provinces, GarrisonEntriesOfTheWrongKindEndTheWrite) {
    const Json entries[] = {
        3,
        Json::array({1}),
        {{"owner", 5}},
        {{"health", "full"}},
        {{"health", true}},
        {{"naval", 1}},
    };
    for (const Json& entry : entries) {
        Province p = provinceWithId(1);
        p.extra["garrison"] = Json::array({entry});
        EXPECT_THROW(buildGd5Provinces({p}, {}, {}, {}), Json::type_error) << entry;
    }
}

// 5 and 2^24+5 share the key (5, 0, 0). The later province's object takes the first one's place,
// so 2 entries remain, the first key is still first, and id holds the later province's full 64-bit
// id.
TEST(Gd5Provinces, SameKeyReplacesInPlace) {
    Province first = provinceWithId(5);
    first.name = "first";
    Province later = provinceWithId((std::int64_t{1} << 24) + 5);
    later.name = "later";
    const Gd5ProvinceTables tables = buildGd5Provinces({first, provinceWithId(6), later}, {}, {}, {});
    ASSERT_EQ(tables.mapData.size(), 2u);
    EXPECT_EQ(tables.mapData.begin().key(), "(5, 0, 0)");
    EXPECT_EQ(tables.mapData["(5, 0, 0)"]["name"], "later");
    EXPECT_EQ(tables.mapData["(5, 0, 0)"]["id"], (std::int64_t{1} << 24) + 5);
    EXPECT_EQ(tables.history.begin().key(), "(5, 0, 0)");
}

// Handed over one by one, the provinces come in the order and with the
// values the gathered objects hold, also when keys are shared by provinces
// far apart (each key at its first place, with its last province's object).
TEST(Gd5Provinces, VisitedOneByOneAsGathered) {
    constexpr std::int64_t kAbove = std::int64_t{1} << 24;
    const std::vector<std::vector<std::int64_t>> cases = {
        {},
        {1, 2, 3},
        {5, 6, kAbove + 5, 7},
        {5, 6, 7, kAbove + 6, 2 * kAbove + 5, 8},
        {9, 9, 9},
        {kAbove + 1, 2, 1, 3, kAbove + 2},
    };
    // Each province gets its own name and industry, so a wrong object under a key shows in the
    // dumps.
    for (const std::vector<std::int64_t>& ids : cases) {
        std::vector<Province> provinces;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            Province p = provinceWithId(ids[i]);
            p.name = "province " + std::to_string(i);
            p.industry = static_cast<std::int32_t>(i);
            provinces.push_back(p);
        }
        const Gd5ProvinceTables gathered = buildGd5Provinces(provinces, {}, {}, {});
        Json mapData = Json::object();
        Json history = Json::object();
        std::vector<std::string> keys;
        const Gd5ProvinceTables visited =
            buildGd5Provinces(provinces, {}, {}, {}, [&](const std::string& key, Json& object, Json& entry) {
                keys.push_back(key);
                mapData.push_back({key, object});
                history.push_back({key, entry});
            });
        std::string label;
        for (const std::int64_t id : ids) label += std::to_string(id) + " ";
        EXPECT_EQ(mapData.dump(), gathered.mapData.dump()) << label;
        EXPECT_EQ(history.dump(), gathered.history.dump()) << label;
        // A key visited twice would make the set smaller than the list.
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << label;
        EXPECT_TRUE(visited.mapData.empty() && visited.history.empty()) << label;
    }
}

// A province whose key a later province takes is still built: its garrison
// of the wrong kind ends the build as it would if it were written.
TEST(Gd5Provinces, ReplacedProvinceIsStillBuilt) {
    // The owner 7 is not a string, so building this province throws even though 2^24+5 later takes
    // its key.
    Province replaced = provinceWithId(5);
    replaced.extra["garrison"] = Json::array({Json{{"owner", 7}}});
    const std::vector<Province> provinces = {replaced, provinceWithId(6), provinceWithId((std::int64_t{1} << 24) + 5)};
    std::size_t visits = 0;
    EXPECT_THROW(buildGd5Provinces(provinces, {}, {}, {}, [&](const std::string&, Json&, Json&) { ++visits; }),
                 Json::type_error);
    // No key reaches the visitor, because the throw comes before any visit.
    EXPECT_EQ(visits, 0u);
}

// Unknown terrain names, volcano and Ocean in capitals among them, share the default 0x90EE90.
// buildTerrainColorMap keys by id: a sea with no terrain gets 0x0000FF, coastal_sea gets 0x0085FF,
// and land with no terrain gets the default. The terrain string itself is written unchanged.
TEST(Gd5Provinces, TerrainColours) {
    EXPECT_EQ(terrainColor("mountain"), 0x8B4513u);
    EXPECT_EQ(terrainColor("lakes"), 0x80FFFFu);
    EXPECT_EQ(terrainColor("volcano"), 0x90EE90u);
    EXPECT_EQ(terrainColor("Ocean"), 0x90EE90u);

    Province volcano = provinceWithId(1);
    volcano.terrain = "volcano";
    Province bareSea = provinceWithId(2);
    bareSea.is_sea = true;
    Province coast = provinceWithId(3);
    coast.is_sea = true;
    coast.terrain = "coastal_sea";
    const auto colors = buildTerrainColorMap({volcano, bareSea, coast, provinceWithId(4)});
    const std::map<std::uint32_t, std::uint32_t> expected = {
        {1, 0x90EE90}, {2, 0x0000FF}, {3, 0x0085FF}, {4, 0x90EE90}};
    EXPECT_EQ(colors, expected);
    EXPECT_EQ(buildOne(volcano).object["terrain"], "volcano");
}


// Marks both centre and neighbours as the province's own, so nothing needs deriving for it.
Province withGeometry(Province p) {
    p.has_center = true;
    p.has_neighbors = true;
    return p;
}

// Land 1 and 2 and sea 3, in columns; 1 touches the sea only across the seam.
const std::vector<std::uint32_t> kColumns = {1, 2, 3, 1, 2, 3};

// Coast adjacency, sea and coastal come from the raster in every case, even with derivation off.
// derivedCenters is filled only when some province lacks geometry and derivation is on, giving
// (0,1), (1,1) and (2,1). Diagnostics: gd5.derived when derived, gd5.nogeometry when geometry is
// missing and derivation is off, and none when all geometry is known.
TEST(Gd5Geometry, CoastsAreComputedAcrossTheSeamWhateverIsDerived) {
    ConvertSwitches off;
    off.derive_geometry = 0;
    Province sea = provinceWithId(3);
    sea.is_sea = true;
    struct Case {
        const char* what;
        std::vector<Province> provinces;
        ConvertSwitches switches;
        bool derived;
        const char* code;  // the one diagnostic, or nullptr
    };
    const Case cases[] = {
        {"all geometry known", {withGeometry(provinceWithId(1)), withGeometry(provinceWithId(2)), withGeometry(sea)},
         ConvertSwitches{}, false, nullptr},
        {"some lack it", {provinceWithId(1), withGeometry(provinceWithId(2)), sea}, ConvertSwitches{}, true,
         "gd5.derived"},
        {"some lack it, derivation off", {provinceWithId(1), provinceWithId(2), sea}, off, false, "gd5.nogeometry"},
    };
    for (const Case& c : cases) {
        Report report;
        const Gd5Geometry geometry = completeProvinceGeometry(c.provinces, kColumns, 3, 2, c.switches, report);
        EXPECT_EQ(geometry.derived, c.derived) << c.what;
        EXPECT_EQ(geometry.sea, std::set<std::uint32_t>{3}) << c.what;
        EXPECT_EQ(geometry.coastal, (std::set<std::uint32_t>{1, 2})) << c.what;
        const AdjacencyMap adjacency = {{1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}};
        EXPECT_EQ(geometry.coastAdjacency, adjacency) << c.what;
        if (c.derived) {
            const CenterMap centers = {{1, {0, 1}}, {2, {1, 1}}, {3, {2, 1}}};
            EXPECT_EQ(geometry.derivedCenters, centers) << c.what;
        } else {
            EXPECT_TRUE(geometry.derivedCenters.empty()) << c.what;
        }
        ASSERT_EQ(report.diagnostics.size(), c.code ? 1u : 0u) << c.what;
        if (c.code) {
            EXPECT_EQ(report.diagnostics[0].code, c.code) << c.what;
        }
    }
}

TEST(Gd5Geometry, DiagnosticMessages) {
    ConvertSwitches off;
    off.derive_geometry = 0;
    Report report;
    // Both runs write into one report, so the warning from the run with derivation off comes first
    // and the info from the derived run second.
    completeProvinceGeometry({provinceWithId(1), provinceWithId(2)}, kColumns, 3, 2, off, report);
    completeProvinceGeometry({provinceWithId(1), provinceWithId(2)}, kColumns, 3, 2, ConvertSwitches{}, report);
    ASSERT_EQ(report.diagnostics.size(), 2u);
    EXPECT_EQ(report.diagnostics[0].severity, kWarning);
    EXPECT_EQ(report.diagnostics[0].message,
              "province neighbours and centres are missing and derivation is switched off; GD5 will not be able to "
              "move units on this map");
    EXPECT_EQ(report.diagnostics[1].severity, kInfo);
    EXPECT_EQ(report.diagnostics[1].message,
              "computed province adjacency and centres from the province raster, because Open Doctrines derives "
              "both at load rather than storing them");
}

// With no pixels, or 3 pixels against a 3 x 2 size of 6, nothing is derived and no diagnostic is
// raised. The province is then written with [0,0], [] and false.
TEST(Gd5Geometry, NothingToDeriveFrom) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> pixels;
        std::int32_t width, height;
    };
    const Case cases[] = {
        {"no pixels", {}, 3, 2},
        {"inconsistent raster", {1, 2, 3}, 3, 2},
    };
    for (const Case& c : cases) {
        Report report;
        const Gd5Geometry geometry =
            completeProvinceGeometry({provinceWithId(1)}, c.pixels, c.width, c.height, ConvertSwitches{}, report);
        EXPECT_FALSE(geometry.derived) << c.what;
        EXPECT_TRUE(geometry.coastAdjacency.empty()) << c.what;
        EXPECT_TRUE(geometry.derivedCenters.empty()) << c.what;
        EXPECT_TRUE(report.diagnostics.empty()) << c.what;
        const Gd5ProvinceTables tables = buildGd5Provinces({provinceWithId(1)}, geometry, {}, {});
        EXPECT_EQ(tables.mapData["(1, 0, 0)"]["center"].dump(), "[0,0]") << c.what;
        EXPECT_EQ(tables.mapData["(1, 0, 0)"]["neighbors"].dump(), "[]") << c.what;
        EXPECT_EQ(tables.mapData["(1, 0, 0)"]["is_coastal"], false) << c.what;
    }
}

// The writer's phases in their order, on a map whose water Open Doctrines
// left unpainted.
TEST(Gd5Geometry, InventedSeasGetDerivedGeometryAndCoasts) {
    // Land 7 owns the first column; the rest is water, which reaches the
    // land's west side across the seam. Land 7 has its own geometry.
    World world;
    world.raster.width = 4;
    world.raster.height = 2;
    world.raster.pixels = {7, 0, 0, 0, 7, 0, 0, 0};
    Province land = withGeometry(provinceWithId(7));
    land.center = {0, 0};
    land.owner = "ROM";
    world.provinces = {land};
    world.nations = {nation("ROM", "Rome", 0x112233)};

    // The unpainted water, pixel value 0, is given the new province id 8.
    SeaSynthesis synthesis = synthesizeSeaProvinces(world, ConvertSwitches{});
    ASSERT_EQ(synthesis.synthesizedIds, std::vector<std::int64_t>{8});
    Report report;
    // The in-use provinces and pixels include sea 8, which has no geometry, so derivation runs and
    // raises gd5.derived.
    const Gd5Geometry geometry =
        completeProvinceGeometry(inUseProvinces(world, synthesis), inUsePixels(world, synthesis),
                                 world.raster.width, world.raster.height, ConvertSwitches{}, report);
    // The second diagnostic, gd5.ocean, is raised here. Afterwards the sea is written with terrain
    // coastal_sea.
    markCoastalSea(synthesis, world, geometry.coastAdjacency, geometry.sea, report);
    const Gd5ProvinceTables tables =
        buildGd5Provinces(inUseProvinces(world, synthesis), geometry, {{"ROM", "Rome"}}, world);

    ASSERT_EQ(report.diagnostics.size(), 2u);
    EXPECT_EQ(report.diagnostics[0].code, "gd5.derived");
    EXPECT_EQ(report.diagnostics[1].code, "gd5.ocean");
    EXPECT_EQ(geometry.coastal, std::set<std::uint32_t>{7});
    ASSERT_EQ(tables.mapData.size(), 2u);
    EXPECT_EQ(tables.mapData.begin().key(), "(7, 0, 0)");
    // Own geometry and own coastal flag stay.
    EXPECT_EQ(tables.mapData["(7, 0, 0)"]["neighbors"].dump(), "[]");
    EXPECT_EQ(tables.mapData["(7, 0, 0)"]["is_coastal"], false);
    // Sea 8 gets its centre [2,1] and neighbour [7] from derivation. Having no owner, it is
    // written as Ocean. A sea has no political colour, so only 7's colour is in the table, and
    // with no cores anywhere the cores table is empty.
    EXPECT_EQ(tables.mapData["(8, 0, 0)"].dump(),
              R"j({"id":8,"terrain":"coastal_sea","is_coastal":false,"center":[2,1],"neighbors":[7],)j"
              R"j("owner":"Ocean","cores":[],"units":[],"building_queue":[],"unit_queue":[],"orders":[],)j"
              R"j("buildings":[],"resources":{},"json_key":"(8, 0, 0)","map_color":[8,0,0]})j");
    const std::map<std::uint32_t, std::uint32_t> political = {{7, 0x112233}};
    EXPECT_EQ(tables.political, political);
    EXPECT_TRUE(tables.cores.empty());
}

}  // namespace
}  // namespace zelvarin

namespace zelvarin {
namespace {

// Keeps the messages of one code, in report order.
std::vector<std::string> messagesOf(const Report& report, const std::string& code) {
    std::vector<std::string> out;
    for (const Diagnostic& d : report.diagnostics) {
        if (d.code == code) out.push_back(d.message);
    }
    return out;
}

// One gd5.idcollision warning is raised per shared key. It lists the distinct ids in first-seen
// order, joined by commas and a final "and". The same id twice is no collision, and a repeated 7
// is listed once. -1 and 2^24-1 share the low bits 0xFFFFFF, giving key (255, 255, 255).
TEST(Gd5SharedKeys, ProvincesGd5CannotHoldApartAreNamed) {
    const std::int64_t above = std::int64_t{1} << 24;
    struct Case {
        const char* what;
        std::vector<std::int64_t> ids;
        std::vector<std::string> messages;
    };
    const auto message = [](const std::string& list, const std::string& key) {
        return "provinces " + list + " share the GD5 key " + key +
               ", because GD5 keeps only the low 24 bits of a province id; only the last of them is written";
    };
    const std::vector<Case> cases = {
        {"distinct keys", {1, 2, 3, above - 1}, {}},
        {"the same id twice", {5, 5}, {}},
        {"two pairs",
         {1, 2, above + 1, 3, 2 * above + 2},
         {message("1 and 16777217", "(1, 0, 0)"), message("2 and 33554434", "(2, 0, 0)")}},
        {"three and a repeat", {7, above + 7, 7, 2 * above + 7}, {message("7, 16777223 and 33554439", "(7, 0, 0)")}},
        {"negative id", {-1, above - 1}, {message("-1 and 16777215", "(255, 255, 255)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Province> provinces;
        for (std::int64_t id : c.ids) provinces.push_back(provinceWithId(id));
        Report report;
        addSharedKeyWarnings(provinces, report);
        EXPECT_EQ(messagesOf(report, "gd5.idcollision"), c.messages);
        EXPECT_EQ(report.diagnostics.size(), c.messages.size());
        // worst stays kInfo for an empty report and rises to kWarning with any warning.
        EXPECT_EQ(report.worst, c.messages.empty() ? kInfo : kWarning);
    }
}

}  // namespace
}  // namespace zelvarin
