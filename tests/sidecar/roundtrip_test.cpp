#include "sidecar/roundtrip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

using test::TempDir;

TEST(DiffJson, Cases) {
    struct Case {
        const char* reference;
        const char* candidate;
        bool equal;
        const char* difference;
    };
    const Case cases[] = {
        {R"({"a":1})", R"({"a":1.0,"b":2})", true, ""},
        {"[1,2]", "[1]", false, "list length changed"},
        {R"({"p":[1]})", R"({"p":[1,2]})", false, "p -> list length changed"},
        {"1", R"("1")", false, "value changed"},
        {R"({"a":"","b":{}})", R"({"a":5,"b":[1]})", true, ""},
        {R"({"a":""})", "{}", false, "a went missing"},
        {"5", "{}", false, "value changed"},
        {R"({"a":1})", "[1]", false, "type changed"},
        {R"({"a":1})", R"({"b":1})", false, "a went missing"},
        {R"({"p":[{"n":"x"},{"n":"y"}]})", R"({"p":[{"n":"x"},{"n":"z"}]})", false, "p -> [1] -> n -> value changed"},
        {"[[1]]", "[[2]]", false, "[0] -> [0] -> value changed"},
        {"null", "7", true, ""},
        {"[]", "[1,2]", true, ""},
        {"true", "1", false, "value changed"},
    };
    for (const Case& c : cases) {
        std::string difference;
        EXPECT_EQ(diffJson(Json::parse(c.reference), Json::parse(c.candidate), difference), c.equal)
            << c.reference << " vs " << c.candidate;
        EXPECT_EQ(difference, c.difference) << c.reference << " vs " << c.candidate;
    }
}

TEST(DiffJson, NaNMatchesAnyNumber) {
    std::string difference;
    EXPECT_TRUE(diffJson(Json(std::nan("")), Json(7), difference));
    EXPECT_TRUE(diffJson(Json(7u), Json(std::nan("")), difference));
    EXPECT_FALSE(diffJson(Json(std::nan("")), Json("7"), difference));
    EXPECT_EQ(difference, "value changed");
}

TEST(RoundtripView, LeavesOutWhatWritersDeriveAndAddsCarriedFiles) {
    World w;
    Province p;
    p.id = 3;
    p.has_center = true;
    p.has_neighbors = true;
    p.neighbors = {4};
    w.provinces.push_back(p);
    w.sidecar["od"]["files"] = {{"x.json", {{"k", 1}}}};
    w.sidecar["od"]["zip_order"] = Json::array();
    w.sidecar["gd5"]["meta"] = {{"m", true}};
    const Json view = roundtripView(w);
    std::vector<std::string> members;
    for (auto it = view.begin(); it != view.end(); ++it) members.push_back(it.key());
    EXPECT_EQ(members, (std::vector<std::string>{"schema", "name", "description", "author", "license", "date",
                                                 "origin", "raster", "provinces", "nations", "events", "scripts",
                                                 "sidecar_blobs", "carried"}));
    const Json& province = view["provinces"][0];
    EXPECT_FALSE(province.contains("is_coastal"));
    EXPECT_FALSE(province.contains("center"));
    EXPECT_FALSE(province.contains("neighbors"));
    EXPECT_TRUE(province.contains("is_sea"));
    EXPECT_EQ(view["carried"].dump(), R"({"od_files":{"x.json":{"k":1}},"gd5_meta":{"m":true}})");

    World plain;
    plain.sidecar = Json::array();
    EXPECT_EQ(roundtripView(plain)["carried"].dump(), "{}");
}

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
