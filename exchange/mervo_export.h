#pragma once
// The export of the network to the planning product: the net file (nodes of
// the network; links, turns and connectors from the node graph of the
// dynamic assignment), and either one route-import file per evaluation
// interval with the assignment's routes (mode 2) or one matrix file per
// group of vehicle types with its demand (mode 3); the interactive export
// then lets the planning product's converter build a version file from
// them. One task, MervoExportHandler, prepares, checks and writes.
//
// Files, in the folder of the chosen path and named after it (base):
//   base.net                    the net file
//   base 0001-0900.rim          routes of the interval from 1 to 900 s
//   base_001.mtx                demand of vehicle-type set 1
//   base.ver                    the version file (the converter's)
// Interval texts are padded with zeros to the digits of the simulation
// period; set codes to three digits.

#include "exchange/edge_speed.h"
#include "exchange/mervo_export_matrix.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/ui/async_task.h"
#include "platform/zutils/file_path.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CNetwork;
class CNetworkBase;
class CNode;
class CZone;
class CWorldPoint;
struct TLink;
struct TWeg;

namespace zolvan::assignment {
class CDynamicAssignmentDynamicDataHandlerImpl;
struct PathSets;
}  // namespace zolvan::assignment

namespace zolvan::exchange {

class CMervoLinks;
class ExportTextFile;

// The highest node number the planning product takes.
inline constexpr uint32_t kMaxMervoNodeNumber = 2147483647u;
inline constexpr int32_t kMervoModeRoutes = 2;
inline constexpr int32_t kMervoModeDemand = 3;

using ZoneNodePairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Node numbers of the export: a number up to the limit stays; a larger one
// gets the next number from 1 up that no node of the network has, the same
// one wherever it is written.
class MervoNodeNumbering {
 public:
  explicit MervoNodeNumbering(const CNetworkBase& network) : network_(network) {}
  uint32_t GetNumber(uint32_t networkNumber);
  // "[MERVO Export] ZOLVAN node %lu => MERVO node %lu." per renumbered node.
  void LogRenumbered() const;
  const std::map<uint32_t, uint32_t>& Renumbered() const { return renumbered_; }

 private:
  const CNetworkBase& network_;
  uint32_t last_ = 0;
  std::map<uint32_t, uint32_t> renumbered_;
};

// The largest number of a node of the dynamic assignment; 0 when none.
uint32_t GetMaxDTANodeNumber(const CNetworkBase& network);
// The planning product's position of a node: the centroid of its polygon.
CWorldPoint MervoNodePosition(const CNode& node);

// Checks before an export. The node-graph check lists every pair of nodes
// joined by more than one open edge and every edge back to its own node;
// the connector check every connector node whose edges do not all lead to
// lots of its zone. "AndAsk": asks whether to export anyway, or, with
// `automatic`, logs the finding and goes on.
bool CheckDTANodesEdges(const CNetworkBase& network);
bool CheckDTANodesEdgesAndAsk(const CNetworkBase& network, bool automatic);
bool CheckZoneConnectorNodes(const ZoneNodePairs& destinations, const ZoneNodePairs& origins,
                             const CNetworkBase& network);
bool CheckZoneConnectorNodesAndAsk(const ZoneNodePairs& destinations, const ZoneNodePairs& origins,
                                   const CNetworkBase& network, bool automatic);

// The points of an edge for the planning product: with `withEndNodes` the
// from node's position first and the to node's last.
std::vector<CWorldPoint> Edge_GetMervoLinkPoly(const CNetworkBase& network, const TLink& edge, bool withEndNodes);
// Name of a zone: its parking lots ("Parking lot 3, 4").
std::wstring MervoZoneName(const CNetworkBase& network, const CZone& zone);

class MervoExportHandler : public AsyncTask {
 public:
  // `paths` reads the assignment's path file for a route export; null: no
  // routes can be exported.
  MervoExportHandler(CNetwork& network, int32_t mode, bool createVersionFile, bool automatic,
                     const ZUtils::FilePath& path, assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths);
  ~MervoExportHandler() override;

  int Run() override;
  bool IsReady() const { return ready_; }
  void SetMatrixFactor(double factor) { matrixFactor_ = factor; }
  void GetMatrixFiles(std::map<std::wstring, std::wstring>& files) const;
  bool ExportsRoutes() const { return exportRoutes_; }
  const std::vector<TFahrzeugtypmenge>& VehicleTypeSets() const { return sets_; }
  bool DistinguishesVehicleTypes() const { return distinguish_; }
  MervoNodeNumbering& NodeNumbering() { return numbering_; }

  // Texts of the files.
  static std::wstring FormatSetCode(uint32_t number);
  std::wstring FormatIntervalTime(int32_t seconds) const;
  std::wstring IntervalDemandSegmentName(int32_t from, int32_t to) const;
  std::wstring VehicleTypeSetName(const TFahrzeugtypmenge& set) const;
  std::wstring NetFileName() const;
  std::wstring MatrixFileName(uint32_t setNumber) const;
  std::vector<std::wstring> GetRimFileNames() const;
  std::vector<std::wstring> GetIntervalDemandSegmentCodes() const;

  // The steps, in the order Run takes them.
  bool WriteMervoNetworkFile();
  bool WriteMervoRimFiles();
  bool ExportMatrices();
  void DoMervoComRouteImport();
  void CreateMervoVersionFromMatrices();
  // A route line of path `path` from zone `a` to zone `b`; false when none
  // was written.
  bool WriteRimRoute(ExportTextFile& file, uint32_t a, uint32_t b, const TWeg* path, double volume);
  std::wstring TurnTSysSet(uint32_t node, uint32_t from, uint32_t to) const;
  bool GetOpenVehicleTypeSets(const std::vector<TLink*>& edges, std::set<uint32_t>& sets) const;

 private:
  bool prepare();
  bool createVehicleTypeSets();
  void closeEdgesForAllSets();
  void checkRouteExport();
  void buildMatrixGroups();
  bool collectConnectors();
  bool writeRimFile(const std::wstring& name, uint32_t intervalCount, uint32_t index, uint32_t& routes);
  // (start, end) in whole simulation seconds of every evaluation interval.
  std::vector<std::pair<int32_t, int32_t>> intervals() const;

  CNetwork& network_;
  int32_t mode_;
  bool createVersionFile_;
  bool automatic_;
  ZUtils::FilePath path_;
  assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths_;
  bool ready_ = false;
  bool exportMatrices_ = false;
  double matrixFactor_ = 1.0;
  MervoMatrixGroups matrixGroups_;
  bool exportRoutes_ = false;
  uint32_t intervalCount_ = 0;
  MervoNodeNumbering numbering_;
  std::wstring allTSys_;
  std::vector<uint32_t> demandTypes_;
  std::vector<TFahrzeugtypmenge> sets_;
  bool distinguish_ = false;
  ZoneNodePairs originConnectors_;
  ZoneNodePairs destinationConnectors_;
  // Edges this export closed for all its sets; opened again when it ends,
  // so that the graph a later run uses keeps nothing of the export.
  std::vector<TLink*> closedByExport_;
};

// The export dialog: shows `text` (the export time interval), sets
// `routes` (routes rather than demand) and `path` (the chosen file); false
// when cancelled.
using MervoExportDialog = std::function<bool(const std::wstring& text, bool& routes, std::wstring& path)>;

// Why the assignment's routes cannot be exported (no parking lot or zone,
// no path or cost file, the cost file's intervals unreadable), as the
// untranslated note; empty when they can. Reads the cost file, so the node
// graph of the dynamic assignment must be initialised.
std::wstring RouteExportRefusal(CNetwork& network);

// The interactive export: dialog, questions, the task, a version file. True
// when the export ran and succeeded (a failed version file is only logged).
// A route export that cannot export routes writes the network alone, with
// the reason as a note; with `routeRefusal` given it is refused instead,
// before anything is written, and the reason (translated) is stored there.
// Once it has built its node graph, the export ends with the reset command
// ("ResetNodeEdgeStructure"): the graph, the paths read into it and the
// costs set on its edges go, whatever the outcome.
bool ExportToMervo(CNetwork& network, const MervoExportDialog& dialog,
                   assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths, std::wstring* routeRefusal = nullptr);
// The unattended export of the demand for the assignment start solution:
// no questions, no version file, metric units; `matrices` receives the
// matrix files by demand-segment code.
bool ExportMervoNetworkForAssignment(CNetwork& network, const std::wstring& netFileName,
                                     std::map<std::wstring, std::wstring>& matrices, double factor);
// The number of vehicle-type sets an export of the current demands builds.
uint32_t CountMervoVehicleTypeSets(const CNetworkBase& network);

}  // namespace zolvan::exchange

namespace zolvan::exchange {

// The full name of a file the network names (`name`, possibly relative):
// relative names are joined to the folder of the network's file, so that
// nothing here depends on the working folder. Empty for an empty name.
std::wstring FileBesideNetwork(const CNetworkBase& network, const std::wstring& name);

}  // namespace zolvan::exchange
