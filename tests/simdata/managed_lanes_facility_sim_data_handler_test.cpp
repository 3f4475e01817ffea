/*
 * Tests how a managed lanes facility measures travel times, derives tolls from them and lets
 * vehicles choose between the managed and the general-purpose route. Vehicles registered on a
 * route leave an entry time, which becomes a travel time sample at the route's end or is scaled or
 * dropped at the next decision. A price update turns the samples into a time saving and tolls, and
 * the logit choice reads both. Network objects and models are set up first, then start() creates
 * the records, and only after that can a test fill or read them. Simulation time is shared state
 * that the tests move by hand.
 */
#include "simdata/managed_lanes_facility_sim_data_handler.h"

#include "services/runtime_warnings.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace zolvan::simdata {
namespace {

constexpr uint32_t kResolution = 10;
constexpr double kTolerance = 1e-9;

// Link 1 (1000 m) and, over connector 3 that leaves link 1 at 800 m, link 2.
// Managed-lanes decision 1 of facility 1 sits at 100 m on link 1; both its
// routes end at 900 m on link 1, 800 m on.
class ManagedLanesFixture : public ::testing::Test {
 protected:
  // Decisions refer to the facility and the links, so those are created first. Ownership moves to
  // the network's managers, and the fixture keeps plain pointers for the tests.
  void SetUp() override {
    run::InitSimulationClock(kResolution);
    link1 = addLink(1, {{0, 0}, {1000, 0}});
    link2 = addLink(2, {{1000, 50}, {2000, 50}});
    connector = addLink(3, {{800, 0}, {1000, 50}});
    connector->isConn = true;
    connector->fromLink.Set(link1);
    connector->fromLane = 1;
    connector->fromPos = 800.0;
    connector->toLink.Set(link2);
    connector->toLane = 1;
    connector->toPos = 0.0;
    auto facilityOwned = net.GetManager<CManagedLanesFacility>().New(1);
    facility = facilityOwned.get();
    net.GetManager<CManagedLanesFacility>().Insert(std::move(facilityOwned));
    // At least 30 s must pass between two price updates within the same time interval.
    facility->updInt = 30;
    // With these values the utility of the managed route is 0.5 per minute saved minus 1 per unit
    // of toll, and its probability is 1 / (1 + exp(-utility)).
    facility->logitScale = 1.0;
    facility->costCoeff = -1.0;
    facility->timeCoeff = 0.5;
    facility->constant = 0.0;
    d1 = addDecision(1, link1, 100.0);
    managed1 = &d1->AddRoute(ManagedLaneTypeManaged, link1, 900.0);
    general1 = &d1->AddRoute(ManagedLaneTypeGeneralPurpose, link1, 900.0);
  }
  // The records are cleared while the network still exists. The clock lies outside the fixture, so
  // it is set back for the next test.
  void TearDown() override {
    if (routes) routes->ClearSimData();
    if (handler) handler->ClearSimData();
    run::SetSimulationSecond(0.0);
  }

  CLink* addLink(uint32_t no, std::initializer_list<std::pair<double, double>> points) {
    auto link = net.GetManager<CLink>().New(no);
    for (const auto& [x, y] : points) link->polyline.points.emplace_back(x, y);
    link->AddLane(3.5);
    // Taken before the move, after which the local unique_ptr is empty.
    CLink* raw = link.get();
    net.GetManager<CLink>().Insert(std::move(link));
    return raw;
  }
  CVehicleRoutingDecisionManagedLanes* addDecision(uint32_t no, CLink* link, double pos) {
    auto decision = net.GetManager<CVehicleRoutingDecisionManagedLanes>().New(no);
    decision->link.Set(link);
    decision->pos = pos;
    // Relies on the facility member being set, so decisions can be added only after the facility.
    decision->managedLanesFacility.Set(facility);
    CVehicleRoutingDecisionManagedLanes* raw = decision.get();
    net.GetManager<CVehicleRoutingDecisionManagedLanes>().Insert(std::move(decision));
    return raw;
  }
  // Decision 2 on route 1 at 500 m, its routes ending at 950 m on the same
  // link; vehicle 5 registered on route 1 at 10 s takes the managed route at
  // 50 s, so route 1 waits to be measured.
  void pendingOnRejoiningRoute() {
    // Must precede start(), which creates the records for the routes present at that moment.
    CVehicleRoutingDecisionManagedLanes* d2 = addDecision(2, link1, 500.0);
    d2->AddRoute(ManagedLaneTypeManaged, link1, 950.0);
    d2->AddRoute(ManagedLaneTypeGeneralPurpose, link1, 950.0);
    start();
    handler->RegisterVehicleOnRoute(*managed1, 5, 10.0);
    // The vehicle has been on route 1 for 40 s here; that time is not yet a sample, since the
    // route ends only at 900 m.
    at(50.0);
    EXPECT_TRUE(handler->OnNextManagedLanesDecision(*d2->GetRoute(ManagedLaneTypeManaged), *managed1, 5, nullptr));
  }
  // The records of the routes and the facility, as at run start.
  void start() {
    // Fresh handlers replace those of an earlier call, so a test calling this repeatedly clears
    // the old records first.
    routes = std::make_unique<CVehicleRouteSimDataHandlerImpl>(net);
    handler = std::make_unique<CManagedLanesFacilitySimDataHandlerImpl>(net);
    CProgress progress;
    routes->InitSimData(1, progress, context);
    handler->InitSimData(1, progress, context);
  }
  // Dereferences the facility's record without a check, so start() must have run; samples() needs
  // the same.
  CManagedLanesFacilitySimData& record() { return *facility->GetSimDataAs<CManagedLanesFacilitySimData>(); }
  static CVehicleRouteManagedLanesSimData& samples(const CVehicleRouteManagedLanes& route) {
    return *route.GetSimDataAs<CVehicleRouteManagedLanesSimData>();
  }
  void at(double t) { run::SetSimulationSecond(t); }

  // Declared before the handlers, so the network is destroyed after them; they were built with a
  // reference to it.
  CNetwork net;
  ZMessaging::MessageContext context;
  CLink* link1 = nullptr;
  CLink* link2 = nullptr;
  CLink* connector = nullptr;
  CManagedLanesFacility* facility = nullptr;
  CVehicleRoutingDecisionManagedLanes* d1 = nullptr;
  CVehicleRouteManagedLanes* managed1 = nullptr;
  CVehicleRouteManagedLanes* general1 = nullptr;
  std::unique_ptr<CVehicleRouteSimDataHandlerImpl> routes;
  std::unique_ptr<CManagedLanesFacilitySimDataHandlerImpl> handler;
};

TEST_F(ManagedLanesFixture, OccupancyPicksTheTollAndANegativeTollClosesTheLanes) {
  start();
  // Written after start(), which leaves the lanes closed with tolls of -1.
  record().tollSOV = 4.0;
  record().tollHOV2 = -1.0;
  record().tollHOV3Plus = 0.5;
  struct Row {
    const char* why;
    double occupancy;
    double toll;
    bool open;
  } rows[] = {
      {"one person pays SOV", 1.0, 4.0, true},
      {"two persons pay HOV2, closed here", 2.0, -1.0, false},
      {"five persons pay HOV3+", 5.0, 0.5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(record().GetTollForOccupancy(row.occupancy), row.toll);
    // Openness follows from the toll of the vehicle's own occupancy class, so the same lanes are
    // closed to two persons and open to one or five.
    EXPECT_EQ(handler->IsManagedLaneOpen(*d1, row.occupancy), row.open);
  }
}

TEST_F(ManagedLanesFixture, PricesFollowTheIntervalsTheUpdateIntervalAndTheMeasuredSaving) {
  // The starts at 0, 100 and 200 s make three intervals. Only the first two get a pricing model
  // below, so the third can show the closing of the lanes.
  auto set = net.GetManager<CTimeIntervalSet>().New(TimeIntervalSetNoManagedLanesFacility);
  set->AddInterval(0.0);
  set->AddInterval(100.0);
  set->AddInterval(200.0);
  net.GetManager<CTimeIntervalSet>().Insert(std::move(set));
  auto calculation = net.GetManager<CTollPricingCalculationModel>().New(1);
  calculation->baseToll = 1.0;
  calculation->tollPerMinute = 0.5;
  calculation->maxToll = 10.0;
  CTollPricingCalculationModel* byTimeSaving = calculation.get();
  net.GetManager<CTollPricingCalculationModel>().Insert(std::move(calculation));
  facility->AddPricingModel(1, 2.0, 1.0, 0.0);
  // The calculation model takes precedence over the fixed SOV toll of 2.0 given in the same call;
  // the HOV tolls stay fixed.
  facility->AddPricingModel(2, 2.0, 1.5, 0.0).tollPricingModelSOV.Set(byTimeSaving);
  start();
  EXPECT_EQ(record().tollSOV, -1.0) << "closed before the first interval";

  handler->UpdateManagedLanesPrices(10.0);
  EXPECT_EQ(record().tollSOV, 2.0);
  EXPECT_EQ(record().tollHOV2, 1.0);
  EXPECT_EQ(record().lastUpdate, 10.0);
  // Only 10 s after the last update, so nothing is recomputed.
  handler->UpdateManagedLanesPrices(20.0);
  EXPECT_EQ(record().lastUpdate, 10.0) << "within the update interval";
  // Exactly 30 s after the last update: the limit itself already counts as passed.
  handler->UpdateManagedLanesPrices(40.0);
  EXPECT_EQ(record().lastUpdate, 40.0) << "the update interval has passed";

  // Managed route 6 min, general-purpose route 10 min: 4 min saved.
  samples(*managed1).AddTravelTime(300.0);
  // Together with the 300 s sample the mean is 360 s, that is 6 min.
  samples(*managed1).AddTravelTime(420.0);
  samples(*general1).AddTravelTime(600.0);
  handler->UpdateManagedLanesPrices(100.1);
  EXPECT_NEAR(record().timeSaving, 4.0, kTolerance);
  // Route length over mean travel time, in km/h: 800 m in 360 s gives 8.0, and 800 m in 600 s
  // gives 4.8.
  EXPECT_NEAR(record().managedSpeed, 800.0 / 360.0 * 3.6, kTolerance);
  EXPECT_NEAR(record().generalSpeed, 800.0 / 600.0 * 3.6, kTolerance);
  // Base toll 1.0 plus 0.5 for each of the 4 minutes saved gives 3.0, below the maximum of 10.0.
  EXPECT_NEAR(record().tollSOV, 1.0 + 0.5 * 4.0, kTolerance) << "the calculation model";
  EXPECT_EQ(record().tollHOV2, 1.5) << "the fixed toll of the interval";
  EXPECT_EQ(samples(*managed1).GetTravelTimeCount(), 0) << "samples reset by the update";

  // Here 30.9 s have passed, so an update does run, but without samples it must keep the old
  // saving instead of taking it as zero.
  handler->UpdateManagedLanesPrices(131.0);
  EXPECT_EQ(record().lastUpdate, 131.0);
  EXPECT_NEAR(record().timeSaving, 4.0, kTolerance) << "no vehicle since: the saving stays";
  EXPECT_NEAR(record().tollSOV, 3.0, kTolerance);

  handler->UpdateManagedLanesPrices(200.1);
  EXPECT_EQ(record().tollSOV, -1.0) << "an interval without pricing model closes the lanes";
  EXPECT_EQ(record().tollHOV2, -1.0);
  EXPECT_EQ(record().tollHOV3Plus, -1.0);
}

TEST_F(ManagedLanesFixture, LogitChoiceOnTollAndTimeSaving) {
  auto typeOwned = net.GetManager<CVehicleType>().New(7);
  CVehicleType* ownModelType = typeOwned.get();
  net.GetManager<CVehicleType>().Insert(std::move(typeOwned));
  // Both coefficients are 0 and the constant is 3, so for this type neither toll nor saving
  // matters: the probability is 1 / (1 + exp(-3)), about 0.95.
  facility->AddDecisionModel(ownModelType, 0.0, 0.0, 3.0);
  start();
  // The managed route is taken when the vehicle's random number lies below the probability; 0.49
  // and 0.51 enclose the threshold of 0.5. With a toll of 2 and no saving the utility is -2, which
  // gives 0.12.
  struct Row {
    const char* why;
    uint32_t occupancy;
    CVehicleType* type;
    double saving;
    double random;
    bool managed;
  } rows[] = {
      // s = 1, k = 0, bt = 0.5, bc = -1: toll 2 and 4 min give U = 0, p = 0.5.
      {"SOV toll 2, 4 min saved: p = 0.5, random 0.49", 1, nullptr, 4.0, 0.49, true},
      {"SOV toll 2, 4 min saved: p = 0.5, random 0.51", 1, nullptr, 4.0, 0.51, false},
      {"SOV toll 2, 10 min saved: p = 0.95", 1, nullptr, 10.0, 0.9, true},
      {"HOV2 pays nothing, no saving: p = 0.5", 2, nullptr, 0.0, 0.45, true},
      {"SOV toll 2, no saving: p = 0.12", 1, nullptr, 0.0, 0.2, false},
      {"own model of the type, k = 3: p = 0.95", 1, ownModelType, 0.0, 0.9, true},
  };
  record().tollSOV = 2.0;
  record().tollHOV2 = 0.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    record().timeSaving = row.saving;
    kernel::TSimFahrzeug vehicle(1);
    vehicle.occupancy = row.occupancy;
    vehicle.vehicleType = row.type;
    // Presetting the number makes the outcome predictable, as the handler draws one only for a
    // vehicle that has none.
    vehicle.routeChoice.edit().managedLanesRandom = row.random;
    EXPECT_EQ(handler->DecideManagedLane(*d1, vehicle), row.managed);
    EXPECT_EQ(vehicle.routeChoice.view().managedLanesRandom, row.random);
  }
  // No number is preset here, so the first decision has to draw it. The range is half open: 0 may
  // occur, 1 may not.
  kernel::TSimFahrzeug fresh(1);
  fresh.occupancy = 1;
  handler->DecideManagedLane(*d1, fresh);
  const double drawn = fresh.routeChoice.view().managedLanesRandom;
  EXPECT_GE(drawn, 0.0);
  EXPECT_LT(drawn, 1.0);
  handler->DecideManagedLane(*d1, fresh);
  EXPECT_EQ(fresh.routeChoice.view().managedLanesRandom, drawn) << "drawn once, kept for every later decision";
}

// A vehicle took managed route 1 at 10 s and reaches decision 2, whose routes
// leave over the connector to link 2 and so never rejoin route 1.
TEST_F(ManagedLanesFixture, AVehicleAtTheNextDecisionCountsOnlyAfterThreeQuartersOfItsRoute) {
  // The last two rows differ only in the kind of the next route, which decides whether dropping
  // the sample is reported.
  struct Row {
    const char* why;
    double share;  // of route 1 driven at decision 2
    ManagedLaneType next;
    int32_t samples;
    double travelTime;
    bool warning;
  } rows[] = {
      {"80 % to a managed route: scaled by 1.25", 0.8, ManagedLaneTypeManaged, 1, 64.0 * 1.25, false},
      {"70 % to a managed route: dropped with a warning", 0.7, ManagedLaneTypeManaged, 0, 0.0, true},
      {"70 % to a general-purpose route: dropped silently", 0.7, ManagedLaneTypeGeneralPurpose, 0, 0.0, false},
  };
  std::string pattern = (std::filesystem::temp_directory_path() / "zolvan_ml_XXXXXX").string();
  // mkdtemp writes the final name into the buffer it is given, so the pattern must be a writable
  // string and holds the real folder name afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A separate prefix for each row keeps the warnings of one row out of the text read for the
    // next.
    const std::wstring prefix = (folder / std::to_string(++index)).wstring();
    app::SetRuntimeWarningsFileName(prefix);
    // Shares of 0.8 and 0.7 place the decision at 740 m and 660 m, both upstream of the connector
    // at 800 m.
    CVehicleRoutingDecisionManagedLanes* d2 = addDecision(10 + index, link1, 100.0 + row.share * 800.0);
    d2->AddRoute(ManagedLaneTypeManaged, link2, 500.0, {connector->GetNo()});
    d2->AddRoute(ManagedLaneTypeGeneralPurpose, link2, 500.0, {connector->GetNo()});
    start();
    const CVehicleRouteManagedLanes& taken = *d2->GetRoute(row.next);
    at(10.0);
    handler->RegisterVehicleOnRoute(*managed1, 5, 10.0);
    // 64 s after the registration. At a share of 0.8 the time for the full route is estimated as
    // 64 / 0.8 = 80 s.
    at(74.0);
    EXPECT_TRUE(handler->OnNextManagedLanesDecision(taken, *managed1, 5, nullptr));
    EXPECT_EQ(samples(*managed1).GetTravelTimeCount(), row.samples);
    EXPECT_NEAR(samples(*managed1).GetTravelTimeSum(), row.travelTime, kTolerance);
    // The entry time is gone whether the sample was used or dropped, so the vehicle cannot be
    // counted again later.
    EXPECT_TRUE(samples(*managed1).EntryTimes().empty());
    // Closed before reading, so that buffered warnings are in the file.
    app::CloseRuntimeWarningsFile();
    std::ifstream in(std::filesystem::path(prefix + L".err"));
    // If the file cannot be opened the text is empty, which suits the rows that expect no warning.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find("is not used for the managed route of managed lanes decision 1.") != std::string::npos,
              row.warning)
        << text;
    // The records go before decision 2 is taken out of the network, and the next row starts with
    // its own decision and empty samples.
    routes->ClearSimData();
    handler->ClearSimData();
    net.GetManager<CVehicleRoutingDecisionManagedLanes>().TakeOut(d2->GetNo());
  }
  app::SetRuntimeWarningsFileName(L"");
  std::filesystem::remove_all(folder);
}

// Decision 2 lies on route 1 and its routes end beyond route 1's end on the
// same link: the routes rejoin, so route 1 is measured when the vehicle
// passes its end.
TEST_F(ManagedLanesFixture, ARouteLeftForARejoiningRouteIsMeasuredAtItsEnd) {
  pendingOnRejoiningRoute();
  EXPECT_EQ(samples(*managed1).GetTravelTimeCount(), 0) << "pending";
  at(90.0);
  // The last two arguments are the current and the previous position. The move from 890 to 899 m
  // stays short of the end at 900 m.
  handler->CheckPendingRoutes(5, nullptr, link1, 899.0, 890.0);
  EXPECT_EQ(samples(*managed1).GetTravelTimeCount(), 0) << "its end not yet passed";
  // The step from 899 to 905 m crosses the end. The sample runs from the registration at 10 s to
  // the clock's 90 s, so the 50 s at which decision 2 was passed plays no part.
  handler->CheckPendingRoutes(5, nullptr, link1, 905.0, 899.0);
  EXPECT_EQ(samples(*managed1).GetTravelTimeCount(), 1);
  EXPECT_NEAR(samples(*managed1).GetTravelTimeSum(), 80.0, kTolerance);
  handler->CheckPendingRoutes(5, nullptr, link1, 915.0, 905.0);
  EXPECT_EQ(samples(*managed1).GetTravelTimeCount(), 1) << "counted once";
}

// The network here has no run registry to find the handler through: the
// route checks of a step take the handler the step names. A vehicle with
// routes pending on it is due for its check whatever its route.
TEST_F(ManagedLanesFixture, RouteChecksWithinAStepTakeTheHandlerTheStepNames) {
  pendingOnRejoiningRoute();
  // Guards the premise: without a pending route, the check at the end would not show what this
  // test is about.
  ASSERT_TRUE(handler->HasPendingRoutes(5));
  kernel::TSimFahrzeug record(5);
  TStreckenfolge element{};
  record.routeObject = CNetObjectRef(managed1);
  record.route = &element;
  kernel::TFahrzeug car;
  // The number ties this car to vehicle 5, for which the route is pending.
  car.number = 5;
  car.simVehicle = &record;
  // A named object, so it still exists when the check below runs.
  const kernel::ManagedLanesHandlerOfStep step(net, handler.get());
  EXPECT_TRUE(kernel::routing_destination_check_due(car));
}

}  // namespace
}  // namespace zolvan::simdata
