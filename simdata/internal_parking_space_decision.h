#pragma once
// The decisions that the dynamic assignment places in front of lots of real
// spaces for one run, and their routes: a vehicle with trip data that passes
// such a decision on its way to one of the decision's lots is given a run of
// free spaces there and the route to it. Both are network objects of their
// own kinds so that vehicles can refer to them; they exist only during a
// run, owned by the parking-lot handler.

#include "platform/netmodel/net_object_base.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <cstdint>
#include <memory>
#include <vector>

class CLink;
class CParkingLot;
struct TStreckenfolge;

namespace zolvan::simdata {

class CVehicleInternalRoutingDecisionRealParkingSpace;

class CVehicleInternalRouteRealParkingSpace : public CNetObjectBase {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleInternalRouteRealParkingSpace, 14002)

 public:
  // Takes over `sequence`.
  CVehicleInternalRouteRealParkingSpace(CVehicleInternalRoutingDecisionRealParkingSpace& decision, CParkingLot& lot,
                                        TStreckenfolge* sequence, uint32_t number);
  ~CVehicleInternalRouteRealParkingSpace() override;
  CVehicleInternalRouteRealParkingSpace(const CVehicleInternalRouteRealParkingSpace&) = delete;
  CVehicleInternalRouteRealParkingSpace& operator=(const CVehicleInternalRouteRealParkingSpace&) = delete;

  CNetObjectKey GetCombinedKey() const override;
  CVehicleInternalRoutingDecisionRealParkingSpace& GetDecision() const { return *decision_; }
  CParkingLot* GetParkingLot() const { return lot_; }
  TStreckenfolge* GetLinkSequence() const { return sequence_; }

 private:
  CVehicleInternalRoutingDecisionRealParkingSpace* decision_;
  CParkingLot* lot_;
  TStreckenfolge* sequence_;
  uint32_t number_;
};

class CVehicleInternalRoutingDecisionRealParkingSpace : public CNetObjectBase {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleInternalRoutingDecisionRealParkingSpace, 14001)

 public:
  // Places the decision's markers at `position` on every lane of `link` and
  // appends them to `registryMarkers`; `number` tells the run's decisions apart.
  CVehicleInternalRoutingDecisionRealParkingSpace(CLink& link, double position,
                                                  std::vector<kernel::TFahrzeug*>& registryMarkers, uint32_t number);
  CVehicleInternalRoutingDecisionRealParkingSpace(const CVehicleInternalRoutingDecisionRealParkingSpace&) = delete;
  CVehicleInternalRoutingDecisionRealParkingSpace& operator=(const CVehicleInternalRoutingDecisionRealParkingSpace&) =
      delete;

  CNetObjectKey GetCombinedKey() const override;
  CLink& GetLink() const { return *link_; }
  double GetPosition() const { return position_; }
  const CDecisionSimData& GetMarkers() const { return markers_; }
  // Takes over `sequence`; the new route.
  CVehicleInternalRouteRealParkingSpace& AddRoute(CParkingLot& lot, TStreckenfolge* sequence);
  const std::vector<std::unique_ptr<CVehicleInternalRouteRealParkingSpace>>& GetRoutes() const { return routes_; }
  bool HasRouteTo(const CParkingLot& lot) const;

 private:
  CLink* link_;
  double position_;
  CDecisionSimData markers_;
  uint32_t number_;
  std::vector<std::unique_ptr<CVehicleInternalRouteRealParkingSpace>> routes_;
};

}  // namespace zolvan::simdata
