/*
 * Exports the network for the planning product, either at a user's request with a dialog and
 * questions or unattended for an assignment start solution. Both entries build a
 * MervoExportHandler, whose constructor does the preparation, and then run it as a task that
 * checks, writes the files and, if asked, has a version file made. The preparation builds the node
 * graph first, because the vehicle-type sets, closed edges, intervals and paths that follow are
 * applied to it or read into it. The graph is shared with the rest of the program, so the handler
 * undoes its edge closures when it is destroyed, and the interactive entry afterwards resets the
 * whole graph.
 */
#include "exchange/mervo_export.h"

#include "assignment/assignment.h"
#include "assignment/dynamic_data_handler.h"
#include "assignment/path_sets.h"
#include "core/message.h"
#include "core/message_log.h"
#include "demand/matrix.h"
#include "assignment/parking_lot_paths.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dta_time_intervals_iterator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_reset_cmd.h"
#include "platform/zutils/meta_filename.h"
#include "simdata/sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace zolvan::exchange {
namespace {

// What the export task does to the network, as the task runner knows it.
constexpr uint32_t kExportTaskKind = 2;
// Run returns these values, and both entry functions compare the task's result with
// kTaskSucceeded.
constexpr int kTaskSucceeded = 0;
constexpr int kTaskFailed = 1;
constexpr uint32_t kProgressTotal = 100;
// The progress stages are positions out of kProgressTotal and must rise in the order in which Run
// reports them.
constexpr uint32_t kProgressChecks = 0;
constexpr uint32_t kProgressWriting = 10;
constexpr uint32_t kProgressVersion = 30;
constexpr const wchar_t* kNoFileName =
    L"Export nach NTQ Mervo nicht möglich: kein Dateiname für NTQ Mervo-Netzdatei angegeben.";
constexpr const wchar_t* kGraphFailed =
    L"Export nach NTQ Mervo nicht möglich: Fehler beim Initialisieren der Knotenstruktur!";

bool hasDTANode(const CNetworkBase& network) {
  for (const CNode& node : network.GetManager<CNode>())
    if (node.useForDynAssign) return true;
  return false;
}

std::wstring title() { return Translator::GetTranslated(std::wstring(L"Mervo Export")); }

// The graph the export built, the paths it read into it and the values it
// set on its edges are the export's own: later node evaluations and
// assignment runs build from the network again. The reset changes nothing
// the network file holds, so the network does not count as changed by it.
void resetNodeEdgeStructure(CNetwork& network) {
  CCommandProcessor& processor = network.GetCommandProcessor();
  // Must be read before the command runs, so that the value put back afterwards is the one from
  // before the reset.
  const uint64_t state = processor.GetState();
  processor.DoCommand(std::make_unique<CNodeGraphResetCmd>(network, true, true), "ResetNodeEdgeStructure");
  processor.SetState(state);
}

}  // namespace

// Numbers are handed out on first request and remembered, so repeated requests for one node agree.
// With nodes 1, 2, 4, 3000000000 and 3000000001 in the network, 3000000000 becomes 3 and
// 3000000001 becomes 5, because 4 is taken.
uint32_t MervoNodeNumbering::GetNumber(uint32_t networkNumber) {
  if (networkNumber <= kMaxMervoNodeNumber) return networkNumber;
  const auto found = renumbered_.find(networkNumber);
  if (found != renumbered_.end()) return found->second;
  // The search resumes after the last number given, so two renumbered nodes cannot share one. It
  // tests against the network's current nodes, so none may be added while the numbering is in use.
  uint32_t number = last_ + 1;
  while (network_.GetManager<CNode>().GetNoThrow(number) != nullptr) ++number;
  last_ = number;
  renumbered_[networkNumber] = number;
  return number;
}

// Lists only nodes that GetNumber has already been asked for, in ascending network number; Run
// therefore calls it after the writing steps.
void MervoNodeNumbering::LogRenumbered() const {
  for (const auto& [networkNumber, exportNumber] : renumbered_)
    LogSystemForObject(CNetObjectKey(kNetObjectTypeNode, {networkNumber}),
                       L"[MERVO Export] ZOLVAN node %lu => MERVO node %lu.", static_cast<unsigned long>(networkNumber),
                       static_cast<unsigned long>(exportNumber));
}

// Uses the shoelace formula. An empty polygon gives a default point, and the direction in which
// the points run does not matter, because the sign of the area cancels in the division.
CWorldPoint MervoNodePosition(const CNode& node) {
  const std::vector<CWorldPoint>& p = node.polygon;
  if (p.empty()) return {};
  double area = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const CWorldPoint& a = p[i];
    // The modulo joins the last point back to the first, so the polygon need not repeat its
    // starting point.
    const CWorldPoint& b = p[(i + 1) % p.size()];
    const double cross = a.x * b.y - b.x * a.y;
    area += cross;
    cx += (a.x + b.x) * cross;
    cy += (a.y + b.y) * cross;
  }
  // The sum is twice the signed area, so the usual divisor of six areas becomes 3 * area. The
  // square (0,0), (2,0), (2,2), (0,2) gives area 8 and cx 24, hence x = 24 / 24 = 1. The threshold
  // keeps points on one line from causing a division by nearly zero.
  if (std::fabs(area) > 1e-12) return {cx / (3.0 * area), cy / (3.0 * area)};
  // A degenerate polygon: the mean of its points.
  CWorldPoint mean;
  for (const CWorldPoint& q : p) mean = mean + CWorldPoint(q.x, q.y);
  return mean / static_cast<double>(p.size());
}

// Only zone connectors and abstract parking lots count; a zone without either gets an empty name.
std::wstring MervoZoneName(const CNetworkBase& network, const CZone& zone) {
  constexpr std::size_t kMaxNameLength = 200;
  std::vector<uint32_t> lots;
  for (const CParkingLot& lot : network.GetManager<CParkingLot>())
    if (lot.GetZoneKey() == zone.GetNo() &&
        (lot.GetType() == ParkingLotTypeZoneConnector || lot.GetType() == ParkingLotTypeAbstractParkingLot))
      lots.push_back(lot.GetNo());
  // Sorting makes the name independent of the order in which the network holds its lots.
  std::sort(lots.begin(), lots.end());
  std::wstring name;
  for (const uint32_t number : lots) {
    // The length is tested before a lot is added, so the name can pass the limit by one entry plus
    // the ellipsis. The ellipsis appears only when at least one more lot is left out.
    if (name.size() > kMaxNameLength) {
      name += L", ...";
      break;
    }
    name += ZMessaging::Message1<unsigned long>(true, name.empty() ? L"Parking lot %lu" : L", %lu",
                                                static_cast<unsigned long>(number))
                .Get();
  }
  return name;
}

MervoExportHandler::MervoExportHandler(CNetwork& network, int32_t mode, bool createVersionFile, bool automatic,
                                       const ZUtils::FilePath& path,
                                       assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths)
    : AsyncTask(kExportTaskKind),
      network_(network),
      mode_(mode),
      createVersionFile_(createVersionFile),
      automatic_(automatic),
      path_(path),
      paths_(paths),
      numbering_(network) {
  // Preparation comes last, when every member has its initial value. A failure is kept in ready_
  // rather than thrown, and Run then returns at once.
  ready_ = prepare();
}

MervoExportHandler::~MervoExportHandler() {
  // Only edges that were open before are in this list, so writing 0 restores their former state.
  // The pointers lead into the node graph, so the handler must be destroyed before that graph is
  // reset or rebuilt.
  for (TLink* edge : closedByExport_) edge->closed = 0;
  FahrzeugtypmengenFreigeben();
}

// The order matters: the graph must exist before edges are closed in it, the vehicle-type sets
// decide which edges close, and the interval count is needed before paths are read.
bool MervoExportHandler::prepare() {
  if (path_.IsEmpty()) {
    LogError(kNoFileName);
    return false;
  }
  if (!hasDTANode(network_)) {
    LogError(L"Export nach NTQ Mervo nicht möglich: keine Knoten für dyn. Umlegung definiert.");
    return false;
  }
  // Only a note here, since larger numbers are replaced through numbering_; the unattended export
  // refuses such a network before it creates a handler.
  if (GetMaxDTANodeNumber(network_) > kMaxMervoNodeNumber)
    LogNote(L"Max. erlaubte Knotennummer in MERVO ist %lu, ZOLVAN-Knoten mit größerer Nummer werden umnummeriert.",
            static_cast<unsigned long>(kMaxMervoNodeNumber));
  CProgress progress;
  NodeGraph::InitializeDTANodeEdges(network_, &progress, false);
  if (!NodeGraph::GetGraphIsValid(network_, EdgeTypeDynamicAssignment)) {
    LogError(kGraphFailed);
    return false;
  }
  if (!createVehicleTypeSets()) return false;
  closeEdgesForAllSets();
  intervalCount_ = static_cast<uint32_t>(intervals().size());
  checkRouteExport();
  buildMatrixGroups();
  if (exportRoutes_) {
    // Stays false without a path reader, so a route export that gets this far with no reader fails
    // instead of writing no routes.
    bool read = false;
    if (paths_) {
      assignment::PathSets& sets = assignment::RunPathSets();
      sets.settings.intervalCount = intervalCount_;
      // Set numbers serve as indexes, so the count must exceed the largest: numbers 0, 1 and 4
      // need 5. It is only ever raised, never lowered, and must be set before the path file is
      // read.
      for (const TFahrzeugtypmenge& set : AlleFahrzeugtypmengen())
        sets.settings.setCount = std::max(sets.settings.setCount, set.number + 1);
      read = paths_->ReadPathFile(progress, false);
    }
    if (!read) {
      LogError(L"Export nach NTQ Mervo nicht möglich: Fehler beim Lesen der Wegedatei.");
      return false;
    }
  }
  return true;
}

bool MervoExportHandler::createVehicleTypeSets() {
  ErzeugeFahrzeugtypmengen(network_);
  demandTypes_.clear();
  // A route export stops here, with sets_ empty and distinguish_ still false, so
  // closeEdgesForAllSets then does nothing.
  if (mode_ == kMervoModeRoutes) return true;
  // The set removes duplicates and leaves the vehicle types in ascending order.
  std::set<uint32_t> types;
  demand::CollectDynAssignVehicleTypes(network_, types);
  demandTypes_.assign(types.begin(), types.end());
  if (demandTypes_.empty()) {
    LogError(L"Export nach NTQ Mervo nicht möglich: Fahrzeugtypen können nicht bestimmt werden. Bitte stellen Sie "
             L"sicher, dass Matrizen für die Dynamische Umlegung definiert sind (unter %s -> %s).",
             Translator::GetTranslated(std::wstring(L"&Traffic")),
             Translator::GetTranslated(std::wstring(L"&Dynamic Assignment")));
    return false;
  }
  sets_ = ErzeugeFahrzeugtypmengenFuerMERVOExport(demandTypes_, distinguish_);
  if (sets_.empty()) {
    LogError(L"Export nach NTQ Mervo nicht möglich: Fehler beim Initialisieren der Fahrzeugtypmengen!");
    return false;
  }
  return true;
}

// Closes each open edge that is barred to every set of the demand's vehicle types. With sets 1 and
// 2, an edge closed for 1, 2 and 5 is closed outright, while one closed for 1 and 5 stays open.
void MervoExportHandler::closeEdgesForAllSets() {
  if (!distinguish_) return;
  std::set<uint32_t> setNumbers;
  for (const uint32_t type : demandTypes_) setNumbers.insert(FahrzeugmengeFztypNr(type));
  NodeGraph& graph = NodeGraph::ForNetwork(network_);
  for (const CNodeDynamicData& node : graph.GetNodes())
    for (const auto* list : {&node.firstList, &node.secondList})
      for (TLink* edge : *list) {
        // Skips edges closed beforehand, which the destructor must not open. An edge met a second
        // time through another list is also skipped, so it is recorded once.
        if (edge->closed) continue;
        // The binary search needs closedSets in ascending order. With no set numbers the test
        // would hold for every edge, but preparation has already failed if there are no demand
        // types.
        const bool all = std::all_of(setNumbers.begin(), setNumbers.end(), [&](uint32_t s) {
          return std::binary_search(edge->closedSets.begin(), edge->closedSets.end(), s);
        });
        if (!all) continue;
        edge->closed = 1;
        closedByExport_.push_back(edge);
      }
}

// Times lose their fraction towards zero, so 900.7 becomes 900. The size of this list is also the
// interval count used for reading paths.
std::vector<std::pair<int32_t, int32_t>> MervoExportHandler::intervals() const {
  std::vector<std::pair<int32_t, int32_t>> result;
  for (CDTATimeIntervalsIterator it(network_); it.IsValid(); it.Next())
    result.emplace_back(static_cast<int32_t>(std::trunc(it.GetStart())), static_cast<int32_t>(std::trunc(it.GetEnd())));
  return result;
}

// Works on its own PathSets, so the run-wide one filled during preparation stays untouched. Both
// lists are emptied first, so a failed or repeated call leaves no old pairs behind.
bool MervoExportHandler::collectConnectors() {
  originConnectors_.clear();
  destinationConnectors_.clear();
  CProgress progress;
  ZMessaging::MessageContext context;
  assignment::PathSets sets;
  if (!assignment::DynAssign_InitParkingLots(network_, sets, progress, context)) return false;
  demand::GetAllZoneConnectorNodes(network_, sets, NodeGraph::ForNetwork(network_), originConnectors_,
                                   destinationConnectors_);
  return true;
}

// The checks come before any writing, so a user who declines leaves no files from this run. A
// later failure returns at once, and files written up to then remain.
int MervoExportHandler::Run() {
  if (!ready_) return kTaskFailed;
  if (!CheckDTANodesEdgesAndAsk(network_, automatic_)) return kTaskFailed;
  Inform(kProgressTotal, kProgressChecks);
  if (!collectConnectors()) return kTaskFailed;
  // Destinations come first here but second in GetAllZoneConnectorNodes. Both lists have the same
  // type, so the compiler would not notice a swap.
  if (!CheckZoneConnectorNodesAndAsk(destinationConnectors_, originConnectors_, network_, automatic_))
    return kTaskFailed;
  Inform(kProgressTotal, kProgressWriting);
  Inform(Translator::GetTranslated(std::wstring(L"Writing Mervo network file...")));
  if (!WriteMervoNetworkFile()) return kTaskFailed;
  if (exportRoutes_ && !WriteMervoRimFiles()) return kTaskFailed;
  if (exportMatrices_ && !ExportMatrices()) return kTaskFailed;
  // Comes after the file-writing steps because the version is built from their files. Neither call
  // returns a result, so a failed version file leaves the task successful.
  if (createVersionFile_) {
    Inform(kProgressTotal, kProgressVersion);
    Inform(Translator::GetTranslated(std::wstring(L"Creating Mervo version file...")));
    if (mode_ == kMervoModeDemand) {
      CreateMervoVersionFromMatrices();
    } else {
      DoMervoComRouteImport();
    }
  }
  numbering_.LogRenumbered();
  return kTaskSucceeded;
}

// Adds to the caller's map or overwrites equal codes but does not clear it, so pass an empty map.
// The groups are built during preparation, so this works before Run.
void MervoExportHandler::GetMatrixFiles(std::map<std::wstring, std::wstring>& files) const {
  for (const auto& [code, group] : matrixGroups_) files[code] = group.second;
}

// Builds the sets just as a demand export does, only to count them, and ends with the same release
// call as the handler's destructor. Do not call it while a handler is alive, since both work on
// the same shared sets.
uint32_t CountMervoVehicleTypeSets(const CNetworkBase& network) {
  ErzeugeFahrzeugtypmengen(network);
  std::set<uint32_t> types;
  demand::CollectDynAssignVehicleTypes(static_cast<const CNetwork&>(network), types);
  bool distinguish = false;
  const auto sets = ErzeugeFahrzeugtypmengenFuerMERVOExport({types.begin(), types.end()}, distinguish);
  FahrzeugtypmengenFreigeben();
  return static_cast<uint32_t>(sets.size());
}

bool ExportToMervo(CNetwork& network, const MervoExportDialog& dialog,
                   assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths, std::wstring* routeRefusal) {
  if (!hasDTANode(network)) {
    LogError(L"Export nach NTQ Mervo nicht möglich: keine Knoten für dynamische Umlegung definiert.");
    return false;
  }
  bool succeeded = false;
  // Set once the export has built its graph, or failed on the way: then
  // what it built and read goes again at the end.
  bool reset = false;
  try {
    std::wstring path;
    const std::string input = network.GetLastFileName();
    // A network without a file name proposes an empty path; if the dialog leaves it empty, the
    // handler's preparation refuses the export.
    if (!input.empty()) {
      ZUtils::FilePath proposed(ZUtils::FileNameToWide(input));
      path = proposed.GetFullPath(true) + proposed.GetFileName() + L".ver";
    }
    const CSimulation& simulation = network.GetSimulation();
    // Fractions are rounded down and hours do not wrap at 24: 3661.9 s gives 01:01:01 and 90000 s
    // gives 25:00:00.
    const auto clock = [](double seconds) {
      const auto s = static_cast<long long>(std::floor(seconds));
      wchar_t text[32];
      std::swprintf(text, 32, L"%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
      return std::wstring(text);
    };
    const std::wstring start = clock(simulation.startTm);
    const std::wstring end = clock(simulation.startTm + simulation.simPeriod);
    const std::wstring text =
        ZMessaging::Message3<std::wstring, std::wstring, int>(
            true, L"Exportzeitintervall von %s bis %s (Startuhrzeit + Simulationsdauer %d s).", start, end,
            simulation.simPeriod)
            .Get();
    bool routes = false;
    // A missing dialog counts as cancelled. Nothing has been built yet, so leaving here needs no
    // reset.
    if (!dialog || !dialog(text, routes, path)) return false;
    const int32_t mode = routes ? kMervoModeRoutes : kMervoModeDemand;
    // Both questions warn that routes could not be imported later, which concerns a demand export
    // only; declining either one ends the export before the graph is built.
    if (mode == kMervoModeDemand) {
      const auto ask = [](const std::wstring& question) {
        return ZMessaging::PostAsk2(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Question,
                                    Translator::GetTranslated(std::wstring(L"&Export")),
                                    Translator::GetTranslated(std::wstring(L"&Abort")),
                                    ZMessaging::Message0(false, question));
      };
      if (GetMaxDTANodeNumber(network) > kMaxMervoNodeNumber &&
          !ask(ZMessaging::Message1<unsigned long>(
                   true,
                   L"Max. erlaubte Knotennummer in MERVO ist %lu, ZOLVAN-Netz enthält Knoten mit größerer Nummer. Dies "
                   L"führt dazu, dass MERVO-Routen nicht importiert werden können.\nTrotzdem exportieren?",
                   static_cast<unsigned long>(kMaxMervoNodeNumber))
                   .Get()))
        return false;
      const int32_t interval = network.GetDynamicAssignment().evalInt;
      // The first test also guards the modulo against a zero interval. A period of 3600 s with 900
      // s intervals passes silently, while 4000 s leaves 400 s over and asks.
      if (interval > 0 && simulation.simPeriod % interval != 0 &&
          !ask(ZMessaging::Message4<std::wstring, std::wstring, int, unsigned long>(
                   true,
                   L"Das Exportzeitintervall von %s bis %s (%d s) ist kein Vielfaches des Bewertungsintervalls der "
                   L"dynamischen Umlegung (%lu s). Dies führt dazu, dass MERVO-Routen nicht importiert werden "
                   L"können.\nTrotzdem exportieren?",
                   start, end, simulation.simPeriod, static_cast<unsigned long>(interval))
                   .Get()))
        return false;
    }
    CProgress progress;
    // The handler builds the graph again, but RouteExportRefusal needs one before the handler
    // exists.
    if (!NodeGraph::InitializeDTANodeEdges(network, &progress, false)) return false;
    if (!NodeGraph::GetGraphIsValid(network, EdgeTypeDynamicAssignment)) {
      LogError(kGraphFailed);
      return false;
    }
    reset = true;
    bool refused = false;
    // Without a place to store the reason, the handler is started anyway and settles the route
    // question during its own preparation.
    if (routeRefusal && mode == kMervoModeRoutes) {
      if (const std::wstring refusal = RouteExportRefusal(network); !refusal.empty()) {
        *routeRefusal = Translator::GetTranslated(refusal);
        refused = true;
      }
    }
    if (!refused) {
      // The handler lives only inside this block. Its destructor must reopen the closed edges
      // before the reset below discards the graph they belong to.
      MervoExportHandler task(network, mode, true, false, ZUtils::FilePath(path), paths);
      succeeded = RunAsyncTask(task, title()) == kTaskSucceeded;
    }
  } catch (...) {
    LogError(L"Unknown exception during MERVO export!");
    // The exception may have come after the graph was built, so the reset is made in any case.
    reset = true;
  }
  if (reset) resetNodeEdgeStructure(network);
  if (succeeded) LogNote(L"MERVO export completed!");
  return succeeded;
}

bool ExportMervoNetworkForAssignment(CNetwork& network, const std::wstring& netFileName,
                                     std::map<std::wstring, std::wstring>& matrices, double factor) {
  // Anything thrown is turned into a logged failure, so the caller only has to test the result.
  try {
    if (netFileName.empty()) {
      LogError(kNoFileName);
      return false;
    }
    if (GetMaxDTANodeNumber(network) > kMaxMervoNodeNumber) {
      LogError(L"Export nach NTQ Mervo nicht möglich: max. erlaubte Knotennummer in NTQ Mervo ist %lu.",
               static_cast<unsigned long>(kMaxMervoNodeNumber));
      return false;
    }
    MervoExportHandler task(network, kMervoModeDemand, false, true, ZUtils::FilePath(netFileName), nullptr);
    // Fetched before the task runs, since the names are settled in the constructor. An empty map
    // means there is no demand to write, and the export stops before any file is made.
    task.GetMatrixFiles(matrices);
    if (matrices.empty()) return false;
    // Must be set before the task starts, because Run writes the matrices.
    task.SetMatrixFactor(factor);
    return RunAsyncTask(task, title()) == kTaskSucceeded;
  } catch (...) {
    LogError(L"Internal error on export MERVO network for assignment: unknown exception occurred!");
    return false;
  }
}

}  // namespace zolvan::exchange

namespace zolvan::exchange {

// Names starting with a slash are taken as absolute and returned unchanged. For a network without
// a file name, CMetaFilename resolves the name instead.
std::wstring FileBesideNetwork(const CNetworkBase& network, const std::wstring& name) {
  if (name.empty() || name.front() == L'/') return name;
  const std::string file = network.GetLastFileName();
  if (file.empty()) return ZUtils::CMetaFilename(name).GetFullFilename();
  // The name is appended directly, so this relies on the folder text ending with a separator.
  return ZUtils::FilePath(ZUtils::FileNameToWide(file)).GetFullPath(true) + name;
}

}  // namespace zolvan::exchange
