/*
 * Checks the reading of trip-chain files and the pooled chain objects behind it. Most tests write
 * a small text to a temporary file, name it in the network's assignment, and pass it through one
 * of three routes: open and read, which creates parked vehicles; a preprocessing that collects
 * zones and departure times; or the filling of a relation table. Reading needs a successful open
 * first, while the other two routes are called without one. The vehicle registry, the open file
 * and the chain pool are shared by the whole process, so each test has to leave them as the next
 * one expects them. The last tests use the chain functions directly, without a file.
 */
#include "demand/trip_chain.h"
#include "assignment/trip_chain_file.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

namespace fs = std::filesystem;
using testing::ParkingRun;

// The texts below write this type as 100, so the constant must keep that value for the vehicles to
// be found.
constexpr uint32_t kType = testing::kParkingVehicleType;

// A trip-chain file in a folder of its own, named in the network's assignment.
class TripChainFile {
 public:
  // The process id keeps test programs that run side by side apart. Within one process every
  // object gets the same folder, so two of them must not live at the same time; tests with several
  // files put each in a block or function of its own.
  TripChainFile(CNetwork& network, const std::string& text)
      : folder_(fs::temp_directory_path() / ("zolvan_fkt_" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    const fs::path file = folder_ / "chains.fkt";
    // Binary mode keeps the line ends as given, which the CR LF row needs. The unnamed stream
    // closes at the end of the statement, so the text is on disk before anything reads it.
    std::ofstream(file, std::ios::binary) << text;
    network.GetDynamicAssignment().tripChainFile = file.string();
  }
  ~TripChainFile() {
    // Closed before its folder goes. As a destructor this also runs when a failed ASSERT leaves
    // the test early.
    FktDateiClose();
    fs::remove_all(folder_);
  }
  // A copy would delete the folder while the other object still uses it.
  TripChainFile(const TripChainFile&) = delete;
  TripChainFile& operator=(const TripChainFile&) = delete;

 private:
  fs::path folder_;
};

// Whether some recorded message holds `part`.
bool posted(const ZMessaging::RecordingWriter& writer, const std::wstring& part) {
  // A match anywhere in the text is enough. An empty `part` would match the first message, so
  // callers with nothing to expect must not ask for it.
  for (const auto& m : writer.Messages())
    if (m.text.find(part) != std::wstring::npos) return true;
  return false;
}

// One expected trip, in the order of the file: "300;0;(1200.5,-340.25);1;600" is {300, 0, true,
// 1200.5, -340.25, 1, 600}. With "[]" or in the older syntax there is no point, and x and y are 0.
struct Trip {
  double departure;
  uint32_t zone;
  bool hasPoint;
  double x, y;
  uint32_t further, dwell;
};

struct Vehicle {
  int32_t number;
  uint32_t origin;
  std::vector<Trip> trips;
};

// A failed ASSERT ends only this function; the calling test goes on with its next check.
void expectChain(const Vehicle& expected) {
  SCOPED_TRACE("vehicle " + std::to_string(expected.number));
  kernel::TFahrzeug* vehicle = kernel::FindVehicleByNumber(expected.number);
  ASSERT_NE(vehicle, nullptr);
  const TFahrtkette* chain = vehicle->tripData;
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->vehicleNumber, expected.number);
  EXPECT_EQ(chain->vehicleType, kType);
  EXPECT_EQ(chain->originZone, expected.origin);
  EXPECT_TRUE(chain->keepParked);
  ASSERT_EQ(chain->trips.size(), expected.trips.size() + 1) << "an empty first trip, then the file's";
  EXPECT_EQ(chain->trips[0].departureTime, 0.0);
  EXPECT_EQ(chain->trips[0].destinationZone, 0u);
  // Trip i of the file is trip i + 1 of the chain, behind the empty one. The values compare
  // exactly because numbers such as 1200.5 and -340.25 have an exact binary form.
  for (std::size_t i = 0; i < expected.trips.size(); ++i) {
    const TFahrt& t = chain->trips[i + 1];
    const Trip& e = expected.trips[i];
    EXPECT_EQ(t.departureTime, e.departure);
    EXPECT_EQ(t.destinationZone, e.zone);
    EXPECT_EQ(t.hasCoordinates, e.hasPoint);
    EXPECT_EQ(t.destinationX, e.x);
    EXPECT_EQ(t.destinationY, e.y);
    EXPECT_EQ(t.furtherNumber, e.further);
    EXPECT_EQ(t.minimumDwellTime, e.dwell);
  }
  // Placed in a lot of its origin zone, waiting for its first trip.
  EXPECT_EQ(chain->nextTrip, 1);
  EXPECT_EQ(chain->currentTrip, kNoTrip);
}

TEST(TripChainFile, ReadsTheVehiclesItDescribes) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::wstring kFormat = kFktFormatErrorText;
  struct Row {
    const char* why;
    std::string text;
    bool ok;
    std::wstring message;  // empty: none expected
    // The vehicles registered after the read, even a failed one: the row with the double number
    // still expects its first vehicle.
    std::vector<Vehicle> vehicles;
  };
  // As long as the buffer itself, so the limit is tested at its edge: this length must already be
  // refused.
  const std::string longVersion(kFktVersionBufferChars, 'v');
  // The files' trips go to zone 0, for which any lot of the origin zone is a
  // source lot without a path to check.
  const Row rows[] = {
      {"older syntax: four numbers per trip", "1.0\n5;100;1;3600;0;0;900;\n", true, {},
       {{5, 1, {{3600, 0, false, 0, 0, 0, 900}}}}},
      {"2.1: a destination point, then a trip without one",
       "2.1\n7;100;1;300;0;(1200.5,-340.25);1;600;3600;0;[];2;900;\n", true, {},
       {{7, 1, {{300, 0, true, 1200.5, -340.25, 1, 600}, {3600, 0, false, 0, 0, 2, 900}}}}},
      {"2.1: a point of whole numbers", "2.1\n8;100;1;60;0;(12.5,7);0;0;\n", true, {},
       {{8, 1, {{60, 0, true, 12.5, 7, 0, 0}}}}},
      {"blanks around the origin's semicolon, CR LF line ends, last semicolon left out",
       "2.1\r\n8;100;1 ;300;0;[];0;60;\r\n9;100;1;10;0;\t[];0;5\r\n", true, {},
       {{8, 1, {{300, 0, false, 0, 0, 0, 60}}}, {9, 1, {{10, 0, false, 0, 0, 0, 5}}}}},
      {"two lines, the origin's semicolon missing", "1.0\n5;100;1 3600;0;0;900;\n6;100;1;0;0;0;0;\n", true, {},
       {{5, 1, {{3600, 0, false, 0, 0, 0, 900}}}, {6, 1, {{0, 0, false, 0, 0, 0, 0}}}}},
      {"2.1: a digit after the zone", "2.1\n7;100;1;300;13;5;1;600;\n", false, kFormat, {}},
      {"2.1: no closing parenthesis", "2.1\n7;100;1;300;13;(1,2;1;600;\n", false, kFormat, {}},
      {"2.1: the file ends before the point", "2.1\n7;100;1;300;13;", false, kFormat, {}},
      {"2.1: a point that is no number", "2.1\n7;100;1;300;13;(nan,2);1;600;\n", false, kFormat, {}},
      {"older syntax: a trip of three numbers", "1.0\n5;100;1;3600;11;0\n", false, kFormat, {}},
      {"a line of two numbers", "1.0\n5;100\n", false, kFormat, {}},
      {"a number beyond 32 bits", "1.0\n5;100;1;4294967296;11;0;900;\n", false, kFormat, {}},
      {"a negative number", "1.0\n5;100;1;-3600;11;0;900;\n", false, kFormat, {}},
      {"a vehicle number beyond the signed range", "1.0\n2147483648;100;1;3600;11;0;900;\n", false, kFormat, {}},
      {"a version word longer than its buffer", longVersion + "\n5;100;1;3600;11;0;900;\n", false, kFormat, {}},
      {"an empty file", "", false, kFormat, {}},
      {"white space alone", " \n\t\n", false, kFormat, {}},
      {"an unknown vehicle type", "1.0\n5;999;1;3600;11;0;900;\n", false, L"Unbekannter Fahrzeugtyp.", {}},
      {"a vehicle number twice; the first stays", "1.0\n5;100;1;3600;0;0;900;\n5;100;1;60;0;0;0;\n", false,
       L"Multiple definition of vehicle number 5 in trip chain file", {{5, 1, {{3600, 0, false, 0, 0, 0, 900}}}}},
      {"an origin zone without lots", "1.0\n5;100;2;3600;11;0;900;\n", false,
       L"Für das Fahrzeug 5 konnte kein Quellparkplatz im Bezirk 2 bestimmt werden. Überprüfen Sie ob es mindestens "
       L"einen Parkplatz gibt der nicht voll ist, eine relative Belastung größer als 0.0 hat und von dem aus der "
       L"Zielbezirk 11 erreichbar ist.",
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A new network for each row, since the vehicle count at the end of the loop is exact and a
    // vehicle left from an earlier row would spoil it.
    ParkingRun run;
    testing::WarningCapture warnings;
    ZMessaging::ScopedRecordingWriter recorder;
    TripChainFile file(*run.network, r.text);
    // Opening succeeds for every row, even the empty file; what is wrong with the content shows
    // only in the reading.
    ASSERT_TRUE(FktDateiOpen(*run.network));
    EXPECT_EQ(FktDatei_Lesen(*run.network), r.ok);
    if (r.message.empty()) {
      EXPECT_FALSE(posted(*recorder, kFormat));
    } else {
      EXPECT_TRUE(posted(*recorder, r.message));
    }
    for (const Vehicle& v : r.vehicles) expectChain(v);
    EXPECT_EQ(kernel::VehicleNumberMapSize(), r.vehicles.size());
  }
}

// The largest number stands in the first line and 12 in the second, so taking the last number read
// would give 100 instead of 10000.
TEST(TripChainFile, AutomaticNumbersFollowTheLargestOfTheFile) {
  ParkingRun run;
  testing::WarningCapture warnings;
  TripChainFile file(*run.network, "1.0\n4711;100;1;3600;0;0;900;\n12;100;1;60;0;0;0;\n");
  ASSERT_TRUE(FktDateiOpen(*run.network));
  ASSERT_TRUE(FktDatei_Lesen(*run.network));
  kernel::TFahrzeug* next = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
  EXPECT_EQ(next->number, 10000);
  kernel::VehicleLifetimeManager::Freigeben(next, true);

  // Up to 999999 the start is the next power of ten above the largest number (7 gives 10, 4711
  // gives 10000); from a million on it is the next multiple of 1000 above it, so 1000000 itself
  // gives 1001000.
  struct Row {
    uint32_t largest;
    int64_t start;
  } rows[] = {{0, 1}, {7, 10}, {4711, 10000}, {999999, 1000000}, {1000000, 1001000}, {1234567, 1235000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.largest);
    EXPECT_EQ(CalculatePosVehCounterStartValue(r.largest), r.start);
  }
}

TEST(TripChainFile, ScalingTakesAShareOfTheLinesTheSameForTheSameSeed) {
  constexpr int kLines = 40;
  std::string text = "1.0\n";
  for (int i = 1; i <= kLines; ++i) text += std::to_string(i) + ";100;1;3600;0;0;0;\n";
  // Each call builds its own network and so starts from the same seed. The numbers are taken in
  // the return statement, while the run still exists.
  auto readNumbers = [&text]() {
    ParkingRun run;
    testing::WarningCapture warnings;
    run.network->GetDynamicAssignment().scaleTotVolPerc = 25.0;
    // Every vehicle fits: the abstract lot takes them all.
    run.lots.abstract->capacity = kLines;
    TripChainFile file(*run.network, text);
    EXPECT_TRUE(FktDateiOpen(*run.network));
    EXPECT_TRUE(FktDatei_Lesen(*run.network));
    return kernel::RegisteredVehicleNumbers();
  };
  const std::vector<int32_t> first = readNumbers();
  // 25 % of 40 lines is 10 on average; the bounds accept 1 to 19 because the share is drawn and
  // need not be met exactly.
  EXPECT_GT(first.size(), 0u);
  EXPECT_LT(first.size(), static_cast<std::size_t>(kLines) / 2);
  EXPECT_EQ(readNumbers(), first);
}

// The earliest departure, 120, belongs to the second trip of the first line, after one at 3600:
// all trips must be looked at, not just the first of each vehicle. Zone 10 comes from an origin as
// well as a destination.
TEST(TripChainFile, PreprocessingCollectsZonesAndDepartures) {
  ParkingRun run;
  TripChainFile file(*run.network, "2.1\n5;100;10;3600;11;[];0;0;120;12;(1,2);0;0;\n6;100;12;7200;10;[];0;0;\n");
  ASSERT_TRUE(FktDateiPreprocess(*run.network));
  EXPECT_EQ(FktDateiZones(), (std::set<uint32_t>{10, 11, 12}));
  EXPECT_EQ(FktDateiEarliestDeparture(), 120.0);
  EXPECT_EQ(FktDateiLatestDeparture(), 7200.0);
  EXPECT_EQ(kernel::VehicleNumberMapSize(), 0u) << "the preprocessing creates no vehicle";
}

TEST(TripChainFile, EachTripCountsOnTheRelationItDrives) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  ErzeugeFahrzeugtypmengen(*run.network);
  const uint32_t set = FahrzeugmengeFztypNr(kType);
  // Set 0 would fall on kColumn itself, and the two checks per relation below would read the same
  // cell.
  ASSERT_NE(set, 0u);
  constexpr std::size_t kColumn = 0;
  constexpr std::size_t kStride = 2;
  const std::vector<uint32_t> zones = {10, 11, 12};
  // Rows run by origin, then destination: from 11 to 12 is 3 * 1 + 2 = 5.
  auto row = [&zones](std::size_t o, std::size_t d) { return zones.size() * o + d; };

  {
    // Each trip starts where the one before ended, so origin 10 with destinations 11, 12, 10 gives
    // the relations 10-11, 11-12 and 12-10.
    TripChainFile file(*run.network, "1.0\n5;100;10;60;11;0;0;120;12;0;0;180;10;0;0;\n");
    FktRelationTable relations(zones.size() * zones.size(), std::vector<double>(kColumn + (set + 1) * kStride, 0.0));
    ASSERT_TRUE(FktSetMatrixWithActiveRelations(*run.network, zones, relations, kColumn, kStride));
    for (std::size_t o = 0; o < zones.size(); ++o)
      for (std::size_t d = 0; d < zones.size(); ++d) {
        const bool driven = (o == 0 && d == 1) || (o == 1 && d == 2) || (o == 2 && d == 0);
        SCOPED_TRACE(std::to_string(zones[o]) + " to " + std::to_string(zones[d]));
        EXPECT_EQ(relations[row(o, d)][kColumn], driven ? 1.0 : 0.0);
        EXPECT_EQ(relations[row(o, d)][kColumn + set * kStride], driven ? 1.0 : 0.0);
      }
  }
  {
    ZMessaging::ScopedRecordingWriter recorder;
    TripChainFile file(*run.network, "1.0\n5;100;10;60;13;0;0;\n");
    FktRelationTable relations(zones.size() * zones.size(), std::vector<double>(kColumn + (set + 1) * kStride, 0.0));
    EXPECT_FALSE(FktSetMatrixWithActiveRelations(*run.network, zones, relations, kColumn, kStride))
        << "zone 13 is not among the given zones";
    // The line is well formed; an unknown zone is reported with the same text as a syntax error.
    EXPECT_TRUE(posted(*recorder, kFktFormatErrorText));
  }
  FahrzeugtypmengenFreigeben();
}

TEST(TripChainFile, AMissingFileIsOnlyAnErrorWhenOpened) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  ZMessaging::ScopedRecordingWriter recorder;
  run.network->GetDynamicAssignment().tripChainFile = "/nonexistent/zolvan/chains.fkt";
  FktRelationTable relations;
  EXPECT_TRUE(FktDateiPreprocess(*run.network));
  EXPECT_TRUE(FktSetMatrixWithActiveRelations(*run.network, {}, relations, 0, 1));
  // Has to stand before the open, whose message the same recorder would hold.
  EXPECT_FALSE(posted(*recorder, L"konnte nicht geöffnet werden"));
  EXPECT_FALSE(FktDateiOpen(*run.network));
  EXPECT_TRUE(posted(*recorder, L"Die Fahrtkettendatei /nonexistent/zolvan/chains.fkt konnte nicht geöffnet werden."));
}

TEST(TripChain, ReleasedChainsAreReusedEmpty) {
  // Other tests may have left chains in the pool; the count of 1 below needs it empty.
  TripChain_FreePools();
  TFahrtkette* chain = TripChain_Create(5, kType, 10, true);
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(TripChain_AppendTrip(chain, 60.0, 11, true, 1.0, 2.0, 3, 4), nullptr);
  chain->arrivalTime = 30.0;
  // The release sets the caller's pointer to null, so the address is kept here to recognise the
  // chain when it comes back.
  TFahrtkette* released = chain;
  TripChain_Release(chain);
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(TripChain_PooledCount(), 1u);

  TFahrtkette* again = TripChain_Create(0, kType, 12, false);
  EXPECT_EQ(again, released);
  // Every value checked from here on differs from what the first use left, or would show a trip
  // left over from it.
  EXPECT_EQ(again->vehicleNumber, 0);
  EXPECT_EQ(again->originZone, 12u);
  EXPECT_FALSE(again->keepParked);
  EXPECT_EQ(again->arrivalTime, 0.0);
  ASSERT_EQ(again->trips.size(), 1u) << "only the empty first trip";
  EXPECT_EQ(again->trips[0].destinationZone, 0u);
  EXPECT_EQ(again->lastTrip, 0);
  EXPECT_EQ(again->currentTrip, 0);
  EXPECT_EQ(again->nextTrip, 0);
  TripChain_Release(again);
  TripChain_FreePools();
  EXPECT_EQ(TripChain_PooledCount(), 0u);
}

TEST(TripChain, IntegerPower) {
  EXPECT_EQ(IntegerPower(10.0, 0), 1.0);
  EXPECT_EQ(IntegerPower(10.0, 6), 1e6);
  EXPECT_EQ(IntegerPower(2.0, -3), 0.125);
  // The negation of INT32_MIN does not fit in 32 bits, so a power that simply flips the sign of a
  // negative exponent would overflow here.
  EXPECT_EQ(IntegerPower(1.0, INT32_MIN), 1.0);
}

}  // namespace
}  // namespace zolvan::demand
