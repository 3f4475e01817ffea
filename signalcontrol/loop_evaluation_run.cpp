/*
 * Takes three evaluations of a loop output file from the file dialogs to the written result. Each
 * run gets the global network, asks for its input files, reads the head of the loop file and hands
 * the same scanner on to the evaluation, which reads the blocks right behind the head. The two
 * runs with a second input file read that one first, because the loop file is then checked against
 * it. The result file is opened before the evaluation starts, and its text is written even if a
 * block turns out faulty. Cancelling a dialog ends a run with false and no warning.
 */
#include "signalcontrol/loop_results.h"

#include "services/status_text.h"
#include "core/message_log.h"
#include "platform/convert/keyword_scanner.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/graveyard.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/detector_macro_file.h"

#include <fstream>

namespace zolvan::signalcontrol {

using Convert::CKeywordScanner;

// The returned functions hold a pointer to `network`, not a copy, so the lookup must not outlive
// it. The controller queries answer an unknown number with false or 0.0 instead of following a
// null pointer.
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
  // The number comes first and the controller second, the reverse of signalGroupExists below;
  // controller 0 is passed for calling points.
  lookup.detectorRecordExists = [net](uint32_t number, uint32_t sc) { return MakroDetektorVorhanden(number, sc, *net); };
  lookup.signalGroupExists = [controller](uint32_t no, uint32_t group) {
    const CSignalController* sc = controller(no);
    return sc != nullptr && sc->GetSignalGroup(group) != nullptr;
  };
  return lookup;
}

namespace {

// Asks for a file; true with its name.
bool choose(const wchar_t* title, const wchar_t* filter, int mode, std::wstring& file) {
  return Graveyard::FilenameDlg(Translator::GetTranslated(std::wstring(title)),
                                Translator::GetTranslated(std::wstring(filter)), mode, file);
}

// Reads an input file with `read`; a faulty one gets `warning`.
template <class Read>
bool readInput(const wchar_t* title, const wchar_t* filter, const wchar_t* warning, Read read) {
  std::wstring file;
  if (!choose(title, filter, 12, file)) return false;
  // The scanner ends with this call, so `read` has to store what it finds in variables of the
  // caller.
  CKeywordScanner scanner;
  // `read` runs only after a successful InitScanner. A file that fails there and one with faulty
  // content end in the same warning.
  if (scanner.InitScanner(file) && read(scanner)) return true;
  LogWarning(Translator::GetTranslated(std::wstring(warning)));
  return false;
}

// The loop output file's head, for the controller and entry count of the
// input file read before (semantic error 35 otherwise).
bool openLoopFile(CKeywordScanner& scanner, const CNetwork& network, SchleifenKopf& head,
                  const SchleifenKopf* previous) {
  // The scanner belongs to the caller because its position is still needed after the return: the
  // evaluation continues from the end of the head.
  std::wstring loopFile;
  if (!choose(L"Bitte Schleifen-Ausgabedatei angeben", L"Schleifen-Ausgabedatei (*.slo)|*.slo", 12, loopFile))
    return false;
  if (scanner.InitScanner(loopFile) && lies_schleifen_kopf(scanner, SchleifenLookupOf(network), head, previous))
    return true;
  auswertung_abbrechen();
  return false;
}

// Asks for the result file, runs `evaluate` and writes what it made (also
// after a faulty block: the tables so far stay).
template <class Evaluate>
bool writeResult(const wchar_t* filter, int mode, Evaluate evaluate) {
  std::wstring resultFile;
  if (!choose(L"Bitte Auswertungsdatei angeben", filter, mode, resultFile)) return false;
  // An existing file is emptied here, before `evaluate` runs. If that fails at the first block,
  // the old content is gone all the same.
  std::ofstream file(ZUtils::WideToUtf8(resultFile), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  app::statusln_show_message(Translator::GetTranslated(std::wstring(L"Auswertung läuft")), 3);
  std::string text;
  // `evaluate` fills `text` as far as it gets; `ok` decides about the closing note and the return
  // value, not about writing the text.
  const bool ok = evaluate(text);
  file << text;
  file.close();
  if (ok) LogNote(Translator::GetTranslated(std::wstring(L"Die Auswertung ist fertig.")));
  return ok;
}

// Null for an unknown number; the callers test for it before they read the cycle data.
const CSignalController* controllerOf(const CNetwork& network, uint32_t no) {
  return network.GetManager<CSignalController>().GetNoThrow(no);
}

}  // namespace

bool auswertung_agz() {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return false;
  Knotenstrombelastung volumes;
  if (!readInput(L"Bitte Knotenstrombelastungsdatei angeben", L"Knotenstrombelastungsdatei (*.bel)|*.bel",
                 L"Auswertung wegen fehlerhafter Knotenstrombelastungsdatei abgebrochen!",
                 [&](CKeywordScanner& s) { return lies_knotenstrombelastungsdatei(s, SchleifenLookupOf(*network), volumes); }))
    return false;
  // lies_schleifen_kopf compares just these two fields, so the rest of `previous` can keep its
  // defaults.
  SchleifenKopf previous;
  previous.controller = volumes.controller;
  previous.entryCount = static_cast<uint32_t>(volumes.ptVolumes.size());
  CKeywordScanner scanner;
  SchleifenKopf head;
  if (!openLoopFile(scanner, *network, head, &previous)) return false;
  const CSignalController* sc = controllerOf(*network, head.controller);
  if (sc == nullptr) return false;
  // The lambda holds scanner, head and volumes by reference, which works because writeResult calls
  // it before returning. AuswertungAgz changes `volumes` as well, as the green times are summed up
  // in its groups.
  return writeResult(L"Auswertungsdatei (*.agz)|*.agz", 2, [&](std::string& text) {
    return AuswertungAgz(scanner, head, volumes, sc->variableCycle, sc->cycleTime, text);
  });
}

bool auswertung_azz() {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return false;
  uint32_t controller = 0;
  std::vector<uint32_t> groups;
  if (!readInput(L"Bitte Konfigurationsdatei für das Zeit-Zeit-Diagramm angeben",
                 L"Konfigurationsdatei (*.zzd)|*.zzd",
                 L"Auswertung wegen fehlerhafter Konfigurationsdatei für das Zeit-Zeit-Diagramm abgebrochen!",
                 [&](CKeywordScanner& s) { return lies_zeit_zeit_konfiguration(s, SchleifenLookupOf(*network), controller, groups); }))
    return false;
  CKeywordScanner scanner;
  SchleifenKopf head;
  // The configuration file has no entry count. A `previous` with count 0 would make the reader
  // refuse a head with entries, so none is passed and the controllers are compared here instead.
  if (!openLoopFile(scanner, *network, head, nullptr)) return false;
  if (head.controller != controller) {
    // The diagram's groups belong to the controller of its configuration.
    scanner.SemantischerFehler(35);
    auswertung_abbrechen();
    return false;
  }
  const CSignalController* sc = controllerOf(*network, head.controller);
  if (sc == nullptr) return false;
  return writeResult(L"Auswertungsdatei (*.azz)|*.azz", 12, [&](std::string& text) {
    return AuswertungAzz(scanner, head, groups, sc->variableCycle, sc->cycleTime, text);
  });
}

// Needs no cycle data of the controller, as the tables come from the result values in the blocks
// alone; the network serves for checking the head.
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
  // Without a second input file there is nothing to compare the head with, so `previous` keeps its
  // null default.
  if (!scanner.InitScanner(loopFile) || !lies_schleifen_kopf(scanner, SchleifenLookupOf(*network), head)) {
    auswertung_abbrechen();
    return false;
  }
  std::wstring resultFile;
  if (!Graveyard::FilenameDlg(Translator::GetTranslated(std::wstring(L"Bitte Auswertungsdatei angeben")),
                              Translator::GetTranslated(std::wstring(L"Auswertungsdatei (*.awz)|*.awz")), 6, resultFile))
    return false;
  std::ofstream file(ZUtils::WideToUtf8(resultFile), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  app::statusln_show_message(Translator::GetTranslated(std::wstring(L"Auswertung läuft")), 3);
  std::string tables;
  const bool ok = AuswertungAwz(scanner, head, tables);
  file << tables;
  file.close();
  if (ok) LogNote(Translator::GetTranslated(std::wstring(L"Die Auswertung ist fertig.")));
  return ok;
}

}  // namespace zolvan::signalcontrol
