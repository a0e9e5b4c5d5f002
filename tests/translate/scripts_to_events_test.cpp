/*
 * Tests reading OD map-engine scripts into GD5 events, bottom up: statement rewriting, tokenising,
 * the identifier and quote helpers, then whole scripts. scriptToEvents appends events and writes
 * diagnostics to a Report; a script with any unsupported statement yields no events and one
 * script.unsupported diagnostic, placed after any include warnings. Each waitUntil closes the
 * statements before it into an event and opens a numbered stage whose condition gates the
 * statements after it. entryScriptsToEvents applies this to entry-point scripts only, in their
 * given order.
 */
#include "translate/scripts_to_events.h"

#include <gtest/gtest.h>

#include "event_text.h"

namespace zelvarin {
namespace {

using test::codes;
using test::eventTexts;
using Texts = std::vector<std::string>;

// Builds a Script from name, text and entry-point flag; a script is an entry point unless told
// otherwise.
Script script(std::string name, std::string text, bool entrypoint = true) {
    return Script{std::move(name), std::move(text), entrypoint};
}

TEST(NormalizeStatement, Rewrites) {
    // Bare assignments gain "set " and single spaces around the operator; ++ and -- on either side
    // become += 1 and -= 1, and outer whitespace is trimmed. Comparisons, comments, increments
    // inside an expression, and lines whose target is no identifier (1x, a-b, nothing) are only
    // trimmed.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"  gold = 5 ", "set gold = 5"},
        {"gold=5", "set gold = 5"},
        {"gold+=1", "set gold += 1"},
        {"gold += 1", "set gold += 1"},
        {"gold\t-=\t2", "set gold -= 2"},
        {"a.b*=3", "set a.b *= 3"},
        {"a/= 4", "set a /= 4"},
        {"x++", "set x += 1"},
        {"x--", "set x -= 1"},
        {"++x", "set x += 1"},
        {"--var.y", "set var.y -= 1"},
        {"x=", "set x = "},
        {"a == b", "a == b"},
        {"a==b", "a==b"},
        {"-- note", "-- note"},
        {"x = y++", "x = y++"},
        {"++", "++"},
        {"1x = 2", "1x = 2"},
        {"=5", "=5"},
        {"gold", "gold"},
        {"a-b = 3", "a-b = 3"},
        {"set var.gold = 5", "set var.gold = 5"},
        {"waitUntil map.turn >= 10", "waitUntil map.turn >= 10"},
        {"waitUntil(map.turn >= 10)", "waitUntil(map.turn >= 10)"},
        {"x  ", "x"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(normalizeStatement(line), expected) << "line: " << line;
    }
}

TEST(TokenizeStatement, Words) {
    // Words split on spaces and tabs; a double quote starts a run that keeps its spaces until the
    // closing quote, even in mid-word, and an unclosed quote runs to the end of the text.
    const std::pair<const char*, Texts> cases[] = {
        {"", {}},
        {"  a \t b  ", {"a", "b"}},
        {"set var.msg = \"hello  world\"", {"set", "var.msg", "=", "\"hello  world\""}},
        {"a\"b c\"d e", {"a\"b c\"d", "e"}},
        {"say \"open to the end", {"say", "\"open to the end"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(tokenizeStatement(text), expected) << "text: " << text;
}

TEST(ScriptWords, IdentifierAndUnquote) {
    // An identifier starts with a letter or underscore and may hold digits and dots after it; a
    // hyphen or a non-ASCII byte fails it.
    EXPECT_TRUE(isScriptIdentifier("_a.b9"));
    EXPECT_TRUE(isScriptIdentifier("var.x"));
    EXPECT_FALSE(isScriptIdentifier(""));
    EXPECT_FALSE(isScriptIdentifier("9a"));
    EXPECT_FALSE(isScriptIdentifier(".a"));
    EXPECT_FALSE(isScriptIdentifier("a-b"));
    EXPECT_FALSE(isScriptIdentifier("\xC3\xA9"));
    // Quotes are stripped only when the text is at least two characters long and both starts and
    // ends with one; a lone quote or an open one comes back whole.
    EXPECT_EQ(unquote("\"ab\""), "ab");
    EXPECT_EQ(unquote("\"\""), "");
    EXPECT_EQ(unquote("\""), "\"");
    EXPECT_EQ(unquote("\"ab"), "\"ab");
    EXPECT_EQ(unquote("ab"), "ab");
}

TEST(ScriptToEvents, Statements) {
    struct Case {
        std::string text;
        Texts events;  // script "s.txt", default owner "DEF"
        Texts diagnostics;
    };
    // An at_war_with or allied_with statement sets the owner to its country, and the last one wins
    // (AUT below); otherwise the default DEF stays. Treasury keeps its quotes, name drops them; an
    // unknown country field or a province field other than owner becomes an unsupported action
    // holding the whole line. A var takes only its first value word. A waitUntil keeps only its
    // first condition, a stage with no statements gives no event, and an unreadable condition
    // becomes an unsupported one. An include only warns.
    const Case cases[] = {
        {"", {}, {}},
        {"#OD/MapEngine/2\n\n   \n# note\n", {}, {}},
        {"set country.GER.at_war_with FRA", {"s.txt|GER|both|once [declare_war,FRA,,{}]"}, {}},
        {"set country.GER.at_war_with FRA False", {"s.txt|GER|both|once [ceasefire,FRA,,{}]"}, {}},
        {"set country.GER.at_war_with FRA true", {"s.txt|GER|both|once [declare_war,FRA,,{}]"}, {}},
        {"set country.GER.allied_with ITA", {"s.txt|GER|both|once [join_faction,ITA,,{}]"}, {}},
        {"set country.GER.allied_with ITA FALSE", {"s.txt|GER|both|once [leave_faction,ITA,,{}]"}, {}},
        {"set country.GER.allied_with ITA\nset country.AUT.at_war_with SRB",
         {"s.txt|AUT|both|once [join_faction,ITA,,{}] [declare_war,SRB,,{}]"}, {}},
        {"set country.GER.treasury \"100\"", {"s.txt|DEF|both|once [set_treasury,GER,\"100\",{}]"}, {}},
        {"set country.GER.name \"Greater Realm\"", {"s.txt|DEF|both|once [edit_name,GER,Greater Realm,{}]"}, {}},
        {"set country.GER.stability 5",
         {"s.txt|DEF|both|once [unsupported,5,set country.GER.stability 5,{}]"}, {}},
        {"set province.12.owner FRA", {"s.txt|DEF|both|once [give_territory,FRA,12,{}]"}, {}},
        {"set province.12.core FRA", {"s.txt|DEF|both|once [unsupported,,set province.12.core FRA,{}]"}, {}},
        {"var.gold=5", {"s.txt|DEF|both|once [set_var,gold,5,{}]"}, {}},
        {"var.gold = 5", {"s.txt|DEF|both|once [set_var,gold,5,{}]"}, {}},
        {"set var.msg = \"hello world\"", {"s.txt|DEF|both|once [set_var,msg,hello world,{}]"}, {}},
        {"set var.msg = \"a\" \"b\"", {"s.txt|DEF|both|once [set_var,msg,a,{}]"}, {}},
        {"set var.gold 5 extra", {"s.txt|DEF|both|once [set_var,gold,5,{}]"}, {}},
        {"set a.b.c.d 1", {"s.txt|DEF|both|once [unsupported,,set a.b.c.d 1,{}]"}, {}},
        {"waitUntil map.turn >= 10\nset var.gold = 5",
         {"s.txt stage 1|DEF|both|once {turn,>=,10,,AND} [set_var,gold,5,{}]"}, {}},
        {"waitUntil(map.turn >= 10)\nset var.gold = 5",
         {"s.txt stage 1|DEF|both|once {turn,>=,10,,AND} [set_var,gold,5,{}]"}, {}},
        {"waitUntil country.GER.at_war_with FRA\nset var.g = 1",
         {"s.txt stage 1|DEF|both|once {country.at_war_with,==,FRA,GER,AND} [set_var,g,1,{}]"}, {}},
        {"waitUntil country.GER.allied_with \"ITA\"\nset var.g = 1",
         {"s.txt stage 1|DEF|both|once {country.allied_with,==,\"ITA\",GER,AND} [set_var,g,1,{}]"}, {}},
        {"waitUntil country.GER.stability > \"5\"\nset var.g = 1",
         {"s.txt stage 1|DEF|both|once {country.stability,>,5,GER,AND} [set_var,g,1,{}]"}, {}},
        {"waitUntil map.date < 1936\nwaitUntil var.x != 2\nset var.g = 1",
         {"s.txt stage 2|DEF|both|once {variable,!=,2,x,AND} [set_var,g,1,{}]"}, {}},
        {"waitUntil map.turn >= 10 and var.x == 1\nset var.g = 1",
         {"s.txt stage 1|DEF|both|once {turn,>=,10,,AND} [set_var,g,1,{}]"}, {}},
        {"waitUntil var.x.y == 1\nset var.g = 1",
         {"s.txt stage 1|DEF|both|once {unsupported,==,var.x.y == 1,,AND} [set_var,g,1,{}]"}, {}},
        {"waitUntil ready\nset var.g = 1", {"s.txt stage 1|DEF|both|once {unsupported,,ready,,AND} [set_var,g,1,{}]"}, {}},
        {"waitUntil\nset var.g = 1", {"s.txt stage 1|DEF|both|once {unsupported,,,,AND} [set_var,g,1,{}]"}, {}},
        {"set var.a = 1\nwaitUntil map.turn > 2\nset var.b = 2\nwaitUntil map.turn > 3",
         {"s.txt|DEF|both|once [set_var,a,1,{}]", "s.txt stage 1|DEF|both|once {turn,>,2,,AND} [set_var,b,2,{}]"},
         {}},
        {"include lib\nset var.a = 1", {"s.txt|DEF|both|once [set_var,a,1,{}]"}, {"script.include"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Event> events;
        Report report;
        scriptToEvents(script("s.txt", c.text), "DEF", events, report);
        EXPECT_EQ(eventTexts(events), c.events);
        EXPECT_EQ(codes(report), c.diagnostics);
    }
}

TEST(ScriptToEvents, RejectedScripts) {
    // Unknown first words are named in backticks, for and if as blocks, list and array as
    // collections, ++, -- and op= as compound assignment, and an = followed by an operator
    // expression or by nothing as arithmetic. The reason is not always the first bad line: a
    // compound assignment is named over an earlier print, and an arithmetic one over an earlier
    // compound one and a later print.
    const std::pair<const char*, const char*> cases[] = {
        {"set x", "`set`"},
        {"print x", "`print`"},
        {"for i", "a `for` block"},
        {"if x\nset var.a = 1\nendif", "a `if` block"},
        {"list a", "collections (`list`)"},
        {"array a", "collections (`array`)"},
        {"-- note", "`--`"},
        {"a == b", "`a`"},
        {"var.gold+=1", "compound assignment (+=)"},
        {"var.gold += 1", "compound assignment (+=)"},
        {"var.gold++", "compound assignment (+=)"},
        {"--gold", "compound assignment (-=)"},
        {"set var.x = 1 + 2", "an arithmetic assignment"},
        {"set var.x =", "an arithmetic assignment"},
        {"print x\nset var.x *= 2", "compound assignment (*=)"},
        {"print x\nstop", "`print`"},
        {"set var.x /= 2\nset var.y = 1 + 1\nprint z", "an arithmetic assignment"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        std::vector<Event> events;
        Report report;
        // The leading "set var.ok = 1" would translate alone, so an empty result shows a rejection
        // also discards statements before the bad one.
        scriptToEvents(script("war.txt", std::string("set var.ok = 1\n") + text), "DEF", events, report);
        EXPECT_TRUE(events.empty());
        // ASSERT stops the case before diagnostics[0] is read when the count is wrong.
        ASSERT_EQ(report.diagnostics.size(), 1u);
        EXPECT_EQ(report.diagnostics[0].code, "script.unsupported");
        EXPECT_EQ(report.diagnostics[0].message,
                  std::string("war.txt uses ") + reason +
                      ", which GD5's event system cannot express; it was not translated and is carried unchanged in "
                      "the sidecar instead");
    }
}

TEST(ScriptToEvents, IncludeWarningsComeBeforeTheRejection) {
    std::vector<Event> events;
    Report report;
    // Both include warnings come before the rejection, though the second include follows print,
    // and its trailing CR LF does not keep it from reading as include.
    scriptToEvents(script("lib.txt", "include a\nprint x\ninclude b\r\n"), "DEF", events, report);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(codes(report), (Texts{"script.include", "script.include", "script.unsupported"}));
    EXPECT_EQ(report.diagnostics[0].message,
              "lib.txt uses `include`, which GD5 has no counterpart for; the included library is carried unchanged "
              "but not inlined");
}

TEST(ScriptToEvents, WithoutTheSidecarNothingIsSaidToBeCarried) {
    std::vector<Event> events;
    Report report;
    // With false as the fifth argument the sidecar is off, and each message says the text is not
    // kept instead of carried.
    scriptToEvents(script("lib.txt", "include a\nprint x\n"), "DEF", events, report, false);
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(codes(report), (Texts{"script.include", "script.unsupported"}));
    EXPECT_EQ(report.diagnostics[0].message,
              "lib.txt uses `include`, which GD5 has no counterpart for; the included library is not inlined, and "
              "with the sidecar switch off it is not kept");
    EXPECT_EQ(report.diagnostics[1].message,
              "lib.txt uses `print`, which GD5's event system cannot express; it was not translated, and with the "
              "sidecar switch off it is not kept");
}

TEST(WithoutByteOrderMark, SkipsOnlyALeadingMark) {
    // Only one UTF-8 byte-order mark at the very start is removed; a second mark, a later one or a
    // mark cut short stays as text.
    const std::string bom = "\xEF\xBB\xBF";
    const std::pair<std::string, std::string> cases[] = {
        {bom + "#OD/MapEngine/2\n", "#OD/MapEngine/2\n"},
        {bom, ""},
        {bom + bom + "x", bom + "x"},       // one mark only: a second is text
        {"x" + bom, "x" + bom},             // not leading
        {"\xEF\xBB", "\xEF\xBB"},           // a mark cut short
        {"", ""},
        {"set var.a = 1", "set var.a = 1"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(withoutByteOrderMark(text), expected) << text;
}

// An editor's script: a byte-order mark, then lines ended by CR LF.
TEST(ScriptToEvents, ByteOrderMarkAndCrLfTranslate) {
    const std::string text =
        "\xEF\xBB\xBF#OD/MapEngine/2\r\n# saved on Windows\r\nwaitUntil map.turn >= 3\r\n"
        "set country.AAA.at_war_with BBB true\r\n";
    std::vector<Event> events;
    Report report;
    // The header, comment and gate must be read with no diagnostic, and the war statement makes
    // AAA the owner.
    scriptToEvents(script("war.txt", text), "DEF", events, report);
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(eventTexts(events),
              (Texts{"war.txt stage 1|AAA|both|once {turn,>=,3,,AND} [declare_war,BBB,,{}]"}));

    // A mark before a statement is no part of the statement either.
    events.clear();
    // The same Report is reused, so an empty list means this script added nothing to it.
    scriptToEvents(script("gold.txt", "\xEF\xBB\xBFset var.gold = 5\r\n"), "DEF", events, report);
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(eventTexts(events), (Texts{"gold.txt|DEF|both|once [set_var,gold,5,{}]"}));
}

// LF, CR LF and CR alone (old Mac files) each end a line, mixed too; a
// comment line never swallows the statements after it.
TEST(ScriptToEvents, EveryLineEndEndsALine) {
    // "\r\r\n" is a lone CR then a CR LF, an empty line between that must also be skipped. When
    // mixed, only the comment line ends in LF, so a CR-only header beside LF lines must still
    // split.
    const std::vector<std::string> ends = {"\n", "\r\n", "\r", "\r\r\n"};
    for (const std::string& end : ends) {
        for (const bool mixed : {false, true}) {
            const std::string second = mixed ? "\n" : end;
            const std::string text = "#OD/MapEngine/2" + end + "# a comment" + second + "waitUntil map.turn >= 3" +
                                     end + "set country.AAA.at_war_with BBB true";
            std::vector<Event> events;
            Report report;
            scriptToEvents(script("war.txt", text), "DEF", events, report);
            // PrintToString escapes the control characters, so a failure shows which line ends
            // were used.
            EXPECT_TRUE(report.diagnostics.empty()) << testing::PrintToString(text);
            EXPECT_EQ(eventTexts(events),
                      (Texts{"war.txt stage 1|AAA|both|once {turn,>=,3,,AND} [declare_war,BBB,,{}]"}))
                << testing::PrintToString(text);
        }
    }
}

TEST(EntryScriptsToEvents, OnlyEntryPointsInOrder) {
    const std::vector<Script> scripts = {script("a.txt", "set var.a = 1"), script("lib.txt", "set var.b = 2", false),
                                         script("c.txt", "set var.c = 3")};
    // The vector starts with one default event named "kept" to show results are appended after it;
    // its text has empty owner and trigger and ends in again, where translated events end in once.
    std::vector<Event> events(1);
    events[0].name = "kept";
    Report report;
    // An empty default owner leaves the owner field empty; lib.txt is no entry point and gives no
    // event, and a.txt and c.txt follow in input order.
    entryScriptsToEvents(scripts, "", events, report);
    EXPECT_EQ(eventTexts(events), (Texts{"kept|||again", "a.txt||both|once [set_var,a,1,{}]",
                                         "c.txt||both|once [set_var,c,3,{}]"}));
    EXPECT_TRUE(report.diagnostics.empty());
}

}  // namespace
}  // namespace zelvarin
