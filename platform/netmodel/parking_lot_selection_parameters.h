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

#include <cstdint>

enum ParkingLotSelection : int32_t {
  ParkingLotSelectionDepartureFromParkingLot = 1,
  ParkingLotSelectionDynamicRoutingDecision = 2,
};

class CParkingLotSelectionParameters : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CParkingLotSelectionParameters)

 public:
  CParkingLotSelectionParameters();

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
};
