#include "kernel/following/follower_search.h"

#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_sim_data.h"
#include "tests/kernel/movement_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::MovementNetwork;
using testing::placeElement;

constexpr double kNowS = 10.0;
constexpr int32_t kRed = 1;
constexpr int32_t kGreen = 3;

// One object on lane 1 of link A, link B or the connector C (from A at 80 m
// onto B at 10 m, 15 m long); 'a' is lane 2 of A and 'D' the second
// connector (from lane 2 of A at 60 m onto B at 30 m, 20 m long) where a
// case has it.
struct Placed {
  char link;
  double position;
  int32_t kind = kKindCar;
  char code = kCodeNone;
  int32_t signalState = kGreen;
  bool enteredNow = false;
};

struct Args {
  double minLookBack = 0.0;
  double maxLookBack = 200.0;
  int32_t count = 0;
  bool passRed = false;
  double connectorDistance = 0.0;
  bool bIsOneLaneParkingSpace = false;
};

struct Found {
  int index;       // into the scene
  double seenAtM;  // position - offset: in the frame of the searched element's link
  friend bool operator==(const Found&, const Found&) = default;
};

void PrintTo(const Found& f, std::ostream* os) { *os << "{" << f.index << ", " << f.seenAtM << "}"; }

// The second connector D with its lane record and the four markers the lane
// handler places: where D leaves lane 2 of A and where it joins lane 1 of B.
struct SecondConnector {
  static constexpr double kLeaveAtM = 60.0;
  static constexpr double kJoinAtM = 30.0;
  static constexpr double kLengthM = 20.0;

  explicit SecondConnector(MovementNetwork& net) {
    auto owned = net.network.GetLinkManager().New(4);
    owned->polyline.points = {CWorldPoint(kLeaveAtM, 15.0), CWorldPoint(kLeaveAtM + kLengthM, 15.0)};
    owned->AddLane(testing::kLaneWidth);
    owned->isConn = true;
    owned->fromLink.Set(net.a);
    owned->fromLane = 2;
    owned->fromPos = kLeaveAtM;
    owned->toLink.Set(net.b);
    owned->toLane = 1;
    owned->toPos = kJoinAtM;
    link = owned.get();
    net.network.GetLinkManager().Insert(std::move(owned));
    CLane* lane = link->GetLane(1);
    laneData = std::make_unique<simdata::CLaneSimData>(lane, 1, CNetObjectRef(lane));
    lane->SetSimData(laneData.get());
    TFahrzeug* leave = marker(MovementNetwork::lane(net.a, 2), kKindExitPoint, kLeaveAtM);
    TFahrzeug* enter = marker(laneData.get(), kKindMarker, 0.0);
    TFahrzeug* end = marker(laneData.get(), kKindExitPoint, kLengthM);
    TFahrzeug* join = marker(MovementNetwork::lane(net.b, 1), kKindMarker, kJoinAtM);
    leave->partner = enter;
    enter->partner = leave;
    end->partner = join;
    join->partner = end;
  }
  ~SecondConnector() { link->GetLane(1)->SetSimData(nullptr); }

  static TFahrzeug* marker(simdata::CLaneSimData* lane, int32_t kind, double position) {
    TFahrzeug* m = CreateLaneElement(CNetObjectRef(lane->GetLane()), kind, 0);
    m->position = position;
    if (kind == kKindMarker) m->code = kCodeConnectorEntry;
    lane->InsertSorted(m);
    return m;
  }

  CLink* link = nullptr;
  std::unique_ptr<simdata::CLaneSimData> laneData;
};

std::vector<Found> followersOf(const Placed& from, const std::vector<Placed>& objects, const Args& args,
                               bool secondConnector = false) {
  MovementNetwork net;
  // Released before the network: its elements go back to the reserves.
  std::unique_ptr<SecondConnector> d = secondConnector ? std::make_unique<SecondConnector>(net) : nullptr;
  TaskSpecificData task;
  auto link = [&](char name) {
    return name == 'A' || name == 'a' ? net.a : name == 'B' ? net.b : name == 'D' ? d->link : net.c;
  };
  net.b->oneLaneParkSpace = args.bIsOneLaneParkingSpace;
  TFahrzeug* element = net.addVehicle(link(from.link), 1, from.position, 1);
  std::vector<TFahrzeug*> placed;
  int32_t number = 1;
  for (const Placed& p : objects) {
    TFahrzeug* e = placeElement(MovementNetwork::lane(link(p.link), p.link == 'a' ? 2 : 1), p.position, p.kind,
                                isVehicleKind(p.kind) ? ++number : 0);
    e->code = p.code;
    e->simVehicle->signalState = p.signalState;
    e->simVehicle->creationTime = p.enteredNow ? kNowS : 0.0;
    placed.push_back(e);
  }
  Vordermaenner list(TBBTLS::getTBBTLS().neighbourNodes);
  IntacHintermaenner(list, *element, args.minLookBack, args.maxLookBack, 0.0, args.count, nullptr, task,
                     args.passRed, args.connectorDistance);
  std::vector<Found> found;
  for (const Vordermann* n = list.First(); n; n = n->next) {
    int index = -1;
    for (size_t i = 0; i < placed.size(); ++i)
      if (placed[i] == n->element) index = static_cast<int>(i);
    found.push_back({index, n->element->position - n->distanceOffset});
  }
  return found;
}

TEST(FollowerSearch, CollectsUpstreamAndUpTheFeedingLanes) {
  run::SetSimulationSecond(kNowS);
  // Seen from B at 90 m: B's cars at 60, 40, 20; the connector's car at 10 m
  // lies at 5 m in B's frame; A's car at 70 m, 10 m before the connector
  // leaves A, at -15 m.
  const Placed onB90{'B', 90.0};
  const std::vector<Placed> traffic = {{'B', 60.0}, {'B', 40.0}, {'B', 20.0}, {'C', 10.0}, {'A', 70.0}};
  const std::vector<Found> all = {{0, 60.0}, {1, 40.0}, {2, 20.0}, {3, 5.0}, {4, -15.0}};
  struct Row {
    const char* why;
    Placed from;
    std::vector<Placed> objects;
    Args args;
    std::vector<Found> expected;
  };
  const Row rows[] = {
      {"everything within 200 m, over the connector back onto A", onB90, traffic, {}, all},
      {"the maximum look-back stops the walk", onB90, traffic, {0.0, 55.0}, {{0, 60.0}, {1, 40.0}}},
      {"a one-lane parking-space link: its feeding connector is not followed", onB90, traffic,
       {0.0, 200.0, 0, false, 0.0, true}, {{0, 60.0}, {1, 40.0}, {2, 20.0}}},
      {"the look-back left after the connector still counts", onB90, traffic, {0.0, 90.0},
       {{0, 60.0}, {1, 40.0}, {2, 20.0}, {3, 5.0}}},
      {"count 3 without a minimum ends at the third", onB90, traffic, {0.0, 200.0, 3}, {{0, 60.0}, {1, 40.0},
                                                                                        {2, 20.0}}},
      {"count 1 without a minimum ends at the first", onB90, traffic, {0.0, 200.0, 1}, {{0, 60.0}}},
      {"count 1 with a minimum of 45 m goes on to the first more than 45 m behind", onB90, traffic,
       {45.0, 200.0, 1}, {{0, 60.0}, {1, 40.0}}},
      {"count 4 reaches the connector: the nested walk takes the rest of the count", onB90, traffic,
       {0.0, 200.0, 4}, {{0, 60.0}, {1, 40.0}, {2, 20.0}, {3, 5.0}}},
      {"a vehicle that entered in this step is no follower", onB90,
       {{'B', 60.0}, {'B', 40.0, kKindCar, kCodeNone, kGreen, true}, {'B', 20.0}}, {}, {{0, 60.0}, {2, 20.0}}},
      {"a red signal head hides what lies behind it", onB90,
       {{'B', 60.0}, {'B', 50.0, kKindSignal, 'S', kRed}, {'B', 40.0}}, {}, {{0, 60.0}}},
      {"unless red signals are passed", onB90, {{'B', 60.0}, {'B', 50.0, kKindSignal, 'S', kRed}, {'B', 40.0}},
       {0.0, 200.0, 0, true}, {{0, 60.0}, {2, 40.0}}},
      {"a red block signal hides nothing", onB90, {{'B', 60.0}, {'B', 50.0, kKindSignal, 'B', kRed}, {'B', 40.0}},
       {}, {{0, 60.0}, {2, 40.0}}},
      {"a green signal head hides nothing", onB90, {{'B', 60.0}, {'B', 50.0, kKindSignal, 'S', kGreen},
                                                    {'B', 40.0}},
       {}, {{0, 60.0}, {2, 40.0}}},
      {"a connector entry 10 m behind, connector distance 30, normal link: not followed", {'B', 20.0},
       {{'C', 10.0}}, {0.0, 200.0, 0, false, 30.0}, {}},
      {"the same entry 40 m behind: followed", {'B', 50.0}, {{'C', 10.0}}, {0.0, 200.0, 0, false, 30.0},
       {{0, 5.0}}},
      {"a connector entry 10 m behind on a connector link: followed", {'C', 10.0}, {{'A', 70.0}},
       {0.0, 200.0, 0, false, 30.0}, {{0, -10.0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(followersOf(r.from, r.objects, r.args), r.expected);
  }
  run::SetSimulationSecond(0.0);
}

TEST(FollowerSearch, LaneFedByTwoConnectorsCollectsBothWithinTheLookBackLeft) {
  run::SetSimulationSecond(kNowS);
  // From B at 90 m: B's cars at 60 and 40, then D joins at 30 m (its car at
  // 15 m lies at 25 m, lane 2 of A's car at 50 m at 0 m), B's car at 20,
  // then C joins at 10 m (its car at 5 m, lane 1 of A's car at -15 m).
  const std::vector<Placed> traffic = {{'B', 60.0}, {'B', 40.0}, {'B', 20.0}, {'D', 15.0},
                                       {'a', 50.0}, {'C', 10.0}, {'A', 70.0}};
  struct Row {
    const char* why;
    double maxLookBackM;
    std::vector<Found> expected;
  };
  const Row rows[] = {
      {"both feeding branches in full, each in the middle of the list where it joins", 200.0,
       {{0, 60.0}, {1, 40.0}, {3, 25.0}, {4, 0.0}, {2, 20.0}, {5, 5.0}, {6, -15.0}}},
      {"85 m: 25 m left at D's end, 5 m at C's end; neither reaches back onto A", 85.0,
       {{0, 60.0}, {1, 40.0}, {3, 25.0}, {2, 20.0}, {5, 5.0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(followersOf({'B', 90.0}, traffic, {0.0, r.maxLookBackM}, true), r.expected);
  }
  run::SetSimulationSecond(0.0);
}

}  // namespace
}  // namespace zolvan::kernel
