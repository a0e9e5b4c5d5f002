#include "gd5/gd5_shared.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/files.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "core/value_tally.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"

namespace zelvarin {

namespace fs = std::filesystem;

bool readGd5File(const std::string& path, Bytes& out, Report& report) {
    if (readFileBytes(path, out)) return true;
    const std::string reason = unreadableReason(path);
    if (!reason.empty()) addWarning(report, gd5codes::kUnreadable, path + " was not read: " + reason);
    return false;
}

bool readGd5FileAt(int directoryFd, const std::string& directory, const std::string& relative, Bytes& out,
                   Report& report) {
    if (readFileBytesAt(directoryFd, relative, out)) return true;
    // What stopped the read is looked at again, from the same descriptor:
    // only the wording of the warning depends on it.
    std::string stoppedAt;
    const std::string reason = unreadableReason(fileKindBeneath(directoryFd, relative, stoppedAt));
    if (!reason.empty()) {
        addWarning(report, gd5codes::kUnreadable, joinPath(directory, stoppedAt) + " was not read: " + reason);
    }
    return false;
}

Json parseGd5JsonBytes(const std::string& path, const Bytes& bytes, Report& report, std::size_t wrapperDepth) {
    if (bytes.empty()) return nullptr;
    try {
        JsonDuplicateMembers duplicates;
        Json value = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               duplicates, wrapperDepth);
        reportDuplicateMembers(path, duplicates, report, gd5codes::kDuplicate);
        return value;
    } catch (const Json::exception& e) {
        // Only the JSON library's own errors say the file is no valid JSON:
        // memory running out is the call's failure, not a file skipped.
        addWarning(report, gd5codes::kBadJson, path + " is not valid JSON and was skipped: " + e.what());
        return nullptr;
    }
}

Json readJsonFile(const std::string& path, Report& report, std::size_t wrapperDepth) {
    Bytes bytes;
    if (!readGd5File(path, bytes, report)) return nullptr;
    return parseGd5JsonBytes(path, bytes, report, wrapperDepth);
}

Json readJsonFileAt(int directoryFd, const std::string& directory, const std::string& relative, Report& report,
                    std::size_t wrapperDepth) {
    Bytes bytes;
    if (!readGd5FileAt(directoryFd, directory, relative, bytes, report)) return nullptr;
    return parseGd5JsonBytes(joinPath(directory, relative), bytes, report, wrapperDepth);
}

namespace {

// The folder the tech tree was found in: its path and descriptor (the
// caller's own when it is the directory given).
struct ResearchTemplatePlace {
    std::string folder;
    FileDescriptor owned;
    int fd = -1;
};

bool ownedByCallerOrRoot(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// A piece on the way to a tech tree that belongs to neither this process's
// user nor root: its path and its owner.
struct ForeignPiece {
    std::string path;
    uid_t owner = 0;
};

// The first of the folder `fd` (at `folder`) and the pieces of `relative`
// below it, looked at one by one as far as they stand and without following
// a link, that belongs to another user. Another user's folder on the way
// could hold anything that user put there; a folder of this user or of root
// holds only what they let in.
std::optional<ForeignPiece> foreignPieceOnTheWay(int fd, const std::string& folder, const std::string& relative) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ForeignPiece{folder, static_cast<uid_t>(-1)};
    if (!ownedByCallerOrRoot(st)) return ForeignPiece{folder, st.st_uid};
    FileDescriptor held;
    int at = fd;
    std::string path = folder;
    for (const std::string& piece : splitString(relative, '/')) {
        if (piece.empty()) continue;
        path = joinPath(path, piece);
        if (::fstatat(at, piece.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (!ownedByCallerOrRoot(st)) return ForeignPiece{path, st.st_uid};
        if (!S_ISDIR(st.st_mode)) return std::nullopt;
        FileDescriptor next(::openat(at, piece.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return std::nullopt;
        held = std::move(next);
        at = held.get();
    }
    return std::nullopt;
}

// The first of the directory and its four nearest ancestors below which
// something stands at data/json/research_template.json, and which with
// every piece on the way belongs to this process's user or to root; none
// when there is none. A candidate that another user's folder or file leads
// to is passed over, named in `passedOver` when it is given: a tree in a
// shared folder (the temporary directory) may be anyone's. The ancestors
// are the lexical parents of the absolute path, opened by path: they belong
// to the caller as the directory's path does.
std::optional<ResearchTemplatePlace> findResearchTemplatePlace(const std::string& directory, int directoryFd,
                                                               Report* passedOver) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(directory, ec);
    if (ec) return std::nullopt;
    // Each step up must leave one directory: "map/" or "map/." would
    // otherwise be a level of their own and the search end one short.
    fs::path d = normalPath(absolute.string());
    for (int i = 0; i < 5 && !d.empty(); ++i) {
        ResearchTemplatePlace place;
        place.folder = d.string();
        if (i == 0 && directoryFd >= 0) {
            place.fd = directoryFd;
        } else {
            place.owned = openDirectoryByPath(place.folder);
            place.fd = place.owned.get();
        }
        if (place.fd >= 0) {
            std::string stoppedAt;
            const FileKind kind = fileKindBeneath(place.fd, gd5::files::kResearchTemplate, stoppedAt);
            // A piece that cannot be examined counts as nothing, as a failing
            // status query did.
            if (kind != FileKind::None && kind != FileKind::Unknown) {
                const std::optional<ForeignPiece> foreign =
                    foreignPieceOnTheWay(place.fd, place.folder, gd5::files::kResearchTemplate);
                if (!foreign) return place;
                if (passedOver != nullptr) {
                    addWarning(*passedOver, gd5codes::kResearch,
                               "passed over GD5's tech tree at " + joinPath(place.folder, gd5::files::kResearchTemplate) +
                                   ": " + foreign->path + " belongs to user " + std::to_string(foreign->owner) +
                                   ", who is neither this process's user nor root, so another user may have put it "
                                   "there");
                }
            }
        }
        if (!d.has_parent_path() || d.parent_path() == d) break;
        d = d.parent_path();
    }
    return std::nullopt;
}

}  // namespace

std::string findResearchTemplate(const std::string& directory, int directoryFd, Report* passedOver) {
    const std::optional<ResearchTemplatePlace> place = findResearchTemplatePlace(directory, directoryFd, passedOver);
    return place ? joinPath(place->folder, gd5::files::kResearchTemplate) : std::string();
}

bool readResearchTemplateBytes(const std::string& directory, std::string& path, Bytes& out, Report& report,
                               int directoryFd, Report* passedOver) {
    path.clear();
    const std::optional<ResearchTemplatePlace> place =
        findResearchTemplatePlace(directory, directoryFd, passedOver != nullptr ? passedOver : &report);
    if (!place) return false;
    path = joinPath(place->folder, gd5::files::kResearchTemplate);
    return readGd5FileAt(place->fd, place->folder, gd5::files::kResearchTemplate, out, report);
}

Json readResearchTemplate(const std::string& directory, Report& report, int directoryFd) {
    std::string path;
    Bytes bytes;
    if (!readResearchTemplateBytes(directory, path, bytes, report, directoryFd)) return Json::object();
    Report scratch;
    Json tree = parseGd5JsonBytes(path, bytes, scratch);
    return tree.is_object() ? tree : Json::object();
}

std::int32_t parseFortLevel(const std::string& building) {
    static const std::string prefix = gd5::values::kFortPrefix;
    if (!startsWith(building, prefix)) return 0;
    const std::string_view rest = std::string_view(building).substr(prefix.size());
    if (rest.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        // Saturate: a digit string too long for 64 bits is far above 20 anyway.
        if (value > 1000) continue;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value >= 1 && value <= 20 ? static_cast<std::int32_t>(value) : 0;
}

}  // namespace zelvarin
