#pragma once
// Nations and meta.json for a GD5 write. GD5 identifies a nation by its
// display name, so every nation gets a name of its own first; then meta.json
// is started from what a GD5 source carried, and each nation becomes an
// object under that name with its flag, wars, alliances and scripted events.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "gd5/gd5_provinces.h"

namespace zelvarin {

// The key of the nation a GD5 map itself calls "Ocean" and that owns the
// map's sea: read from GD5 (it carries GD5's own members), owning at least
// one sea province while no sea province is without an owner, so that
// written under "Ocean" it owns again just what it owned. "" when no
// nation is such.
std::string gd5OwnOceanKey(const World& world);

// Gives every nation, in World order, a GD5 name no earlier nation has: its
// name, or its key when the name is empty, followed by " (2)", " (3)", ...
// when that is taken (warning "gd5.namecollision" for each renamed nation).
// A number is chosen only where the numbered name is no nation's own name,
// so a nation called so keeps it. "Ocean" and "Unclaimed", the owners of
// unowned provinces, count as taken from the start, except "Ocean" for the
// nation of `ownOceanKey` (see gd5OwnOceanKey; "" for none). A later nation
// with the same key replaces the entry of the earlier one.
Gd5NameMap assignGd5NationNames(const World& world, Report& report, const std::string& ownOceanKey = "");

// meta.json up to "default_research": the carried meta of a GD5 source (or
// {}), the World's date, and the settings GD5 needs, each only where the
// carried meta lacks it. "default_research" is null when nothing was carried.
Json buildGd5Meta(const World& world);

// The value of a nation's "flag_data": its flag as 60 x 40 RGBA pixels in
// base64, "DEFAULT" for a flag that cannot be decoded (warning "gd5.flag"),
// and for a nation without flag bytes the carried value or "DEFAULT".
Json gd5FlagData(const Nation& nation, const Json& carriedNation, Report& report);

// meta.json "nation_data": one object per nation under its GD5 name, in
// World order, with the scripted events (translate_scripts on) and the
// warning "gd5.relations" for pacts and guarantees GD5 cannot hold. Wars and
// alliances name a partner by its GD5 name, or by its key when it is no
// nation of the map.
Json buildGd5NationData(const World& world, const Gd5NameMap& gd5Names, const ConvertSwitches& switches,
                        Report& report);

// Sets "use_scripted_events" in the scenario settings of `meta` to whether
// a nation of `nationData` holds scripted events, where it is on or some
// are written: GD5 is told to run events only when the map holds some.
void settleGd5ScriptedEventsSetting(Json& meta, const Json& nationData);

// Adds the nation "Ocean" that owns the invented sea provinces, when some
// were invented and no nation is written under that name already. True
// when it was added.
bool addOceanNation(Json& nationData, const std::vector<std::int64_t>& synthesizedIds);

}  // namespace zelvarin
