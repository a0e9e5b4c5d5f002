#pragma once
// Zip files built byte by byte, for tests that need archives no zip library
// would write (headers that lie, odd attributes, repeated names), and a
// reader of the central directory for checking what a writer put there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/world.h"

namespace zelvarin::test {

std::uint16_t dosDate(int year, int month, int day);
std::uint16_t dosTime(int hour, int minute, int second);

struct RawZipMember {
    std::string name;
    Bytes data;
    bool deflate = false;  // raw deflate (method 8) instead of stored (method 0)
    int level = 9;         // zlib's deflate level, 1-9
    std::uint16_t flags = 0;  // general purpose bits
    std::uint32_t external_attributes = 0;
    std::uint16_t dos_date = dosDate(1980, 1, 1);
    std::uint16_t dos_time = 0;
    // What the headers claim instead of the truth. A claimed size of
    // 0xFFFFFFFF or more is written as a zip64 extra field.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> uncompressed_size;
    std::optional<std::uint16_t> method;
    // As writers that always use Zip64 store a member: its sizes (and its
    // local header's), or its local header's offset, at 0xFFFFFFFF in the
    // headers and the true values in a Zip64 extra field.
    bool zip64_sizes = false;
    bool zip64_offset = false;
    // Raw deflate data stored as it is in place of compressing `data`; the
    // checksum and the size then come from `crc` and `uncompressed_size`.
    std::optional<Bytes> deflated;
};

// A deflated member of `size` zero bytes, `size` a whole number of MiB,
// made without ever holding them: one MiB deflated once and repeated.
// About a kilobyte per MiB, with its true checksum and size.
RawZipMember zeroMember(const std::string& name, std::uint64_t size);

// Local headers with their data, the central directory, the end record.
// With `zip64_end`, a Zip64 end record and its locator come before the end
// record, whose counts, size and offset then say 0xFFFF and 0xFFFFFFFF.
Bytes buildZip(const std::vector<RawZipMember>& members, const std::string& comment = "", bool zip64_end = false);
// An end record alone: the whole of an empty archive.
Bytes zipEndRecord(const std::string& comment = "");
Bytes deflateRaw(const Bytes& data, int level = 9);
// What zlib itself inflates from raw deflate data, in one call with room for
// `size` bytes; throws std::runtime_error unless that is the whole stream.
Bytes inflateRaw(const Bytes& deflated, std::size_t size);

struct CentralRecord {
    std::string name;
    std::uint16_t version_made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint32_t external_attributes = 0;
};

// The central directory of an archive without zip64 records; throws
// std::runtime_error when the bytes do not hold one.
std::vector<CentralRecord> readCentralRecords(const Bytes& zip);

}  // namespace zelvarin::test
