/*
 * Counts labels in the order they are first met. positions_ maps each label to its index in
 * entries_, which holds the counts along with the noun and note of the first add, and describe
 * reads entries_ front to back.
 */
#include "core/name_tally.h"

namespace zelvarin {

void NameTally::add(std::string_view label, const CountNoun* noun, std::string_view note) {
    // The transparent hash lets a string_view look the label up without building a string; only a
    // new label is copied.
    const auto found = positions_.find(label);
    if (found != positions_.end()) {
        ++entries_[found->second].count;
        return;
    }
    positions_.emplace(std::string(label), entries_.size());
    entries_.push_back(Entry{std::string(label), 1, noun, std::string(note)});
}

std::size_t NameTally::count(std::string_view label) const {
    const auto found = positions_.find(label);
    return found == positions_.end() ? 0 : entries_[found->second].count;
}

std::string NameTally::describe() const {
    std::string text;
    const std::size_t shown = entries_.size() < kShown ? entries_.size() : kShown;
    for (std::size_t i = 0; i < shown; ++i) {
        const Entry& entry = entries_[i];
        if (i > 0) text += ", ";
        text += entry.label;
        std::string aside;
        if (entry.noun != nullptr) {
            aside = "in " + std::to_string(entry.count) + " " + (entry.count == 1 ? entry.noun->one : entry.noun->many);
        }
        if (!entry.note.empty()) aside += (aside.empty() ? "" : ", ") + entry.note;
        if (!aside.empty()) text += " (" + aside + ")";
    }
    // With 8 labels, 5 are shown and " and 3 more" follows.
    if (entries_.size() > shown) text += " and " + std::to_string(entries_.size() - shown) + " more";
    return text;
}

std::string quotedName(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '"';
    text += name;
    text += '"';
    return text;
}

}  // namespace zelvarin
