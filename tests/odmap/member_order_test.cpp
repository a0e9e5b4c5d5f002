/*
 * Tests restoreMemberOrder, which rearranges an Archive of ZipEntry values to follow a JSON record
 * of names, directory flags and times, adds the directories the record names, and returns the
 * directory names it refused with a reason each. makeArchive fills each file with bytes that carry
 * its original position, and describe prints every entry as name, directory marker, time and that
 * position, so each expected vector spells out where every entry went. A malformed record must
 * raise a Json exception and leave the archive as it was. The last test passes a restored archive
 * through writeZipArchive and readZipArchive to see how times a zip cannot store come back.
 */
#include "odmap/member_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/json_parse.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

// An entry as the tests give it; a file's bytes are its name and its
// position, so that an entry can be followed through the reordering.
struct Spec {
    std::string name;
    bool is_dir = false;
};

// Example: specs {"A"},{"B"} give file bytes "A#0" and "B#1". A directory gets no bytes, so
// describe can tell the entries apart.
Archive makeArchive(const std::vector<Spec>& specs) {
    Archive archive;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        ZipEntry entry;
        entry.name = specs[i].name;
        entry.is_dir = specs[i].is_dir;
        if (!entry.is_dir) {
            const std::string text = specs[i].name + "#" + std::to_string(i);
            entry.bytes.assign(text.begin(), text.end());
        }
        archive.push_back(std::move(entry));
    }
    return archive;
}

// "name[dir]@mtime#source" per entry; "#source" is the position the file had
// in the archive before, "-" for a directory entry.
std::vector<std::string> describe(const Archive& archive) {
    std::vector<std::string> out;
    for (const ZipEntry& entry : archive) {
        std::string line = entry.name;
        if (entry.is_dir) line += "[dir]";
        line += "@" + std::to_string(entry.mtime);
        if (entry.is_dir) {
            // A directory entry that carries bytes prints "#bytes?", so any expectation fails on
            // it.
            line += entry.bytes.empty() ? "#-" : "#bytes?";
        } else {
            const std::string text(entry.bytes.begin(), entry.bytes.end());
            // rfind takes the last '#', so a name that itself contains '#' still yields just the
            // "#position" suffix.
            line += text.substr(text.rfind('#'));
        }
        out.push_back(line);
    }
    return out;
}

// what labels the case; record is JSON text given to parseJson; expected is the describe output
// after reordering.
struct OrderCase {
    const char* what;
    std::vector<Spec> archive;
    const char* record;
    std::vector<std::string> expected;
};

TEST(MemberOrder, RecordsGiveTheSourceLayout) {
    const OrderCase cases[] = {
        {"named members first, the rest after in their order",
         {{"A"}, {"B"}, {"C"}},
         R"([{"name":"C"},{"name":"A"}])",
         {"C@0#2", "A@0#0", "B@0#1"}},
        {"a source directory comes back before the member that follows it",
         {{"A"}},
         R"([{"name":"D/","dir":true,"mtime":700},{"name":"A","mtime":5}])",
         {"D/[dir]@700#-", "A@5#0"}},
        {"one element places one entry",
         {{"A"}},
         R"([{"name":"A","mtime":1},{"name":"A","mtime":2}])",
         {"A@1#0"}},
        {"entries of one name are placed in archive order",
         {{"A"}, {"B"}, {"A"}},
         R"([{"name":"A","mtime":7},{"name":"B"},{"name":"A","mtime":9}])",
         {"A@7#0", "B@0#1", "A@9#2"}},
        {"a directory flag on a file places the file and adds no directory over it",
         {{"A"}},
         R"([{"name":"A","dir":true}])",
         {"A@0#0"}},
        {"a directory marked by its attribute alone comes back with a trailing /",
         {{"flags/F.png"}},
         R"([{"name":"flags","dir":true,"mtime":3},{"name":"flags/F.png"}])",
         {"flags/[dir]@3#-", "flags/F.png@0#0"}},
        {"a directory named with and without the / is added once",
         {},
         R"([{"name":"D","dir":true,"mtime":3},{"name":"D/","dir":true,"mtime":4}])",
         {"D/[dir]@3#-"}},
        {"a directory already in the archive is not added twice",
         {{"D/", true}, {"A"}},
         R"([{"name":"A"},{"name":"D/","dir":true,"mtime":3}])",
         {"A@0#1", "D/[dir]@3#-"}},
        {"a directory is added once for repeated elements",
         {},
         R"([{"name":"D/","dir":true,"mtime":3},{"name":"D/","dir":true,"mtime":4}])",
         {"D/[dir]@3#-"}},
        {"a member the writer did not produce leaves no trace",
         {{"A"}},
         R"([{"name":"political.png","mtime":9},{"name":"A","mtime":4}])",
         {"A@4#0"}},
        {"null changes nothing", {{"B"}, {"A"}}, "null", {"B@0#0", "A@0#1"}},
        {"an empty record changes nothing", {{"B"}, {"A"}}, "[]", {"B@0#0", "A@0#1"}},
        {"the member values of an object are the elements",
         {{"A"}, {"B"}},
         R"({"x":{"name":"B","mtime":2},"y":{"name":"A"}})",
         {"B@2#1", "A@0#0"}},
        {"an element without a name matches a member named \"\"",
         {{"A"}, {""}},
         R"([{"mtime":6}])",
         {"@6#1", "A@0#0"}},
        {"a floating time is cut toward zero", {{"A"}}, R"([{"name":"A","mtime":5.9}])", {"A@5#0"}},
        {"a time beyond 64 bits clamps",
         {{"A"}, {"B"}},
         R"([{"name":"A","mtime":1e30},{"name":"B","mtime":-1e30}])",
         {"A@" + std::to_string(std::numeric_limits<std::int64_t>::max()) + "#0",
          "B@" + std::to_string(std::numeric_limits<std::int64_t>::min()) + "#1"}},
    };
    // Named entries move to the front in record order and unnamed ones follow in their old order.
    // Each element places at most one entry, so a second "A" element finds no entry left when the
    // archive has only one A. Times are cut toward zero and clamped to the int64 range.
    for (const OrderCase& c : cases) {
        Archive archive = makeArchive(c.archive);
        restoreMemberOrder(archive, parseJson(c.record));
        EXPECT_EQ(describe(archive), c.expected) << c.what;
    }
}

// Directories that cannot be unpacked where they would go are left out and
// named, each once: none over a file, none outside the archive's folder.
TEST(MemberOrder, DirectoriesLeftOutAreReturned) {
    // The archive holds a file called "flags" with no slash, so both "flags/" and "flags" as
    // directories would collide with it.
    Archive archive = makeArchive({{"metadata.json"}, {"flags"}});
    const std::vector<RefusedName> refused = restoreMemberOrder(archive, parseJson(R"([
        {"name":"metadata.json","dir":true},{"name":"flags/","dir":true},{"name":"..\\up","dir":true},
        {"name":"C:/","dir":true},{"name":"","dir":true},{"name":"flags","dir":true},{"name":"ok","dir":true}])"));
    // Only "ok/" is added, after the two files, which keep their order.
    EXPECT_EQ(describe(archive), (std::vector<std::string>{"metadata.json@0#0", "flags@0#1", "ok/[dir]@0#-"}));
    std::vector<std::string> lines;
    // Each refused name is listed once, in record order, with its trailing "/" added. The second
    // "flags" element therefore adds no line, and the empty name shows as "/".
    for (const RefusedName& r : refused) lines.push_back(r.name + ": " + r.reason);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "metadata.json/: a file of the archive has that name",
                         "flags/: a file of the archive has that name",
                         "..\\up/: the name climbs out of its folder through \"..\"",
                         "C:/: the name names a drive",
                         "/: the name is empty",
                     }));
}

// The last case fails on its third element after two were already planned, yet the archive must be
// unchanged. So nothing is moved until the whole record has been read.
TEST(MemberOrder, MalformedRecordsRaiseAndLeaveTheArchive) {
    struct Case {
        const char* record;
        const char* message;
    };
    const Case cases[] = {
        {"[5]", "[json.exception.type_error.306] cannot use value() with number"},
        {R"("A")", "[json.exception.type_error.306] cannot use value() with string"},
        {"true", "[json.exception.type_error.306] cannot use value() with boolean"},
        {R"([{"name":1}])", "[json.exception.type_error.302] type must be string, but is number"},
        {R"([{"name":"A","dir":1}])", "[json.exception.type_error.302] type must be boolean, but is number"},
        {R"([{"name":"A","mtime":"5"}])", "[json.exception.type_error.302] type must be number, but is string"},
        {R"([{"name":"D/","dir":true,"mtime":true}])",
         "[json.exception.type_error.302] type must be number, but is boolean"},
        // A later element fails after an earlier one was planned.
        {R"([{"name":"B"},{"name":"A"},7])", "[json.exception.type_error.306] cannot use value() with number"},
    };
    for (const Case& c : cases) {
        Archive archive = makeArchive({{"A"}, {"B"}});
        const std::vector<std::string> before = describe(archive);
        try {
            restoreMemberOrder(archive, parseJson(c.record));
            // Reached only when the call returned without raising.
            ADD_FAILURE() << c.record << " did not raise";
        } catch (const Json::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.record;
        }
        EXPECT_EQ(describe(archive), before) << c.record;
    }
}

// The element named "missing" matches no entry, so its string mtime is never converted and nothing
// raises.
TEST(MemberOrder, TimeIsReadOnlyWhenUsed) {
    Archive archive = makeArchive({{"A"}});
    restoreMemberOrder(archive, parseJson(R"([{"name":"missing","mtime":"never read"},{"name":"A"}])"));
    EXPECT_EQ(describe(archive), (std::vector<std::string>{"A@0#0"}));
}

// Times the zip cannot store are held at its ends when written; the write
// does not fail on them.
TEST(MemberOrder, RestoredTimesSurviveTheZipLayer) {
    test::TempDir dir;
    const std::string path = dir.file("ordered.zip");
    Archive archive = makeArchive({{"a.txt"}, {"b.txt"}, {"c.txt"}});
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
    Archive source;
    ASSERT_TRUE(readZipArchive(path, source, error)) << error;
    // The time the zip layer stamped on the first write. It must be positive to serve as a
    // storable time below.
    const std::int64_t stamped = source[0].mtime;
    ASSERT_GT(stamped, 0);

    Json record = Json::array();
    record.push_back({{"name", "sub/"}, {"dir", true}, {"mtime", stamped}});
    record.push_back({{"name", "c.txt"}, {"dir", false}, {"mtime", stamped}});
    // 1e300 is past the int64 range, and -5 is below the earliest time a zip holds. Both must be
    // written without failing.
    record.push_back({{"name", "a.txt"}, {"dir", false}, {"mtime", 1e300}});
    record.push_back({{"name", "b.txt"}, {"dir", false}, {"mtime", -5}});
    restoreMemberOrder(archive, record);
    ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
    Archive back;
    ASSERT_TRUE(readZipArchive(path, back, error)) << error;
    // Four entries: the added "sub/" directory followed by the three files in record order.
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].name, "sub/");
    EXPECT_TRUE(back[0].is_dir);
    EXPECT_EQ(back[0].mtime, stamped);
    EXPECT_EQ(back[1].name, "c.txt");
    EXPECT_EQ(back[1].mtime, stamped);
    EXPECT_EQ(back[2].name, "a.txt");
    EXPECT_EQ(back[3].name, "b.txt");
    // Held at the last and the first time a zip can hold.
    EXPECT_GT(back[2].mtime, back[1].mtime);
    EXPECT_GT(back[3].mtime, 0);
    EXPECT_LT(back[3].mtime, back[1].mtime);
}

}  // namespace
}  // namespace zelvarin
