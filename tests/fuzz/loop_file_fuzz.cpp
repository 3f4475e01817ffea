// Feeds arbitrary bytes to the reader of loop output files, once against a
// controller with a fixed 90 s cycle and once against one with variable
// cycle. A head that reads must keep the bounds the reader checks; the
// blocks behind it are read by the result tables' evaluation.
// Anything but a head or a numbered error is a finding: a crash, a sanitizer
// report, a hang or an exception.

#include "platform/convert/keyword_scanner.h"
#include "signalcontrol/loop_head.h"
#include "signalcontrol/loop_results.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::signalcontrol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool variable : {false, true}) {
    SchleifenNetLookup lookup;
    lookup.controllerExists = [](uint32_t c) { return c == 1; };
    lookup.variableCycle = [variable](uint32_t) { return variable; };
    lookup.cycleTime = [variable](uint32_t) { return variable ? 0.0 : 90.0; };
    lookup.detectorRecordExists = [](uint32_t n, uint32_t c) { return c == 0 ? n == 7 : n >= 1 && n <= 9; };
    lookup.signalGroupExists = [](uint32_t, uint32_t g) { return g >= 1 && g <= 4; };
    SchleifenKopf head;
    Convert::ScannerError error;
    if (!LiesSchleifenKopfText(text, lookup, head, &error, false)) {
      if (error.line < 1 || error.column < 1) std::abort();
      continue;
    }
    if (head.entries.size() != head.entryCount || head.entryCount > kLoopMaxEntries) std::abort();
    if (head.standing.size() > kLoopMaxListItems || head.running.size() > kLoopMaxListItems) std::abort();
    for (const SchleifenEintrag& e : head.entries) {
      if (e.to < e.from || e.approach.empty() || e.approach.size() > kLoopSlots || e.departure.empty() ||
          e.departure.size() > kLoopSlots)
        std::abort();
    }
    Convert::CKeywordScanner scanner;
    scanner.SetReportErrors(false);
    scanner.InitText(text);
    SchleifenKopf again;
    if (!lies_schleifen_kopf(scanner, lookup, again)) std::abort();
    std::string tables;
    if (!AuswertungAwz(scanner, again, tables) && !scanner.Failed())
      std::abort();
    // The same blocks read as signal states, for the green-time report and
    // the time-time diagram.
    for (const bool report : {true, false}) {
      Convert::CKeywordScanner blocks;
      blocks.SetReportErrors(false);
      blocks.InitText(text);
      SchleifenKopf third;
      if (!lies_schleifen_kopf(blocks, lookup, third)) std::abort();
      std::string out;
      bool ok = false;
      if (report) {
        Knotenstrombelastung volumes;
        volumes.controller = 1;
        volumes.ptVolumes.assign(third.entries.size(), 10);
        volumes.groups.resize(2);
        volumes.groups[0].number = 1;
        volumes.groups[1] = GruenzeitGruppe{2, 600, 1800, 30};
        ok = AuswertungAgz(blocks, third, volumes, variable, variable ? 0.0 : 90.0, out);
      } else {
        ok = AuswertungAzz(blocks, third, {1, 2, 3}, variable, variable ? 0.0 : 90.0, out);
      }
      if (!ok && !blocks.Failed()) std::abort();
    }
  }
  return 0;
}
