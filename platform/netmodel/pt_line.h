#pragma once
// CPTLine: a public-transport line. Its vehicles, of one vehicle type, enter
// on the entry link at the departure times (each with a course number and an
// occupancy) less the entry time offset, follow the line's links to the
// destination position and serve the line stops (IPTLineStop) on the way.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDesSpeedDistribution;
class CPedestrianComposition;
class CLink;
class CLocationDistribution;
class CPTLine;
class CPTStop;
class CPedestrianComposition;
class CTimeDistribution;
class CVehicleType;

enum DwellTimeDefinition : int32_t {
  DwellTimeDefinitionDistribution = 1,  // a draw of the line stop's time distribution
  DwellTimeDefinitionCalculation = 2,   // from alighting and boarding passengers
};

// One departure of a line.
class CDepartureTime : public COwnedNetObject<CPTLine> {
  ZOLVAN_NET_OBJECT_CLASS(CDepartureTime, kNetObjectTypeDepartureTime)

 public:
  CDepartureTime();
  void SetOwner(CPTLine* owner);

  uint32_t no = 0;      // course number
  double dep = 0.0;     // s, departure time at the line's start
  uint32_t occup = 0;   // passengers on board at departure

  uint32_t GetNo() const { return no; }
  double GetDepartureTime() const { return dep; }
  uint32_t GetOccupancy() const { return occup; }

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

// A stop of a line: the public-transport stop it serves, when the vehicle is
// due to leave it, and how long it dwells there.
class IPTLineStop : public COwnedNetObject<CPTLine> {
  ZOLVAN_NET_OBJECT_CLASS(IPTLineStop, kNetObjectTypePTLineStop)

 public:
  IPTLineStop();
  void SetOwner(CPTLine* owner);

  CKeyRef<CPTStop> ptStop;
  double depOffset = 0.0;   // s after the line's departure time at which the vehicle is due to leave
  bool skippable = false;   // passed without halting when nobody alights or boards
  double alightShare = 0.0; // share of the occupancy that alights, 0 to 1
  DwellTimeDefinition dwellTimeDef = DwellTimeDefinitionCalculation;
  CKeyRef<CTimeDistribution> dwellTimeDistr;  // with DwellTimeDefinitionDistribution
  // With a calculated dwell where passengers walk: the dwell drawn from
  // dwellTimeDistr decides whether and how long the vehicle halts.
  bool dwellValueDecides = false;
  // Sides (in driving direction) on which passengers walking as pedestrians
  // may alight and board.
  bool alightRight = true;
  bool alightLeft = false;
  bool boardRight = true;
  bool boardLeft = false;
  bool doorway = false;  // passengers already in a doorway finish boarding
  CKeyRef<CPedestrianComposition> alightPedComp;  // the alighting passengers as pedestrians
  // Where along the vehicle passengers alight; without one evenly along it.
  CKeyRef<CLocationDistribution> alightLocDistr;

  CPTStop* GetPTStop() const { return ptStop.get(); }
  uint32_t GetPTStopKey() const { return ptStop.key; }
  CPTLine* GetPTLine() const { return GetOwner(); }
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CPTLine : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPTLine, kNetObjectTypePTLine)

 public:
  CPTLine();

  std::string name;
  CKeyRef<CLink> link;      // entry link
  CKeyRef<CLink> destLink;
  double destPos = 0.0;     // m on the destination link, where the route ends
  std::vector<uint32_t> linkSeq;  // links and connectors between entry and destination link, in driving order
  CKeyRef<CVehicleType> vehType;
  CKeyRef<CDesSpeedDistribution> desSpeedDistr;
  uint32_t color = 0xFF000000u;  // ARGB
  double entryTm = 0.0;     // s: a vehicle enters when departure time - entryTm has passed
  double slackTimeFrac = 0.0;  // share of an early vehicle's spare time it waits at a stop, 0 to 1
  // What the line's vehicles report to signal controllers at calling points.
  bool sendTele = false;
  int32_t teleLine = 0;
  int32_t teleRoute = 0;
  int32_t telePrio = 0;
  int32_t teleTrainLen = 0;
  int32_t teleRVH = 0;
  std::vector<std::unique_ptr<CDepartureTime>> departures;
  std::vector<std::unique_ptr<IPTLineStop>> lineStops;

  CLink* GetEntryLink() const { return link.get(); }
  // m on the entry link where the line's vehicles enter: its start.
  double GetEntryPosition() const { return 0.0; }
  CLink* GetDestinationLink() const { return destLink.get(); }
  double GetDestinationPosition() const { return destPos; }
  CVehicleType* GetVehicleType() const { return vehType.get(); }
  CDesSpeedDistribution* GetDesSpeedDistribution() const { return desSpeedDistr.get(); }
  double GetEntryTimeOffset() const { return entryTm; }
  // The whole route: entry link, linkSeq, the destination link (when it
  // differs from the entry link or linkSeq is not empty). Links that do not
  // exist are left out.
  std::vector<CLink*> GetLinkSequence() const;
  // The line stop serving `stop`; null when the line does not serve it.
  IPTLineStop* GetLineStopAt(const CPTStop* stop) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
