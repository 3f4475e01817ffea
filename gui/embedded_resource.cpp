/*
 * Fetches a named resource and, for the three bitmap loaders, passes its bytes to the matching
 * decoder; raw bytes skip that step. The loaders share two helpers that log why nothing came back.
 * They write to the caller's arguments only after the fetch and the decode have succeeded, so a
 * false result leaves them as they were.
 */
#include "gui/embedded_resource.h"

#include "core/message_log.h"
#include "platform/ui/zbmp.h"
#include "platform/zutils/text_conversion.h"

#include <optional>

namespace ZUI {
namespace {

// An empty resource counts as a missing one, so a caller that gets a value has at least one byte
// to decode.
std::optional<std::vector<uint8_t>> resource(const std::string& name) {
  std::optional<std::vector<uint8_t>> bytes = ZUILogic::GetEmbeddedResourceData(name);
  if (!bytes || bytes->empty())
    LogWarning(L"The image resource \"%s\" does not exist.", ZUtils::Utf8ToWide(name));
  return bytes && !bytes->empty() ? bytes : std::nullopt;
}

// The result is false in every case, which lets a loader log the decoder's reason and fail in one
// return statement.
bool refused(const std::string& name, const std::string& reason) {
  LogWarning(L"The image resource \"%s\" cannot be used: %s", ZUtils::Utf8ToWide(name), ZUtils::Utf8ToWide(reason));
  return false;
}

}  // namespace

bool CEmbeddedResource::LoadFontBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width,
                                       int32_t& height, int32_t& glyphColumns, int32_t& glyphRows, CGLFont& font) {
  const std::optional<std::vector<uint8_t>> bytes = resource(name);
  if (!bytes) return false;
  ZbmpFontResult decoded = DecodeFontBitmap(*bytes);
  if (!decoded.image) return refused(name, decoded.error);
  // The font is changed only here, after the decode check, so a malformed bitmap leaves its
  // character widths alone.
  font.FontCharWidth(decoded.relativeWidths.data(), static_cast<int>(decoded.relativeWidths.size()));
  width = decoded.image->width;
  height = decoded.image->height;
  glyphColumns = decoded.glyphColumns;
  glyphRows = decoded.glyphRows;
  rgba = std::move(decoded.image->rgba);
  return true;
}

bool CEmbeddedResource::LoadAlphaBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width,
                                        int32_t& height, std::array<double, 4>& laneColour) {
  const std::optional<std::vector<uint8_t>> bytes = resource(name);
  if (!bytes) return false;
  // The decoder works on a copy of the colour; the caller's value is replaced below only when an
  // image came out.
  std::array<double, 4> colour = laneColour;
  ZbmpResult decoded = DecodeAlphaBitmap(*bytes, colour);
  if (!decoded.image) return refused(name, decoded.error);
  laneColour = colour;
  width = decoded.image->width;
  height = decoded.image->height;
  rgba = std::move(decoded.image->rgba);
  return true;
}

bool CEmbeddedResource::LoadMaskBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width,
                                       int32_t& height) {
  const std::optional<std::vector<uint8_t>> bytes = resource(name);
  if (!bytes) return false;
  ZbmpResult decoded = DecodeMaskBitmap(*bytes);
  if (!decoded.image) return refused(name, decoded.error);
  width = decoded.image->width;
  height = decoded.image->height;
  rgba = std::move(decoded.image->rgba);
  return true;
}

bool CEmbeddedResource::LoadResourceBytes(std::vector<uint8_t>& bytes, const std::string& name) {
  std::optional<std::vector<uint8_t>> data = resource(name);
  if (!data) return false;
  bytes = std::move(*data);
  return true;
}

}  // namespace ZUI

namespace zolvan::gui {
void InstallEmbeddedResource() { InitializeEmbeddedResourceInterface(new ZUI::CEmbeddedResource()); }
}  // namespace zolvan::gui
