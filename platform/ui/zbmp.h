#pragma once
// The bitmap resource format of the user-interface library ("ZBMP"): the
// fonts, lane textures and masks the views draw with. All integers are
// 32-bit little-endian:
//
//   0   "ZBMP"
//   4   height (rows)
//   8   width (columns)
//   12  fonts: glyph rows; alpha bitmaps: optionally the tag "LANE"
//   16  fonts: glyph columns; alpha bitmaps after "LANE": four colour bytes
//   20  the data
//
// Data: an alpha bitmap holds one alpha byte per pixel, row after row; a
// mask one bit per pixel, least significant bit first, row r starting at
// byte (r x width) / 8 and taking ceil(width / 8) bytes; a font first one
// width byte per glyph (glyph rows x glyph columns, in glyph order), then
// its atlas as an alpha bitmap of glyph columns x glyph rows cells.
//
// Decoding gives an RGBA buffer of width x height pixels whose colour bytes
// are all 255 and whose alpha comes from the data, with the rows turned
// upside down (data row r becomes buffer row height - 1 - r), as textures
// are drawn from the bottom row up.
//
// Bad input is refused with a reason, never read past its end: a wrong
// magic, a width or height of 0 or below, a picture larger than
// kMaxZbmpPixels, data shorter than the header promises.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ZUI {

inline constexpr std::size_t kZbmpHeaderSize = 20;
// 64 Mpixel (256 MiB of RGBA): far beyond any texture the views use.
inline constexpr int64_t kMaxZbmpPixels = int64_t{1} << 26;

struct ZbmpImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4 bytes
};

struct ZbmpResult {
  std::optional<ZbmpImage> image;  // none when refused
  std::string error;               // why it was refused
};

ZbmpResult DecodeMaskBitmap(std::span<const uint8_t> bytes);

// `laneColour` receives the four colour bytes divided by 255 when the tag
// "LANE" is present and is left as it was otherwise.
ZbmpResult DecodeAlphaBitmap(std::span<const uint8_t> bytes, std::array<double, 4>& laneColour);

struct ZbmpFontResult : ZbmpResult {
  int32_t glyphColumns = 0;
  int32_t glyphRows = 0;
  // Per glyph, its width byte divided by the cell width (width / glyph
  // columns, rounded down).
  std::vector<double> relativeWidths;
};

// Refused also when glyph rows x glyph columns is 0 or a cell would be
// less than one pixel wide.
ZbmpFontResult DecodeFontBitmap(std::span<const uint8_t> bytes);

}  // namespace ZUI
