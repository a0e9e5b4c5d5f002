#include "core/staged_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/files.h"

namespace zelvarin {

namespace {

// Enough for any interleaving of a handful of writers: each pass either
// takes the lock, finds it held, or removes one leftover.
constexpr int kCreateAttempts = 16;

// Whether the descriptor still is the file at `name` below `dir`: a writer
// may have moved or removed it between the open and the lock.
bool isFileAt(int fd, int dir, const std::string& name) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A non-blocking exclusive lock: Locked, Held when another open file holds
// it, Failed for any other error.
LockResult tryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Locked;
    return errno == EWOULDBLOCK ? LockResult::Held : LockResult::Failed;
}

}  // namespace

std::string temporaryNameFor(const std::string& name) {
    constexpr std::size_t kSuffix = sizeof kTemporarySuffix - 1;
    if (name.size() + kSuffix <= NAME_MAX) return name + kTemporarySuffix;
    // FNV-1a, 64 bits: stable across runs and builds, so a leftover of a
    // killed write is found again under the same name.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    constexpr std::size_t kKept = NAME_MAX - kSuffix - 17;
    return name.substr(0, kKept) + "-" + digits + kTemporarySuffix;
}

std::string temporaryPathFor(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return temporaryNameFor(path);
    return path.substr(0, slash + 1) + temporaryNameFor(path.substr(slash + 1));
}

HeldLock::HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldLock::~HeldLock() { release(); }

void HeldLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

LockResult createLockedTemporaryBeneath(int dir, const std::string& name, HeldLock& lock) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            const LockResult result = tryLock(fd);
            if (result != LockResult::Locked) {
                ::close(fd);
                return result;
            }
            // Another writer took this file for a leftover and removed it
            // before the lock was ours: start again.
            if (!isFileAt(fd, dir, name)) {
                ::close(fd);
                continue;
            }
            lock = HeldLock(fd);
            return LockResult::Locked;
        }
        if (errno != EEXIST) return LockResult::Failed;

        // Something is there already. Links, FIFOs and sockets are never a
        // writer's: removed. A directory or a device is neither removed nor
        // opened (opening some devices has effects of their own).
        const FileKind kind = fileKindBeneath(dir, name);
        if (kind == FileKind::None) continue;
        if (kind == FileKind::Link || kind == FileKind::Fifo || kind == FileKind::Socket) {
            ::unlinkat(dir, name.c_str(), 0);
            continue;
        }
        if (kind != FileKind::Regular) return LockResult::Failed;
        const int found = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (found < 0) {
            if (errno == ENOENT || errno == ELOOP) continue;
            return LockResult::Failed;
        }
        struct stat st {};
        if (::fstat(found, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(found);
            continue;
        }
        const LockResult result = tryLock(found);
        if (result != LockResult::Locked) {
            ::close(found);
            return result;
        }
        // A file nobody holds: the leftover of a writer that is gone. It is
        // removed while locked (never truncated: it may be linked elsewhere),
        // and a new one made in its place.
        if (isFileAt(found, dir, name)) ::unlinkat(dir, name.c_str(), 0);
        ::close(found);
    }
    return LockResult::Failed;
}

std::string heldLockMessage(const std::string& destination) {
    return "another writer is already writing " + destination + "; try again when it has finished";
}

}  // namespace zelvarin
