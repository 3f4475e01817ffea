/*
 * Tests how the layer table is read from a layer file, checked, written back and looked up by
 * number. A test that uses files first creates an EmissionFolder, which empties the shared layer
 * table and points the emission directory at a fresh folder. It then writes a small file there,
 * reads it with LeseFzSchichten and looks at the table through GetEmissionLayer, while a
 * MessageCapture collects the reports. The two LayerFileText tests need no folder, because they
 * parse and format text in memory. The table is global, so each read or SetEmissionLayers call
 * changes what later lookups in the same test see.
 */
#include "emission/emission_layers.h"

#include "simdata/abort_flag.h"
#include "platform/zutils/post_assert.h"
#include "tests/common/message_capture.h"
#include "tests/emission/emission_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

namespace zolvan::emission {
namespace {

using testing::EmissionFolder;
using testing::LayerLine;

// Compared literally with the captured reports, so the tests that look for it keep a GermanTexts
// object alive around the calls.
constexpr const wchar_t* kBadFormat = L"Die Datei enthält kein gültiges SCH-Format.";

TEST(LayerFile, LayersAreCountedAcrossBlankLinesAndNumberedInFileOrder) {
  EmissionFolder folder;
  // LayerLine ends its line itself, so the text between the first two layers adds an empty line
  // and a line of two spaces. Neither may take up a layer number.
  folder.Write("three.sch", "Header\n" + LayerLine("PKW") + "\n  \n" + LayerLine("snf") + LayerLine("Bus"));
  ASSERT_TRUE(LeseFzSchichten(L"three.sch"));
  ASSERT_EQ(EmissionLayerCount(), 3);
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(GetEmissionLayer(n)->number, n);
  // The category word is compared without case; an unknown word is KKR.
  EXPECT_EQ(GetEmissionLayer(1)->category, LayerCategory::PKW);
  EXPECT_EQ(GetEmissionLayer(2)->category, LayerCategory::SNF);
  EXPECT_EQ(GetEmissionLayer(3)->category, LayerCategory::KKR);
  EXPECT_EQ(LayerFileHeader(), "Header");
  // Layer numbers start at 1. With three layers, 0 and 4 are the nearest numbers outside the table
  // and give a null pointer, not a report or a neighbouring layer.
  EXPECT_EQ(GetEmissionLayer(0), nullptr);
  EXPECT_EQ(GetEmissionLayer(4), nullptr);
}

TEST(LayerFile, GearCountIsTheNumberOfRatiosAboveZero) {
  EmissionFolder folder;
  // The ratio of gear g stands in column 18 + g, so columns 19 to 23 are gears 1 to 5. The
  // remaining ratio columns are 0 and must not be counted.
  folder.Write("gears.sch",
               "H\n" + LayerLine("SNF", {{19, "3.5"}, {20, "2.1"}, {21, "1.4"}, {22, "1.0"}, {23, "0.8"}}));
  ASSERT_TRUE(LeseFzSchichten(L"gears.sch"));
  EXPECT_EQ(GetEmissionLayer(1)->gearCount, 5);
  EXPECT_DOUBLE_EQ(GetEmissionLayer(1)->gearRatio(5), 0.8);
}

// What the reader makes of the names in the file columns 52 to 76.
TEST(LayerFile, NoFileMarkersAndMissingFilesLeaveEmptyNames) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EmissionFolder folder;
  folder.Write("map.txt", "PKW 0\n0 1\n");
  // Slot n is file column 52 + n and lands in mapFiles[n - 1]: slot 1 is column 53 and index 0,
  // slot 6 is column 58 and index 5. Slots not listed hold "-", which also means no file.
  folder.Write("names.sch", "H\n" + LayerLine("PKW", {}, "Keine Datei",
                                              {{1, "map.txt"}, {5, "No File"}, {6, "missing.txt"}, {7, "NO"}}));
  testing::MessageCapture messages;
  ASSERT_TRUE(LeseFzSchichten(L"names.sch"));
  const TFzSchicht& layer = *GetEmissionLayer(1);
  EXPECT_EQ(layer.mapFiles[0], "map.txt");
  EXPECT_EQ(layer.mapFiles[4], "");
  EXPECT_EQ(layer.mapFiles[6], "");
  EXPECT_EQ(layer.dynamicCorrectionFile, "");
  // Only the file that is missing is reported, with its name.
  EXPECT_EQ(messages.Count(L"Die Kennfelderdatei missing.txt existiert nicht."), 1) << messages.All();
  // The shorter phrase would match a report about any other file too, so a single hit shows that
  // the no-file markers were not looked up as file names.
  EXPECT_EQ(messages.Count(L"existiert nicht"), 1) << messages.All();
  EXPECT_EQ(layer.mapFiles[5], "");
  // The report does not stop anything.
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
}

TEST(LayerFile, MissingDynamicsFileIsReportedAndCleared) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EmissionFolder folder;
  folder.Write("dyn.sch", "H\n" + LayerLine("PKW", {}, "nowhere.dyn"));
  testing::MessageCapture messages;
  // A missing dynamics file costs the layer only that name: the read still succeeds and the layer
  // stays in the table.
  ASSERT_TRUE(LeseFzSchichten(L"dyn.sch"));
  EXPECT_TRUE(messages.Has(L"Die Datei für die dynamische Korrekturen nowhere.dyn existiert nicht.")) << messages.All();
  EXPECT_EQ(GetEmissionLayer(1)->dynamicCorrectionFile, "");
}

struct BadFile {
  const char* why;
  std::string text;
  int layersLeft;  // -1: the table is left as it was
};

TEST(LayerFile, FaultyFilesAreReportedAndLeaveNoHalfReadLayer) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::string good = LayerLine("PKW");
  // The first match is the tab after t7, so the line keeps its seven texts and loses all 44
  // numbers and the file names.
  std::string tooFew = good.substr(0, good.find("\t0\t0\t0\t0"));  // cut within the numbers
  tooFew += "\n";
  std::string notANumber = LayerLine("PKW", {{16, "fast"}});
  std::string notFinite = LayerLine("PKW", {{17, "nan"}});
  std::string negativeUnsigned = LayerLine("PKW", {{40, "-800"}});
  // Joins the line again from behind "t3", which keeps the number of fields right. Only the second
  // field is empty, so the refusal cannot come from a wrong field count.
  std::string emptyText = "PKW\t\tt3" + good.substr(good.find("\tt3") + 3);
  // A fault in the header is found before the table is touched, hence -1. Once the header is
  // accepted the old table is gone, and a fault in a later line also drops the good layers read
  // before it, hence 0.
  const BadFile rows[] = {
      {"no header line at all", "", -1},
      {"an empty first line", "\n" + good, -1},
      {"only a header", "Header only\n", 0},
      {"a layer line with too few fields", "H\n" + good + tooFew, 0},
      {"a word where a real belongs", "H\n" + notANumber, 0},
      {"nan is no number", "H\n" + notFinite, 0},
      {"a negative engine speed", "H\n" + negativeUnsigned, 0},
      {"an empty layer name", "H\n" + emptyText, 0},
  };
  for (const BadFile& row : rows) {
    SCOPED_TRACE(row.why);
    EmissionFolder folder;
    // One layer is put in beforehand so that the count tells the outcomes apart: 1 means the table
    // was left alone, 0 that it was emptied.
    SetEmissionLayers({testing::MakeLayer(LayerCategory::PKW)});
    folder.Write("bad.sch", row.text);
    testing::MessageCapture messages;
    EXPECT_FALSE(LeseFzSchichten(L"bad.sch"));
    EXPECT_TRUE(messages.Has(kBadFormat)) << messages.All();
    EXPECT_EQ(EmissionLayerCount(), row.layersLeft < 0 ? 1 : row.layersLeft);
  }
}

TEST(LayerFile, PowerBalanceNumbersOutsideTheirRangeAreRefusedWithLineAndValue) {
  struct Row {
    const char* why;
    std::string line;
    const wchar_t* message;
  };
  // The first three rows need an SNF layer, since a car layer is not held to those limits. The
  // gear ratio and the rated engine speed are checked in car layers as well. The message quotes
  // the value as the file spells it, such as -5.0.
  const Row rows[] = {
      // 0 times an infinite area: the lorry's power became undefined and it
      // emitted less than a car.
      {"no drag and a drag exponent of 1e300", LayerLine("SNF", {{16, "0"}, {17, "1e300"}}),
       L"The file bad.sch, line 4: the drag exponent (column 17) 1e300 lies outside 0 to 2."},
      {"a negative rolling resistance", LayerLine("SNF", {{47, "-0.006"}}),
       L"The file bad.sch, line 4: the rolling resistance (column 47) -0.006 lies outside 0 to 1."},
      {"a negative additional power", LayerLine("SNF", {{50, "-5.0"}}),
       L"The file bad.sch, line 4: the additional power (column 50) -5.0 lies outside 0 to 10000."},
      {"a negative gear ratio in a car layer", LayerLine("PKW", {{20, "-0.1"}}),
       L"The file bad.sch, line 4: the gear ratio of gear 2 (column 20) -0.1 lies outside 0 to 10."},
      {"a rated engine speed of four billion rpm", LayerLine("PKW", {{41, "4000000000"}}),
       L"The file bad.sch, line 4: the rated engine speed (column 41) 4000000000 lies outside 0 to 100000."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EmissionFolder folder;
    folder.Write("bad.sch", "H\n" + LayerLine("PKW") + "\n" + row.line);
    testing::MessageCapture messages;
    EXPECT_FALSE(LeseFzSchichten(L"bad.sch"));
    EXPECT_TRUE(messages.Has(row.message)) << messages.All();
    EXPECT_EQ(EmissionLayerCount(), 0);
  }
  // A car layer's power-balance columns are not used: kept as they stand.
  EmissionFolder folder;
  folder.Write("car.sch", "H\n" + LayerLine("PKW", {{16, "-1"}, {17, "1e300"}, {47, "-2"}}));
  EXPECT_TRUE(LeseFzSchichten(L"car.sch"));
  EXPECT_EQ(GetEmissionLayer(1)->dragExponent(), 1e300);
}

TEST(LayerFileText, ACarriageReturnAtALinesStartIsABlank) {
  // The writer writes a carriage return in a text as a blank, and blanks at
  // a line's start are no part of its first field: reading it the same way
  // makes what was read and what is read back alike.
  const LayerFileContent first = ParseLayerFileText("H\n\r" + LayerLine("PKW"));
  ASSERT_EQ(first.error, LayerFileError::None);
  EXPECT_EQ(first.layers[0].texts[0], "PKW");
  const std::string written = FormatLayerFileText(first.header, first.layers);
  const LayerFileContent second = ParseLayerFileText(written);
  ASSERT_EQ(second.error, LayerFileError::None);
  // Compares whole texts, so a field that changed between reading and writing would show up here.
  EXPECT_EQ(FormatLayerFileText(second.header, second.layers), written);
  // substr(4) drops "PKW" and its tab, so the line starts with the carriage return and goes
  // straight on to the tab before "Layer".
  EXPECT_EQ(ParseLayerFileText("H\n\r\t" + LayerLine("PKW").substr(4)).error, LayerFileError::BadField)
      << "a first field of a carriage return alone is empty";
}

TEST(LayerFileText, AFaultyLineEndsTheReadBeforeTheLinesAfterIt) {
  // Two million one-character lines: refused at the first, without making a
  // layer for each.
  std::string text = "header\n";
  // A layer line has 7 texts, 44 numbers and 25 file names, 76 fields in all; "x" supplies just
  // one.
  for (int i = 0; i < 2'000'000; ++i) text += "x\n";
  const LayerFileContent content = ParseLayerFileText(text);
  EXPECT_EQ(content.error, LayerFileError::BadField);
  EXPECT_EQ(content.failedLayer, 1);
  EXPECT_TRUE(content.layers.empty());
  // An empty vector could still hold memory reserved for the two million lines; a capacity of 0
  // shows that none was set aside.
  EXPECT_EQ(content.layers.capacity(), 0u);
}

TEST(LayerFile, MissingLayerFileIsReportedAndForgotten) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EmissionFolder folder;
  // EmissionFolder leaves the current name empty, so it must be set here for the check below to
  // show that the failed read cleared it.
  SetCurrentLayerFileName(L"gone.sch");
  testing::MessageCapture messages;
  EXPECT_FALSE(LeseFzSchichten(L"gone.sch"));
  EXPECT_TRUE(messages.Has(L"Die Emissionsschichten-Datei gone.sch existiert nicht.")) << messages.All();
  EXPECT_EQ(CurrentLayerFileName(), L"");
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
}

TEST(LayerFile, WrittenTableReadsBackTheSame) {
  EmissionFolder folder;
  // Both named files must exist, or the reader would clear their names and the comparison further
  // down would only compare empty strings.
  folder.Write("a.map", "SNF 0 1\n0 1 2\n");
  folder.Write("corr.dyn", "x\n");
  const std::string original =
      "Layers of a test\n" +
      LayerLine("SNF", {{8, "2"}, {16, "1.2345"}, {17, "0.5"}, {19, "0.1216"}, {20, "0.095"}, {40, "600"},
                        {41, "1900"}, {45, "12.5"}, {47, "0.006"}, {48, "0.0001"}, {50, "3.25"}},
                "corr.dyn", {{5, "a.map"}, {17, "a.map"}}) +
      LayerLine("PKW");
  folder.Write("in.sch", original);
  ASSERT_TRUE(LeseFzSchichten(L"in.sch"));
  // Copies, not pointers, because reading out.sch replaces the layers in the table.
  const std::vector<TFzSchicht> before = {*GetEmissionLayer(1), *GetEmissionLayer(2)};
  ASSERT_TRUE(SchreibeFzSchichten(L"out.sch"));
  const std::string written = testing::ReadTextFile(folder.Path() / "out.sch");
  // No dynamics file: "-" in column 52; every field closed by a tab.
  EXPECT_NE(written.find("\t-\t-\t-\t-\ta.map\t"), std::string::npos) << written;
  // out.sch did not exist before, so its header comes from the table, which took it from in.sch.
  EXPECT_EQ(written.find("Layers of a test\n"), 0u);
  ASSERT_TRUE(LeseFzSchichten(L"out.sch"));
  ASSERT_EQ(EmissionLayerCount(), 2);
  for (int32_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const TFzSchicht& after = *GetEmissionLayer(n);
    const TFzSchicht& was = before[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(after.texts, was.texts);
    EXPECT_EQ(after.category, was.category);
    EXPECT_EQ(after.numbers, was.numbers);
    EXPECT_EQ(after.gearCount, was.gearCount);
    EXPECT_EQ(after.dynamicCorrectionFile, was.dynamicCorrectionFile);
    EXPECT_EQ(after.mapFiles, was.mapFiles);
  }
  // Checked against the values in the original text, because the comparison above would also pass
  // if both reads went wrong in the same way.
  EXPECT_EQ(GetEmissionLayer(1)->transmissionType(), 2u);
  EXPECT_DOUBLE_EQ(GetEmissionLayer(1)->column(45), 12.5);
}

TEST(LayerFile, WritingKeepsTheTargetsHeaderAndRefusesOneWithoutHeader) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EmissionFolder folder;
  SetEmissionLayers({testing::MakeLayer(LayerCategory::PKW)}, "Header of the table");
  folder.Write("kept.sch", "Header of the file\nold line\n");
  ASSERT_TRUE(SchreibeFzSchichten(L"kept.sch"));
  // The layer follows directly on the file's own header: "old line" has been replaced and the
  // table's header was not used.
  EXPECT_EQ(testing::ReadTextFile(folder.Path() / "kept.sch").find("Header of the file\nPKW\t"), 0u);

  folder.Write("headless.sch", "\nPKW\n");
  testing::MessageCapture messages;
  EXPECT_FALSE(SchreibeFzSchichten(L"headless.sch"));
  EXPECT_TRUE(messages.Has(kBadFormat));
  // A refused write must leave the target as it was, byte for byte.
  EXPECT_EQ(testing::ReadTextFile(folder.Path() / "headless.sch"), "\nPKW\n");
}

TEST(LayerFile, MapFileNamesBySlot) {
  EmissionFolder folder;
  SetEmissionLayers({testing::MakeLayer(LayerCategory::PKW)});
  // No fuel.map exists in the folder, yet the name is kept: unlike the file reader, the setter
  // does not look for the file.
  SetzeKennfelddateiname(1, 5, "fuel.map");
  EXPECT_EQ(GebeKennfelddateiname(1, 5), "fuel.map");
  SetzeKennfelddateiname(1, 6, "Keine");
  EXPECT_EQ(GebeKennfelddateiname(1, 6), "");
  SetzeKennfelddateiname(1, 5, "");
  EXPECT_EQ(GebeKennfelddateiname(1, 5), "");
  // Out of range: an assertion report and an empty name.
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  EXPECT_EQ(GebeKennfelddateiname(2, 1), "");
  EXPECT_EQ(GebeKennfelddateiname(1, 25), "");
  EXPECT_EQ(GebeKennfelddateiname(1, 0), "");
  EXPECT_EQ(ZUtils::GetAssertReportCount() - before, 3u);
}

}  // namespace
}  // namespace zolvan::emission
