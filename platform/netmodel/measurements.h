#pragma once
// The measuring objects of the evaluations: data-collection points (a cross
// section on a lane) and the data-collection measurements that aggregate
// them, vehicle travel-time measurements (from one link position to
// another), and queue counters.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <vector>

class CLink;
class CLane;

class CDataCollectionPointBase : public CKeyedNetObject {
 public:
  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 0;
  double pos = 0.0;  // m

  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetPosition() const { return pos; }
};

class CDataCollectionPoint : public CDataCollectionPointBase {
  ZOLVAN_NET_OBJECT_CLASS(CDataCollectionPoint, kNetObjectTypeDataCollectionPoint)

 public:
  CDataCollectionPoint();
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CDataCollectionMeasurement : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CDataCollectionMeasurement, kNetObjectTypeDataCollectionMeasurement)

 public:
  CDataCollectionMeasurement();

  std::string name;
  std::vector<uint32_t> dataCollectionPoints;  // numbers of the points it adds up
  std::vector<CDataCollectionPoint*> GetDataCollectionPoints() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CVehicleTravelTimeMeasurement : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleTravelTimeMeasurement, kNetObjectTypeVehicleTravelTimeMeasurement)

 public:
  CVehicleTravelTimeMeasurement();

  std::string name;
  CKeyRef<CLink> startLink;
  double startPos = 0.0;  // m
  CKeyRef<CLink> endLink;
  double endPos = 0.0;    // m

  CLink* GetStartLink() const { return startLink.get(); }
  CLink* GetEndLink() const { return endLink.get(); }
  // Same link and positions within a centimetre.
  static bool OnSameLocation(const CLink* linkA, double posA, const CLink* linkB, double posB);
  bool StartAndEndOnSameLocation() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CQueueCounter : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CQueueCounter, kNetObjectTypeQueueCounter)

 public:
  CQueueCounter();

  std::string name;
  CKeyRef<CLink> link;
  double pos = 0.0;  // m; queues are counted upstream from here

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
