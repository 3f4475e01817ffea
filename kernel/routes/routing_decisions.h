#pragma once
// Routing decisions and route ends. Once per step, after the transfer to the
// next link, HandleRoutingDecisions applies every decision marker of the run
// to the vehicles that passed its position in this step: a desired-speed
// decision gives them a new desired speed, a static routing decision a new
// route when their route ends before it, a parking routing decision a run of
// real parking spaces (after the re-choice for vehicles whose reserved
// spaces can no longer be reached). check_routing_destination, called
// by the transfer before and after moving vehicles to new links, ends routes
// and resumes the route a vehicle followed before a partial route.

#include <cstddef>
#include <cstdint>
#include <vector>

class CNetwork;
class CNetworkBase;

namespace zolvan::simdata {
class CLaneSimData;
class CManagedLanesFacilitySimDataHandlerImpl;
}

namespace zolvan::kernel {

struct TFahrzeug;
struct TSimFahrzeug;

// The parallel look of the routing sub-step (more than one thread), taken
// earlier in the step in the region of another walk over the same active
// lanes: per lane whether a parking space may have to be chosen again (and
// the lane's turn directions, set again after the sub-step's choices and
// decisions where those may change a route), per decision marker the
// vehicles that passed it. Valid only while nothing in between moves a
// vehicle, changes a list, a route or a parking reservation, or reads a turn
// direction.
class RoutingDecisionLook {
 public:
  explicit RoutingDecisionLook(CNetwork& network) : network_(network) {}
  // Sets the look up for `lanes` (the active lanes, in list order) and
  // returns the number of its items: the lanes, then the decision markers.
  std::size_t Prepare(const std::vector<simdata::CLaneSimData*>& lanes);
  // Looks at item `index`; items go in any order and on any thread.
  void LookAt(std::size_t index);
  // Called once every item was looked at.
  void Taken() { taken_ = true; }

 private:
  friend void HandleRoutingDecisions(CNetwork& network, RoutingDecisionLook* look);
  CNetwork& network_;
  bool taken_ = false;
  std::vector<simdata::CLaneSimData*> lanes_;
  std::vector<uint8_t> rechoose_;
  const std::vector<TFahrzeug*>* markers_ = nullptr;
};

// The routing sub-step of the time step. With a `look` that was taken, its
// findings stand for the sub-step's own look.
void HandleRoutingDecisions(CNetwork& network, RoutingDecisionLook* look = nullptr);

// Ends the vehicle's route once it has passed the route end on the route's
// last element: with a route to resume, that route goes on at once; without
// one the route is dropped only after the transfer (`afterTransfer`).
void check_routing_destination(TFahrzeug& vehicle, bool afterTransfer);
// False when check_routing_destination would change nothing for the
// vehicle now (with either `afterTransfer`); only reads, so the transfer can
// ask it for every vehicle in parallel and make the checks that may act one
// after the other.
bool routing_destination_check_due(const TFahrzeug& vehicle);

// While it lives, the route checks of vehicles of `network` take `handler`
// (null: the network has none) as its managed-lanes handler instead of
// looking it up through the network's registry for every vehicle. The time
// step holds one; the registry does not change within a step.
class ManagedLanesHandlerOfStep {
 public:
  ManagedLanesHandlerOfStep(const CNetwork& network, simdata::CManagedLanesFacilitySimDataHandlerImpl* handler);
  ~ManagedLanesHandlerOfStep();
  ManagedLanesHandlerOfStep(const ManagedLanesHandlerOfStep&) = delete;
  ManagedLanesHandlerOfStep& operator=(const ManagedLanesHandlerOfStep&) = delete;

 private:
  const CNetworkBase* previousNetwork_;
  simdata::CManagedLanesFacilitySimDataHandlerImpl* previousHandler_;
};

// Drops a reduced-speed area that is pending but not yet begun: after a
// route change it may no longer lie on the route.
void DropReducedSpeedAreaAhead(TSimFahrzeug& vehicle);

// Whether a desired-speed decision active from `fromS` to `toS` (whole
// simulation seconds) acts in the step that ends at `t` with length `dt`:
// the middle of the step lies strictly between them.
bool DesiredSpeedDecisionActs(double fromS, double toS, double t, double dt);

}  // namespace zolvan::kernel
