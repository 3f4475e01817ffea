#include "kernel/following/follower_search.h"

#include "kernel/records/neighbour_list.h"
#include "kernel/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/link.h"
#include "tests/kernel/movement_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::MovementNetwork;

constexpr double kNowS = 10.0;
constexpr int32_t kRed = 1;
constexpr int32_t kGreen = 3;

// One object on lane 1 of link A, link B or the connector C (from A at 80 m
// onto B at 10 m, 15 m long).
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
};

struct Found {
  int index;       // into the scene
  double seenAtM;  // position - offset: in the frame of the searched element's link
  friend bool operator==(const Found&, const Found&) = default;
};

void PrintTo(const Found& f, std::ostream* os) { *os << "{" << f.index << ", " << f.seenAtM << "}"; }

std::vector<Found> followersOf(const Placed& from, const std::vector<Placed>& objects, const Args& args) {
  MovementNetwork net;
  TaskSpecificData task;
  auto link = [&](char name) { return name == 'A' ? net.a : name == 'B' ? net.b : net.c; };
  TFahrzeug* element = net.addVehicle(link(from.link), 1, from.position, 1);
  std::vector<TFahrzeug*> placed;
  int32_t number = 1;
  for (const Placed& p : objects) {
    TFahrzeug* e = net.addVehicle(link(p.link), 1, p.position, ++number);
    e->kind = p.kind;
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

}  // namespace
}  // namespace zolvan::kernel
