/*
 * Checks the engine maps from text to result: a map text is parsed into a TKennfeld, the nearest
 * row and column are found on its axes, and the value there is scaled to g/s and written into a
 * TEmissionData. The first tests call parser and lookups directly on texts in memory. Those on
 * InitEngineMaps go the way of a run: write the files, name them in a layer's mapFiles, call
 * SetEmissionLayers, then InitKennfeld. The loaded maps are shared state, read back by layer
 * number counted from 1.
 */
#include "emission/engine_maps.h"

#include "emission/emission_data.h"
#include "emission/gearing.h"
#include "emission/value_fault.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/vehicle_type.h"
#include "tests/common/message_capture.h"
#include "tests/emission/emission_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zolvan::emission {
namespace {

using testing::EmissionFolder;
using testing::MakeLayer;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct AxisRow {
  const char* why;
  std::vector<double> axis;
  double x;
  std::size_t index;
};

// The two kinds of axis round a half-way value differently: on 10, 20, 30 the value 15 stays at
// index 0, on 10, 20, 35 it goes to index 1. The table holds both cases.
TEST(EngineMapAxis, NearestEntry) {
  const std::vector<double> even = {10, 20, 30};
  const std::vector<double> uneven = {10, 20, 35};
  const AxisRow rows[] = {
      {"4 m/s is 14.4 km/h: the row of 10", even, 14.4, 0},
      {"exactly half-way on an equidistant axis stays low", even, 15.0, 0},
      {"just past half-way goes up", even, 15.01, 1},
      {"above the last row: the last", even, 40.0, 2},
      {"below the first row: the first", even, 5.0, 0},
      {"a huge value is the last row", even, 1e300, 2},
      {"an undefined value is the first row", even, kNaN, 0},
      {"15 between 10 and 20 of an uneven axis: half-way goes up", uneven, 15.0, 1},
      {"14.9 is nearer 10", uneven, 14.9, 0},
      {"27.5 half-way between 20 and 35 goes up", uneven, 27.5, 2},
      {"above an uneven axis: the last", uneven, 40.0, 2},
      {"below an uneven axis: the first", uneven, -3.0, 0},
      {"braking at v a = -4 on -10, 0, 10 reads the middle", {-10, 0, 10}, -4.0, 1},
      {"a single entry", {7}, 100.0, 0},
  };
  for (const AxisRow& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(AxisIndex(row.axis, AxisStep(row.axis), row.x), row.index);
  }
}

TEST(EngineMapAxis, StepOnlyForRisingEvenAxes) {
  EXPECT_DOUBLE_EQ(AxisStep({10, 20, 30}), 10.0);
  EXPECT_DOUBLE_EQ(AxisStep({0, 0.1, 0.205}), 0.1);  // within 0.01
  EXPECT_EQ(AxisStep({10, 20, 35}), 0.0);
  EXPECT_EQ(AxisStep({10}), 0.0);
  EXPECT_EQ(AxisStep({30, 20, 10}), 0.0);
  EXPECT_EQ(AxisStep({5, 5, 5}), 0.0);  // no step to divide by
}

struct ParseRow {
  const char* why;
  std::string text;
  MapParseError error;
};

// The first line holds a type word and the column axis, each further line a row axis value and
// then one value per column. With two columns, the row "20 3" has one value too few.
TEST(EngineMapText, FormatFaults) {
  // The two length cases lie just above their limits: the type word has 15 letters, and the first
  // line has 3 + 1021 + 1 = 1025 characters.
  const ParseRow rows[] = {
      {"an empty file", "", MapParseError::NoFirstLine},
      {"no row", "PKW 0 10\n", MapParseError::BadFormat},
      {"no column", "PKW\n10\n", MapParseError::BadFormat},
      {"a row short of a value", "PKW 0 10\n10 1 2\n20 3\n", MapParseError::BadFormat},
      {"a row with a value too many", "PKW 0 10\n10 1 2 3\n", MapParseError::BadFormat},
      {"a word among the values", "PKW 0 10\n10 1 x\n", MapParseError::BadFormat},
      {"an axis value that is no number", "PKW 0 ten\n10 1 2\n", MapParseError::BadFormat},
      {"an infinite value", "PKW 0\n10 inf\n", MapParseError::BadFormat},
      {"an empty line among the rows", "PKW 0\n10 1\n\n20 2\n", MapParseError::BadFormat},
      {"a type word longer than 14 characters", "ABCDEFGHIJKLMNO 0\n10 1\n", MapParseError::BadFormat},
      {"a first line longer than 1023 characters", "PKW" + std::string(1021, ' ') + "0\n10 1\n",
       MapParseError::BadFormat},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.why);
    TKennfeld map;
    EXPECT_EQ(ParseKennfeldText(row.text, map), row.error);
  }
}

TEST(EngineMapText, NumbersOutsideTheirRangeNameTheirLineAndValue) {
  struct Row {
    const char* why;
    std::string text;
    ValueFault fault;
  };
  const Row rows[] = {
      {"a negative emission", "PKW 0 10\n0 1 2\n10 3 -128.75\n", {3, "the value", "-128.75", "0 to 1e+06"}},
      {"a value whose rate overflows", "PKW 0\n0 1.7e308\n", {2, "the value", "1.7e308", "0 to 1e+06"}},
      {"a huge column axis value", "PKW 0 1e300\n0 1 2\n", {1, "the axis value", "1e300", "-1e+06 to 1e+06"}},
      {"a huge row axis value", "SNF 0\n-2e6 1\n", {2, "the axis value", "-2e6", "-1e+06 to 1e+06"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TKennfeld map;
    ValueFault fault;
    EXPECT_EQ(ParseKennfeldText(row.text, map, &fault), MapParseError::ValueOutOfRange);
    EXPECT_EQ(fault.line, row.fault.line);
    EXPECT_EQ(fault.what, row.fault.what);
    EXPECT_EQ(fault.value, row.fault.value);
    EXPECT_EQ(fault.range, row.fault.range);
  }
  // Both ends of a range belong to it: the column axis takes -1e6 and 1e6, the values 0 and 1e6.
  TKennfeld map;
  EXPECT_EQ(ParseKennfeldText("PKW -1e6 1e6\n0 0 1e6\n", map), MapParseError::None) << "the bounds themselves";
}

TEST(EngineMapText, AFaultyRowEndsTheReadBeforeTheRowsAfterIt) {
  // 500 columns and a million empty rows: refused at the first row, without
  // room made for the values the rows would have held.
  std::string columns = "X";
  for (int c = 0; c < 500; ++c) columns += " 1";
  TKennfeld map;
  EXPECT_EQ(ParseKennfeldText(columns + "\n" + std::string(1'000'000, '\n'), map), MapParseError::BadFormat);
  // Room for one row at most. Reserving for all rows up front would take 500 x 1,000,000 doubles,
  // about 4 GB at 8 bytes each.
  EXPECT_LE(map.values.capacity(), 500u);
}

// The carriage returns must not spoil the last number of a line. at() takes the row first, both
// counted from 0, so at(1, 2) is the 6. The mean leaves out the axes: 21 / 6 = 3.5.
TEST(EngineMapText, AxesValuesAndMean) {
  TKennfeld map;
  ASSERT_EQ(ParseKennfeldText("PKW -10 0 10\r\n0 1 2 3\r\n10 4 5 6\r\n", map), MapParseError::None);
  EXPECT_EQ(map.typeWord, "PKW");
  EXPECT_EQ(map.rows, 2);
  EXPECT_EQ(map.columns, 3);
  EXPECT_EQ(map.rowAxis, (std::vector<double>{0, 10}));
  EXPECT_EQ(map.columnAxis, (std::vector<double>{-10, 0, 10}));
  EXPECT_DOUBLE_EQ(map.rowStep, 10.0);
  EXPECT_DOUBLE_EQ(map.at(1, 2), 6.0);
  EXPECT_DOUBLE_EQ(map.mean, 3.5);
  // A first token that starts with a digit is no type word, and no column.
  ASSERT_EQ(ParseKennfeldText("7 0\n10 1", map), MapParseError::None);
  // The map is the one filled above, so its old word and three columns must be replaced. The 7 is
  // dropped, which leaves the 0 as the only column.
  EXPECT_EQ(map.typeWord, "");
  EXPECT_EQ(map.columns, 1);
}

// One lookup with its expected rate. In state the first number is the speed in m/s, the second the
// acceleration and the fourth the rated power in kW. The two relative values matter to the
// relative power map.
struct ScaleRow {
  const char* why;
  MapKind kind;
  std::string text;
  DrivingState state;
  double relativePower;
  double relativeEngineSpeed;
  double gramsPerSecond;
};

// Traced: 50 / 3.6 m/s is 50 km/h, which picks the row of 50 in the first two maps. In the second,
// speed times acceleration is 13.89 x 0.1 = 1.39, nearest to 0 on the column axis, so 1500 mg/s
// gives 1.5 g/s. In the third, 0.45 and 0.6 both go to 0.5, and 200 g/h per kW at 300 kW is about
// 16.67 g/s.
TEST(EngineMapLookup, ValuesAreScaledToGramsPerSecond) {
  const ScaleRow rows[] = {
      // g/km times the speed: 200 g/km at 50 km/h.
      {"speed map", MapKind::Speed, "KR 0\n40 100\n50 200\n60 300\n", {50 / 3.6, 0, 0, 0, 0}, 0, 0,
       200.0 * (50 / 3.6) / 1000.0},
      // mg/s.
      {"speed and power map", MapKind::SpeedAndPower, "PKW -10 0 10\n40 1 2 3\n50 1000 1500 2000\n",
       {50 / 3.6, 0.1, 0, 0, 0}, 0, 0, 1.5},
      // g/h per kW of rated power.
      {"relative power map", MapKind::RelativePower, "SNF 0 0.5 1\n0 1 2 3\n0.5 100 200 300\n1 7 8 9\n",
       {10, 0, 0, 300, 0}, 0.45, 0.6, 200.0 / 3600.0 * 300.0},
  };
  for (const ScaleRow& row : rows) {
    SCOPED_TRACE(row.why);
    TKennfeld map;
    ASSERT_EQ(ParseKennfeldText(row.text, map), MapParseError::None);
    map.type = row.kind;
    TEmissionData data;
    data.relativePower = row.relativePower;
    data.relativeEngineSpeed = row.relativeEngineSpeed;
    aktualisiere_abgas(row.state, data, map, Schadstoff::CO2);
    EXPECT_NEAR(data.value(Schadstoff::CO2), row.gramsPerSecond, 1e-9);
  }
}

// The lookup leaves the earlier 0.25 as it is: it is neither replaced by the map's 5 nor set to 0.
TEST(EngineMapLookup, ColdStartMapsAreNeverLookedUp) {
  TKennfeld map;
  ASSERT_EQ(ParseKennfeldText("KAT 0\n0 5\n", map), MapParseError::None);
  map.type = MapKind::ColdCatalyst;
  TEmissionData data;
  data.value(Schadstoff::NOx) = 0.25;
  aktualisiere_abgas({10, 0, 0, 0, 0}, data, map, Schadstoff::NOx);
  EXPECT_EQ(data.value(Schadstoff::NOx), 0.25);
}

// Loading every map of the layers at run start.
class InitEngineMaps : public ::testing::Test {
 protected:
  EmissionFolder folder_;
};

// A value out of range is fatal, unlike a wrong type word: InitKennfeld returns false and the slot
// reads as MapKind::None. Of the two negative values in the row, the message names the first.
TEST_F(InitEngineMaps, ANegatedFuelMapStopsTheRunNamingFileLineAndValue) {
  folder_.Write("fuel.pkw", "PKW 0 10\n0 128.75 376.35\n10 -172.2 -435.3\n");
  TFzSchicht layer = MakeLayer(LayerCategory::PKW);
  layer.mapFiles[indexOf(Schadstoff::Kraftstoff)] = "fuel.pkw";
  SetEmissionLayers({layer});
  testing::MessageCapture messages;
  EXPECT_FALSE(InitKennfeld());
  EXPECT_TRUE(messages.Has(L"The file fuel.pkw, line 3: the value -172.2 lies outside 0 to 1e+06.")) << messages.All();
  EXPECT_EQ(WarmMap(1, Schadstoff::Kraftstoff)->type, MapKind::None);
}

// The file says PKW, but an SNF layer reads it as a relative power map and the start goes on. Slot
// 4 is that of Kraftstoff, as the lookup below shows.
TEST_F(InitEngineMaps, TheLayerDecidesTheKindAndAWrongTypeWordIsAWarning) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  folder_.Write("car.map", "PKW 0 0.5 1\n0 1 2 3\n1 4 5 6\n");
  TFzSchicht layer = MakeLayer(LayerCategory::SNF);
  layer.mapFiles[4] = "car.map";
  SetEmissionLayers({layer});
  ASSERT_TRUE(InitKennfeld());
  EXPECT_EQ(WarmMap(1, Schadstoff::Kraftstoff)->type, MapKind::RelativePower);
  EXPECT_NE(folder_.Warnings().find("Der Typ der Kennfelddatei car.map stimmt nicht mit dem in der Schichtendatei "
                                    "spezifizierten Format überein."),
            std::string::npos)
      << folder_.Warnings();
}

// The second layer has a fuel map of its own and still loses its cold-start map, because the first
// layer lacked one. Its warm fuel map is loaded all the same.
TEST_F(InitEngineMaps, ColdStartWithoutFuelMapIsRefusedForThatLayerAndAllLaterOnes) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  folder_.Write("co.kat", "KAT 0\n0 1\n");
  folder_.Write("fuel.pkw", "PKW 0\n0 1\n");
  TFzSchicht first = MakeLayer(LayerCategory::PKW);
  // Warm and cold-start maps share one array; a cold-start map sits kWarmMapSlots places after the
  // warm slot of its pollutant.
  first.mapFiles[kWarmMapSlots + indexOf(Schadstoff::CO)] = "co.kat";
  TFzSchicht second = MakeLayer(LayerCategory::PKW);
  second.mapFiles[indexOf(Schadstoff::Kraftstoff)] = "fuel.pkw";
  second.mapFiles[kWarmMapSlots + indexOf(Schadstoff::NOx)] = "co.kat";
  SetEmissionLayers({first, second});
  testing::MessageCapture messages(ZMessaging::MessagePriority::Warning);
  ASSERT_TRUE(InitKennfeld());
  EXPECT_EQ(messages.Count(L"Keine Kaltstartemissionsberechnung für die Fahrzeugschicht 1 möglich, weil kein "
                           L"Kraftstoffkennfeld vorhanden ist."),
            1)
      << messages.All();
  EXPECT_EQ(ColdMap(1, Schadstoff::CO)->type, MapKind::None);
  EXPECT_EQ(ColdMap(2, Schadstoff::NOx)->type, MapKind::None);
  EXPECT_EQ(WarmMap(2, Schadstoff::Kraftstoff)->type, MapKind::SpeedAndPower);
}

// For a cold-start map the type word does decide the kind, where a warm map takes it from the
// layer: KW gives ColdEngine.
TEST_F(InitEngineMaps, ColdStartMapMarksItsPollutantOnly) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  folder_.Write("fuel.pkw", "PKW 0\n0 1000\n");
  folder_.Write("nox.kw", "KW 0\n0 1\n");
  folder_.Write("co.odd", "ODD 0\n0 1\n");
  TFzSchicht layer = MakeLayer(LayerCategory::PKW);
  layer.mapFiles[indexOf(Schadstoff::Kraftstoff)] = "fuel.pkw";
  layer.mapFiles[kWarmMapSlots + indexOf(Schadstoff::NOx)] = "nox.kw";
  layer.mapFiles[kWarmMapSlots + indexOf(Schadstoff::CO)] = "co.odd";
  SetEmissionLayers({layer});
  ASSERT_TRUE(InitKennfeld());
  EXPECT_EQ(ColdMap(1, Schadstoff::NOx)->type, MapKind::ColdEngine);
  // An unknown word of a cold-start map: a warning, read as "KAT".
  EXPECT_EQ(ColdMap(1, Schadstoff::CO)->type, MapKind::ColdCatalyst);
  EXPECT_NE(folder_.Warnings().find("Unbekannter Typ in der Kennfelddatei co.odd."), std::string::npos);

  TEmissionData data;
  data.value(Schadstoff::HC) = 3.0;  // no warm map: becomes 0
  // One call sets the rates and the cold-start marks together. The fuel map's 1000 mg/s becomes 1
  // g/s.
  KennfeldWerte(1, {0, 0, 0, 0, 0}, data);
  for (int i = 0; i < kSchadstoffCount; ++i) {
    SCOPED_TRACE(i);
    const bool cold = i == indexOf(Schadstoff::NOx) || i == indexOf(Schadstoff::CO);
    EXPECT_EQ(data.coldStartMarks[static_cast<std::size_t>(i)], cold ? 1 : 0);
  }
  EXPECT_DOUBLE_EQ(data.value(Schadstoff::Kraftstoff), 1.0);
  EXPECT_EQ(data.value(Schadstoff::HC), 0.0);
  // The mean stays in the unit of the map, 1000 mg/s here and not 1 g/s. Without a map it is 1,
  // not 0.
  EXPECT_DOUBLE_EQ(KennfeldMittelwert(1, Schadstoff::Kraftstoff), 1000.0);
  EXPECT_DOUBLE_EQ(KennfeldMittelwert(1, Schadstoff::HC), 1.0);
}

// A file that cannot be read costs one map and the start still succeeds, in contrast to a fault in
// a map's content. An empty file counts among the unreadable ones. Slot 3, the good one, serves
// HC.
TEST_F(InitEngineMaps, UnreadableFilesLeaveOnlyTheirMapOut) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  folder_.Write("empty.map", "");
  folder_.Write("secret.map", std::string("\xB8") + "PKW 0\n0 1\n");
  folder_.Write("good.map", "PKW 0\n0 1\n");
  TFzSchicht layer = MakeLayer(LayerCategory::PKW);
  layer.mapFiles[0] = "empty.map";
  layer.mapFiles[1] = "secret.map";
  layer.mapFiles[2] = "gone.map";  // removed after the layer file was read
  layer.mapFiles[3] = "good.map";
  SetEmissionLayers({layer});
  testing::MessageCapture messages;
  EXPECT_TRUE(InitKennfeld());
  EXPECT_TRUE(messages.Has(L"Fehler beim Lesen der Kennfelddatei")) << messages.All();
  EXPECT_TRUE(messages.Has(L"empty.map")) << messages.All();
  EXPECT_EQ(WarmMap(1, Schadstoff::Benzol)->type, MapKind::None);
  EXPECT_EQ(WarmMap(1, Schadstoff::CO)->type, MapKind::None);
  EXPECT_EQ(WarmMap(1, Schadstoff::CO2)->type, MapKind::None);
  EXPECT_EQ(WarmMap(1, Schadstoff::HC)->type, MapKind::SpeedAndPower);
  EXPECT_NE(folder_.Warnings().find("secret.map"), std::string::npos);
}

// Only the evaporation is written: the map's 40 mg/s becomes 0.04 g/s. CO keeps its 5, although
// the layer has a CO map as well.
TEST_F(InitEngineMaps, ParkedVehicleGetsOnlyItsEvaporation) {
  folder_.Write("evap.pkw", "PKW 0\n0 40\n");
  folder_.Write("co.pkw", "PKW 0\n0 900\n");
  TFzSchicht layer = MakeLayer(LayerCategory::PKW);
  layer.mapFiles[indexOf(Schadstoff::Verdunstung)] = "evap.pkw";
  layer.mapFiles[indexOf(Schadstoff::CO)] = "co.pkw";
  SetEmissionLayers({layer});
  ASSERT_TRUE(InitKennfeld());
  CVehicleType type;
  type.emissionLayer = 1;
  TEmissionData data;
  data.value(Schadstoff::CO) = 5.0;
  kernel::TSimFahrzeug record(1);
  record.vehicleType = &type;
  record.emissionData = &data;
  kernel::TFahrzeug parked;
  parked.kind = kernel::kKindCar;
  parked.simVehicle = &record;
  KennfeldVerdunstung(parked);
  EXPECT_DOUBLE_EQ(data.value(Schadstoff::Verdunstung), 0.04);
  EXPECT_EQ(data.value(Schadstoff::CO), 5.0);
  // The data is a local of this test, so the pointer is taken back before the record is destroyed.
  record.emissionData = nullptr;
}

// Faults in a map's content stop the run start with the file's name.
TEST_F(InitEngineMaps, ContentFaultsStopTheStartWithTheFilesName) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    LayerCategory category;
    std::string text;
    const wchar_t* message;
  };
  // The first text is well formed but has one column too many for a layer of category KKR. The
  // second breaks off in its last row, with two values where three are due.
  const Row rows[] = {
      {"a speed map with two columns", LayerCategory::KKR, "KKR 0 1\n10 1 2\n",
       L"Die Kennfelddatei bad.map für KR oder KKR darf nicht mehr als eine Spalte haben."},
      {"a truncated map", LayerCategory::PKW, "PKW 0 10 20\n0 1 2 3\n10 4 5",
       L"Die Kennfelddatei bad.map enthält kein gültiges Format."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    folder_.Write("bad.map", row.text);
    TFzSchicht layer = MakeLayer(row.category);
    layer.mapFiles[7] = "bad.map";
    SetEmissionLayers({layer});
    testing::MessageCapture messages;
    EXPECT_FALSE(InitKennfeld());
    EXPECT_TRUE(messages.Has(row.message)) << messages.All();
  }
}

}  // namespace
}  // namespace zolvan::emission
