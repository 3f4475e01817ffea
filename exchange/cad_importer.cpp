#include "exchange/cad_importer.h"

#include "core/message_log.h"
#include "platform/cadreader/cad_reader.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "CADImporter";
// A closed polyline needs more points than a triangle with its closing point.
constexpr std::size_t kMinClosedPoints = 4;
// Entities an import names one by one before it only counts the rest.
constexpr std::size_t kMaxNamedDrops = 20;

bool isClosed(const CadPolyline& p) { return p.size() == 1 || (!p.empty() && p.front().Equals(p.back())); }
bool isOpenPiece(const CadPolyline& p) { return !p.empty() && !isClosed(p); }

// The open pieces of a layer not yet joined, found by their end points: a
// point lies in the grid cell of twice the tolerance that holds it, so that
// points within the tolerance of one another lie in the same or
// neighbouring cells. Each cell lists its pieces in list order.
class EndpointIndex {
 public:
  explicit EndpointIndex(const std::vector<CadPolyline>& pieces) : pieces_(pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i)
      if (isOpenPiece(pieces[i])) forEnds(i, [&](const Cell& c) { cells_[c].insert(i); });
  }

  // Takes piece `i` out; its end points must be those it had when the index
  // was built.
  void remove(std::size_t i) {
    forEnds(i, [&](const Cell& c) {
      const auto found = cells_.find(c);
      if (found == cells_.end()) return;
      found->second.erase(i);
      if (found->second.empty()) cells_.erase(found);
    });
  }

  // The first piece in list order that joins the end of `s`: one whose
  // first point is the last of `s`, or whose last point is and whose first
  // point is not the first of `s` (it is then joined reversed). The pieces
  // up to `s` have been taken out. The list's size when there is none.
  std::size_t partner(const CadPolyline& s) const {
    const CadPoint& end = s.back();
    std::size_t best = pieces_.size();
    if (!finite(end)) return best;
    const Cell centre = cellOf(end);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        const auto found = cells_.find({centre.x + dx, centre.y + dy});
        if (found == cells_.end()) continue;
        for (std::size_t j : found->second) {
          if (j >= best) break;
          const CadPolyline& p = pieces_[j];
          if (end.Equals(p.front()) || (end.Equals(p.back()) && !s.front().Equals(p.front()))) {
            best = j;
            break;
          }
        }
      }
    return best;
  }

 private:
  struct Cell {
    std::int64_t x, y;
    bool operator==(const Cell&) const = default;
  };
  struct CellHash {
    std::size_t operator()(const Cell& c) const {
      return std::hash<std::int64_t>()(c.x) * 0x9E3779B97F4A7C15ull ^ std::hash<std::int64_t>()(c.y);
    }
  };

  static constexpr double kCellM = 2.0 * kCadPointTolerance;
  // Cells so far out that their number would not fit share the outermost.
  static constexpr double kMaxCell = 4.0e18;

  static bool finite(const CadPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
  static std::int64_t cellCoordinate(double v) {
    return static_cast<std::int64_t>(std::clamp(std::floor(v / kCellM), -kMaxCell, kMaxCell));
  }
  static Cell cellOf(const CadPoint& p) { return {cellCoordinate(p.x), cellCoordinate(p.y)}; }

  // A point that is not finite equals no other point: it is not listed.
  template <class F>
  void forEnds(std::size_t i, F f) const {
    const CadPolyline& p = pieces_[i];
    if (p.empty()) return;
    for (const CadPoint* end : {&p.front(), &p.back()})
      if (finite(*end)) f(cellOf(*end));
  }

  const std::vector<CadPolyline>& pieces_;
  std::unordered_map<Cell, std::set<std::size_t>, CellHash> cells_;
};

// The warnings of one import: the first few entities by name, the rest
// counted.
class DropReport {
 public:
  void add(const std::wstring& text) {
    if (++count_ <= kMaxNamedDrops) LogWarning(L"CAD import: %s; it is not imported.", text);
  }
  void finish() const {
    if (count_ > kMaxNamedDrops)
      LogWarning(L"CAD import: %lu more entities are not imported, for the reasons given above.",
                 static_cast<unsigned long>(count_ - kMaxNamedDrops));
  }

 private:
  std::size_t count_ = 0;
};

}  // namespace

bool CadPoint::Equals(const CadPoint& other) const {
  return std::fabs(x - other.x) <= kCadPointTolerance && std::fabs(y - other.y) <= kCadPointTolerance &&
         std::fabs(z - other.z) <= kCadPointTolerance;
}

CCADImporter::~CCADImporter() { ZOLVANDWG::Close(); }

int CCADImporter::Open(const std::wstring& fileName) {
  const int result = ZOLVANDWG::Open(fileName);
  open_ = result == ZOLVANDWG::kOpened;
  return result;
}

std::vector<std::wstring> CCADImporter::GetLayers() const {
  if (!open_) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  const unsigned count = ZOLVANDWG::GetLayersCount();
  std::vector<wchar_t> buffer(static_cast<std::size_t>(count) * kCadLayerNameSlot, L'\0');
  ZOLVANDWG::GetLayerNames(buffer.data(), count, kCadLayerNameSlot);
  std::vector<std::wstring> layers;
  for (unsigned i = 0; i < count; ++i) layers.emplace_back(buffer.data() + static_cast<std::size_t>(i) * kCadLayerNameSlot);
  return layers;
}

std::vector<CadPolyline> CCADImporter::ClosedPolygons(std::vector<CadPolyline> pieces) {
  EndpointIndex index(pieces);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    CadPolyline& s = pieces[i];
    // A piece before s is never its partner, nor s itself.
    index.remove(i);
    while (isOpenPiece(s)) {
      const std::size_t j = index.partner(s);
      if (j == pieces.size()) break;
      CadPolyline& p = pieces[j];
      index.remove(j);
      if (s.back().Equals(p.back()) && !s.front().Equals(p.front())) std::reverse(p.begin(), p.end());
      s.pop_back();
      s.insert(s.end(), p.begin(), p.end());
      p.clear();
    }
  }
  std::vector<CadPolyline> polygons;
  for (const CadPolyline& p : pieces)
    if (isClosed(p) && p.size() >= kMinClosedPoints) polygons.emplace_back(p.begin(), p.end() - 1);
  return polygons;
}

void CCADImporter::ImportLayers(const std::vector<std::wstring>& layers) {
  for (const std::wstring& layer : layers) ZOLVANDWG::SetLayerToImport(layer);
  if (layers.size() != ZOLVANDWG::SelectedLayersCount()) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  ZOLVANDWG::ImportEntities();
  DropReport drops;
  for (const std::wstring& text : ZOLVANDWG::GetDroppedEntities()) drops.add(text);
  ZOLVANDWG::ResetIterators();
  CadLayerMap read;
  while (const wchar_t* name = ZOLVANDWG::NextLayer()) {
    const std::wstring layer = name;
    std::vector<CadPolyline> lines;
    std::vector<std::wstring> collapsed;
    while (ZOLVANDWG::NextLine()) {
      CadPolyline line;
      std::size_t drawn = 0;
      CadPoint first, last;
      double x = 0.0;
      double y = 0.0;
      while (ZOLVANDWG::GetPoint(x, y)) {
        const CadPoint point{x, y, 0.0};
        if (drawn++ == 0) first = point;
        last = point;
        if (line.empty() || !point.Equals(line.back())) line.push_back(point);
      }
      // An outline drawn with corners enough that loses them to the
      // tolerance: it would go without a word otherwise.
      if (drawn >= kMinClosedPoints && first.Equals(last) && line.size() < kMinClosedPoints)
        collapsed.push_back(L"layer \"" + layer + L"\": " + ZOLVANDWG::GetLineSource() +
                            L": its corners merge where they lie within 0.01 m of one another, leaving fewer "
                            L"than three");
      if (!line.empty()) lines.push_back(std::move(line));
    }
    if (read.emplace(layer, std::move(lines)).second)
      for (const std::wstring& text : collapsed) drops.add(text);
  }
  drops.finish();
  for (auto& [layer, lines] : read) {
    std::vector<CadPolyline> polygons = ClosedPolygons(std::move(lines));
    if (!polygons.empty()) polygons_[layer] = std::move(polygons);
  }
}

}  // namespace zolvan::exchange
