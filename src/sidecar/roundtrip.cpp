#include "sidecar/roundtrip.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/interchange.h"
#include "core/json_object.h"
#include "core/json_read.h"
#include "sidecar/sidecar_document.h"

namespace zelvarin {

namespace {

bool isEmptyReference(const Json& value) {
    if (value.is_null()) return true;
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return value.empty();
    return false;
}

// An owner or a target that is the empty text names no nation: that is a
// value of its own, which a nation taking the province or the action after
// the trip changes.
bool isNoNation(const std::string& member, const Json& value) {
    return (member == "owner" || member == "target") && value.is_string() &&
           value.get_ref<const std::string&>().empty();
}

bool isNaN(const Json& value) { return value.is_number_float() && std::isnan(value.get<double>()); }

// The carried source, when World.sidecar[outer] is an object holding inner.
const Json* carriedSource(const Json& sidecar, const char* outer, const char* inner) {
    if (!sidecar.is_object()) return nullptr;
    const auto o = sidecar.find(outer);
    if (o == sidecar.end() || !o->is_object()) return nullptr;
    const auto i = o->find(inner);
    return i == o->end() ? nullptr : &*i;
}

void eraseFirst(Json& object, const char* key) {
    const auto it = object.find(key);
    if (it != object.end()) object.erase(it);
}

// The source files the sidecar carried, as the view holds them.
Json carriedView(const World& world) {
    Json carried = Json::object();
    if (const Json* files = carriedSource(world.sidecar, "od", "files")) carried["od_files"] = *files;
    if (const Json* ships = carriedSource(world.sidecar, "od", "ships")) carried["od_ships"] = *ships;
    if (const Json* meta = carriedSource(world.sidecar, "gd5", "meta")) carried["gd5_meta"] = *meta;
    return carried;
}

// One element of the view's "provinces".
Json provinceView(const Province& province) {
    Json view = provinceToJson(province, true);
    eraseFirst(view, "is_coastal");
    eraseFirst(view, "center");
    eraseFirst(view, "neighbors");
    return view;
}

// The view with an empty "provinces", its members in the same order. The
// sidecar is never copied in, so there is nothing to erase.
Json viewWithoutProvinces(const World& world) {
    WorldJsonParts parts;
    parts.provinces = false;
    parts.sidecar = false;
    Json view = worldToJson(world, parts);
    Json blobs = reservedObject(world.sidecar_blobs.size());
    for (const auto& [name, bytes] : world.sidecar_blobs) {
        if (name != kGapMaskBlob) appendNewMember(blobs, name, static_cast<std::uint64_t>(bytes.size()));
    }
    view["sidecar_blobs"] = std::move(blobs);
    view["carried"] = carriedView(world);
    return view;
}

// diffJson of the two views' "provinces".
bool diffProvinceViews(const std::vector<Province>& reference, const std::vector<Province>& candidate,
                       std::string& difference) {
    if (reference.empty()) return true;
    if (candidate.size() != reference.size()) {
        difference = "list length changed";
        return false;
    }
    for (std::size_t i = 0; i < reference.size(); ++i) {
        std::string inner;
        if (!diffJson(provinceView(reference[i]), provinceView(candidate[i]), inner)) {
            difference = "[" + std::to_string(i) + "]" + (inner.empty() ? "" : " -> " + inner);
            return false;
        }
    }
    return true;
}

}  // namespace

Json roundtripView(const World& world) {
    Json view = worldToJson(world);
    eraseFirst(view, "sidecar");
    // The gap mask is the Open Doctrines writer's own, made anew by every
    // write from the pixels it fills then; it is no part of the map.
    if (const auto blobs = view.find("sidecar_blobs"); blobs != view.end() && blobs->is_object()) {
        eraseFirst(*blobs, kGapMaskBlob);
    }
    for (Json& province : view["provinces"]) {
        eraseFirst(province, "is_coastal");
        eraseFirst(province, "center");
        eraseFirst(province, "neighbors");
    }
    view["carried"] = carriedView(world);
    return view;
}

bool diffJson(const Json& reference, const Json& candidate, std::string& difference) {
    if (isEmptyReference(reference)) return true;
    if (reference.is_object()) {
        if (!candidate.is_object()) {
            difference = "type changed";
            return false;
        }
        const JsonMemberIndex others(candidate);
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            const Json* other = others.find(it.key());
            if (other == nullptr) {
                difference = it.key() + " went missing";
                return false;
            }
            if (isNoNation(it.key(), it.value()) && !(other->is_null() || *other == "")) {
                difference = it.key() + " -> value changed";
                return false;
            }
            std::string inner;
            if (!diffJson(it.value(), *other, inner)) {
                difference = inner.empty() ? it.key() : it.key() + " -> " + inner;
                return false;
            }
        }
        return true;
    }
    if (reference.is_array()) {
        if (!candidate.is_array() || candidate.size() != reference.size()) {
            difference = "list length changed";
            return false;
        }
        for (std::size_t i = 0; i < reference.size(); ++i) {
            std::string inner;
            if (!diffJson(reference[i], candidate[i], inner)) {
                difference = "[" + std::to_string(i) + "]" + (inner.empty() ? "" : " -> " + inner);
                return false;
            }
        }
        return true;
    }
    if ((isNaN(reference) && candidate.is_number()) || (isNaN(candidate) && reference.is_number())) return true;
    if (reference == candidate) return true;
    difference = "value changed";
    return false;
}

bool diffRoundtripViews(const World& reference, const World& candidate, std::string& difference,
                        const char* section) {
    const Json mine = viewWithoutProvinces(reference);
    const Json theirs = viewWithoutProvinces(candidate);
    const auto diffMember = [&](const std::string& name, const Json& value, const Json& other, std::string& inner) {
        return name == "provinces" ? diffProvinceViews(reference.provinces, candidate.provinces, inner)
                                   : diffJson(value, other, inner);
    };
    if (section != nullptr) {
        const Json* value = findMember(mine, section);
        const Json* other = findMember(theirs, section);
        return value == nullptr || other == nullptr || diffMember(section, *value, *other, difference);
    }
    // As diffJson walks the two objects; no member at this level is an
    // owner or a target.
    const JsonMemberIndex others(theirs);
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        const Json* other = others.find(it.key());
        if (other == nullptr) {
            difference = it.key() + " went missing";
            return false;
        }
        std::string inner;
        if (!diffMember(it.key(), it.value(), *other, inner)) {
            difference = inner.empty() ? it.key() : it.key() + " -> " + inner;
            return false;
        }
    }
    return true;
}

}  // namespace zelvarin
