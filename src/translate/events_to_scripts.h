#pragma once
// Scripted events (GD5's form of game logic) written as Open Doctrines entry
// scripts.
#include <string>
#include <vector>

#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// Appends one entry script per event ("gd5_event_<n>.txt", n from 1) to
// `scripts`, keeping the scripts already there, and closes with the info
// "script.translated". An empty event list does nothing. `carried` says
// whether the write the scripts are for keeps the events in its sidecar
// (the sidecar switch), so that the warnings say where a lost part goes.
void eventsToScripts(const std::vector<Event>& events, std::vector<Script>& scripts, Report& report,
                     bool carried = true);

// The script text of one event; what the script language cannot express
// becomes a comment line, and the lost parts are reported.
std::string eventToScript(const Event& event, Report& report, bool carried = true);

}  // namespace zelvarin
