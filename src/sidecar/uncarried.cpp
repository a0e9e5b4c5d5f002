/*
 * Turns the kinds of World data a format has no place for into one warning each, and writes a
 * short quoted list of names with a count of the rest.
 */
#include "sidecar/uncarried.h"

#include <utility>

namespace zelvarin {

void UncarriedList::add(std::string what, std::size_t count, const char* unit, std::string note) {
    if (count == 0) return;
    kinds_.push_back(UncarriedKind{std::move(what), count, unit, std::move(note)});
}

void reportUncarried(const UncarriedList& list, const char* code, const std::string& target, Report& report) {
    for (const UncarriedKind& kind : list.kinds()) {
        std::string detail;
        // An empty unit marks a kind counted as one, so no count is shown; otherwise count 3 with
        // unit "province" gives "3 provinces".
        if (kind.unit[0] != '\0') {
            detail = std::to_string(kind.count) + " " + kind.unit + (kind.count == 1 ? "" : "s");
        }
        if (!kind.note.empty()) detail += (detail.empty() ? "" : ": ") + kind.note;
        addWarning(report, code,
                   target + " has no place for " + kind.what + (detail.empty() ? "" : " (" + detail + ")") +
                       ", and with the sidecar switch off this is lost");
    }
}

std::string namesWithCount(const std::vector<std::string>& names) {
    constexpr std::size_t kNamed = 5;
    std::string text;
    // Up to six names are all quoted; beyond six only five are, so eight names end in " and 3
    // more".
    const std::size_t named = names.size() <= kNamed + 1 ? names.size() : kNamed;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += "\"" + names[i] + "\"";
    }
    if (named < names.size()) text += " and " + std::to_string(names.size() - named) + " more";
    return text;
}

}  // namespace zelvarin
