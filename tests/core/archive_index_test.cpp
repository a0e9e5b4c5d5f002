/*
 * Checks that ArchiveIndex finds and puts exactly as findArchiveEntry and putArchiveText do. Two
 * copies of the same archive are used, one scanned and one indexed. Finds must land on the same
 * position in each copy, and after the same sequence of puts both archives must match entry for
 * entry.
 */
#include "core/archive_index.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvarin {
namespace {

// Every entry gets mtime 5, so a difference in mtime after a put can only come from the put
// itself.
ZipEntry entry(const std::string& name, const std::string& text, bool isDir = false) {
    ZipEntry e;
    e.name = name;
    e.bytes = Bytes(text.begin(), text.end());
    e.is_dir = isDir;
    e.mtime = 5;
    return e;
}

// What the index finds and puts is what findArchiveEntry and putArchiveBytes
// find and put: the first entry of a name that is not a directory.
TEST(ArchiveIndex, FindsAndPutsAsTheScanningCallsDo) {
    // A directory "d" comes before a file "d", and "a" appears twice. A lookup has to skip the
    // directory and take the first "a", at index 1.
    const Archive start = {entry("d", "", true), entry("a", "first"), entry("b", "b"), entry("a", "second"),
                           entry("d", "file d")};
    Archive scanned = start;
    Archive indexed = start;
    ArchiveIndex index(indexed);
    for (const char* name : {"a", "b", "d", "none"}) {
        const ZipEntry* expected = findArchiveEntry(scanned, name);
        const ZipEntry* found = index.find(name);
        ASSERT_EQ(found == nullptr, expected == nullptr) << name;
        if (found != nullptr) {
            // The two archives are separate vectors, so positions are compared as offsets from
            // each one's data().
            EXPECT_EQ(found - indexed.data(), expected - scanned.data()) << name;
        }
    }
    // "new" is put twice: the first put appends, the second replaces. Each text ends with the
    // current size, so every put writes different bytes.
    for (const char* name : {"a", "d", "new", "new", "b", "dir/x"}) {
        const std::string text = std::string("put ") + name + std::to_string(scanned.size());
        putArchiveText(scanned, name, text);
        index.put(indexed, name, Bytes(text.begin(), text.end()));
    }
    ASSERT_EQ(indexed.size(), scanned.size());
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        EXPECT_EQ(indexed[i].name, scanned[i].name) << i;
        EXPECT_EQ(indexed[i].bytes, scanned[i].bytes) << i;
        EXPECT_EQ(indexed[i].is_dir, scanned[i].is_dir) << i;
        EXPECT_EQ(indexed[i].mtime, scanned[i].mtime) << i;
    }
    // The start archive holds indices 0 to 4, so the first appended "new" lands at 5. The second
    // "new" must replace it there, and "dir/x" comes after it.
    EXPECT_EQ(index.find("new"), &indexed[5]);
}

}  // namespace
}  // namespace zelvarin
