#pragma once
// ZUI::CEmbeddedResource: turns the user-interface library's bitmap
// resources (the "ZBMP" format: fonts, lane textures, masks) into the RGBA
// buffers the views make their textures from. A resource that is missing or
// malformed yields no image and a warning naming it.

#include "platform/ui/embedded_resources.h"

namespace ZUI {

class CEmbeddedResource final : public CEmbeddedResourceInterface {
 public:
  bool LoadFontBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width, int32_t& height,
                      int32_t& glyphColumns, int32_t& glyphRows, CGLFont& font) override;
  bool LoadAlphaBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width, int32_t& height,
                       std::array<double, 4>& laneColour) override;
  bool LoadMaskBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width, int32_t& height) override;
  bool LoadResourceBytes(std::vector<uint8_t>& bytes, const std::string& name) override;
};

}  // namespace ZUI

namespace zolvan::gui {
// Installs a CEmbeddedResource for the views (the main window's late
// initialisation); a later call replaces it.
void InstallEmbeddedResource();
}  // namespace zolvan::gui
