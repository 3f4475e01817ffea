// Feeds arbitrary bytes to the three bitmap decoders of the views' image
// resources. Any outcome but an image of the promised size or a refusal
// with a reason is a finding: a crash, a sanitizer report, a hang, an
// exception, or a buffer that does not hold width x height pixels.

#include "platform/ui/zbmp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void check(const ZUI::ZbmpResult& result) {
  if (!result.image) {
    if (result.error.empty()) std::abort();
    return;
  }
  const ZUI::ZbmpImage& image = *result.image;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  check(ZUI::DecodeMaskBitmap(bytes));
  std::array<double, 4> colour{-1.0, -1.0, -1.0, -1.0};
  check(ZUI::DecodeAlphaBitmap(bytes, colour));
  const ZUI::ZbmpFontResult font = ZUI::DecodeFontBitmap(bytes);
  check(font);
  if (font.image && font.relativeWidths.size() != static_cast<std::size_t>(font.glyphRows) * font.glyphColumns)
    std::abort();
  return 0;
}
