// What stands at a map's file names is not always a file: links to files
// elsewhere, directories, FIFOs, hard links, a second writer holding the
// destination, a write that fails late. Each row of the tables below sets one
// up beside a small map, runs a read or a write, and checks the result and
// that nothing outside the destination changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/interchange.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/zip_archive.h"
#include "gd5/gd5_staging.h"
#include "small_world.h"
#include "support/dir_snapshot.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr char kSecret[] = "{\"secret\": \"never part of a map\"}";

using test::Snapshot;
using test::snapshot;

bool writeMap(const World& world, const std::string& path, std::int32_t format, Report& report,
              ConvertSwitches switches = {}) {
    try {
        return writeWorld(world, path, format, switches, report);
    } catch (const std::exception& e) {
        setLastError(std::string("threw: ") + e.what());
        return false;
    }
}

bool writeSmallMap(const std::string& path, std::int32_t format, const std::string& tag = "") {
    Report report;
    return writeMap(test::smallWorld(tag), path, format, report);
}

bool hasCode(const Report& report, const std::string& code, const std::string& inMessage) {
    return std::any_of(report.diagnostics.begin(), report.diagnostics.end(), [&](const Diagnostic& d) {
        return d.code == code && d.message.find(inMessage) != std::string::npos;
    });
}

bool mentionsSecret(const std::string& text) { return text.find("never part of a map") != std::string::npos; }

// --- Reading ------------------------------------------------------------------

struct ReadCase {
    const char* label;
    // Changes the written map at `map`; `outside` holds the secret files.
    std::function<void(const std::string& map, const std::string& outside)> setUp;
    bool loads;
    // The file a "gd5.unreadable" warning must name, and why.
    const char* named;
    const char* why;
};

void linkToSecret(const std::string& map, const std::string& outside, const char* name) {
    fs::remove(map + "/" + name);
    fs::create_symlink(outside + "/secret.json", map + "/" + name);
}

TEST(HostileFiles, MapFilesThatAreNoFilesAreNamedAndNeverFollowed) {
    const ReadCase cases[] = {
        {"linked terrain", [](auto& m, auto& o) { linkToSecret(m, o, "terrain.png"); }, true, "terrain.png",
         "it is a symbolic link"},
        {"linked history", [](auto& m, auto& o) { linkToSecret(m, o, "history.json"); }, true, "history.json",
         "it is a symbolic link"},
        {"linked meta", [](auto& m, auto& o) { linkToSecret(m, o, "meta.json"); }, true, "meta.json",
         "it is a symbolic link"},
        {"linked map data", [](auto& m, auto& o) { linkToSecret(m, o, "map_data.json"); }, true, "map_data.json",
         "it is a symbolic link"},
        {"linked id map", [](auto& m, auto& o) { linkToSecret(m, o, "id_map.png"); }, false, "id_map.png",
         "it is a symbolic link"},
        {"linked tech tree",
         [](auto& m, auto& o) {
             fs::create_directories(m + "/data/json");
             fs::create_symlink(o + "/secret.json", m + "/data/json/research_template.json");
         },
         true, "research_template.json", "it is a symbolic link"},
        {"map data a directory",
         [](auto& m, auto&) {
             fs::remove(m + "/map_data.json");
             fs::create_directories(m + "/map_data.json");
         },
         true, "map_data.json", "it is a directory"},
        {"map data a FIFO",
         [](auto& m, auto&) {
             fs::remove(m + "/map_data.json");
             ASSERT_EQ(::mkfifo((m + "/map_data.json").c_str(), 0600), 0);
         },
         true, "map_data.json", "it is a FIFO"},
        {"history a FIFO",
         [](auto& m, auto&) {
             fs::remove(m + "/history.json");
             ASSERT_EQ(::mkfifo((m + "/history.json").c_str(), 0600), 0);
         },
         true, "history.json", "it is a FIFO"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string map = dir.file("map");
        ASSERT_TRUE(writeSmallMap(map, kFormatGd5)) << lastError();
        ASSERT_TRUE(writeFileText(dir.file("outside/secret.json"), kSecret));
        c.setUp(map, dir.file("outside"));
        const Snapshot before = snapshot(dir.path());

        World world;
        Report report;
        ConvertSwitches switches;
        const bool loaded = loadWorld(map, kFormatGd5, switches, world, report);
        EXPECT_EQ(loaded, c.loads) << lastError();
        EXPECT_TRUE(hasCode(report, "gd5.unreadable", std::string(c.named) + " was not read: " + c.why))
            << reportToJson(report).dump();
        if (!loaded) {
            EXPECT_EQ(lastError(), "no id_map.png in " + map);
        } else {
            EXPECT_FALSE(mentionsSecret(worldToJson(world).dump()));
            for (const auto& [name, bytes] : world.sidecar_blobs)
                EXPECT_FALSE(mentionsSecret(std::string(bytes.begin(), bytes.end()))) << name;
            // Nothing of the secret reaches a written archive either.
            const std::string out = dir.file("out.odmap");
            Report writeReport;
            ASSERT_TRUE(writeMap(world, out, kFormatOdmap, writeReport)) << lastError();
            Archive archive;
            std::string error;
            ASSERT_TRUE(readZipArchive(out, archive, error)) << error;
            for (const ZipEntry& entry : archive)
                EXPECT_FALSE(mentionsSecret(std::string(entry.bytes.begin(), entry.bytes.end()))) << entry.name;
            fs::remove(out);
        }
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// --- Writing over what stands at the destination ---------------------------------

struct WriteCase {
    const char* label;
    std::int32_t format;
    // Prepares `dest` (the map's path) beside the victim file dir/victim.txt.
    std::function<void(const std::string& dest, const std::string& victim)> setUp;
    // "" when the write must succeed, else the start of its last error.
    std::string refusal;
};

TEST(HostileFiles, DestinationsAreReplacedWholeOrRefused) {
    const WriteCase cases[] = {
        {"archive over a FIFO", kFormatOdmap,
         [](auto& d, auto&) { ASSERT_EQ(::mkfifo(d.c_str(), 0600), 0); }, "will not replace "},
        {"archive over a directory", kFormatOdmap, [](auto& d, auto&) { fs::create_directories(d + "/inside"); },
         "will not replace "},
        {"archive over a link", kFormatOdmap, [](auto& d, auto& v) { fs::create_symlink(v, d); },
         "will not replace "},
        {"archive hard-linked elsewhere", kFormatOdmap, [](auto& d, auto& v) { fs::create_hard_link(v, d); }, ""},
        {"archive over a leftover temporary nobody holds", kFormatOdmap,
         [](auto& d, auto& v) { fs::create_hard_link(v, d + ".zelvarin-tmp"); }, ""},
        {"archive over a linked temporary", kFormatOdmap,
         [](auto& d, auto& v) { fs::create_symlink(v, d + ".zelvarin-tmp"); }, ""},
        {"GD5 over a FIFO", kFormatGd5, [](auto& d, auto&) { ASSERT_EQ(::mkfifo(d.c_str(), 0600), 0); },
         "could not create "},
        {"GD5 meta hard-linked elsewhere", kFormatGd5,
         [](auto& d, auto& v) {
             fs::create_directories(d);
             fs::create_hard_link(v, d + "/meta.json");
         },
         ""},
        {"GD5 map data a FIFO", kFormatGd5,
         [](auto& d, auto&) {
             fs::create_directories(d);
             ASSERT_EQ(::mkfifo((d + "/map_data.json").c_str(), 0600), 0);
         },
         ""},
        {"GD5 files and sidecar that are links", kFormatGd5,
         [](auto& d, auto& v) {
             fs::create_directories(d);
             fs::create_symlink(v, d + "/id_map.png");
             fs::create_symlink(fs::path(v).parent_path() / "victim_dir", d + "/zelvarin_sidecar");
         },
         ""},
        {"GD5 meta a directory", kFormatGd5,
         [](auto& d, auto&) { fs::create_directories(d + "/meta.json/inside"); }, "will not replace "},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string dest = dir.file(c.format == kFormatOdmap ? "map.odmap" : "map");
        const std::string victim = dir.file("victim.txt");
        ASSERT_TRUE(writeFileText(victim, "keep"));
        ASSERT_TRUE(writeFileText(dir.file("victim_dir/kept.txt"), "keep"));
        c.setUp(dest, victim);
        const std::string destName = fs::path(dest).filename().string();
        const Snapshot outside = snapshot(dir.path(), destName);
        const Snapshot destBefore = snapshot(dir.path());

        setLastError("");
        const bool written = writeSmallMap(dest, c.format);
        if (c.refusal.empty()) {
            EXPECT_TRUE(written) << lastError();
            World back;
            Report report;
            ConvertSwitches switches;
            EXPECT_TRUE(loadWorld(dest, c.format, switches, back, report)) << lastError();
            EXPECT_EQ(back.provinces.size(), 3u);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(lastError().rfind(c.refusal, 0), 0u) << lastError();
            EXPECT_EQ(snapshot(dir.path()), destBefore);
        }
        // Hard links, links and what they point at outside are never written through.
        EXPECT_EQ(snapshot(dir.path(), destName), outside);
        EXPECT_FALSE(pathExists(dest + ".zelvarin-tmp"));
    }
}

// --- Two writers of one destination ------------------------------------------

// The lock another writer would hold: on the archive's temporary file, or on
// the GD5 directory.
int holdLock(const std::string& path, bool directory) {
    const int fd = directory ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY)
                             : ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
}

TEST(HostileFiles, ASecondWriterFailsAtOnceAndTheFirstKeepsItsOutput) {
    for (const std::int32_t format : {kFormatOdmap, kFormatGd5}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string dest = dir.file(format == kFormatOdmap ? "map.odmap" : "map");
        ASSERT_TRUE(writeSmallMap(dest, format, " first")) << lastError();
        const Snapshot before = snapshot(dir.path());

        const std::string locked = format == kFormatOdmap ? dest + ".zelvarin-tmp" : dest;
        const int fd = holdLock(locked, format == kFormatGd5);
        const Snapshot held = snapshot(dir.path());
        EXPECT_FALSE(writeSmallMap(dest, format, " second"));
        EXPECT_EQ(lastError(), "another writer is already writing " + dest + "; try again when it has finished");
        EXPECT_EQ(snapshot(dir.path()), held);
        ::close(fd);

        // Once the first writer is gone its leftover is removed as any other.
        if (format == kFormatGd5) {
            EXPECT_EQ(snapshot(dir.path()), before);
        }
        EXPECT_TRUE(writeSmallMap(dest, format, " third")) << lastError();
        EXPECT_FALSE(pathExists(dest + ".zelvarin-tmp"));
    }
}

// Writers that really run at once: each either writes the whole map or is
// told another writer is at it; what is left is always one readable map.
TEST(HostileFiles, WritersRacingForOneDestinationLeaveOneWholeMap) {
    for (const std::int32_t format : {kFormatOdmap, kFormatGd5}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string dest = dir.file(format == kFormatOdmap ? "map.odmap" : "map");
        std::atomic<int> wrote{0};
        std::atomic<int> unexpected{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round) {
                    if (writeSmallMap(dest, format, " " + std::to_string(t))) {
                        ++wrote;
                    } else if (lastError().rfind("another writer is already writing ", 0) != 0) {
                        ++unexpected;
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_GT(wrote.load(), 0);
        EXPECT_EQ(unexpected.load(), 0);
        World back;
        Report report;
        ConvertSwitches switches;
        ASSERT_TRUE(loadWorld(dest, format, switches, back, report)) << lastError();
        ASSERT_EQ(back.provinces.size(), 3u);
        // One writer's map, not a mix: the map's name and its first province
        // carry the same writer's tag.
        const std::string tag = back.provinces[0].name.substr(std::string("Alpha").size());
        if (format == kFormatOdmap) {
            EXPECT_EQ(back.name, "Small Map" + tag);
        }
        EXPECT_EQ(back.nations.size(), 2u);
        EXPECT_FALSE(pathExists(dest + ".zelvarin-tmp"));
    }
}

// --- A GD5 write is all-or-nothing ---------------------------------------------

struct LateFailure {
    const char* label;
    // Spoils the World, or the place beside the destination, so that the
    // write fails after the map was built.
    std::function<void(World& world, const std::string& dir)> setUp;
    std::string error;  // the start of the last error; "" for "threw: "
};

TEST(HostileFiles, AGd5WriteThatFailsLateLeavesTheOldMapAsItWas) {
    const LateFailure cases[] = {
        {"a script that is not UTF-8 (sidecar only)",
         [](World& w, auto&) { w.scripts.push_back(Script{"s.lua", "bad \xfe", false}); }, "threw: "},
        {"a tech tree whose max_lvl is text",
         [](World&, auto& d) {
             ASSERT_TRUE(writeFileText(d + "/data/json/research_template.json",
                                       R"({"Guns":{"max_lvl":"ten","years":[1900]}})"));
         },
         "threw: "},
        {"a map file that cannot be moved into place",
         [](World&, auto&) { gd5WriteHooks().beforeMove = [](std::size_t move) { return move != 3; }; },
         "could not move "},
    };
    for (const LateFailure& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string map = dir.file("map");
        ASSERT_TRUE(writeSmallMap(map, kFormatGd5, " old")) << lastError();
        ASSERT_TRUE(writeFileText(map + "/notes.txt", "the user's own file"));

        World world = test::smallWorld(" new");
        world.raster.pixels[0] = 2;  // new pictures too
        c.setUp(world, dir.path());
        const Snapshot prepared = snapshot(dir.path());
        Report report;
        EXPECT_FALSE(writeMap(world, map, kFormatGd5, report));
        gd5WriteHooks() = Gd5WriteHooks{};
        EXPECT_EQ(lastError().rfind(c.error, 0), 0u) << lastError();
        EXPECT_EQ(snapshot(dir.path()), prepared);

        // The old map reads back as it was written: invented seas taken out
        // again by its own sidecar.
        World back;
        Report readReport;
        ConvertSwitches switches;
        ASSERT_TRUE(loadWorld(map, kFormatGd5, switches, back, readReport)) << lastError();
        EXPECT_EQ(back.provinces.size(), 3u);
        EXPECT_EQ(back.provinces[0].name, "Alpha old");
        EXPECT_EQ(back.nations.size(), 2u);
    }
}

// A blob whose name another blob needs as its folder cannot be a file of its
// own: it is left out with a warning naming it, and the rest is written.
TEST(HostileFiles, ASidecarBlobThatIsAFolderOfAnotherIsLeftOut) {
    TempDir dir;
    World world = test::smallWorld();
    world.sidecar_blobs["od/x"] = {1};
    world.sidecar_blobs["od/x/y"] = {2};
    Report report;
    ASSERT_TRUE(writeMap(world, dir.file("map"), kFormatGd5, report)) << lastError();
    std::vector<std::string> warnings;
    for (const Diagnostic& d : report.diagnostics) {
        if (d.code == "gd5.leftout") warnings.push_back(d.message);
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "left out the sidecar blob \"od/x\": other blobs are stored in a folder of that name"}));
    Bytes kept;
    ASSERT_TRUE(readFileBytes(dir.file("map/zelvarin_sidecar/blobs/od/x/y"), kept));
    EXPECT_EQ(kept, Bytes{2});
}

// What a write killed before its renames leaves: temporaries beside the old
// map, which still reads as it was; the next write removes them and keeps
// every other file.
TEST(HostileFiles, TemporariesOfAKilledWriteAreIgnoredThenRemoved) {
    TempDir dir;
    const std::string map = dir.file("map");
    ASSERT_TRUE(writeSmallMap(map, kFormatGd5, " old")) << lastError();
    ASSERT_TRUE(writeFileText(map + "/notes.txt", "the user's own file"));
    ASSERT_TRUE(writeFileText(map + "/id_map.png.zelvarin-tmp", "half a picture"));
    ASSERT_TRUE(writeFileText(map + "/meta.json.zelvarin-tmp", "{\"half"));
    ASSERT_TRUE(writeFileText(map + "/zelvarin_sidecar.zelvarin-tmp/sidecar.json", "{}"));
    ASSERT_TRUE(writeFileText(map + "/zelvarin_sidecar.zelvarin-old/sidecar.json", "{}"));

    World back;
    Report report;
    ConvertSwitches switches;
    ASSERT_TRUE(loadWorld(map, kFormatGd5, switches, back, report)) << lastError();
    EXPECT_EQ(back.provinces[0].name, "Alpha old");

    ASSERT_TRUE(writeSmallMap(map, kFormatGd5, " new")) << lastError();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(map)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cores.png", "history.json", "id_map.png", "map_data.json",
                                               "meta.json", "notes.txt", "political.png", "terrain.png",
                                               "zelvarin_sidecar"}));
    World fresh;
    Report freshReport;
    ASSERT_TRUE(loadWorld(map, kFormatGd5, switches, fresh, freshReport)) << lastError();
    EXPECT_EQ(fresh.provinces[0].name, "Alpha new");
}

}  // namespace
}  // namespace zelvarin
