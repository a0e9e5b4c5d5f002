#include "core/zip_archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/staged_write.h"

namespace zelvarin {

namespace {

static_assert(sizeof(std::time_t) == sizeof(std::int64_t), "member times need a 64-bit time_t");

constexpr std::size_t kMaxNameLength = kMaxZipNameLength;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024 * 1024;  // zipWriteInFileInZip takes an unsigned length
constexpr uLong kDosDirectoryAttribute = 0x10;
constexpr uLong kUtf8NameFlag = 0x800;
constexpr uLong kEncryptedFlag = 0x1;
// Deflate may make a member slightly larger than its input; from this size
// on a member gets zip64 fields so that neither of its sizes can overflow.
constexpr std::uint64_t kZip64MemberSize = 0xFF000000u;

// --- Times -----------------------------------------------------------------

// DOS date and time as minizip keeps them: the date in the high 16 bits.
constexpr uLong packDos(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second) {
    const uLong date = ((year - 1980) << 9) | (month << 5) | day;
    const uLong time = (hour << 11) | (minute << 5) | (second / 2);
    return (date << 16) | time;
}

constexpr uLong kFirstDosTime = packDos(1980, 1, 1, 0, 0, 0);
constexpr uLong kLastDosTime = packDos(2107, 12, 31, 23, 59, 58);

// Local time, fields out of range normalised by mktime; 0 when mktime gives up.
std::int64_t dosToTime(uLong dos) {
    const uLong date = dos >> 16;
    const uLong time = dos & 0xFFFF;
    std::tm tm{};
    tm.tm_isdst = -1;
    tm.tm_year = static_cast<int>((date >> 9) & 127) + 80;
    tm.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
    tm.tm_mday = static_cast<int>(date & 31);
    tm.tm_hour = static_cast<int>((time >> 11) & 31);
    tm.tm_min = static_cast<int>((time >> 5) & 63);
    tm.tm_sec = static_cast<int>((time << 1) & 62);
    const std::time_t seconds = std::mktime(&tm);
    return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(seconds);
}

// A DOS stamp covers 1980 to 2107; times outside, and times too large for
// the calendar at all, are held at the nearest end instead of wrapping.
uLong timeToDos(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return seconds < 0 ? kFirstDosTime : kLastDosTime;
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    if (year < 1980) return kFirstDosTime;
    if (year > 2107) return kLastDosTime;
    return packDos(static_cast<unsigned>(year), static_cast<unsigned>(tm.tm_mon + 1),
                   static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
                   static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(std::min(tm.tm_sec, 59)));
}

// --- Reading ---------------------------------------------------------------

struct UnzipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using UnzipHandle = std::unique_ptr<void, UnzipCloser>;

// What the central directory says of one member.
struct MemberRecord {
    std::string name;
    bool is_dir = false;
    bool encrypted = false;
    uLong method = 0;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;  // declared uncompressed size
    unz64_file_pos position{};
};

std::uint32_t readLe(const unsigned char* at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// minizip searches for the end record only after the first byte of the
// file, so an archive that is nothing but its end record (an empty zip) is
// recognised here.
bool isEmptyArchive(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char record[22];
    const std::size_t got = std::fread(record, 1, sizeof record, file);
    std::fclose(file);
    if (got != sizeof record || std::memcmp(record, "PK\x05\x06", 4) != 0) return false;
    // Disk numbers, both entry counts, directory size and directory offset.
    return readLe(record + 4, 2) == 0 && readLe(record + 6, 2) == 0 && readLe(record + 8, 2) == 0 &&
           readLe(record + 10, 2) == 0 && readLe(record + 12, 4) == 0 && readLe(record + 16, 4) == 0;
}

// minizip reads the archive through these callbacks. They know where the
// file ends and what position the stream is at, so a read at or past the
// end answers "nothing" at once and a seek to where the stream already is
// costs nothing. minizip takes a field it cannot read as zero and walks on:
// a directory entry whose extra field claims tens of kilobytes beyond the end
// of the file is walked a few bytes at a time, and through the plain stdio
// callbacks every one of those steps was a seek and a read of the file.
struct InputStream {
    std::FILE* file = nullptr;
    ZPOS64_T size = 0;
    ZPOS64_T position = 0;
    bool positioned = true;  // the FILE is at `position`
};

InputStream* asInput(voidpf stream) { return static_cast<InputStream*>(stream); }

voidpf ZCALLBACK openInput(voidpf, const void* filename, int) {
    std::FILE* file = std::fopen(static_cast<const char*>(filename), "rb");
    if (file == nullptr) return nullptr;
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0) {
        std::fclose(file);
        return nullptr;
    }
    auto* stream = new (std::nothrow) InputStream;
    if (stream == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    stream->file = file;
    stream->size = static_cast<ZPOS64_T>(status.st_size);
    return stream;
}

uLong ZCALLBACK readInput(voidpf, voidpf stream, void* buffer, uLong size) {
    InputStream& in = *asInput(stream);
    if (size == 0 || in.position >= in.size) return 0;
    if (!in.positioned) {
        if (fseeko(in.file, static_cast<off_t>(in.position), SEEK_SET) != 0) return 0;
        in.positioned = true;
    }
    const std::size_t got = std::fread(buffer, 1, size, in.file);
    in.position += got;
    return static_cast<uLong>(got);
}

uLong ZCALLBACK writeInput(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellInput(voidpf, voidpf stream) { return asInput(stream)->position; }

long ZCALLBACK seekInput(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    InputStream& in = *asInput(stream);
    ZPOS64_T base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = in.position; break;
        case ZLIB_FILEFUNC_SEEK_END: base = in.size; break;
        default: return -1;
    }
    // As fseeko: a position before the start fails, one past the end is kept.
    const ZPOS64_T target = base + offset;
    if (static_cast<std::int64_t>(target) < 0) return -1;
    if (target != in.position) {
        in.position = target;
        in.positioned = false;
    }
    return 0;
}

int ZCALLBACK closeInput(voidpf, voidpf stream) {
    InputStream* in = asInput(stream);
    const int closed = std::fclose(in->file);
    delete in;
    return closed == 0 ? 0 : -1;
}

int ZCALLBACK errorInput(voidpf, voidpf stream) { return std::ferror(asInput(stream)->file); }

unzFile openUnzip(const std::string& path) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openInput;
    functions.zread_file = readInput;
    functions.zwrite_file = writeInput;
    functions.ztell64_file = tellInput;
    functions.zseek64_file = seekInput;
    functions.zclose_file = closeInput;
    functions.zerror_file = errorInput;
    return unzOpen2_64(path.c_str(), &functions);
}

// Walks the whole central directory before anything is extracted, so that a
// damaged directory is found while the caller's Archive is still untouched.
bool readCentralDirectory(unzFile zip, std::vector<MemberRecord>& members) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return false;
    std::string name(kMaxNameLength + 1, '\0');
    // The count comes from the end record and is not trusted: a count larger
    // than the directory runs into a header that is not there and fails.
    for (ZPOS64_T index = 0; index < global.number_entry; ++index) {
        const int moved = index == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip);
        if (moved != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            continue;
        MemberRecord member;
        if (unzGetFilePos64(zip, &member.position) != UNZ_OK) continue;
        const std::size_t length = std::min<std::size_t>(info.size_filename, kMaxNameLength);
        member.name.assign(name.data(), strnlen(name.data(), length));
        member.is_dir = (!member.name.empty() && member.name.back() == '/') ||
                        (info.external_fa & kDosDirectoryAttribute) != 0;
        member.encrypted = (info.flag & kEncryptedFlag) != 0;
        member.method = info.compression_method;
        member.mtime = dosToTime(info.dosDate);
        member.size = info.uncompressed_size;
        members.push_back(std::move(member));
    }
    return true;
}

// The installed minizip does not take sizes or offsets from zip64 extra
// fields (it reads them as 0xFFFFFFFF), so a member of 4 GiB or more, or one
// stored beyond 4 GiB, fails the size, checksum or header check below and is
// reported as not extractable; it is never handed out cut short.
//
// The declared size only caps the read; the buffer grows with the data that
// actually arrives, so a header that lies about the size cannot make us
// allocate more than the member really holds.
bool extractMember(unzFile zip, const MemberRecord& member, Bytes& out) {
    // Stored and deflated only: minizip hands out the members of any other
    // method as their raw, unchecked bytes.
    if (member.encrypted || (member.method != 0 && member.method != Z_DEFLATED)) return false;
    if (unzGoToFilePos64(zip, &member.position) != UNZ_OK) return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    const std::uint64_t declared = member.size;
    Bytes data;
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared, kReadChunk)));
    bool ok = true;
    while (data.size() < declared) {
        const std::size_t have = data.size();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, declared - have));
        if (data.capacity() - have < want) {
            const std::uint64_t grown = std::max<std::uint64_t>(2 * std::uint64_t{data.capacity()}, have + want);
            data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(grown, declared)));
        }
        data.resize(have + want);
        const int got = unzReadCurrentFile(zip, data.data() + have, static_cast<unsigned>(want));
        if (got < 0) {
            ok = false;
            break;
        }
        data.resize(have + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    // minizip compares the checksum here, once all declared bytes were read.
    const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
    if (!ok || !closed || data.size() != declared) return false;
    out = std::move(data);
    return true;
}

// --- Writing ---------------------------------------------------------------

// minizip writes through these callbacks to a stream this file opened
// itself, so that the temporary file is created (and locked) the way
// createLockedTemporary does.
struct OutputStream {
    std::FILE* file = nullptr;
    bool closed = false;
};

std::FILE* asFile(voidpf stream) { return static_cast<std::FILE*>(stream); }

voidpf ZCALLBACK openOutput(voidpf opaque, const void*, int) { return static_cast<OutputStream*>(opaque)->file; }

uLong ZCALLBACK readOutput(voidpf, voidpf stream, void* buffer, uLong size) {
    return static_cast<uLong>(std::fread(buffer, 1, size, asFile(stream)));
}

uLong ZCALLBACK writeOutput(voidpf, voidpf stream, const void* buffer, uLong size) {
    return static_cast<uLong>(std::fwrite(buffer, 1, size, asFile(stream)));
}

ZPOS64_T ZCALLBACK tellOutput(voidpf, voidpf stream) {
    const off_t position = ftello(asFile(stream));
    return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long ZCALLBACK seekOutput(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence = SEEK_SET;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
        case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
        case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
        default: return -1;
    }
    return fseeko(asFile(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK closeOutput(voidpf opaque, voidpf stream) {
    static_cast<OutputStream*>(opaque)->closed = true;
    return std::fclose(asFile(stream)) == 0 ? 0 : -1;
}

int ZCALLBACK errorOutput(voidpf, voidpf stream) { return std::ferror(asFile(stream)); }

// A destination that exists must be a regular file: the finished archive
// is renamed over it, and a rename would replace a device node or a FIFO as
// readily as a map. "" when the path may be written.
std::string refusedDestination(const std::string& path) {
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::None || kind == FileKind::Regular || kind == FileKind::Unknown) return "";
    return std::string("will not replace ") + path + ": it is " + fileKindName(kind) +
           ", and a map is only written over a regular file";
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

// Adds one member. Refused: a name the zip cannot hold (longer than 65535
// bytes, or holding a zero byte, which would cut it short), a name that
// begins with "/", and data under a directory name, which no reader would
// give back.
bool addMember(zipFile zip, const ZipEntry& entry, std::time_t now) {
    const std::string& name = entry.name;
    if (name.size() > kMaxNameLength || name.find('\0') != std::string::npos) return false;
    if (!name.empty() && name.front() == '/') return false;
    const bool directory_name = !name.empty() && name.back() == '/';
    const Bytes* data = entry.is_dir ? nullptr : &entry.bytes;
    const std::size_t size = data == nullptr ? 0 : data->size();
    if (directory_name && size != 0) return false;

    zip_fileinfo info{};
    info.dosDate = timeToDos(entry.mtime != 0 ? entry.mtime : static_cast<std::int64_t>(now));
    info.external_fa = directory_name ? kDosDirectoryAttribute : 0;
    const bool stored = entry.is_dir || directory_name;
    const bool zip64 = size >= kZip64MemberSize;
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                stored ? 0 : 9, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                zip64 ? 45 : 20, kUtf8NameFlag, zip64 ? 1 : 0) != ZIP_OK)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const std::size_t piece = std::min(kWriteChunk, size - done);
        ok = zipWriteInFileInZip(zip, data->data() + done, static_cast<unsigned>(piece)) == ZIP_OK;
        done += piece;
    }
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    return ok;
}

}  // namespace

const ZipEntry* findArchiveEntry(const Archive& archive, const std::string& name) {
    for (const ZipEntry& entry : archive)
        if (!entry.is_dir && entry.name == name) return &entry;
    return nullptr;
}

std::string archiveEntryText(const Archive& archive, const std::string& name) {
    const ZipEntry* entry = findArchiveEntry(archive, name);
    if (entry == nullptr) return "";
    return std::string(entry->bytes.begin(), entry->bytes.end());
}

void putArchiveBytes(Archive& archive, const std::string& name, Bytes bytes) {
    for (ZipEntry& entry : archive) {
        if (!entry.is_dir && entry.name == name) {
            entry.bytes = std::move(bytes);
            return;
        }
    }
    ZipEntry entry;
    entry.name = name;
    entry.bytes = std::move(bytes);
    archive.push_back(std::move(entry));
}

void putArchiveText(Archive& archive, const std::string& name, const std::string& text) {
    putArchiveBytes(archive, name, Bytes(text.begin(), text.end()));
}

namespace {

// Opens the archive and reads its central directory. True with `zip` null
// for an archive that is nothing but an empty end record.
bool openArchive(const std::string& path, UnzipHandle& zip, std::vector<MemberRecord>& members,
                 std::string& error) {
    // Only regular files: a FIFO would block and a directory has no bytes.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "not a readable zip archive: " + path;
        return false;
    }
    zip.reset(openUnzip(path));
    if (zip == nullptr) {
        if (isEmptyArchive(path)) return true;
        error = "not a readable zip archive: " + path;
        return false;
    }
    if (!readCentralDirectory(zip.get(), members)) {
        error = "not a readable zip archive: " + path;
        return false;
    }
    return true;
}

// The entry of a member, its name moved out of the record.
ZipEntry entryOf(MemberRecord& member, Bytes bytes) {
    ZipEntry entry;
    entry.name = std::move(member.name);
    entry.bytes = std::move(bytes);
    entry.is_dir = member.is_dir;
    entry.mtime = member.mtime;
    return entry;
}

}  // namespace

bool listZipArchive(const std::string& path, Archive& out, std::string& error) {
    UnzipHandle zip;
    std::vector<MemberRecord> members;
    if (!openArchive(path, zip, members, error)) return false;
    out.clear();
    out.reserve(members.size());
    for (MemberRecord& member : members) out.push_back(entryOf(member, Bytes()));
    return true;
}

bool readZipArchive(const std::string& path, Archive& out, std::string& error) {
    UnzipHandle zip;
    std::vector<MemberRecord> members;
    if (!openArchive(path, zip, members, error)) return false;
    // Each member is read at most up to its declared size, so a total of the
    // declared sizes within the bound keeps the inflated bytes within it; an
    // archive above it is refused before anything is inflated.
    std::uint64_t declared = 0;
    for (const MemberRecord& member : members) {
        if (!member.is_dir) declared += member.size;
    }
    if (declared > kMaxArchiveInflatedBytes) {
        error = "the members of " + path + " declare " + std::to_string(declared) +
                " bytes once inflated, more than the " + std::to_string(kMaxArchiveInflatedBytes >> 20) +
                " MiB this library reads from one archive";
        return false;
    }
    out.clear();
    out.reserve(members.size());
    for (MemberRecord& member : members) {
        Bytes bytes;
        if (!member.is_dir && !extractMember(zip.get(), member, bytes)) {
            error = "could not extract " + member.name + " from " + path;
            return false;
        }
        out.push_back(entryOf(member, std::move(bytes)));
    }
    return true;
}

bool writeZipArchive(const std::string& path, const Archive& archive, std::string& error) {
    if (std::string refused = refusedDestination(path); !refused.empty()) {
        error = std::move(refused);
        return false;
    }
    const std::string temporary = path + kTemporarySuffix;
    // The lock on the temporary file is held until the archive is in place,
    // so a second writer of the same path fails at once instead of removing
    // or renaming this one's half-written file.
    HeldLock lock;
    const LockResult locked = createLockedTemporary(temporary, lock);
    if (locked == LockResult::Held) {
        error = heldLockMessage(path);
        return false;
    }
    OutputStream stream;
    if (locked == LockResult::Locked) {
        // The stream gets a descriptor of its own; closing it leaves the lock.
        const int fd = ::dup(lock.fd());
        if (fd >= 0) stream.file = fdopen(fd, "wb");
        if (fd >= 0 && stream.file == nullptr) ::close(fd);
    }
    if (stream.file == nullptr) {
        if (locked == LockResult::Locked) removeFile(temporary);
        error = "could not open " + temporary + " for writing";
        return false;
    }
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openOutput;
    functions.zread_file = readOutput;
    functions.zwrite_file = writeOutput;
    functions.ztell64_file = tellOutput;
    functions.zseek64_file = seekOutput;
    functions.zclose_file = closeOutput;
    functions.zerror_file = errorOutput;
    functions.opaque = &stream;
    zipFile zip = zipOpen2_64(temporary.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr) {
        if (!stream.closed) std::fclose(stream.file);
        removeFile(temporary);
        error = "could not open " + temporary + " for writing";
        return false;
    }

    const std::time_t now = std::time(nullptr);
    for (const ZipEntry& entry : archive) {
        if (!addMember(zip, entry, now)) {
            zipClose(zip, nullptr);
            removeFile(temporary);
            error = "could not add " + entry.name + " to the archive";
            return false;
        }
    }
    // Writes the central directory and closes the file; a disk that fills
    // up shows here at the latest.
    if (zipClose(zip, nullptr) != ZIP_OK) {
        removeFile(temporary);
        error = "could not finalise the archive";
        return false;
    }
    // Looked at again: the path may have changed while the archive was written.
    if (std::string refused = refusedDestination(path); !refused.empty()) {
        removeFile(temporary);
        error = std::move(refused);
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        removeFile(temporary);
        error = "could not move the finished archive into place at " + path;
        return false;
    }
    return true;
}

bool looksLikeZip(const std::string& path) {
    // Only regular files: opening a FIFO for reading would block.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char head[4];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return got == sizeof head && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5 || head[2] == 7);
}

}  // namespace zelvarin
