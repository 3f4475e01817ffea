/*
 * Reads small FMA matrix files from a temporary folder, checks the times, volumes and messages
 * that come out, and turns such matrices into vehicle counts per relation. MatrixNetwork supplies
 * the network and the vehicle-type sets, Table the integer array to be filled, and RuntimeErrors
 * and WarningCapture collect the messages to compare. A MatrixNetwork has to exist before a Table,
 * because the table's cell size depends on the number of type sets. The rounding test repeats the
 * seeded random draw to get its expected count, so it also pins the seed and the number of draws.
 * German texts are compared only while a GermanTexts object lives, since English is the default.
 */
#include "demand/matrix.h"

#include "demand/fma_file.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/opcore/fahrzeugtypmengen.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

using testing::AddMatrixDemand;
using testing::AddMatrixZonesAndComposition;
using testing::TempFolder;
using testing::WarningCapture;

constexpr const char* kFormatError = "Die Datei enthält kein gültiges FMA-Format.";

// The run-time errors posted while the object lives, as narrow texts.
class RuntimeErrors {
 public:
  // Takes critical messages only, so a warning posted during the same call does not count as an
  // error.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const std::wstring& text : writer_->Texts(ZMessaging::MessagePriority::Critical))
      texts.push_back(ZUtils::WideToUtf8(text));
    return texts;
  }
  // The one error posted, or "" when none (or more) were.
  std::string Only() const {
    // None and several both give "", so a search for a non-empty part fails in either case and an
    // extra error cannot go unnoticed.
    const auto texts = Texts();
    return texts.size() == 1 ? texts.front() : std::string();
  }

 private:
  // Recording begins with the construction of the object, which therefore has to come before the
  // call whose errors are wanted.
  ZMessaging::ScopedRecordingWriter writer_;
};

// An empty part is found in any text, so a refused row needs a non-empty error text to check
// anything.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string narrow(const std::wstring& text) { return ZUtils::WideToUtf8(text); }

TEST(MatrixFile, HeaderPatternsAndMalformedFiles) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    std::string text;
    bool reads;
    double from, to;       // s of the day
    double originTotal10;  // row of zone 10 times the factor
    std::string error;     // part of the one error when the file is refused
  };
  // Factor 1, two zones numbered 10 and 20, then one row per origin: 5 trips go from 10 to 20 and
  // none elsewhere. The time line is put in front by the rows.
  const std::string body = "1\n2\n10 20\n0 5\n0 0\n";
  // Times are hours with minutes after the point, not decimal fractions: 7.30 is 7 * 3600 + 30 *
  // 60 = 27000, and 7.5 is five past seven, 25500. The row with factor 2 expects 2 * 5 = 10. The
  // count 4294967296 is 2^32, which would wrap to 0 in 32 bits, and 1e39 lies above the largest
  // float, about 3.4e38. Refused rows hold 0 for the times and the total because these are not
  // compared.
  const std::vector<Row> rows = {
      {"hours only", "7 9\n" + body, true, 25200, 32400, 5, ""},
      {"minutes on the start only", "7.30 9\n" + body, true, 27000, 32400, 5, ""},
      {"the minutes are the whole number after the point", "7.5 8\n" + body, true, 25500, 28800, 5, ""},
      {"both with minutes", "7.00 8.30\n" + body, true, 25200, 30600, 5, ""},
      {"a kind word without a matrix number", "$V\n7 8\n" + body, true, 25200, 28800, 5, ""},
      {"a kind word with M and its number", "$VMR;D2 42\n7 8\n" + body, true, 25200, 28800, 5, ""},
      {"comments between any two items, also between rows",
       "* head\n7 8\n*factor next\n2\n * count\n2\n10 20\n0 5\n*** row 2\n0 0\n", true, 25200, 28800, 10, ""},
      {"line ends of two characters", "7 8\r\n1\r\n2\r\n10 20\r\n0 5\r\n0 0\r\n", true, 25200, 28800, 5, ""},
      {"an end before the start", "9.00 8.00\n" + body, false, 0, 0, 0, "Falsches Zeitintervall."},
      {"an empty interval", "8 8\n" + body, false, 0, 0, 0, "Falsches Zeitintervall."},
      {"a kind word whose second character is not V", "$X\n7 8\n" + body, false, 0, 0, 0, kFormatError},
      {"a kind word with M needs the matrix number", "$VM\n7.00 8.00\n" + body, false, 0, 0, 0, kFormatError},
      {"a time line of one number", "7\n" + body, false, 0, 0, 0, kFormatError},
      {"no zones", "7 8\n1\n0\n", false, 0, 0, 0, kFormatError},
      {"a zone count beyond the bound", "7 8\n1\n100001\n1 2\n", false, 0, 0, 0, kFormatError},
      {"a zone count beyond 32 bits", "7 8\n1\n4294967296\n", false, 0, 0, 0, kFormatError},
      {"a negative zone number", "7 8\n1\n1\n-3\n0\n", false, 0, 0, 0, kFormatError},
      {"a negative factor", "7 8\n-1\n2\n10 20\n0 5\n0 0\n", false, 0, 0, 0, kFormatError},
      {"a volume that is no number", "7 8\n1\n2\n10 20\n0 x\n0 0\n", false, 0, 0, 0, kFormatError},
      {"a volume beyond single precision", "7 8\n1\n1\n10\n1e39\n", false, 0, 0, 0, kFormatError},
      {"a negative volume", "7 8\n1\n2\n10 20\n0 -5\n0 0\n", false, 0, 0, 0, "enthält negative Belastungswerte."},
      {"a file that ends inside the table", "7 8\n1\n2\n10 20\n0 5\n0\n", false, 0, 0, 0, "Unerwartetes Dateiende!"},
      {"an empty file", "", false, 0, 0, 0, "Unerwartetes Dateiende!"},
  };
  TempFolder folder;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string file = folder.Write("m.fma", row.text);
    // Created anew for each row, so that Only() sees the errors of this file alone.
    RuntimeErrors errors;
    double from = -1.0;
    double to = -1.0;
    std::map<uint32_t, double> totals;
    const bool reads = Matrix_ReadZonesOriginVolumes(ZUtils::Utf8ToWide(file), from, to, totals);
    // A mismatch ends the whole test here, and the rows after it are not run.
    ASSERT_EQ(reads, row.reads);
    if (row.reads) {
      EXPECT_TRUE(errors.Texts().empty());
      EXPECT_DOUBLE_EQ(from, row.from);
      EXPECT_DOUBLE_EQ(to, row.to);
      // Indexing inserts a 0 for a missing zone, so a lost total shows up as a wrong number. The
      // check for zone 20 uses count() because indexing would create the very entry it looks for.
      EXPECT_DOUBLE_EQ(totals[10], row.originTotal10);
      EXPECT_EQ(totals.count(20), 0u) << "a zone without trips has no total";
    } else {
      EXPECT_TRUE(contains(errors.Only(), row.error)) << "errors: " << errors.Texts().size();
    }
  }
}

TEST(MatrixFile, MissingFileAndTheFullTable) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TempFolder folder;
  {
    RuntimeErrors errors;
    double from = 0.0, to = 0.0;
    std::map<uint32_t, double> totals;
    const std::string missing = (folder.Path() / "none.fma").string();
    EXPECT_FALSE(Matrix_ReadZonesOriginVolumes(ZUtils::Utf8ToWide(missing), from, to, totals));
    EXPECT_TRUE(contains(errors.Only(), "Die Matrixdatei " + missing + " konnte nicht geöffnet werden."));
  }
  // Header and volumes come from the same FmaFile in file order: the header call has to run first,
  // as it supplies the factor and the zones for the second call. The volumes come back multiplied
  // by the factor: 2 * 1.5 = 3 and 2 * 5 = 10.
  std::istringstream in("7 8\n2\n2\n10 20\n1.5 5\n0 0\n");
  FmaFile file(in);
  MatrixHeader header;
  ASSERT_TRUE(Matrix_ReadHeader(file, header));
  EXPECT_DOUBLE_EQ(header.factor, 2.0);
  std::map<uint32_t, std::map<uint32_t, double>> table;
  ASSERT_TRUE(Matrix_ReadVolumes(file, header.factor, header.zones, table));
  EXPECT_DOUBLE_EQ(table[10][10], 3.0);
  EXPECT_DOUBLE_EQ(table[10][20], 10.0);
  EXPECT_EQ(table.count(20), 0u) << "rows without volume stay out";
}

// A network with zones 10 and 20 whose run starts at `startS` s of the day.
struct MatrixNetwork {
  // The type sets are built last, from a network that already has its zones and composition. They
  // are reached through free functions, not through `net`.
  explicit MatrixNetwork(double startS, std::initializer_list<uint32_t> zones = {10, 20}) {
    net.GetSimulation().startTm = startS;
    net.GetSimulation().randSeed = 42;
    AddMatrixZonesAndComposition(net, zones);
    ErzeugeFahrzeugtypmengen(net);
  }
  // The type sets are not a member of this struct, so they are released explicitly; this happens
  // before `net` is destroyed.
  ~MatrixNetwork() { FahrzeugtypmengenFreigeben(); }
  CNetwork net;
};

// The relation table of `zones`, one demand in column 1, blocks of 2.
struct Table {
  static constexpr uint32_t kColumn = 1;
  // A cell is a row of blocks of this many columns. Block 0 holds the vehicle counts, and block s
  // the active marks of type set s.
  static constexpr uint32_t kStride = 2;
  // One block more than there are type sets: with a single set a cell has 2 * (1 + 1) = 4
  // integers. The body reads the member `zones`, since `z` has been moved from by then.
  explicit Table(std::vector<uint32_t> z) : zones(std::move(z)), cellSize(kStride * (AlleFahrzeugtypmengen().size() + 1)) {
    cells.assign(zones.size() * zones.size() * cellSize, 0);
  }
  // Origins are the rows. Both arguments are positions in `zones`, not zone numbers, and are not
  // checked. With three zones and cells of 4 integers, cell(2, 1) starts at (2 * 3 + 1) * 4 = 28.
  int32_t* cell(std::size_t origin, std::size_t destination) {
    return cells.data() + (origin * zones.size() + destination) * cellSize;
  }
  bool fill(const CNetwork& net, const CDynAssignDemand& demand, CDynAssignDemandSimData& record) {
    return SetMatrixWithActiveRelations(net, demand, record, zones, cells, cellSize, kColumn, kStride);
  }
  std::vector<uint32_t> zones;
  std::size_t cellSize;
  std::vector<int32_t> cells;
};

// Checks the count of one relation against volume times share, rounded down and raised by one at
// random. The share is the part of the matrix interval that lies after the start of the run, and
// the rest is reported as lost.
TEST(MatrixDemand, RoundingShareAndLostVehicles) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    double startS;
    std::string matrix;
    // Seconds relative to the start of the run: 7 to 8 h with a start at 27000 gives 25200 - 27000
    // = -1800 and 28800 - 27000 = 1800.
    double from, to;
    double volume;  // of relation 10 -> 20
    double share;
    // The lost part of the volume, rounded down: (1 - 0.5) * 10 = 5 in the first row, and the full
    // 7 when the share is 0.
    uint32_t lostWhenNotRaised;
  };
  const std::vector<Row> rows = {
      {"half the interval lies before the start", 27000, "7 8\n1\n2\n10 20\n0 10\n0 0\n", -1800, 1800, 10, 0.5, 5},
      {"a fraction is rounded up by chance", 25200, "7 8\n1\n2\n10 20\n0 2.4\n0 0\n", 0, 3600, 2.4, 1.0, 0},
      {"an interval that ended before the start", 32400, "7 8\n1\n2\n10 20\n0 7\n0 0\n", -7200, -3600, 7, 0.0, 7},
  };
  TempFolder folder;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    MatrixNetwork n(row.startS);
    CDynAssignDemand& demand = AddMatrixDemand(n.net, 1, folder.Write("m.fma", row.matrix));
    // The zones stand in the opposite order to the file, so a fill that went by position instead
    // of zone number would fail. Relation 10 -> 20 is therefore cell(1, 0).
    Table table({20, 10});
    CDynAssignDemandSimData record;
    WarningCapture warnings;
    ASSERT_TRUE(table.fill(n.net, demand, record));
    EXPECT_DOUBLE_EQ(record.from, row.from);
    EXPECT_DOUBLE_EQ(record.to, row.to);
    EXPECT_EQ(record.zones, (std::set<uint32_t>{10, 20}));

    // The one draw of the relation, from the generator seeded as documented.
    const uint32_t seed = 42u + testing::kMatrixComposition + static_cast<uint32_t>(static_cast<int64_t>(row.to)) +
                          static_cast<uint32_t>(static_cast<int64_t>(row.from));
    ZUtils::CSimpleRandomNumberGenerator same(seed);
    const double q = row.volume * row.share;
    // For q = 2.4 a draw up to about 0.4 gives 3 vehicles, a higher one 2. A whole q has the
    // fraction 0, so only a draw of 0 could raise it.
    const bool raised = same.GetRandomDouble() <= q - std::floor(q);
    const auto expected = static_cast<int32_t>(std::floor(q)) + (raised ? 1 : 0);
    EXPECT_EQ(table.cell(1, 0)[Table::kColumn], expected);
    EXPECT_EQ(record.vehicleCount, static_cast<uint32_t>(expected));
    // Both generators must now stand at the same place in the sequence. A further draw, for
    // instance for a relation without volume, would shift the record's generator and fail here.
    EXPECT_EQ(record.generator.GetRandomDouble(), same.GetRandomDouble()) << "seeded as documented, one draw";
    EXPECT_EQ(table.cell(0, 1)[Table::kColumn], 0) << "no trips the other way";
    // A raised count also adds one to the volume the loss is taken from: the first row gives
    // floor(0.5 * 11) = 5, the third floor(1 * 8) = 8.
    const uint32_t lost = raised ? static_cast<uint32_t>(std::floor((1.0 - row.share) * (row.volume + 1.0)))
                                 : row.lostWhenNotRaised;
    if (lost == 0) {
      EXPECT_TRUE(WarningCapture::Lines().empty());
    } else {
      ASSERT_EQ(WarningCapture::Lines().size(), 1u);
      EXPECT_EQ(WarningCapture::Lines()[0], std::to_string(lost) + " Fahrzeuge der Matrixdatei \"" +
                                                narrow(demand.GetMatrixFile().GetFullFilename()) +
                                                "\" wurden nicht eingesetzt.");
    }
  }
}

// A demand's scale applies to every cell of its matrix: 0 removes the
// demand, 2 doubles it (whole numbers stay whole, so no draw decides).
TEST(MatrixDemand, TheDemandsScaleAppliesToEveryCell) {
  struct Row {
    double scale;
    int32_t trips;
  };
  TempFolder folder;
  for (const Row& row : {Row{1.0, 10}, Row{0.0, 0}, Row{2.0, 20}}) {
    SCOPED_TRACE(row.scale);
    // The run starts with the matrix interval at 7 h, so the share is 1 and the count is simply 10
    // times the scale.
    MatrixNetwork n(25200);
    CDynAssignDemand& demand = AddMatrixDemand(n.net, 1, folder.Write("m.fma", "7 8\n1\n2\n10 20\n0 10\n0 0\n"));
    demand.scale = row.scale;
    Table table({20, 10});
    CDynAssignDemandSimData record;
    ASSERT_TRUE(table.fill(n.net, demand, record));
    EXPECT_EQ(table.cell(1, 0)[Table::kColumn], row.trips);
    EXPECT_EQ(record.vehicleCount, static_cast<uint32_t>(row.trips));
  }
}

TEST(MatrixDemand, MarksTypeSetsAndZonesOutsideTheNetwork) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TempFolder folder;
  MatrixNetwork n(25200, {10, 20});
  // Zone 30 is in the table but not in the network.
  CDynAssignDemand& demand =
      AddMatrixDemand(n.net, 1, folder.Write("m.fma", "7 8\n1\n3\n10 20 30\n0 3 1\n0 0 0\n4 0 0\n"));
  // Position 0 is zone 30, 1 is zone 20 and 2 is zone 10. Zone 30 has to be listed although the
  // network lacks it, because the fill fails on a matrix zone it cannot find here.
  Table table({30, 20, 10});
  CDynAssignDemandSimData record;
  ASSERT_TRUE(table.fill(n.net, demand, record));
  // The set number selects the block in the cell. With set 1 and a stride of 2, the marks checked
  // below are at index 3 for the demand's own column and at index 2 for column 0.
  const uint32_t set = FahrzeugmengeFztypNr(testing::kMatrixVehicleType);
  ASSERT_EQ(set, 1u);
  int32_t* active = table.cell(2, 1);  // 10 -> 20
  EXPECT_EQ(active[Table::kColumn], 3);
  EXPECT_EQ(active[Table::kColumn + set * Table::kStride], 1);
  EXPECT_EQ(active[set * Table::kStride], 1);
  EXPECT_EQ(table.cell(2, 0)[Table::kColumn], -1) << "to a zone the network lacks";
  EXPECT_EQ(table.cell(0, 2)[Table::kColumn], -1) << "from a zone the network lacks, even with volume";
  EXPECT_EQ(table.cell(1, 2)[Table::kColumn + set * Table::kStride], 0) << "a relation without volume stays inactive";
  // Only 10 -> 20 counts. The 1 trip to zone 30 and the 4 from it are left out of the total.
  EXPECT_EQ(record.vehicleCount, 3u);

  // The same seed, matrix and zones give the same counts.
  Table again({30, 20, 10});
  CDynAssignDemandSimData second;
  ASSERT_TRUE(again.fill(n.net, demand, second));
  EXPECT_EQ(again.cells, table.cells);

  // A matrix zone missing from the table's zones is malformed.
  Table without({20, 10});
  RuntimeErrors errors;
  EXPECT_FALSE(without.fill(n.net, demand, second));
  EXPECT_TRUE(contains(errors.Only(), kFormatError));
}

// Two valid files give a list of intervals and the union of their zones. A third, malformed one
// then makes the call fail as a whole, and the entries of the valid files are gone too.
TEST(MatrixDemand, PreprocessingCollectsIntervalsAndZones) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TempFolder folder;
  MatrixNetwork n(25200, {10, 20, 30});
  AddMatrixDemand(n.net, 1, folder.Write("a.fma", "8 9\n1\n2\n20 10\n0 1\n0 0\n"));
  AddMatrixDemand(n.net, 2, folder.Write("b.fma", "7 8\n1\n3\n30 30 10\n0 0 0\n0 0 0\n0 0 0\n"));
  // The list is set up before the matrices are preprocessed and holds its result until it is freed
  // or a preprocessing call fails.
  FmaMatrixList_Init();
  WarningCapture warnings;
  ASSERT_TRUE(PreprocessMatrices(n.net));
  ASSERT_NE(FmaMatrixIntervals(), nullptr);
  ASSERT_EQ(FmaMatrixIntervals()->size(), 2u);
  // The later file was added first, so the order is not that of the demands. These times are
  // seconds of the day, whereas the record of a table fill holds them relative to the start of the
  // run.
  EXPECT_DOUBLE_EQ((*FmaMatrixIntervals())[0].from, 25200.0) << "ordered by start";
  EXPECT_DOUBLE_EQ((*FmaMatrixIntervals())[1].from, 28800.0);
  // Zone 30 occurs only in the file without any trips, so zones are collected from the header,
  // whatever the volumes. Its double entry gives a warning, not an error.
  EXPECT_EQ(FmaMatrixZones(), (std::set<uint32_t>{10, 20, 30}));
  ASSERT_EQ(WarningCapture::Lines().size(), 1u);
  EXPECT_TRUE(contains(WarningCapture::Lines()[0], "Bezirksnummer 30 kommt in der Matrixdatei ")) << WarningCapture::Lines()[0];

  // A file without zones fails the whole preparation and frees the list.
  AddMatrixDemand(n.net, 3, folder.Write("c.fma", "7 8\n1\n0\n"));
  RuntimeErrors errors;
  EXPECT_FALSE(PreprocessMatrices(n.net));
  EXPECT_TRUE(contains(errors.Only(), kFormatError));
  EXPECT_EQ(FmaMatrixIntervals(), nullptr);
  EXPECT_TRUE(FmaMatrixZones().empty());
  FmaMatrixList_Free();
}

// In English, the default, the matrix reader's messages read in English,
// with the file names and numbers put into the translated formats.
TEST(MatrixFile, TheReadersMessagesReadInEnglish) {
  // No GermanTexts object is created in this test, which leaves the default language in force.
  TempFolder folder;
  {
    RuntimeErrors errors;
    double from = 0.0, to = 0.0;
    std::map<uint32_t, double> totals;
    const std::string missing = (folder.Path() / "none.fma").string();
    EXPECT_FALSE(Matrix_ReadZonesOriginVolumes(ZUtils::Utf8ToWide(missing), from, to, totals));
    EXPECT_TRUE(contains(errors.Only(), "Matrix file " + missing + " could not be opened.")) << errors.Only();
  }
  {
    RuntimeErrors errors;
    double from = 0.0, to = 0.0;
    std::map<uint32_t, double> totals;
    const std::string negative = folder.Write("n.fma", "7 8\n1\n2\n10 20\n0 -5\n0 0\n");
    EXPECT_FALSE(Matrix_ReadZonesOriginVolumes(ZUtils::Utf8ToWide(negative), from, to, totals));
    EXPECT_TRUE(contains(errors.Only(), "Matrix file " + negative + " contains negative volumes.")) << errors.Only();
  }
  // Zone 30 belongs to this network, so the one warning expected below is about its double entry
  // in the file.
  MatrixNetwork n(25200, {10, 30});
  const std::string twice = folder.Write("twice.fma", "7 8\n1\n3\n30 30 10\n0 0 0\n0 0 0\n0 0 0\n");
  AddMatrixDemand(n.net, 1, twice);
  FmaMatrixList_Init();
  {
    WarningCapture warnings;
    ASSERT_TRUE(PreprocessMatrices(n.net));
    ASSERT_EQ(WarningCapture::Lines().size(), 1u);
    EXPECT_EQ(WarningCapture::Lines()[0], "Zone number 30 appears more than once in matrix file " + twice + "!");
  }
  FmaMatrixList_Free();
  // Half the interval lies before the start: 5 of the 10 trips are lost.
  MatrixNetwork late(27000);
  CDynAssignDemand& demand = AddMatrixDemand(late.net, 1, folder.Write("m.fma", "7 8\n1\n2\n10 20\n0 10\n0 0\n"));
  Table table({20, 10});
  CDynAssignDemandSimData record;
  WarningCapture warnings;
  ASSERT_TRUE(table.fill(late.net, demand, record));
  ASSERT_EQ(WarningCapture::Lines().size(), 1u);
  // The number in front is not compared. It is 5 whichever way the draw falls: floor(0.5 * 10) or
  // floor(0.5 * 11).
  EXPECT_NE(WarningCapture::Lines()[0].find(" vehicles of matrix file \"" +
                                            narrow(demand.GetMatrixFile().GetFullFilename()) + "\" were not placed."),
            std::string::npos)
      << WarningCapture::Lines()[0];
}

}  // namespace
}  // namespace zolvan::demand
