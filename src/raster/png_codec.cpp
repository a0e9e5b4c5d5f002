// The PNG codec. stb_image and stb_image_write are compiled into this one
// file with static linkage, so none of their symbols leave it, and the
// decoder knows PNG only: any other picture format is refused.
#include "raster/image.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/large_buffer.h"

namespace zelvarin {
namespace {

// The decoder's allocations. One allocation of exactly the size a caller
// expects for the decoded picture may be placed in the caller's own buffer,
// so that the picture is decoded where it is wanted and not copied there;
// the decoder's free of it is then no free at all. State per thread, as
// decoding runs on the caller's thread.
struct DecodeTarget {
    void* memory = nullptr;  // offered, not yet taken
    std::size_t size = 0;
    void* taken = nullptr;  // handed to the decoder
};
thread_local DecodeTarget tDecodeTarget;

// The decoder's own buffers start zeroed. Its inflater takes the deflate
// distance codes 30 and 31, which no valid stream holds, as a distance of 0
// and copies bytes of its output buffer that it has not written yet: in
// fresh memory those would be whatever the allocator handed back, and the
// same file would decode differently from one call to the next. (calloc
// leaves memory fresh from the system untouched, so a large picture still
// costs its pages only as rows arrive.)
void* decoderMalloc(std::size_t size) {
    DecodeTarget& target = tDecodeTarget;
    if (target.memory != nullptr && size == target.size) {
        target.taken = target.memory;
        target.memory = nullptr;
        return target.taken;
    }
    return std::calloc(1, size);
}

// Grows a decoder buffer from `oldSize` to `size` bytes, the new bytes zeroed.
void* decoderRealloc(void* p, std::size_t oldSize, std::size_t size) {
    DecodeTarget& target = tDecodeTarget;
    if (p == nullptr) return std::calloc(1, size);
    if (p != target.taken) {
        void* grown = std::realloc(p, size);
        if (grown != nullptr && size > oldSize) std::memset(static_cast<char*>(grown) + oldSize, 0, size - oldSize);
        return grown;
    }
    void* moved = std::calloc(1, size);
    if (moved != nullptr) std::memcpy(moved, p, std::min(size, target.size));
    target.taken = nullptr;
    return moved;
}

void decoderFree(void* p) {
    if (p != nullptr && p == tDecodeTarget.taken) {
        tDecodeTarget.taken = nullptr;
        return;
    }
    std::free(p);
}

// The encoder's allocations. Every picture it encodes takes a hash table
// of 16384 pointers (128 KiB) for its deflate and gives it back at the end;
// a map is written as several pictures, so the table is kept for the next
// picture on the same thread instead of being fetched from the system and
// cleared page by page each time. The encoder clears the table itself.
constexpr std::size_t kEncoderTableBytes = 16384 * sizeof(void*);

struct EncoderTable {
    void* kept = nullptr;  // free, for the next picture
    void* lent = nullptr;  // in the encoder's hands
    EncoderTable() = default;
    EncoderTable(const EncoderTable&) = delete;
    EncoderTable& operator=(const EncoderTable&) = delete;
    ~EncoderTable() { std::free(kept); }
};
thread_local EncoderTable tEncoderTable;

void* encoderMalloc(std::size_t size) {
    EncoderTable& table = tEncoderTable;
    if (size != kEncoderTableBytes || table.lent != nullptr) return std::malloc(size);
    void* memory = table.kept != nullptr ? table.kept : std::malloc(size);
    table.kept = nullptr;
    table.lent = memory;
    return memory;
}

void encoderFree(void* p) {
    EncoderTable& table = tEncoderTable;
    if (p != nullptr && p == table.lent) {
        table.lent = nullptr;
        table.kept = p;
        return;
    }
    std::free(p);
}

void* encoderRealloc(void* p, std::size_t oldSize, std::size_t size) {
    if (p == nullptr || p != tEncoderTable.lent) return std::realloc(p, size);
    void* moved = std::malloc(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, p, std::min(oldSize, size));
    encoderFree(p);
    return moved;
}

}  // namespace
}  // namespace zelvarin

#define STBI_MALLOC(size) ::zelvarin::decoderMalloc(size)
#define STBI_REALLOC_SIZED(p, oldSize, size) ::zelvarin::decoderRealloc(p, oldSize, size)
#define STBI_FREE(p) ::zelvarin::decoderFree(p)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBIW_MALLOC(size) ::zelvarin::encoderMalloc(size)
#define STBIW_REALLOC_SIZED(p, oldSize, size) ::zelvarin::encoderRealloc(p, oldSize, size)
#define STBIW_FREE(p) ::zelvarin::encoderFree(p)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace zelvarin {

namespace {

// The encoder counts its buffers in int: the filtered rows, the deflate
// output (up to 9/8 of its input) and that output's doubling growth must all
// stay below INT_MAX. Larger pictures are not handed to it.
constexpr std::int64_t kMaxFilteredBytes = std::int64_t{768} << 20;

bool encoderTakes(std::int32_t width, std::int32_t height, int channels) {
    if (width <= 0 || height <= 0) return false;
    const std::int64_t row = static_cast<std::int64_t>(width) * channels + 1;
    return row <= kMaxFilteredBytes && row * height <= kMaxFilteredBytes;
}

std::uint32_t readBigEndian(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

// Walks the chunks before the decoder sees them. The decoder trusts a
// chunk's length and the picture size of the header for its first
// allocations, so a file of a few bytes could make it reserve gigabytes
// before it finds the data missing. Accepted: the signature, then chunks
// that each fit in the file, up to IEND, with a header whose size is within
// kMaxDecodedPixels. `idatBytes` is the size of the compressed picture data.
// Sets `emptyLeadingData` when an empty IDAT chunk comes before the first one
// with data: the decoder would copy its nothing into a data buffer it has
// not allocated yet (memcpy to a null pointer).
bool pngLayoutAcceptable(const Bytes& bytes, std::uint32_t& width, std::uint32_t& height, std::uint64_t& idatBytes,
                         bool& emptyLeadingData) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof kSignature || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
    std::size_t at = sizeof kSignature;
    bool header = false;
    bool data = false;
    emptyLeadingData = false;
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = readBigEndian(&bytes[at]);
        const std::uint8_t* type = &bytes[at + 4];
        if (length > bytes.size() - at - 12) return false;
        if (std::equal(type, type + 4, "IDAT")) {
            if (length == 0 && !data) emptyLeadingData = true;
            if (length != 0) data = true;
        }
        if (std::equal(type, type + 4, "IHDR") && !header) {
            if (length != 13) return false;
            header = true;
            width = readBigEndian(&bytes[at + 8]);
            height = readBigEndian(&bytes[at + 12]);
            if (width == 0 || height == 0) return false;
            if (std::uint64_t{width} * height > static_cast<std::uint64_t>(kMaxDecodedPixels)) return false;
        }
        if (std::equal(type, type + 4, "IEND")) return header;
        if (std::equal(type, type + 4, "IDAT")) idatBytes += length;
        at += 12 + std::size_t{length};
    }
    return false;
}

// The file without its empty IDAT chunks, which carry nothing. The walk
// above has checked that every chunk up to IEND fits; what follows IEND is
// kept as it is.
Bytes withoutEmptyData(const Bytes& bytes) {
    Bytes kept(bytes.begin(), bytes.begin() + 8);
    kept.reserve(bytes.size());
    std::size_t at = 8;
    while (bytes.size() - at >= 12 && !std::equal(&bytes[at + 4], &bytes[at + 8], "IEND")) {
        const std::size_t end = at + 12 + std::size_t{readBigEndian(&bytes[at])};
        if (end > bytes.size()) break;
        const bool emptyData = end == at + 12 && std::equal(&bytes[at + 4], &bytes[at + 8], "IDAT");
        if (!emptyData) kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return kept;
}

// What both decoders check before the decoder sees the bytes; gives the
// size the header declares, the size of the compressed data and the bytes
// to hand the decoder: `bytes` itself, or in the rare file with an empty IDAT
// chunk before its data, a copy without the empty chunks held in `cleaned`.
const Bytes* decodable(const Bytes& bytes, std::uint32_t& width, std::uint32_t& height, std::uint64_t& idatBytes,
                       Bytes& cleaned) {
    idatBytes = 0;
    bool emptyLeadingData = false;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX) ||
        !pngLayoutAcceptable(bytes, width, height, idatBytes, emptyLeadingData))
        return nullptr;
    if (!emptyLeadingData) return &bytes;
    cleaned = withoutEmptyData(bytes);
    return &cleaned;
}

// A picture is decoded straight into the caller's vector only when its
// compressed data is at least this fraction of the decoded bytes. The
// vector is zeroed when it is made, before the decoder has looked at the
// data; the decoder's own buffer, by contrast, is touched only as rows
// really arrive, and the decoder gives up before it writes a row when the
// data falls short. So a file that declares far more than it holds costs at
// most this many times its picture data before it fails (a file of a
// kilobyte a quarter of a megabyte, of 4 MB no more than the largest
// picture), and a picture that compresses better than that (a map of one
// colour) pays one copy. The province pictures of the benchmark map, with
// their wide oceans, compress some 60 to 70 times.
constexpr std::uint64_t kMostInPlaceInflation = 256;

}  // namespace

bool decodePng(const Bytes& bytes, Image& out) {
    std::uint32_t declaredWidth = 0;
    std::uint32_t declaredHeight = 0;
    std::uint64_t idatBytes = 0;
    Bytes cleaned;
    const Bytes* source = decodable(bytes, declaredWidth, declaredHeight, idatBytes, cleaned);
    if (source == nullptr) return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* data = stbi_load_from_memory(source->data(), static_cast<int>(source->size()), &width, &height,
                                          &channels, 4);
    if (data == nullptr) return false;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    try {
        Bytes pixels(data, data + size);
        out.width = width;
        out.height = height;
        out.channels = channels;
        out.pixels = std::move(pixels);
    } catch (...) {
        stbi_image_free(data);
        throw;
    }
    stbi_image_free(data);
    return true;
}

bool decodePngPixels(const Bytes& bytes, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                     std::int32_t& height) {
    std::uint32_t declaredWidth = 0;
    std::uint32_t declaredHeight = 0;
    std::uint64_t idatBytes = 0;
    Bytes cleaned;
    const Bytes* source = decodable(bytes, declaredWidth, declaredHeight, idatBytes, cleaned);
    if (source == nullptr) return false;
    std::vector<std::uint32_t> decoded;
    const std::size_t count = std::size_t{declaredWidth} * declaredHeight;
    const std::uint64_t size = std::uint64_t{count} * sizeof(std::uint32_t);
    if (size <= idatBytes * kMostInPlaceInflation) {
        resizeLargeBuffer(decoded, count);
        tDecodeTarget = DecodeTarget{decoded.data(), static_cast<std::size_t>(size), nullptr};
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* data = stbi_load_from_memory(source->data(), static_cast<int>(source->size()), &w, &h, &channels, 4);
    const bool inPlace = data != nullptr && static_cast<void*>(data) == decoded.data();
    tDecodeTarget = DecodeTarget{};
    if (data == nullptr) return false;
    if (!inPlace) {
        // The decoder put the picture elsewhere (or decoded another size than
        // the header's): take it from there.
        resizeLargeBuffer(decoded, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        std::memcpy(decoded.data(), data, decoded.size() * sizeof(std::uint32_t));
        stbi_image_free(data);
    }
    pixels = std::move(decoded);
    width = w;
    height = h;
    return true;
}

Bytes encodePng(const Image& image) {
    Bytes out;
    if (image.width <= 0 || image.height <= 0) return out;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.pixels.size() != count * 4) return out;

    bool opaque = true;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] != 255) {
            opaque = false;
            break;
        }
    }
    if (opaque) {
        if (!encoderTakes(image.width, image.height, 3)) return out;
        Bytes rgb(count * 3);
        const std::uint8_t* src = image.pixels.data();
        std::uint8_t* dst = rgb.data();
        for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        return encodeRgbPng(rgb, image.width, image.height);
    }
    if (!encoderTakes(image.width, image.height, 4)) return out;
    stbi_write_png_to_func(pngWriteSink, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4);
    return out;
}

Bytes encodeRgbPng(const Bytes& rgb, std::int32_t width, std::int32_t height) {
    Bytes out;
    if (!encoderTakes(width, height, 3)) return out;
    if (rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) return out;
    stbi_write_png_to_func(pngWriteSink, &out, width, height, 3, rgb.data(), width * 3);
    return out;
}

Bytes encodeGreyPng(const Bytes& bytes, std::int32_t width, std::int32_t height) {
    Bytes out;
    if (!encoderTakes(width, height, 1)) return out;
    if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return out;
    stbi_write_png_to_func(pngWriteSink, &out, width, height, 1, bytes.data(), width);
    return out;
}

}  // namespace zelvarin
