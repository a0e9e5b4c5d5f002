#include "sidecar/sidecar_storage.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/archive_index.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "sidecar/sidecar_document.h"

namespace zelvarin {

namespace fs = std::filesystem;

namespace {

std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Where a blob is stored below the blobs folder: the name's pieces joined one
// by one, so that the name can only ever go down.
std::string blobPath(const std::string& blobsDirectory, const std::string& name) {
    std::string path = blobsDirectory;
    for (const std::string& piece : splitString(name, '/')) path = joinPath(path, piece);
    return path;
}

// Lays the extra data of a writer over the World's data, two levels deep:
// where both name a member, the writer's value replaces the World's. A level
// of the wrong kind makes the JSON library throw (key() of an array or a
// single value, operator[] of a value that is neither null nor an object).
void overwriteWithWriterData(Json& data, const Json& extra) {
    for (auto outer = extra.begin(); outer != extra.end(); ++outer) {
        const std::string& name = outer.key();
        const Json& members = outer.value();
        if (members.empty()) continue;
        Json& target = objectMemberToFill(data, name);
        for (auto inner = members.begin(); inner != members.end(); ++inner) target[inner.key()] = inner.value();
    }
}

// The sidecar's own files are taken only as what they are, never through a
// symbolic link: a map must not be able to pull a file from elsewhere on the
// disk into what is read from it.
bool isPlainDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool isPlainFile(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

bool readSidecarDocumentBytes(const std::string& sidecarDirectory, Bytes& out) {
    if (!isPlainDirectory(sidecarDirectory)) return false;
    const std::string path = joinPath(sidecarDirectory, kSidecarDocumentFile);
    return isPlainFile(path) && readFileBytes(path, out);
}

// The blob name of a file found below the blobs folder: its path relative to
// the folder, pieces joined by "/"; "" when there is none.
std::string blobNameOf(const fs::path& file, const fs::path& blobsDirectory) {
    const fs::path relative = file.lexically_relative(blobsDirectory);
    std::string name;
    for (const fs::path& piece : relative) {
        if (!name.empty()) name += '/';
        name += piece.string();
    }
    return name;
}

// A sidecar parses within the levels and values it wraps around what a
// read took in.
Json parseSidecarText(std::string_view text) { return parseJson(text, kSidecarWrapperDepth, kMaxSidecarValues); }

void warnUnreadable(Report& report, const std::string& where, const std::string& reason) {
    addWarning(report, kSidecarUnreadable,
               "the sidecar " + where +
                   " was not read, so what it carries (the fields and files the other format has no place for) "
                   "is not restored: " + reason);
}

void readBlobFiles(const fs::path& blobsDirectory, World& world) {
    if (!isPlainDirectory(blobsDirectory)) return;
    std::error_code ec;
    // The default options neither follow nor descend into a linked folder.
    fs::recursive_directory_iterator walk(blobsDirectory, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && walk != end) {
        std::error_code typeError;
        const fs::file_status status = walk->symlink_status(typeError);
        if (!typeError && status.type() == fs::file_type::regular) {
            const std::string name = blobNameOf(walk->path(), blobsDirectory);
            Bytes bytes;
            if (isSafeBlobName(name) && readFileBytes(walk->path().string(), bytes)) {
                world.sidecar_blobs[name] = std::move(bytes);
            }
        }
        // A link is skipped: its target, file or folder, may lie anywhere.
        walk.increment(ec);
    }
}

}  // namespace

std::string_view unsafeNameReason(const std::string& name) {
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    if (name.empty()) return "the name is empty";
    if (name.find('\0') != std::string::npos) return "the name holds a zero byte";
    if (isSeparator(name.front())) return "the name is absolute";
    if (isSeparator(name.back())) return "the name ends in a separator, so it names a folder and no file";
    for (std::size_t start = 0; start < name.size();) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string_view piece(name.data() + start, end - start);
        if (piece == "..") return "the name climbs out of its folder through \"..\"";
        // A path joined on Windows starts again at a drive in any piece.
        if (piece.size() >= 2 && piece[1] == ':' && std::isalpha(static_cast<unsigned char>(piece[0])) != 0)
            return "the name names a drive";
        start = end + 1;
    }
    return {};
}

bool isSafeBlobName(const std::string& name) { return unsafeNameReason(name).empty(); }

namespace {

std::string_view memberNameReason(const std::string& name, std::size_t length) {
    const std::string_view reason = unsafeNameReason(name);
    if (!reason.empty()) return reason;
    if (length > kMaxZipNameLength) return "the name is longer than the 65535 bytes a zip member name can hold";
    return {};
}

}  // namespace

std::string_view unsafeMemberNameReason(const std::string& name) { return memberNameReason(name, name.size()); }

std::string_view unsafeDirectoryNameReason(const std::string& directory) {
    if (directory.empty() || directory.back() != '/') return unsafeMemberNameReason(directory);
    return memberNameReason(directory.substr(0, directory.size() - 1), directory.size());
}

// The document is printed straight from the World, with the writer's data
// laid over a copy of the World's sidecar data, or over the data themselves
// when the World is given up.
Bytes gd5SidecarText(const World& world, const Json& extra, const WrittenNationNames& gd5Names) {
    Json data = world.sidecar;
    overwriteWithWriterData(data, extra);
    return sidecarDocumentBytes(world, data, gd5Names);
}

Bytes gd5SidecarText(World&& world, const Json& extra, const WrittenNationNames& gd5Names) {
    overwriteWithWriterData(world.sidecar, extra);
    return sidecarDocumentBytes(world, world.sidecar, gd5Names);
}

std::string leftOutMessage(const std::string& what, const RefusedName& refused) {
    constexpr std::size_t kShown = 160;
    const bool cut = refused.name.size() > kShown;
    const std::string shown = Json(cut ? refused.name.substr(0, kShown) : refused.name)
                                  .dump(-1, ' ', false, Json::error_handler_t::replace);
    return "left out the " + what + " " + shown + (cut ? "..." : "") + ": " + refused.reason;
}

bool storeGd5Sidecar(const std::string& sidecarDirectory, const Bytes& text, const World& world,
                     std::string& failed, std::vector<RefusedName>* leftOut) {
    makeDirectories(sidecarDirectory);
    if (!writeFileBytes(joinPath(sidecarDirectory, kSidecarDocumentFile), text)) {
        failed = kSidecarDocumentFile;
        return false;
    }
    const std::string blobsDirectory = joinPath(sidecarDirectory, kSidecarBlobsDirectory);
    for (const auto& [name, bytes] : world.sidecar_blobs) {
        if (const std::string_view reason = unsafeNameReason(name); !reason.empty()) {
            if (leftOut != nullptr) leftOut->push_back(RefusedName{name, std::string(reason)});
            continue;
        }
        const std::string path = blobPath(blobsDirectory, name);
        if (!writeFileBytes(path, bytes)) {
            failed = fs::path(path).lexically_relative(sidecarDirectory).string();
            return false;
        }
    }
    return true;
}

bool writeGd5Sidecar(const std::string& directory, const World& world, const Json& extra,
                     const WrittenNationNames& gd5Names) {
    const Bytes text = gd5SidecarText(world, extra, gd5Names);
    std::string failed;
    return storeGd5Sidecar(joinPath(directory, kSidecarDirectory), text, world, failed);
}

std::vector<RefusedName> writeOdmapSidecar(Archive& archive, const World& world,
                                           const std::map<std::string, Bytes>& extraBlobs,
                                           const HeldByArchive& held) {
    putArchiveBytes(archive, kSidecarArchiveDocument, sidecarDocumentBytes(world, held));
    ArchiveIndex members(archive);
    std::vector<RefusedName> refused;
    for (const std::map<std::string, Bytes>* blobs : {&world.sidecar_blobs, &extraBlobs}) {
        for (const auto& [name, bytes] : *blobs) {
            if (blobs == &world.sidecar_blobs && (name == kGapMaskBlob || held.blobs.count(name) != 0)) continue;
            const std::string member = kSidecarArchiveBlobPrefix + name;
            std::string_view reason = unsafeNameReason(name);
            if (reason.empty()) reason = unsafeMemberNameReason(member);
            if (!reason.empty()) {
                refused.push_back(RefusedName{member, std::string(reason)});
                continue;
            }
            members.put(archive, member, Bytes(bytes));
        }
    }
    return refused;
}

void readOdmapSidecar(Archive& archive, World& world, Report& report) {
    const ZipEntry* document = findArchiveEntry(archive, kSidecarArchiveDocument);
    if (document == nullptr) return;
    try {
        applySidecarDocument(parseSidecarText(asText(document->bytes)), world);
    } catch (const Json::exception& e) {
        warnUnreadable(report, kSidecarArchiveDocument, e.what());
        return;
    }
    const std::string prefix = kSidecarArchiveBlobPrefix;
    for (ZipEntry& entry : archive) {
        if (entry.is_dir || !startsWith(entry.name, prefix)) continue;
        std::string name = entry.name.substr(prefix.size());
        if (!isSafeBlobName(name)) continue;
        world.sidecar_blobs[std::move(name)] = std::move(entry.bytes);
    }
}

std::optional<Json> readGd5SidecarDocument(const std::string& directory, Report& report) {
    const std::string sidecarDirectory = joinPath(directory, kSidecarDirectory);
    const std::string path = joinPath(sidecarDirectory, kSidecarDocumentFile);
    Bytes bytes;
    if (!readSidecarDocumentBytes(sidecarDirectory, bytes)) {
        // A folder or a document that is a link is refused as if absent, but
        // said; only a sidecar that is not there at all passes in silence.
        if (fileKindOf(sidecarDirectory) == FileKind::Directory) {
            if (const std::string reason = unreadableReason(path); !reason.empty()) warnUnreadable(report, path, reason);
        } else if (const std::string reason = unreadableReason(sidecarDirectory); !reason.empty()) {
            warnUnreadable(report, sidecarDirectory, reason);
        }
        return std::nullopt;
    }
    try {
        return parseSidecarText(asText(bytes));
    } catch (const Json::exception& e) {
        warnUnreadable(report, path, e.what());
        return std::nullopt;
    }
}

std::map<std::string, std::string> sidecarNationKeys(const std::optional<Json>& document) {
    std::map<std::string, std::string> keys;
    if (!document || !document->is_object()) return keys;
    const auto stored = document->find("nation_keys");
    if (stored == document->end() || !stored->is_object()) return keys;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (it.value().is_string()) keys[it.key()] = it.value().get<std::string>();
    }
    return keys;
}

void applyGd5Sidecar(const std::string& directory, std::optional<Json> document, World& world, Report& report) {
    if (!document) return;
    try {
        applySidecarDocument(std::move(*document), world);
    } catch (const Json::exception& e) {
        warnUnreadable(report, joinPath(joinPath(directory, kSidecarDirectory), kSidecarDocumentFile), e.what());
        return;
    }
    readBlobFiles(fs::path(joinPath(joinPath(directory, kSidecarDirectory), kSidecarBlobsDirectory)), world);
}

}  // namespace zelvarin
