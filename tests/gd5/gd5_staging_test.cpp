// A GD5 write replaces the whole map or nothing: a move that fails leaves
// the old map, a write killed between its moves reads as the old map (and is
// settled by the next write, never by a read), and nothing planted or
// swapped in during a write takes any of it elsewhere.
#include "gd5/gd5_staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "gd5/gd5_writer.h"
#include "support/dir_snapshot.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::snapshot;
using test::Snapshot;
using test::TempDir;

// The hooks are reset whatever a test does.
class Gd5Staging : public ::testing::Test {
protected:
    void TearDown() override { gd5WriteHooks() = Gd5WriteHooks{}; }

    // The sample World with its first province renamed, so that two maps
    // written from it tell apart.
    static World tagged(const std::string& tag) {
        World world = test::makeSampleWorld();
        world.provinces[0].name = tag;
        return world;
    }
    bool write(const std::string& tag) {
        Report report;
        return writeGd5Map(dest, tagged(tag), ConvertSwitches{}, report);
    }
    // The first province's name as the library reads the map; "" when the
    // read fails.
    std::string readTag() {
        World world;
        Report report;
        if (!loadWorld(dest, kFormatGd5, ConvertSwitches{}, world, report) || world.provinces.empty()) return "";
        return world.provinces[0].name;
    }
    // The number of moves a write over an existing map with a sidecar makes.
    std::size_t countMoves() {
        std::size_t moves = 0;
        gd5WriteHooks().beforeMove = [&moves](std::size_t) {
            ++moves;
            return true;
        };
        EXPECT_TRUE(write("counted")) << lastError();
        gd5WriteHooks() = Gd5WriteHooks{};
        return moves;
    }
    // Runs a write of `tag` in a child process that dies just before move
    // `move`, as a killed process would: no clean-up of any kind.
    void killWriteBefore(std::size_t move, const std::string& tag) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gd5WriteHooks().beforeMove = [move](std::size_t at) {
                if (at == move) ::_exit(0);
                return true;
            };
            write(tag);
            ::_exit(1);  // the write went past the move
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the write never reached move " << move;
    }

    TempDir root;
    std::string dest = root.file("map");
};

// Each of the seven map files aside and in, and the sidecar exchanged for
// the old one (two moves where the file system cannot exchange).
constexpr std::size_t kFewestMovesOverAMap = 15;

TEST_F(Gd5Staging, AMoveThatFailsPutsBackTheOldMapExactly) {
    ASSERT_TRUE(write("old")) << lastError();
    const std::size_t moves = countMoves();
    ASSERT_GE(moves, kFewestMovesOverAMap);
    for (std::size_t failing = 0; failing < moves; ++failing) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(write("old")) << lastError();
        const Snapshot before = snapshot(root.path());
        gd5WriteHooks().beforeMove = [failing](std::size_t move) { return move != failing; };
        EXPECT_FALSE(write("new"));
        EXPECT_EQ(lastError().rfind("could not move " + dest + "/", 0), 0u) << lastError();
        gd5WriteHooks() = Gd5WriteHooks{};
        EXPECT_EQ(snapshot(root.path()), before);
        EXPECT_EQ(readTag(), "old");
    }
}

// Killed before each move in turn, the directory holds two maps mixed; a
// read reads the old one where its files stand, and changes nothing.
TEST_F(Gd5Staging, AWriteKilledBetweenItsMovesReadsAsTheOldMapAndStaysAsItIs) {
    ASSERT_TRUE(write("old")) << lastError();
    const std::size_t moves = countMoves();
    for (std::size_t killed = 0; killed < moves; ++killed) {
        SCOPED_TRACE(killed);
        ASSERT_TRUE(write("old")) << lastError();
        const Snapshot before = snapshot(root.path());
        killWriteBefore(killed, "new");
        EXPECT_TRUE(pathExists(joinPath(dest, kPendingWriteRecord)));
        const Snapshot killedState = snapshot(root.path());
        EXPECT_NE(killedState, before);
        EXPECT_EQ(readTag(), "old") << lastError();
        EXPECT_EQ(detectFormat(dest), kFormatGd5);
        EXPECT_EQ(snapshot(root.path()), killedState);
    }
}

// The next write settles the killed one first, then writes whole.
TEST_F(Gd5Staging, AWriteKilledBetweenItsMovesIsSettledByTheNextWrite) {
    for (const std::size_t killed : {std::size_t{1}, std::size_t{8}, kFewestMovesOverAMap - 1}) {
        SCOPED_TRACE(killed);
        ASSERT_TRUE(write("old")) << lastError();
        killWriteBefore(killed, "new");
        ASSERT_TRUE(write("newer")) << lastError();
        EXPECT_EQ(readTag(), "newer");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dest)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"cores.png", "history.json", "id_map.png", "map_data.json",
                                                   "meta.json", "political.png", "terrain.png",
                                                   "zelvarin_sidecar"}));
    }
}

// A first write killed halfway reads as no map at all, never a part of one;
// the next write settles it and leaves exactly its own map.
TEST_F(Gd5Staging, AFirstWriteKilledHalfwayLeavesNoMap) {
    ASSERT_TRUE(fs::create_directory(dest));
    killWriteBefore(3, "new");
    const Snapshot killedState = snapshot(root.path());
    EXPECT_EQ(readTag(), "");
    EXPECT_EQ(lastError(), "no id_map.png in " + dest);
    EXPECT_EQ(detectFormat(dest), kFormatUnknown);
    EXPECT_EQ(snapshot(root.path()), killedState);
    ASSERT_TRUE(write("newer")) << lastError();
    EXPECT_EQ(readTag(), "newer");
    EXPECT_FALSE(pathExists(joinPath(dest, kPendingWriteRecord)));
}

// A record the library did not write is not obeyed: reads read the map the
// files hold, and a write clears it and writes whole.
TEST_F(Gd5Staging, ARecordTheLibraryDidNotWriteIsNotObeyed) {
    ASSERT_TRUE(write("old")) << lastError();
    const std::string record = joinPath(dest, kPendingWriteRecord);
    ASSERT_TRUE(writeFileText(record, "zelvarin pending write 1\n../../elsewhere 1 1\n"));
    const Snapshot before = snapshot(root.path());
    EXPECT_EQ(readTag(), "old") << lastError();
    EXPECT_EQ(snapshot(root.path()), before);
    ASSERT_TRUE(write("new")) << lastError();
    EXPECT_EQ(readTag(), "new");
    EXPECT_FALSE(pathExists(record));
}

// A writer that finds the directory locked touches nothing in it, not even
// the names the lock holder stages under.
TEST_F(Gd5Staging, AWriterWithoutTheLockLeavesTheHoldersStagingAlone) {
    ASSERT_TRUE(write("old")) << lastError();
    const std::string staged = joinPath(dest, "id_map.png.zelvarin-tmp");
    ASSERT_TRUE(writeFileText(staged, "the holder's"));
    const int holder = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const Snapshot held = snapshot(root.path());
    EXPECT_FALSE(write("new"));
    EXPECT_EQ(lastError(), "another writer is already writing " + dest + "; try again when it has finished");
    EXPECT_EQ(snapshot(root.path()), held);
    ::close(holder);
}

// A writer that locks a directory removed meanwhile yields: it never
// reports a map written into a directory no path reaches. (It waits here
// for a reader, during which the directory goes.)
TEST_F(Gd5Staging, AWriterThatLockedARemovedDirectoryYields) {
    ASSERT_TRUE(fs::create_directory(dest));
    const int reader = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    bool written = true;
    std::thread writer([&] { written = write("new"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::rmdir(dest.c_str()), 0);
    ::close(reader);
    writer.join();
    EXPECT_FALSE(written);
    EXPECT_FALSE(pathExists(dest));
    EXPECT_TRUE(fs::is_empty(root.path()));
}

// The sidecar folder and its files get the bits the caller's umask gives
// the map files and any new folder: whoever may read the map may read its
// sidecar too.
TEST_F(Gd5Staging, TheSidecarGetsTheSameBitsAsTheMapFiles) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t before = ::umask(mask);
        const bool written = write("old");
        ::umask(before);
        ASSERT_TRUE(written) << lastError();
        const auto bits = [](const std::string& path) {
            struct stat st {};
            EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
            return st.st_mode & 07777;
        };
        EXPECT_EQ(bits(joinPath(dest, "meta.json")), 0666 & ~mask);
        EXPECT_EQ(bits(joinPath(dest, "zelvarin_sidecar")), 0777 & ~mask);
        EXPECT_EQ(bits(joinPath(dest, "zelvarin_sidecar/sidecar.json")), 0666 & ~mask);
    }
}

// A link planted at the staged sidecar folder's name after the leftovers
// are gone is never written through: the folder is made, not found.
TEST_F(Gd5Staging, ALinkPlantedAtTheStagedSidecarFolderIsNeverEntered) {
    ASSERT_TRUE(write("old")) << lastError();
    const std::string victim = root.file("victim");
    ASSERT_TRUE(writeFileText(victim + "/sidecar.json", "the victim's"));
    const std::string staged = joinPath(dest, "zelvarin_sidecar.zelvarin-tmp");
    gd5WriteHooks().staging = [&] { fs::create_directory_symlink(victim, staged); };
    const Snapshot victimBefore = snapshot(victim);
    EXPECT_FALSE(write("new"));
    EXPECT_EQ(lastError(), "could not create " + staged);
    EXPECT_EQ(snapshot(victim), victimBefore);
    EXPECT_FALSE(fs::is_symlink(joinPath(dest, "zelvarin_sidecar")));
    gd5WriteHooks() = Gd5WriteHooks{};
    EXPECT_EQ(readTag(), "old");
    // The next write takes the link away as any leftover and writes whole.
    ASSERT_TRUE(write("new")) << lastError();
    EXPECT_EQ(readTag(), "new");
    EXPECT_EQ(snapshot(victim), victimBefore);
}

// The destination swapped for a link once the write has it open: every file
// still goes into the directory that was opened, none through the link.
TEST_F(Gd5Staging, ADestinationSwappedForALinkMidWriteTakesNothingElsewhere) {
    ASSERT_TRUE(write("old")) << lastError();
    const std::string moved = root.file("moved");
    const std::string elsewhere = root.file("elsewhere");
    ASSERT_TRUE(fs::create_directory(elsewhere));
    gd5WriteHooks().staging = [&] {
        fs::rename(dest, moved);
        fs::create_directory_symlink(elsewhere, dest);
    };
    EXPECT_TRUE(write("new")) << lastError();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    gd5WriteHooks() = Gd5WriteHooks{};
    fs::remove(dest);
    fs::rename(moved, dest);
    EXPECT_EQ(readTag(), "new");
}

}  // namespace
}  // namespace zelvarin
