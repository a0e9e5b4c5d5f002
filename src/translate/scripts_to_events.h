#pragma once
// Open Doctrines entry scripts read statement by statement into scripted
// events, one event per stage between "waitUntil" gates.
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// Runs scriptToEvents on every script marked as an entry point, in order.
void entryScriptsToEvents(const std::vector<Script>& scripts, const std::string& defaultOwner,
                          std::vector<Event>& events, Report& report, bool carried = true);

// Appends the events of one script, or none when the script uses a
// statement the event system cannot express (reported once). Never fails.
// `carried` says whether the write the events are for keeps the scripts in
// its sidecar (the sidecar switch), so that the warnings say where a script
// that is not translated goes.
void scriptToEvents(const Script& script, const std::string& defaultOwner, std::vector<Event>& events,
                    Report& report, bool carried = true);

// The text a script is translated from: its own, without a leading UTF-8
// byte-order mark, which editors put before the first line. The script's
// bytes are carried unchanged; only the translation skips the mark.
std::string_view withoutByteOrderMark(const std::string& text);

// The line itself, or its shorthand assignment (name = v, name += v, x++,
// --x, ...) rewritten as a "set" statement.
std::string normalizeStatement(const std::string& line);

// Words split at blanks and tabs outside double quotes; the quotes stay in
// the words, and an unclosed quote runs to the end.
std::vector<std::string> tokenizeStatement(const std::string& text);

// A non-empty text of ASCII letters, digits, "_" and ".", not starting with
// a digit or ".".
bool isScriptIdentifier(const std::string& text);

// The text without its enclosing double quotes, when it has both.
std::string unquote(const std::string& text);

}  // namespace zelvarin
