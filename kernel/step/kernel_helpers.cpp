/*
 * Stateless helpers around a few shared values. A run-start call stores the longest vehicle
 * length, which the getter then reads back. The two edge-change functions fold a batch into a
 * maximum passed in by the caller, so results can be chained over several batches. The remaining
 * functions look up, compare, normalise or reset data handed to them.
 */
#include "kernel/step/kernel_helpers.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/routes/route_operations.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zolvan::kernel {

double GetCachedMaxVehicleLength() { return maxVehicleLength(); }

void InitKernelCaches(const CNetworkBase& network) {
  setMaxVehicleLength(network.GetVehicleTypeManager().GetMaxVehicleLength());
  ComputeMaxLaneChangeDistance(network);
}

double GetGradientAtVehicle(const TFahrzeug& element) {
  // An element without a lane, or a lane without a link, falls through to gradient 0.
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  return link ? link->GetSegmentGradientAtX(element.position) : 0.0;
}

int32_t CategoryToKind(int32_t category) { return category >= 2 && category <= 6 ? category : kKindCar; }

void CopyExpectedTrajectory(const TExpectedTrajectory& source, TExpectedTrajectory& target) {
  for (int i = 0; i < kTrajectoryPieces; ++i) {
    target[static_cast<size_t>(i)] = source[static_cast<size_t>(i)];
    // Tested after the copy, so the negative terminator reaches the target too; target entries
    // behind it keep their old contents.
    if (source[static_cast<size_t>(i)].duration < 0.0) break;
  }
}

double NormalizeAngle(double radians) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  double angle = std::fmod(radians, kTurn);
  // fmod keeps the sign of its input: -pi/2 stays -pi/2 and becomes 3 pi/2 here.
  if (angle < 0.0) angle += kTurn;
  // A tiny negative angle such as -1e-20 rounds to exactly one turn after the addition, hence the
  // 0.
  return angle >= kTurn ? 0.0 : angle;
}

double AccumulateRelativeEdgeValueChange(std::span<const std::pair<double, double>> oldAndNew,
                                         double runningMaximum) {
  // From 50 to 60 gives 0.2.
  for (const auto& [oldValue, newValue] : oldAndNew)
    runningMaximum = std::max(runningMaximum, std::abs((newValue - oldValue) / oldValue));
  return runningMaximum;
}

double AccumulateEdgeValueChange(std::span<const TEdgeIntervalRecord> records, double runningMaximum) {
  for (const TEdgeIntervalRecord& r : records) {
    runningMaximum =
        std::max(runningMaximum, std::abs(static_cast<double>(r.newCount) - static_cast<double>(r.oldCount)));
  }
  return runningMaximum;
}

bool EdgeListContainsLinkPosition(const std::vector<TLinkSection>& sections, uint32_t linkNumber, double position) {
  return std::any_of(sections.begin(), sections.end(), [&](const TLinkSection& s) {
    return s.link != nullptr && s.link->GetNo() == linkNumber && s.fromPos <= position && position <= s.toPos;
  });
}

void ResetEdgeCounters(std::span<TLink* const> edges) {
  for (TLink* edge : edges) {
    // The interval and total counters that Umsetzen also raises keep their values.
    edge->vehicleCount = 0;
    edge->travelTimeSum = 0.0;
    edge->latestEntryTime = 0.0;
  }
}

void MarkEdgesByNumber(std::span<TLink* const> edges, uint32_t setNumber) {
  for (TLink* edge : edges) {
    const auto& sets = edge->closedSets;
    // Written for open edges too, so marks from a previous set vanish.
    edge->closedForCurrentSet =
        edge->closed != 0 || std::find(sets.begin(), sets.end(), setNumber) != sets.end() ? 1 : 0;
  }
}

bool SameObjectReference(const CNetObjectRef& a, const CNetObjectRef& b) {
  return a.GetObject() == b.GetObject() && a.GetTypeNumber() == b.GetTypeNumber();
}

}  // namespace zolvan::kernel
