#pragma once
// CConflictAreaSimDataHandlerImpl: the run-time handler of conflict areas. At
// run start every lane conflict of every conflict area that is not passive
// gets its record (CLaneConflictSimData), which places one marker on each of
// the conflict's two lanes. At the end of every time step the structure
// update of the kernel (kernel/conflicts/conflict_area_update) rebuilds the
// gap list of every marker from the other lane's vehicles, and then the
// minimum walking speeds of the pedestrian crossings listed here.

#include "simdata/records/neighbour_list.h"
#include "simdata/sim_data_handler.h"

#include <array>
#include <cstdint>
#include <vector>

class CLink;
class CPedestrian;

namespace zolvan::kernel {
struct TFahrzeug;
}  // namespace zolvan::kernel

namespace zolvan::simdata {

class CLaneConflictSimData;

// Approaching vehicles count within this distance before the other zone, m.
inline constexpr double kGapListLookBackM = 100.0;
// On a pedestrian link, per lane of the other (vehicle) link, m.
inline constexpr double kPedestrianGapListLookBackPerLaneM = 75.0;

// One pedestrian crossing segment: from-point and to-point (x, y, z in m).
using CrossingSegment = std::array<double, 6>;

class CConflictAreaSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CConflictAreaSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CConflictAreaSimDataHandlerImpl() override;

  // One record, numbered from 1 in creation order, per lane conflict of every
  // area that is not passive and whose two lanes have records. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes every record; the markers stay in their lane lists, which
  // release them.
  void ClearSimData() override;

  // The pedestrian objects of the lane conflicts with a pedestrian side,
  // appended to `objects`.
  void CollectPedestrianObjects(std::vector<const void*>& objects) const;
  // The crossing segments of the lane conflicts with a pedestrian geometry,
  // appended to `segments`.
  void CollectCrossingSegments(std::vector<CrossingSegment>& segments) const;

  // The records in creation order.
  const std::vector<CLaneConflictSimData*>& LaneConflicts() const { return laneConflicts_; }

  // A lane conflict of a pedestrian lane with a vehicle lane, as the crossing
  // update reads it: the marker on the pedestrian lane (whose gap list holds
  // the vehicles), the waiting line and the far end of the zone on the
  // pedestrian lane (m) and the area's pedestrian time margin (s).
  struct Crossing {
    CLaneConflictSimData* record = nullptr;
    kernel::TFahrzeug* walkMarker = nullptr;
    double x0 = 0.0;
    double x1 = 0.0;
    double margin = 0.0;
  };
  const std::vector<std::vector<Crossing>>& CrossingGroups() const { return crossingGroups_; }
  const std::vector<Crossing>& PriorityCrossings() const { return priorityCrossings_; }
  const CNetwork& Network() const { return network_; }
  // List nodes of the update's searches on one thread.
  kernel::NeighbourNodePool& SearchNodes() { return searchNodes_; }

 private:
  void buildCrossings();

  CNetwork& network_;
  std::vector<CLaneConflictSimData*> laneConflicts_;  // owned through their lane conflicts
  // Crossings where pedestrians yield, in groups of one pedestrian lane whose
  // zones follow each other; and those where pedestrians have the right of way.
  std::vector<std::vector<Crossing>> crossingGroups_;
  std::vector<Crossing> priorityCrossings_;
  // List nodes of the update's searches on one thread: the update then runs
  // on the calling thread, which need not be one of the task scheduler's.
  kernel::NeighbourNodePool searchNodes_;
};

// When one pedestrian holds the zone [a, b] (m along the pedestrian `link`)
// in simulation seconds, seen from `now`: from when it reaches the zone
// (now when it is on it) to when it has crossed it, at its speed across the
// link, walking either way. A pedestrian that does not move towards the far
// end holds the zone from now until `never`. Where pedestrians have the
// right of way (`rightOfWay`), one before the zone, standing at the kerb
// included, may step on at any moment: it comes at its desired speed when it
// walks slower; elsewhere one standing before the zone is not coming.
struct CrowdTimes {
  double in = 0.0;
  double out = 0.0;
};
CrowdTimes CrowdTimesOf(const CPedestrian& pedestrian, const CLink& link, double a, double b, double now,
                        double never, bool rightOfWay = false);

// The conflict-area handler of the network's current run; null without a run
// or when the run has none (an animation replay).
CConflictAreaSimDataHandlerImpl* ConflictAreaHandlerOf(const CNetwork& network);

}  // namespace zolvan::simdata
