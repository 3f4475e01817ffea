#include "exchange/cad_importer.h"

#include "platform/cadreader/cad_reader.h"
#include "platform/cadreader/dxf_reader.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zolvan::exchange {
namespace {

using Polygon = std::vector<std::pair<double, double>>;

CadPolyline line(std::initializer_list<std::pair<double, double>> points) {
  CadPolyline l;
  for (const auto& [x, y] : points) l.push_back({x, y, 0.0});
  return l;
}

std::vector<Polygon> polygons(std::vector<CadPolyline> pieces) {
  std::vector<Polygon> result;
  for (const CadPolyline& p : CCADImporter::ClosedPolygons(std::move(pieces))) {
    Polygon polygon;
    for (const CadPoint& q : p) polygon.emplace_back(q.x, q.y);
    result.push_back(polygon);
  }
  return result;
}

// Corners of a rectangle.
const std::pair<double, double> A{0, 0}, B{10, 0}, C{10, 5}, D{0, 5};

TEST(CadPolygons, JoiningPieces) {
  struct Row {
    const char* why;
    std::vector<CadPolyline> pieces;
    std::vector<Polygon> expected;
  };
  const Row rows[] = {
      {"four two-point lines", {line({A, B}), line({B, C}), line({C, D}), line({D, A})}, {{A, B, C, D}}},
      {"one line drawn backwards", {line({A, B}), line({B, C}), line({D, C}), line({D, A})}, {{A, B, C, D}}},
      {"closed polyline of three points and the first", {line({A, B, C, A})}, {{A, B, C}}},
      {"A, B, A is no polygon", {line({A, B, A})}, {}},
      {"an open piece that meets nothing", {line({A, B, C})}, {}},
      {"B-C then A-B: joined forward only", {line({B, C}), line({A, B})}, {}},
      {"within the tolerance", {line({A, B, C, D, {0.005, -0.009}})}, {{A, B, C, D}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(polygons(r.pieces), r.expected);
  }
}

std::string dxf(const std::string& tables, const std::string& entities) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n" + tables +
         "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}
std::string layer(const std::string& name) { return "0\nLAYER\n2\n" + name + "\n70\n0\n62\n7\n"; }
std::string lineEntity(const std::string& layerName, double x1, double y1, double x2, double y2) {
  std::ostringstream s;
  s << "0\nLINE\n8\n" << layerName << "\n10\n" << x1 << "\n20\n" << y1 << "\n30\n0.0\n11\n" << x2 << "\n21\n" << y2
    << "\n31\n0.0\n";
  return s.str();
}
std::string lwpolyline(const std::string& layerName, bool closed, std::initializer_list<std::pair<double, double>> pts) {
  std::ostringstream s;
  s << "0\nLWPOLYLINE\n8\n" << layerName << "\n90\n" << pts.size() << "\n70\n" << (closed ? 1 : 0) << "\n";
  for (const auto& [x, y] : pts) s << "10\n" << x << "\n20\n" << y << "\n";
  return s.str();
}

// A drawing through the reader: layers in table order (and those only
// entities name), the line work of the chosen layers as polygons with the
// drawing's coordinates unchanged.
TEST(CadImport, LayersAndPolygonsOfADrawing) {
  testing::TempFolder folder;
  const std::string file = folder.Write(
      "plan.dxf", dxf(layer("Walls") + layer("Pillars") + layer("Text"),
                      lwpolyline("Walls", true, {{1250.5, 0}, {1260, 0}, {1260, 8}, {1250.5, 8}}) +
                          lineEntity("Walls", 0, 0, 10, 0) + lineEntity("Walls", 10, 0, 10, 5) +
                          lineEntity("Walls", 0, 5, 10, 5) + lineEntity("Walls", 0, 5, 0, 0) +
                          "0\nCIRCLE\n8\nPillars\n10\n50\n20\n50\n40\n0.5\n" +
                          "0\nTEXT\n8\nText\n10\n1\n20\n1\n1\nHello\n" + lineEntity("Extra", 0, 0, 1, 1)));
  CCADImporter importer;
  ASSERT_EQ(importer.Open(ZUtils::Utf8ToWide(file)), 0) << ZUtils::WideToUtf8(ZOLVANDWG::GetLastError());
  EXPECT_EQ(importer.GetLayers(), (std::vector<std::wstring>{L"Walls", L"Pillars", L"Text", L"Extra"}));
  importer.ImportLayers({L"Walls", L"Pillars", L"Text"});
  const CadLayerMap& map = importer.Polygons();
  ASSERT_EQ(map.count(L"Walls"), 1u);
  ASSERT_EQ(map.at(L"Walls").size(), 2u);
  EXPECT_EQ(map.at(L"Walls")[0][0].x, 1250.5) << "coordinates as the drawing gives them";
  EXPECT_EQ(map.at(L"Walls")[1].size(), 4u) << "the rectangle of four lines";
  ASSERT_EQ(map.count(L"Pillars"), 1u);
  EXPECT_EQ(map.at(L"Pillars")[0].size(), 36u) << "a circle as 36 chords";
  EXPECT_EQ(map.count(L"Text"), 0u) << "text is no line work";
}

// Bad drawings are refused with the reader's message; nothing is listed.
TEST(CadImport, BadDrawings) {
  struct Row {
    const char* why;
    std::string text;
    const wchar_t* message;
  };
  const std::string good = dxf(layer("A"), lineEntity("A", 0, 0, 1, 1));
  const Row rows[] = {
      {"empty", "", L"empty"},
      {"truncated", good.substr(0, good.size() / 2), L"truncated"},
      {"garbage", "\x7f\x45LF garbage\n\x01\x02", L"not a DXF file"},
      {"a DWG drawing", "AC1032\0\0\0\0", L"DWG drawing"},
      {"binary DXF", "AutoCAD Binary DXF\r\n\x1a", L"binary DXF"},
      {"a coordinate that is no number", dxf(layer("A"), "0\nLINE\n8\nA\n10\nabc\n20\n0\n"), L"expected a number"},
      {"NaN", dxf(layer("A"), "0\nLINE\n8\nA\n10\nnan\n20\n0\n"), L"expected a number"},
      {"huge vertex count", dxf(layer("A"), "0\nLWPOLYLINE\n8\nA\n90\n900000000\n10\n1\n20\n2\n"), nullptr},
  };
  testing::TempFolder folder;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::string file = folder.Write("bad.dxf", r.text);
    CCADImporter importer;
    const int result = importer.Open(ZUtils::Utf8ToWide(file));
    if (r.message == nullptr) {
      EXPECT_EQ(result, 0) << "a count in the file sizes nothing";
      continue;
    }
    EXPECT_EQ(result, ZOLVANDWG::kNotReadable);
    EXPECT_NE(ZOLVANDWG::GetLastError().find(r.message), std::wstring::npos) << ZUtils::WideToUtf8(ZOLVANDWG::GetLastError());
    EXPECT_FALSE(importer.IsOpen());
  }
  CCADImporter missing;
  EXPECT_EQ(missing.Open(L"/nonexistent/plan.dxf"), ZOLVANDWG::kCannotOpen);
}

// Bulges lay arcs out as chords; the end point is kept exactly.
TEST(CadImport, BulgeArcs) {
  std::istringstream in(dxf(layer("A"), "0\nLWPOLYLINE\n8\nA\n70\n0\n10\n0\n20\n0\n42\n1\n10\n10\n20\n0\n"));
  ZOLVANDWG::DxfDrawing drawing;
  std::string error;
  ASSERT_TRUE(ZOLVANDWG::ReadDxf(in, drawing, error)) << error;
  ASSERT_EQ(drawing.lines.size(), 1u);
  const auto& points = drawing.lines[0].points;
  EXPECT_EQ(points.size(), 19u) << "a half circle as 18 chords";
  EXPECT_EQ(points.back().x, 10.0);
  EXPECT_EQ(points.back().y, 0.0);
  EXPECT_NEAR(points[9].x, 5.0, 1e-9);
  EXPECT_NEAR(std::abs(points[9].y), 5.0, 1e-9);
}

}  // namespace
}  // namespace zolvan::exchange
