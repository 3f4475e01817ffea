#pragma once
// Small pedestrian networks built in code for the validation runs: levels,
// areas, obstacles, ramps, inputs and static routes written as a network
// file into a temporary folder, then run through the program's own run
// set-up and time step. After every step the run checks that nobody stands
// outside the walkable ground of its partition or inside an obstacle, and
// that no two pedestrians of one level come closer than the model's minimum
// distance of their centres.

#include "pedestrians/pedestrian_handler.h"
#include "platform/netmodel/world_point.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::pedestrians {
class CPedestrianSimData;
}

namespace zolvan::validation {

struct Point2 {
  double x = 0.0;
  double y = 0.0;
};

using Outline = std::vector<Point2>;

Outline Rectangle(double x0, double y0, double x1, double y1);

struct ScenarioArea {
  uint32_t number = 0;
  std::string name;
  uint32_t level = 1;
  Outline outline;
  uint32_t dwellDistribution = 0;  // a time distribution, 0 none
  uint32_t behaviorType = 0;       // an area behaviour type, 0 none
};

struct ScenarioObstacle {
  uint32_t number = 0;
  uint32_t level = 1;
  Outline outline;
};

// A stairway (or escalator) from the middle of its start edge to the middle
// of its destination edge.
struct ScenarioRamp {
  uint32_t number = 0;
  std::string name;
  int32_t type = 1;  // 1 stairway, 2 escalator
  uint32_t startLevel = 1;
  uint32_t destLevel = 2;
  Point2 start;
  Point2 dest;
  double width = 2.0;
  uint32_t behaviorType = 0;  // an area behaviour type, 0 none
  double speedKmh = 1.8;      // escalators: horizontal speed of the band
  double walkingShare = 0.5;  // escalators: who walks on the band
};

// One time interval of an input: from `fromS` on, `volume` pedestrians per
// hour (exactly as many, spread evenly).
struct InputInterval {
  double fromS = 0.0;
  double volume = 0.0;
};

struct ScenarioInput {
  uint32_t number = 0;
  uint32_t area = 0;
  std::vector<InputInterval> intervals;
  uint32_t composition = 1;
};

// A route of a static decision: to an area or a ramp, over intermediate
// areas (walked to in order; one with a dwell distribution is waited in).
struct ScenarioRoute {
  uint32_t destArea = 0;
  uint32_t destRamp = 0;
  double relFlow = 1.0;
  std::vector<uint32_t> via;
};

// A route straight to an area.
inline ScenarioRoute RouteTo(uint32_t area) {
  ScenarioRoute r;
  r.destArea = area;
  return r;
}

struct ScenarioDecision {
  uint32_t number = 0;
  uint32_t area = 0;
  std::vector<ScenarioRoute> routes;
};

// Desired speeds uniform between two values (km/h); equal values give one
// speed.
struct SpeedDistribution {
  uint32_t number = 1;
  double fromKmh = 0.0;
  double toKmh = 0.0;
};

// The walking behaviour's parameters, with the network file's defaults.
struct WalkingBehaviour {
  double tau = 0.4;
  int32_t reactToN = 8;
  double aIso = 2.72;
  double bIso = 0.2;
  double lambda = 0.176;
  double aMean = 0.4;
  double bMean = 2.8;
  double vd = 3.0;
  double noise = 1.2;
  int32_t sidePref = 1;  // 1 none, 2 right, 3 left
};

struct Scenario {
  std::string name = "validation";
  int32_t seed = 42;
  int32_t stepsPerSecond = 10;
  int32_t periodS = 600;
  std::vector<std::pair<uint32_t, double>> levels{{1, 0.0}};  // number, height (m)
  double bodyLengthM = 0.3;
  double bodyWidthM = 0.5;
  // Desired speeds of walkers; a second composition walks at distribution
  // 1 too (inputs choose by composition number).
  std::vector<SpeedDistribution> speeds{{1, 4.0, 5.648}};
  // Area behaviour types: number -> desired-speed distribution (0 none).
  std::map<uint32_t, uint32_t> behaviorTypes;
  std::map<uint32_t, std::pair<double, double>> dwellTimes;  // number -> mean, deviation (s)
  WalkingBehaviour walking;
  std::vector<ScenarioArea> areas;
  std::vector<ScenarioObstacle> obstacles;
  std::vector<ScenarioRamp> ramps;
  std::vector<ScenarioInput> inputs;
  std::vector<ScenarioDecision> decisions;

  // The network file's text.
  std::string Text() const;
};

// A temporary folder that removes itself.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What the checks after every step found.
struct RunChecks {
  int steps = 0;
  double closestCentresM = 1e9;  // over all steps, pedestrians of one level
  int tooClose = 0;              // pairs closer than the minimum distance, summed over steps
  int offGround = 0;             // pedestrians outside their partition or in an obstacle
  std::string firstFault;        // the first of those, described
  int maxPedestrians = 0;
  // Bodies as ellipses of their width and length along their heading, each
  // from kPlacementS after it entered (the simulator places new pedestrians
  // where the input puts them): the deepest one body reaches into another
  // (the sum of their radii on the line between the centres less the
  // distance), and the deepest a body's half width reaches beyond the
  // walkable ground's edge, in m (negative: never touched).
  double bodyOverlapM = -1e9;
  std::string deepestBodies;  // where the deepest body overlap was
  double wallOverlapM = -1e9;
  // The deepest a body reaches into another where the model placed it
  // (read a step after it entered: nobody may be placed into another, and
  // no more than walking presses bodies in one step), and where.
  double placedOverlapM = -1e9;
  std::string deepestPlaced;
  // Arrivals due at the pedestrian inputs but not placed (latent demand):
  // at the last step, and the most at any step.
  uint32_t pendingAtInputs = 0;
  uint32_t mostPendingAtInputs = 0;
};

// Bodies may press this far into walls and into each other (clothes and
// shoulders give). The body check starts this long after a pedestrian
// entered.
inline constexpr double kToleratedBodyOverlapM = 0.05;
inline constexpr double kPlacementS = 2.0;
// Two centres closer in height than this stand on one level.
inline constexpr double kSameLevelM = 0.5;

// The model's hard limit on the distance of two centres (m).
inline constexpr double kMinimumCentreDistanceM = 0.2;

using PedestrianMap = pedestrians::PedestriansByNumber;

// Writes the scenario into `folder`, runs it for its period on `threads`
// threads with the checks, calling `afterStep` (simulation second, the
// pedestrians) after every step; returns the checks' findings.
RunChecks RunScenario(const Scenario& scenario, const std::filesystem::path& folder, int threads,
                      const std::function<void(double, const PedestrianMap&)>& afterStep);

// The same for a network file of its own.
RunChecks RunNetwork(const std::filesystem::path& file, int threads, int32_t periodS,
                     const std::function<void(double, const PedestrianMap&)>& afterStep);

// Whether the program runs under the address sanitizer (whole runs take
// several times longer there).
bool UnderSanitizers();

}  // namespace zolvan::validation
