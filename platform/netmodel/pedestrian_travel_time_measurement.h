#pragma once
// CPedestrianTravelTimeMeasurement: a pedestrian who enters the start area
// and later the end area completes one travel of this measurement.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <vector>

class CPedestrianArea;

// Type number of a pedestrian travel-time measurement (the result type of
// its evaluation).
inline constexpr auto kNetObjectTypePedestrianTravelTimeMeasurement = static_cast<NetObjectType>(10590);

class CPedestrianTravelTimeMeasurement : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianTravelTimeMeasurement, kNetObjectTypePedestrianTravelTimeMeasurement)

 public:
  CPedestrianTravelTimeMeasurement();

  std::string name;
  CKeyRef<CPedestrianArea> startArea;
  CKeyRef<CPedestrianArea> endArea;

  CPedestrianArea* GetStartArea() const { return startArea.get(); }
  CPedestrianArea* GetEndArea() const { return endArea.get(); }
  uint32_t GetKey() const { return no; }
  // "Pedestrian travel time measurement 2: Platform - Exit".
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
