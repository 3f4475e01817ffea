// The bitmap resources of the views ("ZBMP"): header, row order, masks,
// alpha bitmaps with and without a lane colour, fonts, and refusals.
#include "platform/ui/zbmp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds the 20 bytes before the data: the magic, height, width, the tag field and one more field
// of four bytes. The tag is written ahead of the argument called second. Numbers are
// little-endian, so a height of 2 becomes 02 00 00 00.
std::vector<uint8_t> header(int32_t height, int32_t width, const std::string& tag = {},
                            std::vector<uint8_t> second = {0, 0, 0, 0}) {
  std::vector<uint8_t> bytes = {'Z', 'B', 'M', 'P'};
  // The cast to unsigned makes the shift well defined for negative sizes; -1 comes out as four
  // bytes of FF.
  for (int32_t value : {height, width})
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
  std::vector<uint8_t> third(4, 0);
  // A short tag is padded with zeros and a longer one is cut after four bytes.
  for (std::size_t i = 0; i < tag.size() && i < 4; ++i) third[i] = static_cast<uint8_t>(tag[i]);
  bytes.insert(bytes.end(), third.begin(), third.end());
  bytes.insert(bytes.end(), second.begin(), second.end());
  return bytes;
}

std::vector<uint8_t> with(std::vector<uint8_t> bytes, const std::vector<uint8_t>& data) {
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Four bytes per pixel, alpha last. Row 1, column 2 of an image 3 wide is byte (1 * 3 + 2) * 4 + 3
// = 23.
uint8_t alpha(const ZUI::ZbmpImage& image, int row, int column) {
  return image.rgba[(static_cast<std::size_t>(row) * image.width + column) * 4 + 3];
}

// A mask holds one bit per pixel, so 16 columns take two bytes per row. A set bit is opaque.
TEST(Zbmp, MaskRowsAreTurnedUpsideDown) {
  const ZUI::ZbmpResult result = ZUI::DecodeMaskBitmap(with(header(2, 16), {0xFF, 0x00, 0x00, 0xFF}));
  ASSERT_TRUE(result.image) << result.error;
  const ZUI::ZbmpImage& image = *result.image;
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 2);
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    // Data row 0 is buffer row 1: opaque in 0-7; data row 1 is row 0: opaque in 8-15.
    EXPECT_EQ(alpha(image, 1, c), c < 8 ? 255 : 0);
    EXPECT_EQ(alpha(image, 0, c), c < 8 ? 0 : 255);
    // The colour is white even where the pixel is transparent; only alpha carries the mask.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(image.rgba[static_cast<std::size_t>(c) * 4 + k], 255);
  }
}

TEST(Zbmp, AlphaBitmapsTakeTheLaneColourOnlyWithTheTag) {
  std::array<double, 4> colour{0.5, 0.5, 0.5, 0.5};
  const ZUI::ZbmpResult plain = ZUI::DecodeAlphaBitmap(with(header(2, 3), {1, 2, 3, 4, 5, 6}), colour);
  ASSERT_TRUE(plain.image) << plain.error;
  EXPECT_EQ(colour, (std::array<double, 4>{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(alpha(*plain.image, 1, 0), 1);  // data row 0 at the bottom
  // Data row 1 is 4, 5, 6 and ends up on top, so its last value stands in row 0, column 2.
  EXPECT_EQ(alpha(*plain.image, 0, 2), 6);
  const ZUI::ZbmpResult lane =
      ZUI::DecodeAlphaBitmap(with(header(2, 3, "LANE", {255, 0, 51, 102}), {1, 2, 3, 4, 5, 6}), colour);
  ASSERT_TRUE(lane.image) << lane.error;
  // The four bytes are divided by 255: 51 / 255 = 0.2 and 102 / 255 = 0.4.
  EXPECT_EQ(colour, (std::array<double, 4>{1.0, 0.0, 0.2, 0.4}));
}

// The tag field gives 1 glyph row and the next field 2 columns. The widths 2 and 1 come first in
// the data, and divided by the cell width of 2 they give 1.0 and 0.5. The pixels start after them,
// with 9.
TEST(Zbmp, FontsGiveGlyphWidthsRelativeToTheirCells) {
  // Two glyph columns in a picture 5 wide: cells of 2 pixels.
  const ZUI::ZbmpFontResult font =
      ZUI::DecodeFontBitmap(with(header(1, 5, std::string("\x01\0\0\0", 4), {2, 0, 0, 0}), {2, 1, 9, 8, 7, 6, 5}));
  ASSERT_TRUE(font.image) << font.error;
  EXPECT_EQ(font.glyphRows, 1);
  EXPECT_EQ(font.glyphColumns, 2);
  EXPECT_EQ(font.relativeWidths, (std::vector<double>{1.0, 0.5}));
  EXPECT_EQ(alpha(*font.image, 0, 0), 9);
}

TEST(Zbmp, BadResourcesAreRefusedWithAReason) {
  struct Row {
    const char* why;
    std::vector<uint8_t> bytes;
  };
  // Valid apart from its first byte, so the magic alone can cause the refusal.
  std::vector<uint8_t> wrongMagic = with(header(1, 8), {0xFF});
  wrongMagic[0] = 'X';
  const Row rows[] = {
      {"empty", {}},
      {"shorter than the header", {'Z', 'B', 'M', 'P', 1}},
      {"wrong magic", wrongMagic},
      {"zero width", with(header(1, 0), {0xFF})},
      {"zero height", with(header(0, 8), {0xFF})},
      {"negative size", with(header(-1, 8), {0xFF})},
      {"huge size promised by a short file", with(header(0x7FFFFFFF, 0x7FFFFFFF), {0xFF})},
      {"data cut short", with(header(4, 16), {0xFF, 0xFF})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::array<double, 4> colour{};
    // The font result is cast to the common result type so that all three decoders fit in one list
    // and must meet the same checks.
    for (const ZUI::ZbmpResult& result :
         {ZUI::DecodeMaskBitmap(row.bytes), ZUI::DecodeAlphaBitmap(row.bytes, colour),
          static_cast<ZUI::ZbmpResult>(ZUI::DecodeFontBitmap(row.bytes))}) {
      EXPECT_FALSE(result.image);
      EXPECT_FALSE(result.error.empty());
    }
  }
  // A font without glyphs, or with cells narrower than a pixel.
  EXPECT_FALSE(ZUI::DecodeFontBitmap(with(header(1, 4), {1, 2, 3, 4})).image);
  // Four columns in a picture 1 wide would give cells of 1 / 4 = 0 whole pixels.
  EXPECT_FALSE(
      ZUI::DecodeFontBitmap(with(header(1, 1, std::string("\x01\0\0\0", 4), {4, 0, 0, 0}), {1, 1, 1, 1, 1})).image);
}

}  // namespace
