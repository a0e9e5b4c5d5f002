#include "core/zip_archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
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
    uLong crc = 0;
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
// end answers "nothing" at once and a seek costs nothing until something is
// read. minizip takes a field it cannot read as zero and walks on: a
// directory entry whose extra field claims tens of kilobytes beyond the end
// of the file is walked a few bytes at a time. It also reads the directory
// one small field after another and seeks before each entry, so the file is
// read through a window of its own: a read inside the window is a copy, and
// only a read outside it reaches the file (pread, no seek).
constexpr std::size_t kReadWindow = 64 * 1024;

struct InputStream {
    int fd = -1;
    ZPOS64_T size = 0;
    ZPOS64_T position = 0;
    bool failed = false;
    std::unique_ptr<unsigned char[]> window;
    ZPOS64_T window_start = 0;
    std::size_t window_length = 0;
};

InputStream* asInput(voidpf stream) { return static_cast<InputStream*>(stream); }

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
bool readAt(int fd, ZPOS64_T offset, unsigned char* out, std::size_t size, std::size_t& got) {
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

voidpf ZCALLBACK openInput(voidpf, const void* filename, int) {
    const int fd = ::open(static_cast<const char*>(filename), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    auto* stream = ::fstat(fd, &status) == 0 ? new (std::nothrow) InputStream : nullptr;
    if (stream != nullptr) stream->window.reset(new (std::nothrow) unsigned char[kReadWindow]);
    if (stream == nullptr || stream->window == nullptr) {
        delete stream;
        ::close(fd);
        return nullptr;
    }
    stream->fd = fd;
    stream->size = static_cast<ZPOS64_T>(status.st_size);
    return stream;
}

uLong ZCALLBACK readInput(voidpf, voidpf stream, void* buffer, uLong size) {
    InputStream& in = *asInput(stream);
    if (size == 0 || in.position >= in.size || in.failed) return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<ZPOS64_T>(size, in.size - in.position));
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < wanted) {
        const ZPOS64_T at = in.position + done;
        if (at >= in.window_start && at - in.window_start < in.window_length) {
            const std::size_t offset = static_cast<std::size_t>(at - in.window_start);
            const std::size_t take = std::min(wanted - done, in.window_length - offset);
            std::memcpy(out + done, in.window.get() + offset, take);
            done += take;
            continue;
        }
        std::size_t got = 0;
        if (wanted - done >= kReadWindow) {
            // A large read goes straight into the caller's buffer.
            if (!readAt(in.fd, at, out + done, wanted - done, got)) in.failed = true;
            done += got;
            break;
        }
        // minizip looks for the end record by reading backwards from the end
        // of the file: a read just before the window gets the window before it.
        ZPOS64_T start = at;
        if (in.window_length != 0 && at < in.window_start && in.window_start - at <= kReadWindow)
            start = in.window_start > kReadWindow ? in.window_start - kReadWindow : 0;
        if (!readAt(in.fd, start, in.window.get(), kReadWindow, got)) {
            in.failed = true;
            break;
        }
        in.window_start = start;
        in.window_length = got;
        if (at - start >= got) break;  // the file ended before `at`
    }
    in.position += done;
    return static_cast<uLong>(done);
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
    in.position = target;
    return 0;
}

int ZCALLBACK closeInput(voidpf, voidpf stream) {
    InputStream* in = asInput(stream);
    const int closed = ::close(in->fd);
    delete in;
    return closed == 0 ? 0 : -1;
}

int ZCALLBACK errorInput(voidpf, voidpf stream) { return asInput(stream)->failed ? 1 : 0; }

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
    // Grown when a name is longer; most names are short.
    std::string name(256, '\0');
    // mktime looks at the time zone file on every call, and the members of
    // an archive mostly share one stamp: the last conversion is kept.
    uLong lastDos = 0;
    std::int64_t lastTime = 0;
    bool converted = false;
    // The count comes from the end record and is not trusted: a count larger
    // than the directory runs into a header that is not there and fails.
    for (ZPOS64_T index = 0; index < global.number_entry; ++index) {
        const int moved = index == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip);
        if (moved != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            continue;
        const std::size_t length = std::min<std::size_t>(info.size_filename, kMaxNameLength);
        if (length > name.size()) {
            name.assign(length, '\0');
            if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                        nullptr, 0) != UNZ_OK)
                continue;
        }
        MemberRecord member;
        if (unzGetFilePos64(zip, &member.position) != UNZ_OK) continue;
        member.name.assign(name.data(), strnlen(name.data(), length));
        member.is_dir = (!member.name.empty() && member.name.back() == '/') ||
                        (info.external_fa & kDosDirectoryAttribute) != 0;
        member.encrypted = (info.flag & kEncryptedFlag) != 0;
        member.method = info.compression_method;
        if (!converted || info.dosDate != lastDos) {
            lastDos = info.dosDate;
            lastTime = dosToTime(info.dosDate);
            converted = true;
        }
        member.mtime = lastTime;
        member.size = info.uncompressed_size;
        member.crc = info.crc;
        members.push_back(std::move(member));
    }
    return true;
}

// Inflates the deflated members of one archive. zlib's inflate state and
// window are set up once per archive instead of once per member (minizip
// would), and reset between members; the checksum is compared here, as
// minizip does for the members it inflates itself.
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
        if (input_ == nullptr) input_.reset(new unsigned char[kReadChunk]);
        ended_ = false;
        drained_ = false;
        stream_.avail_in = 0;
        if (ready_) return inflateReset(&stream_) == Z_OK;
        stream_ = z_stream{};
        ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
        return ready_;
    }

    // Inflates into `out` from its end up to `room` bytes, reading the
    // member's deflated bytes from `zip` as they are needed. The number of
    // bytes made, or -1 on damaged data or a failed read; 0 at the end of the
    // deflate stream or of the member's data.
    long inflateSome(unzFile zip, unsigned char* out, std::size_t room) {
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(room);
        while (stream_.avail_out != 0 && !ended_) {
            if (stream_.avail_in == 0 && !drained_) {
                const int got = unzReadCurrentFile(zip, input_.get(), static_cast<unsigned>(kReadChunk));
                if (got < 0) return -1;
                // The member's deflated bytes are all taken in, but zlib may
                // still hold output for them (the rest of a match, bits it
                // has read but not yet decoded): it is called on with no new
                // input until the stream ends or it makes no progress.
                if (got == 0) drained_ = true;
                stream_.next_in = input_.get();
                stream_.avail_in = static_cast<uInt>(got);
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
    std::unique_ptr<unsigned char[]> input_;
};

// The installed minizip does not take sizes or offsets from zip64 extra
// fields (it reads them as 0xFFFFFFFF), so a member of 4 GiB or more, or one
// stored beyond 4 GiB, fails the size, checksum or header check below and is
// reported as not extractable; it is never handed out cut short.
//
// The declared size only caps the read; the buffer grows with the data that
// actually arrives, so a header that lies about the size cannot make us
// allocate more than the member really holds.
bool extractMember(unzFile zip, const MemberRecord& member, MemberInflater& inflater, Bytes& out) {
    // Stored and deflated only: minizip hands out the members of any other
    // method as their raw, unchecked bytes.
    if (member.encrypted || (member.method != 0 && member.method != Z_DEFLATED)) return false;
    if (unzGoToFilePos64(zip, &member.position) != UNZ_OK) return false;
    // A deflated member is opened raw and inflated by `inflater`.
    const bool deflated = member.method == Z_DEFLATED;
    if (deflated) {
        int method = 0;
        int level = 0;
        if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
        if (!inflater.start()) {
            unzCloseCurrentFile(zip);
            return false;
        }
    } else if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return false;
    }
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
        const long got = deflated ? inflater.inflateSome(zip, data.data() + have, want)
                                  : unzReadCurrentFile(zip, data.data() + have, static_cast<unsigned>(want));
        if (got < 0) {
            ok = false;
            break;
        }
        data.resize(have + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    // minizip compares the checksum of what it inflated itself here, once all
    // declared bytes were read; of a raw member, only here below.
    const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
    if (!ok || !closed || data.size() != declared) return false;
    if (deflated && crc32_z(0L, data.data(), data.size()) != member.crc) return false;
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
    info.external_fa = directory_name ? kDosDirectoryAttribute : 0;
    const bool stored = entry.is_dir || directory_name;
    const bool zip64 = size >= kZip64MemberSize;
    // A deflated member is opened raw: its bytes come deflated from `deflater`.
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                stored ? 0 : 9, stored ? 0 : 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                nullptr, 0, zip64 ? 45 : 20, kUtf8NameFlag, zip64 ? 1 : 0) != ZIP_OK)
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
    MemberInflater inflater;
    for (MemberRecord& member : members) {
        Bytes bytes;
        if (!member.is_dir && !extractMember(zip.get(), member, inflater, bytes)) {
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
    MemberDeflater deflater;
    for (const ZipEntry& entry : archive) {
        if (!addMember(zip, entry, now, deflater)) {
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
