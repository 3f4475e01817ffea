/*
 * Turns a ZBMP resource held in memory into an RGBA image, or into a text saying why it was
 * refused. The three decoders share one path: readHeader checks the magic and the size, the
 * decoder makes sure the data are long enough, and only then does blank allocate the picture for
 * the alpha bytes to be written into. The image is stored as the last step, so a result holds
 * either an image or an error.
 */
#include "platform/ui/zbmp.h"

#include <cstring>

namespace ZUI {
namespace {

constexpr uint8_t kOpaque = 255;
constexpr int kBytesPerPixel = 4;
constexpr int kAlphaByte = 3;
constexpr std::size_t kTagOffset = 12;
constexpr std::size_t kSecondOffset = 16;
constexpr char kMagic[4] = {'Z', 'B', 'M', 'P'};
constexpr char kLaneTag[4] = {'L', 'A', 'N', 'E'};
constexpr double kColourScale = 255.0;

// Each byte is widened before the shift, because a plain uint8_t becomes an int and a top byte of
// 128 or more would reach its sign bit. The caller must ensure that four bytes exist at the
// offset.
uint32_t readU32(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

int32_t readI32(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<int32_t>(readU32(bytes, offset));
}

struct Header {
  int32_t width = 0;
  int32_t height = 0;
};

// The header's size and picture, or the reason to refuse it.
std::optional<Header> readHeader(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() < kZbmpHeaderSize) {
    error = "the resource is shorter than its 20-byte header";
    return std::nullopt;
  }
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = "the resource does not begin with \"ZBMP\"";
    return std::nullopt;
  }
  Header header{readI32(bytes, 8), readI32(bytes, 4)};
  if (header.width <= 0 || header.height <= 0) {
    error = "the bitmap has no pixels (width " + std::to_string(header.width) + ", height " +
            std::to_string(header.height) + ")";
    return std::nullopt;
  }
  // The product is taken in 64 bits: 65536 x 65536 is 2^32, which 32 bits cannot hold, and is
  // refused here.
  if (int64_t{header.width} * header.height > kMaxZbmpPixels) {
    error = "the bitmap of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
            " pixels is larger than any this program draws";
    return std::nullopt;
  }
  return header;
}

ZbmpImage blank(const Header& header) {
  ZbmpImage image;
  image.width = header.width;
  image.height = header.height;
  // All four channels start at 255, so the decoders write only alpha and the colour stays white.
  image.rgba.assign(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height) * kBytesPerPixel,
                    kOpaque);
  return image;
}

// Maps a data row to its flipped buffer row. With width 2 and height 3, data row 0 and column 1
// give buffer row 2 and byte (2 x 2 + 1) x 4 + 3 = 23, the last of 24.
uint8_t& alphaAt(ZbmpImage& image, int32_t dataRow, int32_t column) {
  const std::size_t row = static_cast<std::size_t>(image.height - 1 - dataRow);
  return image.rgba[(row * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(column)) * kBytesPerPixel +
                    kAlphaByte];
}

// Whether `width` x `height` alpha bytes follow `offset`; checked before
// anything is allocated, so a header that promises more than the data hold
// costs nothing.
bool hasAlphaData(const Header& header, std::span<const uint8_t> bytes, std::size_t offset, std::string& error) {
  const std::size_t needed = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
  // An offset past the end counts as 0 bytes; the bare subtraction would wrap to a huge number and
  // pass the test.
  const std::size_t available = offset > bytes.size() ? 0 : bytes.size() - offset;
  if (available >= needed) return true;
  error = "the alpha data end after " + std::to_string(available) + " of " + std::to_string(needed) + " bytes";
  return false;
}

void fillAlpha(ZbmpImage& image, std::span<const uint8_t> bytes, std::size_t offset) {
  for (int32_t r = 0; r < image.height; ++r)
    for (int32_t c = 0; c < image.width; ++c)
      alphaAt(image, r, c) = bytes[offset + static_cast<std::size_t>(r) * static_cast<std::size_t>(image.width) +
                                   static_cast<std::size_t>(c)];
}

}  // namespace

ZbmpResult DecodeMaskBitmap(std::span<const uint8_t> bytes) {
  ZbmpResult result;
  const std::optional<Header> header = readHeader(bytes, result.error);
  if (!header) return result;
  const std::size_t width = static_cast<std::size_t>(header->width);
  // With width 10 and height 3 a row takes 2 bytes and the rows start at bytes 0, 1 and 2, so 20 /
  // 8 + 2 = 4 bytes are needed.
  const std::size_t rowBytes = (width + 7) / 8;
  // The last row starts at ((height - 1) x width) / 8 and takes rowBytes.
  const std::size_t needed = (static_cast<std::size_t>(header->height - 1) * width) / 8 + rowBytes;
  const std::span<const uint8_t> data = bytes.subspan(kZbmpHeaderSize);
  if (data.size() < needed) {
    result.error = "the mask data end after " + std::to_string(data.size()) + " of " + std::to_string(needed) + " bytes";
    return result;
  }
  ZbmpImage image = blank(*header);
  for (int32_t r = 0; r < header->height; ++r) {
    const std::size_t start = (static_cast<std::size_t>(r) * width) / 8;
    for (std::size_t c = 0; c < width; ++c) {
      const bool set = (data[start + c / 8] >> (c % 8)) & 1u;
      alphaAt(image, r, static_cast<int32_t>(c)) = set ? kOpaque : 0;
    }
  }
  result.image = std::move(image);
  return result;
}

ZbmpResult DecodeAlphaBitmap(std::span<const uint8_t> bytes, std::array<double, 4>& laneColour) {
  ZbmpResult result;
  const std::optional<Header> header = readHeader(bytes, result.error);
  if (!header) return result;
  if (!hasAlphaData(*header, bytes, kZbmpHeaderSize, result.error)) return result;
  ZbmpImage image = blank(*header);
  fillAlpha(image, bytes, kZbmpHeaderSize);
  // Reached only once the alpha data are accepted, so a refused resource leaves laneColour
  // untouched. A colour byte of 51 gives 0.2.
  if (std::memcmp(bytes.data() + kTagOffset, kLaneTag, sizeof kLaneTag) == 0)
    for (std::size_t i = 0; i < laneColour.size(); ++i) laneColour[i] = bytes[kSecondOffset + i] / kColourScale;
  result.image = std::move(image);
  return result;
}

ZbmpFontResult DecodeFontBitmap(std::span<const uint8_t> bytes) {
  ZbmpFontResult result;
  const std::optional<Header> header = readHeader(bytes, result.error);
  if (!header) return result;
  result.glyphRows = readI32(bytes, kTagOffset);
  result.glyphColumns = readI32(bytes, kSecondOffset);
  if (result.glyphRows <= 0 || result.glyphColumns <= 0) {
    result.error = "the font has no glyphs";
    return result;
  }
  // A width of 64 with 16 glyph columns gives cells of 4 pixels, and a width byte of 3 then
  // becomes 0.75. More columns than pixels round down to 0, which could not serve as the divisor
  // below.
  const int32_t cellWidth = header->width / result.glyphColumns;
  if (cellWidth <= 0) {
    result.error = "the font's cells are less than one pixel wide";
    return result;
  }
  // Two large counts would overflow int32_t, hence 64 bits. Comparing the product with the bytes
  // present comes before reserve, so a false count cannot cause a large allocation.
  const int64_t glyphs = int64_t{result.glyphRows} * result.glyphColumns;
  if (glyphs > static_cast<int64_t>(bytes.size() - kZbmpHeaderSize)) {
    result.error = "the font's glyph widths end early";
    return result;
  }
  result.relativeWidths.reserve(static_cast<std::size_t>(glyphs));
  for (int64_t g = 0; g < glyphs; ++g)
    result.relativeWidths.push_back(bytes[kZbmpHeaderSize + static_cast<std::size_t>(g)] / static_cast<double>(cellWidth));
  const std::size_t atlas = kZbmpHeaderSize + static_cast<std::size_t>(glyphs);
  if (!hasAlphaData(*header, bytes, atlas, result.error)) {
    // The widths were read before the atlas was checked; a refused font keeps none.
    result.relativeWidths.clear();
    return result;
  }
  ZbmpImage image = blank(*header);
  fillAlpha(image, bytes, atlas);
  result.image = std::move(image);
  return result;
}

}  // namespace ZUI
