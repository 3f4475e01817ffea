#pragma once
// Detector macros: scripted detector requests of a test run (which detector
// or PT calling point of which controller is requested, how, and at which
// cycle and cycle second) held as a list of MakroAnf and stored in macro
// files ("*.m_i"). The reader checks the numbers against a network; its
// text part takes the checks as functions, so it can be driven without one.

#include "simdata/detector_sim_data.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CNetworkBase;

namespace Convert {
class CKeywordScanner;
struct ScannerError;
}

namespace zolvan::signalcontrol {

using simdata::TOEVTelegramm;
using simdata::TplAnfTyp;

// The file-dialog filter and title of macro files.
inline constexpr const wchar_t* kMakroFilter = L"Makrodatei (*.m_i)|*.m_i";
inline constexpr const wchar_t* kMakroTitle = L"Bitte Makrodatei angeben";

// One request.
struct MakroAnf {
  uint32_t controller = 0;  // "LSA"
  uint32_t detector = 0;    // or the PT calling point for kind 4
  uint32_t fromCycle = 1;
  double fromSecond = 1.0;
  uint32_t toCycle = 1;     // the instant of a single pulse or telegram
  double toSecond = 1.0;
  TplAnfTyp kind = simdata::kTplAnfNone;
  TOEVTelegramm telegram{};  // kind 4 only
};

// A macro: its requests in file order, its comment and duration (s).
struct Makro {
  std::vector<MakroAnf> requests;
  std::wstring comment;
  double duration = 0.0;
};

// What the reader asks of the network.
struct MakroNetLookup {
  std::function<bool(uint32_t controller)> controllerExists;
  // A detector `number` of `controller`, or with controller 0 a PT calling point.
  std::function<bool(uint32_t number, uint32_t controller)> detectorExists;
};
MakroNetLookup LookupOf(const CNetworkBase& network);

// True when the network has a detector `number` of controller `controller`,
// or, for controller 0, a PT calling point `number`.
bool MakroDetektorVorhanden(uint32_t number, uint32_t controller, const CNetworkBase& network);

// Reads macro file `fileName` and appends its requests to `macro`, setting
// comment and duration. True only when the whole file was read; after a
// failure the requests read so far stay in the list and the scanner's
// numbered error has been posted (and is in `error` when given).
bool LiesMakroDatei(const std::wstring& fileName, Makro& macro, const CNetworkBase& network,
                    Convert::ScannerError* error = nullptr);
// The same on a text.
bool LiesMakroText(std::string_view text, Makro& macro, const MakroNetLookup& lookup,
                   Convert::ScannerError* error = nullptr, bool reportErrors = true);
bool LiesMakro(Convert::CKeywordScanner& scanner, Makro& macro, const MakroNetLookup& lookup);

// Writes `macro` to `fileName`; an empty name is asked for first and kept.
// The file is written beside and renamed over the old one, so a failed
// write leaves the old file. False when cancelled or not written.
bool SchreibeMakroDatei(std::wstring& fileName, const std::vector<MakroAnf>& requests, const std::wstring& comment,
                        double duration);
// The whole macro file as text.
std::string MakroDateiText(const std::vector<MakroAnf>& requests, const std::wstring& comment, double duration);
// The "KOMMENTAR" line that begins every macro file.
std::string MakroKommentarZeile(const std::wstring& comment);
// One request line; empty (with an inconsistency report) for a kind
// outside 1 to 4.
std::string MakroZeile(uint32_t controller, uint32_t detector, uint32_t fromCycle, double fromSecond,
                       uint32_t toCycle, double toSecond, const TOEVTelegramm* telegram, TplAnfTyp kind);
void SchreibeMakroZeile(std::FILE* file, uint32_t controller, uint32_t detector, uint32_t fromCycle,
                        double fromSecond, uint32_t toCycle, double toSecond, const TOEVTelegramm* telegram,
                        TplAnfTyp kind);
// The file keyword of kinds 1 to 4; "" with an inconsistency report otherwise.
const char* MakroAnforderungTypString(TplAnfTyp kind);

// List operations.
void MakroAnfEinfuegen(std::vector<MakroAnf>& requests, std::size_t before, const MakroAnf& request);
void MakroAnfAnhaengen(std::vector<MakroAnf>& requests, const MakroAnf& request);
void loesche_makro_anforderungen(std::vector<MakroAnf>& requests);

}  // namespace zolvan::signalcontrol
