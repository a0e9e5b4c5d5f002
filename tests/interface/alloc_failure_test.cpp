// Every exported function under memory exhaustion: the program replaces
// operator new so that the n-th allocation of a call fails, and runs each
// call of a small conversion with the n-th failing for n spread evenly along
// its allocations, until the call gets through
// without meeting the failure. No exception may leave the call, and every
// outcome must be one the interface documents: the success result, or the
// failure result with a last-error text of the call (its prefix and the
// exception's message, "out of memory", or a reader's or writer's own text).
//
// Only operator new is replaced (the sanitizer runtime allows that, not a
// replaced malloc); the library's own C allocations already report NULL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "support/json_trees.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "support/sanitized_build.h"
#include "zelvarin.h"

namespace {

// Allocations still to pass before the one that fails; 0 when disarmed.
long g_allocationsToPass = 0;
bool g_failureMet = false;
// Counts every allocation while true.
bool g_counting = false;
long g_counted = 0;

bool failThisAllocation() {
    if (g_counting) ++g_counted;
    if (g_allocationsToPass == 0) return false;
    if (--g_allocationsToPass > 0) return false;
    g_failureMet = true;
    return true;
}

// Disarms the injection the moment an exported call returns, so that the
// test's own checks of the result (copying a returned text, say) allocate
// freely; passes the call's result on.
template <typename Result>
Result returned(Result result) {
    g_allocationsToPass = 0;
    g_counting = false;
    return result;
}

void* allocate(std::size_t size) {
    if (failThisAllocation()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (failThisAllocation()) return nullptr;
    const std::size_t alignment = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

}  // namespace

// Every replaced form frees with free(), as every form allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = allocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return allocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using zelvarin::test::OdmapFixture;
using zelvarin::test::TempDir;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// One call under test: it runs the exported function and answers whether
// the function reported success; it checks the result itself.
struct Call {
    std::string name;
    std::function<bool()> run;
    // The prefix of the last error when an exception ended the call.
    std::string prefix;
    // The call may fail without a last error (its NULL or 0 says it).
    bool silent = false;
};

// Under AddressSanitizer every run costs a few times more: fewer n are taken.

// What a run found wrong, if anything; set by the run and its checks.
std::string g_problem;

void expectDocumented(bool documented, const std::string& what) {
    if (!documented && g_problem.empty()) g_problem = what;
}

// How one run with a failing allocation ended, as the child's exit status.
enum RunEnd { kFailureMet = 0, kRanThrough = 1, kProblem = 2, kTerminatedOnBadAlloc = 3 };

// A std::bad_alloc that meets a function which may not throw (a destructor,
// or std::filesystem's internals) calls std::terminate before any handler of
// the library can be reached. Such runs are counted apart, so that the test
// names them: none may happen. Any other reason to terminate (or a plain
// abort) is a failure of the run itself.
[[noreturn]] void onTerminate() {
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            _exit(kTerminatedOnBadAlloc);
        } catch (...) {
        }
    }
    std::abort();
}

// One run in a child process, so that each starts from the same state and a
// process ended by the runtime is seen for what it is. The child reports a
// problem on `report`.
int runOnce(const Call& call, long n, int report) {
    zelvarin::setLastError("");
    g_problem.clear();
    g_failureMet = false;
    g_allocationsToPass = n;
    bool succeeded = false;
    try {
        succeeded = call.run();
    } catch (...) {
        g_allocationsToPass = 0;
        g_problem = "an exception left the call";
    }
    const bool met = g_failureMet;
    g_allocationsToPass = 0;
    const std::string error = zv_last_error();
    if (!succeeded && !call.silent) {
        expectDocumented(!error.empty(), "failed without a last error");
        // A caught exception is named with the call's own prefix.
        expectDocumented(error.find("bad_alloc") == std::string::npos || startsWith(error, call.prefix),
                         "the last error \"" + error + "\"");
    }
    if (!met) expectDocumented(succeeded, "failed with every allocation granted: " + error);
    if (!g_problem.empty()) {
        (void)!write(report, g_problem.data(), g_problem.size());
        return kProblem;
    }
    return met ? kFailureMet : kRanThrough;
}

struct SweepResult {
    long runs = 0;
    // How many n were tried.
    long sampled = 0;
    // Runs that the C++ runtime ended on a failed allocation where no
    // exception may pass (see onTerminate).
    long terminated = 0;
};

// Runs `call` with the n-th allocation failing, for n = 1, 2, ... until it
// runs through without meeting the failure.
SweepResult sweep(const Call& call) {
    // The call's allocations, counted on a run that fails none; the sweep
    // takes every one of a short call and an even spread of at most
    // kMostRuns of a longer one, so that the test stays within minutes.
    constexpr long kMostRuns = zelvarin::test::kSanitizedBuild ? 20 : 60;
    g_counted = 0;
    g_counting = true;
    (void)call.run();
    g_counting = false;
    const long step = std::max(1L, g_counted / kMostRuns);
    SweepResult result;
    for (long n = 1;; n += step) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            ADD_FAILURE() << "no pipe";
            return result;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            // The runtime's last words on a terminated run are not wanted.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            std::set_terminate(onTerminate);
            _exit(runOnce(call, n, pipeEnds[1]));
        }
        close(pipeEnds[1]);
        std::string problem;
        char buffer[512];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, got);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        result.runs = n;
        ++result.sampled;
        if (WIFEXITED(status) && WEXITSTATUS(status) == kTerminatedOnBadAlloc) {
            ++result.terminated;
            continue;
        }
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << call.name << " ended by signal " << WTERMSIG(status) << " at allocation " << n;
            return result;
        }
        const int end = WEXITSTATUS(status);
        if (end == kProblem) ADD_FAILURE() << call.name << " at allocation " << n << ": " << problem;
        if (end != kFailureMet) return result;
    }
}

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = OdmapFixture().write(dir_.file("source.odmap"));
        ASSERT_EQ(zv_convert(source_.c_str(), dir_.file("source_gd5").c_str(), ZV_FORMAT_GD5, nullptr, nullptr), 0)
            << zv_last_error();
        world_ = zv_load(source_.c_str(), 0, nullptr, &report_);
        ASSERT_NE(world_, nullptr) << zv_last_error();
        char* json = zv_world_to_json(world_);
        ASSERT_NE(json, nullptr) << zv_last_error();
        document_ = json;
        zv_string_free(json);
    }
    void TearDown() override {
        zv_world_free(world_);
        zv_report_free(report_);
    }

    // Every run checks its own result and frees what it was given.
    std::vector<Call> calls() {
        const std::string gd5 = dir_.file("source_gd5");
        const std::string outOdmap = dir_.file("out.odmap");
        const std::string outGd5 = dir_.file("out_gd5");
        // The Report is taken by reference: arguments are evaluated in no set
        // order, so a copy could be taken before the call has filled it.
        auto loaded = [](zv_world* world, zv_report* const& report) {
            // A Report is handed back on every path, unless it could not be made.
            zv_report_free(report);
            const bool ok = world != nullptr;
            zv_world_free(world);
            return ok;
        };
        auto written = [](int result, zv_report* const& report, int failure) {
            zv_report_free(report);
            expectDocumented(result == 0 || result == failure, "the result " + std::to_string(result));
            return result == 0;
        };
        return {
            {"zv_load(odmap)",
             [=, this] {
                 zv_report* report = nullptr;
                 return loaded(returned(zv_load(source_.c_str(), 0, nullptr, &report)), report);
             },
             "failed to read " + source_ + ": "},
            {"zv_load(gd5)",
             [=, this] {
                 zv_report* report = nullptr;
                 return loaded(returned(zv_load(gd5.c_str(), ZV_FORMAT_GD5, nullptr, &report)), report);
             },
             "failed to read " + gd5 + ": "},
            {"zv_world_from_json",
             [=, this] {
                 zv_report* report = nullptr;
                 return loaded(returned(zv_world_from_json(document_.c_str(), &report)), report);
             },
             "could not parse the model: "},
            {"zv_world_to_json",
             [=, this] {
                 char* json = returned(zv_world_to_json(world_));
                 const bool ok = json != nullptr;
                 if (ok) expectDocumented(std::string(json) == document_, "another document");
                 zv_string_free(json);
                 return ok;
             },
             "could not serialise the model: ", true},
            {"zv_report_to_json",
             [=, this] {
                 char* json = returned(zv_report_to_json(report_));
                 const bool ok = json != nullptr;
                 zv_string_free(json);
                 return ok;
             },
             "", true},
            {"zv_save(odmap)",
             [=, this] {
                 zv_report* report = nullptr;
                 return written(returned(zv_save(world_, outOdmap.c_str(), ZV_FORMAT_ODMAP, nullptr, &report)), report, 1);
             },
             "failed to write " + outOdmap + ": "},
            {"zv_save(gd5)",
             [=, this] {
                 zv_report* report = nullptr;
                 return written(returned(zv_save(world_, outGd5.c_str(), ZV_FORMAT_GD5, nullptr, &report)), report, 1);
             },
             "failed to write " + outGd5 + ": "},
            {"zv_convert",
             [=, this] {
                 zv_report* report = nullptr;
                 return written(
                     returned(zv_convert(source_.c_str(), outGd5.c_str(), ZV_FORMAT_GD5, nullptr, &report)), report,
                     1);
             },
             "conversion failed: "},
            {"zv_convert without a place for the Report",
             [=, this] {
                 return written(
                     returned(zv_convert(gd5.c_str(), outOdmap.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr)), nullptr,
                     1);
             },
             "conversion failed: "},
            {"zv_detect",
             [=, this] {
                 const int format = returned(zv_detect(source_.c_str()));
                 expectDocumented(format == ZV_FORMAT_ODMAP || format == ZV_FORMAT_UNKNOWN,
                                  "the format " + std::to_string(format));
                 return format == ZV_FORMAT_ODMAP;
             },
             "", true},
            {"zv_roundtrip_check",
             [=, this] {
                 zv_report* report = nullptr;
                 const int result = returned(zv_roundtrip_check(source_.c_str(), ZV_FORMAT_GD5, nullptr, &report));
                 zv_report_free(report);
                 // The map survives the round trip: "differs" would be a
                 // failed allocation taken for a difference.
                 expectDocumented(result == 1 || result == -1, "the result " + std::to_string(result));
                 return result == 1;
             },
             "round trip failed: "},
        };
    }

    TempDir dir_;
    std::string source_;
    zv_world* world_ = nullptr;
    zv_report* report_ = nullptr;
    std::string document_;
};

TEST_F(AllocationFailure, EveryCallOfAConversionEndsInADocumentedResult) {
    for (const Call& call : calls()) {
        SCOPED_TRACE(call.name);
        const SweepResult result = sweep(call);
        // The call allocates, so the sweep met failures before it got through.
        EXPECT_GT(result.runs, 1);
        // Nothing that runs while a value or a temporary dies allocates (JSON
        // values are freed without allocating, folders removed with system
        // calls), so no failing allocation ends the process.
        EXPECT_EQ(result.terminated, 0) << call.name << ": " << result.terminated << " of " << result.sampled
                                        << " runs ended in std::terminate";
    }
}

// Freeing a JSON value never asks for memory, whatever its shape: a value
// can die on any path, during the unwinding of a failed allocation too.
TEST(JsonFreeingUnderExhaustion, AValueOfAnyShapeIsFreedWithoutAllocating) {
    for (zelvarin::test::JsonTree& tree : zelvarin::test::jsonTreesOfEveryShape()) {
        SCOPED_TRACE(tree.shape);
        zelvarin::Json dying = std::move(tree.value);
        g_counted = 0;
        g_counting = true;
        dying = nullptr;
        g_counting = false;
        EXPECT_EQ(g_counted, 0);
    }
}

// The first allocation of a reporting call is its Report: without it the
// call fails on its arguments. The second is the World, whose absence is
// "out of memory".
TEST_F(AllocationFailure, NoReportOrNoWorldAtTheStart) {
    g_allocationsToPass = 1;
    EXPECT_EQ(zv_world_from_json(document_.c_str(), nullptr), nullptr);
    g_allocationsToPass = 0;
    EXPECT_STREQ(zv_last_error(), "zv_world_from_json needs a document");

    zv_report* report = nullptr;
    g_allocationsToPass = 2;
    EXPECT_EQ(zv_load(source_.c_str(), 0, nullptr, &report), nullptr);
    g_allocationsToPass = 0;
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(zv_report_count(report), 0);
    zv_report_free(report);
    EXPECT_STREQ(zv_last_error(), "out of memory");
}

}  // namespace
