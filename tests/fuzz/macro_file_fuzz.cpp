// Feeds arbitrary bytes to the detector-macro reader against a small fixed
// network (controllers 1 and 2 with detectors 1 to 8, PT calling points 5
// and 7). A macro that reads must write back to a text that reads to the
// same requests. Any other outcome than a macro or a numbered error is a
// finding: a crash, a sanitizer report, a hang or an exception.

#include "platform/convert/keyword_scanner.h"
#include "signalcontrol/detector_macro_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::signalcontrol;
  MakroNetLookup lookup;
  lookup.controllerExists = [](uint32_t sc) { return sc == 1 || sc == 2; };
  lookup.detectorExists = [](uint32_t det, uint32_t sc) {
    return sc == 0 ? (det == 5 || det == 7) : det >= 1 && det <= 8;
  };
  Makro macro;
  Convert::ScannerError error;
  const bool ok = LiesMakroText(std::string_view(reinterpret_cast<const char*>(data), size), macro, lookup, &error,
                                false);
  if (!ok) {
    if (error.line < 1 || error.column < 1) std::abort();
    return 0;
  }
  Makro again;
  if (!LiesMakroText(MakroDateiText(macro.requests, macro.comment, macro.duration), again, lookup, nullptr, false))
    std::abort();
  if (again.requests.size() != macro.requests.size()) std::abort();
  for (std::size_t i = 0; i < macro.requests.size(); ++i) {
    const MakroAnf& a = macro.requests[i];
    const MakroAnf& b = again.requests[i];
    if (a.kind != b.kind || a.controller != b.controller || a.detector != b.detector || a.toCycle != b.toCycle)
      std::abort();
  }
  return 0;
}
