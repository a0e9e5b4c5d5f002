#include "core/directory_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/text.h"

namespace zelvarin {

namespace {

constexpr char kRecordHeader[] = "zelvarin pending write 2";
// How long a reader waits for a writer, and a writer for the readers.
constexpr auto kLockPatience = std::chrono::seconds(30);
constexpr auto kLockPoll = std::chrono::milliseconds(5);
// Folders nested deeper than this inside a staged folder are not flushed
// one by one (the sidecar nests no deeper).
constexpr int kMostFlushedDepth = 160;

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.present = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.uid = st.st_uid;
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.present && b.present && a.dev == b.dev && a.ino == b.ino;
}

bool isAt(int dir, const std::string& name, const FileIdentity& id) { return sameFile(identityBeneath(dir, name), id); }

bool renameBeneath(int dir, const std::string& from, const std::string& to) {
    if (!stagingCallAllowed(StagingCall::Move, to)) {
        errno = EIO;
        return false;
    }
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

// Swaps two names in one step; false with errno EINVAL (or the like) where
// the file system cannot.
bool exchangeBeneath(int dir, const std::string& a, const std::string& b) {
    if (!stagingCallAllowed(StagingCall::Move, b)) {
        errno = EIO;
        return false;
    }
#ifdef RENAME_EXCHANGE
    return ::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    errno = EINVAL;
    return false;
#endif
}

bool removeName(int dir, const std::string& name) {
    if (!stagingCallAllowed(StagingCall::Remove, name)) return false;
    return removeBeneath(dir, name);
}

std::string hexOf(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string randomWriteId() {
    unsigned char bytes[16] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the id still differs between writes of one
        // directory, which is all it is for.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto pid = static_cast<long long>(::getpid());
        std::memcpy(bytes, &now, std::min(sizeof now, sizeof bytes));
        std::memcpy(bytes + 8, &pid, std::min(sizeof pid, sizeof bytes - 8));
    }
    return hexOf(bytes, sizeof bytes);
}

// Writes a new file at `name` below `dir`, exclusively, whole and flushed;
// `id` is what was written. A file this call made and could not finish is
// removed again.
bool writeNewFile(int dir, const std::string& name, const void* data, std::size_t size, FileIdentity& id) {
    if (!stagingCallAllowed(StagingCall::Create, name)) return false;
    FileDescriptor fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool ok = true;
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd.get(), bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    struct stat st {};
    ok = ok && flushDescriptor(fd.get(), name) && ::fstat(fd.get(), &st) == 0;
    if (ok) id = identityOf(st);
    if (::close(fd.release()) != 0) ok = false;
    if (!ok) ::unlinkat(dir, name.c_str(), 0);
    return ok;
}

// Flushes the folder open at `fd` and every folder below it.
bool flushTree(int fd, const std::string& name, int depth) {
    if (depth < kMostFlushedDepth) {
        const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* const listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (listing == nullptr) {
            if (listed >= 0) ::close(listed);
            return false;
        }
        bool ok = true;
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_type != DT_DIR || std::strcmp(entry->d_name, ".") == 0 ||
                std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            const FileDescriptor sub(
                ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            ok = sub.valid() && flushTree(sub.get(), name, depth + 1) && ok;
        }
        ::closedir(listing);
        if (!ok) return false;
    }
    return flushDescriptor(fd, name);
}

// One name of a recorded write, with where its files stand now.
struct RecordedName {
    std::string name;
    bool folder = false;
    std::string temporary;
    std::string old;
    FileIdentity oldFile;
    FileIdentity newFile;
};

std::string identityText(const FileIdentity& id) {
    if (!id.present) return "- -";
    return std::to_string(static_cast<unsigned long long>(id.dev)) + " " +
           std::to_string(static_cast<unsigned long long>(id.ino));
}

bool parseNumber(const std::string& text, unsigned long long& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned long long next = value * 10 + static_cast<unsigned long long>(c - '0');
        if (next / 10 != value) return false;
        value = next;
    }
    return true;
}

bool parseIdentity(const std::string& dev, const std::string& ino, FileIdentity& id) {
    id = FileIdentity();
    if (dev == "-" && ino == "-") return true;
    unsigned long long d = 0;
    unsigned long long i = 0;
    if (!parseNumber(dev, d) || !parseNumber(ino, i) || i == 0) return false;
    id.present = true;
    id.dev = static_cast<dev_t>(d);
    id.ino = static_cast<ino_t>(i);
    return true;
}

std::string recordText(const std::string& writeId, const FileIdentity& directory,
                       const std::vector<RecordedName>& names) {
    std::string text = std::string(kRecordHeader) + "\nwrite " + writeId + "\ndirectory " + identityText(directory) +
                       "\n";
    for (const RecordedName& n : names) {
        text += "entry " + n.name + " " + identityText(n.oldFile) + " " + identityText(n.newFile) + "\n";
    }
    return text;
}

// Where a recorded file stands: the first of `places` that holds it, owned
// by `owner`; "" when none does.
std::string placeOf(int dir, const FileIdentity& id, uid_t owner, std::initializer_list<const std::string*> places) {
    for (const std::string* place : places) {
        const FileIdentity at = identityBeneath(dir, *place);
        if (sameFile(at, id) && at.uid == owner) return *place;
    }
    return "";
}

// A record of this library's write of `dir`, read and matched against what
// stands there.
struct Record {
    std::vector<RecordedName> names;
    // The last move is done: the new files are all in place.
    bool done = false;
    // For a write whose moves are not done, where each old file stands.
    std::vector<std::string> oldPlaces;
};

// The record in `dir`, when it is one this library wrote for `dir` and
// everything it names stands where that write could have left it.
std::optional<Record> honouredRecord(int dir, const std::vector<std::string>& owned) {
    struct stat dirStat {};
    struct stat seen {};
    if (::fstat(dir, &dirStat) != 0) return std::nullopt;
    if (::fstatat(dir, kPendingWriteRecord, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_size < 0 || static_cast<std::size_t>(seen.st_size) > kMostRecordBytes) {
        return std::nullopt;
    }
    const uid_t owner = seen.st_uid;
    if (owner != dirStat.st_uid && owner != ::geteuid()) return std::nullopt;
    const FileDescriptor fd(::openat(dir, kPendingWriteRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != seen.st_ino ||
        st.st_dev != seen.st_dev) {
        return std::nullopt;
    }
    std::string text(kMostRecordBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMostRecordBytes) return std::nullopt;
    text.resize(got);

    const std::vector<std::string> lines = splitLines(text);
    if (lines.size() < 4 || lines[0] != kRecordHeader) return std::nullopt;
    const std::vector<std::string> write = splitString(lines[1], ' ');
    if (write.size() != 2 || write[0] != "write" || write[1].size() != 32) return std::nullopt;
    const std::vector<std::string> directory = splitString(lines[2], ' ');
    FileIdentity recordedDirectory;
    if (directory.size() != 3 || directory[0] != "directory" ||
        !parseIdentity(directory[1], directory[2], recordedDirectory) || !recordedDirectory.present ||
        recordedDirectory.dev != dirStat.st_dev || recordedDirectory.ino != dirStat.st_ino) {
        return std::nullopt;
    }
    Record record;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::vector<std::string> f = splitString(lines[i], ' ');
        if (f.size() != 6 || f[0] != "entry") return std::nullopt;
        if (std::find(owned.begin(), owned.end(), f[1]) == owned.end()) return std::nullopt;
        for (const RecordedName& n : record.names) {
            if (n.name == f[1]) return std::nullopt;
        }
        RecordedName n;
        n.name = f[1];
        n.temporary = temporaryNameFor(n.name);
        n.old = n.name + kSetAsideSuffix;
        if (!parseIdentity(f[2], f[3], n.oldFile) || !parseIdentity(f[4], f[5], n.newFile)) return std::nullopt;
        if (!n.oldFile.present && !n.newFile.present) return std::nullopt;
        record.names.push_back(std::move(n));
    }
    if (record.names.empty()) return std::nullopt;

    // The last move is done when its name holds its new file, or (a name
    // that only lost its old file) no longer holds the old one.
    const RecordedName& last = record.names.back();
    record.done = last.newFile.present ? isAt(dir, last.name, last.newFile) : !isAt(dir, last.name, last.oldFile);
    for (const RecordedName& n : record.names) {
        if (record.done) {
            // Every new file in its place; old files may be gone already.
            if (n.newFile.present && placeOf(dir, n.newFile, owner, {&n.name}).empty()) return std::nullopt;
            if (!n.newFile.present && isAt(dir, n.name, n.oldFile)) return std::nullopt;
            continue;
        }
        // Both files of every name where the moves and their undoing leave them.
        std::string oldPlace;
        if (n.oldFile.present) {
            oldPlace = placeOf(dir, n.oldFile, owner, {&n.name, &n.old, &n.temporary});
            if (oldPlace.empty()) return std::nullopt;
        }
        if (n.newFile.present && placeOf(dir, n.newFile, owner, {&n.temporary, &n.name}).empty()) {
            return std::nullopt;
        }
        record.oldPlaces.push_back(std::move(oldPlace));
    }
    return record;
}

// Puts back what stood at each name before the write, from any point of its
// moves, for the names in reverse order: a new file in place goes back to
// its temporary name first (a folder cannot be renamed over a full one),
// then the old file, found by its inode, to its name. Only the files the
// write recorded are moved. Run again after an interruption, it carries on
// where it stopped.
bool putBack(int dir, const std::vector<RecordedName>& names) {
    bool ok = true;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const RecordedName& n = *it;
        if (n.newFile.present && isAt(dir, n.name, n.newFile)) {
            if (identityBeneath(dir, n.temporary).present || !renameBeneath(dir, n.name, n.temporary)) {
                ok = false;
                continue;
            }
        }
        if (!n.oldFile.present || isAt(dir, n.name, n.oldFile)) continue;
        const std::string* from = isAt(dir, n.old, n.oldFile)         ? &n.old
                                  : isAt(dir, n.temporary, n.oldFile) ? &n.temporary
                                                                      : nullptr;
        if (from == nullptr || identityBeneath(dir, n.name).present || !renameBeneath(dir, *from, n.name)) ok = false;
    }
    return ok;
}

// Removes the recorded new files where they stand aside, after putBack.
void removeStagedFiles(int dir, const std::vector<RecordedName>& names) {
    for (const RecordedName& n : names) {
        if (n.newFile.present && isAt(dir, n.temporary, n.newFile)) removeName(dir, n.temporary);
    }
}

// Removes the recorded old files where they stand aside, once the new ones
// are in.
void removeOldFiles(int dir, const std::vector<RecordedName>& names) {
    for (const RecordedName& n : names) {
        if (!n.oldFile.present) continue;
        for (const std::string* place : {&n.old, &n.temporary}) {
            if (isAt(dir, *place, n.oldFile)) removeName(dir, *place);
        }
    }
}

// Settles what an honoured record describes; the caller holds the lock.
bool settle(int dir, const Record& record) {
    if (record.done) {
        removeOldFiles(dir, record.names);
    } else {
        if (!putBack(dir, record.names)) return false;
    }
    if (!removeName(dir, kPendingWriteRecord)) return false;
    if (!record.done) removeStagedFiles(dir, record.names);
    flushDescriptor(dir, ".");
    return true;
}

// A lock of `operation` on `fd`, waiting up to kLockPatience while `busy`
// says the holder is one to wait for. Locked, Held (gave up) or Failed.
LockResult waitForLock(int fd, int operation, const std::function<bool()>& wait) {
    const auto until = std::chrono::steady_clock::now() + kLockPatience;
    while (true) {
        if (::flock(fd, operation | LOCK_NB) == 0) return LockResult::Locked;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LockResult::Failed;
        if (!wait() || std::chrono::steady_clock::now() >= until) return LockResult::Held;
        std::this_thread::sleep_for(kLockPoll);
    }
}

}  // namespace

StagingHooks& stagingHooks() {
    static StagingHooks hooks;
    return hooks;
}

bool stagingCallAllowed(StagingCall call, const std::string& name) {
    const auto& hook = stagingHooks().beforeCall;
    if (!hook || hook(call, name)) return true;
    errno = EIO;
    return false;
}

FileIdentity identityBeneath(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FileIdentity();
    return identityOf(st);
}

mode_t umaskFolderMode() {
    // Read without changing it: umask(2) sets as it answers, which another
    // thread creating a file meanwhile would suffer.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned int value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0777 & ~mask;
}

bool flushDescriptor(int fd, const std::string& name) {
    if (!stagingCallAllowed(StagingCall::Flush, name)) return false;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // A directory on some file systems cannot be flushed on its own;
        // its entries are as durable as that file system makes them.
        return errno == EINVAL || errno == EROFS;
    }
    return true;
}

// --- Reading -------------------------------------------------------------

bool StagedRead::begin(int dir, const std::string& shown, const std::vector<std::string>& owned,
                       std::string& error) {
    dir_ = dir;
    shown_ = shown;
    redirects_.clear();
    locked_ = false;
    lock_.reset(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock_.valid()) {
        const LockResult result = waitForLock(lock_.get(), LOCK_SH, [] { return true; });
        if (result == LockResult::Held) {
            error = heldLockMessage(shown);
            return false;
        }
        locked_ = result == LockResult::Locked;
    }
    if (!locked_) {
        struct stat st {};
        if (::fstat(dir, &st) == 0) modified_ = st.st_mtim;
    }
    const std::optional<Record> record = honouredRecord(dir, owned);
    if (!record || record->done) return true;
    for (std::size_t i = 0; i < record->names.size(); ++i) {
        const RecordedName& n = record->names[i];
        Redirect redirect{n.name, std::nullopt};
        if (n.oldFile.present) redirect.readAs = record->oldPlaces[i];
        redirects_.push_back(std::move(redirect));
    }
    return true;
}

std::optional<std::string> StagedRead::nameFor(const std::string& name) const {
    for (const Redirect& redirect : redirects_) {
        if (redirect.name == name) return redirect.readAs;
    }
    return name;
}

bool StagedRead::finish(std::string& error) const {
    if (locked_) return true;
    struct stat st {};
    if (::fstat(dir_, &st) == 0 && st.st_mtim.tv_sec == modified_.tv_sec &&
        st.st_mtim.tv_nsec == modified_.tv_nsec) {
        return true;
    }
    error = shown_ + " changed while it was read (a write of it ran meanwhile), so what was read is not one map; "
                     "try again";
    return false;
}

// --- Writing -------------------------------------------------------------

DirectoryStaging::DirectoryStaging(std::vector<std::string> files, std::vector<std::string> folders) {
    for (std::vector<std::string>* names : {&files, &folders}) {
        for (std::string& name : *names) {
            Entry entry;
            entry.temporary = temporaryNameFor(name);
            entry.old = name + kSetAsideSuffix;
            entry.name = std::move(name);
            entry.folder = names == &folders;
            entries_.push_back(std::move(entry));
        }
    }
    recordTemporary_ = temporaryNameFor(kPendingWriteRecord);
}

DirectoryStaging::~DirectoryStaging() { discard(); }

void DirectoryStaging::discard() noexcept {
    // What stands in the directory is the lock holder's: a writer that did
    // not get the lock touches nothing there. Everything here is system
    // calls on names made beforehand: nothing is allocated.
    if (!dir_.valid() || !lock_.held() || committed_) return;
    const int dir = dir_.get();
    for (const Entry& entry : entries_) {
        if (entry.staged && isAt(dir, entry.temporary, entry.newFile)) removeBeneath(dir, entry.temporary);
    }
    if (!oneFile_ && identityBeneath(dir, recordTemporary_).present) ::unlinkat(dir, recordTemporary_.c_str(), 0);
}

std::string DirectoryStaging::pathOf(const std::string& name) const {
    if (shown_.empty()) return name;
    return shown_ == "/" ? shown_ + name : shown_ + "/" + name;
}

DirectoryStaging::Entry* DirectoryStaging::entryFor(const std::string& name) {
    for (Entry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

bool DirectoryStaging::open(FileDescriptor dir, const std::string& shown, std::string& error) {
    shown_ = shown;
    dir_ = std::move(dir);
    // Held until the write is over. Readers are waited for; another writer
    // holds the lock exclusively, and this one gives up at once.
    const int fd = ::fcntl(dir_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = "could not open " + shown_ + " for writing";
        return false;
    }
    FileDescriptor own(fd);
    const LockResult locked = waitForLock(own.get(), LOCK_EX, [&own] {
        // Only readers share it: a shared lock is ours for the asking.
        if (::flock(own.get(), LOCK_SH | LOCK_NB) != 0) return false;
        ::flock(own.get(), LOCK_UN);
        return true;
    });
    if (locked != LockResult::Locked) {
        error = locked == LockResult::Held ? heldLockMessage(shown_) : "could not open " + shown_ + " for writing";
        return false;
    }
    lock_ = HeldLock(own.release());
    // A writer that created the directory and failed removes it again; one
    // that opened it just before that and took the lock just after finds a
    // directory no longer linked anywhere, and yields to whoever writes next.
    if (struct stat st {}; ::fstat(dir_.get(), &st) != 0 || st.st_nlink == 0) {
        lock_.release();
        error = heldLockMessage(shown_);
        return false;
    }
    std::vector<std::string> owned;
    for (const Entry& entry : entries_) owned.push_back(entry.name);
    if (const std::optional<Record> record = honouredRecord(dir_.get(), owned)) {
        if (!settle(dir_.get(), *record)) {
            error = shown_ + " holds a write that was interrupted while it moved its files into place, and its old "
                             "files could not be put back (" + kPendingWriteRecord + ")";
            return false;
        }
    }
    if (!clearNames(error)) return false;
    if (stagingHooks().staging) stagingHooks().staging();
    return true;
}

// A file replaces a file, a link or a FIFO at its name (never written
// through), but not a directory, which a rename cannot replace, nor a device
// node. The names a write stages under, keeps old files under or records
// under must be clear: what stands there is never the library's now (an
// honoured record is settled already) and goes, unless it is a directory
// (or a device) that is not one of this writer's own folders.
bool DirectoryStaging::clearNames(std::string& error) {
    const int dir = dir_.get();
    const std::string record = "the record of a write is kept under that name";
    // Every name with what may stand at it: looked at whole before anything
    // goes, so that a refusal leaves every file as it was.
    struct Name {
        const std::string* name;
        bool folder;
        std::string what;
    };
    std::vector<Name> names;
    for (const Entry& entry : entries_) {
        if (!entry.folder && !oneFile_) {
            const FileKind kind = fileKindBeneath(dir, entry.name);
            if (kind == FileKind::Directory || kind == FileKind::Device) {
                error = "will not replace " + pathOf(entry.name) + ": it is " + fileKindName(kind) +
                        ", and a map file is only written over a regular file";
                return false;
            }
        }
        const std::string kept = entry.name + " is kept under that name while the map is written";
        names.push_back({&entry.temporary, entry.folder, kept});
        names.push_back({&entry.old, entry.folder, kept});
    }
    const std::string recordName = kPendingWriteRecord;
    names.push_back({&recordTemporary_, false, record});
    names.push_back({&recordName, false, record});
    for (const Name& n : names) {
        const FileKind kind = fileKindBeneath(dir, *n.name);
        if (!n.folder && (kind == FileKind::Directory || kind == FileKind::Device)) {
            error = "will not replace " + pathOf(*n.name) + ": it is " + fileKindName(kind) + ", and " + n.what;
            return false;
        }
    }
    for (const Name& n : names) {
        if (fileKindBeneath(dir, *n.name) == FileKind::None) continue;
        if (removeName(dir, *n.name) && fileKindBeneath(dir, *n.name) == FileKind::None) continue;
        error = "could not clear " + pathOf(*n.name) + ", where " + n.what;
        return false;
    }
    return true;
}

FileDescriptor DirectoryStaging::openOneFile(FileDescriptor dir, const std::string& shown, std::string& error) {
    shown_ = shown;
    oneFile_ = true;
    dir_ = std::move(dir);
    Entry& entry = entries_.front();
    // The lock on the temporary file is held until the file is in place,
    // so a second writer of the same name fails at once instead of removing
    // or renaming this one's half-written file.
    const LockResult locked = createLockedTemporaryBeneath(dir_.get(), entry.temporary, lock_);
    if (locked != LockResult::Locked) {
        error = locked == LockResult::Held ? heldLockMessage(pathOf(entry.name))
                                           : "could not open " + pathOf(entry.temporary) + " for writing";
        return FileDescriptor();
    }
    struct stat st {};
    if (::fstat(lock_.fd(), &st) != 0) {
        error = "could not open " + pathOf(entry.temporary) + " for writing";
        return FileDescriptor();
    }
    entry.newFile = identityOf(st);
    entry.staged = true;
    if (stagingHooks().staging) stagingHooks().staging();
    FileDescriptor out(::fcntl(lock_.fd(), F_DUPFD_CLOEXEC, 0));
    if (!out.valid()) error = "could not open " + pathOf(entry.temporary) + " for writing";
    return out;
}

bool DirectoryStaging::commitOneFile(std::string& error) {
    const int dir = dir_.get();
    Entry& entry = entries_.front();
    if (!flushDescriptor(lock_.fd(), entry.temporary)) {
        error = "could not write " + pathOf(entry.temporary) + " to the disk";
        return false;
    }
    // What stands at the name now must still be replaceable.
    const FileKind kind = fileKindBeneath(dir, entry.name);
    if (kind != FileKind::None && kind != FileKind::Regular && kind != FileKind::Unknown) {
        error = "will not replace " + pathOf(entry.name) + ": it is " + fileKindName(kind) +
                ", and a map is only written over a regular file";
        return false;
    }
    if (!isAt(dir, entry.temporary, entry.newFile) || !renameBeneath(dir, entry.temporary, entry.name)) {
        error = "could not move the finished archive into place at " + pathOf(entry.name);
        return false;
    }
    committed_ = true;
    flushDescriptor(dir, ".");
    return true;
}

bool DirectoryStaging::stageFile(const std::string& name, const void* data, std::size_t size, std::string& error) {
    Entry* entry = entryFor(name);
    if (entry == nullptr || entry->folder || !writeNewFile(dir_.get(), entry->temporary, data, size, entry->newFile)) {
        error = "could not write " + pathOf(name);
        return false;
    }
    entry->staged = true;
    return true;
}

FileDescriptor DirectoryStaging::stageFolder(const std::string& name, std::string& error) {
    Entry* entry = entryFor(name);
    if (entry != nullptr && !entry->folder) entry = nullptr;
    // Made by this write, private to it, and entered only through the
    // descriptor: whatever appears at its name meanwhile is never written into.
    FileDescriptor folder;
    if (entry != nullptr && stagingCallAllowed(StagingCall::Create, entry->temporary)) {
        folder = makeDirectoryBeneath(dir_.get(), entry->temporary, 0700);
    }
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0) {
        error = "could not create " + pathOf(entry != nullptr ? entry->temporary : name);
        return FileDescriptor();
    }
    entry->staged = true;
    entry->newFile = identityOf(st);
    return folder;
}

bool DirectoryStaging::commit(std::string& error) {
    const int dir = dir_.get();
    std::vector<RecordedName> names;
    for (Entry& entry : entries_) {
        entry.oldFile = identityBeneath(dir, entry.name);
        if (!entry.oldFile.present && !entry.staged) continue;
        if (entry.staged && !isAt(dir, entry.temporary, entry.newFile)) {
            error = "could not write " + pathOf(entry.name) + ": its staged copy was replaced";
            return false;
        }
        names.push_back({entry.name, entry.folder, entry.temporary, entry.old, entry.oldFile,
                         entry.staged ? entry.newFile : FileIdentity()});
    }
    if (names.empty()) return true;

    // A staged folder gets the bits any new folder of the caller's gets,
    // once its contents are on the disk and before anyone else can see it.
    for (const Entry& entry : entries_) {
        if (!entry.folder || !entry.staged) continue;
        const FileDescriptor folder =
            openBeneath(dir, entry.temporary, O_RDONLY | O_DIRECTORY);
        struct stat st {};
        if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !sameFile(identityOf(st), entry.newFile) ||
            !flushTree(folder.get(), entry.temporary, 0) ||
            !stagingCallAllowed(StagingCall::Chmod, entry.temporary) ||
            ::fchmod(folder.get(), umaskFolderMode()) != 0) {
            error = "could not write " + pathOf(entry.temporary) + " to the disk";
            return false;
        }
    }

    // The record is in place, whole and on the disk, before the first move.
    struct stat dirStat {};
    if (::fstat(dir, &dirStat) != 0) {
        error = "could not write " + pathOf(kPendingWriteRecord);
        return false;
    }
    const std::string record = recordText(randomWriteId(), identityOf(dirStat), names);
    FileIdentity recordFile;
    if (!writeNewFile(dir, recordTemporary_, record.data(), record.size(), recordFile) ||
        !renameBeneath(dir, recordTemporary_, kPendingWriteRecord) || !flushDescriptor(dir, ".")) {
        ::unlinkat(dir, recordTemporary_.c_str(), 0);
        if (isAt(dir, kPendingWriteRecord, recordFile)) ::unlinkat(dir, kPendingWriteRecord, 0);
        error = "could not write " + pathOf(kPendingWriteRecord);
        return false;
    }

    std::size_t move = 0;
    const auto allowed = [&move] {
        const auto& hook = stagingHooks().beforeMove;
        const bool go = !hook || hook(move);
        ++move;
        if (!go) errno = EIO;
        return go;
    };
    std::string failure;
    for (const RecordedName& n : names) {
        const bool hasNew = n.newFile.present;
        if (n.oldFile.present && hasNew && n.folder) {
            // One step where the file system can: no moment without a folder.
            if (!allowed()) {
                failure = "could not move " + pathOf(n.temporary) + " into place at " + pathOf(n.name);
                break;
            }
            if (exchangeBeneath(dir, n.temporary, n.name)) continue;
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                failure = "could not move " + pathOf(n.temporary) + " into place at " + pathOf(n.name);
                break;
            }
        }
        if (n.oldFile.present && (!allowed() || !renameBeneath(dir, n.name, n.old))) {
            failure = "could not move " + pathOf(n.name) + " aside";
            break;
        }
        if (hasNew && (!allowed() || !renameBeneath(dir, n.temporary, n.name))) {
            failure = "could not move " + pathOf(n.temporary) + " into place at " + pathOf(n.name);
            break;
        }
    }
    if (!failure.empty()) {
        // Every old file back; if even that fails, the record stays for the
        // next write to finish the job, and readers read the old files.
        if (putBack(dir, names) && removeName(dir, kPendingWriteRecord)) {
            removeStagedFiles(dir, names);
            flushDescriptor(dir, ".");
        } else {
            failure += "; the old files are put back by the next write of " + shown_;
        }
        error = failure;
        return false;
    }
    // The last move is the commit: from here on the new files are the map.
    committed_ = true;
    flushDescriptor(dir, ".");
    removeOldFiles(dir, names);
    if (removeName(dir, kPendingWriteRecord)) flushDescriptor(dir, ".");
    return true;
}

}  // namespace zelvarin
