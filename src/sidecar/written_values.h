#pragma once
// What a writer put into the map for the values its sidecar also carries.
// A carried copy of a value the target format holds (a nation's flag
// picture, a province's industry) is only right while the map still holds
// what was written: once the map is edited in the other game, the edit
// wins. So each writer records, beside the carried model, what it wrote for
// those values, and each reader compares that record with what it read
// before it lets the carried copies back in. A sidecar without a record
// (from an older write) is read as it always was.
//
// The record is the document's member "written", an object of these
// members, each present only when the writer wrote such values:
//   "industry", "resources", "fortification": per province, {"ids": [...], "values": [...]},
//       the two arrays of one length, listing only provinces whose written
//       value is not the default (0, {}): an id that is absent was written
//       with the default;
//   "flags": GD5 name of a nation -> digest of the flag picture written;
//   "events": digest of the scripted events written (GD5);
//   "event_scripts": entry script name -> digest of the events written
//       from it (GD5), present only when every event written was made from
//       a carried entry script;
//   "scripts": digest of the entry scripts written (.odmap).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

inline constexpr char kDocumentWritten[] = "written";

namespace writtenMembers {
inline constexpr char kIndustry[] = "industry";
inline constexpr char kResources[] = "resources";
inline constexpr char kFortification[] = "fortification";
inline constexpr char kFlags[] = "flags";
inline constexpr char kEvents[] = "events";
inline constexpr char kEventScripts[] = "event_scripts";
inline constexpr char kScripts[] = "scripts";
inline constexpr char kIds[] = "ids";
inline constexpr char kValues[] = "values";
}  // namespace writtenMembers

// FNV-1a (64-bit) over pieces of text, each piece ended by a zero byte so
// that ("ab", "c") and ("a", "bc") differ; printed as 16 hexadecimal digits.
class TextDigest {
public:
    void add(std::string_view piece);
    std::string hex() const;

private:
    std::uint64_t state_ = 14695981039346656037ull;
};

// One per-province column of the record, built in province order.
class WrittenColumn {
public:
    void add(std::int64_t id, Json value);
    bool empty() const { return ids_.empty(); }
    // {"ids": [...], "values": [...]}.
    Json take();

private:
    Json ids_ = Json::array();
    Json values_ = Json::array();
};

// A column of a parsed record, looked up by province id. `present` tells a
// record that holds the column (every province not listed was written with
// the default) from one that does not (nothing can be compared).
class WrittenColumnLookup {
public:
    WrittenColumnLookup(const Json& record, const char* member);
    bool present() const { return present_; }
    // The value written for the province, or nullptr for the default.
    const Json* find(std::int64_t id) const;
    // The number written for the province, as a whole number; 0, the
    // default, when none is listed or what is listed is no number.
    std::int64_t number(std::int64_t id) const;
    // The value written for the province; {}, the default of a column of
    // objects, when none is listed.
    const Json& valueOrEmpty(std::int64_t id) const;

private:
    bool present_ = false;
    std::unordered_map<std::int64_t, const Json*> byId_;
};

// Settles one per-province column of the record: `settle` is given each
// province of the World with the column and answers whether it took what
// the map holds now over the carried copy. Returns how many did; 0, without
// a call, when the record holds no such column.
std::size_t settleWrittenColumn(const Json& record, const char* member, const std::vector<Province>& provinces,
                                const std::function<bool(const Province&, const WrittenColumnLookup&)>& settle);

// Moves the record out of a parsed document, which then holds none; null
// when the document holds no record that is an object.
Json takeWrittenRecord(Json& document);

// The digest a record member holds, or "" when there is none.
std::string writtenDigest(const Json& record, const char* member);

// The provinces and nations of a carried model (interchange JSON), so that
// each can be changed in place: each province of `read` (the World's, which
// must stay where it is while the index is used) with the carried province
// it pairs with (province_pairing.h), each nation by key (the first of it).
class CarriedModelIndex {
public:
    CarriedModelIndex(Json& model, const std::vector<Province>& read);
    // The carried province paired with `read`, one of the provinces the
    // index was made with; nullptr when it has none.
    Json* province(const Province& read) const;
    Json* nation(const std::string& key) const;
    // The "extra" object of the carried province paired with `read`;
    // nullptr when there is none or its "extra" is no object.
    Json* provinceExtra(const Province& read) const;

private:
    const Province* read_ = nullptr;
    std::vector<Json*> provinces_;  // by position in `read`
    std::unordered_map<std::string, Json*> nations_;
};

// What a reader took from the map instead of the carried copies, counted
// by kind ("the industry of 2 provinces"); one info "sidecar.edited" names
// them all.
class EditTally {
public:
    void count(const std::string& what, std::size_t n = 1);
    void report(Report& report) const;

private:
    std::vector<std::pair<std::string, std::size_t>> kinds_;
};

}  // namespace zelvarin
