// A vehicle parked in a lot leaves for the next zone of its trip chain:
// the destination lot, the path to it, the lane, the gap to the leader and
// the gap the car approaching behind needs decide whether it leaves, parks
// again or is taken out of the run.

#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "assignment/parking.h"
#include "assignment/parking_lot_choice.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

using testing::ParkingRun;
using testing::WarningCapture;

constexpr double kDueS = 10.0;
constexpr double kLaterTripS = 500.0;
constexpr uint32_t kZone = 1;
// Lots 1, 2 and 4 of zone 1, in the zone record's order.
constexpr std::size_t kLot1Index = 0;
constexpr std::size_t kLot2Index = 1;
constexpr std::size_t kLot4Index = 2;

// The parking network with a driving behaviour on its links and the path
// sets of a run of the assignment, in which nothing is reachable yet.
class DepartureCase {
 public:
  DepartureCase() {
    CNetwork& net = *run.network;
    auto behavior = net.GetDrivingBehaviorManager().New(1);
    auto linkType = net.GetLinkBehaviorTypeManager().New(1);
    linkType->drivingBehaviorDef.Set(behavior.get());
    run.lots.link1->linkBehavType.Set(linkType.get());
    run.lots.link2->linkBehavType.Set(linkType.get());
    net.GetDrivingBehaviorManager().Insert(std::move(behavior));
    net.GetLinkBehaviorTypeManager().Insert(std::move(linkType));
    // Zone 2 has no lots.
    net.GetManager<CZone>().Insert(net.GetManager<CZone>().New(2));
    ErzeugeFahrzeugtypmengen(net);
    assignment::InitWege(net);
    assignment::CreateParkingLotPathSets(assignment::RunPathSets(), net, 2);
    start_.link = run.lots.link2;
    edge_.linkSequence = &start_;
    run::SetSimulationSecond(kDueS);
  }
  ~DepartureCase() {
    assignment::RunPathSets().lots.clear();
    assignment::FreeVehicleTypeIndexTable();
    FahrzeugtypmengenFreigeben();
  }
  DepartureCase(const DepartureCase&) = delete;
  DepartureCase& operator=(const DepartureCase&) = delete;

  assignment::CParkingLotPathDynamicData& setOf(const CParkingLot& lot) {
    return *assignment::RunPathSets().FindLot(lot.GetNo());
  }
  // Lot `index` of zone 1 reachable from `origin`.
  void reachable(const CParkingLot& origin, std::size_t index) {
    assignment::TZielBezirk& zone = *setOf(origin).FindZoneDestination(kZone);
    zone.usableLots[index * zone.setCount] = true;
  }
  // A path from `origin` to `destination` along link 2; `share` its
  // cumulative share for vehicle-type set 1 (0: nobody may take it).
  void path(const CParkingLot& origin, const CParkingLot& destination, double share) {
    auto p = std::make_unique<TWeg>();
    p->startElement = &start_;
    p->edges = ListeLinksCreate(&edge_);
    p->shares = {0.0, share};
    p->cost = 10.0;
    p->intervals.resize(1);
    assignment::WegAnhaengen(setOf(origin).FindDestination(destination.GetNo())->paths, std::move(p));
  }
  // A vehicle parked in `lot` that leaves for zone 1 now, and once more later.
  kernel::TFahrzeug* parked(CParkingLot& lot) {
    TFahrtkette* chain = TripChain_Create(0, testing::kParkingVehicleType, kZone, false);
    chain->trips.push_back({kDueS, kZone, 0});
    chain->trips.push_back({kLaterTripS, kZone, 0});
    kernel::TFahrzeug* car = NeuerFahrzeugInParkplatzSetzen(lot, 0, run.lots.type, chain);
    car->simVehicle->length = 4.5;
    car->simVehicle->desiredSpeed = 10.0;
    return car;
  }
  // A car at `speed` (m/s) on every lane of link 2 at `position`.
  void carsOnLink2(double position, double speed = 0.0) {
    for (std::size_t lane = 1; lane <= 3; ++lane) {
      kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
      car->position = position;
      car->simVehicle->length = 4.5;
      car->simVehicle->speed = speed;
      car->simVehicle->driverRandomValues[0] = 0.5;
      ParkingRun::laneOf(run.lots.link2, lane)->InsertSorted(car);
    }
  }
  const std::list<kernel::TFahrzeug*>& parkedIn(const CParkingLot& lot) {
    return simdata::GetParkingLotSimData(lot)->parked;
  }

  ParkingRun run;
  TStreckenfolge start_;
  TLink edge_;
};

TEST(Departure, DueVehiclesLeaveParkAgainOrAreTakenOut) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  enum class Outcome { Released, ParkedAgain, Waits, Left };
  struct Row {
    const char* why;
    std::size_t reachableLot;  // index in zone 1's record; 0: none
    bool lot4ClosesEarly;
    double pathShare;          // of the path from lot 2 to lot 4; < 0: no path
    double leaderAt;           // m on link 2; 0: none
    Outcome outcome;
    bool fromAbstractLot = false;  // leaves lot 4 for lot 2 instead of lot 2 for lot 4
    // A car approaching on link 2 behind the lot, m; < 0: none. The vehicle
    // pulls out at 61 m at 10 m/s from lot 2, at 16 m from standing from lot 4.
    double followerAt = -1.0;
    double followerSpeed = 0.0;  // m/s
  } rows[] = {
      {"no lot of the zone reachable: taken out, the zone wanted", 0, false, 1.0, 0.0, Outcome::Released},
      {"no reachable lot open for the stay: parks again in its own lot of the zone", kLot4Index, true, 1.0, 0.0,
       Outcome::ParkedAgain},
      {"no usable path to the chosen lot: warned, parks again", kLot4Index, false, 0.0, 0.0, Outcome::ParkedAgain},
      {"a leader close ahead on every lane: stays parked for now", kLot4Index, false, 1.0, 64.0, Outcome::Waits},
      {"room ahead: leaves along its path", kLot4Index, false, 1.0, 0.0, Outcome::Left},
      {"an abstract lot: leaves standing, 1 m past the lot's middle", kLot2Index, false, 1.0, 0.0, Outcome::Left,
       true},
      {"a car 11 m behind at its speed: waits for the gap, it would pull out into it", kLot4Index, false, 1.0, 0.0,
       Outcome::Waits, false, 50.0, 10.0},
      {"a car 31 m behind at its speed: pulls out in front of it", kLot4Index, false, 1.0, 0.0, Outcome::Left, false,
       30.0, 10.0},
      {"from standing, a car closing in 16 m behind: waits, it could not slow down behind it", kLot2Index, false, 1.0,
       0.0, Outcome::Waits, true, 0.0, 6.0},
      {"from standing, a car standing 16 m behind: pulls out", kLot2Index, false, 1.0, 0.0, Outcome::Left, true, 0.0,
       0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    DepartureCase c;
    ParkingRun& run = c.run;
    WarningCapture capture;
    ZMessaging::ScopedRecordingWriter log;
    CParkingLot& origin = r.fromAbstractLot ? *run.lots.abstract : *run.lots.connector;
    CParkingLot& destination = r.fromAbstractLot ? *run.lots.connector : *run.lots.abstract;
    if (r.reachableLot != 0) c.reachable(origin, r.reachableLot);
    if (r.lot4ClosesEarly) run.lots.abstract->openUntil = 5;
    if (r.pathShare >= 0.0) c.path(origin, destination, r.pathShare);
    if (r.leaderAt > 0.0) c.carsOnLink2(r.leaderAt);
    if (r.followerAt >= 0.0) c.carsOnLink2(r.followerAt, r.followerSpeed);
    kernel::TFahrzeug* car = c.parked(origin);
    const int32_t number = car->number;
    const int32_t occupied = simdata::GetParkingLotSimData(origin)->occupiedCount;
    kernel::TaskSpecificData task;

    const bool dealtWith = FahrzeugUnparken(origin, *car, task);
    EXPECT_EQ(dealtWith, r.outcome != Outcome::Waits);
    const auto& parked = c.parkedIn(origin);
    const bool listed = std::find(parked.begin(), parked.end(), car) != parked.end();
    switch (r.outcome) {
      case Outcome::Released: {
        EXPECT_EQ(kernel::FindVehicleByNumber(number), nullptr);
        EXPECT_TRUE(parked.empty());
        const assignment::TZielBezirk& zone = *c.setOf(origin).FindZoneDestination(kZone);
        EXPECT_TRUE(zone.requestedSets[FahrzeugmengeFztypNr(testing::kParkingVehicleType)]);
        EXPECT_EQ(WarningCapture::Lines().size(), 0u);
        break;
      }
      case Outcome::ParkedAgain:
        EXPECT_TRUE(listed);
        EXPECT_EQ(car->lane, nullptr);
        EXPECT_EQ(car->tripData->trip(car->tripData->nextTrip)->departureTime, kLaterTripS);
        EXPECT_EQ(car->simVehicle->parkingLot, &origin);
        EXPECT_TRUE(WarningCapture::Lines().empty()) << "the own lot is taken without a warning line";
        break;
      case Outcome::Waits:
        EXPECT_TRUE(listed);
        EXPECT_EQ(car->lane, nullptr);
        EXPECT_EQ(simdata::GetParkingLotSimData(origin)->occupiedCount, occupied);
        break;
      case Outcome::Left:
        EXPECT_FALSE(listed);
        ASSERT_NE(car->lane, nullptr);
        EXPECT_EQ(car->lane, ParkingRun::laneOf(run.lots.link2, 1)) << "every lane free: the last one looked at";
        EXPECT_EQ(car->position, origin.GetStartPosition() + origin.GetLength() / 2 + 1.0)
            << "1 m past the middle of the lot";
        EXPECT_EQ(car->simVehicle->speed, r.fromAbstractLot ? 0.0 : car->simVehicle->desiredSpeed);
        EXPECT_EQ(car->simVehicle->route, &c.start_);
        EXPECT_EQ(car->simVehicle->parkingDestination, &destination);
        EXPECT_EQ(car->simVehicle->parkingLot, nullptr);
        EXPECT_EQ(car->simVehicle->parking.view().originParkingLot, &origin);
        EXPECT_EQ(car->tripData->currentTrip, 1);
        EXPECT_EQ(car->tripData->trips[1].departureTime, kDueS);
        // An abstract lot does not count the vehicles placed in it, and its
        // count never drops below 0.
        EXPECT_EQ(simdata::GetParkingLotSimData(origin)->occupiedCount, std::max(occupied - 1, 0));
        break;
    }
    const std::vector<std::wstring> logged = log->Texts(ZMessaging::MessagePriority::Warning);
    const bool warnedNoPath = std::any_of(logged.begin(), logged.end(), [&](const std::wstring& t) {
      return t == L"Kein möglicher Weg zum Parkplatz 4 für das Fahrzeug " + std::to_wstring(number) +
                      L" im Parkplatz 2.";
    });
    EXPECT_EQ(warnedNoPath, r.pathShare == 0.0);
  }
}

// The destination candidates of a vehicle leaving lot 2 for zone 1 (or 2),
// by what the paths reach and what the lots' hours and limits allow.
TEST(DestinationLotChoice, CandidatesByReachAndOpeningHours) {
  struct Row {
    const char* why;
    uint32_t zone;
    std::vector<std::size_t> reachable;
    int32_t lot4OpenUntil;
    int32_t lot4MaxDuration;
    double now;
    DestParkLotResult result;
    std::vector<uint32_t> candidates;
  } rows[] = {
      {"the zone has no lots", 2, {}, 99999, 99999, 500.0, DestParkLotResult::NoLots, {}},
      {"no lot of the zone reachable", kZone, {}, 99999, 99999, 500.0, DestParkLotResult::NoneReachable, {}},
      {"the lot closes during the stay", kZone, {kLot4Index}, 1000, 99999, 500.0, DestParkLotResult::NoneFits, {}},
      {"the lot is open for the whole stay", kZone, {kLot4Index}, 1000, 99999, 400.0, DestParkLotResult::Found, {4}},
      {"the maximum duration equals the stay", kZone, {kLot4Index}, 99999, 600, 0.0, DestParkLotResult::NoneFits, {}},
      {"one of two rejected", kZone, {kLot1Index, kLot4Index}, 1000, 99999, 500.0, DestParkLotResult::Found, {1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    DepartureCase c;
    ParkingRun& run = c.run;
    WarningCapture capture;
    CParkingLot& origin = *run.lots.connector;
    for (std::size_t index : r.reachable) c.reachable(origin, index);
    c.path(origin, *run.lots.spaces, 1.0);
    c.path(origin, *run.lots.abstract, 1.0);
    run.lots.abstract->openUntil = r.lot4OpenUntil;
    run.lots.abstract->maxParkDur = r.lot4MaxDuration;
    std::vector<TParkingDestination> candidates;
    const TFahrt trip{r.now, r.zone, 600};
    EXPECT_EQ(DestParkLotPercentils(origin, r.zone, r.now, 600, candidates, testing::kParkingVehicleType, trip, {},
                                    {1.0, 0.0}, *run.registry->GetParkingLotSimDataHandler()),
              r.result);
    std::vector<uint32_t> numbers;
    for (const TParkingDestination& d : candidates) numbers.push_back(d.lot->GetNo());
    EXPECT_EQ(numbers, r.candidates);
    if (!candidates.empty()) {
      EXPECT_EQ(candidates.back().cumulativeProbability, 1.0);
      EXPECT_EQ(candidates.back().routeCost, 10.0) << "the cost of its cheapest path";
    }
  }
}

// What a leaving vehicle gets when no candidate is found, or when every
// candidate falls below the logit lower limit.
TEST(DestinationLotChoice, FallbacksOfTheChoice) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    bool fromLot3;  // a lot outside zone 1
    std::vector<std::size_t> reachable;
    double lowerLimit;
    uint32_t expected;  // lot number; 0: none
    std::string warningStart;
    double attractionWeight = 0.0;  // the type's, for leaving a lot; lot 4 is the attractive one
  } rows[] = {
      {"no candidate, the origin in the zone: the origin, without a warning", false, {}, 0.0, 2, ""},
      {"no candidate, the origin outside the zone: none, with a warning", true, {}, 0.0, 0,
       "Simulationssekunde 10.0: ein Fahrzeug im Parkplatz 3 konnte nicht losfahren, da keine erreichbare "
       "Parkplatzziele nach Bezirk 1 gefunden wurden."},
      {"every candidate below the lower limit: the last one", false, {kLot1Index, kLot4Index}, 0.6, 4,
       "Simulationssekunde 10.0: Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp 100 von Parkplatz 2 zu Bezirk 1 "
       "liegt die Auswahlwahrscheinlichkeit für alle Parkplätze unterhalb der Logit-Untergrenze."},
      {"the type's weights for leaving a lot: the unattractive lot drops below the limit", false,
       {kLot1Index, kLot4Index}, 0.01, 4,
       "Simulationssekunde 10.0: Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp 100 von Parkplatz 2 zu Bezirk 1 "
       "liegt die Auswahlwahrscheinlichkeit von Zielparkplatz 1 unterhalb der Logit-Untergrenze.",
       1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    DepartureCase c;
    ParkingRun& run = c.run;
    WarningCapture capture;
    CParkingLot& origin = r.fromLot3 ? *run.lots.empty : *run.lots.connector;
    for (std::size_t index : r.reachable) c.reachable(origin, index);
    c.path(origin, *run.lots.spaces, 1.0);
    c.path(origin, *run.lots.abstract, 1.0);
    run.network->GetDynamicAssignment().logitLowerLimit = r.lowerLimit;
    run.lots.abstract->attraction = 30.0;
    run.lots.type->SetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot, 0.0,
                                                    r.attractionWeight, 0.0, 0.0, 0.0);
    // Weights for dynamic routing decisions play no part here.
    run.lots.type->SetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision, 0.0, -5.0, 0.0, 0.0,
                                                    0.0);
    kernel::TFahrzeug* car = c.parked(*run.lots.connector);
    const TFahrt trip{kDueS, kZone, 0};
    const CParkingLot* chosen = parkplatz_auswahl(origin, *car, kZone, 0, trip);
    EXPECT_EQ(chosen ? chosen->GetNo() : 0u, r.expected);
    if (r.warningStart.empty()) {
      EXPECT_TRUE(WarningCapture::Lines().empty());
    } else {
      ASSERT_EQ(WarningCapture::Lines().size(), 1u);
      EXPECT_EQ(WarningCapture::Lines()[0].rfind(r.warningStart, 0), 0u) << WarningCapture::Lines()[0];
    }
  }
}

// A vehicle that came to a halt at its abstract lot in this step counts as
// parked (not as a stop) in the evaluations.
TEST(Departure, AVehicleStoppedAtItsAbstractLotIsParked) {
  struct Row {
    const char* why;
    double speed, previousSpeed;
    bool toAbstractLot;
    bool followsTheLot;
    bool expected;
  } rows[] = {
      {"halted in this step behind the lot's element", 0.0, 2.0, true, true, true},
      {"stood already in the step before", 0.0, 0.0, true, true, false},
      {"still moving", 0.5, 2.0, true, true, false},
      {"halted behind another element", 0.0, 2.0, true, false, false},
      {"heading for a zone connector", 0.0, 2.0, false, true, false},
  };
  ParkingRun run;
  const simdata::CParkingLotSimData& lot4 = *simdata::GetParkingLotSimData(*run.lots.abstract);
  const simdata::CParkingLotSimData& lot2 = *simdata::GetParkingLotSimData(*run.lots.connector);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
    kernel::TSimFahrzeug& sim = *car->simVehicle;
    sim.movementDone = true;
    sim.speed = r.speed;
    sim.previousSpeed = r.previousSpeed;
    sim.parkingDestination = r.toAbstractLot ? run.lots.abstract : run.lots.connector;
    const kernel::TFahrzeug* marker = (r.toAbstractLot ? lot4 : lot2).laneMarkers[1];
    sim.targetNumber = r.followsTheLot ? marker->number : marker->number - 100;
    EXPECT_EQ(kernel::Vehicle_Stopped_At_Abstract_Parking_Lot(*car), r.expected);
    kernel::VehicleLifetimeManager::Freigeben(car, true);
  }
}

}  // namespace
}  // namespace zolvan::demand
