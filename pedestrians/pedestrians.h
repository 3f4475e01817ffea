#pragma once
// pedestrians/pedestrians.h: the only pedestrian header other folders
// include. The per-step entry points of the pedestrian inputs, the
// pedestrian records and the external pedestrian model, and what other
// folders read of the running pedestrians.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CNetwork;
class CSection;

namespace zolvan::pedestrians {

// The pedestrians of every pedestrian input for the current interval. May
// set the abort flag.
void HandlePedestrianInputs(CNetwork& network);
// Moves the pedestrians outside the external model.
void MovePedestrians(CNetwork& network);
// Removes every pedestrian marked as finished.
void DoErasePedestrians(CNetwork& network);
// Advances the external pedestrian model of every level and ramp by one step.
void AdvancePedestrianModel(CNetwork& network);
// Every pedestrian's 3D-model (walking animation) state from its walking
// distance: 0 while it stands or without a 3D model, else the state its
// model shows (kernel::PedestrianModelState).
void UpdatePedestrianModelStates(CNetwork& network);

// The pedestrians in the network now (0 outside a run).
uint32_t GetPedestrianCount(const CNetwork& network);
// Their numbers, ascending.
std::vector<uint32_t> GetPedestrianNumbers(const CNetwork& network);
class CPedestrianSimData;
// The pedestrians of the run by ascending number (none outside a run).
std::vector<const CPedestrianSimData*> GetPedestrianRecords(const CNetwork& network);
// Removes a pedestrian of the running simulation; false when there is none
// with that number.
bool RemovePedestrian(CNetwork& network, uint32_t number);

// Wall time (s) of the passes of the pedestrian step over the run so far:
// reading the model instances' states (one thread), moving the pedestrians
// alongside one another (all threads), and finishing in order (one thread);
// and the most threads that took part in the second pass of a step.
struct PedestrianStepTimes {
  double models = 0.0;
  double alongside = 0.0;
  double inOrder = 0.0;
  int mostThreads = 0;
};
PedestrianStepTimes GetPedestrianStepTimes(const CNetwork& network);

}  // namespace zolvan::pedestrians

namespace zolvan::pedestrians {

// The names of the attributes a running pedestrian answers.
const std::vector<std::string>& PedestrianAttributeNames();
// Reads attribute `name` of pedestrian `number`: true with the value as
// text (empty when the pedestrian lacks it, e.g. its level on a ramp);
// false, with `error` set, when there is no such pedestrian or attribute.
bool GetPedestrianAttValue(const CNetwork& network, uint32_t number, const std::string& name, std::string& value,
                           std::string& error);
// Sets colour1 to colour4 (ARGB, a whole number); false with `error` when
// the pedestrian, the attribute or the value is not one.
bool SetPedestrianAttValue(CNetwork& network, uint32_t number, const std::string& name, const std::string& value,
                           std::string& error);

}  // namespace zolvan::pedestrians

namespace zolvan::pedestrians {

// The pedestrian OD matrix dialog driven by words (automation and the
// browser page), one run of the dialog per call:
//   show [INTERVAL]
//   setCell INTERVAL ORIGIN DESTINATION VOLUME|empty
//   addOrigin AREA, addDestination AREA
//   removeOrigins AREA..., removeDestinations AREA...
// Intervals count from 1. True when the command did what it says: `answer`
// then describes the matrix of the interval ("interval=I/N origins=A,B
// destinations=C,D A-C=VOLUME ..."); false with `error` and the network
// unchanged otherwise.
bool RunPedODMatrixCommand(CNetwork& network, const std::vector<std::string>& words, std::string& answer,
                           std::string& error);

}  // namespace zolvan::pedestrians

namespace zolvan::pedestrians {

// What the diagnostics of the main window draw of a running simulation's
// pedestrian side (all empty outside a run). World coordinates in metres.
struct DisplayPoint {
  double x = 0.0;
  double y = 0.0;
};
using DisplayRing = std::vector<DisplayPoint>;

// A partition of a level's walkable ground (level set, ramp 0) or a ramp's
// own (ramp set, level 0), in its display colour (ARGB): its outer
// boundaries and holes.
struct DisplayPartition {
  uint32_t id = 0;
  uint32_t level = 0;
  uint32_t ramp = 0;
  uint32_t colour = 0;
  std::vector<DisplayRing> rings;
};

// A ramp part labelled "Lvl A / Ramp B" with its area numbers in the
// level's model and the ramp's; halves are where standing and walking
// pedestrians keep apart on an escalator or moving walkway.
struct DisplayRampPart {
  uint32_t ramp = 0;
  bool half = false;
  std::string label;
  std::vector<DisplayRing> rings;
};

// A vertex of the route graph with its label ("7", "EA12", "QA13",
// "3 [BSL]" ...), where the label stands, its out-edges (target vertex,
// weight in m) and those of them that the pedestrians' paths take now
// (target vertex, ARGB: the shirt colour of the first pedestrian found on it).
struct DisplayRouteVertex {
  DisplayPoint point;
  DisplayPoint labelAt;
  std::string label;
  std::vector<std::pair<uint32_t, double>> edges;
  std::vector<std::pair<uint32_t, uint32_t>> paths;
};

// An entry area or queueing square before a transit vehicle's door; a
// queueing square with the middle of its edge nearest the door and that
// edge's vector.
struct DisplayStopArea {
  uint32_t stop = 0;
  uint32_t area = 0;
  bool queueing = false;
  bool inUse = false;
  DisplayRing ring;
  DisplayPoint edgeMidpoint;
  DisplayPoint edgeVector;
};

// A transit vehicle halted at a stop now, with its interior's ground where
// it serves pedestrians.
struct DisplayStopVehicle {
  uint32_t stop = 0;
  int32_t vehicle = 0;
  std::vector<DisplayRing> rings;
};

// A diagnostics grid of a partition's model instance: cells row by row from
// (x0, y0), NaN where a cell has no value.
struct DisplayGrid {
  uint32_t partition = 0;
  double x0 = 0.0;
  double y0 = 0.0;
  double cellSize = 0.0;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<float> values;
};

struct PedestrianDiagnostics {
  bool running = false;  // a run's pedestrian data exist
  std::vector<DisplayPartition> levelPartitions;
  std::vector<DisplayPartition> rampPartitions;
  std::vector<DisplayRampPart> rampParts;
  std::vector<DisplayRouteVertex> routeGraph;
  std::vector<DisplayStopArea> stopAreas;
  std::vector<DisplayStopVehicle> stopVehicles;
  std::vector<DisplayGrid> grids;
};

// Grids of more cells are shown coarser, every k-th cell each way.
inline constexpr int32_t kMaxDisplayGridCells = 20000;

// The pedestrian data of the running simulation for display, with the
// models' grid `gridType` (2 to 9 as the diagnostics menu names them; no
// grid for any other value) of every level partition.
PedestrianDiagnostics GetPedestrianDiagnostics(const CNetwork& network, int32_t gridType);

}  // namespace zolvan::pedestrians

namespace zolvan::pedestrians {

// The seam through which the run's walkable geometry asks the evaluations
// about measurement sections: a section is among the objects under a
// pedestrian only when the evaluation holds a record for it. The
// evaluations' measurement-area handler implements it and is entered in the
// run's pedestrian handlers (simdata/pedestrian_handler_set.h).
class ISectionRecords {
 public:
  virtual ~ISectionRecords() = default;
  virtual bool HoldsRecordFor(const CSection& section) const = 0;
};

}  // namespace zolvan::pedestrians
