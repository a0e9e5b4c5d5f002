/*
 * Tests the built-in table of country names and three-letter codes, and two things built on it.
 * nationCodeForName looks up a name after normalising case and punctuation. deriveNationTag makes
 * a tag from a name and numbers it when the tag is taken. kRows copies the table row for row, so a
 * changed row shows up as a named mismatch. A running hash and counts of how often each code
 * appears pin the table's whole content and order.
 */
#include "core/nation_codes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvarin {
namespace {

// Every row as "name=code", in table order, so that a failure names the row.
const char* const kRows[] = {
    "Afghanistan=AFG", "Albania=ALB", "Algeria=DZA", "Allied Occupied Germany=GEA", "Angola=AGO", "Argentina=ARG",
    "Armenia=ARM", "Australia=AUS", "Austria=AUT", "Austria-Hungary=AUH", "Azerbaijan=AZE",
    "Azerbaijan Democratic Republic=AZE", "Bahamas=BHS", "Bangladesh=BGD", "Belarus=BLR", "Belgium=BEL", "Belize=BLZ",
    "Benin=BEN", "Bhutan=BTN", "Blocked Territory=BLC", "Bogd Khanate of Mongolia=MNG", "Bolivia=BOL",
    "Bosnia and Herz.=BIH", "Botswana=BWA", "Brazil=BRA", "British Empire=GBR", "Brunei=BRN", "Bulgaria=BGR",
    "Burkina Faso=BFA", "Burma=MMR", "Burundi=BDI", "Cabo Verde=CPV", "Cambodia=KHM", "Cameroon=CMR", "Canada=CAN",
    "Central African Rep.=CAF", "Ceylon=LKA", "Chad=TCD", "Chile=CHL", "China=CHN", "Chinese Communist Areas=CCP",
    "Colombia=COL", "Comoros=COM", "Congo=COG", "Costa Rica=CRI", "Croatia=HRV", "Cuba=CUB", "Cyprus=CYP",
    "Czechia=CZE", "Czechoslovakia=CSK", "Côte d'Ivoire=CIV", "Dahomey=BEN", "Dem. Rep. Congo=COD",
    "Democratic Republic of Georgia=GEO", "Democratic Republic of Vietnam=VNM", "Denmark=DNK", "Djibouti=DJI",
    "Dominican Rep.=DOM", "Dominican Republic=DOM", "Ecuador=ECU", "Egypt=EGY", "El Salvador=SLV",
    "Emirate of Nejd and Hasa=NJD", "Empire of Japan=JPN", "Eq. Guinea=GNQ", "Eritrea=ERI", "Estonia=EST",
    "Ethiopia=ETH", "Ethiopian Empire=ETH", "FR Yugoslavia=SRB", "Faeroe Is.=FRO", "Falkland Is.=FLK",
    "Federal Republic of Germany=DEU", "Federation of Malaya=MYS", "Fiji=FJI", "Finland=FIN",
    "First Republic of Armenia=ARM", "Fr. Polynesia=PYF", "Fr. S. Antarctic Lands=ATF", "France=FRA",
    "French Republic=FRA", "Gabon=GAB", "Gambia=GMB", "Georgia=GEO", "German Democratic Republic=DDR",
    "German Empire=GER", "German Reich=GER", "Germany=DEU", "Ghana=GHA", "Greece=GRC", "Greenland=GRL",
    "Guatemala=GTM", "Guinea=GIN", "Guinea-Bissau=GNB", "Guyana=GUY", "Haiti=HTI", "Honduras=HND", "Hong Kong=HKG",
    "Hungary=HUN", "Iceland=ISL", "Imperial State of Iran=IRN", "India=IND", "Indonesia=IDN", "Iran=IRN", "Iraq=IRQ",
    "Ireland=IRL", "Isle of Man=IMN", "Israel=ISR", "Italian Republic=ITA", "Italy=ITA", "Jamaica=JAM", "Japan=JPN",
    "Jordan=JOR", "Kazakhstan=KAZ", "Kenya=KEN", "Kingdom of Bulgaria=BGR", "Kingdom of Egypt=EGY",
    "Kingdom of Finland=FIN", "Kingdom of Greece=GRC", "Kingdom of Hejaz=HJZ", "Kingdom of Hungary=HUN",
    "Kingdom of Iraq=IRQ", "Kingdom of Italy=ITA", "Kingdom of Montenegro=MNE", "Kingdom of Romania=ROU",
    "Kingdom of Serbia=SRB", "Kingdom of Yemen=YEM", "Kuwait=KWT", "Kyrgyzstan=KGZ", "Laos=LAO", "Latvia=LVA",
    "Lebanon=LBN", "Lesotho=LSO", "Liberia=LBR", "Libya=LBY", "Lithuania=LTU", "Luxembourg=LUX", "Macedonia=MKD",
    "Madagascar=MDG", "Malawi=MWI", "Malaysia=MYS", "Mali=MLI", "Manchukuo=MCK", "Mauritania=MRT", "Mauritius=MUS",
    "Mexico=MEX", "Moldova=MDA", "Mongolia=MNG", "Mongolian People's Republic=MNG", "Morocco=MAR", "Mozambique=MOZ",
    "Myanmar=MMR", "N. Cyprus=XNC", "Namibia=NAM", "Nepal=NPL", "Netherlands=NLD", "New Caledonia=NCL",
    "New Zealand=NZL", "Nicaragua=NIC", "Niger=NER", "Nigeria=NGA", "North Korea=PRK", "Norway=NOR",
    "Occupied Austria=AUT", "Occupied Japan=JPN", "Oman=OMN", "Ottoman Empire=OTT", "Pakistan=PAK", "Palestine=PSE",
    "Panama=PAN", "Papua New Guinea=PNG", "Paraguay=PRY", "People's Republic of China=CHN", "Peru=PER",
    "Philippines=PHL", "Poland=POL", "Polish Republic=POL", "Portugal=PRT", "Portuguese State=PRT",
    "Principality of Albania=ALB", "Puerto Rico=PRI", "Qatar=QAT", "Republic of China=CHN",
    "Republic of Indonesia=IDN", "Republic of Vietnam=RVN", "Republic of the Congo (Brazzaville)=COG",
    "Republic of the Congo (Leopoldville)=COD", "Romania=ROU", "Russia=RUS", "Russian Empire=RUS", "Russian SFSR=RUS",
    "Rwanda=RWA", "S. Geo. and the Is.=SGS", "Samoa=WSM", "Saudi Arabia=SAU", "Second Polish Republic=POL",
    "Senegal=SEN", "Siam=THA", "Sierra Leone=SLE", "Slovak Republic=SVK", "Slovakia=SVK", "Slovenia=SVN",
    "Solomon Is.=SLB", "Somalia=SOM", "Somaliland=XSO", "South Africa=ZAF", "South Korea=KOR", "Soviet Union=SOV",
    "Spain=ESP", "Spanish State=ESP", "Sri Lanka=LKA", "Sublime State of Persia=IRN", "Sudan=SDN",
    "Sultanate of Muscat and Oman=OMN", "Suriname=SUR", "Sweden=SWE", "Switzerland=CHE", "Syria=SYR",
    "Syrian Republic=SYR", "São Tomé and Principe=STP", "Taiwan=TWN", "Tajikistan=TJK", "Tanganyika=TZA",
    "Tanzania=TZA", "Thailand=THA", "Tibet=TIB", "Togo=TGO", "Trinidad and Tobago=TTO", "Tunisia=TUN", "Turkey=TUR",
    "Turkmenistan=TKM", "Uganda=UGA", "Ukraine=UKR", "Ukrainian State=UKR", "Unclaimed=UNC",
    "United Arab Emirates=ARE", "United Kingdom=GBR", "United States=USA", "United States of America=USA",
    "Upper Volta=BFA", "Uruguay=URY", "Uzbekistan=UZB", "Vanuatu=VUT", "Venezuela=VEN", "Vietnam=VNM",
    "W. Sahara=ESH", "Yemen=YEM", "Yugoslavia=YUG", "Zambia=ZMB", "Zimbabwe=ZWE", "eSwatini=SWZ", "Åland=ALA",
};

TEST(NationCodeTable, HoldsEveryRowInByteOrder) {
    const NationCodeRow* rows = nationCodeTable();
    // Both the table and the copy must hold 252 rows before they are indexed side by side.
    ASSERT_EQ(nationCodeTableSize(), 252u);
    ASSERT_EQ(std::size(kRows), 252u);
    // FNV-1a over "name=code\n" for every row in order: any changed, missing
    // or moved row changes it.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Counts how many rows share each code.
    std::map<std::string, int> codeRows;
    for (std::size_t i = 0; i < nationCodeTableSize(); ++i) {
        const std::string row = std::string(rows[i].name) + "=" + rows[i].code;
        EXPECT_EQ(row, kRows[i]) << "row " << i;
        // FNV-1a step: each byte is xored in, then the hash is multiplied by the 64-bit FNV prime.
        // The newline after each row keeps row boundaries part of the hash.
        for (const char c : row + "\n") {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        if (i > 0) {
            // Names must strictly increase in std::string order, which compares bytes as unsigned.
            // So the table has no duplicate names, and names starting with a lowercase or
            // non-ASCII byte sort after every uppercase one.
            EXPECT_LT(std::string(rows[i - 1].name), std::string(rows[i].name)) << i;
        }
        const std::string code = rows[i].code;
        EXPECT_EQ(code.size(), 3u) << rows[i].name;
        // Each code is exactly three ASCII uppercase letters.
        for (const char c : code) EXPECT_TRUE(c >= 'A' && c <= 'Z') << rows[i].name;
        ++codeRows[code];
    }
    EXPECT_EQ(hash, 0x895ca7b71fb2955fULL);

    // 200 distinct codes: 155 on one row, 38 on two and 7 on three, which gives 155 + 76 + 21 =
    // 252 rows.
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
    // The last row's name starts with a non-ASCII byte, which sorts after every ASCII letter.
    EXPECT_STREQ(rows[251].name, "\xc3\x85land");
}

// Each row must be found by its exact name, and also by an uppercased copy wrapped in a space and
// a "!".
TEST(NationCodeTable, EveryRowIsFoundExactlyAndNormalised) {
    const NationCodeRow* rows = nationCodeTable();
    for (std::size_t i = 0; i < nationCodeTableSize(); ++i) {
        std::string upper = rows[i].name;
        for (char& c : upper) {
            // ASCII only: subtracting 32 maps a-z to A-Z, and non-ASCII bytes pass through
            // unchanged.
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
    // Matching ignores ASCII case and non-letters, so "united-kingdom", "Bosnia and Herz" and
    // "russiansfsr" all match. An empty name, an all-punctuation name and an unknown name give an
    // empty code.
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
    // With three or more words the tag is the first three initials: "people's republic of china"
    // splits into people, s, republic, of, china, giving PSR. With fewer words the tag is the
    // first three letters, padded with X: "United Kingdom" gives UNI, "a-b" gives ABX, and no
    // letters at all gives XXX.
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
    // An empty list of used tags always yields the base tag.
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
    // When UNI is taken, numbering keeps the first two letters and starts at 2.
    EXPECT_EQ(derivedFromBoth("United States", used), "UN2");
    for (int n = 2; n <= 9; ++n) used.push_back("UN" + std::to_string(n));
    // With UN2-UN9 taken the tag becomes UN10, so a numbered tag may be longer than three
    // characters.
    EXPECT_EQ(derivedFromBoth("United States", used), "UN10");
    for (int n = 10; n <= 999; ++n) used.push_back("UN" + std::to_string(n));
    // With every number from 2 to 999 taken, the base tag UNI comes back even though it is in use.
    EXPECT_EQ(derivedFromBoth("United States", used), "UNI");
    // A gap is found; only exact texts count as taken.
    used.erase(used.begin() + 500);
    // used[0] is UNI and used[k] is UN(k+1), so erasing index 500 frees UN501.
    EXPECT_EQ(derivedFromBoth("United States", used), "UN501");
    // Neither "uni" nor "UNI " counts as UNI, so the base tag is free.
    EXPECT_EQ(derivedFromBoth("United States", {"uni", "UNI "}), "UNI");
}

}  // namespace
}  // namespace zelvarin
