/*
 * Stores the coefficient sets with which a vehicle type weighs parking lots, and compares two sets
 * by value. A set is identified by its owner and its selection key, not by its place in the
 * owner's list.
 */
#include "platform/netmodel/parking_lot_selection_parameters.h"

#include "platform/netmodel/vehicle_type.h"

CParkingLotSelectionParameters::CParkingLotSelectionParameters() { GetAttrIF().ApplyDefaults(this); }

void CParkingLotSelectionParameters::SetOwner(CVehicleType* owner) {
  // Counted before the set joins the list, so the first one gets 1.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->parkLotSelParams.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CParkingLotSelectionParameters, "parkLotSelParam", "parkLotSelParams") {
  using P = CParkingLotSelectionParameters;
  t.Enum("key", &P::key, ParkingLotSelectionDepartureFromParkingLot,
         {{1, "departureFromParkingLot"}, {2, "dynamicRoutingDecision"}})
      .Key();
  t.Attr("costCoeff", &P::costCoeff, 0.0);
  t.Attr("attractionCoeff", &P::attractionCoeff, 0.0);
  t.Attr("destDistCoeff", &P::destDistCoeff, 0.0);
  t.Attr("routeCoeff", &P::routeCoeff, 0.0);
  t.Attr("availabilityCoeff", &P::availabilityCoeff, 0.0);
}

bool CParkingLotSelectionParameters::Equals(const CParkingLotSelectionParameters& other) const {
  // The comparison is exact, without a tolerance, so coefficients that differ only by rounding
  // count as different.
  return costCoeff == other.costCoeff && attractionCoeff == other.attractionCoeff &&
         destDistCoeff == other.destDistCoeff && routeCoeff == other.routeCoeff &&
         availabilityCoeff == other.availabilityCoeff;
}
