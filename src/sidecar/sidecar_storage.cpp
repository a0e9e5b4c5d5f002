#include "sidecar/sidecar_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/archive_index.h"
#include "core/file_descriptor.h"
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

// The sidecar's own files are read below the map directory's descriptor,
// never through a symbolic link, a folder of the sidecar included: a map must
// not be able to pull a file from elsewhere on the disk into what is read
// from it.
const std::string kSidecarDocumentPath = std::string(kSidecarDirectory) + "/" + kSidecarDocumentFile;
const std::string kSidecarBlobsPath = std::string(kSidecarDirectory) + "/" + kSidecarBlobsDirectory;

// Takes the regular files below the open folder `folder` (which this call
// closes) as blobs named `prefix` + their path below it. Every entry is
// opened relative to the descriptor of the folder it was listed in, without
// following a link: a file or folder swapped for a link after it was listed
// is refused when it is opened, and a folder being walked stays the folder
// it was when it was entered, whatever is renamed around it. Links are
// skipped: their target, file or folder, may lie anywhere.
void readBlobFolder(FileDescriptor folder, const std::string& prefix, World& world) {
    DIR* listing = ::fdopendir(folder.get());
    if (listing == nullptr) return;
    folder.release();  // the listing owns it now
    const int at = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const std::string blobName = prefix + name;
        if (type == DT_DIR) {
            callBeforeOpenHook(name);
            FileDescriptor sub = openBeneath(at, name, O_RDONLY | O_DIRECTORY);
            if (sub.valid()) readBlobFolder(std::move(sub), blobName + "/", world);
        } else if (type == DT_REG && isSafeBlobName(blobName)) {
            Bytes bytes;
            if (readFileBytesAt(at, name, bytes)) world.sidecar_blobs[blobName] = std::move(bytes);
        }
    }
    ::closedir(listing);
}

void readBlobFiles(int directoryFd, World& world) {
    FileDescriptor blobs = openBeneath(directoryFd, kSidecarBlobsPath, O_RDONLY | O_DIRECTORY);
    if (blobs.valid()) readBlobFolder(std::move(blobs), "", world);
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
                                           const std::map<std::string, Bytes>& extraBlobs) {
    putArchiveBytes(archive, kSidecarArchiveDocument, sidecarDocumentBytes(world));
    ArchiveIndex members(archive);
    std::vector<RefusedName> refused;
    for (const std::map<std::string, Bytes>* blobs : {&world.sidecar_blobs, &extraBlobs}) {
        for (const auto& [name, bytes] : *blobs) {
            if (blobs == &world.sidecar_blobs && name == kGapMaskBlob) continue;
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

void readOdmapSidecar(Archive& archive, World& world) {
    const ZipEntry* document = findArchiveEntry(archive, kSidecarArchiveDocument);
    if (document == nullptr) return;
    try {
        applySidecarDocument(parseJson(asText(document->bytes), kSidecarWrapperDepth), world);
    } catch (const Json::exception&) {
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

std::optional<Json> readGd5SidecarDocument(const std::string& directory) {
    const FileDescriptor fd = openDirectoryByPath(directory);
    if (!fd.valid()) return std::nullopt;
    return readGd5SidecarDocument(fd.get());
}

std::optional<Json> readGd5SidecarDocument(int directoryFd) {
    Bytes bytes;
    if (!readFileBytesAt(directoryFd, kSidecarDocumentPath, bytes)) return std::nullopt;
    try {
        return parseJson(asText(bytes), kSidecarWrapperDepth);
    } catch (const Json::exception&) {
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

void applyGd5Sidecar(const std::string& directory, std::optional<Json> document, World& world) {
    const FileDescriptor fd = openDirectoryByPath(directory);
    // Without the directory there are no blobs, but the document still applies.
    applyGd5Sidecar(fd.get(), std::move(document), world);
}

void applyGd5Sidecar(int directoryFd, std::optional<Json> document, World& world) {
    if (!document) return;
    try {
        applySidecarDocument(std::move(*document), world);
    } catch (const Json::exception&) {
        return;
    }
    if (directoryFd >= 0) readBlobFiles(directoryFd, world);
}

}  // namespace zelvarin
