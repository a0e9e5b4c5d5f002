#pragma once
// Every Report code the GD5 reader and writer can add, in one list.
namespace zelvarin::gd5codes {

inline constexpr char kBadJson[] = "gd5.badjson";              // warning: a damaged JSON file was skipped
inline constexpr char kUnreadable[] = "gd5.unreadable";        // warning: a map file exists but cannot be read
inline constexpr char kRead[] = "gd5.read";                    // info: a map directory was read
inline constexpr char kWrite[] = "gd5.write";                  // info: a map directory was written
inline constexpr char kOcean[] = "gd5.ocean";                  // info: sea provinces invented or removed
inline constexpr char kNoSea[] = "gd5.nosea";                  // warning: the written map has no sea
inline constexpr char kDerived[] = "gd5.derived";              // info: neighbours and centres computed
inline constexpr char kNoGeometry[] = "gd5.nogeometry";        // warning: geometry missing, not derived
inline constexpr char kNameCollision[] = "gd5.namecollision";  // warning: a nation renamed to stay unique
inline constexpr char kFlag[] = "gd5.flag";                    // warning: a flag could not be decoded
inline constexpr char kRelations[] = "gd5.relations";          // warning: pacts and guarantees not written
inline constexpr char kResearch[] = "gd5.research";            // info or warning: research levels
inline constexpr char kIndustry[] = "gd5.industry";            // warning: factories held at their limit
inline constexpr char kFortification[] = "gd5.fortification";  // warning: forts held at GD5's highest level
inline constexpr char kLeftOut[] = "gd5.leftout";              // warning: a sidecar blob the sidecar folder cannot hold
inline constexpr char kIdCollision[] = "gd5.idcollision";      // warning: province ids sharing one GD5 key
inline constexpr char kOwner[] = "gd5.owner";                  // warning: owners naming no nation read as none
inline constexpr char kNotKept[] = "gd5.notkept";              // warning: other files of the map directory
inline constexpr char kBadValue[] = "gd5.badvalue";            // warning: values of a map file not read as written
inline constexpr char kDuplicate[] = "gd5.duplicate";          // warning: a member named twice, provinces sharing an id
inline constexpr char kUntranslated[] = "script.untranslated";  // warning: carried GD5 events not written
inline constexpr char kUncarried[] = "gd5.uncarried";          // warning: what a read or write without the sidecar loses

}  // namespace zelvarin::gd5codes
