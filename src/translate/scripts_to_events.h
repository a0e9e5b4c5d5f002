#pragma once
// Open Doctrines entry scripts read statement by statement into scripted
// events, one event per stage between "waitUntil" gates.
#include <string>
#include <vector>

#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// Runs scriptToEvents on every script marked as an entry point, in order.
void entryScriptsToEvents(const std::vector<Script>& scripts, const std::string& defaultOwner,
                          std::vector<Event>& events, Report& report);

// Appends the events of one script, or none when the script uses a
// statement the event system cannot express (reported once). Never fails.
void scriptToEvents(const Script& script, const std::string& defaultOwner, std::vector<Event>& events,
                    Report& report);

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
