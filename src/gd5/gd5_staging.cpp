#include "gd5/gd5_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "core/files.h"
#include "core/text.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

namespace {

// The map files this writer owns in a map directory, in the order they are
// moved into place.
constexpr std::array<const char*, 7> kMapFileNames = {gd5::files::kIdMap,   gd5::files::kPolitical,
                                                      gd5::files::kCores,   gd5::files::kTerrain,
                                                      gd5::files::kMapData, gd5::files::kMeta,
                                                      gd5::files::kHistory};

constexpr char kRecordHeader[] = "zelvarin pending write 1";
// A record is a few hundred bytes; anything longer is not one.
constexpr std::size_t kMostRecordBytes = 4096;

bool isOwnedName(const std::string& name) {
    if (name == kSidecarDirectory) return true;
    for (const char* file : kMapFileNames) {
        if (name == file) return true;
    }
    return false;
}

std::string oldNameFor(const std::string& name) { return name + kSetAsideSuffix; }

bool exists(int dir, const std::string& name) { return fileKindBeneath(dir, name) != FileKind::None; }

// One name the write replaces: whether something stood there before it, and
// whether it puts something new there.
struct Replacement {
    std::string name;
    bool hadOld = false;
    bool hasNew = false;
};

std::string recordText(const std::vector<Replacement>& replacements) {
    std::string text = std::string(kRecordHeader) + "\n";
    for (const Replacement& r : replacements) {
        text += r.name + (r.hadOld ? " 1" : " 0") + (r.hasNew ? " 1" : " 0") + "\n";
    }
    return text;
}

// The replacements a record lists; false when the record cannot be read or
// is not one this library wrote (it names only the names it owns).
bool readRecord(int dir, std::vector<Replacement>& out) {
    FileDescriptor fd(::openat(dir, kPendingWriteRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string text(kMostRecordBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMostRecordBytes) return false;
    text.resize(got);
    const std::vector<std::string> lines = splitLines(text);
    if (lines.empty() || lines.front() != kRecordHeader) return false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::vector<std::string> fields = splitString(lines[i], ' ');
        if (fields.size() != 3 || !isOwnedName(fields[0])) return false;
        const auto flag = [](const std::string& f, bool& value) {
            if (f != "0" && f != "1") return false;
            value = f == "1";
            return true;
        };
        Replacement r;
        r.name = fields[0];
        if (!flag(fields[1], r.hadOld) || !flag(fields[2], r.hasNew)) return false;
        out.push_back(std::move(r));
    }
    return true;
}

// Puts back what stood at each name before the write, from any point of its
// moves: an old file kept aside goes back (the new one, if it is in, goes to
// its temporary name first: a folder cannot be renamed over a full one), and
// a new file at a name that had none goes back to its temporary name. Run
// again after an interruption, it carries on where it stopped.
bool putBackOldFiles(int dir, const std::vector<Replacement>& replacements) {
    bool ok = true;
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        const std::string& name = it->name;
        const std::string temporary = temporaryNameFor(name);
        const std::string old = oldNameFor(name);
        if (it->hadOld) {
            if (!exists(dir, old)) continue;  // still in its place
            if (exists(dir, name)) {
                if (exists(dir, temporary) && !removeBeneath(dir, temporary)) {
                    ok = false;
                    continue;
                }
                if (::renameat(dir, name.c_str(), dir, temporary.c_str()) != 0) {
                    ok = false;
                    continue;
                }
            }
            if (::renameat(dir, old.c_str(), dir, name.c_str()) != 0) ok = false;
        } else if (it->hasNew && !exists(dir, temporary) && exists(dir, name)) {
            if (::renameat(dir, name.c_str(), dir, temporary.c_str()) != 0) ok = false;
        }
    }
    return ok;
}

// What a write leaves under the names it works with, other than the record:
// temporaries and old files. A directory or a device at a map file's
// temporary or old name is never the library's: it stays (and the writer
// refuses it before it starts).
void removeLeftovers(int dir) {
    for (const char* file : kMapFileNames) {
        for (const std::string& name : {temporaryNameFor(file), oldNameFor(file)}) {
            const FileKind kind = fileKindBeneath(dir, name);
            if (kind != FileKind::None && kind != FileKind::Directory && kind != FileKind::Device) {
                ::unlinkat(dir, name.c_str(), 0);
            }
        }
    }
    removeBeneath(dir, temporaryNameFor(kSidecarDirectory));
    removeBeneath(dir, oldNameFor(kSidecarDirectory));
    ::unlinkat(dir, temporaryNameFor(kPendingWriteRecord).c_str(), 0);
}

// Undoes the write a record describes; the caller holds the directory's lock.
bool undoRecordedWrite(int dir, const std::string& path, std::string& error) {
    std::vector<Replacement> replacements;
    if (!readRecord(dir, replacements) || !putBackOldFiles(dir, replacements) ||
        ::unlinkat(dir, kPendingWriteRecord, 0) != 0) {
        error = path + " holds a GD5 write that was interrupted while it moved its files into place, and the old "
                       "map could not be put back (" + kPendingWriteRecord + ")";
        return false;
    }
    removeLeftovers(dir);
    return true;
}

}  // namespace

Gd5WriteHooks& gd5WriteHooks() {
    static Gd5WriteHooks hooks;
    return hooks;
}

bool settleInterruptedGd5Write(const std::string& directory, std::string& error) {
    const FileDescriptor dir = openDirectoryPath(directory, false, nullptr, true);
    if (!dir.valid() || !exists(dir.get(), kPendingWriteRecord)) return true;
    HeldLock lock;
    const LockResult locked = lockOpenDirectory(dir.get(), lock);
    if (locked == LockResult::Held) {
        error = heldLockMessage(directory);
        return false;
    }
    if (locked != LockResult::Locked) {
        error = "could not lock " + directory + " to undo a GD5 write that was interrupted there";
        return false;
    }
    // The writer may have finished between the look and the lock.
    if (!exists(dir.get(), kPendingWriteRecord)) return true;
    return undoRecordedWrite(dir.get(), directory, error);
}

Gd5Staging::~Gd5Staging() {
    // What stands in the directory is the lock holder's: a writer that did
    // not get the lock touches nothing there, not even the names it would
    // have staged under, which the holder may be writing at this moment.
    if (!dir_.valid() || !lock_.held()) return;
    if (!committed_) {
        for (const std::string& name : staged_) ::unlinkat(dir_.get(), temporaryNameFor(name).c_str(), 0);
        if (sidecarStaged_) removeBeneath(dir_.get(), temporaryNameFor(kSidecarDirectory));
        ::unlinkat(dir_.get(), temporaryNameFor(kPendingWriteRecord).c_str(), 0);
    }
    // A directory this write created, and left empty, goes again, if it is
    // still the one at the path. (One that created it but lost the lock to
    // another writer leaves it to that writer, which may already be staging
    // its files there.)
    if (!committed_ && created_) {
        struct stat open {};
        struct stat named {};
        if (::fstat(dir_.get(), &open) == 0 && ::lstat(dest_.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino) {
            ::rmdir(dest_.c_str());
        }
    }
}

std::string Gd5Staging::pathOf(const std::string& name) const { return joinPath(dest_, name); }

bool Gd5Staging::open(const std::string& dest) {
    dest_ = dest;
    // Writing through a link would put the map wherever the link points.
    if (fileKindOf(dest) == FileKind::Link) {
        setLastError(dest + " is a symbolic link; a GD5 map is not written through one");
        return false;
    }
    dir_ = openDirectoryPath(dest, true, &created_, false);
    if (!dir_.valid()) {
        setLastError(errno == ELOOP ? dest + " is a symbolic link; a GD5 map is not written through one"
                                    : "could not create " + dest);
        return false;
    }
    // Held until the write is over: a second writer of this directory fails
    // at once instead of mixing its files with these.
    const LockResult locked = lockOpenDirectory(dir_.get(), lock_);
    if (locked != LockResult::Locked) {
        setLastError(locked == LockResult::Held ? heldLockMessage(dest) : "could not open " + dest + " for writing");
        return false;
    }
    // A writer that created the directory and failed removes it again; one
    // that opened it just before that and took the lock just after finds a
    // directory no longer linked anywhere, and yields to whoever writes next.
    if (struct stat st {}; ::fstat(dir_.get(), &st) != 0 || st.st_nlink == 0) {
        lock_.release();
        setLastError(heldLockMessage(dest));
        return false;
    }
    if (exists(dir_.get(), kPendingWriteRecord)) {
        std::string error;
        if (!undoRecordedWrite(dir_.get(), dest, error)) {
            setLastError(error);
            return false;
        }
    }
    if (!refuseUnreplaceable()) return false;
    removeStrays();
    if (gd5WriteHooks().staging) gd5WriteHooks().staging();
    return true;
}

// A map file replaces a file, a link or a FIFO at its name (never written
// through), but not a directory, which a rename cannot replace, nor a device
// node; nor does the write remove a directory or a device at the names it
// stages a file under or keeps the old one aside under. Found before
// anything is written.
bool Gd5Staging::refuseUnreplaceable() const {
    for (const char* file : kMapFileNames) {
        const FileKind kind = fileKindBeneath(dir_.get(), file);
        if (kind == FileKind::Directory || kind == FileKind::Device) {
            setLastError("will not replace " + pathOf(file) + ": it is " + fileKindName(kind) +
                         ", and a map file is only written over a regular file");
            return false;
        }
        for (const std::string& name : {temporaryNameFor(file), oldNameFor(file)}) {
            const FileKind at = fileKindBeneath(dir_.get(), name);
            if (at == FileKind::Directory || at == FileKind::Device) {
                setLastError("will not replace " + pathOf(name) + ": it is " + fileKindName(at) + ", and " +
                             file + " is kept under that name while the map is written");
                return false;
            }
        }
    }
    return true;
}

// What a killed write left before its moves: nobody else writes here while
// the directory is locked.
void Gd5Staging::removeStrays() const { removeLeftovers(dir_.get()); }

bool Gd5Staging::stageFile(const char* name, const Bytes& bytes) {
    if (!writeFileBeneath(dir_.get(), temporaryNameFor(name), bytes)) {
        setLastError("could not write " + pathOf(name));
        return false;
    }
    staged_.emplace_back(name);
    return true;
}

bool Gd5Staging::stageSidecar(const Bytes& text, const World& world, Report& report) {
    const std::string folderName = temporaryNameFor(kSidecarDirectory);
    // Made by this write, private to it, and entered only through the
    // descriptor: whatever appears at its name meanwhile is never written into.
    const FileDescriptor folder = makeDirectoryBeneath(dir_.get(), folderName, 0700);
    if (!folder.valid()) {
        setLastError("could not create " + pathOf(folderName));
        return false;
    }
    sidecarStaged_ = true;
    std::string failed;
    std::vector<RefusedName> leftOut;
    const bool stored = storeGd5Sidecar(folder.get(), text, world, failed, &leftOut);
    for (const RefusedName& refused : leftOut) {
        addWarning(report, gd5codes::kLeftOut, leftOutMessage("sidecar blob", refused));
    }
    if (stored) return true;
    setLastError("could not write " + joinPath(pathOf(kSidecarDirectory), failed));
    return false;
}

bool Gd5Staging::commit() {
    const int dir = dir_.get();
    std::vector<Replacement> replacements;
    for (const std::string& name : staged_) replacements.push_back({name, exists(dir, name), true});
    Replacement sidecar{kSidecarDirectory, exists(dir, kSidecarDirectory), sidecarStaged_};
    if (sidecar.hadOld || sidecar.hasNew) replacements.push_back(sidecar);

    // The record is in place, whole, before the first move.
    const std::string recordTemporary = temporaryNameFor(kPendingWriteRecord);
    const std::string record = recordText(replacements);
    if (!writeFileBeneath(dir, recordTemporary, record.data(), record.size()) ||
        ::renameat(dir, recordTemporary.c_str(), dir, kPendingWriteRecord) != 0) {
        setLastError("could not write " + pathOf(kPendingWriteRecord));
        return false;
    }

    // The old sidecar goes aside first, so that no moment has a new map file
    // beside the old map's sidecar; the new sidecar comes in last.
    struct Move {
        std::string from;
        std::string to;
        std::string failure;
    };
    std::vector<Move> moves;
    const auto aside = [&](const std::string& name) {
        moves.push_back({name, oldNameFor(name), "could not move " + pathOf(name) + " aside"});
    };
    const auto in = [&](const std::string& name) {
        moves.push_back({temporaryNameFor(name), name,
                         "could not move " + pathOf(temporaryNameFor(name)) + " into place at " + pathOf(name)});
    };
    if (sidecar.hadOld) aside(kSidecarDirectory);
    for (const Replacement& r : replacements) {
        if (r.name == kSidecarDirectory) continue;
        if (r.hadOld) aside(r.name);
        in(r.name);
    }
    if (sidecar.hasNew) in(kSidecarDirectory);

    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Move& move = moves[i];
        const auto& hook = gd5WriteHooks().beforeMove;
        const bool moved =
            (!hook || hook(i)) && ::renameat(dir, move.from.c_str(), dir, move.to.c_str()) == 0;
        if (moved) continue;
        std::string error = move.failure;
        // Every old file back; if even that fails, the record stays for the
        // next write or read to finish the job.
        if (putBackOldFiles(dir, replacements) && ::unlinkat(dir, kPendingWriteRecord, 0) == 0) {
            removeLeftovers(dir);
        } else {
            error += "; the old map is put back by the next write or read of " + dest_;
        }
        setLastError(error);
        return false;
    }
    // The write is done once the record is gone; only then do the old files go.
    if (::unlinkat(dir, kPendingWriteRecord, 0) != 0) {
        if (putBackOldFiles(dir, replacements)) removeLeftovers(dir);
        setLastError("could not remove " + pathOf(kPendingWriteRecord));
        return false;
    }
    committed_ = true;
    for (const Replacement& r : replacements) {
        if (r.hadOld) removeBeneath(dir, oldNameFor(r.name));
    }
    return true;
}

}  // namespace zelvarin
