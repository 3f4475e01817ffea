#pragma once
// CParkingLotSelectionParameters: the weights with which vehicles of one type
// judge a destination parking lot in the logit choice of a lot, one set per
// place the choice is made (ParkingLotSelection): leaving a lot, or at a
// dynamic routing decision. The utility of a lot is
//   availability x availabilityCoeff + parking cost x costCoeff
//   + attraction x attractionCoeff + distance to the trip's destination (m)
//     x destDistCoeff + cost of the route to the lot x routeCoeff.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <cstdint>

class CVehicleType;

enum ParkingLotSelection : int32_t {
  ParkingLotSelectionDepartureFromParkingLot = 1,
  ParkingLotSelectionDynamicRoutingDecision = 2,
};

//
// Keyed by its vehicle type and its ParkingLotSelection ("100-2": the set
// type 100 uses at dynamic routing decisions), which is therefore set when
// the set is made and not changed afterwards.
class CParkingLotSelectionParameters : public COwnedNetObject<CVehicleType> {
  ZOLVAN_NET_OBJECT_CLASS(CParkingLotSelectionParameters, kNetObjectTypeParkingLotSelectionParameters)

 public:
  CParkingLotSelectionParameters();
  void SetOwner(CVehicleType* owner);

  ParkingLotSelection key = ParkingLotSelectionDepartureFromParkingLot;
  // The five coefficients, in their stored order.
  double costCoeff = 0.0;
  double attractionCoeff = 0.0;
  double destDistCoeff = 0.0;
  double routeCoeff = 0.0;
  double availabilityCoeff = 0.0;

  ParkingLotSelection GetKey() const { return key; }
  // Whether the five coefficients are the same (the key is not compared).
  bool Equals(const CParkingLotSelectionParameters& other) const;

 protected:
  uint32_t GetItemNumber() const override { return static_cast<uint32_t>(key); }
};
