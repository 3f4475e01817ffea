#pragma once
// CLane: one lane of a link, numbered from 1 at the rightmost lane. Owned by
// its link; its key is (link number, lane number).

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/world_point.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class CLink;
class CVehicleType;

class CLane : public CNetObjectBase {
  ZOLVAN_NET_OBJECT_CLASS(CLane, kNetObjectTypeLane)

 public:
  CLane();

  double width = 0.0;  // m
  // Vehicle classes (numbers) that may not use the lane, and those that may
  // not change from it to the left or to the right.
  std::vector<uint32_t> blockedVehClasses;
  std::vector<uint32_t> noLnChLVehClasses;
  std::vector<uint32_t> noLnChRVehClasses;

  CLink* GetLink() const { return link_; }
  // 1 = rightmost.
  uint32_t GetNumber() const { return number_; }
  CNetObjectKey GetCombinedKey() const override;

  // Width (m) at position x of the link; the same along the whole lane.
  double GetWidthAt(double x) const { return width; }
  double GetWidthFrom() const { return width; }
  // Distance (m) of the lane's right edge from the link's right edge.
  double GetRightEdgeOffset() const;
  // The world point at position x (m along the link, also before its start
  // and beyond its end) and lateral share (0 right edge, 0.5 centre, 1 left
  // edge of the lane).
  CWorldPoint GoForward(double x, double lateralShare = 0.5) const;

  bool IsBlockedForVehicleClass(uint32_t vehClass) const { return contains(blockedVehClasses, vehClass); }
  bool IsNoLaneChangeLeftForVehicleClass(uint32_t vehClass) const { return contains(noLnChLVehClasses, vehClass); }
  bool IsNoLaneChangeRightForVehicleClass(uint32_t vehClass) const { return contains(noLnChRVehClasses, vehClass); }
  // By vehicle type: true when one of the listed classes contains the type
  // (numbers of classes the network lacks contain nothing).
  bool IsBlockedForVehicleType(const CVehicleType* type) const { return anyClassHas(blockedVehClasses, type); }
  bool IsNoLaneChangeLeftForVehicleType(const CVehicleType* type) const { return anyClassHas(noLnChLVehClasses, type); }
  bool IsNoLaneChangeRightForVehicleType(const CVehicleType* type) const {
    return anyClassHas(noLnChRVehClasses, type);
  }

  // Set by the owning link when the lane is added.
  void SetOwner(CLink* link);
  void SetNumber(uint32_t number) { number_ = number; }

 private:
  static bool contains(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
  bool anyClassHas(const std::vector<uint32_t>& classes, const CVehicleType* type) const;
  CLink* link_ = nullptr;
  uint32_t number_ = 0;
};
