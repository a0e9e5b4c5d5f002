#pragma once
// Province rasters to and from pictures in each game's colour coding, the
// other pictures drawn from a raster, and lookups by position.
//
// A raster is passed as its pixel vector (one id per pixel, row-major, top
// row first), width and height. Both codings keep 24 bits of an id. A
// raster whose pixel count is not width * height draws as the empty picture
// (width 0, height 0, channels 3). Pictures drawn here are opaque, channels 3.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "raster/image.h"

namespace zelvarin {

// Open Doctrines provinces.png: id = R << 16 | G << 8 | B. Alpha is ignored.
// Throws std::length_error for a negative size.
std::vector<std::uint32_t> rasterFromRgbImage(const Image& image);
// GD5 id_map.png: id = R | G << 8 | B << 16. Alpha is ignored.
std::vector<std::uint32_t> rasterFromIdMapImage(const Image& image);

// PNG file bytes decoded straight into a raster in each coding: the ids
// rasterFromRgbImage / rasterFromIdMapImage give for the decoded picture,
// without an RGBA picture in between. False, with `raster` left as it was,
// for every file decodePng refuses.
bool decodeRgbRaster(const Bytes& png, Raster& raster);
bool decodeIdMapRaster(const Bytes& png, Raster& raster);

Image rgbImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height);
Image idMapImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height);

// Grey 40 for unpainted and sea pixels, 200 for the rest.
Image landSeaImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                             const std::set<std::uint32_t>& sea);

// Each pixel in the 0xRRGGBB colour mapped to its id, else in `fallback`
// (id 0 is looked up like any other id).
Image colorImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           const std::map<std::uint32_t, std::uint32_t>& colors, std::uint32_t fallback);

// The same pictures as packed RGB rows (three bytes a pixel), the form the
// PNG encoder takes an opaque picture in, drawn into `rgb`: it is resized to
// width * height * 3 bytes, or emptied for an inconsistent raster. A writer
// that encodes several pictures in turn passes them all one buffer, so the
// pages of a large picture are taken from the system once and no RGBA copy
// is made.
void rgbRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                       Bytes& rgb);
void idMapRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                         Bytes& rgb);
void landSeaRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           const std::set<std::uint32_t>& sea, Bytes& rgb);
void colorRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                         const std::map<std::uint32_t, std::uint32_t>& colors, std::uint32_t fallback, Bytes& rgb);

// Equirectangular: the pixel nearest to a longitude (-180..180, left to
// right) and latitude (90..-90, top to bottom), clamped into the raster.
void lonLatToPixel(std::int32_t width, std::int32_t height, std::int32_t& x, std::int32_t& y, double lon,
                   double lat);
// The longitude and latitude of a pixel's top-left corner.
void pixelToLonLat(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double& lon,
                   double& lat);

// The id at (x, y); 0 outside the raster or beyond a short pixel vector.
std::uint32_t rasterIdAt(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                         std::int32_t x, std::int32_t y);

}  // namespace zelvarin
