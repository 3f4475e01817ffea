/*
 * Turns the text of a DXF file into layers and lines of points. ReadDxf gives the stream and the
 * result to a Reader, whose Run walks the sections; next() fetches one group code and value into
 * code_ and value_, on which the other methods act. An entity method gathers its values through
 * items(), counts its points with reserve(), lays them out and passes the piece to add(). An
 * entity ends where the next group code 0 begins, so that pair is pushed back for the loop above.
 * A method that fails leaves its message in problem_ and returns false up to Run.
 */
#include "platform/cadreader/dxf_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <unordered_set>

namespace ZOLVANDWG {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Arcs are laid out as chords of at most this angle.
constexpr double kChordAngle = kPi / 18.0;
// Sets the closing step of a circle, 360 / 36 = 10 degrees. It must agree with kChordAngle, or the
// last chord of a circle would differ in length from the others.
constexpr int kCircleChords = 36;
constexpr int kMaxGroupCode = 1071;
constexpr int32_t kPolylineClosed = 1;
// Polyline kinds that are surfaces rather than line work.
constexpr int32_t kPolylineMesh = 16 | 64;
constexpr int32_t kVertexSplineFrame = 16;

// Good for one Run: the counts, layer names and position are set at construction and not reset. It
// writes straight into the caller's drawing, so after a failure the drawing holds what was read up
// to there until ReadDxf empties it.
class Reader {
 public:
  Reader(std::istream& in, DxfDrawing& drawing) : in_(in), drawing_(drawing) {}

  // True only when EOF is met between sections; what follows it is not read. An EOF inside a
  // section counts as a file cut short.
  bool Run(std::string& error) {
    if (!start()) return fail(error);
    for (;;) {
      if (!next()) return fail(error);
      if (code_ != 0) continue;  // items outside sections (comments of some writers) are passed over
      if (value_ == "EOF") return true;
      if (value_ != "SECTION") return failWith(error, "expected SECTION or EOF, found \"" + value_ + "\"");
      if (!next()) return fail(error);
      if (code_ != 2) return failWith(error, "a section must begin with its name (group code 2)");
      const std::string section = value_;
      bool read = false;
      if (section == "TABLES") {
        read = tables();
      } else if (section == "ENTITIES") {
        read = entities();
      } else {
        // Sections such as BLOCKS pass here, so the entities defined inside them do not become
        // line work.
        read = skipSection();
      }
      if (!read) return fail(error);
    }
  }

 private:
  // The first pair tells text DXF from other files.
  bool start() {
    std::string first;
    if (!readLine(first)) {
      problem_ = in_.eof() ? "the file is empty" : problem_;
      return false;
    }
    // This test and the next come before parseCode, which would refuse such files too but could
    // not say what they are.
    if (first.rfind("AutoCAD Binary DXF", 0) == 0) {
      problem_ = "a binary DXF file; only DXF files in text form are read";
      return false;
    }
    if (first.size() >= 4 && first.compare(0, 2, "AC") == 0 && std::isdigit(static_cast<unsigned char>(first[2]))) {
      problem_ = "a DWG drawing; save it as a DXF file (text form)";
      return false;
    }
    if (!parseCode(first)) {
      problem_ = "not a DXF file: line 1 is no group code";
      return false;
    }
    if (!readLine(value_)) return truncated();
    // The first pair is already in code_ and value_, so Run's first next() must deliver it instead
    // of reading on.
    pushed_ = true;
    return true;
  }

  bool next() {
    if (pushed_) {
      pushed_ = false;
      return true;
    }
    std::string code;
    if (!readLine(code)) return truncated();
    if (!parseCode(code)) {
      problem_ = "line " + std::to_string(line_) + ": expected a group code, found \"" + code + "\"";
      return false;
    }
    if (!readLine(value_)) return truncated();
    return true;
  }
  // There is room for one pair only: it is delivered again from code_ and value_, so neither may
  // change in between.
  void pushBack() { pushed_ = true; }

  // Keeps a message that is already there, since readLine also returns false for a line that is
  // too long.
  bool truncated() {
    if (problem_.empty()) problem_ = "the file ends before its end marker EOF (truncated?)";
    return false;
  }

  // Trims the line as it reads it, so "  0\r" becomes "0". The length is tested before a character
  // is stored, so a file without line breaks cannot fill the memory.
  bool readLine(std::string& text) {
    text.clear();
    char c = 0;
    while (in_.get(c)) {
      if (c == '\n') break;
      if (text.size() >= kMaxDxfLineLength) {
        problem_ = "line " + std::to_string(line_ + 1) + " is longer than " + std::to_string(kMaxDxfLineLength) +
                   " characters";
        return false;
      }
      text.push_back(c);
    }
    if (!in_ && text.empty() && c != '\n') return false;
    ++line_;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    const std::size_t start = text.find_first_not_of(" \t");
    text.erase(0, start == std::string::npos ? text.size() : start);
    return true;
  }

  bool parseCode(const std::string& text) {
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    errno = 0;
    const long code = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || code < -5 || code > kMaxGroupCode) return false;
    code_ = static_cast<int>(code);
    return true;
  }

  // The whole value must be the number: a NUL byte ends the text strtod
  // sees, so "1<NUL>5" would otherwise read as 1.
  bool wholeValue(const char* end) const { return !value_.empty() && end == value_.c_str() + value_.size(); }

  // Refuses what strtod alone would let through: "1.5m" ends early, "inf" and "nan" are not
  // finite, and "1e999" sets ERANGE. errno is cleared first because strtod leaves it alone on
  // success.
  std::optional<double> number() {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(value_.c_str(), &end);
    if (!wholeValue(end) || errno == ERANGE || !std::isfinite(value)) {
      problem_ = "line " + std::to_string(line_) + ": expected a number, found \"" + value_ + "\"";
      return std::nullopt;
    }
    return value;
  }
  std::optional<int32_t> integer() {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(value_.c_str(), &end, 10);
    if (!wholeValue(end) || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
      problem_ = "line " + std::to_string(line_) + ": expected a whole number, found \"" + value_ + "\"";
      return std::nullopt;
    }
    return static_cast<int32_t>(value);
  }

  bool skipSection() {
    for (;;) {
      if (!next()) return false;
      if (code_ == 0 && value_ == "ENDSEC") return true;
      if (code_ == 0 && value_ == "EOF") return truncated();
    }
  }

  // False (refusing the drawing) for a new layer past the limit.
  bool addLayer(const std::string& name) {
    if (layerNames_.count(name) != 0) return true;
    if (drawing_.layers.size() >= kMaxDxfLayers) {
      problem_ = "line " + std::to_string(line_) + ": the drawing has more than " + std::to_string(kMaxDxfLayers) +
                 " layers";
      return false;
    }
    layerNames_.insert(name);
    drawing_.layers.push_back(name);
    return true;
  }

  // The layer table's entries give the layers in their order.
  bool tables() {
    bool inLayer = false;
    for (;;) {
      if (!next()) return false;
      if (code_ == 0 && value_ == "ENDSEC") return true;
      if (code_ == 0 && value_ == "EOF") return truncated();
      // A group code 0 starts a new item, and a name counts only inside a LAYER item. The table's
      // own name also has group code 2, but it follows a TABLE item and so is not taken for a
      // layer.
      if (code_ == 0) inLayer = value_ == "LAYER";
      if (inLayer && code_ == 2 && !value_.empty() && !addLayer(value_)) return false;
    }
  }

  bool entities() {
    for (;;) {
      if (!next()) return false;
      if (code_ != 0) continue;
      if (value_ == "ENDSEC") return true;
      if (value_ == "EOF") return truncated();
      // Kept aside because the entity's own pairs overwrite value_ and move line_ on. The VERTEX
      // items that polyline() reads do not pass here, so a POLYLINE keeps its own name and line.
      entity_ = value_;
      entityLine_ = line_;
      bool read = true;
      if (value_ == "LINE") {
        read = line();
      } else if (value_ == "LWPOLYLINE") {
        read = lwpolyline();
      } else if (value_ == "POLYLINE") {
        read = polyline();
      } else if (value_ == "ARC" || value_ == "CIRCLE") {
        read = arc(value_ == "CIRCLE");
      }
      if (!read) return false;
    }
  }

  // Reads the pairs of one entity up to the next group code 0 (which stays
  // for the caller), handing each to `take`.
  template <class Take>
  bool items(Take take) {
    for (;;) {
      if (!next()) return false;
      if (code_ == 0) {
        pushBack();
        return true;
      }
      if (!take()) return false;
    }
  }

  // Takes `count` more points into the drawing; false (refusing it) when
  // that passes the limit. Asked before points are laid out, so a file
  // cannot make the reader build more than the limit first.
  bool reserve(std::size_t count) {
    // Subtracts instead of adding, so a large count cannot wrap round; points_ stays within the
    // limit, so the difference cannot wrap either.
    if (count > kMaxDxfPoints - points_) return tooMany();
    points_ += count;
    return true;
  }

  // The points were counted by reserve(). False when its layer is one too
  // many.
  bool add(DxfLine&& piece) {
    if (piece.points.empty()) return true;
    piece.entity = entity_;
    piece.line = entityLine_;
    if (!addLayer(piece.layer)) return false;
    drawing_.lines.push_back(std::move(piece));
    return true;
  }

  // A dropped entity still makes its layer known, so the name in the entry is also in the
  // drawing's list.
  bool drop(const std::string& layer, const std::string& why) {
    if (!addLayer(layer)) return false;
    drawing_.dropped.push_back({layer, entity_, entityLine_, why});
    return true;
  }

  // Chords an arc of `sweep` radians is laid out in.
  static int chordCount(double sweep) {
    // A sweep of 95 degrees gives 95 / 10 = 9.5, so 10 chords of 9.5 degrees. Even a tiny sweep
    // gets one chord.
    return std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kChordAngle)));
  }

  // Starts at i = 1 because the caller has already put the starting point into `out`. The sign of
  // `sweep` gives the direction, positive being counterclockwise.
  static void chords(std::vector<DxfPoint>& out, double cx, double cy, double r, double from, double sweep) {
    const int n = chordCount(sweep);
    for (int i = 1; i <= n; ++i) {
      const double a = from + sweep * i / n;
      out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
  }

  // Whether the segment from `from` to `to` with `bulge` is a straight one.
  static bool straight(const DxfPoint& from, const DxfPoint& to, double bulge) {
    return bulge == 0.0 || !std::isfinite(bulge) || std::hypot(to.x - from.x, to.y - from.y) == 0.0;
  }
  // The points bulgeArc appends for the segment.
  static std::size_t segmentPoints(const DxfPoint& from, const DxfPoint& to, double bulge) {
    // Must match what bulgeArc appends, hence the same straight test and the same sweep; layOut
    // reserves by this count.
    return straight(from, to, bulge) ? 1 : static_cast<std::size_t>(chordCount(4.0 * std::atan(bulge)));
  }

  // Appends the arc of `bulge` from the last point of `out` to `to`.
  static void bulgeArc(std::vector<DxfPoint>& out, const DxfPoint& to, double bulge) {
    const DxfPoint from = out.back();
    if (straight(from, to, bulge)) {
      out.push_back(to);
      return;
    }
    const double chord = std::hypot(to.x - from.x, to.y - from.y);
    // The bulge is the tangent of a quarter of the arc's angle. From (0, 0) to (2, 0) with bulge
    // 0.5 the sweep is about 1.854 radians (106 degrees), the radius 2 / (2 * 0.8) = 1.25, the
    // offset 0.75 and the centre (1, 0.75), which gives 11 chords reaching down to about y = -0.5.
    const double sweep = 4.0 * std::atan(bulge);
    const double radius = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    // The centre lies on the perpendicular bisector of the chord.
    const double mx = (from.x + to.x) / 2.0;
    const double my = (from.y + to.y) / 2.0;
    // For a half circle the difference is 0, and rounding can take it just below, where sqrt would
    // give NaN.
    const double offset = std::sqrt(std::max(0.0, radius * radius - chord * chord / 4.0));
    // The centre lies left of the chord for a positive bulge up to a half circle, and right of it
    // beyond, where the arc goes the longer way round. A negative bulge mirrors both cases.
    const double sign = (bulge > 0.0) == (std::fabs(sweep) < kPi) ? 1.0 : -1.0;
    const double cx = mx - sign * offset * (to.y - from.y) / chord;
    const double cy = my + sign * offset * (to.x - from.x) / chord;
    const double start = std::atan2(from.y - cy, from.x - cx);
    chords(out, cx, cy, radius, start, sweep);
    out.back() = to;  // the end point exactly, not as the last chord computed it
  }

  bool line() {
    DxfLine piece;
    DxfPoint a, b;
    const bool read = items([&] {
      std::optional<double> v;
      switch (code_) {
        case 8: piece.layer = value_; return true;
        case 10: v = number(); if (v) a.x = *v; return v.has_value();
        case 20: v = number(); if (v) a.y = *v; return v.has_value();
        case 11: v = number(); if (v) b.x = *v; return v.has_value();
        case 21: v = number(); if (v) b.y = *v; return v.has_value();
        default: return true;
      }
    });
    if (!read || !reserve(2)) return false;
    piece.points = {a, b};
    return add(std::move(piece));
  }

  // Vertices with the bulge of the segment that leaves each.
  struct Vertex {
    DxfPoint p;
    double bulge = 0.0;
  };
  // Lays the vertices out as points; false (refusing the drawing) when they
  // would pass the limit of points, which is checked before any is made.
  bool layOut(const std::vector<Vertex>& vertices, bool closed, std::vector<DxfPoint>& points) {
    if (vertices.empty()) return true;
    // Four vertices of a square without bulges give 1 + 3 points, and 5 when closed, the last
    // repeating the first. The limit is tested inside the loop so that the sum stops growing as
    // soon as it is passed.
    std::size_t count = 1;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
      count += segmentPoints(vertices[i - 1].p, vertices[i].p, vertices[i - 1].bulge);
      if (count > kMaxDxfPoints) return tooMany();
    }
    if (closed) count += segmentPoints(vertices.back().p, vertices.front().p, vertices.back().bulge);
    if (!reserve(count)) return false;
    points.reserve(count);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      if (i == 0) {
        points.push_back(vertices[0].p);
      } else {
        bulgeArc(points, vertices[i].p, vertices[i - 1].bulge);
      }
    }
    if (closed) bulgeArc(points, vertices.front().p, vertices.back().bulge);
    return true;
  }

  // Vertices count against the limit of points as they are read: each
  // gives at least one.
  bool roomForVertex(const std::vector<Vertex>& vertices) const {
    return vertices.size() < kMaxDxfPoints - points_;
  }

  bool lwpolyline() {
    DxfLine piece;
    int32_t flags = 0;
    std::vector<Vertex> vertices;
    const bool read = items([&] {
      std::optional<double> v;
      std::optional<int32_t> i;
      switch (code_) {
        case 8: piece.layer = value_; return true;
        case 70: i = integer(); if (i) flags = *i; return i.has_value();
        // Group code 10 opens a vertex, and 20 and 42 go to the vertex opened last. Before the
        // first 10 they are still checked as numbers but then ignored.
        case 10:
          v = number();
          if (!v) return false;
          if (!roomForVertex(vertices)) return tooMany();
          vertices.push_back({{*v, 0.0}, 0.0});
          return true;
        case 20: v = number(); if (v && !vertices.empty()) vertices.back().p.y = *v; return v.has_value();
        case 42: v = number(); if (v && !vertices.empty()) vertices.back().bulge = *v; return v.has_value();
        default: return true;
      }
    });
    if (!read || !layOut(vertices, (flags & kPolylineClosed) != 0, piece.points)) return false;
    return add(std::move(piece));
  }

  bool polyline() {
    DxfLine piece;
    int32_t flags = 0;
    const bool head = items([&] {
      std::optional<int32_t> i;
      switch (code_) {
        case 8: piece.layer = value_; return true;
        case 70: i = integer(); if (i) flags = *i; return i.has_value();
        default: return true;
      }
    });
    if (!head) return false;
    std::vector<Vertex> vertices;
    for (;;) {
      // items() stopped at a group code 0, so the pair fetched here starts an item. Pairs that
      // belong to SEQEND are left to the loop in entities(), which skips them.
      if (!next()) return false;
      if (value_ == "SEQEND") break;
      if (value_ != "VERTEX") {
        // A polyline without its SEQEND: the next entity ends it.
        pushBack();
        break;
      }
      Vertex vertex;
      int32_t vertexFlags = 0;
      const bool read = items([&] {
        std::optional<double> v;
        std::optional<int32_t> i;
        switch (code_) {
          case 10: v = number(); if (v) vertex.p.x = *v; return v.has_value();
          case 20: v = number(); if (v) vertex.p.y = *v; return v.has_value();
          case 42: v = number(); if (v) vertex.bulge = *v; return v.has_value();
          case 70: i = integer(); if (i) vertexFlags = *i; return i.has_value();
          default: return true;
        }
      });
      if (!read) return false;
      // Frame points steer a spline but need not lie on its curve, so they are left out.
      if ((vertexFlags & kVertexSplineFrame) != 0) continue;
      if (!roomForVertex(vertices)) return tooMany();
      vertices.push_back(vertex);
    }
    if ((flags & kPolylineMesh) != 0) return true;
    if (!layOut(vertices, (flags & kPolylineClosed) != 0, piece.points)) return false;
    return add(std::move(piece));
  }

  bool arc(bool circle) {
    DxfLine piece;
    double cx = 0, cy = 0, r = 0, from = 0, to = 360;
    const bool read = items([&] {
      std::optional<double> v;
      double* target = nullptr;
      switch (code_) {
        case 8: piece.layer = value_; return true;
        case 10: target = &cx; break;
        case 20: target = &cy; break;
        case 40: target = &r; break;
        case 50: target = &from; break;
        case 51: target = &to; break;
        default: return true;
      }
      v = number();
      if (v) *target = *v;
      return v.has_value();
    });
    if (!read) return false;
    // A radius that is not given stays 0 and is dropped like a negative one. The test comes before
    // reserve(), so a dropped entity uses up no points.
    if (!(r > 0.0)) {
      std::ostringstream why;
      why << "its radius is " << r;
      return drop(piece.layer, why.str());
    }
    const double start = circle ? 0.0 : std::fmod(from, 360.0) * kPi / 180.0;
    // Brings the sweep above 0 and up to 360 degrees, counterclockwise from start to end: 350 to
    // 10 gives -340 and then 20, and equal angles give a full turn.
    double sweep = circle ? 2.0 * kPi : std::fmod(to - from, 360.0);
    if (!circle) {
      if (sweep <= 0.0) sweep += 360.0;
      sweep = sweep * kPi / 180.0;
    }
    if (!reserve(1 + static_cast<std::size_t>(chordCount(sweep)))) return false;
    piece.points.push_back({cx + r * std::cos(start), cy + r * std::sin(start)});
    if (circle) {
      // Stops one chord short, at 350 degrees, and closes with a copy of the first point, because
      // a point computed at 360 degrees could miss it by a rounding error.
      chords(piece.points, cx, cy, r, start, sweep - 2.0 * kPi / kCircleChords);
      piece.points.push_back(piece.points.front());
    } else {
      chords(piece.points, cx, cy, r, start, sweep);
    }
    return add(std::move(piece));
  }

  bool tooMany() {
    problem_ = "line " + std::to_string(entityLine_) + ": the " + entity_ + " takes the drawing beyond " +
               std::to_string(kMaxDxfPoints) + " points";
    return false;
  }

  bool fail(std::string& error) {
    error = problem_.empty() ? "the file cannot be read" : problem_;
    return false;
  }
  bool failWith(std::string& error, const std::string& what) {
    error = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  std::istream& in_;
  DxfDrawing& drawing_;
  int code_ = 0;
  std::string value_;
  bool pushed_ = false;
  std::size_t line_ = 0;
  std::size_t points_ = 0;  // points taken into the drawing so far
  // Holds the same names as drawing_.layers for a quick lookup; addLayer() must add to both
  // together.
  std::unordered_set<std::string> layerNames_;
  std::string entity_;          // the entity being read and the line of its name
  std::size_t entityLine_ = 0;
  std::string problem_;
};

}  // namespace

bool ReadDxf(std::istream& in, DxfDrawing& drawing, std::string& error) {
  // Cleared here because the caller may pass a drawing used before, and again below so that a
  // refused file leaves no partial drawing behind.
  drawing = DxfDrawing{};
  Reader reader(in, drawing);
  if (reader.Run(error)) return true;
  drawing = DxfDrawing{};
  return false;
}

}  // namespace ZOLVANDWG
