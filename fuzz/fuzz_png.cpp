// PNG bytes through the decoder. A picture that decodes must be whole
// (width * height * 4 bytes), and encoding it again and decoding that must
// give the same pixels; bytes that do not decode must leave the target
// picture exactly as it was.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "raster/image.h"

using namespace zelvarin;

namespace {

// Pictures up to this many pixels also go through the encoder, which is much
// slower than the decoder.
constexpr std::int64_t kReencodePixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    Image image;
    image.width = 3;
    image.height = 1;
    image.channels = 2;
    image.pixels.assign(12, 7);
    const Image before = image;
    if (!decodePng(bytes, image)) {
        if (image.width != before.width || image.height != before.height || image.channels != before.channels ||
            image.pixels != before.pixels)
            fuzz::fuzzFail("a failed decode changed the picture");
        return 0;
    }
    if (image.width <= 0 || image.height <= 0) fuzz::fuzzFail("a decoded picture without rows or columns");
    if (image.channels < 1 || image.channels > 4) fuzz::fuzzFail("a decoded picture with a bad channel count");
    const std::int64_t pixels = std::int64_t{image.width} * image.height;
    if (pixels > kMaxDecodedPixels) fuzz::fuzzFail("a decoded picture above the pixel limit");
    if (image.pixels.size() != static_cast<std::size_t>(pixels) * 4) fuzz::fuzzFail("a decoded picture not whole");
    if (pixels > kReencodePixels) return 0;
    const Bytes encoded = encodePng(image);
    Image again;
    if (!decodePng(encoded, again)) fuzz::fuzzFail("a decoded picture encoded again does not decode");
    if (again.width != image.width || again.height != image.height || again.pixels != image.pixels)
        fuzz::fuzzFail("a decoded picture encoded again decodes to other pixels");
    return 0;
}
