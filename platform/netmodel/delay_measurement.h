#pragma once
// Delay measurements: a group of vehicle travel-time measurements whose
// vehicles' delays, stopped delays and stops are averaged per interval and
// vehicle class.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <vector>

class CVehicleTravelTimeMeasurement;

class CDelayMeasurement : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CDelayMeasurement, kNetObjectTypeDelayMeasurement)

 public:
  CDelayMeasurement();

  std::string name;
  std::vector<uint32_t> vehicleTravelTimeMeasurements;  // numbers of the measurements it groups

  // The grouped measurements that exist, in the order of the list.
  std::vector<CVehicleTravelTimeMeasurement*> GetVehicleTravelTimeMeasurements() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
