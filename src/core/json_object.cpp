/*
 * Backs the helpers of json_object.h: appending members without the vector's copying growth,
 * reserving room, and moving members between objects. It also holds the open-addressed table of
 * name hashes and positions that JsonMemberIndex (an object no longer changed) and
 * JsonObjectBuilder (an object being filled) consult once an object has more than kSmallObject
 * members. The table stores no names: each probe compares against the members vector, so every
 * stored position must still name the same member.
 */
#include "core/json_object.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace zelvarin {

namespace {

// Up to this many members an object is searched member by member: cheaper
// than an index, and most objects never grow past it.
constexpr std::size_t kSmallObject = 8;

using Members = Json::object_t::Container;

// Appends a member. A member is a pair with a constant name, which the
// vector cannot move when it grows: it would copy every value before the
// new one, each a whole tree for an object of provinces. Growing here moves
// the values and copies only the names.
Json& appendMember(Members& members, std::string key, Json value) {
    // Capacity doubles, starting from at least 4 (0 becomes 4, 4 becomes 8); after the swap, the
    // old vector of moved-from values is freed when `grown` goes out of scope.
    if (members.size() == members.capacity()) {
        Members grown;
        grown.reserve(std::max<std::size_t>(2 * members.capacity(), 4));
        for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
        members.swap(grown);
    }
    members.emplace_back(std::move(key), std::move(value));
    return members.back().second;
}

}  // namespace

void appendNewMember(Json& object, std::string key, Json value) {
    // No search for an existing name; get_ref throws the library's type error when `object` is not
    // an object.
    appendMember(static_cast<Members&>(object.get_ref<Json::object_t&>()), std::move(key), std::move(value));
}

Json reservedObject(std::size_t members) {
    Json object = Json::object();
    static_cast<Members&>(object.get_ref<Json::object_t&>()).reserve(members);
    return object;
}

void moveMembers(Json& from, Json& object) {
    if (object.is_null()) object = Json::object();
    auto& source = static_cast<Members&>(from.get_ref<Json::object_t&>());
    auto& target = static_cast<Members&>(object.get_ref<Json::object_t&>());
    // One reservation for both sets of members, so the loop below never reallocates.
    target.reserve(target.size() + source.size());
    for (auto& member : source) target.emplace_back(member.first, std::move(member.second));
    // clear keeps the capacity, so `from` can be filled again without allocating.
    source.clear();
}

namespace {

std::size_t hashOfName(std::string_view name) { return std::hash<std::string_view>{}(name); }

const Members& membersOfObject(const Json& object) {
    return static_cast<const Members&>(object.get_ref<const Json::object_t&>());
}

}  // namespace

void JsonMemberPositions::grow(std::size_t slots) {
    // Rehashes each occupied slot into a fresh table of `slots` slots, which must be a power of
    // two for the mask: with 16 slots the mask is 15, so hash 37 starts at slot 5 and moves on to
    // slot 6 if 5 is taken.
    std::vector<Slot> old(slots, Slot{});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == npos) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].position != npos) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

void JsonMemberPositions::reserve(std::size_t members) {
    // The smallest power of two from 16 that is at least twice `members`: 20 members need 40, so
    // 16 goes to 32 and then 64.
    std::size_t slots = 16;
    while (slots < 2 * members) slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

void JsonMemberPositions::clear() {
    if (used_ == 0) return;
    // Emptying costs the size of the table: a table far larger than what
    // it held goes, so that clearing stays linear in the members added.
    if (slots_.size() > 8 * used_) {
        // For example, 1024 slots that held 10 entries are dropped, and the next add starts again
        // at 16.
        slots_ = std::vector<Slot>();
    } else {
        std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    used_ = 0;
}

void JsonMemberPositions::add(const Members& members, std::size_t position) {
    // Growing before the insert keeps the table at most half full, which guarantees an empty slot
    // so that every probe loop ends.
    if (2 * (used_ + 1) > slots_.size()) grow(std::max<std::size_t>(16, 2 * slots_.size()));
    const std::string& name = members[position].first;
    const std::size_t hash = hashOfName(name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at].position != npos; at = (at + 1) & mask) {
        // A name already present keeps its first position, and used_ does not change.
        if (slots_[at].hash == hash && members[slots_[at].position].first == name) return;
    }
    slots_[at] = Slot{hash, position};
    ++used_;
}

std::size_t JsonMemberPositions::find(const Members& members, std::string_view name) const {
    // Returns before probing a table that may have no slots at all.
    if (used_ == 0) return npos;
    const std::size_t hash = hashOfName(name);
    const std::size_t mask = slots_.size() - 1;
    // The probe stops at the first empty slot; entries are never removed one by one, so no gap can
    // hide an entry that lies further on.
    for (std::size_t at = hash & mask; slots_[at].position != npos; at = (at + 1) & mask) {
        if (slots_[at].hash == hash && members[slots_[at].position].first == name) return slots_[at].position;
    }
    return npos;
}

JsonMemberIndex::JsonMemberIndex(const Json& value) {
    if (!value.is_object()) return;
    object_ = &value;
    // Small objects get no table, and find scans them instead.
    if (value.size() <= kSmallObject) return;
    const Members& members = membersOfObject(value);
    positions_.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) positions_.add(members, i);
}

const Json* JsonMemberIndex::find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    const Members& members = membersOfObject(*object_);
    // This is the constructor's own threshold, and the object is unchanged, so positions_ exists
    // exactly when this branch is not taken.
    if (members.size() <= kSmallObject) {
        for (const auto& member : members) {
            if (member.first == key) return &member.second;
        }
        return nullptr;
    }
    const std::size_t at = positions_.find(members, key);
    return at == JsonMemberPositions::npos ? nullptr : &members[at].second;
}

void requireMembersCanBeAdded(const Json& value) {
    if (!value.is_null() && !value.is_object()) {
        throw Json::type_error::create(
            305, "cannot use operator[] with a string argument with " + std::string(value.type_name()), &value);
    }
}

namespace {

Json::object_t::Container& membersOf(Json& object) {
    requireMembersCanBeAdded(object);
    if (object.is_null()) object = Json::object();
    return static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
}

}  // namespace

// The object lives on the heap, so object_ and members_ keep pointing at it even if the builder
// itself is moved.
JsonObjectBuilder::JsonObjectBuilder() : own_(std::make_unique<Json>(Json::object())) { attach(*own_); }

JsonObjectBuilder::JsonObjectBuilder(Json& object) { attach(object); }

// The object may already hold members; catchUp indexes them at the first lookup that needs the
// table.
void JsonObjectBuilder::attach(Json& object) {
    object_ = &object;
    members_ = &membersOf(object);
    index_.clear();
    indexed_ = 0;
}

Json JsonObjectBuilder::take() {
    // Puts an empty object back at the same address and reattaches, because members_ still
    // referred to the storage that was moved out.
    Json taken = std::move(*object_);
    *object_ = Json::object();
    attach(*object_);
    return taken;
}

void JsonObjectBuilder::clear() {
    members_->clear();
    index_.clear();
    indexed_ = 0;
}

void JsonObjectBuilder::catchUp() {
    // Indexes only the members appended since the last call, whether they came through operator[]
    // or by other means.
    const std::size_t size = members_->size();
    if (indexed_ == size) return;
    if (indexed_ == 0) index_.reserve(size);
    // add keeps the position already held for a name: the first member.
    for (; indexed_ < size; ++indexed_) index_.add(*members_, indexed_);
}

Json* JsonObjectBuilder::find(std::string_view key) {
    // Once anything has been indexed, lookups stay on the table; the 9th member's lookup indexes
    // all 9 members in one go.
    if (members_->size() <= kSmallObject && indexed_ == 0) {
        for (auto& member : *members_) {
            if (member.first == key) return &member.second;
        }
        return nullptr;
    }
    catchUp();
    const std::size_t at = index_.find(*members_, key);
    return at == JsonMemberPositions::npos ? nullptr : &(*members_)[at].second;
}

Json& JsonObjectBuilder::operator[](std::string key) {
    if (Json* found = find(key)) return *found;
    // A growth of the vector moves every value, so references returned by earlier calls are
    // invalid afterwards.
    return appendMember(*members_, std::move(key), Json());
}

}  // namespace zelvarin
