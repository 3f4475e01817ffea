// Feeds arbitrary bytes to the readers of the loop evaluations' input
// files: the node-stream volume file of the green-time report and the
// configuration of the time-time diagram. A file that reads must keep the
// bounds the readers check; anything but that or a numbered error is a
// finding.

#include "platform/convert/keyword_scanner.h"
#include "signalcontrol/loop_results.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::signalcontrol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SchleifenNetLookup lookup;
  lookup.controllerExists = [](uint32_t c) { return c == 1; };
  lookup.signalGroupExists = [](uint32_t, uint32_t g) { return g >= 1 && g <= 4; };
  {
    Convert::CKeywordScanner scanner;
    scanner.SetReportErrors(false);
    scanner.InitText(text);
    Knotenstrombelastung volumes;
    const bool ok = lies_knotenstrombelastungsdatei(scanner, lookup, volumes);
    if (ok == scanner.Failed()) std::abort();
    if (ok && volumes.ptVolumes.size() > kLoopMaxEntries) std::abort();
    if (!ok && (scanner.Error().line < 1 || scanner.Error().column < 1)) std::abort();
  }
  {
    Convert::CKeywordScanner scanner;
    scanner.SetReportErrors(false);
    scanner.InitText(text);
    uint32_t controller = 0;
    std::vector<uint32_t> groups;
    const bool ok = lies_zeit_zeit_konfiguration(scanner, lookup, controller, groups);
    if (ok == scanner.Failed()) std::abort();
    if (ok && groups.size() > 4) std::abort();
  }
  return 0;
}
