/*
 * Reads and writes start dates as month-year text. parseMonthYear and formatMonthYear are the two
 * directions, and monthYearReadBack and monthYearHolds run one through the other to show what a
 * date keeps after a round trip.
 */
#include "core/map_date.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/text.h"

namespace zelvarin {
namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

bool parseMonthYear(const std::string& text, MapDate& date) {
    const std::vector<std::string> pieces = splitString(trim(text), ' ');
    // "March" alone is refused. A third piece is only looked at for the era, and any further
    // pieces are ignored.
    if (pieces.size() < 2) return false;

    std::int32_t month = 0;
    for (int i = 0; i < 12; ++i) {
        if (pieces[0] == kMonthNames[i]) {
            month = i + 1;
            break;
        }
    }
    if (month == 0) return false;

    // strtol semantics: leading white space and a sign, then digits up to
    // the first other byte; saturates at the limits of long.
    const long year = std::strtol(pieces[1].c_str(), nullptr, 10);
    // Zero covers both a written 0 and a year without digits, which strtol also reads as 0.
    if (year == 0) return false;

    constexpr long lowest = std::numeric_limits<std::int32_t>::min();
    constexpr long highest = std::numeric_limits<std::int32_t>::max();
    // `date` is written only here, after every check, so a false return leaves it as it was. Where
    // long is 64 bits, 99999999999 clamps to 2147483647.
    date.year = static_cast<std::int32_t>(year < lowest ? lowest : year > highest ? highest : year);
    date.month = month;
    date.day = 1;
    date.ad = !(pieces.size() > 2 && toUpperAscii(pieces[2]) == "BC");
    return true;
}

std::string formatMonthYear(const MapDate& date) {
    const char* month = (date.month >= 1 && date.month <= 12) ? kMonthNames[date.month - 1] : "January";
    return std::string(month) + " " + std::to_string(date.year) + (date.ad ? " AD" : " BC");
}

MapDate monthYearReadBack(const MapDate& date) {
    MapDate read;
    parseMonthYear(formatMonthYear(date), read);
    return read;
}

bool monthYearHolds(const MapDate& date) { return sameMonthYear(monthYearReadBack(date), date); }

bool sameMonthYear(const MapDate& a, const MapDate& b) {
    return a.year == b.year && a.month == b.month && a.ad == b.ad;
}

}  // namespace zelvarin
