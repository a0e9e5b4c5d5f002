/*
 * Flattens events and reports into short strings, so tests can compare whole tables with one
 * EXPECT_EQ. eventText joins an event's fields and then each condition and action in order,
 * eventTexts applies it to a list, and codes keeps only each diagnostic's code in report order.
 */
#pragma once
// Events as one line of text, so that tables of expected events stay short:
// name|owner|trigger|once {kind,op,value,subject,chain} [kind,target,message,params]
#include <string>
#include <vector>

#include "core/report.h"
#include "core/world.h"

namespace zelvarin::test {

inline std::string eventText(const Event& event) {
    std::string text = event.name + "|" + event.owner + "|" + event.trigger + "|" + (event.fire_once ? "once" : "again");
    for (const Condition& c : event.conditions) {
        text += " {" + c.kind + "," + c.op + "," + c.value + "," + c.subject + "," + c.chain + "}";
    }
    for (const Action& a : event.actions) {
        // params.dump() writes the JSON params as they are, so an action without params shows as
        // {} in the expected texts.
        text += " [" + a.kind + "," + a.target + "," + a.message + "," + a.params.dump() + "]";
    }
    return text;
}

inline std::vector<std::string> eventTexts(const std::vector<Event>& events) {
    std::vector<std::string> texts;
    for (const Event& event : events) texts.push_back(eventText(event));
    return texts;
}

inline std::vector<std::string> codes(const Report& report) {
    std::vector<std::string> out;
    for (const Diagnostic& d : report.diagnostics) out.push_back(d.code);
    return out;
}

}  // namespace zelvarin::test
