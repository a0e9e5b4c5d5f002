#pragma once
// What a reader met and did not keep, counted by name, for the one warning
// that names it: a few names in the order they were first met, each with how
// often, and a count of the rest. Names are found by hash, so a name met
// once per province costs no more than reading the member did.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvarin {

// What a count counts, in the singular and the plural ("province",
// "provinces").
struct CountNoun {
    const char* one;
    const char* many;
};

class NameTally {
public:
    // How many names describe() shows before "and N more".
    static constexpr std::size_t kShown = 5;

    // Counts one more of `label`, the text shown for it (quoting is the
    // caller's). `noun`, when given, names what is counted and the count is
    // shown; `note` is shown beside it. Both are taken from the first add of
    // a label.
    void add(std::string_view label, const CountNoun* noun = nullptr, std::string_view note = {});

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // How often `label` was added; 0 when never.
    std::size_t count(std::string_view label) const;

    // `"tags" (in 3 provinces), "coal" (in 1 province, a note) and 4 more`:
    // the first kShown labels in the order first met, then how many others.
    std::string describe() const;

private:
    struct Entry {
        std::string label;
        std::size_t count = 0;
        const CountNoun* noun = nullptr;
        std::string note;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> positions_;
};

// `name` between double quotes, as reports show a name.
std::string quotedName(std::string_view name);

}  // namespace zelvarin
