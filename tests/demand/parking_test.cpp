/*
 * Puts vehicles into parking lots, lets them leave again and checks what that does to lot, vehicle
 * and trip chain. The tests build a ParkingRun, a small network with lots on two links, and give a
 * car a two-trip chain whose second trip holds the next departure. Then they call the parking
 * functions directly or run whole simulation steps. The result is read from both sides, the lot's
 * record and the car's simVehicle, which have to agree. Where the outcome depends on time, the
 * clock is set before the call; where messages are compared, a WarningCapture is created first.
 */
#include "assignment/parking.h"

#include "demand/trip_chain.h"
#include "kernel/drivermodel/driver_model.h"
#include "kernel/following/driving_state.h"
#include "simdata/records/neighbour_list.h"
#include "platform/netmodel/driving_behavior.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "interfaces/driver_model_interface.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/vehicle_sim_data_handler.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/parking_network.h"
#include "tests/kernel/step_run_fixture.h"
#include "tests/common/german_texts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

using testing::ParkingRun;

using testing::WarningCapture;

// Reached through a static function, so a test can read the messages without touching its
// WarningCapture object.
std::vector<std::string>& warnings() { return WarningCapture::Lines(); }

// Trip chains of the test's vehicles, from the reserve: a released vehicle
// gives its chain back there.
struct Chains {
  // A chain that brought its vehicle to a lot with trip 0 (minimum dwell
  // `minDwell`) and goes on with trip 1 at `departure` to `zone`.
  TFahrtkette* arrivedWith(double departure, uint32_t zone, uint32_t minDwell = 0) {
    TFahrtkette* chain = TripChain_Create(0, 0, 0, false);
    // Fields are departure, destination zone and minimum dwell. The dwell sits on trip 0 because
    // it applies to the stay that ends that trip; the time a lot sorts by sits on trip 1.
    chain->trips = {{0.0, 1, minDwell}, {departure, zone, 0}};
    // Still on trip 0, so trip 1 is the next one for the parking code. With kNoTrip here the car
    // would count as being between two trips.
    chain->currentTrip = 0;
    return chain;
  }
};

// The car is not yet in a lane list. A test that needs it on the road sets the position first and
// then calls InsertSorted, which places it by that position.
kernel::TFahrzeug* newCar(TFahrtkette* chain, CVehicleType* type) {
  kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
  car->tripData = chain;
  car->simVehicle->vehicleType = type;
  // Shorter than the 5 m spaces of the lot with real spaces, so a car fits into one of them.
  car->simVehicle->length = 4.5;
  return car;
}

// Keeps the order of the lot's list, so a comparison checks sorting as well as content. It reads
// trips[1] and therefore needs vehicles whose chain has two trips, as arrivedWith makes them.
std::vector<double> parkedDepartures(const CParkingLot& lot) {
  std::vector<double> departures;
  for (const kernel::TFahrzeug* v : simdata::GetParkingLotSimData(lot)->parked)
    departures.push_back(v->tripData->trips[1].departureTime);
  return departures;
}

TEST(Parking, ParkedVehiclesAreListedByTheirNextDeparture) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  Chains chains;
  CParkingLot& lot = *run.lots.abstract;
  std::vector<kernel::TFahrzeug*> cars;
  // By index the list grows as 0; 0 1; 0 1 2; 3 0 1 2; 3 0 1 2 4. An equal departure goes to the
  // back while nothing later is listed, as for car 1, but in front of its equals once something
  // later is, as for car 3.
  for (double departure : {50.0, 50.0, 60.0, 50.0, 60.0}) {
    cars.push_back(newCar(chains.arrivedWith(departure, 0), run.lots.type));
    ASSERT_TRUE(FahrzeugParken(lot, *cars.back(), false));
  }
  const auto& parked = simdata::GetParkingLotSimData(lot)->parked;
  // The fourth (due 50) goes in front of the others due at 50; the fifth behind the 60.
  const std::vector<kernel::TFahrzeug*> expected = {cars[3], cars[0], cars[1], cars[2], cars[4]};
  EXPECT_EQ(std::vector<kernel::TFahrzeug*>(parked.begin(), parked.end()), expected);
  EXPECT_EQ(simdata::GetParkingLotSimData(lot)->occupiedCount, 5);
  EXPECT_EQ(AktuellerParkplatz(*cars[2], *run.network), &lot);
  // What the vehicle's attributes show of it.
  const simdata::CVehicleSimDataHandlerImpl& vehicles = *run.registry->GetVehicleSimDataHandler();
  EXPECT_EQ(vehicles.GetCurrentParkingLot(*cars[2]), &lot);
  EXPECT_TRUE(vehicles.IsParkedOutsideRealParkingSpaces(*cars[2]));
  // Both inputs are set by hand: the origin as a lot, the destination as a zone number. The two
  // queries below must turn them into the zone object with number 1.
  cars[2]->simVehicle->parking.edit().originParkingLot = run.lots.spaces;
  cars[2]->simVehicle->destinationZone = 1;
  EXPECT_EQ(vehicles.GetOriginZone(*cars[2]), run.network->GetManager<CZone>().GetNoThrow(1));
  EXPECT_EQ(vehicles.GetDestinationZone(*cars[2]), run.network->GetManager<CZone>().GetNoThrow(1));
  // Five vehicles are parked but none is due yet, so this count is independent of occupiedCount.
  EXPECT_EQ(CountVehiclesDueAtParkingLots(*run.network), 0u);
}

// The next departure becomes the later of the planned time and arrival plus minimum dwell. With
// arrival at 300 and a dwell of 600 the bound is 900: 500 and 200 are moved to 900, while 1200
// stays.
TEST(Parking, MinimumDwellPutsTheNextDepartureBack) {
  struct Row {
    const char* why;
    double departure;
    double expected;
  } rows[] = {{"due before the minimum dwell has passed", 500.0, 900.0},
              {"due after it", 1200.0, 1200.0},
              {"due before the arrival", 200.0, 900.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ParkingRun run;
    Chains chains;
    // Has to come before FahrzeugParken, which takes the arrival time from the clock. The bound of
    // 900 rests on it.
    run::SetSimulationSecond(300.0);
    kernel::TFahrzeug* car = newCar(chains.arrivedWith(r.departure, 0, 600), run.lots.type);
    ASSERT_TRUE(FahrzeugParken(*run.lots.abstract, *car, false));
    EXPECT_EQ(car->tripData->arrivalTime, 300.0);
    EXPECT_EQ(car->tripData->trips[1].departureTime, r.expected);
  }
}

// A vehicle that passed the element of its zone-connector lot on its trip
// there is parked and registered for removal at the element.
TEST(Parking, VehiclesPassingTheirZoneConnectorAreParkedAndRemoved) {
  constexpr double kElementM = 60.0;  // the middle of lot 2
  struct Row {
    const char* why;
    double position;
    bool toConnector;
    bool onTrip;
    // The value before the call: -1.0 means that no removal is registered, while 80.0 stands for
    // one that already is and must survive unchanged.
    double exitPosition;
    bool parked;
  } rows[] = {{"past its lot's element", 61.0, true, true, -1.0, true},
              {"not yet at the element", 59.0, true, true, -1.0, false},
              {"heading for another lot", 61.0, false, true, -1.0, false},
              {"between two trips", 61.0, true, false, -1.0, false},
              {"already registered for removal", 61.0, true, true, 80.0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A new network for each row, so the occupied count starts without the car of the row before.
    ParkingRun run;
    Chains chains;
    kernel::TFahrzeug* car = newCar(chains.arrivedWith(900.0, 0), run.lots.type);
    if (!r.onTrip) car->tripData->currentTrip = kNoTrip;
    car->simVehicle->parkingDestination = r.toConnector ? run.lots.connector : run.lots.abstract;
    car->simVehicle->exitPosition = r.exitPosition;
    // Listed where it stood before this step's move.
    car->position = 55.0;
    // The list is sorted by the position at insertion. Setting the position afterwards moves the
    // car but not its list entry, which is the state between a move and the next sorting.
    ParkingRun::laneOf(run.lots.link2, 2)->InsertSorted(car);
    car->position = r.position;
    kernel::parkAtZoneConnectorLots();
    EXPECT_EQ(simdata::GetParkingLotSimData(*run.lots.connector)->occupiedCount, r.parked ? 1 : 0);
    // A parked car gets the element's position, 60, and not its own 61. In the other rows the
    // value from the table must still be there, so the 80.0 is not overwritten by 60.
    EXPECT_EQ(car->simVehicle->exitPosition, r.parked ? kElementM : r.exitPosition);
  }
}

// A trip-chain vehicle standing just short of an abstract lot: at its own
// lot it parks and is registered for removal at the lot's element; at any
// other lot it halts for one step and the warning says why.
TEST(Parking, AVehicleStandingAtAnAbstractLotParksThereOnlyWhenItIsItsDestination) {
  constexpr double kElementM = 15.0;  // the middle of lot 4
  // 3 m short of the element, so a car that parks is registered at a position ahead of it: 15, not
  // 12.
  constexpr double kStandingM = 12.0;
  struct Row {
    const char* why;
    int32_t destinationZone;
    bool toAbstract;
    bool full;
    bool parks;
    const char* warning;
  } rows[] = {
      {"its destination lot in its zone", 1, true, false, true, nullptr},
      {"its destination lot, but full", 1, true, true, false, nullptr},
      {"a lot of another zone", 2, true, false, false,
       "Simulation time 7.0: vehicle 1 with destination zone 2 reaches parking lot 4, which does not belong to this "
       "zone. The vehicle halts for one time step and then drives on."},
      {"another lot of its zone", 1, false, false, false,
       "Simulation time 7.0: vehicle 1 with destination parking lot 2 reaches parking lot 4 of the same zone. The "
       "vehicle halts for one time step and then drives on."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ParkingRun run;
    Chains chains;
    // Created inside the loop because the check below compares the complete list of messages, not
    // just the last one.
    WarningCapture capture;
    run::SetSimulationSecond(7.0);
    simdata::CParkingLotSimData& record = *simdata::GetParkingLotSimData(*run.lots.abstract);
    // The lot is made full through its count alone, without listing vehicles. The checks therefore
    // compare with occupiedBefore instead of with 0 or 1.
    if (r.full) record.occupiedCount = static_cast<int32_t>(run.lots.abstract->GetCapacity());
    const int32_t occupiedBefore = record.occupiedCount;
    kernel::TFahrzeug* car = newCar(chains.arrivedWith(900.0, 0), run.lots.type);
    car->simVehicle->destinationZone = r.destinationZone;
    car->simVehicle->odometer = kStandingM;  // beyond the pass-through odometer
    car->simVehicle->parkingDestination = r.toAbstract ? run.lots.abstract : run.lots.connector;
    car->position = kStandingM;
    ParkingRun::laneOf(run.lots.link2, 2)->InsertSorted(car);
    // Declared before the leader list that is built on it, so it is destroyed after that list.
    kernel::NeighbourNodePool pool;
    kernel::Vordermaenner leaders{pool};
    // The lot appears to the car as a leader: its lane marker is the only entry in the list. That
    // lets Fahrzustand meet the lot directly, without a search for leaders first.
    leaders.Append(record.laneMarkers[1], 0.0);
    CDrivingBehavior behavior;
    kernel::TaskSpecificData task;
    kernel::Fahrzustand(*car, leaders, behavior, task);

    EXPECT_EQ(record.occupiedCount, occupiedBefore + (r.parks ? 1 : 0));
    EXPECT_EQ(car->simVehicle->exitPosition, r.parks ? kElementM : -1.0);
    EXPECT_EQ(car->simVehicle->parkingLot, r.parks ? run.lots.abstract : nullptr);
    // Halt and warning go together. The full destination lot is the case with neither: the car
    // does not park, gets no message and stays in the driving state.
    const bool halts = r.warning != nullptr;
    EXPECT_EQ(car->simVehicle->stopState, halts ? kernel::kStopStateHalted : kernel::kStopStateDriving);
    EXPECT_EQ(warnings(), r.warning ? std::vector<std::string>{r.warning} : std::vector<std::string>{});
    if (halts) {
      // The halt lasts one step.
      kernel::Fahrzustand(*car, leaders, behavior, task);
      EXPECT_EQ(car->simVehicle->stopState, kernel::kStopStateDriving);
    }
  }
}

TEST(Parking, DueVehiclesLeaveAndTheOthersWait) {
  ParkingRun run;
  Chains chains;
  WarningCapture capture;
  kernel::TaskSpecificData task;
  CParkingLot& lot = *run.lots.abstract;
  // Neither lot nor zone has paths: a due vehicle leaves the simulation.
  ASSERT_TRUE(FahrzeugParken(lot, *newCar(chains.arrivedWith(100.0, 5), run.lots.type), false));
  ASSERT_TRUE(FahrzeugParken(lot, *newCar(chains.arrivedWith(100.5, 5), run.lots.type), false));

  run::SetSimulationSecond(99.98);
  FahrzeugeUnparken(*run.network, 99.98, task);
  EXPECT_EQ(parkedDepartures(lot), (std::vector<double>{100.0, 100.5}));
  EXPECT_TRUE(warnings().empty());

  run::SetSimulationSecond(99.995);  // within 0.01 s of the first departure
  // The count does not share that tolerance: the vehicle due at 100.0 is not counted at 99.995,
  // although the next call lets it go.
  EXPECT_EQ(CountVehiclesDueAtParkingLots(*run.network), 0u);
  FahrzeugeUnparken(*run.network, 99.995, task);
  EXPECT_EQ(parkedDepartures(lot), (std::vector<double>{100.5}));
  EXPECT_EQ(simdata::GetParkingLotSimData(lot)->occupiedCount, 1);
  // The missing path costs one message and does not keep the vehicle in the lot: it has already
  // left the list and the count.
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "No path could be found from parking lot 4 to zone 5. Please check your routes.");
}

TEST(Parking, VehiclesPlacedInRealSpacesStandInThem) {
  ParkingRun run;
  Chains chains;
  WarningCapture capture;
  CParkingLot& lot = *run.lots.spaces;
  simdata::CParkingLotSimData& record = *simdata::GetParkingLotSimData(lot);
  std::vector<kernel::TFahrzeug*> cars;
  // Five cars for four spaces, with departures from 500 to 504, so the last one runs into the full
  // lot.
  for (int i = 0; i < 5; ++i) {
    cars.push_back(newCar(chains.arrivedWith(500.0 + i, 0), run.lots.type));
    ASSERT_TRUE(FahrzeugParken(lot, *cars.back(), true));
  }
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const kernel::TFahrzeug& car = *cars[static_cast<std::size_t>(i)];
    // The test does not prescribe which space a car gets, only that car and lot name the same one.
    const int32_t space = car.simVehicle->reservedParkingSpace;
    ASSERT_GE(space, 0);
    // A space holds one pointer, so four different cars passing this check also stand in four
    // different spaces. The position follows from the index: space 0 ends at 105, space 3 at 120.
    EXPECT_EQ(record.spaceOccupants[static_cast<std::size_t>(space)], &car);
    EXPECT_EQ(car.position, 100.0 + 5.0 * (space + 1));  // the space's downstream end
    EXPECT_EQ(car.lane, testing::ParkingRun::laneOf(run.lots.link1));
    EXPECT_EQ(car.simVehicle->stopState, 2);
  }
  // The fifth finds the lot full: reported, and still listed as parked.
  EXPECT_EQ(cars[4]->simVehicle->reservedParkingSpace, -1);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "Vehicle " + std::to_string(cars[4]->number) +
                               " cannot be placed in parking lot 1 because there are no more free spaces available.");
  // Listing and counting do not depend on having a space. The count of 5 may thus exceed the four
  // spaces, and code that walks the list must expect a reservedParkingSpace of -1.
  EXPECT_EQ(record.parked.size(), 5u);
  EXPECT_EQ(cars[0]->simVehicle->parking.view().plannedDwellTime, 500.0);
  EXPECT_EQ(record.occupiedCount, 5);
}

TEST(Parking, LeavingARealSpaceFreesExactlyItsRun) {
  ParkingRun run;
  Chains chains;
  WarningCapture capture;
  kernel::TaskSpecificData task;
  CParkingLot& lot = *run.lots.spaces;
  simdata::CParkingLotSimData& record = *simdata::GetParkingLotSimData(lot);
  kernel::TFahrzeug* van = newCar(chains.arrivedWith(10.0, 5), run.lots.type);
  kernel::TFahrzeug* other = newCar(chains.arrivedWith(50.0, 5), run.lots.type);
  van->position = 119.0;
  testing::ParkingRun::laneOf(run.lots.link1)->InsertSorted(van);
  // With false as the last argument the test assigns the spaces itself, just below, and so
  // controls exactly which ones the van covers.
  ASSERT_TRUE(FahrzeugParken(lot, *van, false));
  ASSERT_TRUE(FahrzeugParken(lot, *other, false));
  // The van stores only index 3, and its length of 4.5 would account for one space. That spaces 1
  // and 2 are its own too shows only in the repeated pointer, and clearing must stop at the other
  // vehicle in space 0.
  record.spaceOccupants = {other, van, van, van};  // the van in spaces 1 to 3, index 3
  van->simVehicle->reservedParkingSpace = 3;
  other->simVehicle->reservedParkingSpace = 0;

  run::SetSimulationSecond(10.0);
  FahrzeugeUnparken(lot, 10.0, task);
  // From here on the van may have been released, so the checks look at the lists and do not follow
  // its pointer.
  EXPECT_EQ(record.spaceOccupants, (std::vector<kernel::TFahrzeug*>{other, nullptr, nullptr, nullptr}));
  EXPECT_EQ(record.parked.size(), 1u);
  // The van was the only car put into this lane, so an empty list means it left the road as well
  // as the lot.
  EXPECT_TRUE(testing::ParkingRun::vehiclesOf(testing::ParkingRun::laneOf(run.lots.link1)).empty());
}

// A vehicle created in a lot of real spaces is announced to the external
// driver model of its type: the sample library logs the "create driver"
// command for it.
TEST(Parking, AVehiclePlacedInASpaceIsAnnouncedToItsDriverModel) {
  namespace fs = std::filesystem;
  // The process number keeps test processes that run at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("zolvan_parking_driver_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path log = folder / "calls.log";
  // Set before the library is loaded, so the path is there whether the library reads it on loading
  // or on its first call.
  setenv("ZOLVAN_SAMPLE_DRIVER_LOG", log.c_str(), 1);
  ParkingRun run;
  Chains chains;
  CDriverModelCollection& collection = CDriverModelCollection::GetInstance();
  CDriverModelEntry* entry = collection.Add(testing::kParkingVehicleType);
  entry->SetDllFileName((fs::path(ZOLVAN_BINARY_DIR) / "modules" / "libzolvan_sample_driver_model.so").wstring());
  ASSERT_TRUE(collection.LoadAll(folder));
  run.lots.type->extDriverModel = true;
  run.lots.type->GetSimDataAs<simdata::CVehicleTypeSimData>()->SetDriverModel(entry);

  kernel::TFahrzeug* car = newCar(chains.arrivedWith(500.0, 0), run.lots.type);
  ASSERT_TRUE(FahrzeugParken(*run.lots.spaces, *car, true));
  // Undone in this order: the type lets go of the entry before the collection is cleared, so it
  // does not keep a pointer to an entry that is gone. The collection is a single shared instance,
  // so what is left in it would reach later tests.
  run.lots.type->GetSimDataAs<simdata::CVehicleTypeSimData>()->SetDriverModel(nullptr);
  run.lots.type->extDriverModel = false;
  collection.Clear();
  unsetenv("ZOLVAN_SAMPLE_DRIVER_LOG");
  std::ifstream in(log);
  const std::string created = "Cmd;" + std::to_string(car->number) + ";" + std::to_string(DRIVER_COMMAND_CREATE_DRIVER);
  bool found = false;
  // rfind with start 0 can match only at the beginning of the line, which makes it a prefix test.
  // Once true, found stays true for the remaining lines.
  for (std::string line; std::getline(in, line);) found = found || line.rfind(created, 0) == 0;
  EXPECT_TRUE(found) << "no \"" << created << "\" in the library's call log";
  in.close();
  fs::remove_all(folder);
}

// Vehicles placed in the real spaces leave one after the other while cars
// drive past the lots on both links.
std::vector<steptest::VehicleState> runParkingSteps(int threads) {
  ParkingRun run(threads);
  // Without this, a run that fell back to another thread count would still pass, and the
  // comparison of one and eight threads would prove nothing.
  EXPECT_EQ(kernel::CurrentThreadCount(), threads) << "threads of the run";
  Chains chains;
  WarningCapture capture;
  for (double departure : {0.5, 1.0, 1.5})
    FahrzeugParken(*run.lots.spaces, *newCar(chains.arrivedWith(departure, 5), run.lots.type), true);
  FahrzeugParken(*run.lots.connector, *newCar(chains.arrivedWith(1.2, 5), run.lots.type), false);
  // Adding the lane number shifts the cars against each other: 6, 7 and 8 m in the first group,
  // 31, 32 and 33 m in the second. They start below their desired speed, so they also accelerate.
  for (std::size_t lane = 1; lane <= 3; ++lane)
    for (double position : {5.0, 30.0}) {
      kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
      car->position = position + static_cast<double>(lane);
      car->simVehicle->speed = 12.0;
      car->simVehicle->desiredSpeed = 14.0;
      ParkingRun::laneOf(run.lots.link2, lane)->InsertSorted(car);
    }
  kernel::TFahrzeug* car = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
  car->position = 20.0;
  car->simVehicle->speed = 10.0;
  car->simVehicle->desiredSpeed = 14.0;
  ParkingRun::laneOf(run.lots.link1)->InsertSorted(car);
  std::vector<steptest::VehicleState> states;
  for (int step = 0; step < 30; ++step) {
    kernel::SimulationTimeStep();
    // Snapshots after 8 and after 30 steps, joined into one list, so a difference that has evened
    // out by the end can still show in the first.
    if (step == 7 || step == 29) {
      auto snapshot = steptest::snapshotVehicles(*run.network);
      states.insert(states.end(), snapshot.begin(), snapshot.end());
    }
  }
  EXPECT_TRUE(simdata::GetParkingLotSimData(*run.lots.spaces)->parked.empty()) << "every vehicle left by 1.5 s";
  return states;
}

TEST(Parking, OneAndEightThreadsGiveTheSameVehicleStates) {
  const auto one = runParkingSteps(1);
  const auto eight = runParkingSteps(8);
  // Two empty lists would be equal, too.
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(one, eight);
}

}  // namespace
}  // namespace zolvan::demand
