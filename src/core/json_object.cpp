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
    target.reserve(target.size() + source.size());
    for (auto& member : source) target.emplace_back(member.first, std::move(member.second));
    source.clear();
}

JsonMemberIndex::JsonMemberIndex(const Json& value) {
    if (!value.is_object()) return;
    object_ = &value;
    if (value.size() <= kSmallObject) return;
    members_.reserve(value.size());
    // emplace keeps the first member of a name.
    for (auto it = value.begin(); it != value.end(); ++it) members_.emplace(it.key(), &*it);
}

const Json* JsonMemberIndex::find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    if (object_->size() <= kSmallObject) {
        for (auto it = object_->begin(); it != object_->end(); ++it) {
            if (it.key() == key) return &*it;
        }
        return nullptr;
    }
    const auto it = members_.find(key);
    return it == members_.end() ? nullptr : it->second;
}

std::size_t JsonObjectBuilder::NameHash::operator()(std::size_t position) const {
    return std::hash<std::string_view>{}((*members)[position].first);
}

std::size_t JsonObjectBuilder::NameHash::operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
}

bool JsonObjectBuilder::NameEqual::operator()(std::size_t a, std::size_t b) const {
    return (*members)[a].first == (*members)[b].first;
}

bool JsonObjectBuilder::NameEqual::operator()(std::size_t position, std::string_view name) const {
    return (*members)[position].first == name;
}

bool JsonObjectBuilder::NameEqual::operator()(std::string_view name, std::size_t position) const {
    return (*members)[position].first == name;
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

JsonObjectBuilder::JsonObjectBuilder()
    : own_(std::make_unique<Json>(Json::object())), index_(0, NameHash{}, NameEqual{}) {
    attach(*own_);
}

JsonObjectBuilder::JsonObjectBuilder(Json& object) : index_(0, NameHash{}, NameEqual{}) { attach(object); }

void JsonObjectBuilder::attach(Json& object) {
    object_ = &object;
    members_ = &membersOf(object);
    index_ = decltype(index_)(0, NameHash{members_}, NameEqual{members_});
    indexed_ = 0;
}

Json JsonObjectBuilder::take() {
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
    const std::size_t size = members_->size();
    if (indexed_ == size) return;
    if (indexed_ == 0) index_.reserve(size);
    // insert keeps the position already held for a name: the first member.
    for (; indexed_ < size; ++indexed_) index_.insert(indexed_);
}

Json* JsonObjectBuilder::find(std::string_view key) {
    if (members_->size() <= kSmallObject && indexed_ == 0) {
        for (auto& member : *members_) {
            if (member.first == key) return &member.second;
        }
        return nullptr;
    }
    catchUp();
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &(*members_)[*it].second;
}

Json& JsonObjectBuilder::operator[](std::string key) {
    if (Json* found = find(key)) return *found;
    return appendMember(*members_, std::move(key), Json());
}

}  // namespace zelvarin
