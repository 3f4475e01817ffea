/*
 * Checks the import of closed CAD outlines as pedestrian areas and obstacles. A test writes a
 * small DXF drawing and opens it with Execute; the callback stands for the user at the dialog,
 * fills the import settings and calls Save. Save returns 0 when the import is committed as one
 * undo step and 1 when it is refused, and then the network must be as before. If the drawing or
 * the network is unfit, Execute reports it and the callback does not run. The last test imports
 * through automation commands and the global network instead.
 */
#include "exchange/cad_import_dlg.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/display_type.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/zutils/text_conversion.h"
#include "tests/app/test_support.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/exchange/exchange_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

namespace ZUI {
namespace {

// DXF is a list of line pairs, a group code and its value: 8 names the layer, 70 with the value 1
// closes the polyline, and 10 and 20 give x and y of a vertex. The closing edge is implied, so a
// rectangle takes four points and does not repeat the first.
std::string closedPolyline(const std::string& layer, std::initializer_list<std::pair<double, double>> points) {
  std::ostringstream s;
  s << "0\nLWPOLYLINE\n8\n" << layer << "\n70\n1\n";
  for (const auto& [x, y] : points) s << "10\n" << x << "\n20\n" << y << "\n";
  return s.str();
}

// Three closed outlines on layer Walls (the second clockwise), one on
// Pillars, open line work only on Text.
std::string drawing() {
  return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nWalls\n0\nLAYER\n2\nPillars\n0\nLAYER\n2\nText\n"
         "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
         closedPolyline("Walls", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}) +
         closedPolyline("Walls", {{20, 0}, {20, 10}, {30, 10}, {30, 0}}) +
         closedPolyline("Walls", {{40, 0}, {50, 0}, {50, 10}, {40, 10}}) +
         closedPolyline("Pillars", {{5, 5}, {6, 5}, {6, 6}, {5, 6}}) +
         "0\nLINE\n8\nText\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
}

// The network starts with level 1, display type 1 and area 4. Imported areas are therefore
// numbered from 5, and an area count of 1 means that nothing imported is left.
class CadImportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    Translator::ClearTranslations();
    auto level = net_.GetManager<CLevel>().New(1);
    level->zCoord = 0.0;
    net_.GetManager<CLevel>().Insert(std::move(level));
    net_.GetManager<CDisplayType>().Insert(net_.GetManager<CDisplayType>().New(1));
    auto existing = net_.GetManager<CPedestrianArea>().New(4);
    existing->points = {CWorldPoint(100, 100), CWorldPoint(110, 100), CWorldPoint(110, 110)};
    // Points at the level the manager holds, so the level had to be inserted first; the local
    // variable has been moved from.
    existing->level.Set(&net_.GetManager<CLevel>().Get(1));
    net_.GetManager<CPedestrianArea>().Insert(std::move(existing));
    file_ = ZUtils::Utf8ToWide(folder_.Write("plan.dxf", drawing()));
  }
  // Offset and thickness differ from the 0.00 of the dialog's starting rows, so a test can see
  // that they reach the objects. For an obstacle the thickness becomes its height.
  static CADLayerImportSettings layer(const wchar_t* name, PedAreaTypeT type, uint32_t level = 1) {
    CADLayerImportSettings s;
    s.type = type;
    s.layer = name;
    s.displayType = 1;
    s.level = level;
    s.zOffset = 0.5;
    s.thickness = 0.2;
    return s;
  }

  CNetwork net_;
  zolvan::testing::TempFolder folder_;
  std::wstring file_;
};

TEST_F(CadImportCommand, LayersBecomeAreasAndObstaclesInOneUndoStep) {
  CCADImportDLG dialog(net_);
  std::vector<std::wstring> rows;
  // -1 is neither of the results expected of Save, so a callback that never ran is noticed.
  int saved = -1;
  dialog.Execute(file_, [&](CCADImportDLG& d) {
    // Read before the settings are filled, so the rows show what the dialog lists at the start, in
    // the order of the drawing's layer table.
    rows = d.GetLayerRows();
    // Text is asked for as areas too, but its one open line gives none: the count of 4 below is
    // area 4 plus the three Walls outlines.
    d.GetImportSettings() = {layer(L"Walls", PedAreaTypePedestrianArea), layer(L"Text", PedAreaTypePedestrianArea),
                             layer(L"Pillars", PedAreaTypePedestrianObstacle)};
    saved = d.Save(0);
  });
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"1|false|Walls|1|1|1|0.00|0.00", L"1|false|Pillars|1|1|1|0.00|0.00",
                                             L"1|false|Text|1|1|1|0.00|0.00"}));
  ASSERT_EQ(saved, 0);
  auto& areas = net_.GetManager<CPedestrianArea>();
  ASSERT_EQ(areas.Size(), 4u);
  // Keys 5 to 7 carry the running numbers 1 to 3 within their layer, hence n - 4.
  for (uint32_t n = 5; n <= 7; ++n) {
    const CPedestrianArea& area = areas.Get(n);
    EXPECT_EQ(area.name, "Layer Walls: " + std::to_string(n - 4));
    EXPECT_GT(PolygonArea2D(area.points), 0.0) << "counter-clockwise";
    EXPECT_EQ(area.thickness, 0.2);
    EXPECT_EQ(area.zOffset, 0.5);
  }
  // The second outline is drawn (20,0), (20,10), (30,10), (30,0). Reversed, it starts at its old
  // last corner (30,0), hence 30.
  EXPECT_EQ(areas.Get(6).points[0].x, 30.0) << "the clockwise outline is reversed, coordinates unchanged";
  const CPedestrianObstacle& pillar = net_.GetManager<CPedestrianObstacle>().Get(1);
  EXPECT_EQ(pillar.name, "Layer Pillars: 1");
  EXPECT_EQ(pillar.height, 0.2);
  EXPECT_EQ(pillar.GetLevel(), &net_.GetManager<CLevel>().Get(1));
  EXPECT_EQ(net_.GetCommandProcessor().GetNextUndoCmdName(), "Import data from CAD file (plan.dxf)");
  ASSERT_TRUE(net_.GetCommandProcessor().Undo());
  // The reference still shows the manager's current content, so after the undo only area 4 is
  // counted. The obstacle came from the same step and goes with it.
  EXPECT_EQ(areas.Size(), 1u);
  EXPECT_EQ(net_.GetManager<CPedestrianObstacle>().Size(), 0u);
}

// The import round-trips through the network file.
TEST_F(CadImportCommand, ImportedObjectsSurviveTheNetworkFile) {
  CCADImportDLG dialog(net_);
  dialog.Execute(file_, [&](CCADImportDLG& d) {
    d.GetImportSettings() = {layer(L"Walls", PedAreaTypePedestrianArea), layer(L"Pillars", PedAreaTypePedestrianObstacle)};
    EXPECT_EQ(d.Save(0), 0);
  });
  const std::string path = (folder_.Path() / "net.inpx").string();
  net_.Write(path);
  CNetwork reread;
  reread.Read(path);
  EXPECT_EQ(reread.GetManager<CPedestrianArea>().Size(), 4u);
  EXPECT_EQ(reread.GetManager<CPedestrianArea>().Get(7).zOffset, 0.5);
  EXPECT_EQ(reread.GetManager<CPedestrianObstacle>().Get(1).displayType.key, 1u);
}

TEST_F(CadImportCommand, RefusalsChangeNothing) {
  zolvan::testing::MessageCapture messages;
  CNetwork noDisplayTypes;
  // A level alone is not enough: with no display type in the network, Execute gives the message
  // and the callback is not run.
  noDisplayTypes.GetManager<CLevel>().Insert(noDisplayTypes.GetManager<CLevel>().New(1));
  bool shown = false;
  CCADImportDLG refused(noDisplayTypes);
  refused.Execute(file_, [&](CCADImportDLG&) { shown = true; });
  EXPECT_TRUE(messages.Has(L"CAD import is not possible, there are no levels and/or display types available."));
  // The first 200 characters cover the layer table and the first Walls outline and end inside the
  // word LWPOLYLINE of the second, so the reader never meets the EOF marker.
  const std::wstring broken = ZUtils::Utf8ToWide(folder_.Write("broken.dxf", drawing().substr(0, 200)));
  CCADImportDLG unreadable(net_);
  unreadable.Execute(broken, [&](CCADImportDLG&) { shown = true; });
  EXPECT_TRUE(messages.Has(L"Cannot open CAD file '" + broken + L"'. Error 'the file ends before its end marker EOF "
                                                                L"(truncated?)' - code: 2."))
      << messages.All();
  EXPECT_FALSE(shown);
  // An outline the network refuses (it crosses itself) undoes the whole import.
  const std::wstring crossing = ZUtils::Utf8ToWide(folder_.Write(
      "crossing.dxf", "0\nSECTION\n2\nENTITIES\n" + closedPolyline("Walls", {{0, 0}, {10, 0}, {20, 20}, {0, 0.5}}) +
                          closedPolyline("Walls", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}) + "0\nENDSEC\n0\nEOF\n"));
  CCADImportDLG dialog(net_);
  int saved = -1;
  // The first outline is simple. The second goes (0,0), (10,10), (10,0), (0,10), so two of its
  // edges cross at (5,5), and the area already made from the first has to be taken back with it.
  dialog.Execute(crossing, [&](CCADImportDLG& d) {
    d.GetImportSettings() = {layer(L"Walls", PedAreaTypePedestrianArea)};
    saved = d.Save(0);
  });
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(messages.Has(L"Layer Walls: 2: the outline is not imported; it needs a polygon whose edges do not "
                           L"cross one another."))
      << messages.All();
  EXPECT_EQ(net_.GetManager<CPedestrianArea>().Size(), 1u);
  // Confirming without any layer commits an empty step.
  CCADImportDLG none(net_);
  none.Execute(file_, [&](CCADImportDLG& d) { EXPECT_EQ(d.Save(0), 0); });
  EXPECT_EQ(net_.GetManager<CPedestrianArea>().Size(), 1u);
}

// Settings a network file cannot hold refuse the whole import before
// anything is made, with the layer and the reason: objects on a level or
// with a display type the network lacks could be saved only into a file the
// program then refuses.
TEST_F(CadImportCommand, SettingsTheNetworkCannotHoldRefuseTheImport) {
  struct Row {
    const char* why;
    uint32_t level;
    uint32_t displayType;
    double zOffset;
    double thickness;
    const wchar_t* reason;
  };
  // 1e308 is a finite double, so a check for infinity alone would let it through. NaN makes every
  // ordered comparison false, so it is caught only by a check that demands a value inside the
  // range, not by one that looks for values outside it.
  const Row rows[] = {
      {"a level that does not exist", 99, 1, 0.0, 0.0, L"layer Walls: there is no level 99"},
      {"a display type that does not exist", 1, 77, 0.0, 0.0, L"layer Walls: there is no display type 77"},
      {"a z offset beyond any coordinate", 1, 1, 1e308, 0.0, L"the z offset must lie between -1e+07 and 1e+07 m"},
      {"a z offset that is no number", 1, 1, std::nan(""), 0.0, L"the z offset must lie between"},
      {"a thickness beyond any coordinate", 1, 1, 0.0, 1e308, L"the thickness must lie between 0 and 1e+07 m"},
      {"a negative thickness", 1, 1, 0.0, -1.0, L"the thickness must lie between 0 and 1e+07 m, got -1"},
  };
  // Taken once before the loop: no row may add an undo step, not even an empty one.
  const std::size_t steps = net_.GetCommandProcessor().GetUndoCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    zolvan::testing::MessageCapture messages;
    CCADImportDLG dialog(net_);
    int saved = -1;
    dialog.Execute(file_, [&](CCADImportDLG& d) {
      CADLayerImportSettings walls = layer(L"Walls", PedAreaTypePedestrianArea, row.level);
      walls.displayType = row.displayType;
      walls.zOffset = row.zOffset;
      walls.thickness = row.thickness;
      // The good Pillars layer comes first, so an import that checked a layer only on reaching it
      // would already have made an obstacle before it met the bad Walls settings.
      d.GetImportSettings() = {layer(L"Pillars", PedAreaTypePedestrianObstacle), walls};
      saved = d.Save(0);
    });
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(messages.Has(L"The CAD import is refused: ")) << messages.All();
    EXPECT_TRUE(messages.Has(row.reason)) << messages.All();
    EXPECT_EQ(net_.GetManager<CPedestrianArea>().Size(), 1u);
    EXPECT_EQ(net_.GetManager<CPedestrianObstacle>().Size(), 0u) << "not even the layer with good settings";
    EXPECT_EQ(net_.GetCommandProcessor().GetUndoCount(), steps);
  }
}

// The README's station through the automation: an import onto a level that
// does not exist is refused with the reason, and no save writes a network
// the program would then refuse: the user's file stays as it was.
TEST(CadImportAutomation, NoImportOrSaveLeavesAFileThatCannotBeReadBack) {
  namespace fs = std::filesystem;
  zolvan::testing::TempFolder folder;
  for (const char* name : {"station.inpx", "station.dxf"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "cad" / name, folder.Path() / name);
  const std::string network = (folder.Path() / "station.inpx").string();
  // Each command line gives one answer, so four are expected. The first import names level 99; the
  // second uses level 1 and gives 1e308 as its z offset.
  const std::vector<std::string> answers = zolvan::app::testing::AutomationAnswers(
      "LoadNet " + network + "\nImportCAD station.dxf Walkway|area|99\nImportCAD station.dxf Walkway|area|1|1|1e308\n"
      "SaveNetAs " + (folder.Path() / "copy.inpx").string() + "\n");
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[1], "ERROR The CAD import is refused: layer Walkway: there is no level 99.");
  EXPECT_EQ(answers[2].rfind("ERROR The CAD import is refused: layer Walkway: the z offset must lie between", 0), 0u)
      << answers[2];
  EXPECT_EQ(answers[3], "OK");
  CNetwork copy;
  EXPECT_NO_THROW(copy.Read((folder.Path() / "copy.inpx").string()));

  // An area without a level, as the import used to make: SaveNet refuses to
  // write it over the user's file.
  const std::string before = zolvan::testing::ReadWholeFile(network);
  // LoadNet puts the network in the global slot, where it stays between calls of
  // AutomationAnswers, so the later SaveNet works on the very object that is changed here.
  zolvan::app::testing::AutomationAnswers("LoadNet " + network + "\n");
  CNetwork& loaded = *GetGlobalNetwork();
  auto area = loaded.GetManager<CPedestrianArea>().New(loaded.GetManager<CPedestrianArea>().GetMaxKey() + 1);
  area->points = {CWorldPoint(0, 0), CWorldPoint(10, 0), CWorldPoint(10, 10)};
  loaded.GetManager<CPedestrianArea>().Insert(std::move(area));
  zolvan::testing::MessageCapture messages;
  const std::vector<std::string> saved = zolvan::app::testing::AutomationAnswers("SaveNet\n");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].rfind("ERROR", 0), 0u) << saved[0];
  EXPECT_TRUE(messages.Has(L"attribute \"level\": expected the level the area lies on")) << messages.All();
  EXPECT_EQ(zolvan::testing::ReadWholeFile(network), before);
  // Drops the network the commands loaded, since this test has no fixture to do it. The reference
  // `loaded` must not be used after this line.
  SetGlobalNetwork(nullptr);
}

}  // namespace
}  // namespace ZUI
