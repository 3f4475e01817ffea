#pragma once
// The choice of the signal windows (Evaluation, Windows, Signal Times Table
// and SC Detector Record) played as its user: in the dialog the signal
// controllers whose windows are shown are chosen, and whether the windows
// name signal groups and detectors by number or by name, and OK pressed;
// the windows then open or close to match, as after a user's choice.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zolvan::gui {

struct SignalWindowChoice {
  bool protocolWindows = false;  // the controller and detector protocol windows, else the signal-times tables
  std::optional<std::vector<uint32_t>> controllers;  // chosen; none: as the dialog offers (all)
  std::optional<bool> groupNumbers;                  // none: as the dialog offers
  std::optional<bool> detectorNumbers;
};

// Plays the dialog of the global network; empty when it was confirmed,
// else why not (no controller in the network, a controller not in it).
std::string PlaySignalWindowSelection(const SignalWindowChoice& choice);

}  // namespace zolvan::gui
