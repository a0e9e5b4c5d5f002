/*
 * Implements the lookups and defaults that the archive layout declares: linear searches over the
 * fixed member and country-member lists, the default industry object, decimal province keys, and
 * the member path of a nation's flag.
 */
#include "odmap/odmap_layout.h"

#include <algorithm>

namespace zelvarin::odmap {

bool isKnownMember(std::string_view name) {
    return std::find(kKnownMembers.begin(), kKnownMembers.end(), name) != kKnownMembers.end();
}

bool isCountryMember(std::string_view name) {
    return std::find(kCountryMembers.begin(), kCountryMembers.end(), name) != kCountryMembers.end();
}

Json defaultIndustryObject(std::int32_t level) {
    Json industry = Json::object();
    industry[kLevelKey] = level;
    industry["income"] = 0.0;
    industry["specialization"] = "";
    industry["resourceIncome"] = 0.0;
    industry["popIncome"] = 0.0;
    industry["popModifier"] = 1.0;
    industry[kFortificationKey] = 0;
    return industry;
}

std::string provinceKey(std::int64_t id) { return std::to_string(id); }

// A stored flag path wins even when there are no flag bytes. With neither a path nor bytes, the
// empty string means no flag member.
std::string nationFlagPath(const Nation& nation) {
    if (!nation.flag.empty()) return nation.flag;
    if (nation.flag_bytes.empty()) return "";
    return kFlagPrefix + nation.key + kFlagSuffix;
}

}  // namespace zelvarin::odmap
