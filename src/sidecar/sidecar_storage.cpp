#include "sidecar/sidecar_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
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

// A sidecar parses within the levels and values it wraps around what a
// read took in.
Json parseSidecarText(std::string_view text) { return parseJson(text, kSidecarWrapperDepth, kMaxSidecarValues); }

void warnUnreadable(Report& report, const std::string& where, const std::string& reason) {
    addWarning(report, kSidecarUnreadable,
               "the sidecar " + where +
                   " was not read, so what it carries (the fields and files the other format has no place for) "
                   "is not restored: " + reason);
}

// The deepest folder below blobs/ a walk enters: the writer stores no blob
// nested deeper (gd5BlobFileReason), so a deeper folder holds nothing a
// sidecar was written with, and the bound keeps the walk's cost (one open
// listing per level, names as long as the levels) within what a sidecar
// can hold.
constexpr std::size_t kDeepestBlobFolder = 128;

// The entries below the blobs folder a walk could not take, for the one
// warning that names them: the first few with why, and how many in all.
// Only the few shown are held, so a folder of millions of unreadable entries
// costs no more than their count.
class BlobsNotRead {
public:
    static constexpr std::size_t kShown = 5;
    static constexpr std::size_t kShownNameBytes = 160;

    void add(const std::string& name, const std::string& why) {
        if (count_++ >= kShown) return;
        const bool cut = name.size() > kShownNameBytes;
        // Quoted as JSON quotes it, so that any bytes of a name (control
        // bytes, bytes that are not UTF-8) show as a valid text.
        shown_.push_back(Json(cut ? name.substr(0, kShownNameBytes) : name)
                             .dump(-1, ' ', false, Json::error_handler_t::replace) +
                         (cut ? "..." : "") + " (" + why + ")");
    }

    void warn(Report& report, const std::string& blobsPath) const {
        if (count_ == 0) return;
        std::string list;
        for (std::size_t i = 0; i < shown_.size(); ++i) list += (i == 0 ? "" : ", ") + shown_[i];
        if (count_ > shown_.size()) list += " and " + std::to_string(count_ - shown_.size()) + " more";
        addWarning(report, kSidecarUnreadable,
                   "left out " + std::to_string(count_) + (count_ == 1 ? " entry" : " entries") +
                       " of the sidecar's blob folder " + blobsPath + ", so the files they hold are not restored: " +
                       list);
    }

private:
    std::vector<std::string> shown_;
    std::size_t count_ = 0;
};

std::string systemReason(int error) { return std::generic_category().message(error); }

// Why the regular file `name` of the open folder `at` was not read.
std::string unreadBlobReason(int at, const std::string& name, int error) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > kMaxReadFileBytes)
        return "it is larger than the 1 GiB + 64 MiB a file of a map may be";
    return error != 0 ? "it could not be read: " + systemReason(error) : std::string("it could not be read");
}

// Takes the regular files below the open folder `folder` (which this call
// closes), `depth` folders below blobs/, as blobs named `prefix` + their
// path below it. Every entry is opened relative to the descriptor of the
// folder it was listed in, without following a link: a file or folder
// swapped for a link after it was listed is refused when it is opened, and a
// folder being walked stays the folder it was when it was entered, whatever
// is renamed around it. Links are skipped: their target, file or folder, may
// lie anywhere. A file or folder that cannot be read, and a folder deeper
// than kDeepestBlobFolder, go to `notRead`.
void readBlobFolder(FileDescriptor folder, const std::string& prefix, std::size_t depth, World& world,
                    BlobsNotRead& notRead) {
    DIR* listing = ::fdopendir(folder.get());
    const std::string shownFolder = prefix.empty() ? std::string(".") : prefix.substr(0, prefix.size() - 1);
    if (listing == nullptr) {
        notRead.add(shownFolder, "it could not be listed: " + systemReason(errno));
        return;
    }
    folder.release();  // the listing owns it now
    const int at = ::dirfd(listing);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) notRead.add(shownFolder, "it could not be listed to its end: " + systemReason(errno));
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string blobName = prefix + name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) notRead.add(blobName, "it could not be examined: " + systemReason(errno));
                continue;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (depth >= kDeepestBlobFolder) {
                notRead.add(blobName, "it lies more than " + std::to_string(kDeepestBlobFolder) +
                                          " folders below blobs/, deeper than a sidecar stores its blobs");
                continue;
            }
            callBeforeOpenHook(name);
            FileDescriptor sub = openBeneath(at, name, O_RDONLY | O_DIRECTORY);
            if (sub.valid()) {
                readBlobFolder(std::move(sub), blobName + "/", depth + 1, world, notRead);
            } else if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
                // Gone, or swapped for a link or a file since it was listed:
                // as any link, not read; anything else is named.
                notRead.add(blobName, "it could not be opened: " + systemReason(errno));
            }
        } else if (type == DT_REG && isSafeBlobName(blobName)) {
            Bytes bytes;
            errno = 0;
            if (readFileBytesAt(at, name, bytes)) {
                world.sidecar_blobs[blobName] = std::move(bytes);
            } else {
                const int error = errno;
                // A file swapped for a link or removed meanwhile stays
                // unnamed, as a link listed as one does.
                if (error != ELOOP && error != ENOENT && fileKindBeneath(at, name) == FileKind::Regular)
                    notRead.add(blobName, unreadBlobReason(at, name, error));
            }
        }
    }
    ::closedir(listing);
}

void readBlobFiles(int directoryFd, const std::string& directory, World& world, Report& report) {
    FileDescriptor blobs = openBeneath(directoryFd, kSidecarBlobsPath, O_RDONLY | O_DIRECTORY);
    const std::string blobsPath = joinPath(directory, kSidecarBlobsPath);
    BlobsNotRead notRead;
    if (blobs.valid()) {
        readBlobFolder(std::move(blobs), "", 0, world, notRead);
    } else if (errno == EACCES || errno == EPERM) {
        // A folder there that this process may not open; a link or nothing
        // there is no folder of blobs.
        notRead.add(".", "it could not be opened: " + systemReason(errno));
    }
    notRead.warn(report, blobsPath);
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
Bytes gd5SidecarText(const World& world, const Json& extra, const WrittenNationNames& gd5Names,
                     const Json* written) {
    Json data = world.sidecar;
    overwriteWithWriterData(data, extra);
    return sidecarDocumentBytes(world, data, gd5Names, written);
}

Bytes gd5SidecarText(World&& world, const Json& extra, const WrittenNationNames& gd5Names, const Json* written) {
    overwriteWithWriterData(world.sidecar, extra);
    return sidecarDocumentBytes(world, world.sidecar, gd5Names, written);
}

std::string leftOutMessage(const std::string& what, const RefusedName& refused) {
    constexpr std::size_t kShown = 160;
    const bool cut = refused.name.size() > kShown;
    const std::string shown = Json(cut ? refused.name.substr(0, kShown) : refused.name)
                                  .dump(-1, ' ', false, Json::error_handler_t::replace);
    return "left out the " + what + " " + shown + (cut ? "..." : "") + ": " + refused.reason;
}

namespace {

// A blob in the deepest folder a reader walks: that folder's pieces and its own.
constexpr std::size_t kMostBlobPieces = kDeepestBlobFolder + 1;

}  // namespace

std::string_view gd5BlobFileReason(const std::string& name) {
    if (const std::string_view reason = unsafeNameReason(name); !reason.empty()) return reason;
    const std::vector<std::string> pieces = splitString(name, '/');
    // Deeper folders could not be removed again without holding a
    // descriptor for each level (removeBeneath stops at 256).
    if (pieces.size() > kMostBlobPieces) return "the name is nested more than 128 folders deep";
    for (const std::string& piece : pieces) {
        if (piece.empty()) return "the name has an empty piece, and a folder would store it as the name without it";
        if (piece == ".") return "the name has a \".\" piece, and a folder would store it as the name without it";
        if (piece.size() > NAME_MAX) return "a piece of the name is longer than the 255 bytes of a file name";
    }
    // Measured from the map directory, where every read of it starts.
    const std::size_t below = std::string(kSidecarDirectory).size() + 1 + std::string(kSidecarBlobsDirectory).size() + 1;
    if (below + name.size() >= PATH_MAX) return "the name is longer than a path below the map directory may be";
    return {};
}

namespace {

// The blobs a GD5 sidecar folder can hold, in name order; the others go to
// `leftOut` (when given), in name order too.
std::vector<const std::pair<const std::string, Bytes>*> storableGd5Blobs(const std::map<std::string, Bytes>& blobs,
                                                                         std::vector<RefusedName>* leftOut) {
    std::vector<const std::pair<const std::string, Bytes>*> fitting;
    std::vector<std::string_view> reasons(blobs.size());
    std::vector<const std::string*> accepted;
    std::size_t i = 0;
    for (const auto& blob : blobs) {
        reasons[i] = gd5BlobFileReason(blob.first);
        if (reasons[i].empty()) accepted.push_back(&blob.first);
        ++i;
    }
    // A name that another stored name needs as its folder: the names below
    // it all begin with it and "/", and stand together in name order.
    const auto isFolderOfAnother = [&accepted](const std::string& name) {
        const std::string folder = name + "/";
        const auto next = std::lower_bound(accepted.begin(), accepted.end(), folder,
                                           [](const std::string* a, const std::string& b) { return *a < b; });
        return next != accepted.end() && startsWith(**next, folder);
    };
    i = 0;
    for (const auto& blob : blobs) {
        std::string_view reason = reasons[i++];
        if (reason.empty() && isFolderOfAnother(blob.first)) {
            reason = "other blobs are stored in a folder of that name";
        }
        if (reason.empty()) {
            fitting.push_back(&blob);
        } else if (leftOut != nullptr) {
            leftOut->push_back(RefusedName{blob.first, std::string(reason)});
        }
    }
    return fitting;
}

}  // namespace

bool storeGd5Sidecar(int sidecarFolder, const Bytes& text, const World& world, std::string& failed,
                     std::vector<RefusedName>* leftOut) {
    if (!writeFileBeneath(sidecarFolder, kSidecarDocumentFile, text)) {
        failed = kSidecarDocumentFile;
        return false;
    }
    const auto blobs = storableGd5Blobs(world.sidecar_blobs, leftOut);
    if (blobs.empty()) return true;
    const std::string blobsName = kSidecarBlobsDirectory;
    const FileDescriptor blobsFolder = makeDirectoryBeneath(sidecarFolder, kSidecarBlobsDirectory, 0777);
    if (!blobsFolder.valid()) {
        failed = blobsName;
        return false;
    }
    // The folder the last blob went into, below blobs/, by its pieces. In
    // name order the blobs of one folder come together, so each folder is
    // made once, and only ever by this store: made exclusively, every one
    // below a folder this store made.
    std::vector<std::string> current;
    FileDescriptor currentFolder;
    for (const auto* blob : blobs) {
        std::vector<std::string> pieces = splitString(blob->first, '/');
        const std::string file = std::move(pieces.back());
        pieces.pop_back();
        std::size_t common = 0;
        while (common < current.size() && common < pieces.size() && current[common] == pieces[common]) ++common;
        if (common != current.size() || !currentFolder.valid()) {
            // Back up to the deepest folder both share, through the
            // descriptors of folders this store made.
            std::string shared;
            for (std::size_t k = 0; k < common; ++k) shared += (k == 0 ? "" : "/") + pieces[k];
            currentFolder = openBeneath(blobsFolder.get(), shared, O_RDONLY | O_DIRECTORY);
            current.resize(common);
        }
        for (std::size_t k = common; k < pieces.size() && currentFolder.valid(); ++k) {
            currentFolder = makeDirectoryBeneath(currentFolder.get(), pieces[k], 0777);
            current.push_back(pieces[k]);
        }
        std::string relative = blobsName;
        for (const std::string& piece : current) relative += "/" + piece;
        if (!currentFolder.valid()) {
            failed = relative;
            return false;
        }
        if (!writeFileBeneath(currentFolder.get(), file, blob->second)) {
            failed = relative + "/" + file;
            return false;
        }
    }
    return true;
}

bool writeGd5Sidecar(const std::string& directory, const World& world, const Json& extra,
                     const WrittenNationNames& gd5Names) {
    const Bytes text = gd5SidecarText(world, extra, gd5Names);
    const FileDescriptor map = openDirectoryPath(directory, true, nullptr, true);
    if (!map.valid() || !removeBeneath(map.get(), kSidecarDirectory)) return false;
    const FileDescriptor folder = makeDirectoryBeneath(map.get(), kSidecarDirectory, 0777);
    if (!folder.valid()) return false;
    std::string failed;
    return storeGd5Sidecar(folder.get(), text, world, failed);
}

std::vector<RefusedName> writeOdmapSidecar(Archive& archive, const World& world,
                                           const std::map<std::string, Bytes>& extraBlobs,
                                           const HeldByArchive& held, const Json* written) {
    putArchiveBytes(archive, kSidecarArchiveDocument, sidecarDocumentBytes(world, held, written));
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

void readOdmapSidecar(Archive& archive, World& world, Report& report, Json* written) {
    const ZipEntry* document = findArchiveEntry(archive, kSidecarArchiveDocument);
    if (document == nullptr) return;
    try {
        Json parsed = parseSidecarText(asText(document->bytes));
        // Parsed, the text is not read again; the archive is this read's own.
        Bytes().swap(const_cast<ZipEntry*>(document)->bytes);
        applySidecarDocument(std::move(parsed), world, written);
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
    const FileDescriptor fd = openDirectoryByPath(directory);
    if (!fd.valid()) return std::nullopt;
    return readGd5SidecarDocument(fd.get(), directory, report);
}

std::optional<Json> readGd5SidecarDocument(int directoryFd, const std::string& directory, Report& report) {
    const std::string path = joinPath(directory, kSidecarDocumentPath);
    Bytes bytes;
    if (!readFileBytesAt(directoryFd, kSidecarDocumentPath, bytes)) {
        // A folder or a document that is a link (or otherwise no regular
        // file) is refused as if absent, but said; only a sidecar that is not
        // there at all passes in silence.
        // Something other than a folder at the sidecar's name (a file, a
        // FIFO, a socket, a device) holds no sidecar, yet stands where one
        // belongs.
        const FileKind folderKind = fileKindBeneath(directoryFd, kSidecarDirectory);
        if (folderKind != FileKind::None && folderKind != FileKind::Directory && folderKind != FileKind::Link &&
            folderKind != FileKind::Unknown) {
            warnUnreadable(report, joinPath(directory, kSidecarDirectory),
                           std::string("it is ") + fileKindName(folderKind) + ", not a folder");
            return std::nullopt;
        }
        std::string stoppedAt;
        const std::string reason = unreadableReason(fileKindBeneath(directoryFd, kSidecarDocumentPath, stoppedAt));
        if (!reason.empty()) warnUnreadable(report, joinPath(directory, stoppedAt), reason);
        return std::nullopt;
    }
    try {
        Json document = parseSidecarText(asText(bytes));
        checkSidecarDocument(document);
        return document;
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
    const FileDescriptor fd = openDirectoryByPath(directory);
    // Without the directory there are no blobs, but the document still applies.
    applyGd5Sidecar(fd.get(), directory, std::move(document), world, report);
}

void applyGd5Sidecar(int directoryFd, const std::string& directory, std::optional<Json> document, World& world,
                     Report& report) {
    if (!document) return;
    try {
        applySidecarDocument(std::move(*document), world);
    } catch (const Json::exception& e) {
        warnUnreadable(report, joinPath(joinPath(directory, kSidecarDirectory), kSidecarDocumentFile), e.what());
        return;
    }
    if (directoryFd >= 0) readBlobFiles(directoryFd, directory, world, report);
}

}  // namespace zelvarin
