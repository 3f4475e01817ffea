// Feeds arbitrary bytes to the pedestrian trajectory reader as the contents
// of a trajectory XML file. Any outcome but a parse or a refusal is a
// finding: a crash, a sanitizer report, a hang or an exception.

#include "exchange/hermes_import.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolvan::exchange::CXmlHermesContentHandler handler;
  zolvan::exchange::ParseHermesXml(reinterpret_cast<const char*>(data), size, handler);
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  handler.GetBounds(minX, minY, maxX, maxY);
  return 0;
}
