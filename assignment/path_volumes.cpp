/*
 * Records what each path carried, how long its vehicles took and what it cost, and condenses this
 * into convergence measures. Arriving vehicles are counted out and timed; at interval and run
 * boundaries the current counts move into the "previous" fields, where later readers look for
 * them. Costs are evaluated one vehicle-type set at a time through the path's single cost field,
 * so each set's result has to be stored before the next is computed. The duality gap combines
 * stored evaluations with the previous interval's counts, so both must be up to date before it is
 * asked for.
 */
#include "assignment/path_volumes.h"

#include "platform/msgbus/message_bus.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "wege";
constexpr double kLargest = std::numeric_limits<double>::max();

// One flag for the whole process, not one per PathSets object.
bool g_pathVolumesFromFile = false;

bool checkIndexTable(const char* signature) {
  if (HasVehicleTypeIndexTable()) return true;
  ZUtils::PostAssertWithMessage("no vehicle-type index table", kModule, __LINE__, signature);
  return false;
}

// Hands out modifiable paths even from a const PathSets, because constness does not reach through
// the pointers that All() returns.
template <class F>
void forEachPath(const PathSets& sets, F&& f) {
  for (CPathDynamicData* set : sets.All()) {
    for (TParkpZiel& destination : set->destinations) {
      for (auto& path : destination.paths) f(*path);
    }
  }
}

}  // namespace

bool PathVolumesFromFile() { return g_pathVolumesFromFile; }
void SetPathVolumesFromFile(bool set) { g_pathVolumesFromFile = set; }

void SetPathVolumes(PathSets& sets) {
  if (!checkIndexTable("void SetPathVolumes(PathSets&)")) return;
  ::LogDebug(L"Wegebelastungen werden aktualisiert.");
  forEachPath(sets, [](TWeg& path) {
    if (path.vehicleTypeCounts.empty()) return;
    // Copy before zeroing; in the other order the finished interval's counts would be lost.
    path.previousVehicleTypeCounts = path.vehicleTypeCounts;
    std::fill(path.vehicleTypeCounts.begin(), path.vehicleTypeCounts.end(), 0u);
  });
  ::LogDebug(L"Wegebelastungen wurden aktualisiert.");
}

void ResetPathVolumesIT(PathSets& sets) {
  if (!checkIndexTable("void ResetPathVolumesIT(PathSets&)")) return;
  ::LogDebug(L"Wegebelastungen werden aktualisiert.");
  forEachPath(sets, [](TWeg& path) {
    for (TWegIntervall& record : path.intervals) {
      // The cast cuts towards zero: a volume of 12.7 becomes 12.
      record.previousVolume = static_cast<int32_t>(record.volume);
      record.volume = 0.0;
    }
  });
  ::LogDebug(L"Wegebelastungen wurden aktualisiert.");
}

// With 6 intervals of 600 s, t = 600 gives ceil(1) - 1 = 0, t = 601 gives 1, and t = 5000 gives 8,
// which is cut to the last index 5.
uint32_t EvalIntervalOfTimeStepEnd(double t, int32_t evalInt, uint32_t intervalCount) {
  if (evalInt <= 0 || intervalCount == 0 || !(t > 0.0)) return 0;
  // A step that ends exactly on a boundary belongs to the interval before it.
  const double index = std::ceil(t / evalInt) - 1.0;
  if (index <= 0.0) return 0;
  return static_cast<uint32_t>(std::min(index, static_cast<double>(intervalCount - 1)));
}

void CountVehicleOut(TWeg& path, double startTime, double now, int32_t evalInt) {
  ++path.vehiclesOut;
  if (path.intervals.empty()) return;
  TWegIntervall& record =
      path.intervals[EvalIntervalOfTimeStepEnd(startTime, evalInt, static_cast<uint32_t>(path.intervals.size()))];
  const double travelTime = now - startTime;
  // A value that is not positive counts as "nothing measured yet" and is replaced, not averaged
  // in. After that a running mean is kept: mean 100 over 3 vehicles and a new time of 140 give
  // (140 + 300) / 4 = 110.
  if (!(record.travelTime > 0.0f)) {
    record.travelTime = static_cast<float>(travelTime);
  } else {
    record.travelTime =
        static_cast<float>((travelTime + record.travelTime * record.travelTimeCount) / (record.travelTimeCount + 1));
  }
  ++record.travelTimeCount;
}

double PathTravelTime(const TWeg& path, uint32_t i, double smoothingFactor) {
  if (i >= path.intervals.size()) return -1.0;
  const double stored = path.intervals[i].storedTravelTime;
  const double measured = path.intervals[i].travelTime;
  // A negative time means "none", so a lone value is returned unsmoothed.
  if (stored < 0.0) return measured;
  if (measured < 0.0) return stored;
  // Stored 100, measured 140 and factor 0.25 give 75 + 35 = 110.
  return (1.0 - smoothingFactor) * stored + smoothingFactor * measured;
}

double PathValueSum(const TWeg& path, uint32_t interval, const EdgeIntervalValue& value) {
  double sum = 0.0;
  for (const TListeLinks* entry = path.edges; entry; entry = entry->next) {
    if (entry->pathLink) sum += value(*entry->pathLink, interval);
  }
  return sum;
}

double MaxRelativeChange(const PathSets& sets, uint32_t intervalCount, const EdgeIntervalValue& oldValue,
                         const EdgeIntervalValue& newValue) {
  double result = -kLargest;
  for (const auto& set : sets.lots) {
    for (TParkpZiel& destination : set->destinations) {
      for (auto& path : destination.paths) {
        for (uint32_t i = 0; i < intervalCount; ++i) {
          const double before = PathValueSum(*path, i, oldValue);
          const double after = PathValueSum(*path, i, newValue);
          // Growth from 0 would be an infinite change and would hide every finite one.
          if (before == 0.0 && after > 0.0) continue;
          const double change = std::fabs((after - before) / before);
          if (change > result) result = change;  // a NaN never compares greater
        }
      }
    }
  }
  return result;
}

void StorePathEvaluations(PathSets& sets, uint32_t row, uint32_t column) {
  const uint32_t intervals = sets.settings.intervalCount;
  forEachPath(sets, [&](TWeg& path) { SetPathEvaluation(path, row, column, intervals, path.cost); });
}

void EvaluateAllSets(PathSets& sets, uint32_t interval, const SetEdgeCosts& edgeCosts) {
  uint32_t row = 0;
  for (const TFahrzeugtypmenge& set : AlleFahrzeugtypmengen()) {
    if (edgeCosts) edgeCosts(set, interval);
    ComputePathCosts(sets);
    StorePathEvaluations(sets, row, interval);
    ++row;
  }
}

// Two usable paths with costs 100 and 120 and volumes 30 and 10 give realised = 3000 + 1200 = 4200
// and best = 100 x 40 = 4000, so the gap is 0.05.
double DualityGap(const PathSets& sets, uint32_t interval) {
  const uint32_t intervals = sets.settings.intervalCount;
  double realised = 0.0;
  double best = 0.0;
  for (const auto& lotSet : sets.lots) {
    for (TParkpZiel& destination : lotSet->destinations) {
      for (const TFahrzeugtypmenge& typeSet : AlleFahrzeugtypmengen()) {
        if (typeSet.number == 0) continue;
        const NotClosedPaths usable{typeSet.number};
        double cheapest = kLargest;
        double volume = 0.0;
        for (auto& path : destination.paths) {
          if (!usable(*path)) continue;
          const double cost = GetPathEvaluation(*path, typeSet.number, interval, intervals);
          double pathVolume = 0.0;
          for (uint32_t type : typeSet.vehicleTypes) pathVolume += GetPathVolume(*path, type);
          // A usable path without vehicles can still set the cheapest cost.
          cheapest = std::min(cheapest, cost);
          volume += pathVolume;
          realised += pathVolume * cost;
        }
        if (cheapest < kLargest) best += cheapest * volume;
      }
    }
  }
  return (realised - best) / best;
}

}  // namespace zolvan::assignment
