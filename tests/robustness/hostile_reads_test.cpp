// A GD5 map directory whose owner plants links below it, or swaps a folder
// of it for a link while the library reads it: nothing outside the map is
// read, and a link met where a file or folder of the map was expected is
// named in "gd5.unreadable". The swaps happen at the moment a test hook
// gives, between the look at an entry and its open, so each run is the
// same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "support/gd5_fixture.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr char kSecret[] = "SECRET: never part of a map";

bool holdsSecret(const Bytes& bytes) { return bytesToString(bytes).find(kSecret) != std::string::npos; }

// The descriptors the process has open; -1 where the system does not say.
long openDescriptors() {
    std::error_code ec;
    long count = 0;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++count;
    return ec ? -1 : count;
}

// The map's sidecar and tech tree, and beside the map a private folder
// shaped like the map's folders, every file of it holding the secret.
class LinksBelowAMap : public ::testing::Test {
protected:
    void SetUp() override {
        test::Gd5Fixture fixture;
        fixture.sidecarDocument()["nation_keys"] = {{"Germany", "GER"}};
        fixture.sidecarBlobs["od/own/a.txt"] = stringToBytes("own blob");
        fixture.write(map());
        ASSERT_TRUE(writeFileText(map() + "/data/json/research_template.json", R"({"own_tech":{"max_lvl":3}})"));

        const std::string secretTree = std::string(R"({"secret_tech":")") + kSecret + R"("})";
        ASSERT_TRUE(writeFileText(secret("data/json/research_template.json"), secretTree));
        ASSERT_TRUE(writeFileText(secret("json/research_template.json"), secretTree));
        ASSERT_TRUE(writeFileText(secret("research_template.json"), secretTree));
        ASSERT_TRUE(writeFileText(secret("zelvarin_sidecar/sidecar.json"),
                                  R"({"data":{},"nation_keys":{"Germany":"ZZZ","France":"ZZZ"},"scripts":[]})"));
        ASSERT_TRUE(writeFileText(secret("zelvarin_sidecar/blobs/od/secret.txt"), kSecret));
        ASSERT_TRUE(writeFileText(secret("blobs/od/secret.txt"), kSecret));
        ASSERT_TRUE(writeFileText(secret("od/secret.txt"), kSecret));
        ASSERT_TRUE(writeFileText(secret("secret.txt"), kSecret));
    }
    std::string map() const { return dir.file("map"); }
    std::string secret(const std::string& name) const { return dir.file("private/" + name); }

    // Puts a link to the private folder's `target` at `linked` below the map.
    void plantLink(const std::string& linked, const std::string& target) {
        fs::remove_all(map() + "/" + linked);
        fs::create_directories(fs::path(map() + "/" + linked).parent_path());
        fs::create_symlink(secret(target), map() + "/" + linked);
    }

    // Reads the map and converts it to an archive through the public
    // header; neither holds anything of the private folder. Returns the
    // conversion's "gd5.unreadable" and "sidecar.unreadable" warnings, as
    // code + ": " + message.
    std::vector<std::string> readWithoutTheSecret() {
        World world;
        Report report;
        ConvertSwitches switches;
        const long descriptors = openDescriptors();
        EXPECT_TRUE(loadWorld(map(), kFormatGd5, switches, world, report)) << lastError();
        // Every folder held on the way, refused or walked, is let go.
        EXPECT_EQ(openDescriptors(), descriptors);
        for (const auto& [name, bytes] : world.sidecar_blobs) EXPECT_FALSE(holdsSecret(bytes)) << name;
        EXPECT_EQ(world.sidecar.dump().find(kSecret), std::string::npos);
        for (const Nation& nation : world.nations) EXPECT_NE(nation.key, "ZZZ") << nation.name;

        const std::string out = dir.file("out.odmap");
        zv_report* converted = nullptr;
        EXPECT_EQ(zv_convert(map().c_str(), out.c_str(), ZV_FORMAT_ODMAP, nullptr, &converted), 0) << zv_last_error();
        std::vector<std::string> unreadable;
        for (int i = 0; i < zv_report_count(converted); ++i) {
            const std::string code = zv_report_code(converted, i);
            if (code == "gd5.unreadable" || code == "sidecar.unreadable")
                unreadable.push_back(code + ": " + zv_report_message(converted, i));
        }
        zv_report_free(converted);
        Archive archive;
        std::string error;
        EXPECT_TRUE(readZipArchive(out, archive, error)) << error;
        for (const ZipEntry& entry : archive) EXPECT_FALSE(holdsSecret(entry.bytes)) << entry.name;
        return unreadable;
    }

    TempDir dir;
};

// A link at every level on the way to a file the map reads.
TEST_F(LinksBelowAMap, PlantedLinksAreNeitherFollowedNorPassedOverInSilence) {
    struct Case {
        const char* linked;  // below the map
        const char* target;  // below the private folder
        const char* code;    // the warning that names the link; none for a link among the blobs
    };
    const Case cases[] = {
        {"data", "data", "gd5.unreadable"},
        {"data/json", "json", "gd5.unreadable"},
        {"data/json/research_template.json", "research_template.json", "gd5.unreadable"},
        {"zelvarin_sidecar", "zelvarin_sidecar", "sidecar.unreadable"},
        {"zelvarin_sidecar/sidecar.json", "zelvarin_sidecar/sidecar.json", "sidecar.unreadable"},
        {"zelvarin_sidecar/blobs", "blobs", nullptr},
        {"zelvarin_sidecar/blobs/od", "od", nullptr},
        {"zelvarin_sidecar/blobs/od/own", "od", nullptr},
        {"zelvarin_sidecar/blobs/od/own/a.txt", "secret.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        fs::remove_all(map());
        SetUp();
        plantLink(c.linked, c.target);
        const std::vector<std::string> unreadable = readWithoutTheSecret();
        const std::string linked = map() + "/" + c.linked;
        if (c.code == nullptr) {
            EXPECT_TRUE(unreadable.empty());
        } else if (std::string(c.code) == "gd5.unreadable") {
            EXPECT_EQ(unreadable, std::vector<std::string>{"gd5.unreadable: " + linked + " was not read: it is a symbolic link"});
        } else {
            EXPECT_EQ(unreadable, std::vector<std::string>{"sidecar.unreadable: the sidecar " + linked +
                                                           " was not read, so what it carries (the fields and files "
                                                           "the other format has no place for) is not restored: it "
                                                           "is a symbolic link"});
        }
    }
}

// What the swap hook does, and which entry it waits for.
struct Swap {
    std::string entry;   // as the read names it to the hook
    std::string folder;  // the folder swapped
    std::string target;  // the link put in its place
    int calls = 0;
};
Swap* activeSwap = nullptr;

void swapFolderForLink(const std::string& entry) {
    if (activeSwap == nullptr || entry != activeSwap->entry) return;
    ++activeSwap->calls;
    // An exchange of the two names, as a racing process would make it with
    // renameat2(RENAME_EXCHANGE): the folder lives on under another name.
    fs::rename(activeSwap->folder, activeSwap->folder + ".moved");
    fs::create_directory_symlink(activeSwap->target, activeSwap->folder);
}

// A folder of the map swapped for a link after the read found it and
// before it opened what lies below: the read goes on in the folder it holds,
// or refuses the link, and the private files never come in.
TEST_F(LinksBelowAMap, FoldersSwappedForLinksDuringTheReadAreNotFollowed) {
    struct Case {
        const char* entry;
        const char* folder;
        const char* target;
    };
    const Case cases[] = {
        // While the walk of the blobs folder is about to enter od/.
        {"od", "zelvarin_sidecar/blobs/od", "od"},
        {"own", "zelvarin_sidecar/blobs/od/own", "od"},
        // While the sidecar document is being opened.
        {"zelvarin_sidecar/sidecar.json", "zelvarin_sidecar", "zelvarin_sidecar"},
        // While the tech tree is being opened.
        {"data/json/research_template.json", "data", "data"},
        {"data/json/research_template.json", "data/json", "json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " at " + c.entry);
        for (const bool convert : {false, true}) {
            fs::remove_all(map());
            fs::remove_all(dir.file("out.odmap"));
            SetUp();
            Swap swap{c.entry, map() + "/" + c.folder, secret(c.target)};
            activeSwap = &swap;
            setBeforeOpenHookForTesting(&swapFolderForLink);
            World world;
            Report report;
            if (convert) {
                ASSERT_EQ(zv_convert(map().c_str(), dir.file("out.odmap").c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr),
                          0)
                    << zv_last_error();
            } else {
                ASSERT_TRUE(loadWorld(map(), kFormatGd5, ConvertSwitches{}, world, report)) << lastError();
            }
            setBeforeOpenHookForTesting(nullptr);
            activeSwap = nullptr;
            EXPECT_EQ(swap.calls, 1);
            if (convert) {
                Archive archive;
                std::string error;
                ASSERT_TRUE(readZipArchive(dir.file("out.odmap"), archive, error)) << error;
                for (const ZipEntry& entry : archive) EXPECT_FALSE(holdsSecret(entry.bytes)) << entry.name;
            } else {
                for (const auto& [name, bytes] : world.sidecar_blobs) EXPECT_FALSE(holdsSecret(bytes)) << name;
                EXPECT_EQ(world.sidecar.dump().find(kSecret), std::string::npos);
                for (const Nation& nation : world.nations) EXPECT_NE(nation.key, "ZZZ") << nation.name;
                // A tech tree opened through the folder already held is the map's own.
                if (std::string(c.entry) == "data/json/research_template.json") {
                    EXPECT_EQ(world.sidecar["gd5"]["tech_tree"], Json::parse(R"({"own_tech":{"max_lvl":3}})"));
                }
            }
        }
    }
}

}  // namespace
}  // namespace zelvarin
