// A GD5 write replaces the whole map or nothing: a move that fails, or a
// write killed between its moves, leaves the old map (put back by the next
// write or read), and nothing planted or swapped in during a write takes any
// of it elsewhere.
#include "gd5/gd5_staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

// The old sidecar aside, each of the seven map files aside and in, the new
// sidecar in.
constexpr std::size_t kMovesOverAMap = 16;

TEST_F(Gd5Staging, AMoveThatFailsPutsBackTheOldMapExactly) {
    ASSERT_TRUE(write("old")) << lastError();
    ASSERT_EQ(countMoves(), kMovesOverAMap);
    for (std::size_t failing = 0; failing < kMovesOverAMap; ++failing) {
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

// Killed before each move in turn, the directory holds two maps mixed; the
// next read puts the old one back, exactly, before it reads anything.
TEST_F(Gd5Staging, AWriteKilledBetweenItsMovesIsUndoneByTheNextRead) {
    for (std::size_t killed = 0; killed < kMovesOverAMap; ++killed) {
        SCOPED_TRACE(killed);
        ASSERT_TRUE(write("old")) << lastError();
        const Snapshot before = snapshot(root.path());
        killWriteBefore(killed, "new");
        EXPECT_TRUE(pathExists(joinPath(dest, kPendingWriteRecord)));
        EXPECT_NE(snapshot(root.path()), before);
        EXPECT_EQ(readTag(), "old") << lastError();
        EXPECT_EQ(snapshot(root.path()), before);
    }
}

// The next write settles the killed one first, then writes whole.
TEST_F(Gd5Staging, AWriteKilledBetweenItsMovesIsSettledByTheNextWrite) {
    for (const std::size_t killed : {std::size_t{1}, std::size_t{8}, kMovesOverAMap - 1}) {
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

// A first write killed halfway leaves no map at all once settled, never a
// part of one.
TEST_F(Gd5Staging, AFirstWriteKilledHalfwayLeavesNoMap) {
    ASSERT_TRUE(fs::create_directory(dest));
    killWriteBefore(3, "new");
    EXPECT_EQ(readTag(), "");
    EXPECT_EQ(lastError(), "no id_map.png in " + dest);
    EXPECT_TRUE(fs::is_empty(dest));
}

// A record the library did not write cannot be undone: the directory is not
// read as a map, nor written over. One that another writer is busy with
// is not touched.
TEST_F(Gd5Staging, ARecordThatCannotBeUndoneStopsReadsAndWrites) {
    ASSERT_TRUE(write("old")) << lastError();
    const std::string record = joinPath(dest, kPendingWriteRecord);
    ASSERT_TRUE(writeFileText(record, "zelvarin pending write 1\n../../elsewhere 1 1\n"));
    const Snapshot before = snapshot(root.path());
    const std::string refusal = dest +
                                " holds a GD5 write that was interrupted while it moved its files into place, and "
                                "the old map could not be put back (zelvarin_pending_write)";
    EXPECT_EQ(readTag(), "");
    EXPECT_EQ(lastError(), refusal);
    EXPECT_FALSE(write("new"));
    EXPECT_EQ(lastError(), refusal);
    EXPECT_EQ(snapshot(root.path()), before);

    ASSERT_TRUE(writeFileText(record, "zelvarin pending write 1\nmeta.json 1 1\n"));
    const int other = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(readTag(), "");
    EXPECT_EQ(lastError(), "another writer is already writing " + dest + "; try again when it has finished");
    ::close(other);
    // Its writer gone, the record is settled (nothing was moved) and the map reads.
    EXPECT_EQ(readTag(), "old");
    EXPECT_FALSE(pathExists(record));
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
