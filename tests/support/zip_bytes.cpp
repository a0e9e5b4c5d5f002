/*
 * Writes and reads zip archives by hand in little-endian byte order, with zlib used only for raw
 * deflate, inflate and CRC-32. buildZip writes each member's local header and data into the output
 * while it collects that member's central record in a second buffer. It then appends that buffer,
 * an optional Zip64 end record with its locator, and the end record. The optional fields of
 * RawZipMember override what the headers claim. zeroMember builds a large deflated member by
 * repeating one compressed piece, and readCentralRecords finds the end record by scanning backward
 * and then parses the central directory entries.
 */
#include "support/zip_bytes.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace zelvarin::test {

namespace {

// The all-ones 32-bit value that zip headers write when the true value sits in a Zip64 extra
// field.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half, then high half: 0x04034b50 is written as the bytes 50 4b 03 04.
void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(Bytes& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Reads count bytes at `at` as a little-endian number, checking the bounds first; the loop starts
// at the highest byte and shifts it up, so the bytes 34 12 give 0x1234.
std::uint32_t get(const Bytes& in, std::size_t at, int count) {
    if (at + static_cast<std::size_t>(count) > in.size()) throw std::runtime_error("zip bytes end early");
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

// Years since 1980 go in bits 9 to 15, the month in bits 5 to 8 and the day in bits 0 to 4;
// dosDate(1980, 1, 1) is 0x21.
std::uint16_t dosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// The format stores seconds halved, so an odd second rounds down; dosTime(12, 30, 15) stores 12,
// 30 and 7.
std::uint16_t dosTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

Bytes deflateRaw(const Bytes& data, int level) {
    z_stream stream{};
    // A negative window size makes zlib write raw deflate, with no zlib header or trailer, which
    // is how zip stores data.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound sizes the buffer for the whole output, so a single Z_FINISH call is expected to
    // end the stream.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // The buffer is trimmed and the stream released before the result is checked, so a throw does
    // not leave zlib's state allocated.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

Bytes inflateRaw(const Bytes& deflated, std::size_t size) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    Bytes out(size + 1);  // a byte more, so that a longer stream shows
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // Succeeds only when the stream ended with exactly size bytes out; a stream that fills the
    // spare byte, or comes up short, fails.
    if (result != Z_STREAM_END || out.size() != size) throw std::runtime_error("not one whole deflate stream");
    return out;
}

RawZipMember zeroMember(const std::string& name, std::uint64_t size) {
    constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
    // The member is built from 1 MiB pieces, so any other size is rejected; size 0 passes and
    // gives only the empty final block.
    if (size % kPiece != 0) throw std::runtime_error("zeroMember takes whole MiB");
    const Bytes zeros(kPiece, 0);
    // A full flush ends the piece on a byte boundary and forgets the window,
    // so its bytes can be repeated as they are; 03 00 is an empty final block.
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    Bytes piece(deflateBound(&stream, static_cast<uLong>(kPiece)) + 16);
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(kPiece);
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    // Z_FULL_FLUSH instead of Z_FINISH leaves the stream open, so the piece carries no final-block
    // mark and its copies can follow one another.
    const int result = deflate(&stream, Z_FULL_FLUSH);
    piece.resize(stream.total_out);
    deflateEnd(&stream);
    // After a flush the result is Z_OK, and the whole MiB must have been consumed, or every
    // repeated piece would be short.
    if (result != Z_OK || stream.avail_in != 0) throw std::runtime_error("deflate failed");

    RawZipMember member;
    member.name = name;
    Bytes deflated;
    // The CRC of one MiB of zeros is computed once; crc32_combine64 folds it in once per piece,
    // giving the checksum of all size bytes without ever holding them.
    const uLong pieceCrc = crc32_z(0, zeros.data(), zeros.size());
    uLong crc = 0;
    for (std::uint64_t done = 0; done < size; done += kPiece) {
        deflated.insert(deflated.end(), piece.begin(), piece.end());
        crc = crc32_combine64(crc, pieceCrc, static_cast<z_off64_t>(kPiece));
    }
    deflated.push_back(0x03);
    deflated.push_back(0x00);
    member.deflated = std::move(deflated);
    member.crc = static_cast<std::uint32_t>(crc);
    member.uncompressed_size = size;
    return member;
}

Bytes buildZip(const std::vector<RawZipMember>& members, const std::string& comment, bool zip64_end) {
    Bytes out;
    Bytes central;
    for (const RawZipMember& member : members) {
        // Raw deflated bytes come first, then compressing data, then storing data as it is.
        const Bytes payload = member.deflated ? *member.deflated : member.deflate ? deflateRaw(member.data, member.level) : member.data;
        // An explicit method is written as given, whatever the payload is; otherwise 8 for
        // deflated payloads and 0 for stored ones.
        const std::uint16_t method = member.method.value_or(member.deflate || member.deflated ? 8 : 0);
        const std::uint32_t crc =
            member.crc.value_or(static_cast<std::uint32_t>(crc32_z(0, member.data.data(), member.data.size())));
        const std::uint64_t size = member.uncompressed_size.value_or(member.data.size());
        // Zip64 applies once the size reaches 0xFFFFFFFF, because that value itself marks a Zip64
        // field; zeroMember of 4096 MiB (2^32 bytes) gets one.
        const bool zip64 = size >= kMax32 || member.zip64_sizes;
        // The local header's field holds both sizes; the central record's
        // holds the sizes and the offset that its own fields leave out.
        Bytes extra;
        Bytes central_extra;
        if (zip64) {
            // Zip64 extra field: id 1, 16 data bytes, then the uncompressed size and the
            // compressed size.
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, size);
            put64(extra, payload.size());
        }
        if (zip64 || member.zip64_offset) {
            put16(central_extra, 0x0001);
            // The central field holds only the values whose own fields read all ones: 16 bytes for
            // the sizes, 8 for the offset, 24 for both.
            put16(central_extra, (zip64 ? 16 : 0) + (member.zip64_offset ? 8 : 0));
            if (zip64) {
                put64(central_extra, size);
                put64(central_extra, payload.size());
            }
            // out.size() is where this member's local header is about to begin.
            if (member.zip64_offset) put64(central_extra, out.size());
        }
        const std::uint32_t offset = member.zip64_offset ? kMax32 : static_cast<std::uint32_t>(out.size());
        const std::uint32_t size32 = zip64 ? kMax32 : static_cast<std::uint32_t>(size);
        const std::uint32_t compressed32 = zip64 ? kMax32 : static_cast<std::uint32_t>(payload.size());

        // Local header: signature, version needed (45 with Zip64, else 20), flags, method, time,
        // date, CRC, both sizes, the name and extra lengths, then the name, the extra field and
        // the data.
        put32(out, 0x04034b50);
        put16(out, zip64 ? 45 : 20);
        put16(out, member.flags);
        put16(out, method);
        put16(out, member.dos_time);
        put16(out, member.dos_date);
        put32(out, crc);
        put32(out, compressed32);
        put32(out, size32);
        put16(out, static_cast<std::uint32_t>(member.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        putText(out, member.name);
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), payload.begin(), payload.end());

        // The central record repeats the local fields after "version made by" 20, and adds the
        // comment length, disk, attributes and the local header's offset.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, zip64 ? 45 : 20);
        put16(central, member.flags);
        put16(central, method);
        put16(central, member.dos_time);
        put16(central, member.dos_date);
        put32(central, crc);
        put32(central, compressed32);
        put32(central, size32);
        put16(central, static_cast<std::uint32_t>(member.name.size()));
        put16(central, static_cast<std::uint32_t>(central_extra.size()));
        put16(central, 0);  // comment length
        put16(central, 0);  // disk number
        put16(central, 0);  // internal attributes
        put32(central, member.external_attributes);
        put32(central, offset);
        putText(central, member.name);
        central.insert(central.end(), central_extra.begin(), central_extra.end());
    }
    // The central directory starts right after the last member's data; the end records give its
    // offset and size.
    const std::uint64_t central_offset = out.size();
    out.insert(out.end(), central.begin(), central.end());
    if (zip64_end) {
        const std::uint64_t record = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);  // the size of what follows in the record
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        // Entry counts on this disk and in total, then the directory's size and offset, each 64
        // bits.
        put64(out, members.size());
        put64(out, members.size());
        put64(out, central.size());
        put64(out, central_offset);
        // Locator: signature, the disk that holds the Zip64 end record, that record's offset, and
        // a total of one disk.
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    // End record: disk numbers 0, then the counts, the size and the offset (all ones when the
    // Zip64 record carries them), then the comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64_end ? 0xFFFF : static_cast<std::uint32_t>(members.size()));
    put16(out, zip64_end ? 0xFFFF : static_cast<std::uint32_t>(members.size()));
    put32(out, zip64_end ? kMax32 : static_cast<std::uint32_t>(central.size()));
    put32(out, zip64_end ? kMax32 : static_cast<std::uint32_t>(central_offset));
    put16(out, static_cast<std::uint32_t>(comment.size()));
    putText(out, comment);
    return out;
}

// With no members the central directory is empty, so the result is the 22-byte end record followed
// by the comment.
Bytes zipEndRecord(const std::string& comment) { return buildZip({}, comment); }

std::vector<CentralRecord> readCentralRecords(const Bytes& zip) {
    if (zip.size() < 22) throw std::runtime_error("too short for a zip");
    // Scanning starts at the last place a 22-byte end record could begin and moves backward,
    // stepping over any trailing comment.
    std::size_t end = zip.size() - 22;
    while (get(zip, end, 4) != 0x06054b50) {
        if (end == 0) throw std::runtime_error("no end record");
        --end;
    }
    // The total entry count sits at offset 10 of the end record, and the directory's offset at 16.
    const std::uint32_t count = get(zip, end + 10, 2);
    std::size_t at = get(zip, end + 16, 4);
    std::vector<CentralRecord> records;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each record has a 46-byte fixed part that starts with the central header signature and
        // is followed by the name, the extra field and the comment.
        if (get(zip, at, 4) != 0x02014b50) throw std::runtime_error("bad central header");
        CentralRecord record;
        record.version_made_by = static_cast<std::uint16_t>(get(zip, at + 4, 2));
        record.flags = static_cast<std::uint16_t>(get(zip, at + 8, 2));
        record.method = static_cast<std::uint16_t>(get(zip, at + 10, 2));
        record.dos_time = static_cast<std::uint16_t>(get(zip, at + 12, 2));
        record.dos_date = static_cast<std::uint16_t>(get(zip, at + 14, 2));
        record.crc = get(zip, at + 16, 4);
        record.compressed_size = get(zip, at + 20, 4);
        record.uncompressed_size = get(zip, at + 24, 4);
        const std::uint32_t name_length = get(zip, at + 28, 2);
        const std::uint32_t extra_length = get(zip, at + 30, 2);
        const std::uint32_t comment_length = get(zip, at + 32, 2);
        record.external_attributes = get(zip, at + 38, 4);
        // The name is read straight from the buffer rather than through get, so its whole span is
        // bounds-checked here.
        if (at + 46 + name_length > zip.size()) throw std::runtime_error("name runs past the end");
        record.name.assign(reinterpret_cast<const char*>(zip.data() + at + 46), name_length);
        records.push_back(record);
        at += 46 + name_length + extra_length + comment_length;
    }
    return records;
}

}  // namespace zelvarin::test
