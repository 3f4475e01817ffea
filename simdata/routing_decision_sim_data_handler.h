#pragma once
// Routing decisions and routes at run time. Every routing decision gets one
// marker element (kind 13) per lane of its link at its position, so that the
// routing sub-step finds the vehicles that passed it, and its own random
// generator (run seed + decision number) for the route choice. Every route
// gets its link sequence (TStreckenfolge): the decision's link, the links
// between, then the destination link (left out when it is the decision's
// link and nothing lies between), with the lane information computed.
//
// The handler turns static, partial, partial PT, managed-lanes and parking
// routing decisions into records (a partial PT route's sequence carries its
// partial line stops as elements of their own);
// a managed-lanes decision also learns which routes of other decisions cross
// it, and where a vehicle that leaves them for its routes rejoins them. While the records exist, the kernel's route-end
// check is installed as the movement's routing service.

#include "platform/netmodel/net_object_ref.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <map>
#include <vector>

class CLink;
struct TStreckenfolge;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

// The markers of one decision, one per lane of its link. The markers are lane
// elements: they go with the lane records, not with this record.
class CDecisionSimData {
 public:
  // Creates and inserts the markers for `decision` at `position` on every
  // lane of `link`, and appends them to `registryMarkers`.
  CDecisionSimData(const CNetObjectRef& decision, CLink& link, double position,
                   std::vector<kernel::TFahrzeug*>& registryMarkers);
  virtual ~CDecisionSimData() = default;
  CDecisionSimData(const CDecisionSimData&) = delete;
  CDecisionSimData& operator=(const CDecisionSimData&) = delete;

  const std::vector<kernel::TFahrzeug*>& GetMarkers() const { return markers_; }

 private:
  std::vector<kernel::TFahrzeug*> markers_;
};

class CVehicleRoutingDecisionSimData : public CDecisionSimData {
 public:
  CVehicleRoutingDecisionSimData(const CNetObjectRef& decision, CLink& link, double position,
                                 std::vector<kernel::TFahrzeug*>& registryMarkers, uint32_t seed)
      : CDecisionSimData(decision, link, position, registryMarkers), generator_(seed) {}

  ZUtils::CSimpleRandomNumberGenerator& GetRandomGenerator() { return generator_; }

 private:
  ZUtils::CSimpleRandomNumberGenerator generator_;
};

// A decision whose routes cover only part of a vehicle's way (partial and
// managed-lanes decisions): for every route of another decision that crosses
// it, the element of that route at this decision's end point, where a vehicle
// that takes a route here rejoins its former route (null for a managed-lanes
// route of another decision, whose vehicles rejoin their original route).
class CVehicleRoutingDecisionPartialManagedSimData : public CVehicleRoutingDecisionSimData {
 public:
  using CVehicleRoutingDecisionSimData::CVehicleRoutingDecisionSimData;

  std::map<CNetObjectRef, TStreckenfolge*>& AffectedRoutes() { return affectedRoutes_; }
  // Whether `route` crosses this decision; `resumeAt` its element at the end point.
  bool FindAffectedRoute(const CNetObjectRef& route, TStreckenfolge*& resumeAt) const;

 private:
  std::map<CNetObjectRef, TStreckenfolge*> affectedRoutes_;
};

class CVehicleRouteSimData {
 public:
  explicit CVehicleRouteSimData(TStreckenfolge* sequence) : sequence_(sequence) {}
  // Frees the link sequence.
  ~CVehicleRouteSimData();
  CVehicleRouteSimData(const CVehicleRouteSimData&) = delete;
  CVehicleRouteSimData& operator=(const CVehicleRouteSimData&) = delete;

  TStreckenfolge* GetLinkSequence() const { return sequence_; }

 private:
  TStreckenfolge* sequence_;
};

// A managed-lanes route: its link sequence and its travel-time bookkeeping,
// which the managed-lanes facility keeps: when each vehicle on it took it,
// and the travel times of the vehicles that completed it since the last
// price update.
class CVehicleRouteManagedLanesSimData : public CVehicleRouteSimData {
 public:
  using CVehicleRouteSimData::CVehicleRouteSimData;

  std::map<uint32_t, double>& EntryTimes() { return entryTimes_; }  // vehicle number -> simulation s
  void AddTravelTime(double t) {
    ++count_;
    sum_ += t;
  }
  void ResetTravelTimes() {
    count_ = 0;
    sum_ = 0.0;
  }
  double GetTravelTimeSum() const { return sum_; }
  int32_t GetTravelTimeCount() const { return count_; }

 private:
  std::map<uint32_t, double> entryTimes_;
  double sum_ = 0.0;
  int32_t count_ = 0;
};

// The route's link sequence: `from`, each of `between` in order, then `to`
// unless `to` is `from` and `between` is empty. Null when an element cannot
// be had.
TStreckenfolge* BuildRouteLinkSequence(const std::vector<CLink*>& between, CLink* from, CLink* to);

// The routing checks at a route's end are the kernel's, made only while the
// routing decisions have run-time records. The kernel sets this call as the
// program starts (kernel/routes/routing_decisions); the handler makes it with
// true once it made the records (the checks go in) and with false when it
// clears them after that (they go out). Unset: no check is made.
using RoutingRecordsCall = void (*)(bool made);
void SetRoutingRecordsCall(RoutingRecordsCall call);

// Enters, for every partial PT decision with routes, the PT lines it
// applies to whose route crosses both its point and its end point, with the
// element of the line's route at the end point. Made by the PT lines'
// handler once the lines have their routes.
void RegisterPTLinesCrossingPartialPTDecisions(CNetwork& network);

class CVehicleRouteSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CVehicleRouteSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CVehicleRouteSimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

 private:
  void CreateDecisionAndRouteRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers);
  void CreateStaticDecisionRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers);
  void CreateManagedLanesDecisionRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers);
  void CreateParkingDecisionRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers);
  void CreatePartialDecisionRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers);
  void CreatePartialPTDecisionRecords(uint32_t seed, std::vector<kernel::TFahrzeug*>& markers);
  // Pass 2: the crossing-route tables of partial, managed-lanes and partial
  // PT decisions.
  void RegisterCrossingRoutes();
  void ClearStaticDecisionRecords();
  void ClearManagedLanesDecisionRecords();

  CNetwork& network_;
  bool routingServiceInstalled_ = false;
};

}  // namespace zolvan::simdata
