#pragma once
// The names and locks of a write that replaces a map whole or not at all
// (core/directory_staging.h gives the whole protocol): files go in under a
// temporary name beside their destination and are renamed into place, and a
// writer holds an exclusive lock (flock) for the whole write, on its
// temporary file or on the map directory.
#include <string>

namespace zelvarin {

// Appended to a destination's name while it is being written.
inline constexpr char kTemporarySuffix[] = ".zelvarin-tmp";
// Appended to a file's or folder's name while its replacement goes in.
inline constexpr char kSetAsideSuffix[] = ".zelvarin-old";

// The temporary name of a file or folder named `name` (one piece): the name
// followed by kTemporarySuffix when that fits the 255 bytes a name may have;
// otherwise the name cut short, a hyphen, sixteen hexadecimal digits of a
// hash of the whole name, and the suffix, 255 bytes in all. So every name
// that can be written has a temporary name, and two long names that begin
// alike still have different ones.
std::string temporaryNameFor(const std::string& name);
// The path with its last piece replaced by that piece's temporary name.
std::string temporaryPathFor(const std::string& path);

// An open descriptor that carries an exclusive lock; closing it, when the
// object goes, releases the lock.
class HeldLock {
public:
    HeldLock() = default;
    explicit HeldLock(int fd) : fd_(fd) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    HeldLock(HeldLock&& other) noexcept;
    HeldLock& operator=(HeldLock&& other) noexcept;
    ~HeldLock();

    int fd() const { return fd_; }
    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

enum class LockResult {
    Locked,  // the lock is ours
    Held,    // another writer holds it
    Failed,  // the file or directory could not be opened or created
};

// Creates `name` (one piece) in the open directory `dir` as a new, empty
// regular file, locked. What stands there already is removed first, unless
// another writer holds it (Held): a temporary file left by a writer that is
// gone, a symbolic link, a FIFO. A directory there gives Failed. The lock's
// descriptor is open for writing.
LockResult createLockedTemporaryBeneath(int dir, const std::string& name, HeldLock& lock);

// The text of a failure to take a writer's lock on `destination`.
std::string heldLockMessage(const std::string& destination);

}  // namespace zelvarin
