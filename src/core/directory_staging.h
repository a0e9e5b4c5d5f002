#pragma once
// Replacing files of a directory whole or not at all, below the directory's
// descriptor, and reading such a directory while that may be under way.
//
// The protocol, for one directory D opened once (never through a link):
//
// Writer.
//  1. Takes an exclusive flock on D for the whole write (a second writer
//     fails at once; readers holding their shared lock are waited for), and
//     yields when D was removed meanwhile.
//  2. Meets the record "zelvarin_pending_write" of an earlier write killed
//     in D. A record is honoured only when it is a regular file of at most
//     4,096 bytes in this library's form, written for D itself (D's device
//     and inode), owned by D's owner or by the caller, and every file it
//     names stands where that write could have left it, by device, inode and
//     owner. An honoured record whose last move is done is finished: the new
//     map stays and its old files go. One whose last move is not done is
//     undone: only the moves it made are put back (a new file in place first
//     goes back to its temporary name, then its old file to its name). A
//     record that is not honoured is a stray like any other (3).
//  3. Clears the names it works with: "NAME.zelvarin-tmp" and
//     "NAME.zelvarin-old" of every name it replaces, and the record's own
//     names. What cannot be cleared (a directory or a device at a file's
//     name, a folder that will not go) makes it refuse, naming it, before
//     anything is written.
//  4. Stages every new file at "NAME.zelvarin-tmp", flushed (fsync) once
//     written; a folder is made private (0700), filled, flushed, and then
//     given the permission bits the caller's umask gives any new folder.
//  5. Writes the record to its temporary name, flushes it, moves it in and
//     flushes D. It names this write (a random id), D, and for each name in
//     the order of the moves the device and inode of the file that stood
//     there (if any) and of the staged one.
//  6. Moves in order: each old file to "NAME.zelvarin-old", then its new file
//     to NAME. A folder that replaces a folder is exchanged with it in one
//     step where the file system can (the old one then stands at the
//     temporary name). The last move is the commit: once it is done the new
//     map is whole in place. D is flushed after it.
//  7. Removes the old files (by inode), then the record. A move that fails
//     instead puts back the moves made, removes the record and the staged
//     files; if even that fails the record stays and the next write settles.
//
// Reader. Never creates, renames or removes anything. Takes a shared flock
// on D for the whole read (waiting for a writer); where D cannot be opened
// for that (search permission only) or the lock is not supported, it reads
// unlocked and fails when D changed while it read. An honoured record whose
// last move is not done makes it read the old files where they stand (at
// NAME or aside) and count a name that had no old file as absent; otherwise
// every name is read as it stands, and a record that is not honoured is
// nothing.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "core/staged_write.h"

namespace zelvarin {

// Stands in a directory while its files are being moved into place.
inline constexpr char kPendingWriteRecord[] = "zelvarin_pending_write";
// A record is a few hundred bytes; anything longer is not one.
inline constexpr std::size_t kMostRecordBytes = 4096;

// The file system calls a staging makes, as the tests see them.
enum class StagingCall { Create, Flush, Move, Remove, Chmod };

// Moments of a write the tests stop or spoil it at; empty functions (the
// default) do nothing. Never set outside the tests.
struct StagingHooks {
    // The directory is open and locked, what an earlier write left is
    // settled and cleared, nothing is staged yet.
    std::function<void()> staging;
    // Before each move of the commit, counted from 0; false makes that move
    // fail as a rename would.
    std::function<bool(std::size_t move)> beforeMove;
    // Before each call that changes the disk (or flushes it), with the name
    // it works on; false makes the call fail.
    std::function<bool(StagingCall call, const std::string& name)> beforeCall;
};
StagingHooks& stagingHooks();
// Asks the hook (if any) whether `call` on `name` may go ahead.
bool stagingCallAllowed(StagingCall call, const std::string& name);

// Device and inode of a file, and its owner.
struct FileIdentity {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t uid = 0;
    bool operator==(const FileIdentity& other) const {
        return present == other.present && (!present || (dev == other.dev && ino == other.ino));
    }
};
// What stands at `name` in the open directory `dir`, not following a link.
FileIdentity identityBeneath(int dir, const std::string& name);

// The permission bits a new folder gets from the process's umask.
mode_t umaskFolderMode();
// Flushes the directory or file open at `fd` (its name for the hook).
bool flushDescriptor(int fd, const std::string& name);

// How a reader reads a directory that may hold a write.
class StagedRead {
public:
    StagedRead() = default;
    StagedRead(const StagedRead&) = delete;
    StagedRead& operator=(const StagedRead&) = delete;
    StagedRead(StagedRead&&) = default;
    StagedRead& operator=(StagedRead&&) = default;

    // Takes the shared lock on the directory open at `dir` (any descriptor,
    // O_PATH too) and looks at its record. `owned` are the names a writer of
    // this kind replaces. False with `error` set when the directory cannot be
    // read as one whole map (a writer holds it too long).
    bool begin(int dir, const std::string& shown, const std::vector<std::string>& owned, std::string& error);
    // The name to read for the owned `name`: itself, the name its old file
    // stands at, or none when the map being read has no such file.
    std::optional<std::string> nameFor(const std::string& name) const;
    // Whether the read saw an interrupted write and reads its old files.
    bool readsOldFiles() const { return !redirects_.empty(); }
    // After the read, where no lock could be taken: false with `error` set
    // when the directory changed while it was read.
    bool finish(std::string& error) const;

private:
    struct Redirect {
        std::string name;
        std::optional<std::string> readAs;
    };
    int dir_ = -1;
    std::string shown_;
    FileDescriptor lock_;
    bool locked_ = false;
    struct timespec modified_ {};
    std::vector<Redirect> redirects_;
};

// One write into a directory: many files (and folders) replaced together
// with a record, or one file (`oneFile`) with a lock on its temporary alone,
// so that writers of different files of one folder do not stop each other.
class DirectoryStaging {
public:
    // `files` and then `folders` are the names this writer replaces, in the
    // order they are moved.
    DirectoryStaging(std::vector<std::string> files, std::vector<std::string> folders);
    DirectoryStaging(const DirectoryStaging&) = delete;
    DirectoryStaging& operator=(const DirectoryStaging&) = delete;
    // Whatever this write staged and did not move in is removed. Allocates
    // nothing and throws nothing.
    ~DirectoryStaging();
    // The same at once: removes what was staged and is not in place.
    void discard() noexcept;

    // Takes the directory (`shown` is its path, for messages), locks it,
    // settles an interrupted write and clears the names the write works with
    // (protocol 1 to 3).
    bool open(FileDescriptor dir, const std::string& shown, std::string& error);
    // For one file: creates its temporary below `dir`, locked, and returns a
    // descriptor to write it through (invalid with `error` set on failure).
    FileDescriptor openOneFile(FileDescriptor dir, const std::string& shown, std::string& error);
    // The one file is written: flushes it and moves it over its name.
    bool commitOneFile(std::string& error);

    // Writes a file under its temporary name and flushes it.
    bool stageFile(const std::string& name, const void* data, std::size_t size, std::string& error);
    // Makes the private folder `name` is staged in; its contents are the
    // caller's, written below the descriptor returned.
    FileDescriptor stageFolder(const std::string& name, std::string& error);
    // Moves everything staged into place (protocol 5 to 7); a name not
    // staged whose old file stands there goes. False with `error` set and
    // the old files back.
    bool commit(std::string& error);

    int dir() const { return dir_.get(); }
    bool locked() const { return lock_.held(); }
    std::string pathOf(const std::string& name) const;

private:
    struct Entry {
        std::string name;
        std::string temporary;
        std::string old;
        bool folder = false;
        bool staged = false;
        FileIdentity oldFile;
        FileIdentity newFile;
    };
    Entry* entryFor(const std::string& name);
    bool clearNames(std::string& error);

    std::vector<Entry> entries_;
    std::string shown_;
    std::string recordTemporary_;
    FileDescriptor dir_;
    HeldLock lock_;
    bool committed_ = false;
    // The one-file mode: its temporary is locked, not the directory.
    bool oneFile_ = false;
};

}  // namespace zelvarin
