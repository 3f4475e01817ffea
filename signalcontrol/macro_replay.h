#pragma once
// The detector macro of the signal-control test run (run/test_run.h): the
// replay of a macro's requests as time-ordered switching events, the
// recording of the requests of every step into a macro file, and the state
// both share with the protocols.
//
// User-interface thread only.

#include "signalcontrol/detector_macro_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::signalcontrol {

// s, the tolerance of every comparison of a macro time with the clock.
inline constexpr double kMacroTimeToleranceS = 0.01;
inline constexpr const wchar_t* kFaultyMacroText = L"Makro wegen fehlerhafter Makrodatei abgebrochen!";

// A global network exists and its test run is active.
bool is_test_run_active();
bool is_macro_recording();
void set_macro_recording(bool on);
bool is_macro_replay_active();

// One switching event of a replayed macro.
struct MakroSchaltung {
  uint32_t controller = 0;  // 0 for PT telegrams
  uint32_t detector = 0;
  double time = 0.0;        // simulation s
  TplAnfTyp kind = simdata::kTplAnfNone;
  TOEVTelegramm telegram{};
};

// The replay and recording state the test run shares with the protocols.
struct MakroState {
  std::wstring fileName;  // the current macro file (also a recording's result)
  Makro macro;            // requests, comment, duration
  double endTime = 0.0;   // replay end, simulation s
  std::vector<MakroSchaltung> events;  // by time
  std::size_t cursor = 0;              // next event to apply
  bool replayActive = false;
  bool recording = false;
  std::wstring outputName;          // the recording's file while it runs ("m_o")
  std::FILE* output = nullptr;
};
MakroState& GetMakroState();

// The file name of the current network with `extension` instead of its own;
// empty when the network has no file name.
std::wstring BuildMacroFilename(const CNetwork& network, const std::wstring& extension);

// Turns the macro's requests into the time-ordered switching events.
bool berechne_makro_schaltungen();
bool makro_schaltung_einfuegen(uint32_t controller, uint32_t detector, TplAnfTyp kind,
                               const TOEVTelegramm* telegram, double time);
// Sets the requests of the events due at the clock.
void makro_schaltungen_ausfuehren(CNetwork& network);
// Writes the request changes of this step into the recording.
void makro_schreiben(CNetwork& network);
// The last lines and "DAUER" of the recording.
void komplettiere_makrodatei(CNetwork& network);
void loesche_makro_schaltungen(std::vector<MakroSchaltung>& events);

// Appends `line` to the recording, if one is open; an empty line is not written.
void WriteMacroRecordingLine(const std::string& line);

}  // namespace zolvan::signalcontrol
