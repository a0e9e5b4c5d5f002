#pragma once
// Start dates written as text, such as "March 1936 AD".
#include <string>

#include "core/world.h"

namespace zelvarin {

// Reads an English month name (exact case), a year and an optional era from
// `text`, which is trimmed and split at single spaces. On success `date`
// gets the year, the month, day 1 and the era (BC only when the third piece
// is "BC" in any case) and true is returned; its turn is not touched. A year
// of 0 or without digits, an unknown month or fewer than two pieces give
// false and leave `date` unchanged. Years beyond 32 bits clamp.
bool parseMonthYear(const std::string& text, MapDate& date);

// "March 1936 AD": the month's name ("January" for a month outside 1-12),
// the year and " AD" or " BC". The day and the turn are not written.
std::string formatMonthYear(const MapDate& date);

}  // namespace zelvarin
