#pragma once
// The reader of CAD drawings in the DXF exchange format (text form). A DXF
// file is a sequence of pairs of lines: a group code (an integer saying what
// the value is) and its value. The reader takes the layer table and, of the
// ENTITIES section, the line work a pedestrian layout is drawn with:
//
//   LINE                    one segment
//   LWPOLYLINE, POLYLINE    a chain of vertices (with VERTEX ... SEQEND),
//                           closed by its flag; arcs given by a vertex's
//                           bulge are laid out as chords of at most 10°
//   ARC, CIRCLE             as chords of at most 10°
//
// Everything else (text, hatches, blocks and their references, 3D faces,
// meshes) is passed over. Coordinates are taken as they stand (x and y;
// heights are dropped). Layer and entity names are read as UTF-8.
//
// The reader trusts nothing of the file: every line and value is bounded,
// counts in the file are never used to size anything, the points arcs will
// be laid out in count against the drawing's limit before they are laid
// out, layers are bounded too, a file that is not text DXF (binary DXF, a DWG drawing, anything
// else), one that breaks off before its end marker and one with a value
// that is not what its group code needs (a number with anything after it,
// a NUL byte included) are refused with a message naming the line.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace ZOLVANDWG {

struct DxfPoint {
  double x = 0.0;
  double y = 0.0;
};

// One piece of line work: its points in drawing order; a closed figure
// repeats its first point at its end.
struct DxfLine {
  std::string layer;
  std::vector<DxfPoint> points;
  std::string entity;     // the entity it was drawn as ("LWPOLYLINE", "CIRCLE", ...)
  std::size_t line = 0;   // the file's line that starts the entity
};

// Line work the reader passed over because it cannot be laid out (a circle
// or arc whose radius is not positive), so that the import can say so.
struct DxfDropped {
  std::string layer;
  std::string entity;
  std::size_t line = 0;
  std::string why;  // e.g. "its radius is -2"
};

struct DxfDrawing {
  std::vector<std::string> layers;  // the layer table's order, then layers only entities name
  std::vector<DxfLine> lines;       // in the order of the ENTITIES section
  std::vector<DxfDropped> dropped;  // in the order of the ENTITIES section
};

// Limits of what one drawing may hold; beyond them it is refused.
inline constexpr std::size_t kMaxDxfLineLength = 4096;
inline constexpr std::size_t kMaxDxfPoints = 20'000'000;
// The import lists every layer in a slot of 255 wide characters.
inline constexpr std::size_t kMaxDxfLayers = 65'536;

// Reads a drawing; false with `error` saying what is wrong (and on which
// line) when the text is not a complete, sound DXF file.
bool ReadDxf(std::istream& in, DxfDrawing& drawing, std::string& error);

}  // namespace ZOLVANDWG
