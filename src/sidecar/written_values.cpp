/*
 * Keeps the writer's record of what it wrote and reads it back for a later reader. A WrittenColumn
 * gathers ids and values as two parallel arrays, and a WrittenColumnLookup indexes such a column
 * by id so that settleWrittenColumn can hand each read province to a callback that decides whether
 * the map was edited since. TextDigest hashes text pieces into the hex strings the record stores.
 * CarriedModelIndex points into a carried model, pairing its provinces with the read ones by id
 * and its nations by key, and EditTally sums the edits per kind into one info line.
 */
#include "sidecar/written_values.h"

#include <cstdio>
#include <functional>
#include <utility>

#include "core/json_read.h"
#include "sidecar/province_pairing.h"

namespace zelvarin {

void TextDigest::add(std::string_view piece) {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    for (const char c : piece) {
        state_ ^= static_cast<unsigned char>(c);
        state_ *= kPrime;
    }
    // The zero byte that ends the piece.
    state_ *= kPrime;
}

std::string TextDigest::hex() const {
    char text[17];
    // Sixteen zero-padded hex digits plus the terminator fill the 17 bytes exactly.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state_));
    return text;
}

void WrittenColumn::add(std::int64_t id, Json value) {
    ids_.push_back(id);
    values_.push_back(std::move(value));
}

// The arrays are reset to empty arrays after the move, so the column can be filled again and a
// second take yields empty arrays.
Json WrittenColumn::take() {
    Json column = Json::object();
    column[writtenMembers::kIds] = std::move(ids_);
    column[writtenMembers::kValues] = std::move(values_);
    ids_ = Json::array();
    values_ = Json::array();
    return column;
}

// A missing or wrong-kind member leaves present() false. A value whose id is not an integer stays
// unreachable.
WrittenColumnLookup::WrittenColumnLookup(const Json& record, const char* member) {
    const Json* column = findMemberOfKind(record, member, Json::value_t::object);
    if (column == nullptr) return;
    const Json* ids = findMemberOfKind(*column, writtenMembers::kIds, Json::value_t::array);
    const Json* values = findMemberOfKind(*column, writtenMembers::kValues, Json::value_t::array);
    // A column whose arrays do not pair up is no record of what was written.
    if (ids == nullptr || values == nullptr || ids->size() != values->size()) return;
    present_ = true;
    byId_.reserve(ids->size());
    for (std::size_t i = 0; i < ids->size(); ++i) {
        // The map holds pointers into `record`, so the record must outlive the lookup.
        if ((*ids)[i].is_number_integer()) byId_.emplace((*ids)[i].get<std::int64_t>(), &(*values)[i]);
    }
}

const Json* WrittenColumnLookup::find(std::int64_t id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

std::size_t settleWrittenColumn(const Json& record, const char* member, const std::vector<Province>& provinces,
                                const std::function<bool(const Province&, const WrittenColumnLookup&)>& settle) {
    const WrittenColumnLookup written(record, member);
    // With no usable column, `settle` is never called and no edits are counted.
    if (!written.present()) return 0;
    std::size_t edited = 0;
    for (const Province& province : provinces) {
        if (settle(province, written)) ++edited;
    }
    return edited;
}

std::int64_t WrittenColumnLookup::number(std::int64_t id) const {
    const Json* value = find(id);
    // A missing id or a value that is not a number reads as 0.
    return value != nullptr && value->is_number() ? value->get<std::int64_t>() : 0;
}

const Json& WrittenColumnLookup::valueOrEmpty(std::int64_t id) const {
    // A missing id yields a reference to one shared empty object, never null.
    static const Json kEmpty = Json::object();
    const Json* value = find(id);
    return value != nullptr ? *value : kEmpty;
}

// The record is erased from the document so that what remains is applied without it; a record that
// is not an object is still erased but returns null.
Json takeWrittenRecord(Json& document) {
    if (!document.is_object()) return Json();
    const auto it = document.find(kDocumentWritten);
    if (it == document.end()) return Json();
    Json record = it->is_object() ? std::move(*it) : Json();
    document.erase(it);
    return record;
}

std::string writtenDigest(const Json& record, const char* member) {
    const Json* digest = findMemberOfKind(record, member, Json::value_t::string);
    return digest != nullptr ? digest->get<std::string>() : std::string();
}

CarriedModelIndex::CarriedModelIndex(Json& model, const std::vector<Province>& read)
    : read_(read.data()), provinces_(read.size(), nullptr) {
    if (!model.is_object()) return;
    if (const auto list = model.find("provinces"); list != model.end() && list->is_array()) {
        std::vector<Json*> carried;
        std::vector<std::int64_t> carriedIds;
        carried.reserve(list->size());
        carriedIds.reserve(list->size());
        for (Json& province : *list) {
            if (!province.is_object()) continue;
            const auto id = province.find("id");
            if (id == province.end() || !id->is_number_integer()) continue;
            carried.push_back(&province);
            carriedIds.push_back(id->get<std::int64_t>());
        }
        std::vector<std::int64_t> readIds;
        readIds.reserve(read.size());
        for (const Province& province : read) readIds.push_back(province.id);
        // pairs[i] is the carried index for read province i, or kNoCarriedProvince.
        const std::vector<std::size_t> pairs = pairProvincesById(readIds, carriedIds);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i] != kNoCarriedProvince) provinces_[i] = carried[pairs[i]];
        }
    }
    if (const auto list = model.find("nations"); list != model.end() && list->is_array()) {
        for (Json& nation : *list) {
            if (!nation.is_object()) continue;
            const auto key = nation.find("key");
            if (key != nation.end() && key->is_string()) nations_.emplace(key->get<std::string>(), &nation);
        }
    }
}

Json* CarriedModelIndex::province(const Province& read) const {
    // A province of the World the index was made with, by its position.
    const std::less<const Province*> before;
    // std::less orders any two pointers, so a Province from another vector is rejected without an
    // unspecified comparison; with three read provinces, read_ + 3 is refused.
    if (provinces_.empty() || before(&read, read_) || !before(&read, read_ + provinces_.size())) return nullptr;
    return provinces_[static_cast<std::size_t>(&read - read_)];
}

Json* CarriedModelIndex::nation(const std::string& key) const {
    const auto it = nations_.find(key);
    return it == nations_.end() ? nullptr : it->second;
}

Json* CarriedModelIndex::provinceExtra(const Province& read) const {
    Json* carried = province(read);
    if (carried == nullptr) return nullptr;
    const auto extra = carried->find("extra");
    return extra != carried->end() && extra->is_object() ? &*extra : nullptr;
}

void EditTally::count(const std::string& what, std::size_t n) {
    if (n == 0) return;
    // A linear search keeps kinds in first-counted order for the report, and a count of zero never
    // adds a kind.
    for (auto& [kind, total] : kinds_) {
        if (kind == what) {
            total += n;
            return;
        }
    }
    kinds_.emplace_back(what, n);
}

void EditTally::report(Report& report) const {
    if (kinds_.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
        if (i > 0) list += ", ";
        // Two kinds give "a (2), b (5)".
        list += kinds_[i].first + " (" + std::to_string(kinds_[i].second) + ")";
    }
    addInfo(report, "sidecar.edited",
            "took from the map what was edited in it since it was written, instead of the sidecar's copy: " + list);
}

}  // namespace zelvarin
