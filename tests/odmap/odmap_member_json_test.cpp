/*
 * Tests the lenient JSON helpers the odmap reader relies on. Typed lookups fall back to a default
 * on any mismatch. readArchiveJson returns null for absent, directory, empty or unparsable members
 * and warns only for the unparsable ones.
 */
#include "odmap/odmap_member_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json_parse.h"

namespace zelvarin {
namespace {

TEST(OdmapMemberJson, LenientReadsFallBackOnEveryMismatch) {
    struct Case {
        const char* value;
        std::string text;
        double number;
    };
    // A number is read whether it is an integer, a fraction or the largest unsigned 64-bit value,
    // which comes back as a double. A boolean, null, array, missing key or non-object value gives
    // the fallback, and only a string gives text.
    const Case cases[] = {
        {R"({"k":"x"})", "x", -1},
        {R"({"k":2})", "-", 2},
        {R"({"k":2.5})", "-", 2.5},
        {R"({"k":18446744073709551615})", "-", 18446744073709551615.0},
        {R"({"k":true})", "-", -1},
        {R"({"k":null})", "-", -1},
        {R"({"k":["x"]})", "-", -1},
        {R"({"other":"x"})", "-", -1},
        {R"(["k","x"])", "-", -1},
        {R"("k")", "-", -1},
        {"null", "-", -1},
    };
    for (const Case& c : cases) {
        const Json value = parseJson(c.value);
        EXPECT_EQ(jsonStringOr(value, "k", "-"), c.text) << c.value;
        EXPECT_EQ(jsonNumberOr(value, "k", -1), c.number) << c.value;
    }
}

TEST(OdmapMemberJson, ArchiveMembersThatAreMissingEmptyOrBroken) {
    Archive archive;
    archive.push_back(ZipEntry{"dir.json", {}, true, 0});
    archive.push_back(ZipEntry{"empty.json", {}, false, 0});
    archive.push_back(ZipEntry{"good.json", {'[', '1', ']'}, false, 0});
    archive.push_back(ZipEntry{"bad.json", {'{'}, false, 0});
    archive.push_back(ZipEntry{"tail.json", {'{', '}', ' ', 'x'}, false, 0});

    Report report;
    // Missing, directory and empty members all return null without adding a diagnostic.
    EXPECT_TRUE(readArchiveJson(archive, "missing.json", report).is_null());
    EXPECT_TRUE(readArchiveJson(archive, "dir.json", report).is_null());
    EXPECT_TRUE(readArchiveJson(archive, "empty.json", report).is_null());
    EXPECT_EQ(readArchiveJson(archive, "good.json", report).dump(), "[1]");
    EXPECT_TRUE(report.diagnostics.empty());

    // Trailing text after a complete value counts as broken, just like a truncated document. Each
    // broken member adds an od.badjson warning that names it and quotes the parser's message.
    EXPECT_TRUE(readArchiveJson(archive, "bad.json", report).is_null());
    EXPECT_TRUE(readArchiveJson(archive, "tail.json", report).is_null());
    ASSERT_EQ(report.diagnostics.size(), 2u);
    EXPECT_EQ(report.worst, kWarning);
    const std::string bad = "bad.json is not valid JSON and was skipped: ";
    EXPECT_EQ(report.diagnostics[0].code, "od.badjson");
    EXPECT_EQ(report.diagnostics[0].message.substr(0, bad.size()), bad);
    EXPECT_NE(report.diagnostics[0].message.find("parse error"), std::string::npos);
    EXPECT_EQ(report.diagnostics[1].message.rfind("tail.json is not valid JSON and was skipped: ", 0), 0u);
}

TEST(OdmapMemberJson, NestingBeyondTheLimitIsABrokenMember) {
    // 600 nested arrays are valid JSON but exceed the reader's nesting limit, so the member is
    // treated as unparsable.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    Archive archive;
    archive.push_back(ZipEntry{"deep.json", Bytes(deep.begin(), deep.end()), false, 0});
    Report report;
    EXPECT_TRUE(readArchiveJson(archive, "deep.json", report).is_null());
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].code, "od.badjson");
}

}  // namespace
}  // namespace zelvarin
