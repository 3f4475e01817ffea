#pragma once
// The loop configuration of the test bench: the head of a loop output file
// ("*.slo"). It names the loop controller, the settling time and the length
// of the evaluation window, the detectors and PT calling points held
// requested in every step, and up to four PT vehicles ("entries") with the
// range of their intervention times, their approach and departure
// detectors, the signal groups that release them and their running times.

#include "simdata/detector_sim_data.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Convert {
class CKeywordScanner;
struct ScannerError;
}

namespace zolvan::signalcontrol {

inline constexpr uint32_t kLoopLastSecond = 999;
inline constexpr uint32_t kLoopMaxEntries = 4;
inline constexpr uint32_t kLoopMaxListItems = 96;
inline constexpr std::size_t kLoopSlots = 5;

// A detector, or a PT calling point sending its telegram ("SchleifenElement").
struct SchleifenElement {
  uint32_t number = 0;
  std::optional<simdata::TOEVTelegramm> telegram;
};

struct SchleifenSlot {
  SchleifenElement item;
  uint32_t offset = 0;  // approach: steps after the arrival; departure: s after it
};

// One PT vehicle of the loop test ("SchleifenEintrag").
struct SchleifenEintrag {
  uint32_t from = 0;  // intervention times, cycle seconds of the loop controller
  uint32_t to = 0;
  std::vector<SchleifenSlot> approach;   // 1 to 5
  std::vector<SchleifenSlot> departure;  // 1 to 5
  uint32_t firstSignalGroup = 0;
  uint32_t secondSignalGroup = 0;  // 0: none
  uint32_t toStopLine = 0;         // steps from the arrival to the stop line
  uint32_t toDeparture = 0;        // steps from the stop line to the departure
  uint32_t spare = 0;
};

struct SchleifenKopf {
  uint32_t controller = 0;
  uint32_t start = 0;     // settling time, s
  uint32_t duration = 0;  // evaluation window with variable cycle, s; 0 when not given
  uint32_t cycles = 1;    // evaluation window with fixed cycle
  uint32_t entryCount = 0;
  std::vector<SchleifenElement> standing;
  std::vector<SchleifenElement> running;
  std::vector<SchleifenEintrag> entries;
};

// What the reader asks of the network and the run.
struct SchleifenNetLookup {
  std::function<bool(uint32_t controller)> controllerExists;
  // The controller's program reports its cycle second.
  std::function<bool(uint32_t controller)> variableCycle;
  // Its cycle time, s (0: none).
  std::function<double(uint32_t controller)> cycleTime;
  // A detector record for (number, controller); controller 0 for calling points.
  std::function<bool(uint32_t number, uint32_t controller)> detectorRecordExists;
  std::function<bool(uint32_t controller, uint32_t group)> signalGroupExists;
};

// `value` as an unsigned whole number when above 0, else as a signed one
// (the fraction cut).
std::string zahl_als_text(double value);

// Reads the head from the scanner. With `previous`, the controller and the
// entry count must be the ones read before (semantic error 35).
bool lies_schleifen_kopf(Convert::CKeywordScanner& scanner, const SchleifenNetLookup& lookup, SchleifenKopf& head,
                         const SchleifenKopf* previous = nullptr);
// The same on a text.
bool LiesSchleifenKopfText(std::string_view text, const SchleifenNetLookup& lookup, SchleifenKopf& head,
                           Convert::ScannerError* error = nullptr, bool reportErrors = true);
// One item; its number, 0 after a scanner failure.
uint32_t lies_schleifen_element(Convert::CKeywordScanner& scanner, SchleifenElement& item);

}  // namespace zolvan::signalcontrol
