/*
 * Maps nation display names to three-letter codes, and makes up tags for names the table lacks. A
 * lookup first tries the exact name against the fixed table. It then tries a folded form that
 * keeps only lower-cased ASCII letters and digits; the folded copies of the row names are built
 * once, on first need, and indexed like the table. A made-up tag comes from the name's initials or
 * leading letters, and on a clash from its first two letters plus a number. The caller keeps the
 * list or set of tags already taken and passes it on each call.
 */
#include "core/nation_codes.h"

#include <string_view>
#include <unordered_set>

namespace zelvarin {
namespace {

// Rows are searched front to back, so where two names fold to the same text the earlier row's code
// wins. Several names share one code, so a code alone does not pick out a single name.
const NationCodeRow kRows[] = {
    {"Afghanistan", "AFG"},
    {"Albania", "ALB"},
    {"Algeria", "DZA"},
    {"Allied Occupied Germany", "GEA"},
    {"Angola", "AGO"},
    {"Argentina", "ARG"},
    {"Armenia", "ARM"},
    {"Australia", "AUS"},
    {"Austria", "AUT"},
    {"Austria-Hungary", "AUH"},
    {"Azerbaijan", "AZE"},
    {"Azerbaijan Democratic Republic", "AZE"},
    {"Bahamas", "BHS"},
    {"Bangladesh", "BGD"},
    {"Belarus", "BLR"},
    {"Belgium", "BEL"},
    {"Belize", "BLZ"},
    {"Benin", "BEN"},
    {"Bhutan", "BTN"},
    {"Blocked Territory", "BLC"},
    {"Bogd Khanate of Mongolia", "MNG"},
    {"Bolivia", "BOL"},
    {"Bosnia and Herz.", "BIH"},
    {"Botswana", "BWA"},
    {"Brazil", "BRA"},
    {"British Empire", "GBR"},
    {"Brunei", "BRN"},
    {"Bulgaria", "BGR"},
    {"Burkina Faso", "BFA"},
    {"Burma", "MMR"},
    {"Burundi", "BDI"},
    {"Cabo Verde", "CPV"},
    {"Cambodia", "KHM"},
    {"Cameroon", "CMR"},
    {"Canada", "CAN"},
    {"Central African Rep.", "CAF"},
    {"Ceylon", "LKA"},
    {"Chad", "TCD"},
    {"Chile", "CHL"},
    {"China", "CHN"},
    {"Chinese Communist Areas", "CCP"},
    {"Colombia", "COL"},
    {"Comoros", "COM"},
    {"Congo", "COG"},
    {"Costa Rica", "CRI"},
    {"Croatia", "HRV"},
    {"Cuba", "CUB"},
    {"Cyprus", "CYP"},
    {"Czechia", "CZE"},
    {"Czechoslovakia", "CSK"},
    {"Côte d'Ivoire", "CIV"},
    {"Dahomey", "BEN"},
    {"Dem. Rep. Congo", "COD"},
    {"Democratic Republic of Georgia", "GEO"},
    {"Democratic Republic of Vietnam", "VNM"},
    {"Denmark", "DNK"},
    {"Djibouti", "DJI"},
    {"Dominican Rep.", "DOM"},
    {"Dominican Republic", "DOM"},
    {"Ecuador", "ECU"},
    {"Egypt", "EGY"},
    {"El Salvador", "SLV"},
    {"Emirate of Nejd and Hasa", "NJD"},
    {"Empire of Japan", "JPN"},
    {"Eq. Guinea", "GNQ"},
    {"Eritrea", "ERI"},
    {"Estonia", "EST"},
    {"Ethiopia", "ETH"},
    {"Ethiopian Empire", "ETH"},
    {"FR Yugoslavia", "SRB"},
    {"Faeroe Is.", "FRO"},
    {"Falkland Is.", "FLK"},
    {"Federal Republic of Germany", "DEU"},
    {"Federation of Malaya", "MYS"},
    {"Fiji", "FJI"},
    {"Finland", "FIN"},
    {"First Republic of Armenia", "ARM"},
    {"Fr. Polynesia", "PYF"},
    {"Fr. S. Antarctic Lands", "ATF"},
    {"France", "FRA"},
    {"French Republic", "FRA"},
    {"Gabon", "GAB"},
    {"Gambia", "GMB"},
    {"Georgia", "GEO"},
    {"German Democratic Republic", "DDR"},
    {"German Empire", "GER"},
    {"German Reich", "GER"},
    {"Germany", "DEU"},
    {"Ghana", "GHA"},
    {"Greece", "GRC"},
    {"Greenland", "GRL"},
    {"Guatemala", "GTM"},
    {"Guinea", "GIN"},
    {"Guinea-Bissau", "GNB"},
    {"Guyana", "GUY"},
    {"Haiti", "HTI"},
    {"Honduras", "HND"},
    {"Hong Kong", "HKG"},
    {"Hungary", "HUN"},
    {"Iceland", "ISL"},
    {"Imperial State of Iran", "IRN"},
    {"India", "IND"},
    {"Indonesia", "IDN"},
    {"Iran", "IRN"},
    {"Iraq", "IRQ"},
    {"Ireland", "IRL"},
    {"Isle of Man", "IMN"},
    {"Israel", "ISR"},
    {"Italian Republic", "ITA"},
    {"Italy", "ITA"},
    {"Jamaica", "JAM"},
    {"Japan", "JPN"},
    {"Jordan", "JOR"},
    {"Kazakhstan", "KAZ"},
    {"Kenya", "KEN"},
    {"Kingdom of Bulgaria", "BGR"},
    {"Kingdom of Egypt", "EGY"},
    {"Kingdom of Finland", "FIN"},
    {"Kingdom of Greece", "GRC"},
    {"Kingdom of Hejaz", "HJZ"},
    {"Kingdom of Hungary", "HUN"},
    {"Kingdom of Iraq", "IRQ"},
    {"Kingdom of Italy", "ITA"},
    {"Kingdom of Montenegro", "MNE"},
    {"Kingdom of Romania", "ROU"},
    {"Kingdom of Serbia", "SRB"},
    {"Kingdom of Yemen", "YEM"},
    {"Kuwait", "KWT"},
    {"Kyrgyzstan", "KGZ"},
    {"Laos", "LAO"},
    {"Latvia", "LVA"},
    {"Lebanon", "LBN"},
    {"Lesotho", "LSO"},
    {"Liberia", "LBR"},
    {"Libya", "LBY"},
    {"Lithuania", "LTU"},
    {"Luxembourg", "LUX"},
    {"Macedonia", "MKD"},
    {"Madagascar", "MDG"},
    {"Malawi", "MWI"},
    {"Malaysia", "MYS"},
    {"Mali", "MLI"},
    {"Manchukuo", "MCK"},
    {"Mauritania", "MRT"},
    {"Mauritius", "MUS"},
    {"Mexico", "MEX"},
    {"Moldova", "MDA"},
    {"Mongolia", "MNG"},
    {"Mongolian People's Republic", "MNG"},
    {"Morocco", "MAR"},
    {"Mozambique", "MOZ"},
    {"Myanmar", "MMR"},
    {"N. Cyprus", "XNC"},
    {"Namibia", "NAM"},
    {"Nepal", "NPL"},
    {"Netherlands", "NLD"},
    {"New Caledonia", "NCL"},
    {"New Zealand", "NZL"},
    {"Nicaragua", "NIC"},
    {"Niger", "NER"},
    {"Nigeria", "NGA"},
    {"North Korea", "PRK"},
    {"Norway", "NOR"},
    {"Occupied Austria", "AUT"},
    {"Occupied Japan", "JPN"},
    {"Oman", "OMN"},
    {"Ottoman Empire", "OTT"},
    {"Pakistan", "PAK"},
    {"Palestine", "PSE"},
    {"Panama", "PAN"},
    {"Papua New Guinea", "PNG"},
    {"Paraguay", "PRY"},
    {"People's Republic of China", "CHN"},
    {"Peru", "PER"},
    {"Philippines", "PHL"},
    {"Poland", "POL"},
    {"Polish Republic", "POL"},
    {"Portugal", "PRT"},
    {"Portuguese State", "PRT"},
    {"Principality of Albania", "ALB"},
    {"Puerto Rico", "PRI"},
    {"Qatar", "QAT"},
    {"Republic of China", "CHN"},
    {"Republic of Indonesia", "IDN"},
    {"Republic of Vietnam", "RVN"},
    {"Republic of the Congo (Brazzaville)", "COG"},
    {"Republic of the Congo (Leopoldville)", "COD"},
    {"Romania", "ROU"},
    {"Russia", "RUS"},
    {"Russian Empire", "RUS"},
    {"Russian SFSR", "RUS"},
    {"Rwanda", "RWA"},
    {"S. Geo. and the Is.", "SGS"},
    {"Samoa", "WSM"},
    {"Saudi Arabia", "SAU"},
    {"Second Polish Republic", "POL"},
    {"Senegal", "SEN"},
    {"Siam", "THA"},
    {"Sierra Leone", "SLE"},
    {"Slovak Republic", "SVK"},
    {"Slovakia", "SVK"},
    {"Slovenia", "SVN"},
    {"Solomon Is.", "SLB"},
    {"Somalia", "SOM"},
    {"Somaliland", "XSO"},
    {"South Africa", "ZAF"},
    {"South Korea", "KOR"},
    {"Soviet Union", "SOV"},
    {"Spain", "ESP"},
    {"Spanish State", "ESP"},
    {"Sri Lanka", "LKA"},
    {"Sublime State of Persia", "IRN"},
    {"Sudan", "SDN"},
    {"Sultanate of Muscat and Oman", "OMN"},
    {"Suriname", "SUR"},
    {"Sweden", "SWE"},
    {"Switzerland", "CHE"},
    {"Syria", "SYR"},
    {"Syrian Republic", "SYR"},
    {"São Tomé and Principe", "STP"},
    {"Taiwan", "TWN"},
    {"Tajikistan", "TJK"},
    {"Tanganyika", "TZA"},
    {"Tanzania", "TZA"},
    {"Thailand", "THA"},
    {"Tibet", "TIB"},
    {"Togo", "TGO"},
    {"Trinidad and Tobago", "TTO"},
    {"Tunisia", "TUN"},
    {"Turkey", "TUR"},
    {"Turkmenistan", "TKM"},
    {"Uganda", "UGA"},
    {"Ukraine", "UKR"},
    {"Ukrainian State", "UKR"},
    {"Unclaimed", "UNC"},
    {"United Arab Emirates", "ARE"},
    {"United Kingdom", "GBR"},
    {"United States", "USA"},
    {"United States of America", "USA"},
    {"Upper Volta", "BFA"},
    {"Uruguay", "URY"},
    {"Uzbekistan", "UZB"},
    {"Vanuatu", "VUT"},
    {"Venezuela", "VEN"},
    {"Vietnam", "VNM"},
    {"W. Sahara", "ESH"},
    {"Yemen", "YEM"},
    {"Yugoslavia", "YUG"},
    {"Zambia", "ZMB"},
    {"Zimbabwe", "ZWE"},
    {"eSwatini", "SWZ"},
    {"Åland", "ALA"},
};

// Row count fixed at compile time; normalisedNames and the index loop in nationCodeForName rely on
// it matching kRows.
constexpr std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Byte-range tests rather than std::isalpha, so the result does not depend on the locale, and
// every byte of a UTF-8 sequence (0x80 and up) counts as neither letter nor digit.
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// ASCII letters lower-cased and ASCII digits; every other byte dropped.
std::string normalise(std::string_view name) {
    // "Côte d'Ivoire" becomes "ctedivoire" and "Bosnia and Herz." becomes "bosniaandherz"; the
    // output is never longer than the input, hence the reserve.
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAsciiLetter(c)) {
            // Lower-cases by adding the fixed distance between 'a' and 'A'; only A to Z are moved.
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        } else if (isAsciiDigit(c)) {
            out.push_back(ch);
        }
    }
    return out;
}

// The folded form of each row name, at the same index as its row in kRows. It is built on the
// first call only, and C++ static initialisation runs that build once even when several threads
// call.
const std::vector<std::string>& normalisedNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        out.reserve(kRowCount);
        for (const NationCodeRow& row : kRows) out.push_back(normalise(row.name));
        return out;
    }();
    return names;
}

}  // namespace

// Pointer to the first of nationCodeTableSize() rows; the array has static storage, so the pointer
// stays valid for the whole run.
const NationCodeRow* nationCodeTable() { return kRows; }
std::size_t nationCodeTableSize() { return kRowCount; }

std::string nationCodeForName(const std::string& name) {
    // Exact, case-sensitive byte comparison first, so a name spelled as in the table never pays
    // for folding or for building the cache.
    for (const NationCodeRow& row : kRows) {
        if (name == row.name) return row.code;
    }
    // The query is folded the same way the rows were: "UNITED KINGDOM" and "united-kingdom" both
    // fold to "unitedkingdom" and find "GBR".
    const std::string wanted = normalise(name);
    const std::vector<std::string>& names = normalisedNames();
    for (std::size_t i = 0; i < kRowCount; ++i) {
        if (names[i] == wanted) return kRows[i].code;
    }
    // No row matched, exact or folded; the empty string means unknown.
    return "";
}

namespace {

// The tag before any clash: initials, else letters, padded with "X".
std::string baseNationTag(const std::string& name) {
    std::string letters;
    std::string initials;
    // Starts true so that the name's first letter counts as an initial.
    bool wordStart = true;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Anything but A to Z or a to z ends a word, including each byte of a UTF-8 character, so
        // "Côte d'Ivoire" yields the initials C, T, D, I.
        if (!isAsciiLetter(c)) {
            wordStart = true;
            continue;
        }
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
        letters.push_back(upper);
        if (wordStart) initials.push_back(upper);
        wordStart = false;
    }
    // Three or more initials win: "Bosnia and Herz." gives "BAH" and "Côte d'Ivoire" gives "CTD".
    // "United Kingdom" has only "UK", so it falls through to its letters and gives "UNI".
    if (initials.size() > 2) return initials.substr(0, 3);
    if (letters.size() > 2) return letters.substr(0, 3);
    if (!letters.empty()) {
        // One or two letters are padded on the right: "Wu" gives "WUX".
        letters.resize(3, 'X');
        return letters;
    }
    // No ASCII letter at all, as with a name written wholly in another script.
    return "XXX";
}

// The first free of the base's first two letters followed by 2 .. 999, else the base.
template <typename IsUsed>
std::string freeNationTag(const std::string& base, const IsUsed& isUsed) {
    // The base always has three characters, so the stem is its first two, e.g. "UNI" gives "UN".
    const std::string stem = base.substr(0, 2);
    // Candidates run "UN2" to "UN9", then "UN10" to "UN999"; from n = 10 on, a tag has four or
    // five characters.
    for (int n = 2; n <= 999; ++n) {
        std::string candidate = stem + std::to_string(n);
        if (!isUsed(candidate)) return candidate;
    }
    // All 998 candidates are taken, so the base is returned although it is in use.
    return base;
}

}  // namespace

std::string deriveNationTag(const std::string& name, const std::vector<std::string>& used) {
    std::string base = baseNationTag(name);
    bool taken = false;
    // A linear check for the base alone comes first, so the common case without a clash never
    // builds a hash set.
    for (const std::string& u : used) {
        if (u == base) {
            taken = true;
            break;
        }
    }
    if (!taken) return base;

    // One pass over `used`, then each candidate is a hash lookup.
    const std::unordered_set<std::string_view> usedSet(used.begin(), used.end());
    // The set holds views into the strings of used, so it is valid only during this call; the
    // lambda's std::string converts to a view for each lookup.
    return freeNationTag(base, [&usedSet](const std::string& tag) { return usedSet.count(tag) != 0; });
}

// Same rules as deriveNationTag, but lookups go straight to the caller's set, with no per-call
// scan or copy. The caller must insert each result before the next call to keep tags distinct.
std::string deriveNationTagFromSet(const std::string& name, const std::unordered_set<std::string>& used) {
    std::string base = baseNationTag(name);
    if (used.count(base) == 0) return base;
    return freeNationTag(base, [&used](const std::string& tag) { return used.count(tag) != 0; });
}

}  // namespace zelvarin
