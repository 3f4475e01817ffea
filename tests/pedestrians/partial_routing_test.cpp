// Partial pedestrian routing: the travel-time shares of the four methods,
// the running-sum draw, the timing of walks on a route, the service-point
// shares and choice, and the queue store's bookkeeping.

#include "kernel/step/clock.h"
#include "pedestrians/partial_routing.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/queue_store.h"
#include "pedestrians/service_point_selection.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/time_interval.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::testing {
namespace {

using pedestrians::CPedestrianRouteChoiceStrategyServicePointSelection;
using pedestrians::CPedestrianRouteChoiceStrategyTravelTime;
using pedestrians::CPedestrianRouteServicePointSelectionObserver;
using pedestrians::CPedestrianRouteTraveltimeObserver;
using pedestrians::CPedestrianSimData;

// Makes a 2 by 2 square with its lower left corner at (x, y). The manager owns the area from
// Insert on; the reference returned stays usable as long as the network keeps the area.
CPedestrianArea& addArea(CNetwork& network, uint32_t no, double x, double y, bool queue = false) {
  auto area = std::make_unique<CPedestrianArea>();
  area->no = no;
  area->isQueue = queue;
  area->points = {CWorldPoint(x, y, 0), CWorldPoint(x + 2, y, 0), CWorldPoint(x + 2, y + 2, 0), CWorldPoint(x, y + 2, 0)};
  CPedestrianArea* raw = area.get();
  network.GetManager<CPedestrianArea>().Insert(std::move(area));
  return *raw;
}

// The decision is complete apart from its routes when it is inserted. Callers add the routes
// through the returned reference.
CPedestrianRoutingDecisionPartial& addDecision(CNetwork& network, uint32_t no, CPedestrianArea& area,
                                               RouteChoiceMethod method) {
  auto d = std::make_unique<CPedestrianRoutingDecisionPartial>();
  d->no = no;
  d->area.Set(&area);
  d->routeChoiceMeth = method;
  CPedestrianRoutingDecisionPartial* raw = d.get();
  network.GetManager<CPedestrianRoutingDecisionPartial>().Insert(std::move(d));
  return *raw;
}

// The pedestrian belongs to the caller and is not entered in the network's pedestrian handler.
// Nothing moves it, so it stays where it is put.
std::unique_ptr<CPedestrianSimData> pedestrianAt(CNetwork& network, uint32_t number, double x, double y) {
  pedestrians::BasicPedData data;
  data.position = CWorldPoint(x, y, 0);
  return std::make_unique<CPedestrianSimData>(network, number, data);
}

// The routes' shares live in run records while a run lasts.
struct RunShares {
  // Gives each route its own record, in route order, so records[i] belongs to routes[i]. All
  // routes must be added before this object is made: one added later would have no record.
  explicit RunShares(CPedestrianRoutingDecisionPartial& d) : decision(d) {
    for (auto& route : d.routes) {
      records.push_back(std::make_unique<CPedestrianRoutePartialSimData>());
      route->SetSimData(records.back().get());
    }
  }
  // The records die with this object, so the routes must let go of them first or they would keep
  // dangling pointers. The decision has to outlive this object for the same reason.
  ~RunShares() {
    for (auto& route : decision.routes) route->SetSimData(nullptr);
  }
  // Takes at most one share per route; with fewer, the remaining records keep their values.
  void set(std::vector<double> shares) {
    for (std::size_t i = 0; i < shares.size(); ++i) records[i]->share = shares[i];
  }
  CPedestrianRoutingDecisionPartial& decision;
  // Held by pointer because the routes store the records' addresses, which must not change while
  // the vector grows.
  std::vector<std::unique_ptr<CPedestrianRoutePartialSimData>> records;
};

TEST(PartialRouting, TravelTimeSharesFollowTheChosenMethod) {
  struct Case {
    const char* name;
    RouteChoiceTravelTimeMethod method;
    double parameter;
    // Mean travel time in seconds and expected share, both in route order.
    std::vector<double> means, shares;
  };
  // Both logit rows come down to exponents one apart. With a = 10 the times 30 and 40 give -3 and
  // -4; with c = 60 the reciprocals give 60/30 = 2 and 60/60 = 1. The shares are then e/(e + 1)
  // and 1/(e + 1).
  const double e = std::exp(1.0);
  // The times 60.004 and 60.009 are 0.005 apart, so they tie and halve 0.9; 60 and 61 do not tie.
  // Kirchhoff weighs by 1/t^k: 1/30 to 1/60 is 2 : 1 for k = 1, and 1/900 to 1/3600 is 4 : 1 for k
  // = 2.
  const Case cases[] = {
      {"best routes within 0.01 s share s", RouteChoiceTravelTimeBestRoute, 0.9, {60.004, 60.009}, {0.45, 0.45}},
      {"the best takes s, the other the rest", RouteChoiceTravelTimeBestRoute, 0.9, {60.0, 61.0}, {0.9, 0.1}},
      {"s = 1 leaves the others nothing", RouteChoiceTravelTimeBestRoute, 1.0, {30, 40, 50}, {1.0, 0.0, 0.0}},
      {"one route takes everything", RouteChoiceTravelTimeBestRoute, 0.5, {30}, {1.0}},
      {"Kirchhoff k = 1", RouteChoiceTravelTimeKirchhoff, 1.0, {30, 60}, {2.0 / 3, 1.0 / 3}},
      {"Kirchhoff k = 2", RouteChoiceTravelTimeKirchhoff, 2.0, {30, 60}, {0.8, 0.2}},
      {"logit a = 10", RouteChoiceTravelTimeLogit, 10.0, {30, 40}, {e / (e + 1), 1 / (e + 1)}},
      {"logit of the reciprocal c = 60", RouteChoiceTravelTimeLogitReciprocal, 60.0, {30, 60}, {e / (e + 1), 1 / (e + 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPedestrianRoutingDecisionPartial decision;
    decision.travTmMeth = c.method;
    // The one parameter goes into the fields of all four methods, which spares the table a column
    // for each; the method under test picks out its own.
    decision.bestRouteShare = c.parameter;
    decision.kirchExp = c.parameter;
    decision.logitScaleFact = c.parameter;
    decision.logitRecipFact = c.parameter;
    const std::vector<double> shares = pedestrians::TravelTimeShares(decision, c.means);
    ASSERT_EQ(shares.size(), c.shares.size());
    for (std::size_t i = 0; i < shares.size(); ++i) EXPECT_NEAR(shares[i], c.shares[i], 1e-12) << "route " << i;
  }
}

// Weights of 1/t would be infinite here, and infinity divided by infinity is NaN, which would
// spoil every later comparison with a drawn value.
TEST(PartialRouting, TravelTimesOfZeroSecondsShareEquallyInsteadOfNaN) {
  CPedestrianRoutingDecisionPartial decision;
  decision.travTmMeth = RouteChoiceTravelTimeKirchhoff;
  const std::vector<double> shares = pedestrians::TravelTimeShares(decision, {0.0, 0.0});
  EXPECT_EQ(shares, (std::vector<double>{0.5, 0.5}));
}

TEST(PartialRouting, TheRunningSumMustExceedTheDrawnValue) {
  CNetwork network;
  CPedestrianArea& area = addArea(network, 1, 0, 0);
  CPedestrianArea& goal = addArea(network, 2, 10, 0);
  CPedestrianRoutingDecisionPartial& d = addDecision(network, 1, area, RouteChoiceMethodTravelTime);
  // All three routes lead to the same goal, so only their shares and order can decide the choice.
  for (int i = 0; i < 3; ++i) d.AddRoute(&goal, 1.0);
  RunShares shares(d);
  shares.set({0.5, 0.3, 0.2});
  struct Case {
    double r;
    uint32_t route;
  };
  // The running sums are 0.5, 0.8 and 1.0, and the first one greater than r wins. A draw exactly
  // on a sum goes to the next route: 0.5 gives route 2 and 0.8 gives route 3.
  for (const Case& c : {Case{0.0, 1}, Case{0.4999, 1}, Case{0.5, 2}, Case{0.79, 2}, Case{0.8, 3}, Case{0.9999, 3}}) {
    const CPedestrianRoutePartial* chosen = pedestrians::ChoosePartialRouteByShares(d, nullptr, c.r);
    ASSERT_NE(chosen, nullptr) << c.r;
    EXPECT_EQ(chosen->GetNo(), c.route) << "r = " << c.r;
  }
  // With every sum at 0 none can exceed the draw, and the caller must be ready for a null route.
  shares.set({0.0, 0.0, 0.0});
  EXPECT_EQ(pedestrians::ChoosePartialRouteByShares(d, nullptr, 0.1), nullptr) << "a sum of 0 gives no route";
}

TEST(PartialRouting, WalksAreTimedFirstInFirstOutAndOnlyTheLastNCount) {
  CNetwork network;
  CPedestrianArea& area = addArea(network, 1, 0, 0);
  CPedestrianArea& goal = addArea(network, 2, 10, 0);
  CPedestrianRoutingDecisionPartial& d = addDecision(network, 1, area, RouteChoiceMethodTravelTime);
  d.numTravTms = 3;
  CPedestrianRoutePartial& a = d.AddRoute(&goal, 1.0);
  CPedestrianRoutePartial& b = d.AddRoute(&goal, 1.0);
  // The run records must be in place before the strategy is made, because the shares already read
  // 1/2 right after its construction, before any update is called.
  RunShares shares(d);
  CPedestrianRouteTraveltimeObserver observer(network);
  CPedestrianRouteChoiceStrategyTravelTime strategy(d, observer);
  EXPECT_DOUBLE_EQ(shares.records[0]->share, 0.5) << "1/n before any walk";

  auto p = pedestrianAt(network, 1, 0, 0);
  // Sets the simulation clock by hand. A walk's time is the clock at its finish minus the clock at
  // its start.
  auto at = [](double t) { run::SetSimulationSecond(t); };
  at(10);
  // The same pedestrian starts route a twice before finishing, so two starts are waiting. First
  // in, first out gives 40 - 10 = 30 and 50 - 12 = 38; the reverse order would give 28 and 40.
  observer.PedestrianStartsRoute(&a, *p);
  at(12);
  observer.PedestrianStartsRoute(&a, *p);
  at(40);
  observer.PedestrianFinishesRoute(&a, *p);  // the walk from 10 s
  at(50);
  observer.PedestrianFinishesRoute(&a, *p);  // the walk from 12 s
  ASSERT_NE(observer.GetTravelTimes(a), nullptr);
  EXPECT_EQ(*observer.GetTravelTimes(a), (std::deque<double>{30.0, 38.0}));

  // Only route a has been timed, so a comparison is not possible yet and both shares stay at 1/2.
  strategy.UpdateRouteShares();
  EXPECT_DOUBLE_EQ(shares.records[0]->share, 0.5) << "no change until every route has a time";

  at(60);
  observer.PedestrianStartsRoute(&b, *p);
  at(65);
  // A skipped end uses up the waiting start without recording 5 s. The regular finish at 70 s then
  // finds no start and records nothing either.
  observer.PedestrianFinishesSkippedRoute(&b, *p);
  EXPECT_EQ(observer.GetTravelTimes(b), nullptr) << "a skipped end records nothing";
  at(70);
  observer.PedestrianFinishesRoute(&b, *p);
  EXPECT_EQ(observer.GetTravelTimes(b), nullptr) << "and its start was dropped";

  // Route a already holds 30 and 38. Of the six times only the last three are left, 20, 30 and 40,
  // and their mean is 30.
  for (double t : {10.0, 20.0, 30.0, 40.0}) observer.AddTravelTime(a, t);
  EXPECT_EQ(*observer.GetTravelTimes(a), (std::deque<double>{20.0, 30.0, 40.0})) << "N = 3 keeps the last three";
  observer.AddTravelTime(b, 60.0);
  d.travTmMeth = RouteChoiceTravelTimeKirchhoff;
  d.kirchExp = 1.0;
  strategy.UpdateRouteShares();
  EXPECT_NEAR(shares.records[0]->share, 2.0 / 3, 1e-12) << "mean 30 s against 60 s";
  EXPECT_NEAR(shares.records[1]->share, 1.0 / 3, 1e-12);
  // The routes were added with a flow of 1.0 each, so a sum of 1 can only come from the shares in
  // the run records.
  EXPECT_NEAR(d.GetSumOfRelativeFlows(CTimeInterval()), 1.0, 1e-12) << "the shares answer for the relative flows";
}

// A waiting queue on area 1 and three ticket machines (queuing areas 11 to
// 13) at increasing distance from the pedestrian at the origin.
struct ServicePoints : ::testing::Test {
  // The order matters: routes first, then the records for them, then the observer, and last the
  // strategy that uses all of these. Index i stands for machine 11 + i at x = 10 + 10i and for
  // route number i + 1.
  void SetUp() override {
    waiting = &addArea(network, 1, 0, 0, true);
    goal = &addArea(network, 2, 50, 0);
    for (uint32_t i = 0; i < 3; ++i) machines.push_back(&addArea(network, 11 + i, 10.0 + 10.0 * i, 0, true));
    decision = &addDecision(network, 1, *waiting, RouteChoiceMethodServicePointSelection);
    decision->maxPedsPerServPt = 5;
    // Every route ends at the same goal; the intermediate point is what ties a route to its
    // machine.
    for (CPedestrianArea* machine : machines) decision->AddRoute(goal, 1.0).AddIntermediatePoint(machine);
    shares = std::make_unique<RunShares>(*decision);
    observer = std::make_unique<CPedestrianRouteServicePointSelectionObserver>(network);
    strategy = std::make_unique<CPedestrianRouteChoiceStrategyServicePointSelection>(*decision, *observer);
  }
  // The strategy goes before the run records it works on, and the records are detached while the
  // network still holds the decision.
  void TearDown() override {
    strategy.reset();
    shares.reset();
  }
  // n pedestrians on their way to machine i.
  void send(std::size_t i, int n) {
    for (int k = 0; k < n; ++k) {
      // Numbers start at 100 to stay clear of the pedestrians 1 and 2 that the tests make
      // themselves. Walkers are stored in the order sent, across all machines, and tests pick them
      // by that index.
      walkers.push_back(pedestrianAt(network, 100 + static_cast<uint32_t>(walkers.size()), 0, 0));
      observer->PedestrianStartsRoute(decision->routes[i].get(), *walkers.back());
    }
  }
  // Shares are brought up to date before the choice, as a strategy would otherwise decide on old
  // counts. Route numbers start at 1 here, so 0 can stand for no route.
  uint32_t chosenFor(const CPedestrianSimData& p) {
    strategy->UpdateRouteShares();
    const CPedestrianRoutePartial* route = strategy->ChooseRoute(nullptr, p);
    return route ? route->GetNo() : 0;
  }

  // Declared first and so destroyed last, after the pedestrians, the observer and the strategy
  // that were made with it.
  CNetwork network;
  CPedestrianArea *waiting = nullptr, *goal = nullptr;
  std::vector<CPedestrianArea*> machines;
  CPedestrianRoutingDecisionPartial* decision = nullptr;
  std::unique_ptr<RunShares> shares;
  std::unique_ptr<CPedestrianRouteServicePointSelectionObserver> observer;
  std::unique_ptr<CPedestrianRouteChoiceStrategyServicePointSelection> strategy;
  std::vector<std::unique_ptr<CPedestrianSimData>> walkers;
};

TEST_F(ServicePoints, FewestCountedFirstThenNearest) {
  auto p = pedestrianAt(network, 1, 0, 0);
  EXPECT_EQ(chosenFor(*p), 1u) << "all empty: the nearest";
  EXPECT_EQ(shares->records[0]->share, 1.0);
  send(0, 3);
  send(1, 2);
  send(2, 2);
  EXPECT_EQ(chosenFor(*p), 2u) << "machines 2 and 3 count two, 2 is nearer";
  // The share says only whether a machine is among those with the fewest: 0 for the first with
  // three, 1 for the third with two, although route 2 was chosen. Distance depends on the
  // pedestrian and is weighed in ChooseRoute.
  EXPECT_EQ(shares->records[0]->share, 0.0);
  EXPECT_EQ(shares->records[2]->share, 1.0);
  // The counts are now 3, 3 and 2, so the lower count beats the shorter way.
  send(1, 1);
  EXPECT_EQ(chosenFor(*p), 3u) << "the farthest holds the fewest";
  auto farSide = pedestrianAt(network, 2, 60, 0);
  EXPECT_EQ(chosenFor(*farSide), 3u);
  EXPECT_TRUE(strategy->IsServicePointFree());
}

TEST_F(ServicePoints, AboveTheMaximumNobodyIsSentAndLeavingFreesAPlace) {
  // With two pedestrians each, every machine is above the maximum of 1. A machine is refused only
  // when its count exceeds the maximum: once machine 2 is back at exactly 1 it is chosen again.
  decision->maxPedsPerServPt = 1;
  send(0, 2);
  send(1, 2);
  send(2, 2);
  auto p = pedestrianAt(network, 1, 0, 0);
  EXPECT_EQ(chosenFor(*p), 0u);
  EXPECT_FALSE(strategy->IsServicePointFree());
  // Walkers 0 and 1 went to the first machine, so 2 and 3 are the ones counted at machines[1]. One
  // leaves the queue and the other is deleted; both ways must lower the count, here from 2 to 1 to
  // 0.
  observer->PedestrianLeavesQueue(*machines[1], *walkers[2]);
  EXPECT_EQ(chosenFor(*p), 2u) << "machine 2 counts one again";
  observer->PedestrianGetsDeleted(*walkers[3]);
  EXPECT_EQ(observer->CountAt(*machines[1]), 0u);
}

TEST_F(ServicePoints, OnlyWalkingOffAReachedServicePointEndsTheCount) {
  // Machine areas that are not queues: a pedestrian is counted until it
  // walks off the area it was sent to, not while it crosses it on the way.
  for (CPedestrianArea* m : machines) m->isQueue = false;
  send(0, 1);
  CPedestrianSimData& p = *walkers.back();
  // The calls below report a pedestrian that was on the machine area and is now on nothing. Both
  // are identical; only the last reached object set in between decides whether the count ends.
  const pedestrians::NetObjectSet none, onMachine{CNetObjectRef(machines[0])};
  observer->PedestrianChangesNetObjects(p, none, onMachine);
  EXPECT_EQ(observer->CountAt(*machines[0]), 1u) << "crossed on the way";
  p.SetLastReachedObject(CNetObjectRef(machines[0]));
  observer->PedestrianChangesNetObjects(p, none, onMachine);
  EXPECT_EQ(observer->CountAt(*machines[0]), 0u) << "left after being served";
}

TEST_F(ServicePoints, FirstInQueueIsOnlyKeptForAffectedTypesAndForgottenOnDeletion) {
  auto p = pedestrianAt(network, 1, 0, 0);
  observer->PedestrianBecomesFirstInQueue(*waiting, *p);
  EXPECT_EQ(observer->FirstInQueue(*waiting), p.get());
  // Only areas with a partial routing decision are tracked, and the goal has none, so the report
  // is ignored.
  observer->PedestrianBecomesFirstInQueue(*goal, *p);
  EXPECT_EQ(observer->FirstInQueue(*goal), nullptr) << "no decision lies on that area";
  // Deletion must clear the entry, or the observer would go on handing out a pointer to a
  // pedestrian that is gone.
  observer->PedestrianGetsDeleted(*p);
  EXPECT_EQ(observer->FirstInQueue(*waiting), nullptr);
  // With this off and no type listed, the decision affects nobody, so the next pedestrian is not
  // recorded.
  decision->allPedTypes = false;
  auto q = pedestrianAt(network, 2, 0, 0);
  observer->PedestrianBecomesFirstInQueue(*waiting, *q);
  EXPECT_EQ(observer->FirstInQueue(*waiting), nullptr) << "a type the decision does not affect";
}

TEST(PedestrianQueueStore, RecordsTheWorkedExample) {
  using namespace pedestrians::PedQueue;
  PedQueueDataManager store;
  // The preset shows that a failed query leaves the caller's variable alone. An unknown pedestrian
  // answers area 0, time -1 in the current queue and total time 0.
  double distance = -1.0;
  EXPECT_EQ(PedQueueGetQueuingAreaNo(store, 7), 0u);
  EXPECT_FALSE(PedQueueGetDistanceToQueueStart(store, 7, distance));
  EXPECT_EQ(distance, -1.0) << "the caller's preset stays";
  EXPECT_EQ(PedQueueGetTimeInCurrentQueue(store, 7), -1.0);
  EXPECT_EQ(PedQueueGetTotalTimeInQueues(store, 7), 0.0);

  PedInQueueRecord& r = store.GetOrCreateRecord(7);
  // The arguments are the queuing area, the time and the distance to the queue's start; area 0
  // means in no queue. The stay is measured from the first update in an area, so it begins at 10
  // s.
  r.UpdateQueueState(5, 10.0, 3.0);
  r.UpdateQueueState(5, 12.0, 2.0);
  EXPECT_TRUE(PedQueueGetDistanceToQueueStart(store, 7, distance));
  EXPECT_EQ(distance, 2.0);
  // The update that reports the departure still counts: 13 - 10 = 3 s. The distance comes back
  // with its sign turned, -1.5, which tells a pedestrian who has just left from one still waiting.
  r.UpdateQueueState(0, 13.0, 1.5);
  EXPECT_EQ(PedQueueGetQueuingAreaNo(store, 7), 5u) << "just left: the queue is still answered";
  EXPECT_DOUBLE_EQ(PedQueueGetTimeInCurrentQueue(store, 7), 3.0);
  EXPECT_DOUBLE_EQ(PedQueueGetTotalTimeInQueues(store, 7), 3.0);
  EXPECT_TRUE(PedQueueGetDistanceToQueueStart(store, 7, distance));
  EXPECT_EQ(distance, -1.5);
  r.UpdateQueueState(0, 14.0, 0.0);
  EXPECT_EQ(PedQueueGetQueuingAreaNo(store, 7), 0u) << "the next update forgets it";
  // A second queue starts its own time at 20 s but adds to the total: 3 + (21 - 20) = 4 s. The
  // time from 13 to 20 s between the queues is not counted.
  r.UpdateQueueState(6, 20.0, 4.0);
  r.UpdateQueueState(6, 21.0, 3.0);
  EXPECT_DOUBLE_EQ(PedQueueGetTotalTimeInQueues(store, 7), 4.0);
  EXPECT_DOUBLE_EQ(PedQueueGetTimeInCurrentQueue(store, 7), 1.0);
  // The reference r must not be used from here on. The pedestrian now answers like one that never
  // queued.
  store.RemoveRecord(7);
  EXPECT_EQ(PedQueueGetTotalTimeInQueues(store, 7), 0.0);
}

}  // namespace
}  // namespace zolvan::testing
