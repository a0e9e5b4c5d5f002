// What a GD5 map directory reads as, and what the next write does, when a
// write was killed in it, failed, overlapped a read, or met entries the
// library did not make: every read sees one whole map and changes nothing,
// and a write ends with exactly its new map or refuses with everything as
// it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/dispatch.h"
#include "core/directory_staging.h"
#include "core/files.h"
#include "small_world.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Every entry below a directory: its kind and permission bits, a regular
// file's bytes, a link's target. Links are listed, never followed.
using Tree = std::map<std::string, std::string>;

Tree treeOf(const std::string& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string entry = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) {
            Bytes bytes;
            readFileBytes(path, bytes);
            entry += ":" + std::string(bytes.begin(), bytes.end());
        } else if (S_ISLNK(st.st_mode)) {
            entry += ":" + fs::read_symlink(it->path()).string();
        }
        tree[path.substr(root.size())] = entry;
    }
    return tree;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kMapNames = {"cores.png",     "history.json", "id_map.png",    "map_data.json",
                                            "meta.json",     "political.png", "terrain.png", "zelvarin_sidecar"};

// The map at `path` as the public interface reads it: the World's JSON,
// "" when the load fails.
std::string readAs(const std::string& path, int format) {
    zv_report* report = nullptr;
    zv_world* world = zv_load(path.c_str(), format, nullptr, &report);
    zv_report_free(report);
    if (world == nullptr) return "";
    char* text = zv_world_to_json(world);
    std::string json = text != nullptr ? text : "";
    zv_string_free(text);
    zv_world_free(world);
    return json;
}

class InterruptedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // The sources: two small maps that differ in the names of a province
        // and a nation (map_data.json, meta.json and the sidecar all tell
        // them apart) and in a pixel (the pictures).
        for (const char* tag : {"old", "new"}) {
            World world = test::smallWorld(std::string(" ") + tag);
            world.nations[0].name += tag;
            if (std::string(tag) == "new") world.raster.pixels[0] = 2;
            Report report;
            ASSERT_TRUE(writeWorld(world, source(tag), kFormatOdmap, ConvertSwitches{}, report)) << lastError();
        }
        ASSERT_TRUE(convert("new")) << zv_last_error();
        refNew = readAs(dest, kFormatGd5);
        ASSERT_TRUE(convert("old")) << zv_last_error();
        refOld = readAs(dest, kFormatGd5);
        ASSERT_FALSE(refOld.empty());
        ASSERT_NE(refOld, refNew);
    }
    void TearDown() override {
        stagingHooks() = StagingHooks{};
        setBeforeOpenHookForTesting(nullptr);
    }

    std::string source(const std::string& tag) const { return root.file(tag + ".odmap"); }
    bool convert(const std::string& tag, const std::string& to = "") {
        zv_report* report = nullptr;
        const int failed = zv_convert(source(tag).c_str(), (to.empty() ? dest : to).c_str(), kFormatGd5, nullptr,
                                      &report);
        zv_report_free(report);
        return failed == 0;
    }
    // Runs the conversion of `tag` into `to` in a child process whose
    // staging hooks `arm` sets to end it (exit status 0) at one point, as a
    // killed process would; `point` names that point where the write never
    // reaches it.
    void killConvertWhere(const std::function<void()>& arm, const std::string& point, const std::string& tag,
                          const std::string& to) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            arm();
            convert(tag, to);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the write never reached " << point;
    }
    // The conversion dying at call `call` of the staging.
    void killConvertAt(std::size_t call, const std::string& tag, const std::string& to = "") {
        killConvertWhere(
            [call] {
                stagingHooks().beforeCall = [seen = std::size_t{0}, call](StagingCall, const std::string&) mutable {
                    if (seen++ == call) ::_exit(0);
                    return true;
                };
            },
            "call " + std::to_string(call), tag, to);
    }
    // The conversion dying just before move `move` of the commit.
    void killConvertBeforeMove(std::size_t move, const std::string& tag, const std::string& to = "") {
        killConvertWhere(
            [move] {
                stagingHooks().beforeMove = [move](std::size_t at) {
                    if (at == move) ::_exit(0);
                    return true;
                };
            },
            "move " + std::to_string(move), tag, to);
    }
    std::size_t countCalls(const std::string& tag, const std::string& to = "") {
        std::size_t calls = 0;
        stagingHooks().beforeCall = [&calls](StagingCall, const std::string&) {
            ++calls;
            return true;
        };
        EXPECT_TRUE(convert(tag, to)) << zv_last_error();
        stagingHooks() = StagingHooks{};
        return calls;
    }

    TempDir root;
    std::string dest = root.file("map");
    std::string refOld;
    std::string refNew;
};

// Killed at every call of a write in turn: each kind of read gives exactly
// the old map until the last move and exactly the new one from it on,
// changes nothing, and the next write ends with exactly its own map.
TEST_F(InterruptedWrite, AWriteKilledAtAnyCallReadsAsOneWholeMap) {
    const std::size_t calls = countCalls("new");
    ASSERT_GT(calls, 20u);
    bool sawNew = false;
    for (std::size_t call = 0; call < calls; ++call) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(convert("old")) << zv_last_error();
        killConvertAt(call, "new");
        const Tree killed = treeOf(root.path());
        EXPECT_EQ(zv_detect(dest.c_str()), kFormatGd5);
        const std::string named = readAs(dest, kFormatGd5);
        const std::string detected = readAs(dest, 0);
        EXPECT_TRUE(named == refOld || named == refNew);
        EXPECT_EQ(detected, named);
        // Once the new map reads, it keeps reading: the switch is one move.
        if (sawNew) {
            EXPECT_EQ(named, refNew);
        }
        sawNew = sawNew || named == refNew;
        EXPECT_EQ(treeOf(root.path()), killed) << "a read changed the directory";

        ASSERT_TRUE(convert("new")) << zv_last_error();
        EXPECT_EQ(readAs(dest, kFormatGd5), refNew);
        EXPECT_EQ(namesIn(dest), kMapNames);
    }
    EXPECT_TRUE(sawNew);
}

// A first write killed at any call: the new map or a clean failure.
TEST_F(InterruptedWrite, AFirstWriteKilledAtAnyCallReadsAsTheNewMapOrFails) {
    const std::string fresh = root.file("fresh");
    const std::size_t calls = countCalls("new", fresh);
    for (std::size_t call = 0; call < calls; ++call) {
        SCOPED_TRACE(call);
        fs::remove_all(fresh);
        killConvertAt(call, "new", fresh);
        if (!fs::exists(fresh)) continue;
        const Tree killed = treeOf(root.path());
        const std::string read = readAs(fresh, kFormatGd5);
        if (read.empty()) {
            EXPECT_EQ(std::string(zv_last_error()), "no id_map.png in " + fresh);
        }
        EXPECT_EQ(treeOf(root.path()), killed);
        ASSERT_TRUE(convert("new", fresh)) << zv_last_error();
        EXPECT_EQ(namesIn(fresh), kMapNames);
    }
}

// A move that fails at any point puts back the old map byte for byte.
TEST_F(InterruptedWrite, AMoveThatFailsLeavesTheOldMapByteForByte) {
    std::size_t moves = 0;
    stagingHooks().beforeMove = [&moves](std::size_t) {
        ++moves;
        return true;
    };
    ASSERT_TRUE(convert("old")) << zv_last_error();
    stagingHooks() = StagingHooks{};
    for (std::size_t failing = 0; failing < moves; ++failing) {
        SCOPED_TRACE(failing);
        const Tree before = treeOf(root.path());
        stagingHooks().beforeMove = [failing](std::size_t move) { return move != failing; };
        EXPECT_FALSE(convert("new"));
        EXPECT_EQ(std::string(zv_last_error()).find("could not move "), 0u) << zv_last_error();
        stagingHooks() = StagingHooks{};
        EXPECT_EQ(treeOf(root.path()), before);
        EXPECT_EQ(readAs(dest, kFormatGd5), refOld);
    }
}

// Between two files of a read, a whole write runs in another process: it
// waits for the reader, which reads exactly the old map.
pid_t gWriter = -1;
std::function<void()> gStartWriter;

void startWriterBeforeMapData(const std::string& relative) {
    if (relative != "map_data.json" || gWriter >= 0) return;
    gStartWriter();
    // Long enough for the writer to have reached its lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int status = 0;
    EXPECT_EQ(::waitpid(gWriter, &status, WNOHANG), 0) << "the write did not wait for the reader";
}

TEST_F(InterruptedWrite, AReadHeldBetweenFilesWhileAWriteRunsReadsTheOldMap) {
    gWriter = -1;
    gStartWriter = [this] {
        gWriter = ::fork();
        if (gWriter == 0) {
            setBeforeOpenHookForTesting(nullptr);
            // The reader's descriptors, its lock among them, are the
            // parent's: a copy held here would hold the lock too.
            for (int fd = 3; fd < 1024; ++fd) ::close(fd);
            ::_exit(convert("new") ? 0 : 1);
        }
    };
    setBeforeOpenHookForTesting(startWriterBeforeMapData);
    const std::string read = readAs(dest, kFormatGd5);
    setBeforeOpenHookForTesting(nullptr);
    ASSERT_GT(gWriter, 0);
    EXPECT_EQ(read, refOld);
    int status = 0;
    ASSERT_EQ(::waitpid(gWriter, &status, 0), gWriter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAs(dest, kFormatGd5), refNew);
    gWriter = -1;
}

// Every file is on the disk before it is moved to its name, and the
// directory after the last move, for both writers.
TEST_F(InterruptedWrite, EachFileIsFlushedBeforeItIsMovedIn) {
    for (const std::string& to : {dest, root.file("out.odmap")}) {
        SCOPED_TRACE(to);
        std::vector<std::pair<StagingCall, std::string>> calls;
        stagingHooks().beforeCall = [&calls](StagingCall call, const std::string& name) {
            calls.emplace_back(call, name);
            return true;
        };
        zv_report* report = nullptr;
        const int format = to == dest ? kFormatGd5 : kFormatOdmap;
        ASSERT_EQ(zv_convert(source("new").c_str(), to.c_str(), format, nullptr, &report), 0) << zv_last_error();
        zv_report_free(report);
        stagingHooks() = StagingHooks{};

        std::size_t movesIn = 0;
        std::size_t lastMoveIn = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const auto& [call, name] = calls[i];
            if (call != StagingCall::Move || name.find(".zelvarin-") != std::string::npos) continue;
            ++movesIn;
            lastMoveIn = i;
            const std::string staged = temporaryNameFor(name);
            const bool flushed = std::any_of(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(i),
                                             [&](const auto& c) { return c.first == StagingCall::Flush && c.second == staged; });
            EXPECT_TRUE(flushed) << name << " was moved in before it was flushed";
        }
        EXPECT_EQ(movesIn, format == kFormatGd5 ? 9u : 1u);  // the map's eight names and the record
        const bool directoryFlushed =
            std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(lastMoveIn), calls.end(),
                        [](const auto& c) { return c.first == StagingCall::Flush && c.second == "."; });
        EXPECT_TRUE(directoryFlushed);
    }
}

// --- Entries the library did not make ----------------------------------------

struct Planted {
    const char* label;
    // Plants into the map directory `map` (`outside` is a folder beside it).
    std::function<void(const std::string& map, const std::string& outside)> plant;
    // "" when the write ends with exactly its new map; else the entry the
    // refusal names, relative to the map.
    std::string refusedName;
};

// The record, old and temporary files of a write killed in another
// directory, as a map copied or downloaded with them would bring them.
void copyKilledWriteLeftovers(const std::string& from, const std::string& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".zelvarin-") == std::string::npos && name != kPendingWriteRecord) continue;
        fs::copy(entry.path(), to + "/" + name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

TEST_F(InterruptedWrite, NothingTheLibraryDidNotMakeIsTakenForItsOwn) {
    const std::string other = root.file("other");
    // A write killed halfway in another directory: its record and files.
    ASSERT_TRUE(convert("new", other)) << zv_last_error();
    killConvertBeforeMove(6, "old", other);
    ASSERT_TRUE(fs::exists(other + "/" + kPendingWriteRecord));

    const auto text = [](const std::string& path, const std::string& content) {
        ASSERT_TRUE(writeFileText(path, content));
    };
    const Planted cases[] = {
        {"a text at the record's name",
         [&](auto& m, auto&) { text(m + "/zelvarin_pending_write", "hello\n"); }, ""},
        {"an empty record", [&](auto& m, auto&) { text(m + "/zelvarin_pending_write", ""); }, ""},
        {"a record of an earlier format naming a file outside",
         [&](auto& m, auto&) { text(m + "/zelvarin_pending_write", "zelvarin pending write 1\n../outside/x 1 1\n"); },
         ""},
        {"a record of over 4,096 bytes",
         [&](auto& m, auto&) { text(m + "/zelvarin_pending_write", "zelvarin pending write 2\n" + std::string(5000, 'x')); },
         ""},
        {"a link at the record's name",
         [&](auto& m, auto& o) { fs::create_symlink(o + "/kept.txt", m + "/zelvarin_pending_write"); }, ""},
        {"a FIFO at the record's name",
         [&](auto& m, auto&) { ASSERT_EQ(::mkfifo((m + "/zelvarin_pending_write").c_str(), 0600), 0); }, ""},
        {"a directory at the record's name",
         [&](auto& m, auto&) { fs::create_directories(m + "/zelvarin_pending_write/inside"); },
         "zelvarin_pending_write"},
        {"a directory at the record's temporary name",
         [&](auto& m, auto&) { fs::create_directories(m + "/zelvarin_pending_write.zelvarin-tmp"); },
         "zelvarin_pending_write.zelvarin-tmp"},
        {"a planted old id_map.png",
         [&](auto& m, auto&) { fs::copy_file(other + "/id_map.png", m + "/id_map.png.zelvarin-old"); }, ""},
        {"a link at the sidecar's old name",
         [&](auto& m, auto& o) { fs::create_directory_symlink(o, m + "/zelvarin_sidecar.zelvarin-old"); }, ""},
        {"a link at meta.json's temporary name",
         [&](auto& m, auto& o) { fs::create_symlink(o + "/kept.txt", m + "/meta.json.zelvarin-tmp"); }, ""},
        {"the record and files of a write killed in another directory",
         [&](auto& m, auto&) { copyKilledWriteLeftovers(other, m); }, ""},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(convert("old")) << zv_last_error();
        const std::string outside = root.file("outside");
        fs::remove_all(outside);
        fs::create_directory(outside);
        text(outside + "/kept.txt", "not the map's");
        c.plant(dest, outside);
        const Tree planted = treeOf(root.path());

        EXPECT_EQ(zv_detect(dest.c_str()), kFormatGd5);
        EXPECT_EQ(readAs(dest, kFormatGd5), refOld) << zv_last_error();
        EXPECT_EQ(readAs(dest, 0), refOld) << zv_last_error();
        EXPECT_EQ(treeOf(root.path()), planted) << "a read changed the directory";

        const bool written = convert("new");
        if (c.refusedName.empty()) {
            EXPECT_TRUE(written) << zv_last_error();
            EXPECT_EQ(readAs(dest, kFormatGd5), refNew);
            EXPECT_EQ(namesIn(dest), kMapNames);
        } else {
            EXPECT_FALSE(written);
            EXPECT_NE(std::string(zv_last_error()).find(dest + "/" + c.refusedName + ":"), std::string::npos)
                << zv_last_error();
            EXPECT_EQ(treeOf(root.path()), planted);
            fs::remove_all(dest + "/" + c.refusedName);
        }
        Bytes kept;
        EXPECT_TRUE(readFileBytes(outside + "/kept.txt", kept));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "not the map's");
    }
}

// A record that names this directory and its files but belongs to another
// user is not obeyed either: reads change nothing, and the write ends with
// exactly its own map.
TEST_F(InterruptedWrite, ARecordOfAnotherUserIsNotObeyed) {
    killConvertBeforeMove(5, "new");
    const std::string record = dest + "/" + kPendingWriteRecord;
    ASSERT_TRUE(fs::exists(record));
    ASSERT_EQ(::lchown(record.c_str(), ::geteuid() + 4242, static_cast<gid_t>(-1)), 0);
    const Tree planted = treeOf(root.path());
    EXPECT_EQ(zv_detect(dest.c_str()), kFormatGd5);
    readAs(dest, kFormatGd5);
    readAs(dest, 0);
    EXPECT_EQ(treeOf(root.path()), planted);
    ASSERT_TRUE(convert("new")) << zv_last_error();
    EXPECT_EQ(readAs(dest, kFormatGd5), refNew);
    EXPECT_EQ(namesIn(dest), kMapNames);
}

// history.json is read from the directory that was opened, even when the
// path is swapped for a link to another map between meta.json and it.
void swapMapBeforeHistory(const std::string& relative);
std::function<void()> gSwap;
void swapMapBeforeHistory(const std::string& relative) {
    if (relative == "history.json" && gSwap) {
        gSwap();
        gSwap = nullptr;
    }
}

TEST_F(InterruptedWrite, HistoryComesFromTheDirectoryThatWasOpened) {
    const std::string other = root.file("other");
    ASSERT_TRUE(convert("old", other)) << zv_last_error();
    ASSERT_TRUE(writeFileText(dest + "/history.json", R"({"from":"this map"})"));
    ASSERT_TRUE(writeFileText(other + "/history.json", R"({"from":"another map"})"));
    const std::string moved = root.file("moved");
    gSwap = [&] {
        fs::rename(dest, moved);
        fs::create_directory_symlink(other, dest);
    };
    setBeforeOpenHookForTesting(swapMapBeforeHistory);
    World world;
    Report report;
    ASSERT_TRUE(loadWorld(dest, kFormatGd5, ConvertSwitches{}, world, report)) << lastError();
    setBeforeOpenHookForTesting(nullptr);
    ASSERT_FALSE(gSwap);
    EXPECT_EQ(world.sidecar["gd5"]["history"], Json::parse(R"({"from":"this map"})"));
}

// --- The .odmap writer --------------------------------------------------------

// The destination's folder swapped for a link, with a temporary planted
// there, once the write has it open: the archive goes into the folder that
// was opened, whole, and the planted file is left alone.
TEST_F(InterruptedWrite, AnOdmapFolderSwappedMidWriteTakesNothingElsewhere) {
    const std::string folder = root.file("out");
    const std::string moved = root.file("moved");
    const std::string elsewhere = root.file("elsewhere");
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
    ASSERT_TRUE(writeFileText(elsewhere + "/map.odmap.zelvarin-tmp", "planted"));
    const Tree elsewhereBefore = treeOf(elsewhere);
    stagingHooks().staging = [&] {
        fs::rename(folder, moved);
        fs::create_directory_symlink(elsewhere, folder);
    };
    zv_report* report = nullptr;
    const std::string out = folder + "/map.odmap";
    ASSERT_EQ(zv_convert(dest.c_str(), out.c_str(), kFormatOdmap, nullptr, &report), 0) << zv_last_error();
    zv_report_free(report);
    stagingHooks() = StagingHooks{};
    EXPECT_EQ(treeOf(elsewhere), elsewhereBefore);
    EXPECT_EQ(namesIn(moved), std::vector<std::string>{"map.odmap"});
    EXPECT_EQ(zv_detect((moved + "/map.odmap").c_str()), kFormatOdmap);
}

// An .odmap the caller names through a symbolic link is read.
TEST_F(InterruptedWrite, AnOdmapNamedThroughALinkIsRead) {
    const std::string link = root.file("linked.odmap");
    fs::create_symlink(source("new"), link);
    EXPECT_EQ(zv_detect(link.c_str()), kFormatOdmap);
    EXPECT_FALSE(readAs(link, 0).empty()) << zv_last_error();
    EXPECT_FALSE(readAs(link, kFormatOdmap).empty()) << zv_last_error();
}

}  // namespace
}  // namespace zelvarin
