#pragma once
// A small network built in code for the movement, transfer and route tests:
// link A (1, 100 m, two lanes of 3.5 m), link B (2, 100 m, two lanes) and
// connector C (3, 15 m, one lane) from lane 1 of A at 80 m to lane 1 of B at
// 10 m, with every lane's run-time record and the four transfer markers of
// the connector lane, as the lane handler places them at run start.
// The longest vehicle the leader searches look back over is the one a fresh
// process starts with, whatever network an earlier run of the process had.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_sim_data.h"

#include <memory>
#include <vector>

namespace zolvan::kernel::testing {

inline constexpr double kLaneWidth = 3.5;  // m

// An element of `kind` with a record at `position` on `lane`, 4 m long and
// 2 m wide. Made with its kind before it is inserted: the lane counts the
// vehicles it holds. Object kinds (signals, markers ...) come with a record
// of their own; vehicles get one here.
inline TFahrzeug* placeElement(simdata::CLaneSimData* lane, double position, int32_t kind, int32_t number) {
  TFahrzeug* e = CreateLaneElement(CNetObjectRef(), kind, number);
  if (!e->simVehicle) e->simVehicle = CreateSimFahrzeug(nullptr, false, e->number);
  e->position = position;
  e->simVehicle->length = 4.0;
  e->simVehicle->width = 2.0;
  lane->InsertSorted(e);
  return e;
}

class MovementNetwork {
 public:
  explicit MovementNetwork(double connectorLength = 15.0, int lanesA = 2, int lanesB = 2) {
    // A run start sets it from the network's vehicle types; this network
    // has none (a run would set 0 m and no probe would look past an object).
    setMaxVehicleLength(kDefaultMaxVehicleLength);
    a = addLink(1, 100.0, lanesA);
    b = addLink(2, 100.0, lanesB);
    c = addLink(3, connectorLength, 1);
    c->isConn = true;
    c->fromLink.Set(a);
    c->fromLane = 1;
    c->fromPos = 80.0;
    c->toLink.Set(b);
    c->toLane = 1;
    c->toPos = 10.0;
    for (CLink* link : {a, b, c}) {
      for (const auto& lane : link->GetLanes()) {
        auto* data = new simdata::CLaneSimData(lane.get(), static_cast<int32_t>(lane->GetNumber()), CNetObjectRef(lane.get()));
        lane->SetSimData(data);
        laneData_.push_back(data);
      }
    }
    TFahrzeug* exitA = marker(lane(a, 1), kKindExitPoint, c->fromPos);
    TFahrzeug* entryC = marker(lane(c, 1), kKindMarker, 0.0);
    TFahrzeug* exitC = marker(lane(c, 1), kKindExitPoint, c->GetLength());
    TFahrzeug* entryB = marker(lane(b, 1), kKindMarker, c->toPos);
    exitA->partner = entryC;
    entryC->partner = exitA;
    exitC->partner = entryB;
    entryB->partner = exitC;
  }

  ~MovementNetwork() {
    for (auto* data : laneData_) {
      data->GetLane()->SetSimData(nullptr);
      delete data;
    }
    for (TStreckenfolge* route : routes_) FreigebenStreckenfolge(route);
    // The lane records gave their elements to the reserves; a run frees
    // those with the network data, the fixture when it ends.
    FreeReservePools();
    setMaxVehicleLength(kDefaultMaxVehicleLength);
  }
  MovementNetwork(const MovementNetwork&) = delete;
  MovementNetwork& operator=(const MovementNetwork&) = delete;

  static simdata::CLaneSimData* lane(CLink* link, size_t number) {
    return link->GetLane(number)->GetSimDataAs<simdata::CLaneSimData>();
  }

  // A car of `number` at `position` on lane `laneNumber` of `link`, 4 m long and 2 m wide.
  TFahrzeug* addVehicle(CLink* link, size_t laneNumber, double position, int32_t number, double speed = 0.0) {
    TFahrzeug* v = CreateLaneElement(CNetObjectRef(), kKindCar, number);
    v->simVehicle = CreateSimFahrzeug(nullptr, false, number);
    v->position = position;
    v->simVehicle->length = 4.0;
    v->simVehicle->width = 2.0;
    v->simVehicle->speed = speed;
    v->simVehicle->previousSpeed = speed;
    lane(link, laneNumber)->InsertSorted(v);
    return v;
  }

  // A route over `links` owned by the fixture (lane information computed).
  TStreckenfolge* route(const std::vector<CLink*>& links) {
    TStreckenfolge* first = CreateLinkSequence(links);
    BerechneStreckenfolge(first, true);
    routes_.push_back(first);
    return first;
  }

  CNetwork network;
  CLink* a = nullptr;
  CLink* b = nullptr;
  CLink* c = nullptr;

 private:
  CLink* addLink(uint32_t number, double length, int lanes) {
    auto link = network.GetLinkManager().New(number);
    const double y = 10.0 * number;
    link->polyline.points = {CWorldPoint(0.0, y), CWorldPoint(length, y)};
    for (int i = 0; i < lanes; ++i) link->AddLane(kLaneWidth);
    CLink* raw = link.get();
    network.GetLinkManager().Insert(std::move(link));
    return raw;
  }

  TFahrzeug* marker(simdata::CLaneSimData* data, int32_t kind, double position) {
    TFahrzeug* m = CreateLaneElement(CNetObjectRef(data->GetLane()), kind, 0);
    m->position = position;
    if (kind == kKindMarker) m->code = kCodeConnectorEntry;
    data->InsertSorted(m);
    return m;
  }

  std::vector<simdata::CLaneSimData*> laneData_;
  std::vector<TStreckenfolge*> routes_;
};

// Clears the per-step flags as the interaction pass does at every step.
inline void clearStepFlags(TFahrzeug* v) {
  v->simVehicle->laneChangeStageDone = false;
  v->simVehicle->movementDone = false;
}

}  // namespace zolvan::kernel::testing
