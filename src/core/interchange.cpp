/*
 * Converts a World to and from the JSON interchange document. worldToJson writes the scalars, the
 * date, an origin name, a raster summary (size, pixel count and digest, not the pixels) and one
 * array each of provinces, nations, events and scripts through the per-item ...ToJson helpers;
 * WorldJsonParts decides whether provinces, their extras and the sidecar go in. worldFromJson
 * reads the same members back through the ...FromJson helpers, using the default named at each
 * read when a member is missing, and appends the lists to whatever the World already holds.
 * Pixels, flag bytes and blob bytes are written only as counts and are never read back.
 */
#include "core/interchange.h"

#include <string>
#include <utility>

#include "core/json_object.h"
#include "core/json_read.h"
#include "core/text.h"

namespace zelvarin {
namespace {

// The inverse of originName for the two known formats. Any other text, including the "unknown"
// that originName writes for an unlisted value, gives kFormatUnknown, so such an origin reads back
// as kFormatUnknown.
std::int32_t originFromName(const std::string& name) {
    if (name == "odmap") return kFormatOdmap;
    if (name == "gd5") return kFormatGd5;
    return kFormatUnknown;
}

// null, {} and [] are not written; any other value (an empty text too) is.
bool worthWriting(const Json& value) { return !value.empty(); }

Json int64Array(const std::vector<std::int64_t>& ids) {
    Json out = Json::array();
    for (const std::int64_t id : ids) out.push_back(id);
    return out;
}

// Only flags that are set become members, so a partner with none set yields {} and nationToJson
// leaves it out. Reading defaults each absent flag to false, so set flags survive a round trip but
// such a partner disappears. For example, ally and truce give {"ally":true,"truce":true}.
Json relationToJson(const RelationFlags& r) {
    Json out = Json::object();
    if (r.ally) out["ally"] = true;
    if (r.non_aggression) out["non_aggression"] = true;
    if (r.guarantee) out["guarantee"] = true;
    if (r.truce) out["truce"] = true;
    if (r.at_war) out["at_war"] = true;
    return out;
}

// Colour is written as hex text through formatHexColor, and flag_bytes only as its length, which
// nationFromJson does not read back. Flag, claims, relations and extra are written only when they
// hold something; the other fields are always written.
Json nationToJson(const Nation& n) {
    Json out = Json::object();
    out["key"] = n.key;
    out["name"] = n.name;
    out["adjective"] = n.adjective;
    out["color"] = formatHexColor(n.color);
    out["treasury"] = n.treasury;
    out["leader_name"] = n.leader_name;
    out["leader_title"] = n.leader_title;
    out["playable"] = n.playable;
    if (!n.flag.empty()) out["flag"] = n.flag;
    out["flag_bytes"] = static_cast<std::uint64_t>(n.flag_bytes.size());
    if (!n.claims.empty()) out["claims"] = int64Array(n.claims);
    Json relations = Json::object();
    for (const auto& [partner, flags] : n.relations) {
        Json entry = relationToJson(flags);
        if (!entry.empty()) appendNewMember(relations, partner, std::move(entry));  // map keys are unique
    }
    if (!relations.empty()) out["relations"] = std::move(relations);
    if (worthWriting(n.extra)) out["extra"] = n.extra;
    return out;
}

// Conditions and actions are written as arrays even when empty, and each condition always has all
// five members. An action's params is left out when null, {} or [], and eventFromJson then reads
// it back as {}.
Json eventToJson(const Event& e) {
    Json out = Json::object();
    out["name"] = e.name;
    out["owner"] = e.owner;
    out["trigger"] = e.trigger;
    out["fire_once"] = e.fire_once;
    Json conditions = Json::array();
    for (const Condition& c : e.conditions) {
        Json entry = Json::object();
        entry["kind"] = c.kind;
        entry["op"] = c.op;
        entry["value"] = c.value;
        entry["subject"] = c.subject;
        entry["chain"] = c.chain;
        conditions.push_back(std::move(entry));
    }
    out["conditions"] = std::move(conditions);
    Json actions = Json::array();
    for (const Action& a : e.actions) {
        Json entry = Json::object();
        entry["kind"] = a.kind;
        entry["target"] = a.target;
        entry["message"] = a.message;
        if (worthWriting(a.params)) entry["params"] = a.params;
        actions.push_back(std::move(entry));
    }
    out["actions"] = std::move(actions);
    return out;
}

Json scriptToJson(const Script& s) {
    Json out = Json::object();
    out["name"] = s.name;
    out["entrypoint"] = s.entrypoint;
    out["text"] = s.text;
    return out;
}

// ---- reading ----

void readIdList(const Json& array, std::vector<std::int64_t>& out) {
    // Appends rather than replaces: the reserve counts what out already holds, and the elements
    // are converted by asInt64 in array order.
    out.reserve(out.size() + array.size());
    for (const Json& element : array) out.push_back(asInt64(element));
}

// Present: copied as it is, of any kind. Absent: an empty object.
Json readCopy(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? Json::object() : *it;
}

// When withExtra is false the extra member is not read at all, and p.extra keeps the value a new
// Province has.
Province provinceFromJson(const Json& e, bool withExtra) {
    Province p;
    p.id = readInt64(e, "id", 0);
    p.name = readString(e, "name", "");
    p.owner = readString(e, "owner", "");
    p.is_sea = readBool(e, "is_sea", false);
    p.is_coastal = readBool(e, "is_coastal", false);
    p.terrain = readString(e, "terrain", "");
    p.population = readInt64(e, "population", 0);
    p.industry = readInt32(e, "industry", 0);
    p.fortification = readInt32(e, "fortification", 0);
    p.port_level = readInt32(e, "port_level", 0);
    const auto center = e.find("center");
    // A center needs an array of at least two elements. Further elements are ignored, and anything
    // shorter leaves has_center false, so no center is written back.
    if (center != e.end() && center->is_array() && center->size() >= 2) {
        p.center.first = asInt32((*center)[0]);
        p.center.second = asInt32((*center)[1]);
        p.has_center = true;
    }
    const auto neighbors = e.find("neighbors");
    // has_neighbors records that the array was present even when empty, so [] comes back as []
    // while an absent member stays absent. Cores carry no such flag, so an empty core list is not
    // written back.
    if (neighbors != e.end() && neighbors->is_array()) {
        readIdList(*neighbors, p.neighbors);
        p.has_neighbors = true;
    }
    const auto cores = e.find("cores");
    if (cores != e.end() && cores->is_array()) {
        p.cores.reserve(cores->size());
        for (const Json& core : *cores) p.cores.push_back(asString(core));
    }
    const auto resources = e.find("resources");
    if (resources != e.end() && resources->is_object()) {
        for (const auto& [name, value] : resources->items()) {
            ResourcePair pair;
            pair.a = readDouble(value, "a", 0.0);
            pair.b = readDouble(value, "b", 0.0);
            p.resources[name] = pair;
        }
    }
    if (withExtra) p.extra = readCopy(e, "extra");
    return p;
}

// Defaults for a missing member: playable true, treasury 0.0, colour text #808080, every relation
// flag false, and extra {} through readCopy.
Nation nationFromJson(const Json& e) {
    Nation n;
    n.key = readString(e, "key", "");
    n.name = readString(e, "name", "");
    n.adjective = readString(e, "adjective", "");
    n.color = 0;  // a colour text that does not parse gives 0
    parseHexColor(readString(e, "color", "#808080"), n.color);
    n.treasury = readDouble(e, "treasury", 0.0);
    n.leader_name = readString(e, "leader_name", "");
    n.leader_title = readString(e, "leader_title", "");
    n.playable = readBool(e, "playable", true);
    n.flag = readString(e, "flag", "");
    const auto claims = e.find("claims");
    if (claims != e.end() && claims->is_array()) readIdList(*claims, n.claims);
    const auto relations = e.find("relations");
    if (relations != e.end() && relations->is_object()) {
        for (const auto& [partner, value] : relations->items()) {
            RelationFlags r;
            r.ally = readBool(value, "ally", false);
            r.non_aggression = readBool(value, "non_aggression", false);
            r.guarantee = readBool(value, "guarantee", false);
            r.truce = readBool(value, "truce", false);
            r.at_war = readBool(value, "at_war", false);
            n.relations[partner] = r;
        }
    }
    n.extra = readCopy(e, "extra");
    return n;
}

// Missing members default to trigger "both" and fire_once true, and each condition's chain to
// "AND"; other texts default to empty.
Event eventFromJson(const Json& e) {
    Event ev;
    ev.name = readString(e, "name", "");
    ev.owner = readString(e, "owner", "");
    ev.trigger = readString(e, "trigger", "both");
    ev.fire_once = readBool(e, "fire_once", true);
    const auto conditions = e.find("conditions");
    if (conditions != e.end() && conditions->is_array()) {
        ev.conditions.reserve(conditions->size());
        for (const Json& c : *conditions) {
            Condition cond;
            cond.kind = readString(c, "kind", "");
            cond.op = readString(c, "op", "");
            cond.value = readString(c, "value", "");
            cond.subject = readString(c, "subject", "");
            cond.chain = readString(c, "chain", "AND");
            ev.conditions.push_back(std::move(cond));
        }
    }
    const auto actions = e.find("actions");
    if (actions != e.end() && actions->is_array()) {
        ev.actions.reserve(actions->size());
        for (const Json& a : *actions) {
            Action act;
            act.kind = readString(a, "kind", "");
            act.target = readString(a, "target", "");
            act.message = readString(a, "message", "");
            act.params = readCopy(a, "params");
            ev.actions.push_back(std::move(act));
        }
    }
    return ev;
}

Script scriptFromJson(const Json& e) {
    Script s;
    s.name = readString(e, "name", "");
    s.text = readString(e, "text", "");
    s.entrypoint = readBool(e, "entrypoint", false);
    return s;
}

// A null result makes worldFromJson skip that list; it comes from findMemberOfKind when it finds
// no array member under key.
const Json* arrayMember(const Json& object, const char* key) {
    return findMemberOfKind(object, key, Json::value_t::array);
}

}  // namespace

Json provinceToJson(const Province& p, bool withExtra) {
    Json out = reservedObject(15);  // every member below
    out["id"] = p.id;
    out["name"] = p.name;
    out["owner"] = p.owner;
    out["is_sea"] = p.is_sea;
    out["is_coastal"] = p.is_coastal;
    out["terrain"] = p.terrain;
    out["population"] = p.population;
    out["industry"] = p.industry;
    out["fortification"] = p.fortification;
    out["port_level"] = p.port_level;
    // Written as a two-element [x, y] array only when has_center is set; provinceFromJson needs
    // exactly such an array to set the flag again.
    if (p.has_center) out["center"] = Json::array({p.center.first, p.center.second});
    if (p.has_neighbors) out["neighbors"] = int64Array(p.neighbors);
    if (!p.cores.empty()) {
        Json cores = Json::array();
        for (const std::string& core : p.cores) cores.push_back(core);
        out["cores"] = std::move(cores);
    }
    if (!p.resources.empty()) {
        Json resources = Json::object();
        for (const auto& [name, pair] : p.resources) {
            Json entry = Json::object();
            entry["a"] = pair.a;
            entry["b"] = pair.b;
            appendNewMember(resources, name, std::move(entry));  // map keys are unique
        }
        out["resources"] = std::move(resources);
    }
    // With withExtra false a non-empty extra is written as null, so the key shows the province had
    // extra data without carrying its contents.
    if (worthWriting(p.extra)) out["extra"] = withExtra ? p.extra : Json();
    return out;
}

const char* originName(std::int32_t origin) {
    switch (origin) {
        case kFormatOdmap: return "odmap";
        case kFormatGd5: return "gd5";
        default: return "unknown";
    }
}

// 64-bit FNV-1a. Each pixel's four bytes are fed from the lowest to the highest, so the digest
// does not depend on the host's byte order. A raster without pixels gives the offset basis
// 0xcbf29ce484222325 unchanged.
std::uint64_t rasterDigest(const Raster& raster) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint32_t pixel : raster.pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xffU;
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

// The document always holds every member up to scripts; provinces is an empty array when
// parts.provinces is off. sidecar and sidecar_blobs appear only with parts.sidecar, the blobs as
// an object mapping each name to its byte count.
Json worldToJson(const World& world, const WorldJsonParts& parts) {
    Json doc = Json::object();
    doc["schema"] = "zelvarin/world/1";
    doc["name"] = world.name;
    doc["description"] = world.description;
    doc["author"] = world.author;
    doc["license"] = world.license;

    Json date = Json::object();
    date["year"] = world.date.year;
    date["month"] = world.date.month;
    date["day"] = world.date.day;
    date["turn"] = world.date.turn;
    date["ad"] = world.date.ad;
    doc["date"] = std::move(date);

    doc["origin"] = originName(world.origin);

    Json raster = Json::object();
    raster["width"] = world.raster.width;
    raster["height"] = world.raster.height;
    raster["pixels"] = static_cast<std::uint64_t>(world.raster.pixels.size());
    raster["digest"] = rasterDigest(world.raster);
    doc["raster"] = std::move(raster);

    Json provinces = Json::array();
    if (parts.provinces) {
        for (const Province& p : world.provinces) provinces.push_back(provinceToJson(p, parts.provinceExtras));
    }
    doc["provinces"] = std::move(provinces);
    Json nations = Json::array();
    for (const Nation& n : world.nations) nations.push_back(nationToJson(n));
    doc["nations"] = std::move(nations);
    Json events = Json::array();
    for (const Event& e : world.events) events.push_back(eventToJson(e));
    doc["events"] = std::move(events);
    Json scripts = Json::array();
    for (const Script& s : world.scripts) scripts.push_back(scriptToJson(s));
    doc["scripts"] = std::move(scripts);

    if (!parts.sidecar) return doc;
    doc["sidecar"] = world.sidecar;
    // Blob names are unique and already in order: each is appended without
    // the search operator[] would make through every name before it.
    Json blobs = reservedObject(world.sidecar_blobs.size());
    for (const auto& [name, bytes] : world.sidecar_blobs) {
        appendNewMember(blobs, name, static_cast<std::uint64_t>(bytes.size()));
    }
    doc["sidecar_blobs"] = std::move(blobs);
    return doc;
}

// Returns false, with a model.badjson error in report, only when the document is not an object;
// otherwise it returns true however much is missing. Scalars and the date are overwritten, raster
// width and height only when raster is an object. Each list is appended to what world already
// holds, so to get exactly the document's lists, pass a World whose lists are empty. Of parts,
// only provinceExtras is consulted here.
bool worldFromJson(const Json& document, World& world, Report& report, const WorldJsonParts& parts) {
    if (!document.is_object()) {
        addError(report, "model.badjson", "the interchange model must be a JSON object");
        return false;
    }
    world.name = readString(document, "name", "");
    world.description = readString(document, "description", "");
    world.author = readString(document, "author", "");
    world.license = readString(document, "license", "");

    // The date is reset first, so a missing or non-object date leaves MapDate's defaults rather
    // than the previous date. Inside a present date each missing field has its own default: year,
    // month and day 1, turn 0, ad true.
    world.date = MapDate{};
    const auto date = document.find("date");
    if (date != document.end() && date->is_object()) {
        world.date.year = readInt32(*date, "year", 1);
        world.date.month = readInt32(*date, "month", 1);
        world.date.day = readInt32(*date, "day", 1);
        world.date.turn = readInt64(*date, "turn", 0);
        world.date.ad = readBool(*date, "ad", true);
    }

    world.origin = originFromName(readString(document, "origin", "unknown"));

    const auto raster = document.find("raster");
    if (raster != document.end() && raster->is_object()) {
        world.raster.width = readInt32(*raster, "width", 0);
        world.raster.height = readInt32(*raster, "height", 0);
    }

    if (const Json* list = arrayMember(document, "provinces")) {
        world.provinces.reserve(world.provinces.size() + list->size());
        for (const Json& e : *list) world.provinces.push_back(provinceFromJson(e, parts.provinceExtras));
    }
    if (const Json* list = arrayMember(document, "nations")) {
        world.nations.reserve(world.nations.size() + list->size());
        for (const Json& e : *list) world.nations.push_back(nationFromJson(e));
    }
    if (const Json* list = arrayMember(document, "events")) {
        world.events.reserve(world.events.size() + list->size());
        for (const Json& e : *list) world.events.push_back(eventFromJson(e));
    }
    if (const Json* list = arrayMember(document, "scripts")) {
        world.scripts.reserve(world.scripts.size() + list->size());
        for (const Json& e : *list) world.scripts.push_back(scriptFromJson(e));
    }

    // The sidecar is taken as it stands, of any JSON kind, whenever it is present; when it is
    // absent, world.sidecar keeps its previous value.
    const auto sidecar = document.find("sidecar");
    if (sidecar != document.end()) world.sidecar = *sidecar;
    return true;
}

}  // namespace zelvarin
