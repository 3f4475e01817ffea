#include "simdata/crossing_speed.h"

#include <algorithm>
#include <cmath>

namespace zolvan::kernel {
namespace {

// ratio(a, b): a / b, but 0 for a distance of (nearly) nothing and a speed
// beyond any pedestrian's for a time of (nearly) nothing.
constexpr double kRatioZero = 0.0001;
constexpr double kRatioTolerance = 0.01;
constexpr double kRatioInfinite = 999999.9;

bool nearZero(double x) { return std::abs(x - kRatioZero) <= kRatioTolerance; }

double ratio(double a, double b) {
  if (nearZero(a)) return 0.0;
  if (nearZero(b)) return kRatioInfinite;
  return a / b;
}

// The speed needed to reach every point of `path` from `x0`, starting at `t`,
// or `speed` when that is higher.
double atLeastAlong(double speed, const std::vector<CriticalPoint>& path, double x0, double t) {
  for (const CriticalPoint& p : path) speed = std::max(speed, ratio(p.position - x0, p.time - t));
  return speed;
}

struct Best {
  double speed = kUnsetSpeedToPass;
  std::vector<CriticalPoint>* path;
  // Takes the option when it is slower than the best so far.
  void offer(double w, std::vector<CriticalPoint>& optionPath, const CriticalPoint& candidate) {
    if (!(w < speed)) return;
    speed = w;
    *path = optionPath;
    path->push_back(candidate);
  }
};

// The window option: cross `group[index]` between `from` and `until`, the
// rest of the group after it; its speed, its path in `optionPath`.
double windowOption(std::vector<CrossingForSpeed>& group, std::size_t index, double from, double earliest,
                    double until, int32_t depth, std::vector<CriticalPoint>& optionPath, const CrossingClock& clock) {
  const CrossingForSpeed& c = group[index];
  double w = until - from <= 0.0 ? kNoSpeedToPass : std::min(ratio(c.x1 - c.x0, until - from), kNoSpeedToPass);
  const double rest = Speed2Pass(group, index + 1, std::max(from, earliest), until, depth + 1, optionPath, clock);
  return atLeastAlong(std::max(w, rest), optionPath, group[index].x0, from);
}

}  // namespace

double Speed2Pass(std::vector<CrossingForSpeed>& group, std::size_t index, double earliest, double limit,
                  int32_t depth, std::vector<CriticalPoint>& path, const CrossingClock& clock) {
  path.clear();
  if (index >= group.size()) return 0.0;
  const double now = clock.now;
  Best best{kUnsetSpeedToPass, &path};
  double crossNow = kUnsetSpeedToPass;
  const double x0 = group[index].x0;
  const double x1 = group[index].x1;
  const double margin = group[index].margin;
  const double d = x1 - x0;
  const std::vector<CrossingVehicle>& vehicles = group[index].vehicles;

  if (vehicles.empty()) {
    crossNow = Speed2Pass(group, index + 1, earliest, clock.period, depth + 1, path, clock);
    best.speed = crossNow;
  } else {
    double t = earliest;
    const CrossingVehicle* last = nullptr;
    bool stopped = false;
    for (std::size_t k = 0; k < vehicles.size(); ++k) {
      const CrossingVehicle& e = vehicles[k];
      last = &e;
      const double tA = e.frontIn - margin;
      const CriticalPoint candidate{tA, x1};
      std::vector<CriticalPoint> optionPath;
      double w = kNoSpeedToPass;
      if (k == 0) {
        // Crossing now, before the first vehicle.
        if (tA > now) {
          crossNow = ratio(d, tA - now);
          const double rest = Speed2Pass(group, index + 1, now, tA, depth + 1, optionPath, clock);
          crossNow = atLeastAlong(std::max(crossNow, rest), optionPath, x0, t);
        } else {
          Speed2Pass(group, index + 1, now, tA, depth + 1, optionPath, clock);
          crossNow = kNoSpeedToPass;
        }
        w = now < earliest ? windowOption(group, index, t, earliest, tA, depth, optionPath, clock) : crossNow;
      } else if (e.frontIn > earliest || now < earliest) {
        w = windowOption(group, index, t, earliest, tA, depth, optionPath, clock);
      }
      t = e.out;
      best.offer(w, optionPath, candidate);
      if (e.out >= limit) {
        stopped = true;
        break;
      }
    }
    // After the last listed vehicle, when the list shows every vehicle within
    // the look-back: the next vehicle, beyond the look-back at the last one's
    // speed, arrives no earlier than the look-back over that speed from now.
    // The window up to then (less the margin) is one more option.
    if (!stopped && last && depth != 0 && vehicles.size() < kCrossingVehiclesListed && last->speed > 0.0) {
      const double lookBack = kCrossingLookBackPerLaneM * static_cast<double>(std::max(last->lanesOfLink, 1));
      const double end = now + lookBack / last->speed - margin;
      if (end > t && limit > t) {
        std::vector<CriticalPoint> optionPath;
        const double w = windowOption(group, index, t, earliest, end, depth, optionPath, clock);
        best.offer(w, optionPath, CriticalPoint{end, x1});
      }
    }
  }
  if (group[index].hasMembrane) group[index].minimumSpeed = crossNow;
  return best.speed;
}

bool PedestriansMayStepOn(const std::vector<PriorityCrossingVehicle>& vehicles) {
  for (const PriorityCrossingVehicle& v : vehicles) {
    if (v.rearPastZone >= 0.0) continue;  // passed
    if (v.toZone < 0.0) return false;     // in the zone
    const double braking = std::min(kPedestrianLeadDecelerationMs2, std::max(-v.maxDeceleration, 0.0));
    if (v.speed <= 0.0) continue;
    if (braking <= 0.0) return false;
    if (v.toZone < v.speed * v.speed / (2.0 * braking) + kPedestrianLeadMarginM) return false;
  }
  return true;
}

double CrossingGroupMinimumSpeed(std::vector<CrossingForSpeed>& group, const CrossingClock& clock) {
  if (group.empty()) return 0.0;
  const double now = clock.now;
  CrossingForSpeed& first = group.front();
  std::vector<CriticalPoint> path;
  double v = kUnsetSpeedToPass;
  if (first.vehicles.empty()) {
    v = Speed2Pass(group, 1, now, clock.period, 1, path, clock);
  } else {
    const double tA = first.vehicles.front().frontIn - first.margin;
    if (tA > now) {
      v = ratio(first.x1 - first.x0, tA - now);
      const double rest = Speed2Pass(group, 1, now, tA, 1, path, clock);
      v = atLeastAlong(std::max(v, rest), path, first.x0, now);
    } else {
      // Made all the same: it sets the later crossings' membranes.
      Speed2Pass(group, 1, now, tA, 1, path, clock);
      v = kNoSpeedToPass;
    }
  }
  if (group.size() > 1) v += kGroupSpeedSurcharge;
  if (first.hasMembrane) first.minimumSpeed = v;
  return v;
}

}  // namespace zolvan::kernel
