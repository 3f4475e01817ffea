/*
 * Tests the table of trips between zones and the insertion of vehicles from demand matrices.
 * DemandNetwork writes small matrix files and attaches a record to each demand; build() then
 * preprocesses the matrices and fills a global table, which the first two tests read cell by cell
 * and through ZoneRelationHasNoDemand. The last test runs InsertMatrixVehicles on that table with
 * RecordingSink, which notes the trips instead of creating vehicles. The table and the matrix list
 * are global, so the fixture's destructor frees them before the next test.
 */
#include "assignment/zones.h"

#include "demand/matrix.h"
#include "assignment/trip_chain_file.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "tests/common/matrix_files.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

using testing::AddMatrixDemand;
using testing::AddMatrixZonesAndComposition;
using testing::TempFolder;

// Zones 10, 20, 30 in a network starting at 7:00 for `periodS` s, with
// matrices active; demand records attached as a run attaches them.
struct DemandNetwork {
  explicit DemandNetwork(int32_t periodS = 3600) {
    net.GetSimulation().startTm = 25200;
    net.GetSimulation().simPeriod = periodS;
    net.GetSimulation().randSeed = 7;
    net.GetDynamicAssignment().useMatrices = true;
    AddMatrixZonesAndComposition(net, {10, 20, 30});
    ErzeugeFahrzeugtypmengen(net);
  }
  // The demands in `net` point into `records`. As `records` is declared after `net` it is
  // destroyed first, so the pointers are cleared here while both still exist.
  ~DemandNetwork() {
    for (CDynAssignDemand& demand : net.GetManager<CDynAssignDemand>()) demand.SetSimData(nullptr);
    FreeZoneDemandTable();
    demand::FmaMatrixList_Free();
    FahrzeugtypmengenFreigeben();
  }
  void addDemand(uint32_t number, const std::string& matrix) {
    CDynAssignDemand& demand = AddMatrixDemand(net, number, folder.Write(std::to_string(number) + ".fma", matrix));
    // A deque does not move its elements when it grows at the end, so the address given to an
    // earlier demand stays valid when more records are added. A vector could leave those pointers
    // dangling.
    records.emplace_back();
    demand.SetSimData(&records.back());
  }
  // Prepares the matrices and builds the table.
  void build() {
    demand::FmaMatrixList_Init();
    ASSERT_TRUE(demand::PreprocessMatrices(net));
    InitZoneDemandTable(net);
  }
  TempFolder folder;
  CNetwork net;
  std::deque<demand::CDynAssignDemandSimData> records;
};

TEST(ZoneDemandTable, ColumnsTotalsAndDemandQuestions) {
  DemandNetwork n;
  EXPECT_FALSE(ZoneRelationHasNoDemand(10, 20, 0)) << "an empty table has demand everywhere";
  n.addDemand(1, "7 8\n1\n2\n10 20\n0 3\n0 0\n");
  n.addDemand(2, "7 8\n1\n2\n10 30\n0 2\n0 0\n");
  n.build();
  const ZoneDemandTable& t = GetZoneDemandTable();
  ASSERT_EQ(t.zones, (std::vector<uint32_t>{30, 20, 10})) << "descending";
  ASSERT_EQ(t.width, 3u);
  ASSERT_FALSE(t.cells.empty());
  // Zones are indexed by their place in the descending list, so 10 is row 2 and 20 is column 1.
  // Entry 0 of a cell is the total and the later entries belong to one source each: here 3 from
  // the first matrix and 0 from the second.
  const int32_t* tenToTwenty = t.Cell(2, 1);
  EXPECT_EQ(tenToTwenty[1], 3);
  EXPECT_EQ(tenToTwenty[2], 0);
  EXPECT_EQ(tenToTwenty[0], 3) << "the total of the pair";
  EXPECT_EQ(t.Cell(2, 0)[2], 2);

  struct Row {
    const char* why;
    uint32_t origin, destination, set;
    bool noDemand;
  };
  const uint32_t set = FahrzeugmengeFztypNr(testing::kMatrixVehicleType);
  // A zone number of 0 matches any zone. The trips go only from 10 to 20 and from 10 to 30, so
  // origin 30 and destination 10 have no demand.
  const Row rows[] = {
      {"a pair with trips", 10, 20, 0, false},
      {"the reverse pair has none", 20, 10, 0, true},
      {"an origin outside the table", 99, 20, 0, true},
      {"a destination outside the table", 10, 99, 0, true},
      {"any destination of an origin with trips", 10, 0, 0, false},
      {"any destination of an origin without trips", 30, 0, 0, true},
      {"any origin towards a destination with trips (its column)", 0, 30, 0, false},
      {"any origin towards a destination without trips", 0, 10, 0, true},
      {"any pair", 0, 0, 0, false},
      {"the set of the composition's type is marked", 10, 20, set, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ZoneRelationHasNoDemand(row.origin, row.destination, row.set), row.noDemand);
  }
  FreeZoneDemandTable();
  EXPECT_TRUE(GetZoneDemandTable().zones.empty());
  EXPECT_FALSE(ZoneRelationHasNoDemand(99, 20, 0)) << "freed: empty again";
}

TEST(ZoneDemandTable, TripChainsFillTheirOwnColumn) {
  DemandNetwork n;
  n.addDemand(1, "7 8\n1\n2\n10 20\n0 3\n0 0\n");
  // Vehicle 1 of type 100 starts in zone 30, drives to 10, then on to 20.
  n.net.GetDynamicAssignment().useTripChains = true;
  n.net.GetDynamicAssignment().tripChainFile = n.folder.Write("chains.fkt", "1.0\n1;100;30;600;10;0;0;1200;20;0;0;\n");
  // Done before build(), so that the table can take up the chains.
  ASSERT_TRUE(demand::FktDateiPreprocess(n.net));
  n.build();
  const ZoneDemandTable& t = GetZoneDemandTable();
  ASSERT_EQ(t.zones, (std::vector<uint32_t>{30, 20, 10})) << "zone 30 only in the trip-chain file";
  // One number for the total, one for the matrix and one for the trip chains, hence entry 2 below.
  ASSERT_EQ(t.width, 3u);
  ASSERT_FALSE(t.cells.empty());
  EXPECT_EQ(t.Cell(0, 2)[2], 1) << "30 -> 10";
  EXPECT_EQ(t.Cell(2, 1)[2], 1) << "10 -> 20, from where the vehicle is";
  EXPECT_EQ(t.Cell(2, 1)[0], 4) << "with the 3 matrix trips";
  EXPECT_FALSE(ZoneRelationHasNoDemand(30, 10, 0));
  demand::FktDateiClose();
}

// Records every vehicle instead of creating it; every zone has lot `lot`.
class RecordingSink : public MatrixVehicleSink {
 public:
  struct Placed {
    uint32_t origin, destination;
    double departure;
    std::string file;
  };
  CParkingLot* ChooseOriginLot(uint32_t, uint32_t, uint32_t, ZUtils::CSimpleRandomNumberGenerator& generator,
                               const std::string& matrixFile) override {
    // The lot is fixed, so the number is discarded; the call only moves the generator on by one
    // draw per choice.
    generator.GetRandomDouble();
    files.push_back(matrixFile);
    return originLot;
  }
  // The matrix file is not passed here, so it is taken from the latest ChooseOriginLot() call.
  // This needs a trip's lot to be chosen right before its vehicle is placed; choosing several lots
  // in advance would label the trips wrongly.
  Placement Place(CParkingLot&, CVehicleType& type, uint32_t origin, uint32_t destination, double departure) override {
    EXPECT_EQ(type.GetNo(), testing::kMatrixVehicleType);
    placed.push_back({origin, destination, departure, files.back()});
    return Placement::Placed;
  }
  CParkingLot lot;
  CParkingLot* originLot = &lot;
  std::vector<std::string> files;
  std::vector<Placed> placed;
};

TEST(MatrixVehicles, InsertedInDepartureOrderWithinThePeriod) {
  // A run from 7:00 for 1800 s. The first matrix runs from 6:30 to 7:30:
  // its trips were rounded for the half after the start and all depart in
  // it. The second runs from 7:00 to 8:00: its trips after the period's end
  // are dropped.
  DemandNetwork n(1800);
  n.addDemand(1, "6.30 7.30\n1\n2\n10 20\n0 40\n0 0\n");
  n.addDemand(2, "7 8\n1\n2\n10 20\n0 30\n5 0\n");
  n.build();
  const ZoneDemandTable& t = GetZoneDemandTable();
  // Only zones 20 and 10 are in this table, in that order, so 10 is row 1 and 20 is column 0.
  const int32_t firstDemandTrips = t.Cell(1, 0)[1];  // 10 -> 20, rounded from 40 x 0.5
  // Half of 40 is 20. Rounding may give more, so the checks below use the count from the table.
  ASSERT_GE(firstDemandTrips, 20);
  RecordingSink sink;
  ASSERT_TRUE(InsertMatrixVehicles(n.net, sink));
  // Trips dropped later count here too: with 20 rounded trips the sum is 20 + 30 + 5 = 55.
  EXPECT_EQ(sink.files.size(), static_cast<std::size_t>(firstDemandTrips) + 30 + 5)
      << "a lot is chosen for every trip drawn";
  std::size_t first = 0;
  std::size_t second = 0;
  for (const RecordingSink::Placed& p : sink.placed) (p.file.ends_with("1.fma") ? first : second) += 1;
  EXPECT_EQ(first, static_cast<std::size_t>(firstDemandTrips));
  EXPECT_GT(second, 0u);
  EXPECT_LT(second, 35u) << "trips of the second matrix after the period's end";
  // Origins in table order (20 before 10), each in departure order.
  ASSERT_FALSE(sink.placed.empty());
  EXPECT_EQ(sink.placed.front().origin, 20u);
  EXPECT_EQ(sink.placed.front().destination, 10u);
  for (std::size_t i = 0; i < sink.placed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(sink.placed[i].departure, 0.0);
    EXPECT_LE(sink.placed[i].departure, 1800.0);
    // Departures start over with each origin, so neighbours are compared only when they share one.
    if (i > 0 && sink.placed[i].origin == sink.placed[i - 1].origin) {
      EXPECT_GE(sink.placed[i].departure, sink.placed[i - 1].departure);
    }
  }

  // Without a lot no vehicle is placed.
  RecordingSink none;
  none.originLot = nullptr;
  n.build();
  ASSERT_TRUE(InsertMatrixVehicles(n.net, none));
  EXPECT_TRUE(none.placed.empty());
}

}  // namespace
}  // namespace zolvan::assignment
