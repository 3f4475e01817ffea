/*
 * Turns a scenario description into a network file in XML, runs that file through the simulator
 * and gathers figures on how the pedestrians stood and walked. RunScenario() writes the text from
 * Scenario::Text() into a folder and hands the file to RunNetwork(), which can also run a network
 * file made elsewhere. In the callback it passes to the runner, RunNetwork() first lets
 * checkStep() update the one RunChecks of the run, then adds up the waiting arrivals, and last
 * calls the caller's own afterStep. Nothing is judged here: the checks only record counts,
 * extremes and the first fault as text, and the caller compares them with its limits.
 */
#include "pedestrian_scenario.h"

#include "kernel/step/clock.h"
#include "pedestrians/input_handler.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/zutils/leda_geometry.h"
#include "tests/common/network_file_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace zolvan::validation {
namespace {

namespace fs = std::filesystem;

// The outline is written flat: all its corners get the one height `z`, which Text() takes from the
// level the area or obstacle lies on.
void points(std::ostringstream& out, const Outline& outline, double z) {
  out << "      <points>\n";
  for (const Point2& p : outline) out << "        <point x=\"" << p.x << "\" y=\"" << p.y << "\" z=\"" << z << "\"/>\n";
  out << "      </points>\n";
}

// Number 0 stands for "none" and becomes an empty attribute, so an optional reference left unset
// does not point at an element numbered 0.
std::string ref(uint32_t number) { return number ? std::to_string(number) : std::string(); }

// Cells at least this size hold the centres for the distance check: every
// pair closer than the minimum distance, or whose bodies can touch, lies in
// one cell or two touching ones.
constexpr double kCheckCellM = 0.5;

// Half the extent of a body (`width` across its heading, `length` along
// it) in the direction that makes the angle (c, s) with its heading: the
// radius of the ellipse with those half axes.
double bodyRadius(double width, double length, double c, double s) {
  // (c, s) must be a unit vector. With width 0.4 and length 0.2, a is 0.1 and b 0.2: straight
  // ahead (1, 0) gives 0.02 / 0.2 = 0.1, half the length, and sideways (0, 1) gives 0.02 / 0.1 =
  // 0.2, half the width.
  const double a = 0.5 * length, b = 0.5 * width;
  return a * b / std::sqrt(b * b * c * c + a * a * s * s);
}

// Works in two passes: the first tests each pedestrian against ground, obstacles and walls and
// sorts the centres into square cells; the second compares pairs from neighbouring cells. The
// counters add up over steps, so one pedestrian off the ground for ten steps counts ten times,
// while the overlaps and the closest distance keep the worst value of the run.
void checkStep(CNetwork& network, RunChecks& checks) {
  const auto* handler = pedestrians::GetPedestrianHandler(network);
  if (!handler) return;
  const auto& all = handler->GetPedestrians();
  checks.maxPedestrians = std::max<int>(checks.maxPedestrians, static_cast<int>(all.size()));
  // Only the first fault's text is kept, since later ones often follow from it; the counters still
  // go up for the others.
  const auto fault = [&](const std::string& text) {
    if (checks.firstFault.empty()) checks.firstFault = text;
  };
  struct Centre {
    uint32_t number;
    CWorldPoint p;
    double hx, hy;  // the heading, unit (zero: a circle of the half width)
    double width, length;
    bool placed;  // beyond the first seconds of its life
    bool fresh;   // placed in the step before: where the model put it
  };
  const double now = run::SimulationSecond();
  double cell = kCheckCellM;
  // The cell grows to the widest body, or bodies side by side could touch across a whole cell. Two
  // bodies 0.6 m wide at x 0.49 and 1.05 overlap, yet with cells of 0.5 m they lie in cells 0 and
  // 2; with 0.6 m they lie in 0 and 1.
  for (const auto& [number, ped] : all) cell = std::max(cell, ped->GetWidth());
  std::unordered_map<int64_t, std::vector<Centre>> cells;
  // Folds both indices into one number: cell (2, 3) becomes 2,000,009. Two cells get different
  // keys as long as the j in use span less than 1,000,003, which at 0.5 m a cell is about 500 km.
  const auto key = [](int64_t i, int64_t j) { return i * 1'000'003 + j; };
  for (const auto& [number, ped] : all) {
    // Pedestrians inside a transit vehicle or not yet placed have no partition.
    const pedestrians::CPartition* partition = ped->GetCurrentPartition();
    const CWorldPoint& p = ped->GetPosition();
    if (partition && partition->GetGeometry() && !partition->GetGeometry()->IsPointInside(p.x, p.y)) {
      ++checks.offGround;
      fault("pedestrian " + std::to_string(number) + " outside its walkable ground at (" + std::to_string(p.x) +
            ", " + std::to_string(p.y) + ") at second " + std::to_string(run::SimulationSecond()));
    }
    // Runs before pedestrians without a partition are skipped, so it covers them too if they have
    // a level. Somebody both off the partition and inside an obstacle adds to offGround for each.
    for (const CPedestrianObstacle& obstacle : network.GetManager<CPedestrianObstacle>()) {
      if (ped->GetCurrentLevel() && obstacle.GetLevel() == ped->GetCurrentLevel() && obstacle.PointIsInside(p.x, p.y)) {
        ++checks.offGround;
        fault("pedestrian " + std::to_string(number) + " inside obstacle " + std::to_string(obstacle.GetNo()));
      }
    }
    // From here on a partition is needed: those without one take no part in the wall and pair
    // checks.
    if (!partition) continue;
    const bool placed = now - ped->GetEntryTime() >= kPlacementS;
    if (placed && partition->GetGeometry() && partition->GetGeometry()->IsPointInside(p.x, p.y)) {
      // SqrDist gives a squared distance, hence the root. A body 0.5 m wide with a squared
      // distance of 0.04 stands 0.2 m from the edge and reaches 0.25 - 0.2 = 0.05 m into it; one
      // that is clear gives a negative value. Half the width counts here whatever the heading.
      const double inWall = 0.5 * ped->GetWidth() - std::sqrt(partition->GetGeometry()->SqrDist(p.x, p.y));
      checks.wallOverlapM = std::max(checks.wallOverlapM, inWall);
    }
    const CWorldPoint h = ped->GetHeading();
    // The heading is scaled to length 1, as bodyRadius() needs. One too short to divide by becomes
    // (0, 0), which reach() takes as a circle.
    const double hl = std::hypot(h.x, h.y);
    // Rounded down rather than cut off: a cast alone would put x = -0.3 and x = 0.3 both into cell
    // 0, making that cell twice as wide as the others.
    const auto i = static_cast<int64_t>(std::floor(p.x / cell));
    const auto j = static_cast<int64_t>(std::floor(p.y / cell));
    // `fresh` holds for one step only: with steps of 0.1 s, somebody who entered at 12.0 is fresh
    // at 12.1 and no longer at 12.2. The tolerance absorbs rounding in the subtracted times.
    cells[key(i, j)].push_back(Centre{number, p, hl > 1e-9 ? h.x / hl : 0.0, hl > 1e-9 ? h.y / hl : 0.0,
                                      ped->GetWidth(), ped->GetLength(), placed,
                                      std::fabs(now - ped->GetEntryTime() - run::TimeStepLength()) < 1e-6});
  }
  // How far the body of `a` reaches towards the direction (ux, uy).
  const auto reach = [](const Centre& a, double ux, double uy) {
    if (a.hx == 0.0 && a.hy == 0.0) return 0.5 * a.width;
    // The dot product is the cosine and the cross product the sine of the angle between heading
    // and direction. With heading (0, 1) and direction (1, 0) they are 0 and -1, which gives half
    // the width; the sign does not matter, as bodyRadius() squares both.
    return bodyRadius(a.width, a.length, ux * a.hx + uy * a.hy, a.hx * uy - a.hy * ux);
  };
  for (const auto& entry : cells) {
    const std::vector<Centre>& here = entry.second;
    // The key is not taken apart again: the cell's indices come from its first centre, as all
    // centres in it share them. A cell is created by adding a centre, so front() exists.
    const int64_t i = static_cast<int64_t>(std::floor(here.front().p.x / cell));
    const int64_t j = static_cast<int64_t>(std::floor(here.front().p.y / cell));
    for (int64_t di = -1; di <= 1; ++di) {
      for (int64_t dj = -1; dj <= 1; ++dj) {
        const auto other = cells.find(key(i + di, j + dj));
        if (other == cells.end()) continue;
        for (const Centre& a : here) {
          for (const Centre& b : other->second) {
            // Neighbouring cells find each other from both sides, and a cell is its own neighbour.
            // Taking only the higher number as `b` counts a pair once and leaves out a pedestrian
            // paired with itself.
            if (b.number <= a.number) continue;
            const double d = (a.p - b.p).Length3D();
            // Pairs more than a neighbouring cell apart are not looked at, so this is the true
            // minimum only while it is no larger than a cell. The distance includes height, which
            // keeps people on floors above one another apart.
            checks.closestCentresM = std::min(checks.closestCentresM, d);
            // Bodies of one level (a stair's slope is walked at one height
            // at a time).
            // One just placed, as the model placed it (the simulator reads
            // that one step later): into nobody more than walking presses.
            if ((a.fresh || b.fresh) && std::fabs(a.p.z - b.p.z) < kSameLevelM) {
              double overlap = 1.0;  // on top of each other
              if (d > 1e-9) {
                const double ux = (b.p.x - a.p.x) / d, uy = (b.p.y - a.p.y) / d;
                // Measured along the line between the centres. Two bodies 0.5 wide and 0.3 long,
                // both heading along x and 0.45 m apart: side by side they overlap by 0.25 + 0.25
                // - 0.45 = 0.05 m, one behind the other they are 0.15 m clear and the value is
                // negative.
                overlap = reach(a, ux, uy) + reach(b, -ux, -uy) - d;
              }
              if (overlap > checks.placedOverlapM) {
                checks.placedOverlapM = overlap;
                checks.deepestPlaced = "pedestrians " + std::to_string(a.number) + " and " +
                                       std::to_string(b.number) + " placed " + std::to_string(overlap) +
                                       " m into each other at second " + std::to_string(now);
              }
            }
            // Both must be past their first seconds, so overlaps left from placing are kept out of
            // the walking figure. Coinciding centres have no direction between them and are left
            // to the distance test below.
            if (a.placed && b.placed && d > 1e-9 && std::fabs(a.p.z - b.p.z) < kSameLevelM) {
              const double ux = (b.p.x - a.p.x) / d, uy = (b.p.y - a.p.y) / d;
              const double overlap = reach(a, ux, uy) + reach(b, -ux, -uy) - d;
              if (overlap > checks.bodyOverlapM) {
                checks.bodyOverlapM = overlap;
                checks.deepestBodies = "pedestrians " + std::to_string(a.number) + " and " + std::to_string(b.number) +
                                       " overlap by " + std::to_string(overlap) + " m at (" + std::to_string(a.p.x) + ", " +
                                       std::to_string(a.p.y) + ", " + std::to_string(a.p.z) + ") at second " +
                                       std::to_string(now);
              }
            }
            // Applies to newcomers as well. The small margin keeps a pair standing exactly at the
            // minimum from being counted through rounding.
            if (d < kMinimumCentreDistanceM - 1e-9) {
              ++checks.tooClose;
              fault("pedestrians " + std::to_string(a.number) + " and " + std::to_string(b.number) + " " +
                    std::to_string(d) + " m apart at (" + std::to_string(a.p.x) + ", " + std::to_string(a.p.y) +
                    ", " + std::to_string(a.p.z) + ") at second " + std::to_string(run::SimulationSecond()));
            }
          }
        }
      }
    }
  }
}

}  // namespace

// The corners run anticlockwise if x0 < x1 and y0 < y1; the first one is not repeated at the end.
Outline Rectangle(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Elements refer to one another by number, so the numbers must agree across sections: there is one
// model, model distribution, pedestrian type, class and walking behaviour, all numbered 1, and the
// later sections name them so.
std::string Scenario::Text() const {
  std::ostringstream out;
  // The default of six digits would lose detail: a speed of 5.000001, as written for a
  // single-valued distribution below, would come out as 5.
  out.precision(10);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<network version=\"1\">\n";
  out << "  <simulation randSeed=\"" << seed << "\" simRes=\"" << stepsPerSecond << "\" simPeriod=\"" << periodS
      << "\" numRuns=\"1\" randSeedIncr=\"1\" useAllCores=\"false\" numCores=\"1\" startTm=\"0\" comment=\"" << name
      << "\" useMaxSimSpeed=\"true\"/>\n";
  out << "  <timeIntervalSets>\n    <timeIntervalSet no=\"5\" name=\"Pedestrian inputs\">\n      <timeInts>\n";
  // All inputs share one set of time intervals, made of the distinct starts of all of them, with 0
  // present even if no input names it. Inputs changing at 0 and 60 s give two intervals.
  std::vector<double> starts{0.0};
  for (const ScenarioInput& input : inputs)
    for (const InputInterval& interval : input.intervals)
      if (interval.fromS > 0.0 && std::find(starts.begin(), starts.end(), interval.fromS) == starts.end())
        starts.push_back(interval.fromS);
  // Intervals are referred to by their place in this list, so it must be in its final order before
  // the inputs are written.
  std::sort(starts.begin(), starts.end());
  for (double s : starts) out << "        <timeInterval start=\"" << s << "\"/>\n";
  out << "      </timeInts>\n    </timeIntervalSet>\n  </timeIntervalSets>\n";
  out << "  <models2D3D>\n    <model2D3D no=\"1\" name=\"Pedestrian\">\n      <segments>\n        <segment length=\""
      << bodyLengthM << "\" width=\"" << bodyWidthM
      << "\" height=\"1.75\" file3D=\"\" distA=\"0\" distB=\"0\" distC=\"0\" distD=\"0\" distE=\"0\" distF=\"0\"/>\n"
         "      </segments>\n    </model2D3D>\n  </models2D3D>\n";
  out << "  <model2D3DDistributions>\n    <model2D3DDistribution no=\"1\" name=\"Pedestrian\">\n      <elements>\n"
         "        <element model2D3D=\"1\" share=\"1\"/>\n      </elements>\n    </model2D3DDistribution>\n"
         "  </model2D3DDistributions>\n";
  out << "  <desSpeedDistributions>\n";
  for (const SpeedDistribution& s : speeds) {
    // A distribution with one speed, or with its bounds reversed, is widened by a millionth of a
    // km/h, so that its two points do not share an x while fx goes from 0 to 1.
    const double to = s.toKmh > s.fromKmh ? s.toKmh : s.fromKmh + 1e-6;
    out << "    <desSpeedDistribution no=\"" << s.number << "\" name=\"Walking\">\n      <points>\n"
        << "        <point x=\"" << s.fromKmh << "\" fx=\"0\"/>\n        <point x=\"" << to << "\" fx=\"1\"/>\n"
        << "      </points>\n    </desSpeedDistribution>\n";
  }
  out << "  </desSpeedDistributions>\n";
  // Optional sections are left out altogether when the scenario has nothing for them.
  if (!dwellTimes.empty()) {
    out << "  <timeDistributions>\n";
    for (const auto& [number, d] : dwellTimes)
      out << "    <timeDistribution no=\"" << number << "\" name=\"Dwell\" type=\"2\" mean=\"" << d.first
          << "\" stdDev=\"" << d.second << "\"/>\n";
    out << "  </timeDistributions>\n";
  }
  out << "  <levels>\n";
  for (const auto& [number, z] : levels)
    out << "    <level no=\"" << number << "\" name=\"Level " << number << "\" zCoord=\"" << z << "\"/>\n";
  out << "  </levels>\n";
  const WalkingBehaviour& w = walking;
  out << "  <walkingBehaviors>\n    <walkingBehavior no=\"1\" name=\"Walking\" tau=\"" << w.tau << "\" reactToN=\""
      << w.reactToN << "\" ASocIso=\"" << w.aIso << "\" BSocIso=\"" << w.bIso << "\" lambda=\"" << w.lambda
      << "\" ASocMean=\"" << w.aMean << "\" BSocMean=\"" << w.bMean << "\" VD=\"" << w.vd << "\" noise=\""
      << w.noise << "\" sidePref=\"" << w.sidePref << "\"/>\n  </walkingBehaviors>\n";
  out << "  <pedestrianTypes>\n    <pedestrianType no=\"1\" name=\"Adult\" model2D3DDistr=\"1\" lengthVariance=\"0\" "
         "widthVariance=\"0\" heightVariance=\"0\" walkingBehavior=\"1\"/>\n  </pedestrianTypes>\n";
  out << "  <pedestrianClasses>\n    <pedestrianClass no=\"1\" name=\"All\" pedTypes=\"1\" color=\"0\" "
         "useColor=\"false\"/>\n  </pedestrianClasses>\n";
  out << "  <pedestrianCompositions>\n";
  // Each speed distribution gets a composition of the same number, so an input's `composition` is
  // in effect the number of the speeds its pedestrians draw from.
  for (const SpeedDistribution& s : speeds)
    out << "    <pedestrianComposition no=\"" << s.number << "\" name=\"Walkers\">\n      <relFlows>\n"
        << "        <pedestrianCompositionRelativeFlow pedType=\"1\" desSpeedDistr=\"" << s.number
        << "\" relFlow=\"1\"/>\n      </relFlows>\n    </pedestrianComposition>\n";
  out << "  </pedestrianCompositions>\n";
  if (!behaviorTypes.empty()) {
    out << "  <areaBehaviorTypes>\n";
    for (const auto& [number, speed] : behaviorTypes)
      out << "    <areaBehaviorType no=\"" << number << "\" name=\"Behaviour " << number
          << "\">\n      <elements>\n        <areaBehaviorTypeElement pedClass=\"1\" timeInt=\"0\" "
             "walkingBehavior=\"1\" desSpeedDistr=\""
          << ref(speed) << "\"/>\n      </elements>\n    </areaBehaviorType>\n";
    out << "  </areaBehaviorTypes>\n";
  }
  // A level that the scenario does not list counts as height 0.
  const auto heightOf = [&](uint32_t level) {
    for (const auto& [number, z] : levels)
      if (number == level) return z;
    return 0.0;
  };
  out << "  <pedestrianAreas>\n";
  for (const ScenarioArea& a : areas) {
    out << "    <pedestrianArea no=\"" << a.number << "\" name=\"" << a.name << "\" level=\"" << a.level
        << "\" areaBehavType=\"" << ref(a.behaviorType) << "\" dwellTmDistr=\"" << ref(a.dwellDistribution)
        << "\" ptUsage=\"3\">\n";
    points(out, a.outline, heightOf(a.level));
    out << "    </pedestrianArea>\n";
  }
  out << "  </pedestrianAreas>\n";
  if (!obstacles.empty()) {
    out << "  <obstacles>\n";
    for (const ScenarioObstacle& o : obstacles) {
      out << "    <obstacle no=\"" << o.number << "\" name=\"Obstacle\" level=\"" << o.level << "\">\n";
      points(out, o.outline, heightOf(o.level));
      out << "    </obstacle>\n";
    }
    out << "  </obstacles>\n";
  }
  if (!ramps.empty()) {
    out << "  <ramps>\n";
    for (const ScenarioRamp& r : ramps)
      out << "    <ramp no=\"" << r.number << "\" name=\"" << r.name << "\" rampType=\"" << r.type
          << "\" startLevel=\"" << r.startLevel << "\" destLevel=\"" << r.destLevel << "\" startX=\"" << r.start.x
          << "\" startY=\"" << r.start.y << "\" destX=\"" << r.dest.x << "\" destY=\"" << r.dest.y << "\" width=\""
          << r.width << "\" overlapLength=\"1\" footprintBottom=\"2\" footprintTop=\"0\" halveFootprint=\"false\" "
          << "movementDirection=\"1\" speed=\"" << r.speedKmh
          << "\" flatLengthStart=\"0.8\" flatLengthDest=\"0.8\" sideInset=\"0.1\" sideMode=\"1\" stepDepth=\"0.4\" "
             "stepOffset1=\"0\" stepOffset2=\"0\" stepRise=\"0.2\" walkingShare=\""
          << r.walkingShare << "\" allowWalking=\"true\" areaBehavType=\"" << ref(r.behaviorType) << "\"/>\n";
    out << "  </ramps>\n";
  }
  out << "  <pedestrianInputs>\n";
  for (const ScenarioInput& input : inputs) {
    out << "    <pedestrianInput no=\"" << input.number << "\" name=\"Input\" area=\"" << input.area
        << "\">\n      <timeIntPedVols>\n";
    for (const InputInterval& interval : input.intervals) {
      // The exact comparison of doubles works because `starts` holds copies of these same values.
      // It holds 0 and the positive ones, so fromS must not be negative. With starts 0 and 60, an
      // interval from 60 is at index 1 and is written as number 2.
      const auto at = std::find(starts.begin(), starts.end(), interval.fromS);
      out << "        <timeIntPedVol timeInt=\"" << (at - starts.begin()) + 1 << "\" volume=\"" << interval.volume
          << "\" volType=\"1\" pedComp=\"" << input.composition << "\"/>\n";
    }
    out << "      </timeIntPedVols>\n    </pedestrianInput>\n";
  }
  out << "  </pedestrianInputs>\n";
  out << "  <pedestrianRoutingDecisionsStatic>\n";
  for (const ScenarioDecision& d : decisions) {
    out << "    <pedestrianRoutingDecisionStatic no=\"" << d.number << "\" name=\"\" area=\"" << d.area
        << "\" allPedTypes=\"true\" pedClasses=\"\">\n      <pedRoutSta>\n";
    // Route numbers start at 1 again in each decision.
    uint32_t routeNumber = 0;
    for (const ScenarioRoute& r : d.routes) {
      out << "        <pedestrianRouteStatic no=\"" << ++routeNumber << "\" name=\"\" destArea=\"" << ref(r.destArea)
          << "\" destRamp=\"" << ref(r.destRamp) << "\" relFlow=\"" << r.relFlow << "\"";
      // A route without intermediate points closes its element at once; otherwise the points go
      // inside it in the order of `via`.
      if (r.via.empty()) {
        out << "/>\n";
        continue;
      }
      out << ">\n          <intermediatePoints>\n";
      for (uint32_t area : r.via)
        out << "            <intermediatePoint area=\"" << area << "\" ramp=\"\" mode=\"1\" x=\"0\" y=\"0\"/>\n";
      out << "          </intermediatePoints>\n        </pedestrianRouteStatic>\n";
    }
    out << "      </pedRoutSta>\n    </pedestrianRoutingDecisionStatic>\n";
  }
  out << "  </pedestrianRoutingDecisionsStatic>\n</network>\n";
  return out.str();
}

TemporaryFolder::TemporaryFolder() {
  // mkdtemp() replaces the six X in the string itself, which is why it gets the writable buffer.
  // On failure it returns null and path_ stays empty.
  std::string folder = (fs::temp_directory_path() / "zolvan_validation_XXXXXX").string();
  if (::mkdtemp(folder.data())) path_ = folder;
}

TemporaryFolder::~TemporaryFolder() {
  // With an error code remove_all() reports a failed removal there instead of throwing, which in a
  // destructor would end the program. An empty path_ means no folder was made, so nothing is
  // removed.
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

RunChecks RunNetwork(const fs::path& file, int threads, int32_t periodS,
                     const std::function<void(double, const PedestrianMap&)>& afterStep) {
  RunChecks checks;
  testing::RunNetworkFile(file, threads, periodS, nullptr, [&](CNetwork& network) {
    ++checks.steps;
    checkStep(network, checks);
    // Summed afresh on each call: pendingAtInputs is overwritten and so ends as the value of the
    // last step, while mostPendingAtInputs keeps the peak. An input without a record adds nothing.
    uint32_t pending = 0;
    for (const CPedestrianInput& input : network.GetManager<CPedestrianInput>())
      if (const pedestrians::PedestrianInputSimData* record =
              pedestrians::CPedestrianInputSimDataHandlerImpl::Record(input))
        pending += record->arrivals.pendingCount;
    checks.pendingAtInputs = pending;
    checks.mostPendingAtInputs = std::max(checks.mostPendingAtInputs, pending);
    // Gives afterStep an empty map to read when the network has no pedestrian handler, so callers
    // need no case of their own for it.
    static const PedestrianMap none;
    const auto* handler = pedestrians::GetPedestrianHandler(network);
    if (afterStep) afterStep(run::SimulationSecond(), handler ? handler->GetPedestrians() : none);
  });
  return checks;
}

RunChecks RunScenario(const Scenario& scenario, const fs::path& folder, int threads,
                      const std::function<void(double, const PedestrianMap&)>& afterStep) {
  // The scenario's name becomes the file name, so it must be valid as one, and a second scenario
  // of that name in the same folder overwrites the first.
  const fs::path file = folder / (scenario.name + ".inpx");
  {
    // The inner block closes the stream before the run starts; otherwise the end of the text could
    // still be in its buffer when the file is read.
    std::ofstream out(file);
    out << scenario.Text();
  }
  return RunNetwork(file, threads, scenario.periodS, afterStep);
}

// Decided when compiling, and for the address sanitizer only. The __has_feature test is nested
// because a preprocessor that does not know it could not parse the call within the same condition.
bool UnderSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace zolvan::validation
