#include "core/staged_write.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/files.h"
#include "core/zip_archive.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

using test::TempDir;

TEST(TemporaryName, FitsWheneverTheNameDoes) {
    struct Case {
        std::size_t length;
        bool plain;  // the name followed by the suffix
    };
    const Case cases[] = {{1, true}, {200, true}, {242, true}, {243, false}, {250, false}, {255, false}};
    for (const Case& c : cases) {
        const std::string name(c.length, 'n');
        const std::string temporary = temporaryNameFor(name);
        EXPECT_LE(temporary.size(), 255u) << c.length;
        EXPECT_EQ(temporary.size() - temporary.rfind(".zelvarin-tmp"), 13u) << c.length;
        EXPECT_EQ(temporary == name + ".zelvarin-tmp", c.plain) << c.length;
        EXPECT_EQ(temporaryNameFor(name), temporary) << c.length;
    }
    // Long names alike but for their last byte keep temporaries of their own.
    std::set<std::string> temporaries;
    for (char last = 'a'; last <= 'z'; ++last) temporaries.insert(temporaryNameFor(std::string(254, 'n') + last));
    EXPECT_EQ(temporaries.size(), 26u);
    EXPECT_EQ(temporaryPathFor("dir/sub/map.odmap"), "dir/sub/map.odmap.zelvarin-tmp");
    EXPECT_EQ(temporaryPathFor("map.odmap"), "map.odmap.zelvarin-tmp");
}

// An archive under a name of up to 255 bytes is written, and replaced, in one
// step through its temporary file, which goes again.
TEST(TemporaryName, ArchivesWithTheLongestNamesAreWritten) {
    for (const std::size_t length : {std::size_t{243}, std::size_t{244}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string path = dir.file(std::string(length - 6, 'm') + ".odmap");
        for (const char* text : {"first", "second"}) {
            Archive archive;
            putArchiveText(archive, "a.txt", text);
            std::string error;
            ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
            Archive back;
            ASSERT_TRUE(readZipArchive(path, back, error)) << error;
            EXPECT_EQ(archiveEntryText(back, "a.txt"), text);
        }
        EXPECT_FALSE(pathExists(temporaryPathFor(path)));
    }
}

}  // namespace
}  // namespace zelvarin
