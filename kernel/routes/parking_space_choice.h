#pragma once
// Real parking spaces: which run of free spaces a vehicle sent to park
// takes, its reservation in the lot's occupancy table, the route to the end
// of that run and, after parking, back to the route it left.
//
// The choice runs only in the sequential routing sub-step (first choice at a
// parking decision, re-choice when the reserved spaces can no longer be
// reached); the parallel pass only releases a vehicle's own spaces, under
// ParkingReservationLock(), so the table never depends on the thread count.

#include "platform/netmodel/net_object_ref.h"

#include <oneapi/tbb/spin_mutex.h>

#include <cstdint>
#include <map>

class CLane;
class CLink;
class CParkingLot;
class CVehicleRoutingDecisionParking;
struct TStreckenfolge;

namespace zolvan::simdata {
class CLaneSimData;
class CVehicleInternalRoutingDecisionRealParkingSpace;
}

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;

// Decision kinds that hand out real parking spaces.
inline constexpr int32_t kDecisionTypeParking = 11160;
inline constexpr int32_t kDecisionTypeParkingSpace = 14001;

// The lots a decision offers, one route each.
class IVehicleRoutesRealParkingSpaceIterator {
 public:
  virtual ~IVehicleRoutesRealParkingSpaceIterator() = default;
  virtual void Next() = 0;
  virtual bool IsValid() const = 0;
  // The route object handed to a vehicle that takes this lot.
  virtual CNetObjectRef GetRouteRef() const = 0;
  virtual CParkingLot* GetParkingLot() const = 0;
  // The route's link sequence from the decision to the lot.
  virtual TStreckenfolge* GetLinkSequence() const = 0;
};

// The routes of a parking routing decision, in route order; routes without
// a lot of real spaces or without a run-time sequence are passed over.
class CVehicleRoutesRealParkingSpaceIterator : public IVehicleRoutesRealParkingSpaceIterator {
 public:
  explicit CVehicleRoutesRealParkingSpaceIterator(const CVehicleRoutingDecisionParking& decision);
  void Next() override;
  bool IsValid() const override;
  CNetObjectRef GetRouteRef() const override;
  CParkingLot* GetParkingLot() const override;
  TStreckenfolge* GetLinkSequence() const override;

 private:
  void skipUnusable();
  const CVehicleRoutingDecisionParking& decision_;
  std::size_t index_ = 0;
};

// The routes of a decision that the assignment placed in front of real
// spaces, in route order; routes without a run-time sequence are passed over.
class CVehicleInternalRoutesRealParkingSpaceIterator : public IVehicleRoutesRealParkingSpaceIterator {
 public:
  explicit CVehicleInternalRoutesRealParkingSpaceIterator(
      const simdata::CVehicleInternalRoutingDecisionRealParkingSpace& decision);
  void Next() override;
  bool IsValid() const override;
  CNetObjectRef GetRouteRef() const override;
  CParkingLot* GetParkingLot() const override;
  TStreckenfolge* GetLinkSequence() const override;

 private:
  void skipUnusable();
  const simdata::CVehicleInternalRoutingDecisionRealParkingSpace& decision_;
  std::size_t index_ = 0;
};

// Taken by every change of a lot's occupancy table outside the sequential
// routing sub-step.
tbb::spin_mutex& ParkingReservationLock();

// The best run of free spaces among the lots of `lots` for `vehicle` (see the
// file comment); reserves it and gives the vehicle its route there. `type`
// is the deciding decision's kind, `decisionPosition` its position on its
// link, `rechoice` false when the vehicle passes the decision, true when it
// re-chooses on its way. Nothing changes when no free run is found.
void select_best_parking_space(TFahrzeug& vehicle, int32_t type, double decisionPosition,
                               IVehicleRoutesRealParkingSpaceIterator& lots, bool rechoice);

// Whether space `space` of `lot` can be reached from the driving lanes: it
// is not blocked itself, and no lane between it and the first lane without
// real spaces (towards the traffic side's driving lanes) is blocked beside
// it (`otherLotsBlock`: occupied spaces of other lots there block too).
bool IsParkingSpaceAccessible(const TFahrzeug* vehicle, const CParkingLot& lot, int32_t space, bool otherLotsBlock);

// Whether the stretch [from, to] of `lane` holds a standing vehicle other
// than `vehicle`, or (with `spacesBlock`) a space taken by another vehicle
// (any vehicle when `vehicle` is null).
bool IsStretchBlocked(double from, double to, bool spacesBlock, const CLane& lane, const TFahrzeug* vehicle);

// A vehicle without trip data and without a parking destination that passed
// the parking routing decision: draws its parking duration and chooses.
void HandleParkingRoutingDecision(CVehicleRoutingDecisionParking& decision, TFahrzeug& vehicle);

// A vehicle with trip data that passed a decision in front of real spaces
// and drives to one of its lots (or to a lot of a group that one of its lots
// belongs to): chooses a run of free spaces among the decision's lots.
void HandleParkingSpaceDecision(const simdata::CVehicleInternalRoutingDecisionRealParkingSpace& decision,
                                TFahrzeug& vehicle);

// Re-chooses for every vehicle on the active lanes that drives to reserved
// spaces that are no longer accessible.
void RechooseParkingSpaces();
// The same for the vehicles of one lane, downstream of each other in list order.
void RechooseParkingSpacesOnLane(simdata::CLaneSimData& lane);
// Whether a vehicle of the lane drives to reserved spaces, so that
// RechooseParkingSpacesOnLane may change something there. Only reads.
bool ParkingSpaceRechoiceMayApply(const simdata::CLaneSimData& lane);

// Enters `link` in `marks` with mark 2 (false) or, when its mark has bit 1
// (value 2) set, gives it mark 3 (true); another mark stays (false).
bool MarkLinkVisit(const CLink& link, std::map<uint32_t, int32_t>& marks);

// Driving-state services: a standing vehicle in its reserved run halts for
// its parking duration and manoeuvre time; a vehicle whose dwell there ended
// gives its spaces back and drives on (a trip-chain vehicle unparks).
bool EnterRealParkingSpace(TFahrzeug& vehicle);
bool LeaveParkingSpace(TFahrzeug& vehicle, TaskSpecificData& task);
// A standing trip-chain vehicle at the element `lotElement` of a parking
// lot: at its destination lot in its destination zone it parks when the lot
// has room (and, outside a lot of real spaces, is registered for removal at
// the lot's first element; a full lot keeps it waiting); at any other lot it
// halts for one step and the runtime warning says why.
void ReachParkingLot(TFahrzeug& vehicle, TFahrzeug& lotElement, TaskSpecificData& task);

// The spaces of `lot` that `vehicle` holds, from its last reserved space
// down to the first one it does not hold, become free (under the lock).
void ReleaseReservedSpaces(const CParkingLot& lot, TFahrzeug& vehicle);

}  // namespace zolvan::kernel
