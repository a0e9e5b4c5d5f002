#include "api/api_roundtrip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

using test::TempDir;

// TMPDIR pointed at a directory of the test's own while the object lives.
class TemporaryDirectoryIs {
public:
    explicit TemporaryDirectoryIs(const std::string& path) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryDirectoryIs() {
        if (had_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    bool had_ = false;
    std::string saved_;
};

TEST(MakeTempPath, NamesAreUniqueAcrossThreadsAndTagged) {
    TempDir tmp;
    TemporaryDirectoryIs redirected(tmp.path());
    std::set<std::string> names;
    std::vector<std::vector<std::string>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& list : perThread) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 200; ++i) list.push_back(makeTempPath("mid"));
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& list : perThread) names.insert(list.begin(), list.end());
    EXPECT_EQ(names.size(), 800u);
    const std::string name = std::filesystem::path(makeTempPath("back")).filename().string();
    EXPECT_EQ(name.rfind("zelvarin-back-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
}

// Each path is a directory this call made, private to this user.
TEST(MakeTempPath, MakesAPrivateDirectory) {
    TempDir tmp;
    TemporaryDirectoryIs redirected(tmp.path());
    const std::string path = makeTempPath("mid");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(path));
}

// The names a round trip would take next, made beforehand by someone else (a
// leftover, or a directory another user set up with a link in it for the
// writer to follow): none is used or written into; the next number is taken.
TEST(MakeTempPath, NamesThatExistAreNeverUsed) {
    TempDir tmp;
    TempDir maps;
    TemporaryDirectoryIs redirected(tmp.path());
    const std::string first = makeTempPath("mid");
    const std::string prefix = first.substr(0, first.rfind('-') + 1);
    const unsigned long n = std::stoul(first.substr(first.rfind('-') + 1));
    std::filesystem::remove(first);
    const std::string victim = maps.file("victim");
    std::filesystem::create_directories(victim);
    for (unsigned long k = n + 1; k <= n + 6; ++k) {
        const std::string planted = prefix + std::to_string(k);
        std::filesystem::create_directory(planted);
        std::filesystem::create_directory_symlink(victim, planted + "/map");
        std::filesystem::create_directory_symlink(victim, planted + "/zelvarin_sidecar.zelvarin-tmp");
    }
    const std::string next = makeTempPath("mid");
    EXPECT_EQ(next, prefix + std::to_string(n + 7));
    std::filesystem::remove(next);

    // A whole round trip through GD5 beside them: the victim gets nothing,
    // and only the planted directories are left.
    const std::string source = maps.file("source.odmap");
    test::OdmapFixture().write(source);
    zv_report* report = nullptr;
    EXPECT_EQ(zv_roundtrip_check(source.c_str(), ZV_FORMAT_GD5, nullptr, &report), 1) << zv_last_error();
    zv_report_free(report);
    EXPECT_TRUE(std::filesystem::is_empty(victim));
    std::size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        EXPECT_EQ(entry.path().string().rfind(prefix, 0), 0u) << entry.path();
        ++left;
    }
    EXPECT_EQ(left, 6u);
}

TEST(MakeTempPath, EmptyTmpdirMeansTheDefaultDirectory) {
    TemporaryDirectoryIs redirected("");
    const std::string path = makeTempPath("mid");
    EXPECT_EQ(path.rfind("/tmp/zelvarin-mid-", 0), 0u) << path;
    std::filesystem::remove(path);
}

TEST(RoundtripCheck, FailuresLeaveNothingInTheTemporaryDirectory) {
    TempDir tmp;
    TempDir maps;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old == nullptr ? "" : old;
    setenv("TMPDIR", tmp.path().c_str(), 1);

    zv_report* report = nullptr;
    const std::string missing = maps.file("nothing-here");
    EXPECT_EQ(zv_roundtrip_check(missing.c_str(), ZV_FORMAT_GD5, nullptr, &report), -1);
    EXPECT_EQ(std::string(zv_last_error()),
              missing + " is neither an Open Doctrines .odmap nor a GD5 map directory");
    zv_report_free(report);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

    // A temporary directory that is not one: the naming step throws.
    setenv("TMPDIR", maps.file("not-a-directory").c_str(), 1);
    EXPECT_EQ(zv_roundtrip_check(missing.c_str(), ZV_FORMAT_GD5, nullptr, nullptr), -1);
    EXPECT_EQ(std::string(zv_last_error()).rfind("round trip failed: ", 0), 0u) << zv_last_error();

    if (old == nullptr) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", saved.c_str(), 1);
    }
}

}  // namespace
}  // namespace zelvarin
