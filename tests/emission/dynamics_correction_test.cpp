/*
 * Checks how coefficient tables correct emission values, from reading the text up to a single
 * correction step. The parser test hands strings straight to ParseDynamicsText. The fixture writes
 * tables as files, assigns them to three layers and lets DynFile_Ini read them;
 * DynFile_DynRectification then takes a layer number, a speed in m/s and a TEmissionData. That
 * record carries the ring of past power values from one call to the next, so the results for
 * averages depend on the order of calls. Layers are numbered from 1 in the order given to
 * SetEmissionLayers.
 */
#include "emission/dynamics_correction.h"

#include "emission/emission_data.h"
#include "tests/common/message_capture.h"
#include "tests/emission/emission_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolvan::emission {
namespace {

using testing::EmissionFolder;
using testing::MakeLayer;

// A table of `rows` rows and 12 pollutant columns; row r holds `value(r, j)`.
template <class Value>
std::string table(int rows, Value value, int columns = kSchadstoffCount) {
  // For one row of ones and two columns the text is "Row P0 P1" and "r0 1 1", each closed by a
  // newline. That last newline starts no further row; a test that wants a blank last line appends
  // one more.
  std::ostringstream out;
  out << "Row";
  for (int j = 0; j < columns; ++j) out << " P" << j;
  out << "\n";
  for (int r = 0; r < rows; ++r) {
    out << "r" << r;
    // Default stream formatting keeps six significant digits, enough for the short coefficients
    // used here. It writes 1.7e308 as 1.7e+308.
    for (int j = 0; j < columns; ++j) out << " " << value(r, j);
    out << "\n";
  }
  return out.str();
}

// One input text with its expected outcome. Both sizes are 0 in each failing row, so no trace of a
// half-read table remains; they are also 0 for a valid text without rows or without value columns.
struct DynParseRow {
  const char* why;
  std::string text;
  DynParseError error;
  int columns;
  int rows;
};

TEST(DynamicsText, SizesAndFaults) {
  // The first header label belongs to the row labels and is not counted: "Row A B" gives 2
  // columns. A table of 256 rows or 256 columns is already a format error, while coefficients of
  // exactly -1e6 and 1e6 are still accepted.
  const DynParseRow rows[] = {
      {"three labels and two rows", "Row A B\nr0 1 2\nr1 3 4\n", DynParseError::None, 2, 2},
      {"only the label of the row labels: empty, no error", "Row\nr0\nr1\n", DynParseError::None, 0, 0},
      {"a header without rows: empty, no error", "Row A B\n", DynParseError::None, 0, 0},
      {"extra numbers after the columns are passed over", "Row A\nr0 1 2\n", DynParseError::None, 1, 1},
      {"a blank last line is a row that cannot be read", "Row A\nr0 1\n\n", DynParseError::ReadFailed, 0, 0},
      {"no header line", "", DynParseError::ReadFailed, 0, 0},
      {"a value that is no number", "Row A B\nr0 1 x\n", DynParseError::BadFormat, 0, 0},
      {"a row short of a value", "Row A B\nr0 1\n", DynParseError::BadFormat, 0, 0},
      {"a header longer than 1023 characters", "Row" + std::string(1100, ' ') + "A\nr0 1\n",
       DynParseError::BadFormat, 0, 0},
      {"a row longer than 1023 characters", "Row A\nr0 1" + std::string(1100, ' ') + "\n", DynParseError::BadFormat,
       0, 0},
      {"more rows than 8 bits can count", table(256, [](int, int) { return 1; }, 1), DynParseError::BadFormat, 0, 0},
      {"more columns than 8 bits can count", table(1, [](int, int) { return 1; }, 256), DynParseError::BadFormat, 0,
       0},
      {"a coefficient whose correction overflows", "Row A B\nr0 1 2\nr1 3 1.7e308\n", DynParseError::ValueOutOfRange,
       0, 0},
      {"a coefficient beyond the bound below 0", "Row A\nr0 -1e7\n", DynParseError::ValueOutOfRange, 0, 0},
      {"the bounds themselves", "Row A B\nr0 -1e6 1e6\n", DynParseError::None, 2, 1},
  };
  for (const DynParseRow& row : rows) {
    SCOPED_TRACE(row.why);
    // A new object for each row, so that sizes from an earlier success cannot be mistaken for the
    // result of a failure.
    TDynCoeff coefficients;
    EXPECT_EQ(ParseDynamicsText(row.text, coefficients), row.error);
    EXPECT_EQ(coefficients.columns, row.columns);
    EXPECT_EQ(coefficients.rows, row.rows);
  }
}

// The correction with coefficients in files, as the run start reads them.
class DynamicsCorrection : public ::testing::Test {
 protected:
  // Layer 1 a car layer, layer 2 an HGV layer, layer 3 KKR, each with the table given.
  void load(const std::string& carTable, const std::string& hgvTable, const std::string& otherTable = "") {
    // The files have to be in place before DynFile_Ini runs, because it reads them by the names
    // stored in the layers.
    folder_.Write("car.dyn", carTable);
    folder_.Write("hgv.dyn", hgvTable);
    folder_.Write("other.dyn", otherTable.empty() ? carTable : otherTable);
    TFzSchicht car = MakeLayer(LayerCategory::PKW);
    car.dynamicCorrectionFile = "car.dyn";
    TFzSchicht hgv = MakeLayer(LayerCategory::SNF);
    hgv.dynamicCorrectionFile = "hgv.dyn";
    TFzSchicht other = MakeLayer(LayerCategory::KKR);
    other.dynamicCorrectionFile = "other.dyn";
    SetEmissionLayers({car, hgv, other});
    // True is expected here even for tables that are refused: a bad table shows up as a message
    // and an empty table for its layer, not as a failed initialisation.
    ASSERT_TRUE(DynFile_Ini());
  }

  // A mark of 1 lets a pollutant be corrected. Starting with each one marked, a test can clear a
  // single mark and see that value stay as it was.
  static TEmissionData allMarked(double value) {
    TEmissionData data;
    data.pollutants.fill(value);
    data.coldStartMarks.fill(1);
    return data;
  }

  EmissionFolder folder_;
};

TEST_F(DynamicsCorrection, PowerAveragesOverThe30SlotRing) {
  load(table(3, [](int, int) { return 0; }), table(8, [](int, int) { return 0; }));
  TEmissionData data = allMarked(1.0);
  // First step: P is the value when positive, else 0.
  data.relativePower = -0.1;
  DynFile_DynRectification(1, 10.0, data);
  EXPECT_EQ(data.meanPositivePower, 0.0);
  EXPECT_EQ(data.historyPosition, 1);
  // 31 steps in all: the ring wraps and the oldest value (-0.1) is gone.
  for (int step = 1; step <= 30; ++step) {
    // Even steps give 0.6 and odd ones -0.2, so the ring ends up with 15 of each: steps 1 to 29
    // fill slots 1 to 29, and step 30 returns to slot 0.
    data.relativePower = step % 2 == 0 ? 0.6 : -0.2;
    DynFile_DynRectification(1, 10.0, data);
  }
  EXPECT_EQ(data.historyPosition, 1);
  EXPECT_DOUBLE_EQ(data.powerHistory[0], 0.6);  // the 31st value took slot 0
  // Negative values count as 0 but stay in the divisor: 9 / 30 = 0.3, not 0.6, the mean of the
  // positive values alone.
  EXPECT_NEAR(data.meanPositivePower, 15 * 0.6 / 30, 1e-12);
  // The last three: 0.6 (newest), -0.2, 0.6.
  EXPECT_NEAR(data.recentPositivePower, (0.6 + 0.6) / 3, 1e-12);
  // The newest three values sit in slots 0, 29 and 28, so looking back has to cross the end of the
  // ring.
  EXPECT_NEAR(data.recentNegativePower, -0.2 / 3, 1e-12);
}

// Fills the ring by hand and calls UpdatePowerChanges directly, so no table is loaded. The leading
// 0.9 is the fifth value back; its drop to 0.0 must not enter the result.
TEST_F(DynamicsCorrection, PowerChangesOfTheLastFourValues) {
  TEmissionData data;
  for (double value : {0.9, 0.0, 0.5, 0.52, 0.1}) {
    // The position is the slot after the newest value and may equal the ring size; the modulo
    // turns that into slot 0.
    const int slot = data.historyPosition % kPowerHistorySize;
    data.powerHistory[static_cast<std::size_t>(slot)] = value;
    data.historyPosition = slot + 1;
  }
  UpdatePowerChanges(data);
  // Changes 0.5, 0.02, 0.42: two above 0.03.
  EXPECT_EQ(data.powerJumps, 2.0);
  EXPECT_NEAR(data.meanPowerChange, (0.5 + 0.02 + 0.42) / 3, 1e-12);
  // A change of exactly 0.03 is no jump.
  TEmissionData even;
  for (double value : {0.0, 0.03, 0.03, 0.5}) {
    even.powerHistory[static_cast<std::size_t>(even.historyPosition)] = value;
    ++even.historyPosition;
  }
  UpdatePowerChanges(even);
  // The changes are 0.03, 0 and 0.47, and just the last one exceeds the threshold. The mean still
  // includes the small ones.
  EXPECT_EQ(even.powerJumps, 1.0);
  EXPECT_NEAR(even.meanPowerChange, (0.03 + 0.47) / 3, 1e-12);
  // With only one value written there is no change: no division by zero.
  TEmissionData first;
  first.powerHistory[0] = 0.3;
  first.historyPosition = 1;
  UpdatePowerChanges(first);
  EXPECT_EQ(first.powerJumps, 0.0);
  EXPECT_EQ(first.meanPowerChange, 0.0);
}

TEST_F(DynamicsCorrection, CarValuesAreDividedOnlyWhereMarked) {
  // Row 0: 1, row 1: 0.01 per km/h, row 2: 2 per unit of mean power.
  load(table(3, [](int r, int) { return r == 0 ? 1.0 : r == 1 ? 0.01 : 2.0; }), table(8, [](int, int) { return 0; }));
  TEmissionData data = allMarked(6.0);
  data.coldStartMarks[static_cast<std::size_t>(indexOf(Schadstoff::CO))] = 0;
  data.relativePower = 0.5;
  DynFile_DynRectification(1, 50 / 3.6, data);
  // 6 / (2 x 0.5 + 1 + 0.01 x 50 + 1) = 6 / 3.5.
  EXPECT_NEAR(data.value(Schadstoff::NOx), 6.0 / 3.5, 1e-12);
  EXPECT_EQ(data.value(Schadstoff::CO), 6.0);
}

TEST_F(DynamicsCorrection, CarDivisorOfZeroLeavesTheValue) {
  // The divisor is the sum of the table terms plus 1, here -1 + 1 = 0. Dividing would give
  // infinity, so the value must stay at 6.
  load(table(3, [](int r, int) { return r == 0 ? -1.0 : 0.0; }), table(8, [](int, int) { return 0; }));
  TEmissionData data = allMarked(6.0);
  DynFile_DynRectification(1, 10.0, data);
  EXPECT_EQ(data.value(Schadstoff::CO2), 6.0);
}

TEST_F(DynamicsCorrection, HgvValuesGetTheMapMeanTimesTheStatistics) {
  // Row 0: 0.1, row 3: 1 per P3+, rows 4, 6, 7: 0; no maps, so M = 1.
  load(table(3, [](int, int) { return 0; }), table(8, [](int r, int) { return r == 0 ? 0.1 : r == 3 ? 1.0 : 0.0; }));
  TEmissionData data = allMarked(2.0);
  data.relativePower = 0.6;
  DynFile_DynRectification(2, 10.0, data);
  // P3+ = 0.6 (one value taken): 2 + 1 x (0.6 + 0.1).
  EXPECT_NEAR(data.value(Schadstoff::Kraftstoff), 2.7, 1e-12);
  // A correction never makes a value negative.
  load(table(3, [](int, int) { return 0; }), table(8, [](int r, int) { return r == 0 ? -10.0 : 0.0; }));
  // The second load has replaced the tables. The sum would be 2 + 1 x (0 - 10) = -8, which is cut
  // off at 0.
  TEmissionData low = allMarked(2.0);
  DynFile_DynRectification(2, 10.0, low);
  EXPECT_EQ(low.value(Schadstoff::CO2), 0.0);
}

// Layer 3 gets a table full of fives, which would change the value under either the car or the HGV
// formula. The value stays at 2 while the power still enters slot 0.
TEST_F(DynamicsCorrection, OtherCategoriesOnlyKeepTheRing) {
  load(table(3, [](int, int) { return 5.0; }), table(8, [](int, int) { return 5.0; }));
  TEmissionData data = allMarked(2.0);
  data.relativePower = 0.4;
  DynFile_DynRectification(3, 10.0, data);
  EXPECT_EQ(data.value(Schadstoff::CO2), 2.0);
  EXPECT_DOUBLE_EQ(data.powerHistory[0], 0.4);
}

TEST_F(DynamicsCorrection, TablesTooSmallForTheirCorrectionAreRefusedAtReading) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // Has to exist before load, since the messages are raised while the tables are read.
  testing::MessageCapture messages;
  // The car table lacks a column, the HGV table rows 3 to 7.
  load(table(3, [](int, int) { return 1; }, 11), table(3, [](int, int) { return 1; }));
  EXPECT_TRUE(messages.Has(L"Die dynamische Korrektur-Datei car.dyn enthält kein gültiges Format.")) << messages.All();
  EXPECT_TRUE(messages.Has(L"Die dynamische Korrektur-Datei hgv.dyn enthält kein gültiges Format.")) << messages.All();
  EXPECT_TRUE(DynamicsTable(1)->empty());
  EXPECT_TRUE(DynamicsTable(2)->empty());
  TEmissionData data = allMarked(2.0);
  DynFile_DynRectification(2, 10.0, data);
  EXPECT_EQ(data.value(Schadstoff::CO2), 2.0);
  EXPECT_EQ(data.historyPosition, 0);  // no table: not even the ring
}

TEST_F(DynamicsCorrection, AHugeCoefficientIsReportedWithItsLineAndLeavesTheLayerUncorrected) {
  testing::MessageCapture messages;
  load(table(3, [](int, int) { return 1; }),
       table(8, [](int row, int column) { return row == 3 && column == 4 ? 1.7e308 : 1.0; }));
  // Row 3 is line 5: the header, then rows 0 to 2.
  EXPECT_TRUE(messages.Has(L"The file hgv.dyn, line 5: the coefficient 1.7e+308 lies outside -1e+06 to 1e+06."))
      << messages.All();
  // A fault in one layer's file does not affect the other layers: the car table is kept.
  EXPECT_FALSE(DynamicsTable(1)->empty());
  EXPECT_TRUE(DynamicsTable(2)->empty());
}

TEST_F(DynamicsCorrection, BlankLastLineIsReportedAsAReadError) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  testing::MessageCapture messages;
  // The table text already ends in a newline, so the extra one forms an empty line, which is a
  // read error and not a format error.
  load(table(3, [](int, int) { return 1; }) + "\n", table(8, [](int, int) { return 1; }));
  EXPECT_TRUE(messages.Has(L"Fehler beim Lesen der dynamischen Korrektur-Datei car.dyn.")) << messages.All();
  EXPECT_TRUE(DynamicsTable(1)->empty());
  EXPECT_FALSE(DynamicsTable(2)->empty());
}

}  // namespace
}  // namespace zolvan::emission
