#pragma once
// CPedestrianCrossingSimDataHandlerImpl: where pedestrians and vehicles meet
// during a run. Made after the walkable ground and the vehicle-side handlers
// (conflict areas, priority rules, signal heads, detectors), it gives their
// records the pedestrian side at run start:
// - the ground on which they see pedestrians (a lane conflict's crossing
//   from the pedestrians' waiting point over the zone, the stretch in front
//   of a rule's stop line, a marker's stretch, a detector's), registered with
//   the geometry handler so the pedestrian step reports who stands on it;
// - the crossing lines (membranes) the pedestrian model must respect: a line
//   across the lane at a signal head and at a rule's stop line, closed while
//   the head shows red, amber or flashing red or while the rule holds
//   traffic, and a line at the waiting point of a conflict-area crossing,
//   closed to everybody slower than the speed needed to clear it before the
//   vehicles come where pedestrians yield, and closed to all while a vehicle
//   passes that could no longer stop where they have the right of way.
// It keeps who stands on that ground (one keeper for all four kinds) and
// answers the vehicle side's questions about it (kernel::IPedestrianGround)
// while the run lasts. The model set-up sends the lines to the instances;
// every advance first sends the lines whose state changed.

#include "simdata/pedestrian_ground.h"
#include "pedestrians/model_handler.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CLane;
class CLink;
class CNetwork;
class CPedestrianSimulationGeometry;
class CPedestrianType;

namespace zolvan::pedestrians {

class CMembrane;
class CPartition;
class CPedestrianModelWrapper;
class CPedestriansOnNetObjectKeeper;

class CPedestrianCrossingSimDataHandlerImpl : public ISimDataHandler, public kernel::IPedestrianGround {
 public:
  explicit CPedestrianCrossingSimDataHandlerImpl(CNetwork& network);
  ~CPedestrianCrossingSimDataHandlerImpl() override;

  // Always true: a crossing whose link is no walkable ground on a level gets
  // no line (pedestrians cannot reach it anyway).
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  void PedestriansOn(const CNetObjectBase& geometry, std::vector<CPedestrian*>& out) const override;

  // The lines of `partition` that pedestrians of `type` meet, sent to its
  // instance (701 to 706); the first failure ends the cuts with its text.
  ModelStepResult SendPolygonCuts(const CPedestrianType& type, const CPartition& partition,
                                  CPedestrianModelWrapper& model) const;
  // Brings every line up to date with what it stands for and sends those
  // that changed (801, 802); a failure is posted and the sending goes on.
  void SendMembraneStates();
  // The lines, start and end point each (for drawing).
  void CollectMembraneLines(std::vector<std::pair<CWorldPoint, CWorldPoint>>& lines) const;

  const CPedestriansOnNetObjectKeeper* GetKeeper() const { return keeper_.get(); }

 private:
  struct Line;
  class MarkerListener;

  CPartition* partitionOfLink(const CLink& link) const;
  CMembrane* addLine(int32_t kind, int32_t number, const CLane& lane, double position);
  CPedestrianSimulationGeometry* addGround(std::unique_ptr<CPedestrianSimulationGeometry> geometry);
  void setUpLaneConflicts();
  void setUpPriorityRules();
  void setUpSignalHeads();
  void setUpDetectors();

  CNetwork& network_;
  std::unique_ptr<CPedestriansOnNetObjectKeeper> keeper_;
  std::unique_ptr<MarkerListener> markerListener_;
  std::vector<Line> lines_;
  std::vector<std::unique_ptr<CPedestrianSimulationGeometry>> grounds_;
};

CPedestrianCrossingSimDataHandlerImpl* GetCrossingHandler(const CNetwork& network);

}  // namespace zolvan::pedestrians
