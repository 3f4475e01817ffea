#pragma once
// The images the views draw with (fonts, lane textures, masks, icons),
// kept by the user-interface library as named resources, and the interface
// through which the views have them turned into pixel buffers.
//
// The library's resources are bytes under a name; the program installs
// the one object that decodes them (InitializeEmbeddedResourceInterface)
// while its main window starts, and the views ask it from then on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZUILogic {

// Makes `bytes` the resource `name` (replacing one of the same name).
void RegisterEmbeddedResource(const std::string& name, std::vector<uint8_t> bytes);
// The resource's bytes; none for an unknown name.
std::optional<std::vector<uint8_t>> GetEmbeddedResourceData(const std::string& name);

}  // namespace ZUILogic

// A font of the views: the widths of its glyphs relative to their cells.
class CGLFont {
 public:
  void FontCharWidth(const double* widths, int count) { widths_.assign(widths, widths + count); }
  const std::vector<double>& GetCharWidths() const { return widths_; }

 private:
  std::vector<double> widths_;
};

class CEmbeddedResourceInterface {
 public:
  virtual ~CEmbeddedResourceInterface() = default;
  // Each loader returns true when it produced an image; the buffer is the
  // caller's. A loader that fails leaves every output as it was.
  virtual bool LoadFontBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width, int32_t& height,
                              int32_t& glyphColumns, int32_t& glyphRows, CGLFont& font) = 0;
  virtual bool LoadAlphaBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width, int32_t& height,
                               std::array<double, 4>& laneColour) = 0;
  virtual bool LoadMaskBitmap(std::vector<uint8_t>& rgba, const std::string& name, int32_t& width,
                              int32_t& height) = 0;
  virtual bool LoadResourceBytes(std::vector<uint8_t>& bytes, const std::string& name) = 0;
};

// The views' decoder of the library's images; the caller gives it up to
// the views for the rest of the process. Null before it is installed.
void InitializeEmbeddedResourceInterface(CEmbeddedResourceInterface* resources);
CEmbeddedResourceInterface* GetEmbeddedResourceInterface();
