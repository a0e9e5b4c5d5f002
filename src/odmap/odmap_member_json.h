#pragma once
// Reading the JSON members of an Open Doctrines archive: one member parsed
// with tolerance for damage, and member reads that never fail.
#include <string>

#include "core/json.h"
#include "core/report.h"
#include "core/zip_archive.h"

namespace zelvarin {

// The parsed member; null when the archive has no such file entry or it has
// no bytes (silently), or when it is not JSON (with the warning "od.badjson").
Json readArchiveJson(const Archive& archive, const std::string& name, Report& report);

// The member `key` of `value` when `value` is an object and that member is a
// string; the fallback in every other case.
std::string jsonStringOr(const Json& value, const std::string& key, const std::string& fallback);

// The member `key` of `value` as a double when `value` is an object and that
// member is a number of any kind; the fallback in every other case (a
// boolean included).
double jsonNumberOr(const Json& value, const std::string& key, double fallback);

}  // namespace zelvarin
