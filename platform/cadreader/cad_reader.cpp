#include "platform/cadreader/cad_reader.h"

#include "platform/cadreader/dxf_reader.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace ZOLVANDWG {
namespace {

struct ImportedLayer {
  std::wstring name;
  std::vector<const DxfLine*> lines;
};

// The open drawing and the walk over its marked layers. The interface is
// flat and process-wide: one drawing at a time, guarded for the odd caller
// on another thread.
struct State {
  std::mutex lock;
  DxfDrawing drawing;
  bool open = false;
  std::wstring lastError;
  std::vector<std::wstring> layerNames;
  std::set<std::wstring> selected;
  std::vector<ImportedLayer> imported;
  std::vector<std::wstring> dropped;  // of the marked layers
  std::size_t layer = 0;      // index of the next layer
  std::size_t line = 0;       // index of the next line of the current layer
  std::size_t point = 0;      // index of the next point of the current line
  bool started = false;       // NextLayer was called since the reset
  bool lineStarted = false;   // NextLine was called for the current layer
};

State& state() {
  static State s;
  return s;
}

void closeLocked(State& s) {
  s.drawing = DxfDrawing{};
  s.open = false;
  s.layerNames.clear();
  s.selected.clear();
  s.imported.clear();
  s.dropped.clear();
  s.layer = s.line = s.point = 0;
  s.started = s.lineStarted = false;
}

// "CIRCLE (line 88)": the entity as the file names it and the line of its name.
std::wstring source(const std::string& entity, std::size_t line) {
  return ZUtils::Utf8ToWide(entity) + L" (line " + std::to_wstring(line) + L")";
}

}  // namespace

int Open(const std::wstring& fileName) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  closeLocked(s);
  std::ifstream in(ZUtils::WideToFileName(fileName), std::ios::binary);
  if (!in) {
    s.lastError = ZUtils::Utf8ToWide(std::strerror(errno));
    return kCannotOpen;
  }
  std::string error;
  if (!ReadDxf(in, s.drawing, error)) {
    s.lastError = ZUtils::Utf8ToWide(error);
    return kNotReadable;
  }
  for (const std::string& name : s.drawing.layers) s.layerNames.push_back(ZUtils::Utf8ToWide(name));
  s.lastError.clear();
  s.open = true;
  return kOpened;
}

std::wstring GetLastError() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().lastError;
}

unsigned GetLayersCount() {
  std::lock_guard<std::mutex> guard(state().lock);
  return static_cast<unsigned>(state().layerNames.size());
}

void GetLayerNames(wchar_t* buffer, unsigned count, unsigned slotSize) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (buffer == nullptr || slotSize == 0) return;
  for (unsigned i = 0; i < count && i < s.layerNames.size(); ++i) {
    const std::wstring& name = s.layerNames[i];
    const std::size_t n = std::min<std::size_t>(name.size(), slotSize - 1);
    std::copy_n(name.data(), n, buffer + static_cast<std::size_t>(i) * slotSize);
    buffer[static_cast<std::size_t>(i) * slotSize + n] = L'\0';
  }
}

void SetLayerToImport(const std::wstring& layer) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().selected.insert(layer);
}

unsigned SelectedLayersCount() {
  std::lock_guard<std::mutex> guard(state().lock);
  return static_cast<unsigned>(state().selected.size());
}

void ImportEntities() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.imported.clear();
  s.dropped.clear();
  // One pass over the lines, each to its layer's slot: a drawing of many
  // layers and many lines is not walked once per layer.
  std::unordered_map<std::string, std::size_t> marked;
  std::vector<ImportedLayer> layers;
  for (std::size_t i = 0; i < s.layerNames.size(); ++i) {
    if (s.selected.count(s.layerNames[i]) == 0) continue;
    marked.emplace(s.drawing.layers[i], layers.size());
    layers.push_back({s.layerNames[i], {}});
  }
  for (const DxfLine& line : s.drawing.lines)
    if (const auto found = marked.find(line.layer); found != marked.end()) layers[found->second].lines.push_back(&line);
  for (ImportedLayer& layer : layers)
    if (!layer.lines.empty()) s.imported.push_back(std::move(layer));
  for (const DxfDropped& d : s.drawing.dropped)
    if (marked.count(d.layer) != 0)
      s.dropped.push_back(L"layer \"" + ZUtils::Utf8ToWide(d.layer) + L"\": " + source(d.entity, d.line) + L": " +
                          ZUtils::Utf8ToWide(d.why));
}

void ResetIterators() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.layer = s.line = s.point = 0;
  s.started = s.lineStarted = false;
}

const wchar_t* NextLayer() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.started) ++s.layer;
  s.started = true;
  s.line = s.point = 0;
  s.lineStarted = false;
  return s.layer < s.imported.size() ? s.imported[s.layer].name.c_str() : nullptr;
}

bool NextLine() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.started || s.layer >= s.imported.size()) return false;
  if (s.lineStarted) ++s.line;
  s.lineStarted = true;
  s.point = 0;
  return s.line < s.imported[s.layer].lines.size();
}

bool GetPoint(double& x, double& y) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.lineStarted || s.layer >= s.imported.size() || s.line >= s.imported[s.layer].lines.size()) return false;
  const std::vector<DxfPoint>& points = s.imported[s.layer].lines[s.line]->points;
  if (s.point >= points.size()) return false;
  x = points[s.point].x;
  y = points[s.point].y;
  ++s.point;
  return true;
}

std::wstring GetLineSource() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.lineStarted || s.layer >= s.imported.size() || s.line >= s.imported[s.layer].lines.size()) return {};
  const DxfLine& line = *s.imported[s.layer].lines[s.line];
  return source(line.entity, line.line);
}

std::vector<std::wstring> GetDroppedEntities() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().dropped;
}

void Close() {
  std::lock_guard<std::mutex> guard(state().lock);
  closeLocked(state());
}

}  // namespace ZOLVANDWG
