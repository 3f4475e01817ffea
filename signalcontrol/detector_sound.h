#pragma once
// Detector sounds: a detector that names a sound file is heard when a
// vehicle's front reaches it (one sound per detector and step with a front
// end) and, at a public-transport calling point, once per telegram. The
// run hands each sound to the player installed here and never waits for
// it; the program itself has no sound output, so without a player (the
// browser front end installs one) every detector is silent.
//
// Everything here runs on the thread that steps the run, between the
// vehicles' moves and the controllers' switching.

#include <cstdint>
#include <functional>
#include <string>

class CDetector;

namespace zolvan::signalcontrol {

// One sound the run asks to be played.
struct DetectorSound {
  std::string file;       // the detector's sound file, as the detector names it
  uint32_t detector = 0;  // the detector's number
  double second = 0.0;    // simulation s of the step that detected the vehicle
};

using DetectorSoundPlayer = std::function<void(const DetectorSound&)>;

// Installs `player` (empty: none) and returns the one installed before. The
// player must return at once: the step waits for it.
DetectorSoundPlayer SetDetectorSoundPlayer(DetectorSoundPlayer player);

// A copy of the detector's sound file name; empty when it has none.
std::string get_detector_sound_file(const CDetector& detector);

// Hands the detector's sound to the player when the detector has a sound
// file and a player is installed; does nothing otherwise.
void PlayDetectorSound(const CDetector& detector);

}  // namespace zolvan::signalcontrol
