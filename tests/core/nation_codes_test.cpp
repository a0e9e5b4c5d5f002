#include "core/nation_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvarin {
namespace {

TEST(NationCodeTable, HoldsEveryRowInByteOrder) {
    const NationCodeRow* rows = nationCodeTable();
    ASSERT_EQ(nationCodeTableSize(), 252u);
    // FNV-1a over "name=code\n" for every row in order: any changed, missing
    // or moved row changes it.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    std::map<std::string, int> codeRows;
    for (std::size_t i = 0; i < nationCodeTableSize(); ++i) {
        for (const char c : std::string(rows[i].name) + "=" + rows[i].code + "\n") {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        if (i > 0) {
            EXPECT_LT(std::string(rows[i - 1].name), std::string(rows[i].name)) << i;
        }
        const std::string code = rows[i].code;
        EXPECT_EQ(code.size(), 3u) << rows[i].name;
        for (const char c : code) EXPECT_TRUE(c >= 'A' && c <= 'Z') << rows[i].name;
        ++codeRows[code];
    }
    EXPECT_EQ(hash, 0x895ca7b71fb2955fULL);

    EXPECT_EQ(codeRows.size(), 200u);
    std::map<int, int> byCount;
    std::set<std::string> onThree;
    for (const auto& [code, n] : codeRows) {
        ++byCount[n];
        if (n == 3) onThree.insert(code);
    }
    EXPECT_EQ(byCount, (std::map<int, int>{{1, 155}, {2, 38}, {3, 7}}));
    EXPECT_EQ(onThree, (std::set<std::string>{"CHN", "IRN", "ITA", "JPN", "MNG", "POL", "RUS"}));
    EXPECT_STREQ(rows[0].name, "Afghanistan");
    EXPECT_STREQ(rows[251].name, "\xc3\x85land");
}

TEST(NationCodeTable, EveryRowIsFoundExactlyAndNormalised) {
    const NationCodeRow* rows = nationCodeTable();
    for (std::size_t i = 0; i < nationCodeTableSize(); ++i) {
        std::string upper = rows[i].name;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
        EXPECT_EQ(nationCodeForName(rows[i].name), rows[i].code) << rows[i].name;
        // The normalised names are all different, so each finds its own row.
        EXPECT_EQ(nationCodeForName(" " + upper + "!"), rows[i].code) << rows[i].name;
    }
}

TEST(NationCodeForName, Cases) {
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"Germany", "DEU"},
        {"German Reich", "GER"},
        {"UNITED KINGDOM", "GBR"},
        {"united-kingdom", "GBR"},
        {"Bosnia and Herz", "BIH"},
        {"C\xc3\xb4te d'Ivoire", "CIV"},
        {"Cote d'Ivoire", ""},  // the row's normalised name lacks the non-ASCII letter
        {"land", "ALA"},        // "Åland" normalises to "land"
        {"S\xc3\xa3o Tom\xc3\xa9 and Principe", "STP"},
        {"Russian SFSR", "RUS"},
        {"russiansfsr", "RUS"},
        {"", ""},
        {"-- !", ""},
        {"Atlantis", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(nationCodeForName(c.name), c.code) << c.name;
}

TEST(DeriveNationTag, BaseTags) {
    struct Case {
        const char* name;
        const char* tag;
    };
    const Case cases[] = {
        {"United Kingdom", "UNI"},  // only two initials: the first three letters
        {"Bosnia and Herz.", "BAH"},
        {"C\xc3\xb4te d'Ivoire", "CTD"},  // the non-ASCII bytes start a new word
        {"\xc3\x85land", "LAN"},
        {"UK", "UKX"},
        {"x", "XXX"},
        {"q", "QXX"},
        {"", "XXX"},
        {"1234", "XXX"},
        {"people's republic of china", "PSR"},  // the apostrophe separates words
        {"a-b", "ABX"},
    };
    for (const Case& c : cases) EXPECT_EQ(deriveNationTag(c.name, {}), c.tag) << c.name;
}

// The list and the set of tags in use give the same tag.
std::string derivedFromBoth(const std::string& name, const std::vector<std::string>& used) {
    const std::string fromList = deriveNationTag(name, used);
    EXPECT_EQ(deriveNationTagFromSet(name, std::unordered_set<std::string>(used.begin(), used.end())), fromList) << name;
    return fromList;
}

TEST(DeriveNationTag, NumberedWhenTaken) {
    std::vector<std::string> used = {"UNI"};
    EXPECT_EQ(derivedFromBoth("United States", used), "UN2");
    for (int n = 2; n <= 9; ++n) used.push_back("UN" + std::to_string(n));
    EXPECT_EQ(derivedFromBoth("United States", used), "UN10");
    for (int n = 10; n <= 999; ++n) used.push_back("UN" + std::to_string(n));
    EXPECT_EQ(derivedFromBoth("United States", used), "UNI");
    // A gap is found; only exact texts count as taken.
    used.erase(used.begin() + 500);
    EXPECT_EQ(derivedFromBoth("United States", used), "UN501");
    EXPECT_EQ(derivedFromBoth("United States", {"uni", "UNI "}), "UNI");
}

}  // namespace
}  // namespace zelvarin
