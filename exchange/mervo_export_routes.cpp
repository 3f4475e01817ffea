// The traffic of an export to the planning product: in mode 2 the routes of
// the dynamic assignment, one route-import file per evaluation interval:
//
//   $ORVANE
//   $ROUTENIMPORT
//   $VERSION 1
//   3;8;12.500;12;15;20;-1     origin zone; destination zone; volume; nodes; -1
//
// (a route's nodes are the from node of its first edge between nodes and
// the to node of each such edge; turns are left out); in mode 3 the demand
// matrices; and the converter's version file made from them.

#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "core/message.h"
#include "core/message_log.h"
#include "exchange/export_text_file.h"
#include "exchange/mervo_com.h"
#include "exchange/mervo_export.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/zone.h"
#include "platform/zutils/post_assert.h"

#include <cmath>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "MervoExport";
// Shared by both converter calls below, which need the net file on disk before they start.
constexpr const wchar_t* kNetFileMissing = L"Cannot create MERVO version file (MERVO network file not found).";

// The converter's reason without its final full stop, for a message that
// puts it in brackets: the reason itself is what a headless user reads.
std::wstring withoutFinalStop(std::wstring reason) {
  while (!reason.empty() && (reason.back() == L'.' || reason.back() == L' ')) reason.pop_back();
  return reason;
}

}  // namespace

// Returns the first obstacle found, or an empty text when the routes can go out. The tests build
// on each other: parking lots and zones, then the path file, then the cost file, and last the
// reading of the costs.
std::wstring RouteExportRefusal(CNetwork& network) {
  if (network.GetManager<CParkingLot>().Size() == 0) return L"Routen werden nicht exportiert: keine Parkplätze vorhanden!";
  if (network.GetManager<CZone>().Size() == 0) return L"Routen werden nicht exportiert: keine Bezirke vorhanden!";
  const CDynamicAssignment& assignment = network.GetDynamicAssignment();
  if (assignment.GetPathFileName().IsEmpty()) return L"Routen werden nicht exportiert: keine Wegedatei angegeben!";
  // Only the file name of the setting is used and looked up beside the network, so a folder given
  // in the setting has no effect.
  if (!ZUtils::FileExists(FileBesideNetwork(network, assignment.GetPathFileName().GetFilename())))
    return L"Routen werden nicht exportiert: Wegedatei existiert nicht!";
  if (assignment.GetCostFileName().IsEmpty()) return L"Routen werden nicht exportiert: keine Bewertungsdatei angegeben!";
  if (!ZUtils::FileExists(FileBesideNetwork(network, assignment.GetCostFileName().GetFilename())))
    return L"Routen werden nicht exportiert: Bewertungsdatei existiert nicht!";
  // This reads the costs and does not merely test for them, so it is the most expensive check and
  // comes after the plain file tests.
  if (!assignment::BewertungsDateiLeseBewertungen(network, {}, 0))
    return L"Routen werden nicht exportiert: Zeitintervalle konnten nicht bestimmt werden!";
  return {};
}

// Settles exportRoutes_, on which the cost columns, the route file names, the segment codes and
// the route import depend. It is cleared first so that a value from an earlier run cannot survive.
// A refusal is logged as a note and does not stop the rest of the export.
void MervoExportHandler::checkRouteExport() {
  exportRoutes_ = false;
  if (mode_ != kMervoModeRoutes) return;
  if (const std::wstring refusal = RouteExportRefusal(network_); !refusal.empty()) {
    LogNote(refusal);
    return;
  }
  exportRoutes_ = true;
}

std::wstring MervoExportHandler::MatrixFileName(uint32_t setNumber) const {
  return path_.GetFullPath(true) + path_.GetFileName() + L"_" + FormatSetCode(setNumber) + L".mtx";
}

// All or nothing: the groups are filled only if there is at least one demand and the matrix file
// of each demand exists. With two of three files present the groups stay empty, yet
// exportMatrices_ remains true, as it reflects the mode alone.
void MervoExportHandler::buildMatrixGroups() {
  matrixGroups_.clear();
  exportMatrices_ = mode_ == kMervoModeDemand;
  if (!exportMatrices_) return;
  std::size_t demands = 0;
  std::size_t present = 0;
  for (const CDynAssignDemand& demand : network_.GetManager<CDynAssignDemand>()) {
    ++demands;
    const std::wstring file = FileBesideNetwork(network_, demand.GetMatrixFile().GetFilename());
    if (ZUtils::FileExists(file)) {
      ++present;
    } else {
      // The loop goes on after a missing file, so that one run names all of them.
      LogWarning(L"Die Matrixdatei %s existiert nicht.", file);
    }
  }
  if (demands == 0) LogWarning(L"Keine Matrizen angegeben.");
  // The test for zero is needed on its own, because with no demands the two counts would be equal.
  if (demands == 0 || present != demands) return;
  // Keyed by the set code, which is also the demand segment code in the net file, so a matrix
  // finds its segment.
  for (const TFahrzeugtypmenge& set : sets_)
    matrixGroups_[FormatSetCode(set.number)] = {{set.vehicleTypes.begin(), set.vehicleTypes.end()},
                                                MatrixFileName(set.number)};
}

bool MervoExportHandler::ExportMatrices() { return InternalExportMervoMatrices(network_, matrixGroups_, matrixFactor_); }

// One name per interval in the order of intervals(), or none without route export. With base name
// Net, a period of 3600 and the interval 0 to 900 the file is "Net 0001-0900.rim".
std::vector<std::wstring> MervoExportHandler::GetRimFileNames() const {
  std::vector<std::wstring> names;
  if (!exportRoutes_) return names;
  for (const auto& [s, e] : intervals())
    names.push_back(path_.GetFullPath(true) + path_.GetFileName() + L" " + FormatIntervalTime(s + 1) + L"-" +
                    FormatIntervalTime(e) + L".rim");
  return names;
}

// The codes have to be formed exactly as WriteMervoNetworkFile forms the demand segments in route
// mode, from the second after the interval's start. The route import pairs them with the file
// names by position.
std::vector<std::wstring> MervoExportHandler::GetIntervalDemandSegmentCodes() const {
  std::vector<std::wstring> codes;
  if (!exportRoutes_) return codes;
  for (const auto& [s, e] : intervals()) codes.push_back(FormatIntervalTime(s + 1));
  return codes;
}

// Needs exportRoutes_ to be set, as the name list is empty without it and the count check below
// fails. The first file that cannot be written ends the run; files finished before it stay on
// disk.
bool MervoExportHandler::WriteMervoRimFiles() {
  const std::vector<std::wstring> names = GetRimFileNames();
  if (names.size() != intervalCount_) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  const auto spans = intervals();
  for (std::size_t i = 0; i < names.size() && i < spans.size(); ++i) {
    uint32_t routes = 0;
    if (!writeRimFile(names[i], intervalCount_, static_cast<uint32_t>(i), routes)) return false;
    // An interval without routes still gets its file, holding just the header lines, and is
    // reported as a note, not as a failure.
    if (routes == 0) LogNote(L"Zeitintervall %d-%d: keine  Routen exportiert!", spans[i].first + 1, spans[i].second);
  }
  return true;
}

// Writes the file of one interval: the paths between parking lots are the same for all intervals,
// and `index` picks the volume. `intervalCount` is the number of records a path must have, and
// `routes` returns how many lines were written.
bool MervoExportHandler::writeRimFile(const std::wstring& name, uint32_t intervalCount, uint32_t index,
                                      uint32_t& routes) {
  routes = 0;
  ExportTextFile file;
  if (!file.Open(name)) {
    LogError(L"Fehler beim Öffnen der Datei\n\"%s\"!", name);
    return false;
  }
  file.Printf("$ORVANE\n$ROUTENIMPORT\n$VERSION 1\n");
  const assignment::PathSets& sets = assignment::RunPathSets();
  for (const CParkingLot& origin : network_.GetManager<CParkingLot>()) {
    const assignment::CParkingLotPathDynamicData* data = sets.FindLot(origin.GetNo());
    // A parking lot without path data has no routes to offer and is passed over.
    if (!data) continue;
    for (const assignment::TParkpZiel& destination : data->destinations) {
      // Skips destinations without a lot and paths that lead back to the lot they started from.
      if (!destination.lot || destination.lot == &origin) continue;
      for (const auto& path : destination.paths) {
        // Checked before the volume is read, so `index` stays within the records. A path with too
        // few of them ends the export, because its volumes could no longer be matched to
        // intervals.
        if (path->intervals.size() < intervalCount) {
          LogError(L"Export nach NTQ Mervo abgebrochen: Zeitintervalle in Wegedatei und Bewertungsdatei "
                   L"unterschiedlich?");
          return false;
        }
        const double volume = path->intervals[index].volume;
        // The count rises only for lines really written: WriteRimRoute also turns down paths
        // between two lots of the same zone.
        if (volume > 0.0 &&
            WriteRimRoute(file, origin.GetZoneKey(), destination.lot->GetZoneKey(), path.get(), volume))
          ++routes;
      }
    }
  }
  if (!file.Close()) {
    LogError(L"Fehler beim Öffnen der Datei\n\"%s\"!", name);
    return false;
  }
  return true;
}

// Writes one route line and tells whether it did. With unchanged node numbers, a path of the edges
// 12 to 15, a turn at 15 and 15 to 20 yields the nodes 12;15;20: the first edge gives both its
// nodes, the turn none, the last its to node.
bool MervoExportHandler::WriteRimRoute(ExportTextFile& file, uint32_t a, uint32_t b, const TWeg* path, double volume) {
  // Written as a negated comparison so that a volume that is not a number is refused too.
  if (!(volume > 0.0) || !path || !path->edges || a == b) return false;
  bool written = false;
  for (const TListeLinks* e = path->edges; e != nullptr; e = e->next) {
    const TLink* edge = e->pathLink;
    if (!edge || edge->fromNode == edge->toNode) continue;
    // The start of the line waits for the first edge between two nodes. A path made of turns alone
    // therefore leaves no trace in the file, not even an unfinished line.
    if (!written) {
      file.Printf("%lu;%lu;%.3f;%lu", static_cast<unsigned long>(a), static_cast<unsigned long>(b), volume,
                  static_cast<unsigned long>(numbering_.GetNumber(edge->fromNode)));
      written = true;
    }
    file.Printf(";%lu", static_cast<unsigned long>(numbering_.GetNumber(edge->toNode)));
  }
  if (written) file.Printf(";-1\n");
  return written;
}

// Hands the net file and the route files to the converter. It relies on files already on disk, so
// the net file and the route files have to be written before. Problems are logged and not
// returned.
void MervoExportHandler::DoMervoComRouteImport() {
  if (!exportRoutes_) return;
  const std::wstring netFile = NetFileName();
  if (!ZUtils::FileExists(netFile)) {
    LogError(kNetFileMissing);
    return;
  }
  const std::vector<std::wstring> names = GetRimFileNames();
  const std::vector<std::wstring> codes = GetIntervalDemandSegmentCodes();
  if (names.size() != intervalCount_ || codes.size() != intervalCount_)
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  MervoCom::MervoRouteImportList list;
  std::size_t existing = 0;
  for (std::size_t i = 0; i < names.size() && i < codes.size(); ++i) {
    const bool exists = ZUtils::FileExists(names[i]);
    // A missing file keeps its place with an empty name, so the list still holds the demand
    // segment code of that interval.
    list.emplace_back(codes[i], exists ? names[i] : std::wstring());
    existing += exists ? 1 : 0;
  }
  // One existing route file is enough to go on; the import is given up only when there is none.
  if (list.empty() || existing == 0) {
    LogError(L"Cannot create MERVO version file (MERVO route import files not found).");
    return;
  }
  const std::wstring result = MervoCom::ImportRoutes(netFile, list);
  // An empty text from the converter means success; anything else is the reason for the failure.
  if (result.empty()) return;
  LogSystem(L"[MERVO Converter] %s.", result);
  LogError(L"Failed to create Mervo version file (%s).", withoutFinalStop(result));
}

// The counterpart of the route import for demand matrices: the net file must exist, and
// GetMatrixFiles supplies the matrices to be joined with it. As there, an empty result means
// success and a failure is only logged.
void MervoExportHandler::CreateMervoVersionFromMatrices() {
  const std::wstring netFile = NetFileName();
  if (!ZUtils::FileExists(netFile)) {
    LogError(kNetFileMissing);
    return;
  }
  std::map<std::wstring, std::wstring> matrices;
  GetMatrixFiles(matrices);
  const std::wstring result = MervoCom::CreateMervoVersion(netFile, matrices);
  if (result.empty()) return;
  LogSystem(L"[MERVO Converter] %s.", result);
  LogError(L"Failed to create MERVO version file (%s).", withoutFinalStop(result));
}

}  // namespace zolvan::exchange
