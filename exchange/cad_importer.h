#pragma once
// CCADImporter: the geometry of the CAD import. It opens a drawing through
// the CAD reader, lists its layers, reads the lines of the chosen layers as
// point sequences, joins open pieces that meet end to end, and keeps per
// layer every sequence that closes, as a polygon (without its repeated
// closing point). Coordinates are taken over unchanged.
//
// Points are the same when they differ by at most kCadPointTolerance in x
// and in y (0.01 m held in single precision, as the drawings' coordinates
// are compared where they are made). Joining works forward only: a piece is
// joined at its end, with pieces from itself onward in the layer's list,
// reversing a piece whose end meets its end; pieces drawn in the order B-C,
// A-B therefore stay apart. The pieces are found by their end points, so
// joining takes time in proportion to the pieces, not to their square.
//
// What the drawing holds on the chosen layers but the import cannot make an
// outline of is named in a warning: an outline whose corners merge within
// the tolerance so that fewer than three are left, and what the reader
// passed over (a circle of no positive radius).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zolvan::exchange {

inline constexpr double kCadPointTolerance = 0.009999999776482582;
// Layer names from the reader live in slots of this many wide characters.
inline constexpr unsigned kCadLayerNameSlot = 255;

struct CadPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  bool Equals(const CadPoint& other) const;
};

using CadPolyline = std::vector<CadPoint>;
using CadLayerMap = std::map<std::wstring, std::vector<CadPolyline>>;

class CCADImporter {
 public:
  CCADImporter() = default;
  CCADImporter(const CCADImporter&) = delete;
  CCADImporter& operator=(const CCADImporter&) = delete;
  // Closes the drawing (always, opened or not).
  virtual ~CCADImporter();

  // The reader's result: 0 when the drawing is open, else its error code.
  int Open(const std::wstring& fileName);
  std::vector<std::wstring> GetLayers() const;
  // Reads the named layers and replaces the entries of those that give
  // polygons; the others keep what they had.
  void ImportLayers(const std::vector<std::wstring>& layers);
  const CadLayerMap& Polygons() const { return polygons_; }
  bool IsOpen() const { return open_; }

  // The joining and collecting of one layer's pieces, as ImportLayers does
  // it; polygons of more than three points, without their closing point.
  static std::vector<CadPolyline> ClosedPolygons(std::vector<CadPolyline> pieces);

 private:
  bool open_ = false;
  CadLayerMap polygons_;
};

}  // namespace zolvan::exchange
