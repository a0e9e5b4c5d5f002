#include "core/zip_archive.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "core/directory_staging.h"
#include "core/file_descriptor.h"
#include "core/files.h"
#include "core/large_buffer.h"
#include "core/staged_write.h"

namespace zelvarin {

namespace {

static_assert(sizeof(std::time_t) == sizeof(std::int64_t), "member times need a 64-bit time_t");

constexpr std::size_t kMaxNameLength = kMaxZipNameLength;
// The archive is read through a window of 1 MiB; a member whose bytes go
// beyond what was read ahead for it streams on in pieces of 64 KiB, and its
// output is made 256 KiB at a time.
constexpr std::size_t kWindowBytes = std::size_t{1} << 20;
constexpr std::size_t kStreamPiece = 64 * 1024;
constexpr std::size_t kInflatePiece = 256 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024 * 1024;  // zipWriteInFileInZip takes an unsigned length
constexpr uLong kDosDirectoryAttribute = 0x10;
// Members are written as zip tools on Linux write them: made on a Unix host
// (3) with its file modes in the high half of the external attributes. Info-ZIP
// unzip takes a name marked UTF-8 as UTF-8 only from such a host; from an
// MS-DOS host (0) it converts the name from a DOS code page.
constexpr int kMadeOnUnix = 3 << 8;
constexpr uLong kUnixFileMode = 0100644;
constexpr uLong kUnixDirectoryMode = 040755;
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
//
// The archive is read straight from its descriptor: the end record, the
// central directory in one piece, then each member's local header and data
// at their offsets (pread, no seek). What zip writers in common use put into
// an archive is read here: an end record behind a comment of any length up
// to the zip maximum, Zip64 end records, and Zip64 extra fields that carry a
// member's sizes or offset (some writers always use them, whatever the size).

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kMaxCommentLength = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kUnknown32 = 0xFFFFFFFFu;
constexpr uLong kDataDescriptorFlag = 0x8;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kAesEncrypted = 99;

std::uint64_t readLe(const unsigned char* at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
bool readAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool readExactly(int fd, std::uint64_t offset, unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    return readAt(fd, offset, out, size, got) && got == size;
}

// An open archive file and its length, taken once when it was opened.
struct ZipInput {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t on_disk = 0;  // bytesOnDisk
};

// What the central directory says of one member.
struct MemberRecord {
    std::string name;
    std::size_t name_length = 0;  // as stored, also past a zero byte
    bool is_dir = false;
    bool encrypted = false;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;        // declared uncompressed size
    std::uint64_t compressed = 0;  // declared deflated size
    std::uint32_t crc = 0;
    std::uint64_t offset = 0;  // of the local header, in the file
};

// Takes, in their fixed order, the values of a Zip64 extended information
// field for each field a header left at its 32-bit maximum. `fields` lists
// those fields in that order; a value the extra field does not carry leaves
// its field as the header gave it. True when the extra field had a Zip64 field.
bool takeZip64Values(const unsigned char* extra, std::size_t length, std::uint64_t* const* fields,
                     std::size_t count) {
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint64_t id = readLe(extra + at, 2);
        const std::size_t size = static_cast<std::size_t>(readLe(extra + at + 2, 2));
        if (at + 4 + size > length) return false;
        if (id == kZip64ExtraId) {
            for (std::size_t i = 0; i < count && 8 * (i + 1) <= size; ++i) *fields[i] = readLe(extra + at + 4 + 8 * i, 8);
            return true;
        }
        at += 4 + size;
    }
    return false;
}

// Where the central directory lies and how many members it holds.
struct DirectoryPlace {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::uint64_t before = 0;  // bytes before the archive itself
    std::string why;           // when the directory cannot be found: why, to follow the path
};

// Finds the end record in the last 22 + 65535 bytes (a comment may fill the
// whole range) and, where there is one, the Zip64 end record it points to.
// The record whose comment runs exactly to the end of the file is the one;
// failing that, the last signature in the range (a comment cut short or
// bytes after it). Archives over several disks are not read.
bool findCentralDirectory(const ZipInput& in, DirectoryPlace& place) {
    if (in.size < kEndRecordSize) return false;
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(in.size, kEndRecordSize + kMaxCommentLength));
    const std::uint64_t tail_start = in.size - tail;
    std::vector<unsigned char> bytes(tail);
    if (!readExactly(in.fd, tail_start, bytes.data(), tail)) return false;
    std::size_t found = tail;
    for (std::size_t at = tail - kEndRecordSize + 1; at-- > 0;) {
        if (readLe(bytes.data() + at, 4) != kEndSignature) continue;
        if (found == tail) found = at;  // the last one, kept in case no comment fits exactly
        if (at + kEndRecordSize + readLe(bytes.data() + at + 20, 2) == tail) {
            found = at;
            break;
        }
    }
    if (found == tail) return false;
    const unsigned char* end = bytes.data() + found;
    std::uint64_t disk = readLe(end + 4, 2);
    std::uint64_t directory_disk = readLe(end + 6, 2);
    std::uint64_t on_disk = readLe(end + 8, 2);
    place.count = readLe(end + 10, 2);
    place.size = readLe(end + 12, 4);
    std::uint64_t offset = readLe(end + 16, 4);
    std::uint64_t record = tail_start + found;  // what follows the central directory

    // A Zip64 end record, where the locator before the end record points at
    // one, holds the true values; without one the end record's stand (a
    // field at its maximum that is not true fails the checks below).
    unsigned char locator[kZip64LocatorSize];
    if (record >= kZip64LocatorSize + kZip64EndSize &&
        readExactly(in.fd, record - kZip64LocatorSize, locator, sizeof locator) &&
        readLe(locator, 4) == kZip64LocatorSignature) {
        unsigned char zip64[kZip64EndSize];
        const std::uint64_t last = record - kZip64LocatorSize - kZip64EndSize;
        std::uint64_t at = readLe(locator + 8, 8);
        bool found = at <= last && readExactly(in.fd, at, zip64, sizeof zip64) && readLe(zip64, 4) == kZip64EndSignature;
        // Bytes put before the archive (`cat stub map.odmap`) leave the
        // locator pointing short of the record by their length. The record
        // then lies where writers put it, right before its locator, with no
        // data of its own (its size field says 44), as other readers find it.
        if (!found) {
            at = last;
            found = readExactly(in.fd, at, zip64, sizeof zip64) && readLe(zip64, 4) == kZip64EndSignature &&
                    readLe(zip64 + 4, 8) == kZip64EndSize - 12;
        }
        // Without the record, an end record that leaves a field to it
        // cannot be read.
        const bool needed = place.count == 0xFFFF || on_disk == 0xFFFF || place.size == kUnknown32 ||
                            offset == kUnknown32;
        if (!found && needed) {
            place.why = ": its Zip64 end record is not where its Zip64 locator points, nor right before the locator";
            return false;
        }
        if (found) {
            disk = readLe(zip64 + 16, 4);
            directory_disk = readLe(zip64 + 20, 4);
            on_disk = readLe(zip64 + 24, 8);
            place.count = readLe(zip64 + 32, 8);
            place.size = readLe(zip64 + 40, 8);
            offset = readLe(zip64 + 48, 8);
            record = at;
        }
    }
    if (disk != 0 || directory_disk != 0 || on_disk != place.count) return false;
    // Bytes before the archive (a self-extracting stub) shift every offset
    // it records by their length, as far as the end record shows it.
    if (offset > record || place.size > record - offset) return false;
    place.before = record - (offset + place.size);
    place.start = offset + place.before;
    return true;
}

// Reads the whole central directory before anything is extracted, so that a
// damaged directory is found while the caller's Archive is still untouched.
bool readCentralDirectory(const ZipInput& in, std::vector<MemberRecord>& members, std::string& why) {
    DirectoryPlace place;
    if (!findCentralDirectory(in, place)) {
        why = std::move(place.why);
        return false;
    }
    // The count is not trusted: a count larger than the directory runs into a
    // header that is not there and fails.
    if (place.count > place.size / kCentralHeaderSize) return false;
    std::vector<unsigned char> directory(static_cast<std::size_t>(place.size));
    if (!readExactly(in.fd, place.start, directory.data(), directory.size())) return false;
    members.reserve(static_cast<std::size_t>(place.count));
    // mktime looks at the time zone file on every call, and the members of
    // an archive mostly share one stamp: the last conversion is kept.
    uLong lastDos = 0;
    std::int64_t lastTime = 0;
    bool converted = false;
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < place.count; ++index) {
        if (directory.size() - at < kCentralHeaderSize) return false;
        const unsigned char* header = directory.data() + at;
        if (readLe(header, 4) != kCentralHeaderSignature) return false;
        const std::size_t name_length = static_cast<std::size_t>(readLe(header + 28, 2));
        const std::size_t extra_length = static_cast<std::size_t>(readLe(header + 30, 2));
        const std::size_t comment_length = static_cast<std::size_t>(readLe(header + 32, 2));
        const std::size_t record_length = kCentralHeaderSize + name_length + extra_length + comment_length;
        if (directory.size() - at < record_length) return false;
        const char* name = reinterpret_cast<const char*>(header + kCentralHeaderSize);

        MemberRecord member;
        // The whole name as stored: one that holds a zero byte is kept
        // whole, never cut there, so that the writers can name it.
        member.name.assign(name, name_length);
        member.name_length = name_length;
        member.flags = static_cast<std::uint16_t>(readLe(header + 8, 2));
        member.method = static_cast<std::uint16_t>(readLe(header + 10, 2));
        member.crc = static_cast<std::uint32_t>(readLe(header + 16, 4));
        member.compressed = readLe(header + 20, 4);
        member.size = readLe(header + 24, 4);
        member.offset = readLe(header + 42, 4);
        std::uint64_t* wanted[3];
        std::size_t count = 0;
        if (member.size == kUnknown32) wanted[count++] = &member.size;
        if (member.compressed == kUnknown32) wanted[count++] = &member.compressed;
        if (member.offset == kUnknown32) wanted[count++] = &member.offset;
        if (count != 0) takeZip64Values(header + kCentralHeaderSize + name_length, extra_length, wanted, count);
        member.offset += place.before;
        const uLong external = static_cast<uLong>(readLe(header + 38, 4));
        member.is_dir = (!member.name.empty() && member.name.back() == '/') || (external & kDosDirectoryAttribute) != 0;
        member.encrypted = (member.flags & kEncryptedFlag) != 0 || member.method == kAesEncrypted;
        const uLong dos = static_cast<uLong>((readLe(header + 14, 2) << 16) | readLe(header + 12, 2));
        if (!converted || dos != lastDos) {
            lastDos = dos;
            lastTime = dosToTime(dos);
            converted = true;
        }
        member.mtime = lastTime;
        members.push_back(std::move(member));
        at += record_length;
    }
    return true;
}

// The file read ahead in pieces of up to kWindowBytes. The local headers
// and data of a map's many small members follow one another in the file,
// so one pread brings those of many members; a large member streams
// through the window a piece at a time.
class FileWindow {
public:
    explicit FileWindow(const ZipInput& in) : in_(in) {}

    std::uint64_t fileSize() const { return in_.size; }

    bool holds(std::uint64_t offset, std::size_t size) const {
        return offset >= start_ && size <= held_ && offset - start_ <= held_ - size;
    }

    // The `size` bytes at `offset`; when they are not all held, the window
    // is read again from `offset` on, as far as `ahead` (and at least
    // `size` bytes). nullptr when the file has no such bytes or cannot be read.
    const unsigned char* get(std::uint64_t offset, std::size_t size, std::uint64_t ahead) {
        if (holds(offset, size)) return buffer_.get() + (offset - start_);
        return fill(offset, size, ahead) ? buffer_.get() : nullptr;
    }

    // Some of the bytes at `offset`, at most `most`: what is held, or what
    // one read as far as `ahead` brings. `got` is 0 at the end of the file;
    // false on a failed read.
    bool some(std::uint64_t offset, std::uint64_t most, std::uint64_t ahead, const unsigned char*& data,
              std::size_t& got) {
        got = 0;
        if (most == 0 || offset >= in_.size) return true;
        if (!holds(offset, 1) && !fill(offset, 1, ahead)) return !failed_;
        data = buffer_.get() + (offset - start_);
        got = static_cast<std::size_t>(std::min<std::uint64_t>(most, held_ - (offset - start_)));
        return true;
    }

private:
    bool fill(std::uint64_t offset, std::size_t size, std::uint64_t ahead) {
        held_ = 0;
        start_ = offset;
        failed_ = false;
        if (offset > in_.size || in_.size - offset < size) return false;
        std::uint64_t want = std::max<std::uint64_t>(size, ahead > offset ? ahead - offset : 0);
        want = std::min<std::uint64_t>({want, in_.size - offset, std::max<std::uint64_t>(kWindowBytes, size)});
        if (capacity_ < want) {
            // Never more than the file holds, so a small archive takes a small window.
            capacity_ = static_cast<std::size_t>(std::max<std::uint64_t>(want, std::min<std::uint64_t>(kWindowBytes, in_.size)));
            buffer_.reset(new unsigned char[capacity_]);  // not zeroed: every byte used is read first
        }
        std::size_t got = 0;
        if (!readAt(in_.fd, offset, buffer_.get(), static_cast<std::size_t>(want), got)) {
            failed_ = true;
            return false;
        }
        held_ = got;
        return got >= size;
    }

    const ZipInput& in_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t capacity_ = 0;
    std::uint64_t start_ = 0;
    std::size_t held_ = 0;
    bool failed_ = false;
};

// The deflated (or stored) bytes of one member, taken from the window.
struct MemberSource {
    FileWindow& window;
    std::uint64_t position = 0;
    std::uint64_t remaining = 0;
    std::uint64_t ahead = 0;  // how far the window may read ahead for the member

    // The next piece, at most `most` bytes; `got` 0 once the member's bytes
    // are all taken (or the file ended early); false on a failed read.
    bool next(const unsigned char*& data, std::size_t& got, std::uint64_t most = ~std::uint64_t{0}) {
        // Past what was planned, a member streams on in pieces of kStreamPiece.
        const std::uint64_t reach = std::max(ahead, position + std::min<std::uint64_t>(remaining, kStreamPiece));
        if (!window.some(position, std::min(remaining, most), reach, data, got)) return false;
        position += got;
        remaining = got == 0 ? 0 : remaining - got;
        return true;
    }
};

// Inflates the deflated members of one archive. zlib's inflate state and
// window are set up once per archive and reset between members; the
// deflated bytes go to zlib straight from the file window.
class MemberInflater {
public:
    MemberInflater() = default;
    MemberInflater(const MemberInflater&) = delete;
    MemberInflater& operator=(const MemberInflater&) = delete;
    ~MemberInflater() {
        if (ready_) inflateEnd(&stream_);
    }

    // Ready for the next member's deflate stream.
    bool start() {
        ended_ = false;
        drained_ = false;
        if (ready_) {
            stream_.avail_in = 0;
            return inflateReset(&stream_) == Z_OK;
        }
        stream_ = z_stream{};
        ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
        return ready_;
    }

    // Inflates into `out` up to `room` bytes, taking the member's deflated
    // bytes from `source` as they are needed. The number of bytes made, or
    // -1 on damaged data or a failed read; 0 at the end of the deflate
    // stream or of the member's data.
    long inflateSome(MemberSource& source, unsigned char* out, std::size_t room) {
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(room);
        while (stream_.avail_out != 0 && !ended_) {
            if (stream_.avail_in == 0 && !drained_) {
                const unsigned char* data = nullptr;
                std::size_t got = 0;
                if (!source.next(data, got)) return -1;
                // The member's deflated bytes are all taken in, but zlib may
                // still hold output for them (the rest of a match, bits it
                // has read but not yet decoded): it is called on with no new
                // input until the stream ends or it makes no progress.
                if (got == 0) drained_ = true;
                stream_.next_in = const_cast<Bytef*>(data);
                stream_.avail_in = static_cast<uInt>(got);  // at most one window
            }
            const uInt before = stream_.avail_out;
            const int status = inflate(&stream_, Z_SYNC_FLUSH);
            if (status == Z_STREAM_END) ended_ = true;
            // No progress with input left over: the data is damaged.
            else if (status != Z_OK && !(status == Z_BUF_ERROR && stream_.avail_in == 0)) return -1;
            else if (drained_ && stream_.avail_out == before) break;
        }
        return static_cast<long>(room - stream_.avail_out);
    }

private:
    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
    bool drained_ = false;  // no deflated bytes of the member are left to read
};

// The usual names of the compression methods other writers use.
const char* methodName(std::uint16_t method) {
    switch (method) {
        case 1: return "shrink";
        case 2:
        case 3:
        case 4:
        case 5: return "reduce";
        case 6: return "implode";
        case 9: return "Deflate64";
        case 10: return "PKWARE DCL implode";
        case 12: return "bzip2";
        case 14: return "LZMA";
        case 18: return "IBM TERSE";
        case 19: return "IBM LZ77";
        case 93: return "Zstandard";
        case 94: return "MP3";
        case 95: return "XZ";
        case 96: return "JPEG";
        case 97: return "WavPack";
        case 98: return "PPMd";
        default: return nullptr;
    }
}

// Why the library does not read a member at all, to follow "could not
// extract NAME from PATH"; "" for a stored or deflated member in the clear.
std::string unreadMethodReason(const MemberRecord& member) {
    if (member.encrypted) return ": it is encrypted, which this library does not read";
    if (member.method == kStored || member.method == kDeflated) return "";
    const char* name = methodName(member.method);
    return ": its compression method " + std::to_string(member.method) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string()) + " is not one this library reads";
}

// Checks the member's local header against its central directory record
// (as other zip readers do) and finds where its data begins. Sizes a local
// header leaves at their 32-bit maximum come from its own Zip64 field, and
// one that has none there is not compared; a member written with a data
// descriptor has neither checksum nor sizes in its local header.
bool locateMemberData(FileWindow& window, const MemberRecord& member, std::uint64_t ahead, std::uint64_t& data) {
    const std::uint64_t file_size = window.fileSize();
    // The header and the name it should hold, in one read: a local header
    // whose name differs from the central record's would show other zip
    // readers, which go by the local headers, another member.
    const unsigned char* header = window.get(member.offset, kLocalHeaderSize + member.name_length, ahead);
    if (header == nullptr) return false;
    if (readLe(header, 4) != kLocalHeaderSignature) return false;
    if (readLe(header + 8, 2) != member.method) return false;
    const std::size_t name_length = static_cast<std::size_t>(readLe(header + 26, 2));
    const std::size_t extra_length = static_cast<std::size_t>(readLe(header + 28, 2));
    if (name_length != member.name_length) return false;
    if (std::memcmp(header + kLocalHeaderSize, member.name.data(), name_length) != 0) return false;
    data = member.offset + kLocalHeaderSize + name_length + extra_length;
    if (data > file_size) return false;
    if ((readLe(header + 6, 2) & kDataDescriptorFlag) != 0) return true;
    if (readLe(header + 14, 4) != member.crc) return false;
    std::uint64_t compressed = readLe(header + 18, 4);
    std::uint64_t size = readLe(header + 22, 4);
    if (compressed == kUnknown32 || size == kUnknown32) {
        // This read may move the window: `header` is not looked at after it.
        const unsigned char* extra = window.get(member.offset + kLocalHeaderSize + name_length, extra_length, ahead);
        if (extra == nullptr) return false;
        // In a local header the Zip64 field holds both sizes, or none.
        const std::uint64_t unknown = kUnknown32;
        std::uint64_t* both[2] = {&size, &compressed};
        takeZip64Values(extra, extra_length, both, 2);
        // Without a Zip64 field the maximum says nothing, and is not compared.
        if (size == unknown) size = member.size;
        if (compressed == unknown) compressed = member.compressed;
    }
    return size == member.size && compressed == member.compressed;
}

// The most output one deflated byte can give (a run of 258-byte matches).
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The output is held in one buffer of the declared size, taken at once,
// when the member's deflated bytes can give that much; a size beyond what
// they could give is not believed, and the buffer then grows with the data
// that actually arrives, so a header that lies about the size cannot make
// the read allocate more than the member really holds. Each piece is
// inflated (or copied) while it is in the cache, and its checksum taken
// there too.
bool extractMember(FileWindow& window, const MemberRecord& member, MemberInflater& inflater, std::uint64_t ahead,
                   Bytes& out) {
    std::uint64_t data_start = 0;
    if (!locateMemberData(window, member, ahead, data_start)) return false;
    const std::uint64_t available = std::min(member.compressed, window.fileSize() - data_start);
    MemberSource source{window, data_start, available, std::min(ahead, data_start + available)};
    const std::uint64_t declared = member.size;
    const bool deflated = member.method == kDeflated;
    if (deflated && !inflater.start()) return false;
    // Stored data must be there in full; then the file itself bounds it.
    if (!deflated && available < declared) return false;
    const std::uint64_t believed = !deflated || available >= declared / kMaxDeflateRatio
                                       ? declared
                                       : std::min(declared, available * kMaxDeflateRatio + kInflatePiece);
    Bytes data;
    reserveGrowingBuffer(data, static_cast<std::size_t>(believed));
    uLong crc = crc32_z(0L, nullptr, 0);
    while (data.size() < declared) {
        const std::size_t have = data.size();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kInflatePiece, declared - have));
        if (data.capacity() - have < want) reserveGrowingBuffer(data, have + want);
        data.resize(have + want);
        unsigned char* piece = data.data() + have;
        long got = 0;
        if (deflated) {
            got = inflater.inflateSome(source, piece, want);
        } else {
            for (std::size_t taken = 0; taken < want;) {
                const unsigned char* bytes = nullptr;
                std::size_t count = 0;
                if (!source.next(bytes, count, want - taken)) return false;
                if (count == 0) break;
                std::memcpy(piece + taken, bytes, count);
                taken += count;
                got = static_cast<long>(taken);
            }
        }
        if (got < 0) return false;
        crc = crc32_z(crc, piece, static_cast<std::size_t>(got));
        data.resize(have + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    if (data.size() != declared || crc != member.crc) return false;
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
std::string refusedDestination(int dir, const std::string& name, const std::string& path) {
    const FileKind kind = fileKindBeneath(dir, name);
    if (kind == FileKind::None || kind == FileKind::Regular || kind == FileKind::Unknown) return "";
    return std::string("will not replace ") + path + ": it is " + fileKindName(kind) +
           ", and a map is only written over a regular file";
}

// Deflates the members of one archive. zlib's level-9 state is some 256 KiB
// and is set up once per archive instead of once per member (deflateReset
// gives the same output as a new stream); minizip then takes the deflated
// bytes as they are.
class MemberDeflater {
public:
    MemberDeflater() = default;
    MemberDeflater(const MemberDeflater&) = delete;
    MemberDeflater& operator=(const MemberDeflater&) = delete;
    ~MemberDeflater() {
        if (ready_) deflateEnd(&stream_);
    }

    // Deflates `size` bytes from `data` into the open member of `zip`, in
    // pieces, so the compressed member is never held whole. Sets `crc`.
    bool deflateInto(zipFile zip, const std::uint8_t* data, std::size_t size, uLong& crc) {
        if (!start()) return false;
        crc = crc32_z(0L, data, size);
        // Room for the whole deflated member when it is small, so a map's
        // many small members do not each pay for a large buffer.
        const std::size_t room = std::min<std::size_t>(kOutputPiece, deflateBound(&stream_, size));
        if (out_.size() < room) out_.resize(room);
        for (std::size_t done = 0;;) {
            const std::size_t piece = std::min(kWriteChunk, size - done);
            const bool last = done + piece == size;
            stream_.next_in = const_cast<Bytef*>(data + done);
            stream_.avail_in = static_cast<uInt>(piece);
            int status = Z_OK;
            // Until deflate leaves room in the output: then it has taken all
            // of this piece, or (the last piece) finished the stream.
            do {
                stream_.next_out = out_.data();
                stream_.avail_out = static_cast<uInt>(out_.size());
                status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
                if (status == Z_STREAM_ERROR) return false;
                const std::size_t made = out_.size() - stream_.avail_out;
                if (made != 0 && zipWriteInFileInZip(zip, out_.data(), static_cast<unsigned>(made)) != ZIP_OK)
                    return false;
            } while (stream_.avail_out == 0);
            if (last) return status == Z_STREAM_END;
            done += piece;
        }
    }

private:
    static constexpr std::size_t kOutputPiece = 64 * 1024;

    bool start() {
        if (ready_) return deflateReset(&stream_) == Z_OK;
        stream_ = z_stream{};
        ready_ = deflateInit2(&stream_, 9, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
        return ready_;
    }

    z_stream stream_{};
    bool ready_ = false;
    Bytes out_;
};

// Adds one member. Refused: a name the zip cannot hold (longer than 65535
// bytes, or holding a zero byte, which would cut it short), a name that
// begins with "/", and data under a directory name, which no reader would
// give back.
bool addMember(zipFile zip, const ZipEntry& entry, std::time_t now, MemberDeflater& deflater) {
    const std::string& name = entry.name;
    if (name.size() > kMaxNameLength || name.find('\0') != std::string::npos) return false;
    if (!name.empty() && name.front() == '/') return false;
    const bool directory_name = !name.empty() && name.back() == '/';
    const Bytes* data = entry.is_dir ? nullptr : &entry.bytes;
    const std::size_t size = data == nullptr ? 0 : data->size();
    if (directory_name && size != 0) return false;

    zip_fileinfo info{};
    info.dosDate = timeToDos(entry.mtime != 0 ? entry.mtime : static_cast<std::int64_t>(now));
    info.external_fa = directory_name ? (kUnixDirectoryMode << 16) | kDosDirectoryAttribute : kUnixFileMode << 16;
    const bool stored = entry.is_dir || directory_name;
    const bool zip64 = size >= kZip64MemberSize;
    const int madeBy = kMadeOnUnix | (zip64 ? 45 : 20);
    // A deflated member is opened raw: its bytes come deflated from `deflater`.
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                stored ? 0 : 9, stored ? 0 : 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                nullptr, 0, madeBy, kUtf8NameFlag, zip64 ? 1 : 0) != ZIP_OK)
        return false;
    bool ok = true;
    uLong crc = 0;
    if (!stored) ok = deflater.deflateInto(zip, data->data(), size, crc);
    if (stored ? zipCloseFileInZip(zip) != ZIP_OK : zipCloseFileInZipRaw64(zip, size, crc) != ZIP_OK) ok = false;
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

// The archive's length, and its central directory read whole; false when
// the descriptor is no regular file or holds no readable zip.
// `why` may say why a zip is not read, to follow its path.
bool openArchive(int fd, ZipInput& in, std::vector<MemberRecord>& members, std::string& why) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    in.fd = fd;
    in.size = static_cast<std::uint64_t>(status.st_size);
    in.on_disk = std::min<std::uint64_t>(in.size, static_cast<std::uint64_t>(status.st_blocks) * 512);
    return readCentralDirectory(in, members, why);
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

// How far the window may read ahead from the local header of members[first]:
// over the members that follow it closely in the file, at most 256 of them
// and one window. Each counts with its header, its name, some room for an
// extra field and as many deflated bytes as its declared size could need,
// so that what is read ahead is what the members use; a member whose
// bytes go further streams on by itself.
std::uint64_t readAheadEnd(const std::vector<MemberRecord>& members, std::size_t first, std::uint64_t file_size) {
    constexpr std::size_t kMembers = 256;
    constexpr std::uint64_t kGap = 4096;
    const auto span = [](const MemberRecord& m) {
        const std::uint64_t data =
            m.is_dir ? 0 : std::min(m.compressed, m.size + m.size / 8 + 1024);
        return kLocalHeaderSize + m.name_length + 256 + data;
    };
    const std::uint64_t start = members[first].offset;
    std::uint64_t end = std::min(file_size, start + span(members[first]));
    for (std::size_t j = first + 1; j < members.size() && j < first + kMembers; ++j) {
        const std::uint64_t at = members[j].offset;
        if (at < members[j - 1].offset || at > end + kGap || at >= file_size) break;
        const std::uint64_t reach = std::min(file_size, at + span(members[j]));
        if (reach - start > kWindowBytes) break;
        end = std::max(end, reach);
    }
    return end;
}

}  // namespace

std::uint64_t archiveInflatedBound(std::uint64_t bytes_on_disk) {
    const std::uint64_t scaled = bytes_on_disk > kMaxLargeArchiveInflatedBytes / kArchiveInflationRatio
                                     ? kMaxLargeArchiveInflatedBytes
                                     : bytes_on_disk * kArchiveInflationRatio;
    return std::clamp(scaled, kMaxArchiveInflatedBytes, kMaxLargeArchiveInflatedBytes);
}

std::string archiveInflatedBoundText(std::uint64_t bytes_on_disk) {
    const std::uint64_t bound = archiveInflatedBound(bytes_on_disk);
    if (bound == kMaxArchiveInflatedBytes)
        return "the " + std::to_string(bound >> 20) + " MiB this library reads from one archive";
    if (bound == kMaxLargeArchiveInflatedBytes)
        return "the " + std::to_string(bound >> 20) + " MiB this library reads from any archive";
    return "the " + std::to_string(bound) + " bytes this library reads from an archive that takes " +
           std::to_string(bytes_on_disk) + " bytes on disk (" + std::to_string(kArchiveInflationRatio) +
           " times as many)";
}

std::uint64_t bytesOnDisk(int fd) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) return 0;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size),
                                   static_cast<std::uint64_t>(status.st_blocks) * 512);
}

struct ZipDirectory::State {
    ZipInput in;
    std::string path;
    std::vector<MemberRecord> members;
    bool used = false;
};

ZipDirectory::ZipDirectory() = default;
ZipDirectory::~ZipDirectory() = default;

bool ZipDirectory::open(int fd, const std::string& path, std::string& error) {
    auto state = std::make_unique<State>();
    state->path = path;
    if (std::string why; !openArchive(fd, state->in, state->members, why)) {
        state_.reset();
        error = "not a readable zip archive: " + path + why;
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool ZipDirectory::hasFile(const std::string& name) const {
    if (state_ == nullptr || state_->used) return false;
    for (const MemberRecord& member : state_->members)
        if (!member.is_dir && member.name == name) return true;
    return false;
}

FileDescriptor openArchiveFile(const std::string& path) {
    // A device is not even opened, since opening some has effects of their
    // own; what is opened is looked at again through its descriptor, since
    // the path may have changed in between.
    // The path is the caller's, a link in it (its last piece too) resolved
    // as the system resolves any path.
    struct stat seen {};
    if (::stat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return FileDescriptor();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileDescriptor();
    return fd;
}

bool listZipArchive(int fd, const std::string& path, Archive& out, std::string& error) {
    ZipInput in;
    std::vector<MemberRecord> members;
    if (std::string why; !openArchive(fd, in, members, why)) {
        error = "not a readable zip archive: " + path + why;
        return false;
    }
    out.clear();
    out.reserve(members.size());
    for (MemberRecord& member : members) out.push_back(entryOf(member, Bytes()));
    return true;
}

bool listZipArchive(const std::string& path, Archive& out, std::string& error) {
    const FileDescriptor fd = openArchiveFile(path);
    return listZipArchive(fd.get(), path, out, error);
}

bool readZipArchive(ZipDirectory& directory, Archive& out, std::string& error) {
    ZipDirectory::State* state = directory.state_.get();
    if (state == nullptr || state->used) {
        error = "not a readable zip archive: " + (state == nullptr ? std::string() : state->path);
        return false;
    }
    state->used = true;
    const ZipInput& in = state->in;
    const std::string& path = state->path;
    std::vector<MemberRecord>& members = state->members;
    // Each member is read at most up to its declared size, so a total of the
    // declared sizes within the bound keeps the inflated bytes within it; an
    // archive above it is refused before anything is inflated.
    std::uint64_t declared = 0;
    for (const MemberRecord& member : members) {
        if (!member.is_dir) declared += std::min(member.size, ~std::uint64_t{0} - declared);
    }
    if (declared > archiveInflatedBound(in.on_disk)) {
        error = "the members of " + path + " declare " + std::to_string(declared) + " bytes once inflated, more than " +
                archiveInflatedBoundText(in.on_disk);
        return false;
    }
    out.clear();
    out.reserve(members.size());
    FileWindow window(in);
    MemberInflater inflater;
    std::uint64_t ahead = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        MemberRecord& member = members[i];
        Bytes bytes;
        if (!member.is_dir) {
            const std::string unread = unreadMethodReason(member);
            // The read ahead is planned only when the window does not hold
            // this member's header already, which for the members of one
            // planned stretch it does.
            if (ahead <= member.offset || !window.holds(member.offset, kLocalHeaderSize))
                ahead = readAheadEnd(members, i, in.size);
            if (!unread.empty() || !extractMember(window, member, inflater, std::max(ahead, member.offset), bytes)) {
                error = "could not extract " + member.name + " from " + path + unread;
                return false;
            }
        }
        out.push_back(entryOf(member, std::move(bytes)));
    }
    return true;
}

bool readZipArchive(int fd, const std::string& path, Archive& out, std::string& error) {
    ZipDirectory directory;
    return directory.open(fd, path, error) && readZipArchive(directory, out, error);
}

bool readZipArchive(const std::string& path, Archive& out, std::string& error) {
    const FileDescriptor fd = openArchiveFile(path);
    return readZipArchive(fd.get(), path, out, error);
}

bool writeZipArchive(const std::string& path, const Archive& archive, std::string& error,
                     const std::function<std::string(std::uint64_t bytes_on_disk)>& refuse) {
    // The destination's directory is opened once, and the archive staged,
    // flushed and moved in below that descriptor: the directory swapped for
    // a link meanwhile takes nothing elsewhere, and nothing planted there is
    // taken for the archive.
    const std::size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                          : path.substr(0, slash);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        error = "could not open " + temporaryPathFor(path) + " for writing";
        return false;
    }
    FileDescriptor dir = openDirectoryPath(folder, false, nullptr, true);
    if (!dir.valid()) {
        error = "could not open " + temporaryPathFor(path) + " for writing";
        return false;
    }
    if (std::string refused = refusedDestination(dir.get(), leaf, path); !refused.empty()) {
        error = std::move(refused);
        return false;
    }
    const std::string shown = slash == std::string::npos ? std::string() : path.substr(0, std::max<std::size_t>(slash, 1));
    DirectoryStaging staging({leaf}, {});
    FileDescriptor out = staging.openOneFile(std::move(dir), shown, error);
    if (!out.valid()) return false;
    const std::string temporary = temporaryPathFor(path);
    // Kept beside the stream's own, to ask what the finished file takes on disk.
    const FileDescriptor probe(refuse ? ::dup(out.get()) : -1);
    OutputStream stream;
    stream.file = fdopen(out.get(), "wb");
    if (stream.file == nullptr) {
        error = "could not open " + temporary + " for writing";
        return false;
    }
    out.release();  // the stream owns it now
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
        error = "could not open " + temporary + " for writing";
        return false;
    }

    const std::time_t now = std::time(nullptr);
    MemberDeflater deflater;
    for (const ZipEntry& entry : archive) {
        if (!addMember(zip, entry, now, deflater)) {
            zipClose(zip, nullptr);
            error = "could not add " + entry.name + " to the archive";
            return false;
        }
    }
    // Writes the central directory and closes the file; a disk that fills
    // up shows here at the latest.
    if (zipClose(zip, nullptr) != ZIP_OK) {
        error = "could not finalise the archive";
        return false;
    }
    if (refuse) {
        if (std::string refusal = refuse(bytesOnDisk(probe.get())); !refusal.empty()) {
            staging.discard();
            error = std::move(refusal);
            return false;
        }
    }
    return staging.commitOneFile(error);
}


bool looksLikeZip(int fd) {
    unsigned char head[4];
    return fd >= 0 && readExactly(fd, 0, head, sizeof head) && head[0] == 'P' && head[1] == 'K' &&
           (head[2] == 3 || head[2] == 5 || head[2] == 7);
}

bool looksLikeZip(const std::string& path) {
    const FileDescriptor fd = openArchiveFile(path);
    return looksLikeZip(fd.get());
}

}  // namespace zelvarin
