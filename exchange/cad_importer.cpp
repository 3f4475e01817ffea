#include "exchange/cad_importer.h"

#include "platform/cadreader/cad_reader.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "CADImporter";
// A closed polyline needs more points than a triangle with its closing point.
constexpr std::size_t kMinClosedPoints = 4;

bool isClosed(const CadPolyline& p) { return p.size() == 1 || (!p.empty() && p.front().Equals(p.back())); }
bool isOpenPiece(const CadPolyline& p) { return !p.empty() && !isClosed(p); }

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
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    CadPolyline& s = pieces[i];
    while (isOpenPiece(s)) {
      CadPolyline* partner = nullptr;
      // The search starts at s itself, whose own reversal cannot be a partner.
      for (std::size_t j = i; j < pieces.size() && !partner; ++j) {
        CadPolyline& p = pieces[j];
        if (&p == &s || !isOpenPiece(p)) continue;
        if (s.back().Equals(p.back()) && !s.front().Equals(p.front())) std::reverse(p.begin(), p.end());
        if (s.back().Equals(p.front())) partner = &p;
      }
      if (!partner) break;
      s.pop_back();
      s.insert(s.end(), partner->begin(), partner->end());
      partner->clear();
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
  ZOLVANDWG::ResetIterators();
  CadLayerMap read;
  while (const wchar_t* name = ZOLVANDWG::NextLayer()) {
    const std::wstring layer = name;
    std::vector<CadPolyline> lines;
    while (ZOLVANDWG::NextLine()) {
      CadPolyline line;
      double x = 0.0;
      double y = 0.0;
      while (ZOLVANDWG::GetPoint(x, y)) {
        const CadPoint point{x, y, 0.0};
        if (line.empty() || !point.Equals(line.back())) line.push_back(point);
      }
      if (!line.empty()) lines.push_back(std::move(line));
    }
    read.emplace(layer, std::move(lines));
  }
  for (auto& [layer, lines] : read) {
    std::vector<CadPolyline> polygons = ClosedPolygons(std::move(lines));
    if (!polygons.empty()) polygons_[layer] = std::move(polygons);
  }
}

}  // namespace zolvan::exchange
