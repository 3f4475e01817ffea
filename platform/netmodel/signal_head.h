#pragma once
// CSignalHead: shows the state of its signal group to the vehicles (and,
// when used for pedestrians, the pedestrians) on its lane at its position.
// A head without a group is a block signal.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <vector>

class CLink;
class CLane;
class CSignalController;
class CSignalGroup;
class CPedestrianType;
class CVehicleType;

class CSignalHead : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CSignalHead, kNetObjectTypeSignalHead)

 public:
  CSignalHead();

  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 0;  // 1 = rightmost
  double pos = 0.0;   // m
  CKeyRef<CSignalController> sc;
  uint32_t sg = 0;    // group of sc; 0: none
  uint32_t sg2 = 0;   // optional second group of sc; 0: none
  int32_t type = 0;   // the type value the vehicles' records carry
  bool isBlockSignal = false;
  double blockSpeed = 0.0;      // km/h, where vehicles slow to at a block signal showing amber
  double complianceRate = 0.0;  // share of drivers (0..1) who obey
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  bool useForPeds = false;
  bool allPedTypes = true;          // the pedestrian classes it holds, when used for pedestrians
  std::vector<uint32_t> pedClasses;

  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetPosition() const { return pos; }
  CSignalGroup* GetSignalGroup() const;
  CSignalGroup* GetSecondSignalGroup() const;
  bool IsBlockSignal() const { return isBlockSignal; }
  bool GetUseForPedestrians() const { return useForPeds; }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  bool GetPedestrianTypeIsAffected(const CPedestrianType* type) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
