// Feeds arbitrary bytes to the DXF drawing reader as the contents of a CAD
// drawing, then walks the line work of every layer as the CAD import does.
// Any outcome but a read or a refusal with its message is a finding: a
// crash, a sanitizer report, a hang or an exception.

#include "platform/cadreader/dxf_reader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  ZOLVANDWG::DxfDrawing drawing;
  std::string error;
  if (!ZOLVANDWG::ReadDxf(in, drawing, error)) return 0;
  double sum = 0.0;
  for (const ZOLVANDWG::DxfLine& line : drawing.lines)
    for (const ZOLVANDWG::DxfPoint& p : line.points) sum += p.x + p.y;
  for (const ZOLVANDWG::DxfDropped& dropped : drawing.dropped) sum += static_cast<double>(dropped.why.size());
  return sum == 12345.678 ? 0 : 0;
}
