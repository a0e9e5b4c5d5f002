#pragma once
// The one JSON type of the library: members keep their insertion order, and
// that order is the output order.
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

// Freeing a value allocates nothing. The JSON library frees a nested value by
// moving its descendants onto a std::vector it allocates for the purpose, so
// every object or array with members asked for memory as it died, and a
// failed allocation there (std::bad_alloc in a destructor) ended the process
// through std::terminate. This walks the tree depth first instead and keeps
// its way back up inside the values themselves: a container entered has just
// lost its last member, so it has room for one more, and that room holds the
// container entered before it. No member is destroyed while it still has
// members of its own, so destruction never nests, however deep the tree.
// Every other kind is freed as the library frees it. This reaches into the
// library's private members (m_type, m_value and the union's pointers, as in
// release 3.11): a release that renames them fails to build here rather than
// run wrong, and the allocation-failure test notices one whose destructor no
// longer comes through this function. Every file that uses the JSON type
// must see this function before it frees a value, so the library includes
// this header, never <nlohmann/json.hpp> itself.
template <>
inline void nlohmann::ordered_json::json_value::destroy(value_t t) {
    using Value = nlohmann::ordered_json;
    const auto hasMembers = [](const Value& value) {
        return (value.m_type == value_t::array && value.m_value.array != nullptr && !value.m_value.array->empty()) ||
               (value.m_type == value_t::object && value.m_value.object != nullptr &&
                !value.m_value.object->empty());
    };
    const auto lastMember = [](Value& container) -> Value& {
        return container.m_type == value_t::array ? container.m_value.array->back()
                                                  : container.m_value.object->back().second;
    };
    const auto dropLastMember = [](Value& container) {
        if (container.m_type == value_t::array)
            container.m_value.array->pop_back();
        else
            container.m_value.object->pop_back();
    };
    // Only ever into the room dropLastMember has just made, so the vector
    // does not reallocate.
    const auto appendMember = [](Value& container, Value&& member) {
        if (container.m_type == value_t::array)
            container.m_value.array->push_back(std::move(member));
        else
            container.m_value.object->emplace_back(string_t(), std::move(member));
    };

    if ((t == value_t::array && array != nullptr && !array->empty()) ||
        (t == value_t::object && object != nullptr && !object->empty())) {
        Value current;
        current.m_type = t;
        current.m_value = *this;
        // The container entered before `current`, null at the top.
        Value above;
        for (;;) {
            if (hasMembers(current)) {
                Value& last = lastMember(current);
                if (!hasMembers(last)) {
                    dropLastMember(current);
                    continue;
                }
                Value child(std::move(last));
                dropLastMember(current);
                appendMember(current, std::move(above));
                above = std::move(current);
                current = std::move(child);
            } else if (above.is_null()) {
                // `current` is this value, emptied: its own end frees its
                // storage on the plain path below.
                return;
            } else {
                current = std::move(above);
                above = std::move(lastMember(current));
                dropLastMember(current);
            }
        }
    }
    switch (t) {
        case value_t::object:
            if (object != nullptr) {
                std::allocator<object_t> alloc;
                std::allocator_traits<std::allocator<object_t>>::destroy(alloc, object);
                std::allocator_traits<std::allocator<object_t>>::deallocate(alloc, object, 1);
            }
            break;
        case value_t::array:
            if (array != nullptr) {
                std::allocator<array_t> alloc;
                std::allocator_traits<std::allocator<array_t>>::destroy(alloc, array);
                std::allocator_traits<std::allocator<array_t>>::deallocate(alloc, array, 1);
            }
            break;
        case value_t::string:
            if (string != nullptr) {
                std::allocator<string_t> alloc;
                std::allocator_traits<std::allocator<string_t>>::destroy(alloc, string);
                std::allocator_traits<std::allocator<string_t>>::deallocate(alloc, string, 1);
            }
            break;
        case value_t::binary:
            if (binary != nullptr) {
                std::allocator<binary_t> alloc;
                std::allocator_traits<std::allocator<binary_t>>::destroy(alloc, binary);
                std::allocator_traits<std::allocator<binary_t>>::deallocate(alloc, binary, 1);
            }
            break;
        default:
            break;
    }
}

namespace zelvarin {

using Json = nlohmann::ordered_json;

// The member `key` of `parent`, made an empty object where it is missing or
// null (and `parent` made one first where it is null); a value of another
// kind is left as it is, so that indexing it throws as before. The JSON
// library turns a null value into an object or an array by setting its type
// before it allocates the storage, so a failed allocation there leaves a
// value that crashes when it is destroyed; assigning a whole new object never
// does. Nested objects are built through this, never by parent[a][b] on a
// missing a.
inline Json& objectMemberToFill(Json& parent, const std::string& key) {
    if (parent.is_null()) parent = Json::object();
    Json& member = parent[key];
    if (member.is_null()) member = Json::object();
    return member;
}

}  // namespace zelvarin
