/*
 * Tests Report, a list of diagnostics each with a severity, a code and a message, whose worst
 * field holds the highest severity added so far. It also covers the report's JSON form and a
 * per-thread last-error text. Messages and last errors replace each zero byte with a backslash and
 * a 0.
 */
#include "core/report.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelvarin {
namespace {

TEST(Report, WorstRisesAndNeverFalls) {
    Report infos;
    addInfo(infos, "a.b", "one");
    addInfo(infos, "a.c", "two");
    // Info is 0, warning 1 and error 2. Infos alone keep worst at 0.
    EXPECT_EQ(infos.worst, 0);

    Report warned;
    addWarning(warned, "a.b", "w");
    addInfo(warned, "a.c", "i");
    EXPECT_EQ(warned.worst, 1);

    Report failed;
    addError(failed, "a.b", "e");
    addWarning(failed, "a.c", "w");
    // A warning added after an error leaves worst at 2.
    EXPECT_EQ(failed.worst, 2);
    ASSERT_EQ(failed.diagnostics.size(), 2u);
    EXPECT_EQ(failed.diagnostics[0].code, "a.b");
    // Diagnostics keep the order in which they were added.
    EXPECT_EQ(failed.diagnostics[1].severity, kWarning);
}

TEST(Report, AddersTakeOverTheTexts) {
    Report r;
    std::string code = "x.y";
    std::string message = "said";
    addInfo(r, std::move(code), std::move(message));
    EXPECT_EQ(r.diagnostics[0].code, "x.y");
    EXPECT_EQ(r.diagnostics[0].message, "said");
}

TEST(Report, ToJson) {
    Report r;
    // An empty report dumps as an empty JSON array.
    EXPECT_EQ(reportToJson(r).dump(), "[]");
    addInfo(r, "od.read", "read it");
    addWarning(r, "gd5.ocean", "made seas");
    // Severity 7 is pushed directly, bypassing the adders, and is written as "error" in the JSON.
    r.diagnostics.push_back(Diagnostic{7, "x.y", "odd"});
    EXPECT_EQ(reportToJson(r).dump(),
              R"([{"severity":"info","code":"od.read","message":"read it"},)"
              R"({"severity":"warning","code":"gd5.ocean","message":"made seas"},)"
              R"({"severity":"error","code":"x.y","message":"odd"}])");
}

// The C interface hands texts out up to their first zero byte: a zero byte
// in a message or a last error (a name that holds one) is written "\0", so
// the whole sentence arrives; texts without one are kept as they are.
TEST(Report, ZeroBytesAreWrittenAsBackslashZero) {
    struct Case {
        std::string given;
        std::string kept;
    };
    const Case cases[] = {
        {std::string("a.txt\0 uses `x`", 15), "a.txt\\0 uses `x`"},
        {std::string("\0\0", 2), "\\0\\0"},
        {std::string("end\0", 4), "end\\0"},
        {"no zero \\0 here", "no zero \\0 here"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Report r;
        addWarning(r, "od.leftout", c.given);
        EXPECT_EQ(r.diagnostics[0].message, c.kept);
        // Reading through c_str shows that no zero byte is left in the message to cut it short.
        EXPECT_EQ(std::string(r.diagnostics[0].message.c_str()), c.kept);
        EXPECT_EQ(reportToJson(r)[0]["message"], c.kept);
        setLastError(c.given);
        // setLastError applies the same escaping as the adders.
        EXPECT_EQ(std::string(lastError().c_str()), c.kept);
    }
}

TEST(LastError, IsPerThreadAndStaysUntilTheNextFailure) {
    std::string seen = "unset";
    // A thread that never failed sees an empty last error.
    std::thread([&] { seen = lastError(); }).join();
    EXPECT_EQ(seen, "");

    setLastError("main failed");
    std::thread([&] {
        setLastError("other failed");
        seen = lastError();
    }).join();
    EXPECT_EQ(seen, "other failed");
    // The other thread's setLastError left the main thread's text unchanged.
    EXPECT_EQ(lastError(), "main failed");
}

}  // namespace
}  // namespace zelvarin
