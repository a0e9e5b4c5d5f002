#pragma once
// Every Report code the Open Doctrines reader and writer can add, in one list.
namespace zelvarin::odcodes {

inline constexpr char kRead[] = "od.read";          // info: an archive was read
inline constexpr char kWrite[] = "od.write";        // info: an archive was written
inline constexpr char kFilled[] = "od.filled";      // info: unpainted gaps painted from their nearest province
inline constexpr char kUnfilled[] = "od.unfilled";  // info: filled gaps un-painted again on reading
inline constexpr char kResearch[] = "od.research";  // info: research.json written
inline constexpr char kBadJson[] = "od.badjson";    // warning: a damaged JSON member was skipped
inline constexpr char kDate[] = "od.date";          // warning: no readable map date, or one map_date cannot hold
inline constexpr char kTreasury[] = "od.treasury";  // warning: almost no nation has a treasury
inline constexpr char kLeftOut[] = "od.leftout";    // warning: a member left out of the written archive
inline constexpr char kNotKept[] = "od.notkept";    // warning: content of a known member the reader does not keep
inline constexpr char kKeyCollision[] = "od.keycollision";  // warning: a country read under a key of its own
inline constexpr char kBadValue[] = "od.badvalue";  // warning: values of a known member not read as written
// warning: a member named twice, provinces sharing an id, entry scripts under one name
inline constexpr char kDuplicate[] = "od.duplicate";
inline constexpr char kUncarried[] = "od.uncarried";  // warning: what a read or write without the sidecar loses
inline constexpr char kBackslash[] = "od.backslash";  // warning: a script or sidecar under a name with "\" separators

}  // namespace zelvarin::odcodes
