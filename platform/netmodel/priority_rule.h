#pragma once
// CPriorityRule: a stop line on one lane or on all lanes of a link; vehicles
// at it wait while one of its CConflictMarkers sees a vehicle within the
// marker's minimum gap time or minimum headway.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

class CLink;
class CSignalController;
class CSignalGroup;
class CPedestrianType;
class CVehicleType;
class CPriorityRule;

// When a rule switched by a signal group holds traffic.
enum PriorityRuleSignalMode : int32_t {
  PriorityRuleSignalModeRed = 0,    // while the group shows red
  PriorityRuleSignalModeGreen = 1,  // while it shows red-amber or green
};

class CConflictMarker : public COwnedNetObject<CPriorityRule> {
  ZOLVAN_NET_OBJECT_CLASS(CConflictMarker, kNetObjectTypeConflictMarker)

 public:
  CConflictMarker();
  void SetOwner(CPriorityRule* owner);

  CKeyRef<CLink> link;
  uint32_t lane = 0;  // 0: all lanes
  double pos = 0.0;   // m
  double minGapTime = 0.0;  // s
  double minHeadway = 0.0;  // m
  double maxSpeed = 0.0;    // km/h, vehicles faster than this do not count
  bool lookBeyondRedSignal = false;
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  bool useForPeds = false;
  bool allPedTypes = true;  // the pedestrian classes it watches, when used for pedestrians
  std::vector<uint32_t> pedClasses;

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  std::size_t GetNumLanes() const;
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  bool GetPedestrianTypeIsAffected(const CPedestrianType* type) const;
  bool GetUseForPedestrians() const { return useForPeds; }
};

class CPriorityRule : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPriorityRule, kNetObjectTypePriorityRule)

 public:
  CPriorityRule();

  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 0;  // 0: all lanes
  double pos = 0.0;   // m, the stop line
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  bool useForPeds = false;
  // A rule switched by a signal group holds traffic only in the group's
  // states of its signal mode; without a group it always does.
  CKeyRef<CSignalController> sc;
  uint32_t sg = 0;  // group of sc; 0: no signal
  PriorityRuleSignalMode signalMode = PriorityRuleSignalModeRed;
  bool allPedTypes = true;  // the pedestrian classes it holds, when used for pedestrians
  std::vector<uint32_t> pedClasses;
  std::vector<std::unique_ptr<CConflictMarker>> conflictMarkers;

  CLink* GetLink() const { return link.get(); }
  double GetStopLinePosition() const { return pos; }
  std::size_t GetNumLanes() const;
  const std::vector<std::unique_ptr<CConflictMarker>>& GetConflictMarkers() const { return conflictMarkers; }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  bool GetPedestrianTypeIsAffected(const CPedestrianType* type) const;
  bool GetUseForPedestrians() const { return useForPeds; }
  CSignalGroup* GetSignalGroup() const;
  CConflictMarker& AddConflictMarker(CLink* markerLink, uint32_t markerLane, double markerPos);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
