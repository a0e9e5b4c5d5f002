// Eight threads, each converting its own small maps both ways and checking
// round trips again and again: every result, every Report and every
// thread's last error must be that thread's own, and no temporary path may
// be left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "api/dispatch.h"
#include "core/report.h"
#include "core/switches.h"
#include "small_world.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 8;
constexpr int kChecks = 20;

// Sets an environment variable for the life of the object (before any
// thread starts, after all have ended).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string lastCode(const zv_report* report) {
    const int count = zv_report_count(report);
    return count == 0 ? "" : zv_report_code(report, count - 1);
}

std::vector<std::string> entriesBelow(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path().string());
    return found;
}

// One thread's work; every broken expectation is added to `problems`.
void convertAndCheck(int index, const std::string& dir, std::vector<std::string>& problems) {
    auto problem = [&](const std::string& what) { problems.push_back("thread " + std::to_string(index) + ": " + what); };

    // This thread's own last error, which every later success must leave.
    const std::string missing = dir + "/missing";
    if (zv_load(missing.c_str(), 0, nullptr, nullptr) != nullptr) problem("a missing path loaded");
    const std::string marker = missing + " is neither an Open Doctrines .odmap nor a GD5 map directory";
    auto expectMarker = [&](const std::string& after) {
        if (zv_last_error() != marker) problem("last error after " + after + ": " + zv_last_error());
    };
    expectMarker("the failed load");

    const std::string source = dir + "/source.odmap";
    const std::string gd5 = dir + "/converted_gd5";
    const std::string back = dir + "/back.odmap";
    const struct {
        const std::string& from;
        const std::string& to;
        int format;
    } conversions[] = {{source, gd5, ZV_FORMAT_GD5}, {gd5, back, ZV_FORMAT_ODMAP}};
    for (const auto& c : conversions) {
        zv_report* report = nullptr;
        if (zv_convert(c.from.c_str(), c.to.c_str(), c.format, nullptr, &report) != 0)
            problem("converting " + c.from + " failed: " + zv_last_error());
        else if (zv_report_worst(report) == ZV_SEVERITY_ERROR)
            problem("converting " + c.from + " reported an error");
        zv_report_free(report);
        expectMarker("converting " + c.from);
    }
    for (const std::string& path : {gd5, back}) {
        zv_world* world = zv_load(path.c_str(), 0, nullptr, nullptr);
        if (world == nullptr) {
            problem("loading " + path + " failed: " + zv_last_error());
            continue;
        }
        if (zv_world_province_count(world) != 3) problem(path + " has " + std::to_string(zv_world_province_count(world)) + " provinces");
        zv_world_free(world);
        expectMarker("loading " + path);
    }

    for (int i = 0; i < kChecks; ++i) {
        // Alternately the source through GD5 and the GD5 copy through Open Doctrines.
        const std::string& path = i % 2 == 0 ? source : gd5;
        const int via = i % 2 == 0 ? ZV_FORMAT_GD5 : ZV_FORMAT_ODMAP;
        zv_report* report = nullptr;
        const int result = zv_roundtrip_check(path.c_str(), via, nullptr, &report);
        if (result != 1)
            problem("round trip " + std::to_string(i) + " of " + path + " gave " + std::to_string(result) + ": " +
                    zv_last_error() + " " + (report != nullptr ? zv_report_message(report, zv_report_count(report) - 1) : ""));
        else if (lastCode(report) != "roundtrip.ok")
            problem("round trip " + std::to_string(i) + " ended with " + lastCode(report));
        zv_report_free(report);
        expectMarker("round trip " + std::to_string(i));
    }
}

TEST(Concurrency, EightThreadsConvertAndCheckRoundTripsOfTheirOwnMaps) {
    test::TempDir work;
    test::TempDir temporary;
    std::vector<std::string> dirs;
    for (int t = 0; t < kThreads; ++t) {
        const std::string dir = work.file("thread" + std::to_string(t));
        fs::create_directories(dir);
        ConvertSwitches switches;
        Report report;
        World world = test::smallWorld(" " + std::to_string(t));
        // GD5 keeps an event's target by the nation's GD5 name, which a
        // trip there and back does not turn into the key again; the check
        // here is about threads, so the event keeps only its message.
        world.events[0].actions.erase(world.events[0].actions.begin());
        ASSERT_TRUE(writeWorld(world, dir + "/source.odmap", kFormatOdmap, switches, report)) << lastError();
        dirs.push_back(dir);
    }

    std::vector<std::vector<std::string>> problems(kThreads);
    {
        ScopedEnv tmpdir("TMPDIR", temporary.path());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(convertAndCheck, t, dirs[t], std::ref(problems[t]));
        for (std::thread& thread : threads) thread.join();
    }
    for (const std::vector<std::string>& list : problems)
        for (const std::string& p : list) ADD_FAILURE() << p;

    EXPECT_EQ(entriesBelow(temporary.path()), std::vector<std::string>{}) << "temporary paths were left behind";
    for (const std::string& path : entriesBelow(work.path()))
        EXPECT_EQ(path.find(".zelvarin-tmp"), std::string::npos) << path;
}

}  // namespace
}  // namespace zelvarin
