#include "api/api_roundtrip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

using test::TempDir;

TEST(MakeTempPath, NamesAreUniqueAcrossThreadsAndTagged) {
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
    EXPECT_FALSE(std::filesystem::exists(makeTempPath("mid")));
}

TEST(MakeTempPath, NeverNamesAPathThatExists) {
    TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old == nullptr ? "" : old;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::string first = makeTempPath("mid");
    // Plant the next few names, as a crashed earlier process might have left them.
    const std::string prefix = first.substr(0, first.rfind('-') + 1);
    const unsigned long n = std::stoul(first.substr(first.rfind('-') + 1));
    for (unsigned long k = n + 1; k <= n + 3; ++k) std::filesystem::create_directory(prefix + std::to_string(k));
    const std::string next = makeTempPath("mid");
    EXPECT_FALSE(std::filesystem::exists(next)) << next;
    if (old == nullptr) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", saved.c_str(), 1);
    }
}

TEST(MakeTempPath, EmptyTmpdirMeansTheDefaultDirectory) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old == nullptr ? "" : old;
    setenv("TMPDIR", "", 1);
    const std::string path = makeTempPath("mid");
    EXPECT_EQ(path.rfind("/tmp/zelvarin-mid-", 0), 0u) << path;
    if (old == nullptr) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", saved.c_str(), 1);
    }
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
