#pragma once
// CPTStop: a public-transport stop on one lane, from its position over its
// length. A line's vehicle halts with its front short of the stop's end
// (the internal stop-sign position) and far enough in that its doors lie at
// the stop (beyond the emergency-stop position). CBoardingVolume: passengers
// arriving at the stop per hour within a time range, for some lines or all.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLane;
class CLink;
class CPTLine;
class CPTStop;

class CBoardingVolume : public COwnedNetObject<CPTStop> {
  ZOLVAN_NET_OBJECT_CLASS(CBoardingVolume, kNetObjectTypeBoardingVolume)

 public:
  CBoardingVolume();
  void SetOwner(CPTStop* owner);

  double volume = 0.0;          // passengers per hour
  uint32_t timeFrom = 0;        // s, start of the range
  uint32_t timeTo = 0;          // s, end of the range
  bool allPTLines = true;       // applies to every line
  std::vector<uint32_t> ptLines;  // the lines it applies to when not all

  // Whether passengers of this volume board vehicles of `line`; false for null.
  bool IsActiveForPTLine(const CPTLine* line) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CPTStop : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPTStop, kNetObjectTypePTStop)

 public:
  CPTStop();

  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 1;
  double pos = 0.0;     // m, start of the stop on its lane
  double length = 20.0; // m
  std::vector<std::unique_ptr<CBoardingVolume>> boardingVolumes;
  // The pedestrian areas (waiting areas, platform edges) of the stop, by
  // number; a stop with any serves passengers walking as pedestrians.
  std::vector<uint32_t> pedAreas;

  bool ServesPedestrians() const { return !pedAreas.empty(); }

  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetPosition() const { return pos; }
  double GetLength() const { return length; }
  // m on the lane: the stop's end, where a halting vehicle's front stands at most.
  double GetInternalStopsignPosition() const { return pos + length; }
  // m on the lane: the rearmost front position at which a vehicle of length
  // `vehicleLength` (m) still serves the stop: half of the vehicle (or of a
  // shorter stop) must have entered it.
  double GetEmergencyStopPosition(double vehicleLength) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
