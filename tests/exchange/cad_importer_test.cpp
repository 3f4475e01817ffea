#include "exchange/cad_importer.h"

#include "platform/cadreader/cad_reader.h"
#include "platform/cadreader/dxf_reader.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

// The joining as a search of the whole list for each end, pair by pair:
// what the lookup by end points must give, at the square of its cost.
std::vector<CadPolyline> closedPolygonsPairByPair(std::vector<CadPolyline> pieces) {
  auto closed = [](const CadPolyline& p) { return p.size() == 1 || (!p.empty() && p.front().Equals(p.back())); };
  auto open = [&](const CadPolyline& p) { return !p.empty() && !closed(p); };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    CadPolyline& s = pieces[i];
    while (open(s)) {
      CadPolyline* partner = nullptr;
      for (std::size_t j = i + 1; j < pieces.size() && !partner; ++j) {
        CadPolyline& p = pieces[j];
        if (!open(p)) continue;
        if (s.back().Equals(p.back()) && !s.front().Equals(p.front())) std::reverse(p.begin(), p.end());
        if (s.back().Equals(p.front())) partner = &p;
      }
      if (!partner) break;
      s.pop_back();
      s.insert(s.end(), partner->begin(), partner->end());
      partner->clear();
    }
  }
  std::vector<CadPolyline> result;
  for (const CadPolyline& p : pieces)
    if (closed(p) && p.size() >= 4) result.emplace_back(p.begin(), p.end() - 1);
  return result;
}

std::vector<Polygon> flat(const std::vector<CadPolyline>& polylines) {
  std::vector<Polygon> result;
  for (const CadPolyline& p : polylines) {
    Polygon polygon;
    for (const CadPoint& q : p) polygon.emplace_back(q.x, q.y);
    result.push_back(polygon);
  }
  return result;
}

// Random pieces of two and three points on a small grid, some ends moved by
// less than the tolerance and some by a little more, drawn either way: the
// lookup joins exactly as the search of the whole list.
TEST(CadPolygons, JoinsAsTheSearchOfTheWholeList) {
  std::mt19937 random(7);
  const double offsets[] = {0.0, 0.0, 0.0, 0.006, -0.009, 0.012, 0.019};
  int joined = 0;
  for (int k = 0; k < 10000; ++k) {
    const int grid = 2 + static_cast<int>(random() % 4);
    std::vector<CadPolyline> pieces;
    const std::size_t count = 1 + random() % 14;
    for (std::size_t i = 0; i < count; ++i) {
      CadPolyline piece;
      const std::size_t points = 2 + random() % 2;
      for (std::size_t j = 0; j < points; ++j)
        piece.push_back({static_cast<double>(random() % grid) + offsets[random() % std::size(offsets)],
                         static_cast<double>(random() % grid) + offsets[random() % std::size(offsets)], 0.0});
      pieces.push_back(piece);
    }
    const std::vector<Polygon> expected = flat(closedPolygonsPairByPair(pieces));
    joined += expected.empty() ? 0 : 1;
    ASSERT_EQ(flat(CCADImporter::ClosedPolygons(pieces)), expected) << "case " << k;
  }
  EXPECT_GT(joined, 300) << "enough cases close outlines";
}

// A ring of many two-point lines, the first listed first and the others
// backwards, some drawn backwards too: each join finds its partner at the
// far end of the list (searching the whole list for each end takes a
// quarter of an hour for this many). One outline of every corner. Under the
// sanitizers a sixth of the pieces take the same joins; the build without
// them joins the count at which a search of the whole list shows.
TEST(CadPolygons, ALongChainListedBackwards) {
  constexpr std::size_t kAllPieces = 600000;
  constexpr std::size_t kSanitizedPieces = 100000;
  constexpr std::size_t kPieces = zolvan::testing::kSanitizedBuild ? kSanitizedPieces : kAllPieces;
  constexpr double kPi = 3.14159265358979323846;
  std::vector<CadPoint> ring;
  for (std::size_t k = 0; k < kPieces; ++k) {
    const double a = 2.0 * kPi * static_cast<double>(k) / kPieces;
    ring.push_back({5000.0 * std::cos(a), 5000.0 * std::sin(a), 0.0});
  }
  std::vector<CadPolyline> pieces{{ring[0], ring[1]}};
  for (std::size_t k = kPieces - 1; k > 0; --k) {
    CadPolyline piece{ring[k], ring[(k + 1) % kPieces]};
    // Not the closing piece: drawn backwards it would end where the outline
    // starts, and a piece is not joined reversed to the start.
    if (k % 3 == 0 && k != kPieces - 1) std::reverse(piece.begin(), piece.end());
    pieces.push_back(piece);
  }
  const std::vector<CadPolyline> polygons = CCADImporter::ClosedPolygons(std::move(pieces));
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0].size(), kPieces);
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

std::string withNul(const std::string& before, const std::string& after) { return before + '\0' + after; }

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
      {"a NUL byte inside a coordinate", dxf(layer("A"), withNul("0\nLINE\n8\nA\n10\n1", "5\n20\n0\n")),
       L"line 40: expected a number"},
      {"a NUL byte inside a flag", dxf(layer("A"), withNul("0\nLWPOLYLINE\n8\nA\n70\n1", "x\n")),
       L"line 40: expected a whole number"},
      {"a NUL byte inside a group code", dxf(layer("A"), withNul("0\nLINE\n8\nA\n10", "\n1\n")),
       L"line 39: expected a group code"},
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

// A polyline of few vertices whose bulges would lay out more points than a
// drawing may hold is refused before they are laid out, naming it: laying
// it out first (36 chords a vertex) asked for gigabytes.
TEST(CadImport, ArcsCountAgainstTheLimitBeforeTheyAreLaidOut) {
  // Each segment of bulge 9e9 (almost a whole circle) is laid out in 36
  // chords: 560,000 vertices would give 20.2 million points.
  constexpr std::size_t kVertices = 560000;
  std::string polyline = "0\nLWPOLYLINE\n8\nA\n70\n0\n";
  for (std::size_t i = 0; i < kVertices; ++i)
    polyline += "10\n" + std::to_string(i % 2) + "\n20\n0\n42\n9e9\n";
  std::istringstream in(dxf(layer("A"), lineEntity("A", 0, 0, 1, 1) + polyline));
  ZOLVANDWG::DxfDrawing drawing;
  std::string error;
  EXPECT_FALSE(ZOLVANDWG::ReadDxf(in, drawing, error));
  EXPECT_NE(error.find("the LWPOLYLINE takes the drawing beyond 20000000 points"), std::string::npos) << error;
  EXPECT_EQ(error.rfind("line 52:", 0), 0u) << error;
}

// What cannot become an outline on the chosen layers is named: a circle of
// no positive radius, and an outline whose corners merge within the
// tolerance. A closed figure of three points in all is no outline and goes
// without a word, as does what lies on layers not chosen. Past twenty
// entities the rest are counted.
TEST(CadImport, WhatCannotBecomeAnOutlineIsNamed) {
  testing::TempFolder folder;
  const std::string walls = lwpolyline("Walls", true, {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
  const std::string tiny = lwpolyline("Walls", true, {{20, 20}, {20.005, 20}, {20.005, 20.005}, {20, 20.005}});
  const std::string there = "0\nLWPOLYLINE\n8\nWalls\n70\n1\n10\n0\n20\n0\n10\n3\n20\n0\n";
  const std::string file = folder.Write(
      "plan.dxf", dxf(layer("Walls") + layer("Pillars") + layer("Other"),
                      walls + tiny + there + "0\nCIRCLE\n8\nPillars\n10\n5\n20\n5\n40\n-2\n" +
                          "0\nCIRCLE\n8\nOther\n10\n5\n20\n5\n40\n0\n"));
  {
    zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Warning);
    CCADImporter importer;
    ASSERT_EQ(importer.Open(ZUtils::Utf8ToWide(file)), 0) << ZUtils::WideToUtf8(ZOLVANDWG::GetLastError());
    importer.ImportLayers({L"Walls", L"Pillars"});
    EXPECT_EQ(importer.Polygons().at(L"Walls").size(), 1u);
    EXPECT_TRUE(messages.Has(L"layer \"Pillars\": CIRCLE (line 114): its radius is -2; it is not imported"))
        << messages.All();
    EXPECT_TRUE(messages.Has(L"layer \"Walls\": LWPOLYLINE (line 76): its corners merge where they lie within 0.01 m"))
        << messages.All();
    EXPECT_EQ(messages.Count(L"CAD import"), 2) << messages.All();
  }
  std::string circles;
  for (int i = 0; i < 25; ++i) circles += "0\nCIRCLE\n8\nPillars\n10\n5\n20\n5\n40\n-1\n";
  const std::string many = folder.Write("many.dxf", dxf(layer("Pillars"), circles));
  zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Warning);
  CCADImporter importer;
  ASSERT_EQ(importer.Open(ZUtils::Utf8ToWide(many)), 0);
  importer.ImportLayers({L"Pillars"});
  EXPECT_EQ(messages.Count(L"CIRCLE"), 20) << messages.All();
  EXPECT_TRUE(messages.Has(L"CAD import: 5 more entities are not imported")) << messages.All();
}

// A layer table of as many entries as a drawing may hold is read in one
// pass (looking each name up among those before it took 4 s for this
// many), in the table's order. One layer more, in the table or named by an
// entity, refuses the drawing: the import lists every layer in a slot of
// 255 wide characters, and a 20 MB file of layers asked for a gigabyte.
TEST(CadImport, LayerTablesUpToTheLimit) {
  std::string table;
  for (std::size_t i = 0; i < ZOLVANDWG::kMaxDxfLayers; ++i) table += layer("L" + std::to_string(i));
  const std::string last = "L" + std::to_string(ZOLVANDWG::kMaxDxfLayers - 1);
  {
    std::istringstream in(dxf(table + layer("L7"), lineEntity(last, 0, 0, 1, 1)));
    ZOLVANDWG::DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(ZOLVANDWG::ReadDxf(in, drawing, error)) << error;
    ASSERT_EQ(drawing.layers.size(), ZOLVANDWG::kMaxDxfLayers) << "a name twice is one layer";
    EXPECT_EQ(drawing.layers.front(), "L0");
    EXPECT_EQ(drawing.layers.back(), last);
  }
  struct Row {
    const char* why;
    std::string text;
  };
  const Row rows[] = {
      {"in the table", dxf(table + layer("One more"), "")},
      {"named by an entity", dxf(table, lineEntity("One more", 0, 0, 1, 1))},
      {"named by a circle that is dropped", dxf(table, "0\nCIRCLE\n8\nOne more\n10\n5\n20\n5\n40\n-1\n")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::istringstream in(r.text);
    ZOLVANDWG::DxfDrawing drawing;
    std::string error;
    EXPECT_FALSE(ZOLVANDWG::ReadDxf(in, drawing, error));
    EXPECT_NE(error.find("the drawing has more than 65536 layers"), std::string::npos) << error;
  }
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
