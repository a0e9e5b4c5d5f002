// Maps from strangers: archives whose entries lie about their sizes, member
// and blob names that climb out of their folder, symbolic links in a GD5
// map's sidecar folder and destinations that are links. Each gives a clean
// failure or is skipped, and nothing is read or written outside the map and
// the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/zip_archive.h"
#include "memory_probe.h"
#include "odmap/member_order.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "small_world.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::RawZipMember;
using test::TempDir;

// Any output found to hold this text was read from outside the map.
constexpr char kSecret[] = "SECRET: never part of a map";

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every path below `dir`, relative to it, links listed and never followed.
std::vector<std::string> tree(const std::string& dir) {
    // With an error_code a missing folder gives an empty list instead of throwing, and the default
    // iterator options list links to folders without entering them.
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path().lexically_relative(dir).string());
    // Sorted so results compare equal to expected vectors whatever the directory order.
    std::sort(found.begin(), found.end());
    return found;
}

// The paths of `dir` outside the named top-level entries.
std::vector<std::string> strayPaths(const std::string& dir, const std::vector<std::string>& allowed) {
    std::vector<std::string> stray;
    for (const std::string& path : tree(dir)) {
        // The text before the first '/', or the whole path when there is none. For example
        // "out_gd5/zelvarin_sidecar/x" has top "out_gd5" and is allowed, while "up-blob.txt" is
        // stray.
        const std::string top = path.substr(0, path.find('/'));
        if (std::find(allowed.begin(), allowed.end(), top) == allowed.end()) stray.push_back(path);
    }
    return stray;
}

bool holdsSecret(const Bytes& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    return text.find(kSecret) != std::string::npos;
}

// Members are deflated unless told otherwise; the picture is stored uncompressed.
RawZipMember member(const std::string& name, const Bytes& data, bool deflate = true) {
    RawZipMember m;
    m.name = name;
    m.data = data;
    m.deflate = deflate;
    return m;
}

// Three members in a fixed order: picture, provinces, countries. The tests replace or resize the
// entries at index 1 and 2.
std::vector<RawZipMember> smallArchiveMembers() {
    const Raster raster = test::smallRaster();
    return {
        member("provinces.png", encodePng(rgbImageFromRaster(raster.pixels, raster.width, raster.height)), false),
        member("provinces.json", bytesOf(R"({"1":{"name":"Alpha","iso_a3":"AAA"},"2":{"name":"Beta"}})")),
        member("countries.json", bytesOf(R"({"1":{"iso_a3":"AAA","name":"Aland","color":"#112233","id":1}})")),
    };
}

// Takes the World by value so each caller can pass its own changed copy.
bool writeSmallMap(const std::string& path, std::int32_t format, World world = test::smallWorld()) {
    ConvertSwitches switches;
    Report report;
    return writeWorld(world, path, format, switches, report);
}

TEST(HostileArchive, EntriesThatDeclareGigabytesFailCleanly) {
    TempDir dir;
    std::vector<RawZipMember> members = smallArchiveMembers();
    members[1].uncompressed_size = 0xC0000000u;          // 3 GiB
    members[2].uncompressed_size = std::uint64_t{5} << 30;  // 5 GiB, in a zip64 field
    const std::string path = dir.file("liar.odmap");
    ASSERT_TRUE(writeFileBytes(path, test::buildZip(members)));

    zv_world* world = nullptr;
    int converted = 0;
    std::string loadError;
    std::string convertError;
    // Detection, load and conversion run in one probe, so none of them may allocate anything near
    // the declared sizes.
    const std::optional<long> growth = test::peakGrowthKib([&] {
        // Detection reads names only, so the lies are found by the read.
        EXPECT_EQ(zv_detect(path.c_str()), ZV_FORMAT_ODMAP);
        setLastError("");
        world = zv_load(path.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr);
        loadError = zv_last_error();
        converted = zv_convert(path.c_str(), dir.file("out_gd5").c_str(), ZV_FORMAT_GD5, nullptr, nullptr);
        convertError = zv_last_error();
    });
    EXPECT_EQ(world, nullptr);
    zv_world_free(world);
    // The zip64 size counts as its extra field declares it.
    const std::uint64_t declared = members[0].data.size() + 0xC0000000u + (std::uint64_t{5} << 30);
    const std::string bound = "the members of " + path + " declare " + std::to_string(declared) +
                              " bytes once inflated, more than the 256 MiB this library reads from one archive";
    EXPECT_EQ(loadError, bound);
    // Conversion reports failure as 1 with the same message as the load.
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(convertError, bound);
    // Only the archive remains: the failed conversion created no out_gd5 folder and left no
    // temporaries.
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"liar.odmap"});
    if (growth) {
        EXPECT_LT(*growth, test::kBoundedGrowthKib);
    }
}

// Deflated zeros with honest headers: 300 KB of file for 320 MiB of members.
TEST(HostileArchive, ZipBombFailsBeforeItIsInflated) {
    // Five members of 64 MiB each come to 320 MiB, past the 256 MiB bound even before the three
    // real members are added.
    TempDir dir;
    std::vector<RawZipMember> members = smallArchiveMembers();
    std::uint64_t declared = 0;
    for (const RawZipMember& m : members) declared += m.data.size();
    for (int i = 0; i < 5; ++i) {
        members.push_back(test::zeroMember("junk" + std::to_string(i) + ".json", std::uint64_t{64} << 20));
        declared += std::uint64_t{64} << 20;
    }
    const std::string path = dir.file("bomb.odmap");
    const Bytes zip = test::buildZip(members);
    // Keeps the archive tiny on disk, so the refusal can only come from the declared sizes and not
    // from the file's length.
    ASSERT_LT(zip.size(), 400u * 1024);
    ASSERT_TRUE(writeFileBytes(path, zip));
    const std::string bound = "the members of " + path + " declare " + std::to_string(declared) +
                              " bytes once inflated, more than the 256 MiB this library reads from one archive";

    EXPECT_EQ(zv_detect(path.c_str()), ZV_FORMAT_ODMAP);
    // With ZV_FORMAT_UNKNOWN the load still reaches the archive and fails on the same bound.
    EXPECT_EQ(zv_load(path.c_str(), ZV_FORMAT_UNKNOWN, nullptr, nullptr), nullptr);
    EXPECT_EQ(std::string(zv_last_error()), bound);
    EXPECT_EQ(zv_convert(path.c_str(), dir.file("out").c_str(), ZV_FORMAT_GD5, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(zv_last_error()), bound);
    // The round-trip check reports failure as -1, not the 1 that zv_convert gives.
    EXPECT_EQ(zv_roundtrip_check(path.c_str(), ZV_FORMAT_GD5, nullptr, nullptr), -1);
    EXPECT_EQ(std::string(zv_last_error()), bound);
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"bomb.odmap"});
}

// Every nation holds its own copy of its flag picture: many nations naming
// one member must not multiply it without end.
TEST(HostileArchive, NationsSharingOneLargeFlagAreBounded) {
    // Each of the 300 nations gets its own copy of the 1 MiB flag, so 300 MiB of copies exceeds
    // the 256 MiB bound, while 100 nations come to 100 MiB and fit.
    TempDir dir;
    std::vector<RawZipMember> members = smallArchiveMembers();
    std::string countries = "{";
    // Keys run "0" to "299", each with its own iso_a3 and the same flag member.
    for (int i = 0; i < 300; ++i) {
        if (i > 0) countries += ",";
        countries += "\"" + std::to_string(i) + "\":{\"iso_a3\":\"N" + std::to_string(i) +
                     "\",\"flag_actual\":{\"image\":\"flags/big.png\"}}";
    }
    countries += "}";
    members[2] = member("countries.json", bytesOf(countries));
    members.push_back(test::zeroMember("flags/big.png", std::uint64_t{1} << 20));
    const std::string path = dir.file("flags.odmap");
    ASSERT_TRUE(writeFileBytes(path, test::buildZip(members)));

    EXPECT_EQ(zv_load(path.c_str(), ZV_FORMAT_UNKNOWN, nullptr, nullptr), nullptr);
    EXPECT_EQ(std::string(zv_last_error()),
              "failed to read " + path + ": the flag pictures of the nations come to more than 256 MiB");

    // A hundred nations sharing it are read, each with the picture.
    members[2] = member("countries.json", bytesOf(countries.substr(0, countries.find(",\"100\":")) + "}"));
    ASSERT_TRUE(writeFileBytes(path, test::buildZip(members)));
    zv_world* world = zv_load(path.c_str(), ZV_FORMAT_UNKNOWN, nullptr, nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();
    EXPECT_EQ(zv_world_nation_count(world), 100);
    zv_world_free(world);
}

TEST(HostileArchive, MemberNamesThatClimbOutStayInsideTheDestination) {
    TempDir dir;
    std::vector<RawZipMember> members = smallArchiveMembers();
    const Bytes secret = bytesOf(kSecret);
    // A sidecar, so that the blob members are read as blobs.
    members.push_back(member("zelvarin/sidecar.json", bytesOf(R"({"data":{},"nation_keys":{},"scripts":[]})")));
    // Relative climbs and absolute paths, both under the blob folder and at the archive's top
    // level.
    for (const std::string& name : std::vector<std::string>{"zelvarin/blobs/../../../up-blob.txt", "zelvarin/blobs/a/../../../../up-blob2.txt",
          "zelvarin/blobs/" + dir.file("absolute-blob.txt"), "../up-member.txt", "../../up-member.json",
          dir.file("absolute-member.txt"), "od/../../../up-od.txt"})
        members.push_back(member(name, secret));
    const std::string path = dir.file("climb.odmap");
    ASSERT_TRUE(writeFileBytes(path, test::buildZip(members)));

    struct Target {
        std::string name;
        int format;
    };
    // The same hostile archive is converted to each format; both must succeed.
    for (const Target& target : {Target{"out_gd5", ZV_FORMAT_GD5}, Target{"out.odmap", ZV_FORMAT_ODMAP}}) {
        SCOPED_TRACE(target.name);
        setLastError("");
        zv_report* report = nullptr;
        const int result = zv_convert(path.c_str(), dir.file(target.name).c_str(), target.format, nullptr, &report);
        ASSERT_NE(report, nullptr);
        zv_report_free(report);
        // The names that climb out are skipped; the map itself converts.
        EXPECT_EQ(result, 0) << zv_last_error();
        // Nothing may appear in the temp folder beside the source and the two outputs.
        EXPECT_EQ(strayPaths(dir.path(), {"climb.odmap", "out_gd5", "out.odmap"}), std::vector<std::string>{});
    }
    // The archive written holds no member whose name climbs out.
    Archive written;
    std::string error;
    ASSERT_TRUE(readZipArchive(dir.file("out.odmap"), written, error)) << error;
    for (const ZipEntry& entry : written) {
        // Wrapping the name in slashes also catches ".." at its start or end, e.g. "../x" becomes
        // "/../x/", which contains "/../".
        EXPECT_NE(entry.name.front(), '/') << entry.name;
        EXPECT_EQ(("/" + entry.name + "/").find("/../"), std::string::npos) << entry.name;
    }
    // Inside the GD5 destination, nothing climbed out of the sidecar's blobs.
    for (const std::string& path : tree(dir.file("out_gd5"))) {
        Bytes bytes;
        if (readFileBytes(dir.file("out_gd5/" + path), bytes) && holdsSecret(bytes)) {
            EXPECT_EQ(path.rfind("zelvarin_sidecar/blobs/", 0), 0u) << path;
        }
    }
}

// A GD5 map written by the library, with the sidecar folder's content
// replaced as each case says; the secret lies beside the map.
class LinkedSidecar : public ::testing::Test {
protected:
    // secret_dir mirrors a sidecar's layout, with a document, blobs/od/ and od/ files, so
    // whichever level a case links to, following it would bring in the secret.
    void SetUp() override {
        ASSERT_TRUE(writeSmallMap(map(), kFormatGd5)) << lastError();
        ASSERT_TRUE(writeFileText(dir.file("secret.txt"), kSecret));
        ASSERT_TRUE(writeFileText(dir.file("secret_dir/od/secret.txt"), kSecret));
        // A sidecar document that, if read, would give the first nation the key ZZZ.
        ASSERT_TRUE(writeFileText(dir.file("secret_dir/sidecar.json"),
                                  R"({"data":{},"nation_keys":{"Aland":"ZZZ","Bland":"ZZZ"},"scripts":[]})"));
        ASSERT_TRUE(writeFileText(dir.file("secret_dir/blobs/od/secret.txt"), kSecret));
    }
    std::string map() const { return dir.file("map_gd5"); }
    std::string sidecar() const { return dir.file("map_gd5/zelvarin_sidecar"); }

    // Each way the secret could enter is checked: blob bytes, nation keys (ZZZ can only come from
    // the linked document), and every member of an archive converted from the map.
    void expectNothingOfTheSecret() {
        World world;
        Report report;
        ConvertSwitches switches;
        ASSERT_TRUE(loadWorld(map(), kFormatGd5, switches, world, report)) << lastError();
        for (const auto& [name, bytes] : world.sidecar_blobs) EXPECT_FALSE(holdsSecret(bytes)) << name;
        for (const Nation& nation : world.nations) EXPECT_NE(nation.key, "ZZZ") << nation.name;
        const std::string out = dir.file("out.odmap");
        ASSERT_EQ(zv_convert(map().c_str(), out.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr), 0) << zv_last_error();
        Archive archive;
        std::string error;
        ASSERT_TRUE(readZipArchive(out, archive, error)) << error;
        for (const ZipEntry& entry : archive) EXPECT_FALSE(holdsSecret(entry.bytes)) << entry.name;
    }

    TempDir dir;
};

// Only one blob file inside the real blob folder is a link.
TEST_F(LinkedSidecar, LinkedBlobFileIsSkipped) {
    fs::create_directories(sidecar() + "/blobs/od");
    fs::create_symlink(dir.file("secret.txt"), sidecar() + "/blobs/od/linked.txt");
    expectNothingOfTheSecret();
}

// A link inside blobs to secret_dir, whose od/ and blobs/od/ files would become blobs if it were
// followed.
TEST_F(LinkedSidecar, LinkedBlobFolderIsSkipped) {
    fs::create_directories(sidecar() + "/blobs");
    fs::create_symlink(dir.file("secret_dir"), sidecar() + "/blobs/linked");
    expectNothingOfTheSecret();
}

// The whole blobs folder is replaced by a link.
TEST_F(LinkedSidecar, LinkedBlobsFolderIsSkipped) {
    fs::remove_all(sidecar() + "/blobs");
    fs::create_symlink(dir.file("secret_dir/blobs"), sidecar() + "/blobs");
    expectNothingOfTheSecret();
}

// The sidecar document itself is a link whose nation keys must not be applied.
TEST_F(LinkedSidecar, LinkedDocumentIsSkipped) {
    fs::remove(sidecar() + "/sidecar.json");
    fs::create_symlink(dir.file("secret_dir/sidecar.json"), sidecar() + "/sidecar.json");
    expectNothingOfTheSecret();
}

// The sidecar folder as a whole is a link.
TEST_F(LinkedSidecar, LinkedSidecarFolderIsSkipped) {
    fs::remove_all(sidecar());
    fs::create_symlink(dir.file("secret_dir"), sidecar());
    expectNothingOfTheSecret();
}

// The empty name and every climbing or absolute name must be dropped; only "od/inside.txt" may be
// written.
TEST(HostileBlobNames, NamesThatClimbOutAreNeverWritten) {
    TempDir dir;
    World world = test::smallWorld();
    const Bytes secret = bytesOf(kSecret);
    for (const std::string& name : {std::string("../up1.txt"), std::string("../../up2.txt"),
                                    std::string("od/../../../up3.txt"), std::string("a/b/../../../../../up4.txt"),
                                    dir.file("absolute.txt"), std::string("")})
        world.sidecar_blobs[name] = secret;
    world.sidecar_blobs["od/inside.txt"] = secret;

    ASSERT_TRUE(writeSmallMap(dir.file("out_gd5"), kFormatGd5, world)) << lastError();
    ASSERT_TRUE(writeSmallMap(dir.file("out.odmap"), kFormatOdmap, world)) << lastError();
    // Neither write put anything beside its own destination.
    EXPECT_EQ(strayPaths(dir.path(), {"out_gd5", "out.odmap"}), std::vector<std::string>{});
    // The only blob folder content is "od" and its one file, so every other name was left out.
    const std::vector<std::string> written = tree(dir.file("out_gd5/zelvarin_sidecar/blobs"));
    EXPECT_EQ(written, (std::vector<std::string>{"od", "od/inside.txt"}));
    for (const std::string& path : tree(dir.file("out_gd5"))) {
        Bytes bytes;
        if (readFileBytes(dir.file("out_gd5/" + path), bytes) && holdsSecret(bytes)) {
            EXPECT_EQ(path, "zelvarin_sidecar/blobs/od/inside.txt");
        }
    }
    // The archive may carry the secret only under the two names the comment below allows.
    Archive archive;
    std::string error;
    ASSERT_TRUE(readZipArchive(dir.file("out.odmap"), archive, error)) << error;
    for (const ZipEntry& entry : archive) {
        // The "od/" blob is a member the source carried: it goes back as that
        // member, and into the sidecar's blobs.
        if (holdsSecret(entry.bytes)) {
            EXPECT_TRUE(entry.name == "inside.txt" || entry.name == "zelvarin/blobs/od/inside.txt") << entry.name;
        }
    }
}

// The member order an archive's sidecar records may name directories that
// the archive lacks; only those whose names stay inside come back.
TEST(HostileMemberOrder, DirectoriesComeBackOnlyUnderNamesThatStayInside) {
    // Five entries with a missing, empty, climbing or absolute name; none may add a member, so the
    // archive keeps its single entry.
    for (const char* order : {R"([{"dir":true}])", R"([{"name":"","dir":true}])", R"([{"name":"../up/","dir":true}])",
                              R"([{"name":"a/../../up/","dir":true}])", R"([{"name":"/abs/","dir":true}])"}) {
        SCOPED_TRACE(order);
        // One default entry, whose name is set just below.
        Archive archive(1);
        archive[0].name = "x.json";
        restoreMemberOrder(archive, parseJson(order));
        ASSERT_EQ(archive.size(), 1u);
        EXPECT_EQ(archive[0].name, "x.json");
    }
    Archive archive(1);
    archive[0].name = "x.json";
    // An inside name is restored as a directory entry placed before "x.json", making two entries.
    restoreMemberOrder(archive, parseJson(R"([{"name":"maps/","dir":true,"mtime":7}])"));
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_EQ(archive[0].name, "maps/");
    EXPECT_TRUE(archive[0].is_dir);
}

// What each destination case leaves: the victim outside is never touched.
class DestinationLinks : public ::testing::Test {
protected:
    // The world comes from an empty document; victim_dir starts empty, so anything written through
    // a link would show up in its tree.
    void SetUp() override {
        world = zv_world_from_json("{}", nullptr);
        ASSERT_NE(world, nullptr);
        ASSERT_TRUE(writeFileText(dir.file("victim.txt"), "keep"));
        fs::create_directories(dir.file("victim_dir"));
    }
    void TearDown() override { zv_world_free(world); }

    // Saves, and checks that the call either worked or failed with a reason.
    int save(const std::string& path, int format) {
        setLastError("");
        const int result = zv_save(world, path.c_str(), format, nullptr, nullptr);
        if (result != 0) {
            EXPECT_EQ(result, 1);
            EXPECT_STRNE(zv_last_error(), "");
        }
        return result;
    }
    // The victim file must still read "keep" and victim_dir must still be empty.
    void expectVictimsUntouched() {
        Bytes kept;
        ASSERT_TRUE(readFileBytes(dir.file("victim.txt"), kept));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
        EXPECT_EQ(tree(dir.file("victim_dir")), std::vector<std::string>{});
    }

    TempDir dir;
    zv_world* world = nullptr;
};

// The link must still be a link after the refusal, and no temporary may be left beside it.
TEST_F(DestinationLinks, ArchiveDestinationThatIsALinkIsRefused) {
    const std::string link = dir.file("map.odmap");
    fs::create_symlink(dir.file("victim.txt"), link);
    EXPECT_EQ(save(link, ZV_FORMAT_ODMAP), 1);
    EXPECT_EQ(fs::symlink_status(link).type(), fs::file_type::symlink);
    expectVictimsUntouched();
    EXPECT_FALSE(pathExists(link + ".zelvarin-tmp"));
}

// The destination links to the victim folder; the save must fail and leave that folder empty.
TEST_F(DestinationLinks, Gd5DestinationThatIsALinkFails) {
    const std::string link = dir.file("map_gd5");
    fs::create_symlink(dir.file("victim_dir"), link);
    EXPECT_EQ(save(link, ZV_FORMAT_GD5), 1);
    expectVictimsUntouched();
}

// The result is not checked: either outcome is allowed, and save() already checks how a failure is
// reported. Only the victims matter here.
TEST_F(DestinationLinks, LinksInsideAGd5DestinationAreNotFollowed) {
    const std::string dest = dir.file("map_gd5");
    fs::create_directories(dest);
    fs::create_symlink(dir.file("victim.txt"), dest + "/map_data.json");
    fs::create_symlink(dir.file("victim.txt"), dest + "/id_map.png");
    fs::create_symlink(dir.file("victim_dir"), dest + "/zelvarin_sidecar");
    save(dest, ZV_FORMAT_GD5);
    expectVictimsUntouched();
}

}  // namespace
}  // namespace zelvarin
