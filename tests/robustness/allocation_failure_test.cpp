// Memory that runs out at each point in turn along a conversion into GD5:
// every failure point ends the call with an answer, never the process (no
// destructor on the way allocates or throws), and the map directory still
// reads as one whole map. This binary replaces the global operator new, so
// it runs on its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "api/dispatch.h"
#include "small_world.h"
#include "support/sanitized_build.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace {

// -1: allocations succeed; otherwise the number of allocations left before
// they fail, each one from then on, as when memory has run out.
std::atomic<long> gAllocationsLeft{-1};
std::atomic<long> gAllocationsCounted{0};
std::atomic<bool> gCounting{false};

bool allocationFails() {
    if (gCounting.load(std::memory_order_relaxed)) gAllocationsCounted.fetch_add(1, std::memory_order_relaxed);
    if (gAllocationsLeft.load(std::memory_order_relaxed) < 0) return false;
    return gAllocationsLeft.fetch_sub(1, std::memory_order_relaxed) <= 0;
}

void* allocate(std::size_t size) {
    if (allocationFails()) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (allocationFails()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (allocationFails()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zelvarin {
namespace {

using test::TempDir;

int convertInto(const std::string& source, const std::string& dest) {
    return zv_convert(source.c_str(), dest.c_str(), kFormatGd5, nullptr, nullptr);
}

bool readsAsAMap(const std::string& dest) {
    zv_world* world = zv_load(dest.c_str(), kFormatGd5, nullptr, nullptr);
    const bool read = world != nullptr;
    zv_world_free(world);
    return read;
}

TEST(AllocationFailure, AGd5WriteEndsWithAnAnswerAtEveryFailurePoint) {
    if (test::kSanitizedBuild) GTEST_SKIP() << "the sanitizer replaces operator new itself";
    TempDir dir;
    const std::string source = dir.file("map.odmap");
    const std::string dest = dir.file("map");
    Report report;
    ASSERT_TRUE(writeWorld(test::smallWorld(" new"), source, kFormatOdmap, ConvertSwitches{}, report));
    ASSERT_EQ(convertInto(source, dest), 0) << zv_last_error();

    gAllocationsCounted = 0;
    gCounting = true;
    ASSERT_EQ(convertInto(source, dest), 0) << zv_last_error();
    gCounting = false;
    const long total = gAllocationsCounted.load();
    ASSERT_GT(total, 100);

    // Evenly spread over the whole call, and every one of the last points,
    // where the files are staged and moved and the staging goes away.
    const long step = total / 200 + 1;
    const long tail = std::min<long>(total, 400);
    for (long point = 0; point < total; point += point >= total - tail ? 1 : step) {
        SCOPED_TRACE(point);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gAllocationsLeft = point;
            const int failed = convertInto(source, dest);
            ::_exit(failed == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the process ended at allocation " << point << " (signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        ASSERT_TRUE(readsAsAMap(dest)) << zv_last_error();
    }
}

}  // namespace
}  // namespace zelvarin
