#pragma once
// Large JSON objects, built and searched in time linear in their members.
//
// The ordered Json object finds a member by comparing its name with every
// member before it (find, contains, operator[], emplace): harmless for a
// handful of members, quadratic for an object with one member per province
// or per nation. Every loop that fills or searches such an object goes
// through one of these instead.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace zelvarin {

// Appends a member without looking for one of the same name. The caller
// guarantees that `object` is an object and has no member `key` yet (the
// members of a parsed or built object are unique, so copying some of them
// into a new object needs no check).
void appendNewMember(Json& object, std::string key, Json value);

// Throws the JSON library's type error 305, as operator[] with a name
// would, unless members can be added to `value`: it is an object, or null
// (which becomes one).
void requireMembersCanBeAdded(const Json& value);

// An empty object with room for `members` members. Objects built member by
// member grow by copying: a member's name is constant, so the vector that
// holds them copies every value (each a whole tree) whenever it grows.
// Objects built per province start with room for all their members.
Json reservedObject(std::size_t members);

// Moves the members of `from` to the end of `object` (an object, or null
// which becomes one) in one allocation, as they are: the caller guarantees
// that no name of `from` is in `object` yet. `from` is left empty, with its
// room kept, to be filled again.
void moveMembers(Json& from, Json& object);

// The position of the first member of each name of an object, in a flat
// open-addressed table: no allocation per member, and no division per
// lookup. Holds positions only; the names are read from the members.
class JsonMemberPositions {
public:
    using Members = Json::object_t::Container;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Adds `position` unless a member of its name is in already (the first
    // of a name stays).
    void add(const Members& members, std::size_t position);
    // The position of the first member called `name`, or npos.
    std::size_t find(const Members& members, std::string_view name) const;
    void reserve(std::size_t members);
    // Empties the table, keeping its room unless it is far larger than
    // what it held.
    void clear();

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t position = npos;  // npos: empty
    };
    void grow(std::size_t slots);

    std::vector<Slot> slots_;  // a power of two of them, at most half full
    std::size_t used_ = 0;
};

// The members of an object that is no longer changed, by name: find
// answers the first member of a name, as the object's own find does. Not an
// object: no members. A small object is searched as it is. The object must
// outlive the index and stay as it is.
class JsonMemberIndex {
public:
    explicit JsonMemberIndex(const Json& value);
    const Json* find(std::string_view key) const;

private:
    const Json* object_ = nullptr;  // an object, or nullptr
    JsonMemberPositions positions_;  // when it is large
};

// Fills one object in place, member by member, with operator[]'s meaning: a
// new name is appended (as null), a name already there keeps its first
// place and its value can be replaced. Members appended to the object by
// other means between two calls are seen too. Small objects are searched
// as they are; from a few members on, an index of the names answers.
//
// A builder either fills an object of its own, handed over by take(), or an
// object the caller holds, which must then stay where it is while the
// builder is in use (its members may move as it grows, its address not).
class JsonObjectBuilder {
public:
    // A new empty object of its own.
    JsonObjectBuilder();
    // `object` as it stands: null becomes an empty object; any other kind
    // but an object throws the JSON library's type error 305, as operator[]
    // with a name would.
    explicit JsonObjectBuilder(Json& object);

    Json& operator[](std::string key);
    // The first member called `key`, or nullptr.
    Json* find(std::string_view key);
    bool contains(std::string_view key) { return find(key) != nullptr; }
    bool empty() const { return members_->empty(); }
    std::size_t size() const { return members_->size(); }
    // The object built so far; the builder starts again from an empty one.
    Json take();
    // Empties the object and its index, keeping their room for the next one.
    void clear();

private:
    using Members = Json::object_t::Container;

    void attach(Json& object);
    void catchUp();

    std::unique_ptr<Json> own_;  // the object when the builder holds its own
    Json* object_;
    Members* members_;
    // Positions of the first member of each name, once the object is large.
    JsonMemberPositions index_;
    std::size_t indexed_ = 0;  // members_[0, indexed_) are in index_
};

}  // namespace zelvarin
