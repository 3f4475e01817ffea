/*
 * Keeps one process-wide player callback and calls it with a detector's sound file, number and the
 * current simulation second when both a player and a file name exist.
 */
#include "signalcontrol/detector_sound.h"

#include "platform/netmodel/detector.h"
#include "simdata/simulation_clock.h"

#include <utility>

namespace zolvan::signalcontrol {
namespace {

DetectorSoundPlayer& installedPlayer() {
  // Built on first use, so installing a player works however early it is called.
  static DetectorSoundPlayer player;
  return player;
}

}  // namespace

DetectorSoundPlayer SetDetectorSoundPlayer(DetectorSoundPlayer player) {
  return std::exchange(installedPlayer(), std::move(player));
}

std::string get_detector_sound_file(const CDetector& detector) { return detector.soundFile; }

void PlayDetectorSound(const CDetector& detector) {
  const DetectorSoundPlayer& player = installedPlayer();
  if (!player || detector.soundFile.empty()) return;
  player(DetectorSound{get_detector_sound_file(detector), detector.GetNo(), run::SimulationSecond()});
}

}  // namespace zolvan::signalcontrol
