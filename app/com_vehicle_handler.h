#pragma once
// The text face of the simulated vehicles for automation: the numbers of the
// vehicles in the network, and their attributes by name, read through (and
// for the settable ones written through) the run's vehicle handler.

#include <cstdint>
#include <string>
#include <vector>

namespace zolvan::app {

// The numbers of the vehicles in the network (in a lane), ascending.
std::vector<int32_t> VehicleNumbersInNetwork();

// The attribute `attribute` of the vehicle numbered `number` as text:
// numbers in the C locale, predicates as true/false, enumerations by name,
// objects by number. A value that its availability rule (the handler's Has
// predicates) says the vehicle lacks, and a missing object, is empty. Throws
// CCOMException for a vehicle that is not in the network or an unknown
// attribute.
std::string VehicleAttValue(int32_t number, const std::string& attribute);
// Sets a settable attribute from its text; throws CCOMException for a
// vehicle that is not in the network, an unknown or read-only attribute and
// a value out of range.
void SetVehicleAttValue(int32_t number, const std::string& attribute, const std::string& value);

}  // namespace zolvan::app
