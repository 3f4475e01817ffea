/*
 * Turns the closed outlines of chosen drawing layers into pedestrian areas or obstacles. Execute
 * finds the default level and display type, opens the drawing and gives this object to the dialog,
 * which reads the lists and fills the settings that Save then works from. Save checks all settings
 * before it opens its transaction, has the importer read the layers and creates the objects layer
 * by layer. The importer is shared state: the drawing must be open before its layers can be
 * listed, and its polygons are there only after the layers were imported.
 */
#include "exchange/cad_import_dlg.h"

#include "core/message.h"
#include "core/message_log.h"
#include "platform/attrbase/value_text.h"
#include "platform/cadreader/cad_reader.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/display_type.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cmath>

namespace ZUI {
namespace {

constexpr const char* kModule = "CADImportDLG";
// m: the heights the network holds, as its coordinates.
constexpr double kMaxHeightM = 1e7;

// The first object in the manager's own order, which need not be the one with the lowest number.
// The callback has no way to stop the loop, so it ignores objects once a number is found. 0 means
// that there is none, and Execute relies on that.
template <class T>
uint32_t firstNumber(const CNetwork& network) {
  const auto& manager = network.GetManager<T>();
  uint32_t first = 0;
  manager.ForEach([&](CKeyedNetObject& o) {
    if (first == 0) first = o.GetNo();
  });
  return first;
}

// Twice the signed area (x, y): positive when counter-clockwise.
double signedArea(const zolvan::exchange::CadPolyline& polygon) {
  double area = 0.0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const auto& a = polygon[i];
    // The remainder pairs the last corner with the first, because the importer's polygons do not
    // repeat their starting point. The square (0,0), (1,0), (1,1), (0,1) sums to 0 + 1 + 1 + 0 =
    // 2, twice its area; in the opposite order it gives -2.
    const auto& b = polygon[(i + 1) % polygon.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return area;
}

// Every value other than the area type gets the obstacles' name. The name comes from the class's
// static attribute interface, so no object is needed.
std::string typeName(int32_t type) {
  const auto* attr = type == PedAreaTypePedestrianArea ? &CPedestrianArea::GetAttrIF().GetTypeName()
                                                       : &CPedestrianObstacle::GetAttrIF().GetTypeName();
  return *attr;
}

// Completes an object that already has its number and heights, then checks its outline and inserts
// it. It owns the object, so one that is refused is destroyed on return and never reaches the
// network.
template <class T>
bool insert(CNetwork& network, std::unique_ptr<T> object, const zolvan::exchange::CadPolyline& polygon,
            const CADLayerImportSettings& settings, int index) {
  object->name = ZUtils::WideToUtf8(
      ZMessaging::Message2<std::wstring, int>(false, L"Layer %s: %d", settings.layer, index).Get());
  object->points.clear();
  for (const auto& p : polygon) object->points.emplace_back(p.x, p.y, 0.0);
  // The numbers are looked up without an exception for a missing one; Save has already had
  // RefusalOf confirm that both the display type and the level exist.
  object->displayType.Set(network.GetManager<CDisplayType>().GetNoThrow(settings.displayType));
  object->level.Set(network.GetManager<CLevel>().GetNoThrow(settings.level));
  // The undo text needs the object's key, so it is built before the object is moved into the
  // network.
  const std::string undo = ZUtils::WideToUtf8(
      ZMessaging::Message2<std::wstring, std::wstring>(true, L"Create %s %s", ZUtils::Utf8ToWide(typeName(settings.type)),
                                                       ZUtils::Utf8ToWide(object->GetKeyString()))
          .Get());
  // An outline the walking model cannot use (it crosses itself, encloses
  // nothing, lies out of range) is refused here, and with it the import,
  // rather than inserted to fail the next run's checks.
  const auto problems = CheckPedestrianPolygon(object->points);
  if (!problems.empty()) {
    // Only the first problem is logged, even when the check finds several.
    LogError(L"%s: the outline is not imported; it needs %s.", ZUtils::Utf8ToWide(object->name),
             ZUtils::Utf8ToWide(problems.front().second));
    return false;
  }
  return network.InsertObject(std::move(object), undo);
}

}  // namespace

CCADImportDLG::CCADImportDLG(CNetwork& network) : network_(network) {}

// Shared by the operations of the base interface that make no sense for an import; the signature
// tells which of them was called.
void CCADImportDLG::invalidCall(const char* signature) const {
  ZUtils::PostAssertWithMessage(L"_Internal error:Invalid function Call!", kModule, __LINE__, signature);
}
void CCADImportDLG::Read(uint32_t) { invalidCall(__PRETTY_FUNCTION__); }
int CCADImportDLG::DeleteItem(uint32_t) {
  invalidCall(__PRETTY_FUNCTION__);
  return 0;
}
void CCADImportDLG::New() { invalidCall(__PRETTY_FUNCTION__); }
void CCADImportDLG::Copy(uint32_t) { invalidCall(__PRETTY_FUNCTION__); }

// The lambda holds a reference to the file name, which is enough because the chooser is called
// before this function returns.
bool CCADImportDLG::Execute(const std::wstring& file, const CADImportDialog& dialog) {
  return Execute([&file] { return file; }, dialog);
}

bool CCADImportDLG::Execute(const CADFileChooser& chooseFile, const CADImportDialog& dialog) {
  defaultDisplayType_ = firstNumber<CDisplayType>(network_);
  defaultLevel_ = firstNumber<CLevel>(network_);
  if (defaultDisplayType_ == 0 || defaultLevel_ == 0) {
    LogError(L"CAD import is not possible, there are no levels and/or display types available.");
    return true;
  }
  // A missing chooser counts as a cancelled one: both give an empty name and end the command
  // quietly.
  const std::wstring file = chooseFile ? chooseFile() : std::wstring();
  if (file.empty()) return true;
  fileName_ = ZUtils::FilePath(file).GetFullFileName();
  const int result = importer_.Open(fileName_);
  if (result != ZOLVANDWG::kOpened) {
    LogError(L"Cannot open CAD file '%s'. Error '%s' - code: %d.", fileName_, ZOLVANDWG::GetLastError(), result);
    return true;
  }
  // The dialog comes after the successful Open because listing the layers asserts that a drawing
  // is open. Without a dialog the drawing is only opened and nothing is imported.
  if (dialog) dialog(*this);
  return true;
}

std::vector<std::wstring> CCADImportDLG::GetObjectTypes() const {
  std::vector<std::wstring> types;
  for (const PedAreaTypeT type : {PedAreaTypePedestrianArea, PedAreaTypePedestrianObstacle})
    types.push_back(ZMessaging::Message2<unsigned long, std::wstring>(false, L"%lu|%s", static_cast<unsigned long>(type),
                                                                      ZUtils::Utf8ToWide(typeName(type)))
                        .Get());
  return types;
}

std::vector<std::wstring> CCADImportDLG::GetLayerRows() const {
  std::vector<std::wstring> rows;
  // With default display type 3 and default level 2, a layer Walls gives
  // "1|false|Walls|1|3|2|0.00|0.00".
  for (const std::wstring& layer : importer_.GetLayers())
    rows.push_back(ZMessaging::Message8<int, const wchar_t*, std::wstring, unsigned long, unsigned long, unsigned long,
                                        float, float>(false, L"%d|%s|%s|%lu|%lu|%lu|%.2f|%.2f", 1, L"false", layer,
                                                      static_cast<unsigned long>(PedAreaTypePedestrianArea),
                                                      static_cast<unsigned long>(defaultDisplayType_),
                                                      static_cast<unsigned long>(defaultLevel_), 0.0f, 0.0f)
                       .Get());
  return rows;
}

bool CCADImportDLG::CreateLayerObjects(const std::vector<zolvan::exchange::CadPolyline>& polygons,
                                       const CADLayerImportSettings& settings) {
  bool result = true;
  int index = 1;
  // Each polygon is copied, so that reversing it leaves the importer's own list as it was. A
  // failed insert does not end the loop: the remaining outlines are still tried and their problems
  // logged, while the result stays false and Save drops the whole import.
  for (zolvan::exchange::CadPolyline polygon : polygons) {
    // A negative area means clockwise. An outline with area 0 has no direction to correct and is
    // left to the outline check in insert.
    if (signedArea(polygon) < 0.0) std::reverse(polygon.begin(), polygon.end());
    if (settings.type == PedAreaTypePedestrianArea) {
      auto& manager = network_.GetManager<CPedestrianArea>();
      // The highest number is asked for again for each object, since the inserts before it raise
      // it: after 7 comes 8, then 9.
      auto area = manager.New(manager.GetMaxKey() + 1);
      area->thickness = settings.thickness;
      area->zOffset = settings.zOffset;
      if (!insert(network_, std::move(area), polygon, settings, index)) result = false;
    } else if (settings.type == PedAreaTypePedestrianObstacle) {
      auto& manager = network_.GetManager<CPedestrianObstacle>();
      auto obstacle = manager.New(manager.GetMaxKey() + 1);
      // The one thickness setting serves both kinds: it is the thickness of an area but the height
      // of an obstacle.
      obstacle->height = settings.thickness;
      obstacle->zOffsetBottom = settings.zOffset;
      if (!insert(network_, std::move(obstacle), polygon, settings, index)) result = false;
    }
    // Counts refused outlines too, so the number in a name stays the outline's place in the layer.
    ++index;
  }
  return result;
}

// Returns the first reason found, in the order level, display type, z offset, thickness. Save puts
// the text into its own message, so it has no full stop.
std::wstring CCADImportDLG::RefusalOf(const CADLayerImportSettings& settings) const {
  const auto number = [](uint32_t n) { return std::to_wstring(n); };
  const auto value = [](double v) { return ZUtils::Utf8ToWide(AttrText::FormatDouble(v)); };
  // The objects would have no level or display type: a network that holds
  // them cannot be saved and read back.
  if (!network_.GetManager<CLevel>().GetNoThrow(settings.level))
    return L"layer " + settings.layer + L": there is no level " + number(settings.level);
  if (!network_.GetManager<CDisplayType>().GetNoThrow(settings.displayType))
    return L"layer " + settings.layer + L": there is no display type " + number(settings.displayType);
  if (!std::isfinite(settings.zOffset) || std::abs(settings.zOffset) > kMaxHeightM)
    return L"layer " + settings.layer + L": the z offset must lie between -" + value(kMaxHeightM) + L" and " +
           value(kMaxHeightM) + L" m, got " + value(settings.zOffset);
  // NaN compares false with both bounds and would slip through them, hence the separate test for a
  // finite number. The bounds themselves are allowed, so a thickness of 0 passes.
  if (!std::isfinite(settings.thickness) || settings.thickness < 0.0 || settings.thickness > kMaxHeightM)
    return L"layer " + settings.layer + L": the thickness must lie between 0 and " + value(kMaxHeightM) + L" m, got " +
           value(settings.thickness);
  return {};
}

int CCADImportDLG::Save(uint32_t) {
  // Refused as a whole before anything is made.
  for (const CADLayerImportSettings& s : settings_) {
    if (const std::wstring refusal = RefusalOf(s); !refusal.empty()) {
      LogError(L"The CAD import is refused: %s.", refusal);
      return 1;
    }
  }
  std::vector<std::wstring> layers;
  for (const CADLayerImportSettings& s : settings_) layers.push_back(s.layer);
  // Opened only after all settings have passed. Leaving the function without Commit takes back
  // what the layers before a failure had inserted.
  CScopedTransaction transaction(
      network_.GetCommandProcessor(),
      ZUtils::WideToUtf8(ZMessaging::Message1<std::wstring>(true, L"Import data from CAD file (%s)",
                                                             ZUtils::FilePath(fileName_).GetFileNameWithExtension())
                             .Get()));
  importer_.ImportLayers(layers);
  bool ok = true;
  for (const CADLayerImportSettings& s : settings_) {
    if (!ok) break;
    const auto found = importer_.Polygons().find(s.layer);
    // The importer lists only layers in which it found a closed outline. A chosen layer without
    // one is skipped and does not make the import fail.
    if (found != importer_.Polygons().end() && !found->second.empty()) ok = CreateLayerObjects(found->second, s);
  }
  if (ok) transaction.Commit();
  return ok ? 0 : 1;
}

}  // namespace ZUI
