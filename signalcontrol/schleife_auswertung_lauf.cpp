/*
 * Evaluates a loop output file chosen by the user and writes the tables to a second file. The head
 * of the input is checked against the network through the callbacks of SchleifenLookupOf, and the
 * scanner that read it is handed on to AuswertungAwz.
 */
#include "signalcontrol/schleife_ergebnis.h"

#include "app/status_line.h"
#include "core/message_log.h"
#include "platform/convert/keyword_scanner.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/graveyard.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/makro_datei.h"

#include <fstream>

namespace zolvan::signalcontrol {

using Convert::CKeywordScanner;

// The callbacks hold the address of the network, not a copy, so the lookup must not be used after
// the network is gone. For an unknown controller they answer false, or 0.0 for the cycle time.
SchleifenNetLookup SchleifenLookupOf(const CNetwork& network) {
  const CNetwork* net = &network;
  auto controller = [net](uint32_t no) { return net->GetManager<CSignalController>().GetNoThrow(no); };
  SchleifenNetLookup lookup;
  lookup.controllerExists = [controller](uint32_t no) { return controller(no) != nullptr; };
  lookup.variableCycle = [controller](uint32_t no) {
    const CSignalController* sc = controller(no);
    return sc != nullptr && sc->variableCycle;
  };
  lookup.cycleTime = [controller](uint32_t no) {
    const CSignalController* sc = controller(no);
    return sc != nullptr ? sc->cycleTime : 0.0;
  };
  lookup.detectorRecordExists = [net](uint32_t number, uint32_t sc) { return MakroDetektorVorhanden(number, sc, *net); };
  lookup.signalGroupExists = [controller](uint32_t no, uint32_t group) {
    const CSignalController* sc = controller(no);
    return sc != nullptr && sc->GetSignalGroup(group) != nullptr;
  };
  return lookup;
}

bool auswertung_awz() {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return false;
  std::wstring loopFile;
  if (!Graveyard::FilenameDlg(Translator::GetTranslated(std::wstring(L"Bitte Schleifen-Ausgabedatei angeben")),
                              Translator::GetTranslated(std::wstring(L"Schleifen-Ausgabedatei (*.slo)|*.slo")), 12,
                              loopFile))
    return false;
  CKeywordScanner scanner;
  SchleifenKopf head;
  // The head is read only if the scanner could open the file. Either failure goes through
  // auswertung_abbrechen, whereas a cancelled dialog just returns false.
  if (!scanner.InitScanner(loopFile) || !lies_schleifen_kopf(scanner, SchleifenLookupOf(*network), head)) {
    auswertung_abbrechen();
    return false;
  }
  std::wstring resultFile;
  if (!Graveyard::FilenameDlg(Translator::GetTranslated(std::wstring(L"Bitte Auswertungsdatei angeben")),
                              Translator::GetTranslated(std::wstring(L"Auswertungsdatei (*.awz)|*.awz")), 6, resultFile))
    return false;
  // Opened only once the head is accepted and a name is chosen, because trunc empties an existing
  // file at once.
  std::ofstream file(ZUtils::WideToUtf8(resultFile), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  app::statusln_show_message(Translator::GetTranslated(std::wstring(L"Auswertung läuft")), 3);
  std::string tables;
  const bool ok = AuswertungAwz(scanner, head, tables);
  // Written whether or not ok is set, so after a failure the file holds the tables built up to
  // then; the closing note appears only on success.
  file << tables;
  file.close();
  if (ok) LogNote(Translator::GetTranslated(std::wstring(L"Die Auswertung ist fertig.")));
  return ok;
}

}  // namespace zolvan::signalcontrol
