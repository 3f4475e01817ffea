#pragma once
// The signal-times history of a signal controller: for each of its last
// 5000 controller steps the cycle second, the state of every signal group,
// and a display state for each of its detector ports and for every PT
// calling point of the network. The controller pass records one step just
// before the controller is computed; a run start empties the history, and it
// stays after the run so that it can still be looked at.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CNetwork;
class CSignalController;
class CSignalGroup;
class CWTTConfiguration;

namespace zolvan::simdata {
class TSDMDet;
}

namespace zolvan::signalcontrol {

inline constexpr int32_t kSignalTimesSteps = 5000;

// The display state of a detector port or PT calling point in one step
// ("tDetZustand"): 0 nothing recorded; 1 and 4 free; 2 and 3 occupied;
// 5 and 6 a vehicle front and rear end within the step's interval.
enum tDetZustand : int32_t {
  kDetNothing = 0,
  kDetFree = 1,
  kDetOccupied = 2,
  kDetOccupiedFront = 3,
  kDetFreeRear = 4,
  kDetOccupiedPassed = 5,
  kDetFreePassed = 6,
};

// One row of the history: one value per ring position.
using SignalTimesRow = std::array<int32_t, kSignalTimesSteps>;

// The colours a value row shows in one step (kWTTNoColour: none).
struct SignalTimesColours {
  uint32_t fill = 4711;
  uint32_t line = 4711;
  uint32_t border = 4711;
  bool operator==(const SignalTimesColours&) const = default;
};
using SignalTimesColourRow = std::array<SignalTimesColours, kSignalTimesSteps>;

// The history of a row of controller values: which configuration and
// number it asks the controller for.
struct SignalTimesValueRow {
  int32_t typeCode = 0;
  uint32_t number = 0;
  const CWTTConfiguration* config = nullptr;
  std::unique_ptr<SignalTimesColourRow> colours;
};

// The signal-times data of one controller ("tagSZPDaten").
struct tagSZPDaten {
  tagSZPDaten(const CSignalController& sc, const CNetwork& net);

  void* window = nullptr;     // the open signal-times window, null when none
  int32_t visibleRows = -1;   // window layout caches, -1 = recompute
  int32_t visibleSteps = -1;
  int16_t legendWidth = -1;
  int16_t writeIndex = 0;     // ring position of the next record
  int16_t recordedCount = 0;  // largest write index reached, 0 .. 4999
  int16_t vScrollWidth = -1;
  int16_t hScrollHeight = -1;
  float lastRecordTime = 0.0f;  // simulation s of the last record
  std::vector<float> cycleSeconds;  // per ring position; -1 = empty
  int32_t switchingFrequency = 1;   // at the last record
  // Signal groups in the controller's order, detector and PT ports ascending.
  std::vector<std::pair<const CSignalGroup*, std::unique_ptr<SignalTimesRow>>> groups;
  std::map<uint32_t, std::unique_ptr<SignalTimesRow>> detectors;
  std::map<uint32_t, std::unique_ptr<SignalTimesRow>> ptCallingPoints;
  // By position in the controller's signal-times table configuration.
  std::map<std::size_t, SignalTimesValueRow> values;
  const CSignalController* controller;
  const CNetwork* network;
};

// Builds the rows of the controller's groups, detector ports, the
// network's PT calling points and the value rows of its signal-times table
// configuration, all in their initial state; the cycle
// seconds and the ring position stay. With `keepRows` the rows of groups
// and ports that are still there keep what they hold (a run start after
// detectors were added or removed).
void BuildSignalTimesHistories(tagSZPDaten& data, bool keepRows = false);
// Empties the history (not the rows) at a run start.
void ResetSignalTimesHistory(tagSZPDaten& data);
// Records the current step; nothing when the clock equals the last record time.
void RecordSignalTimesStep(tagSZPDaten& data);
tDetZustand GetDetectorDisplayState(const CSignalController& controller, uint32_t port);
tDetZustand GetPTCallingPointDisplayState(const CSignalController& controller, uint32_t port);

// The detector record (port, controller) of the global network's run;
// controller 0 for PT calling points. Null outside a run or when none.
simdata::TSDMDet* FindRunDetectorState(uint32_t port, uint32_t controller);

// The ring position of the step `back` steps before the newest (0 = newest).
int32_t SignalTimesRingIndex(const tagSZPDaten& data, int32_t back);

}  // namespace zolvan::signalcontrol
