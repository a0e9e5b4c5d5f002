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

// The year, month and era an Open Doctrines reader gets from the text
// formatMonthYear writes for `date`: a text parseMonthYear refuses (year 0)
// leaves a new World's 1 January of year 1 AD. The day is always 1 and the
// turn 0: the text holds neither.
MapDate monthYearReadBack(const MapDate& date);

// Whether the text formatMonthYear writes for `date` reads back as its own
// year, month and era (not so for year 0, nor for a month outside 1-12).
bool monthYearHolds(const MapDate& date);

// Whether two dates agree in year, month and era.
bool sameMonthYear(const MapDate& a, const MapDate& b);

}  // namespace zelvarin
