#include "core/json_parse.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/json_object.h"

namespace zelvarin {
namespace {

// Where the bracket lies that opens level `limit + 1`, in the JSON library's
// own terms (bytes read, column in the current line, lines read). The parser
// has accepted every byte before that bracket, so a scan that only tracks
// strings and brackets finds the same bracket.
nlohmann::detail::position_t positionOfLevel(std::string_view text, std::size_t limit) {
    nlohmann::detail::position_t pos;
    std::size_t depth = 0;
    std::size_t lineStart = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++pos.lines_read;
            lineStart = i + 1;
        }
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                pos.chars_read_total = i + 1;
                pos.chars_read_current_line = i + 1 - lineStart;
                return pos;
            }
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    pos.chars_read_total = text.size();
    pos.chars_read_current_line = text.size() - lineStart;
    return pos;
}

// Builds the Json value from the parser's events, as the library's own DOM
// builder does, but refuses to open a container beyond the nesting limit or
// to hold more than its bound of values, and finds the members of large
// objects through an index (the library's builder searches every member
// before it, which is quadratic for an object of one member per province).
// (The library's callback parser would also see the depth, but it rescans
// the parent container at the end of every object, which is quadratic for
// long arrays of objects.)
class LimitedDomBuilder {
    // An object of this many members or more takes its scratch object with
    // it instead of being copied out of it.
    static constexpr std::size_t kTakenWhole = 4096;

public:
    LimitedDomBuilder(Json& root, std::string_view text, std::size_t limit, std::size_t maxValues,
                      JsonDuplicateMembers* duplicates)
        : root_(root), text_(text), limit_(limit), maxValues_(maxValues), duplicates_(duplicates) {}

    bool null() { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(Json(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)) != nullptr; }
    bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
        return put(Json(value)) != nullptr;
    }
    bool string(Json::string_t& value) { return put(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }

    // The members of an open object are gathered in a scratch object of its
    // depth, kept from one object to the next, and moved into the object in
    // one allocation when it closes, so that the objects of a document cost
    // one allocation each instead of one for each time they grow.
    bool start_object(std::size_t /*elements*/) {
        open(Json::value_t::object);
        if (depth_ == scratch_.size()) {
            scratch_.emplace_back(Json::object());
            objects_.emplace_back(scratch_.back());
            current_.push_back(0);
        }
        ++depth_;
        return true;
    }
    bool start_array(std::size_t /*elements*/) { return open(Json::value_t::array); }
    bool key(Json::string_t& name) {
        // As operator[]: a repeated key keeps its first place; its value is replaced.
        JsonObjectBuilder& members = objects_[depth_ - 1];
        const std::size_t before = members.size();
        slot_ = &members[std::move(name)];
        if (duplicates_ != nullptr) {
            if (members.size() != before) {
                current_[depth_ - 1] = before;
            } else {
                noteDuplicate();
            }
        }
        return true;
    }
    bool end_object() {
        --depth_;
        JsonObjectBuilder& members = objects_[depth_];
        if (members.size() >= kTakenWhole) {
            // Taken as it is, sparing a copy of its members; the depth
            // starts again from an empty scratch object.
            *open_.back() = members.take();
        } else {
            moveMembers(scratch_[depth_], *open_.back());
            members.clear();
        }
        open_.pop_back();
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
        throw error;
    }

private:
    using Members = Json::object_t::Container;

    static const Members& membersOf(const Json& object) {
        return static_cast<const Members&>(object.get_ref<const Json::object_t&>());
    }

    // The member whose value slot_ is, found from its address: the members
    // of an object lie in one vector.
    std::size_t positionOfSlot(const Members& members) const {
        const auto* first = reinterpret_cast<const char*>(&members.front().second);
        return static_cast<std::size_t>(reinterpret_cast<const char*>(slot_) - first) / sizeof(Members::value_type);
    }

    static void appendPointerToken(std::string& pointer, const std::string& name) {
        pointer += '/';
        for (const char c : name) {
            if (c == '~') {
                pointer += "~0";
            } else if (c == '/') {
                pointer += "~1";
            } else {
                pointer += c;
            }
        }
    }

    // The member slot_ names in the innermost object was there already.
    void noteDuplicate() {
        const Members& members = membersOf(scratch_[depth_ - 1]);
        current_[depth_ - 1] = positionOfSlot(members);
        if (++duplicates_->count > JsonDuplicateMembers::kShown) return;
        // The way down: each enclosing array at its last element, each
        // enclosing object at the member being read.
        std::string pointer;
        std::size_t depth = 0;
        for (std::size_t i = 0; i < open_.size(); ++i) {
            if (open_[i]->is_array()) {
                pointer += '/' + std::to_string(open_[i]->size() - 1);
                continue;
            }
            appendPointerToken(pointer, membersOf(scratch_[depth])[current_[depth]].first);
            ++depth;
        }
        duplicates_->first.push_back(std::move(pointer));
    }

    // Places a value where the parser is: the root, the next array element or
    // the member whose key came last. Pointers to open containers stay valid
    // because a container only grows while it is the innermost open one.
    Json* put(Json&& value) {
        if (++values_ > maxValues_) {
            throw Json::parse_error::create(101, std::size_t{0}, "more than " + std::to_string(maxValues_) + " values",
                                            nullptr);
        }
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    bool open(Json::value_t kind) {
        if (open_.size() >= limit_) {
            throw Json::parse_error::create(101, positionOfLevel(text_, limit_),
                                            "nesting deeper than " + std::to_string(limit_) + " levels", nullptr);
        }
        open_.push_back(put(Json(kind)));
        return true;
    }

    Json& root_;
    std::string_view text_;
    std::size_t limit_;
    std::size_t maxValues_;
    std::vector<Json*> open_;
    std::deque<Json> scratch_;                // the members of the open objects by depth
    std::deque<JsonObjectBuilder> objects_;   // a builder on each of scratch_
    std::size_t depth_ = 0;                   // objects open
    Json* slot_ = nullptr;
    std::size_t values_ = 0;
    JsonDuplicateMembers* duplicates_;        // nullptr: not looked for
    std::vector<std::size_t> current_;        // per object depth: the member being read
};

}  // namespace

namespace {

Json parseWith(std::string_view text, std::size_t wrapperDepth, std::size_t maxValues,
               JsonDuplicateMembers* duplicates) {
    Json result;
    LimitedDomBuilder builder(result, text, kMaxJsonDepth + wrapperDepth, maxValues, duplicates);
    Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                    /*strict=*/true, /*ignore_comments=*/false);
    return result;
}

}  // namespace

Json parseJson(std::string_view text, std::size_t wrapperDepth, std::size_t maxValues) {
    return parseWith(text, wrapperDepth, maxValues, nullptr);
}

Json parseJson(std::string_view text, JsonDuplicateMembers& duplicates, std::size_t wrapperDepth,
               std::size_t maxValues) {
    return parseWith(text, wrapperDepth, maxValues, &duplicates);
}

}  // namespace zelvarin
