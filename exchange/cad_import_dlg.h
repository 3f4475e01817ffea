#pragma once
// The CAD import: the user picks a drawing, chooses which of its layers to
// import and, per layer, whether its closed outlines become pedestrian areas
// or obstacles, on which level, with which display type, how far above the
// level and how thick (areas) or high (obstacles). CCADImportDLG is the
// parameter object of the import dialog: the dialog reads its lists, fills
// its import settings and calls Save, which creates the objects, each as an
// undoable insert, all in one transaction that is kept only when every
// insert succeeded.
//
// Objects are numbered from the highest number of their kind plus 1 and
// named "Layer <name>: <n>" by their place in the layer; outlines are made
// counter-clockwise and keep the drawing's coordinates.

#include "core/zui_base.h"
#include "exchange/cad_importer.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

class CNetwork;
class CPedestrianArea;
class CPedestrianObstacle;

namespace ZUI {

class CCADImportDLG;

enum PedAreaTypeT : uint32_t { PedAreaTypePedestrianArea = 1, PedAreaTypePedestrianObstacle = 2 };

struct CADLayerImportSettings {
  PedAreaTypeT type = PedAreaTypePedestrianArea;
  std::wstring layer;
  uint32_t displayType = 0;
  uint32_t level = 0;
  double zOffset = 0.0;    // m above the level
  double thickness = 0.0;  // m: an area's thickness, an obstacle's height
};

// The import dialog: shows the object and fills its import settings, then
// calls its Save when the user confirms.
using CADImportDialog = std::function<void(CCADImportDLG&)>;
// The file dialog: the chosen drawing, empty when cancelled.
using CADFileChooser = std::function<std::wstring()>;

class CCADImportDLG : public CZUIBase {
 public:
  explicit CCADImportDLG(CNetwork& network);

  void Read(uint32_t) override;
  // Runs the import; 0 on success, 1 when a layer's settings are refused or
  // an insert failed (nothing is kept, the reason is logged).
  int Save(uint32_t) override;
  int DeleteItem(uint32_t) override;
  void New() override;
  void Copy(uint32_t) override;

  // The import command for the drawing `file` (empty: the file dialog was
  // cancelled). Always true; what went wrong is logged.
  bool Execute(const std::wstring& file, const CADImportDialog& dialog);
  // The same with the file dialog, which is shown only when the network
  // has a level and a display type to put the objects on.
  bool Execute(const CADFileChooser& chooseFile, const CADImportDialog& dialog);

  const std::wstring& GetFileName() const { return fileName_; }
  // "1|<type name of areas>", "2|<type name of obstacles>".
  std::vector<std::wstring> GetObjectTypes() const;
  // One row per layer: "1|false|<layer>|1|<display type>|<level>|0.00|0.00".
  std::vector<std::wstring> GetLayerRows() const;
  std::list<CADLayerImportSettings>& GetImportSettings() { return settings_; }
  CNetwork& GetNetwork() { return network_; }
  // The numbers of the network's first level and display type.
  uint32_t GetDefaultLevel() const { return defaultLevel_; }
  uint32_t GetDefaultDisplayType() const { return defaultDisplayType_; }
  zolvan::exchange::CCADImporter& GetImporter() { return importer_; }

  bool CreateLayerObjects(const std::vector<zolvan::exchange::CadPolyline>& polygons,
                          const CADLayerImportSettings& settings);
  // Why objects made with `settings` could not be kept: a level or display
  // type the network does not have, a z offset or thickness that is not a
  // finite number within the coordinates the network holds (a negative
  // thickness). Empty when they can.
  std::wstring RefusalOf(const CADLayerImportSettings& settings) const;

 private:
  void invalidCall(const char* signature) const;

  std::wstring fileName_;
  zolvan::exchange::CCADImporter importer_;
  std::list<CADLayerImportSettings> settings_;
  uint32_t defaultLevel_ = 0;
  uint32_t defaultDisplayType_ = 0;
  CNetwork& network_;
};

}  // namespace ZUI
