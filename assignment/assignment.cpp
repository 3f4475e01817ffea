/*
 * Drives one run of the iterated dynamic assignment around a single shared RunState, which holds
 * the path sets, the path rows and the flags of the last start. The start builds vehicle-type
 * sets, node graph, lots and decisions, then loads or searches paths, computes their shares and
 * inserts the demand. On whole seconds the step renews route guidance, and at evaluation
 * boundaries it turns measured edge values into costs, paths and shares for the next interval. The
 * order matters, because many helpers work on whichever link value mode and evaluation interval
 * are current. A listener on the network drops the path data when objects it refers to disappear.
 */
#include "assignment/assignment.h"

// The decision templates work on path lists of any kind; the run's path sets
// and what the templates read of them are declared first so that they see
// them.
#include "assignment/path_set_access.h"
#include "assignment/path_sets.h"
#include "assignment/poor_paths.h"

#include "assignment/dyn_decisions.h"
#include "assignment/edge_structure.h"
#include "assignment/edge_values.h"
#include "assignment/edges_at_position.h"
#include "assignment/parking_space_decisions.h"
#include "assignment/path_choice.h"
#include "assignment/path_file_reader.h"
#include "assignment/path_search.h"
#include "assignment/path_sets.h"
#include "assignment/path_volumes.h"
#include "assignment/poor_paths.h"
#include "assignment/route_guidance.h"
#include "assignment/run_checks.h"
#include "assignment/zones.h"
#include "services/version_texts.h"
#include "core/change_attr_cmd.h"
#include "core/message_log.h"
#include "assignment/parking_lot_paths.h"
#include "demand/path_set_rows.h"
#include "assignment/trip_chain_file.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_events.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/meta_filename.h"
#include "services/run_state.h"
#include "assignment/dynamic_assignment_sim_data_handler.h"
#include "simdata/network_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <filesystem>
#include <memory>

namespace zolvan::assignment {
namespace {

// Declared ahead because the listener below calls it, while its body needs RunState, which in turn
// contains the listener.
void forgetPathData(bool networkGone = false);

// Path data points at parking lots and decisions of one network: it goes
// when the network goes or one of those objects is removed.
class PathDataWatch : public CNetworkListenerBase {
 public:
  // Deregisters on destruction, so the network keeps no pointer to a listener that no longer
  // exists.
  ~PathDataWatch() override { Detach(); }
  void Attach(CNetworkBase& network) {
    // Every run start calls this; the early return keeps the listener from being registered twice
    // with the same network.
    if (network_ == &network) return;
    Detach();
    network_ = &network;
    network_->AddNetworkListener(this);
  }
  void Detach() {
    if (network_) network_->RemoveNetworkListener(this);
    network_ = nullptr;
  }
  void NetObjectInserted(const CNetObjectRef&) override {}
  void NetObjectRemoved(const CNetObjectRef& object) override {
    const int32_t type = object.GetTypeNumber();
    // Removing one lot or decision drops the path data of all of them, not just the entry of the
    // removed object. Other object types leave the data alone.
    if (type == kNetObjectTypeParkingLot || type == kNetObjectTypeVehicleRoutingDecisionDynamic) forgetPathData();
  }
  void NetObjectAttributeChanged(const CNetObjectRef&, const std::string&, const std::string&) override {}
  void NetworkRead() override { forgetPathData(); }
  void NetworkCleared() override {
    // The state is emptied first; Detach then also forgets the network, so a later Attach
    // registers again even if the next network has the same address.
    forgetPathData(true);
    Detach();
  }

 private:
  CNetworkBase* network_ = nullptr;
};

// What one run of the assignment keeps between its start and its end.
struct RunState {
  PathDataWatch watch;
  CNetworkBase* network = nullptr;
  bool costFileRead = false;
  bool pathFileFound = false;
  // The three flags are read together by DynAssign_NoRunToFinish. With the assignment switched off
  // all three stay false.
  bool refused = false;      // the last start of the assignment was refused
  bool initialized = false;  // the last start went through
  bool stepped = false;      // and a time step followed
  PathSets sets;
  // Built with `sets.pathManager`, and declared after `sets` so that it is destroyed before it.
  // Null until the first start with the assignment switched on.
  std::unique_ptr<demand::NetworkPathSets> pathRows;
};

// The one instance is created at the first call and shared by everything here, so only one run can
// be prepared at a time.
RunState& state() {
  static RunState instance;
  return instance;
}

// Unlike DeleteAllPathData this sends no PathsDeleted event. The run flags keep their values; only
// the data and, if asked, the network pointer go.
void forgetPathData(bool networkGone) {
  if (networkGone) state().network = nullptr;
  state().sets.lots.clear();
  state().sets.decisions.clear();
  if (state().pathRows) state().pathRows->NSPDeleteAllPaths();
}

// An empty name counts as a file that does not exist, so callers need no check of their own.
bool fileExists(const ZUtils::CMetaFilename& name) {
  const std::wstring file = name.GetFullFilename();
  return !file.empty() && ZUtils::FilePath(file).FileExists();
}

template <class V>
void changeSetting(CNetwork& network, const char* attribute, const V& value, const char* name) {
  // The change goes through the command processor instead of a direct write. Callers hold a
  // reference to the same settings object and read the new value from it afterwards, as
  // preparePaths does with the path file name.
  CDynamicAssignment& settings = network.GetDynamicAssignment();
  auto* command = new CChangeAttrCmd<CDynamicAssignment>(network, CDynamicAssignment::GetAttrIF().Bind(attribute),
                                                         true, 0, CStringFormat());
  command->AddObject(&settings, value);
  network.GetCommandProcessor().DoCommand(command, name);
}

// Not owned here, and null between runs, so each use goes through a null check.
simdata::CNetworkSimDataHandlerImpl* gRunRegistry = nullptr;

simdata::CNetworkSimDataHandlerImpl* runRegistry() { return gRunRegistry; }

simdata::CDynamicAssignmentSimDataHandlerImpl* assignmentHandler() {
  simdata::CNetworkSimDataHandlerImpl* registry = runRegistry();
  return registry ? registry->GetDynamicAssignmentSimDataHandler() : nullptr;
}

uint32_t intervalCount(const CNetwork& network) {
  return network.GetDynamicAssignment().GetNumberOfEvalTimeIntervals(network.GetSimulation().simPeriod);
}

// Rows of path evaluations: the highest vehicle-type set number + 1.
uint32_t setRows() {
  // Set numbers may have gaps: sets 0, 1 and 4 give 5 rows, so that number 4 is a valid index.
  // Starting at 1 keeps the row of set 0 even when the list is empty.
  uint32_t rows = 1;
  for (const TFahrzeugtypmenge& set : AlleFahrzeugtypmengen()) rows = std::max(rows, set.number + 1);
  return rows;
}

// The edge costs of a vehicle-type set; without a cost file the travel time
// is taken as the edge length.
SetEdgeCosts edgeCostsOf(NodeGraph& graph, bool noCostFile) {
  // The returned function holds `graph` by reference and must not outlive it. The closures of the
  // set are put on the graph before its costs are calculated, so callers have to finish with one
  // set's costs before asking for the next.
  return [&graph, noCostFile](const TFahrzeugtypmenge& set, uint32_t interval) {
    SetVehicleTypeSetClosure(graph, set.number);
    CalculateEdgeCosts(graph, interval, set.a, set.b, set.c, noCostFile);
  };
}

PathSearchContext searchContextOf(const CNetwork& network, NodeGraph& graph, bool noCostFile) {
  PathSearchContext context;
  context.graph = &graph;
  context.edgeCosts = edgeCostsOf(graph, noCostFile);
  // A borrowed pointer: the context must not be used after the next start has replaced the path
  // rows.
  context.detourRegistry = state().pathRows.get();
  ApplyAssignmentSettings(context, network.GetDynamicAssignment(), &network);
  // Copied into a local after the settings were applied, so that the function below captures a
  // plain bool. Capturing `context` itself by reference would leave it pointing at a local that is
  // gone after the return.
  const bool allRelations = context.allRelations;
  context.hasNoDemand = [allRelations](const CParkingLot& from, const CParkingLot& to, uint32_t setNumber) {
    return demand::ParkingLotRelationHasNoDemand(from, to, setNumber, allRelations, ZoneRelationHasNoDemand);
  };
  return context;
}

uint32_t currentInterval() {
  const simdata::CDynamicAssignmentSimDataHandlerImpl* handler = assignmentHandler();
  // Without run data this falls back to index 0, so callers can't tell that case from the interval
  // with index 0.
  return handler ? handler->GetCurrentEvaluationInterval().GetEvalIntervalIndex() : 0;
}

// Has to follow each change of the paths, since the destinations of lots and decisions are brought
// up to date from the path sets.
void actualizeDestinations(CNetwork& network) {
  PathSets& sets = state().sets;
  demand::ActualizeParkinglotDestinations(network, sets, network.GetDynamicAssignment().allRelations,
                                          ZoneRelationHasNoDemand);
  ActualizeDynDecisionDestinations(network, [&sets](const CVehicleRoutingDecisionDynamic& decision) {
    return sets.FindDecision(decision.GetNo());
  });
}

void computeShares(CNetwork& network, NodeGraph& graph, bool noCostFile) {
  PathChoiceParameters parameters = PathChoiceParametersOf(network.GetDynamicAssignment());
  // This parameter does not come from the network's settings, so it is set separately after they
  // have been converted.
  parameters.volumesFromFile = PathVolumesFromFile();
  WegePercentileBerechnen(state().sets, graph, currentInterval(), parameters, edgeCostsOf(graph, noCostFile));
}

// True when any path was set.
bool searchNewPaths(CNetwork& network, NodeGraph& graph, bool noCostFile) {
  return NeueWegeSetzen(state().sets, searchContextOf(network, graph, noCostFile), currentInterval());
}

// The path file name that an empty setting stands for: the network file's
// name without extension, followed by ".weg".
std::string defaultPathFileName(const CNetwork& network) {
  // The input prefix wins over the network's own file name. Only the last extension is replaced: a
  // network "city.2.inpx" gives "city.2.weg".
  std::string prefix = app::GetInputPrefix();
  if (prefix.empty()) prefix = network.GetLastFileName();
  std::filesystem::path name(prefix);
  if (name.has_extension()) name.replace_extension();
  return name.string() + ".weg";
}

// The time with two decimals, as the interval messages show it.
std::wstring secondsText(double seconds) {
  wchar_t text[32];
  // swprintf takes the buffer size in characters, not bytes, hence the division.
  std::swprintf(text, sizeof text / sizeof text[0], L"%.2f", seconds);
  return text;
}

// Goes through all three intervals before answering, so one refused start reports each unusable
// value and not just the first.
bool intervalsUsable(const CDynamicAssignment& settings, ZMessaging::MessageContext& context) {
  bool usable = true;
  if (settings.evalInt <= 0) {
    LogCriticalInContext(context, kNoEvaluationIntervalText);
    usable = false;
  }
  const int32_t guidance[2] = {settings.routeGuid1Int, settings.routeGuid2Int};
  // Counts from 1 because the number goes into the message; the array index is one less.
  for (int32_t system = 1; system <= 2; ++system) {
    if (guidance[system - 1] > 0) continue;
    LogCriticalInContext(context, kNoGuidanceIntervalText, system);
    usable = false;
  }
  return usable;
}

// Steps 11 to 15 of the start: edges, costs and paths.
bool preparePaths(CNetwork& network, NodeGraph& graph, CProgress& progress, ZMessaging::MessageContext& context) {
  CDynamicAssignment& settings = network.GetDynamicAssignment();
  RunState& run = state();
  // Must come before the path file is looked for below, since an empty name would count as
  // missing. `settings` refers to the live object and shows the new name at once.
  if (settings.pathFile.empty())
    changeSetting(network, kDynamicAssignmentPathFileAttr, defaultPathFileName(network),
                  "Set default path file name for dynamic assignment");

  const uint32_t intervals = intervalCount(network);
  // Chooses the values of the assignment itself; mode 1 with system 0 or 1 chooses those of route
  // guidance. The choice stays in force until the next call, so it has to precede the work on the
  // edge records.
  SetLinkValueMode(0, 0);
  ResetEdgeIntervalRecords(graph, intervals);

  // The flag says that the file exists, and it is set before reading begins. A stop request raised
  // during the reading ends the start further down. The time step later uses the flag to choose
  // between costs and edge lengths.
  run.costFileRead = fileExists(settings.GetCostFileName());
  if (run.costFileRead) {
    GraphCostFileEdgeBlock block(network);
    const auto text = [&progress](const std::wstring& t) { progress.SetText(t); };
    BewertungsDateiLeseBewertungen(network, block, text, static_cast<uint32_t>(settings.evalInt),
                                   network.GetSimulation().simPeriod);
  } else {
    SetEdgeValuesToLength(graph);
  }
  if (run::IsAbortRequested()) return false;

  run.pathFileFound = fileExists(settings.GetPathFileName());
  if (run.pathFileFound) {
    PathFileReadContext read;
    read.detours = run.pathRows.get();
    read.closures = RouteClosuresOf(network);
    // Lets the reader notice a stop request while it is still working through the file.
    read.cancel = [] { return run::IsAbortRequested(); };
    if (!WegeDateiLesen(network, run.sets, settings.GetPathFileName().GetFullFilename(), read, progress))
      return false;
  }
  // Only when all paths come from the file: no search will follow to supply a decision with paths
  // it lacks.
  if (run.pathFileFound && !settings.searchNewPaths && network.GetManager<CVehicleRoutingDecisionDynamic>().Size() > 0)
    check_dyn_decision_paths(network, [&run](const CVehicleRoutingDecisionDynamic& decision) {
      return run.sets.FindDecision(decision.GetNo());
    });

  if (!demand::FillParkingLotsInitialOccupancy(network, context)) return false;
  ShiftEdgeIntervalRecords(graph);
  // A lot whose decisions cannot be placed has been reported; its vehicles
  // still find it over their paths, so the run goes on.
  calculate_all_parking_space_decisions(network, graph, run.sets);
  const bool noCostFile = !run.costFileRead;
  // Judging paths needs both old paths and costs to judge them by, so both files must have been
  // found. The factor is a percentage: a setting of 150 is passed on as 1.5. This comes before the
  // search below, so paths found there are not judged in this pass.
  if (run.pathFileFound && run.costFileRead && settings.deletePoorPaths &&
      !RemovePoorPaths(run.sets, settings.poorPathFactor / 100.0, edgeCostsOf(graph, false)))
    return false;
  // When the volumes come from the file, the paths stay as read and no search adds to them.
  if (settings.searchNewPaths && !PathVolumesFromFile()) searchNewPaths(network, graph, noCostFile);
  // Paths have now been read, thinned out and searched; the destinations must reflect that before
  // shares are computed from them.
  actualizeDestinations(network);
  if (run::IsAbortRequested()) return false;
  computeShares(network, graph, noCostFile);
  // From here on the start prepares measuring: the shares above were the last step that used the
  // initial edge values.
  PrepareNewEdgeEvaluation(graph);
  ResetPathVolumesIT(run.sets);
  // Leaves the value mode on guidance system 1. Later work must choose its own mode first, as the
  // time step does before each of its uses.
  for (int system = 0; system < 2; ++system) {
    SetLinkValueMode(1, system);
    PrepareRouteGuidanceEvaluation(graph);
  }
  // Answers whether the demand table knows the zone. An empty table gives false for every zone,
  // and a negative position means that the zone is not in it.
  demand::CheckParkingLotRelativeFlowsHavePaths(network, run.sets, [](uint32_t zone) {
    const ZoneDemandTable& table = GetZoneDemandTable();
    return !table.Empty() && table.PositionOf(zone) >= 0;
  });
  return true;
}

}  // namespace

void SetRunRegistry(simdata::CNetworkSimDataHandlerImpl* registry) { gRunRegistry = registry; }

// Works out the default name without storing it in the settings, so it can be asked for before a
// run start; preparePaths stores the same name.
std::wstring DynAssign_PathFileName(const CNetwork& network) {
  const CDynamicAssignment& settings = network.GetDynamicAssignment();
  if (!settings.pathFile.empty()) return settings.GetPathFileName().GetFullFilename();
  return ZUtils::CMetaFilename(ZUtils::FileNameToWide(defaultPathFileName(network))).GetFullFilename();
}

// A start that got through but saw no step counts like a refused one. With the assignment off
// neither part holds and the answer is false.
bool DynAssign_NoRunToFinish() { return state().refused || (state().initialized && !state().stepped); }

bool CostFileRead() { return state().costFileRead; }
bool PathFileFound() { return state().pathFileFound; }
PathSets& RunPathSets() { return state().sets; }

bool ZoneReachableFromLot(const CParkingLot& lot, uint32_t zone, uint32_t vehicleType) {
  CParkingLotPathDynamicData* data = state().sets.FindLot(lot.GetNo());
  // A lot without path data and a zone without a destination entry both end in false.
  TZielBezirk* destination = data ? data->FindZoneDestination(zone) : nullptr;
  if (!destination) return false;
  // The lots' bits are kept by the set's place in the list of sets.
  const std::vector<TFahrzeugtypmenge>& sets = AlleFahrzeugtypmengen();
  const uint32_t number = FahrzeugmengeFztypNr(vehicleType);
  // The position in the list can differ from the set's number: with sets numbered 0, 3 and 7,
  // number 7 is at place 2, and 2 is what the bits use.
  const auto place =
      std::find_if(sets.begin(), sets.end(), [number](const TFahrzeugtypmenge& s) { return s.number == number; });
  if (place == sets.end()) return false;
  const auto set = static_cast<std::size_t>(place - sets.begin());
  for (std::size_t j = 0; j < destination->lots.size(); ++j) {
    // The bits lie lot by lot, with `setCount` bits for each lot. With 3 sets, lot 2 and set 1 use
    // bit 3 * 2 + 1 = 7. The bounds check treats a missing bit as not usable.
    const std::size_t bit = static_cast<std::size_t>(destination->setCount) * j + set;
    if (bit < destination->usableLots.size() && destination->usableLots[bit]) return true;
  }
  return false;
}

void DeleteParkingLotPathData(CNetworkBase&) {
  PathSets& sets = state().sets;
  // Returning here keeps the event from being sent when nothing was deleted. Otherwise it is sent
  // after the clearing, so whoever reacts to it finds the lots' sets already empty.
  if (sets.lots.empty()) return;
  sets.lots.clear();
  CNodeGraphEvents::PathsDeleted();
}

void DeleteDynDecisionPathData(CNetworkBase&) {
  PathSets& sets = state().sets;
  if (sets.decisions.empty()) return;
  sets.decisions.clear();
  CNodeGraphEvents::PathsDeleted();
}

// The sets go first and the path objects in the rows last. The rows are null before the first
// start with the assignment on.
void DeleteAllPathData(CNetworkBase& network) {
  DeleteParkingLotPathData(network);
  DeleteDynDecisionPathData(network);
  if (state().pathRows) state().pathRows->NSPDeleteAllPaths();
}

bool DynAssign_InitParkingLots(CNetwork& network, CProgress& progress, ZMessaging::MessageContext& context) {
  return DynAssign_InitParkingLots(network, state().sets, progress, context);
}

bool DynAssign_InitParkingLots(CNetwork& network, PathSets& sets, CProgress& progress,
                               ZMessaging::MessageContext& context) {
  auto& lots = network.GetManager<CParkingLot>();
  // A network without lots succeeds at once, leaving `sets` as it was and any dynamic decisions
  // unprepared.
  if (lots.Size() == 0) return true;
  auto& decisions = network.GetManager<CVehicleRoutingDecisionDynamic>();
  progress.SetText(L"Parkplätze werden initialisiert...");
  progress.SetProgress(0, static_cast<uint32_t>(lots.Size() + decisions.Size()));

  // DynAssign_Initialize has built the vehicle-type sets before calling; this covers other
  // callers, because the row count below is taken from them.
  if (AlleFahrzeugtypmengen().empty()) ErzeugeFahrzeugtypmengen(network);
  // Records are addressed by set number; set 0 stands for all vehicle types.
  const uint32_t setCount = setRows();
  const ZoneLots zoneLots = CollectZoneLots(network);
  NodeGraph& graph = NodeGraph::ForNetwork(network);

  LogSystemInContext(context, L"Die Parkplätze werden initialisiert...");
  // All lots get their data first; the edge check afterwards works on the complete list.
  sets.lots.clear();
  for (CParkingLot& lot : lots)
    sets.lots.push_back(std::make_unique<CParkingLotPathDynamicData>(lot, network, setCount, zoneLots));
  demand::ParkingLotEdgeFinder finder;
  // Fills `edges` and returns whether the position lies inside a node, which the edge search hands
  // back through a reference.
  finder.find = [&graph](const CLink& link, double position, bool asDestination, std::set<uint32_t>& edges) {
    bool insideNode = false;
    FindEdgesAtLinkPosition(graph, link, position, asDestination, true, true, edges, insideNode);
    return insideNode;
  };
  // Reports no edge as discarded, whichever number is asked about.
  finder.wasOnDiscardedEdge = [](uint32_t) { return false; };
  if (!demand::CheckParkingLotEdges(sets, finder, context)) return false;
  LogSystemInContext(context, L"Die Parkplätze wurden initialisiert.");

  if (decisions.Size() == 0) return true;
  LogSystemInContext(context, L"Die dynamischen Routenentscheidungen werden initialisiert...");
  sets.decisions.clear();
  for (CVehicleRoutingDecisionDynamic& decision : decisions)
    sets.decisions.push_back(std::make_unique<CDecisionPathDynamicData>(
        decision.GetNo(), decision.GetLink(), decision.GetPosition(), network, setCount, zoneLots));
  for (auto& data : sets.decisions) {
    data->startEdges.clear();
    // A decision without a link keeps an empty edge set and so ends in the error below.
    if (data->link)
      FindEdgesAtLinkPosition(graph, *data->link, data->position, false, true, true, data->startEdges,
                              data->onTurnEdge);
    // The data were made from this same manager just above, so the number is found and `decision`
    // can be used without a null check.
    const CVehicleRoutingDecisionDynamic* decision = decisions.GetNoThrow(data->decisionNumber);
    // The first decision without an edge refuses the start, and the ones after it are not
    // examined. Several edges are only logged, and all of them are kept as starting points.
    if (data->startEdges.empty()) {
      LogCriticalForObjectInContext(context, decision->GetCombinedKey(), kDecisionOnNoEdgeText,
                                    static_cast<unsigned long>(data->decisionNumber));
      return false;
    }
    if (data->startEdges.size() > 1)
      LogSystemInContext(context, kDecisionOnSeveralEdgesText, static_cast<unsigned long>(data->decisionNumber));
  }
  LogSystem(L"Die dynamischen Routenentscheidungen wurden initialisiert.");
  return true;
}

bool DynAssign_InsertDemand(CNetwork& network) {
  const CDynamicAssignment& settings = network.GetDynamicAssignment();
  // The file is only opened when trip chains are switched on. If it does not open, the function
  // goes on to the matrices.
  if (settings.useTripChains && demand::FktDateiOpen(network)) {
    demand::FktDatei_Lesen(network);
    demand::FktDateiClose();
    // Checked after the file has been closed, so a stop request does not leave it open.
    if (run::IsAbortRequested()) return false;
  }
  if (settings.useMatrices) {
    simdata::CNetworkSimDataHandlerImpl* registry = runRegistry();
    simdata::CParkingLotSimDataHandlerImpl* lots = registry ? registry->GetParkingLotSimDataHandler() : nullptr;
    // Matrix vehicles are put into the run's parking-lot data. Without that data there is nowhere
    // to put them and the matrices are passed over.
    if (lots) {
      RunMatrixVehicleSink sink(network, *lots);
      InsertMatrixVehicles(network, sink);
    }
  }
  // A run-stopping error while the matrices were inserted stops the run: it
  // would otherwise go on with part of its demand and say nothing.
  return !run::IsAbortRequested();
}

bool DynAssign_Initialize(CNetwork& network, CProgress& progress, ZMessaging::MessageContext& context) {
  CDynamicAssignment& settings = network.GetDynamicAssignment();
  RunState& run = state();
  run.network = &network;
  run.watch.Attach(network);
  // Reset before the first possible return, so that no answer about an earlier run survives into
  // this one.
  run.costFileRead = false;
  run.pathFileFound = false;
  run.refused = false;
  run.initialized = false;
  run.stepped = false;
  // Switched off counts as success with `refused` still false, and the simulation runs without
  // assignment.
  if (!settings.UseDynamicAssignment()) return true;
  // Until the start has gone through.
  run.refused = true;
  // Every `return false` from here on leaves `refused` set; it is cleared only at the very end.
  if (!intervalsUsable(settings, context)) return false;

  // True only for a file that is named but not there. An empty name does not count as missing and
  // so switches neither setting on. It has to be evaluated before preparePaths fills in a default
  // name.
  const bool pathFileMissing = !settings.pathFile.empty() && !fileExists(settings.GetPathFileName());
  if (!settings.searchNewPaths && pathFileMissing)
    changeSetting(network, kDynamicAssignmentSearchNewPathsAttr, true,
                  "Activate searching for new paths for dynamic assignment");
  if (!settings.storePathsAndVols && pathFileMissing)
    changeSetting(network, kDynamicAssignmentStorePathsAndVolumesAttr, true,
                  "Activate storing of paths and volumes for dynamic assignment");
  LogSystemInContext(context, kInitializingText);

  // Must run before `pathRows` is replaced below, since it deletes the path objects through the
  // old rows.
  DeleteAllPathData(network);
  run.sets.settings = PathSettings{};
  run.pathRows = std::make_unique<demand::NetworkPathSets>(run.sets.pathManager, settings.limitPaths,
                                                           settings.maxPaths);
  if (!DynAssign_CheckDemandFiles(network, context)) return false;
  // Needed before setRows and the lots' data, which size their records by the set numbers.
  ErzeugeFahrzeugtypmengen(network);
  InitWege(network);

  if (!NodeGraph::InitializeDTANodeEdges(network, &progress, false)) return false;
  if (!NodeGraph::GetGraphIsValid(network, EdgeTypeDynamicAssignment)) {
    LogCriticalInContext(context, kInvalidGraphText);
    return false;
  }
  NodeGraph& graph = NodeGraph::ForNetwork(network);
  InitZoneDemandTable(network);

  PathSettings& paths = run.sets.settings;
  paths.intervalCount = intervalCount(network);
  // The same count as DynAssign_InitParkingLots computes for the lots and decisions, because the
  // list of sets does not change in between.
  paths.setCount = setRows();
  paths.countVehicleTypes =
      network.GetEvaluation().GetPathResultsCollectData() || network.GetEvaluation().GetConvergenceWriteFile();
  if (!DynAssign_InitParkingLots(network, progress, context)) return false;

  // Paths made from here on keep evaluations when poor paths are judged.
  paths.keepEvaluations = paths.countVehicleTypes ||
                          (fileExists(settings.GetPathFileName()) && fileExists(settings.GetCostFileName()) &&
                           settings.deletePoorPaths);
  // Reads and searches paths, so every path setting above has to be final by now.
  if (!preparePaths(network, graph, progress, context)) return false;
  if (!DynAssign_InsertDemand(network)) return false;
  LogDebugInContext(context, kInitializedText);
  // Reached only when every step went through; until the first time step DynAssign_NoRunToFinish
  // still answers true.
  run.refused = false;
  run.initialized = true;
  return true;
}

void DynAssign_TimeStep() {
  if (CNetwork* network = GetGlobalNetwork()) DynAssign_TimeStep(*network);
}

void DynAssign_TimeStep(CNetwork& network) {
  const CDynamicAssignment& settings = network.GetDynamicAssignment();
  // Switched off, the run start prepared nothing the step could work on.
  if (!settings.UseDynamicAssignment() || (!settings.useTripChains && !settings.useMatrices)) return;
  // Set ahead of the whole-second test, so a step between two full seconds also counts as the run
  // having begun.
  state().stepped = true;
  if (!run::IsWholeSecond()) return;
  // The run start refuses these; a change during the run is ignored.
  if (settings.evalInt <= 0 || settings.routeGuid1Int <= 0 || settings.routeGuid2Int <= 0) return;
  // Simulation time is a sum of fractions and may lie just below the full second. Within the
  // tolerance a time slightly under 300 becomes 300; plain rounding down would give 299 and miss
  // the interval tests.
  const int64_t t = static_cast<int64_t>(std::floor(run::SimulationSecond() + run::kWholeSecondToleranceS));
  NodeGraph& graph = NodeGraph::ForNetwork(network);

  const int32_t guidanceInterval[2] = {settings.routeGuid1Int, settings.routeGuid2Int};
  const int32_t guidanceOffset[2] = {settings.routeGuid1Offset, settings.routeGuid2Offset};
  for (int i = 0; i < 2; ++i) {
    const int64_t interval = guidanceInterval[i];
    // The measurement is taken offset seconds before each new search.
    const int64_t due = ((interval - guidanceOffset[i] % interval) % interval + interval) % interval;
    if (t % interval != due) continue;
    SetLinkValueMode(1, i);
    // The values are taken before the records are prepared for the next measurement; the other way
    // round the finished measurement would be lost.
    SetRouteGuidanceEdgeValues(graph);
    PrepareRouteGuidanceEvaluation(graph);
  }
  // A loop of its own after the measurements, so that with offset 0 the search already uses the
  // values taken in this same second.
  for (int i = 0; i < 2; ++i) {
    if (t % guidanceInterval[i] != 0) continue;
    SetLinkValueMode(1, i);
    RouteGuidanceContext context;
    context.network = &network;
    context.graph = &graph;
    context.sets = &state().sets;
    context.now = static_cast<double>(t);
    context.seed = static_cast<uint32_t>(network.GetSimulation().randSeed);
    // On an evaluation boundary this is still the interval just ending, since the step to the next
    // one comes further down.
    context.interval = currentInterval();
    context.closures = RouteClosuresOf(network);
    NeueZFWegeSetzen(context);
  }

  // With an interval of 900 the rest runs at 900, 1800 and so on; other seconds end here after the
  // guidance work.
  if (t % settings.evalInt != 0) return;
  LogDebug(L"Das Zeitintervall %s der dynamischen Umlegung wird vorbereitet.",
           secondsText(run::SimulationSecond()));
  // The guidance loops may have left another value mode in force.
  SetLinkValueMode(0, 0);
  RunState& run = state();
  simdata::CDynamicAssignmentSimDataHandlerImpl* handler = assignmentHandler();
  if (run.sets.settings.countVehicleTypes) SetPathVolumes(run.sets);
  // Volumes and edge values belong to the interval that has just ended, so both must be stored
  // before the handler advances.
  SetEdgeValuesFromSimulation(graph, currentInterval(), run.costFileRead,
                              LinkEval_GetInternalSmoothingFactor(settings, run::RunIndex()));
  // From here on currentInterval() names the new interval, which the searches and shares below are
  // meant for. After the last interval it is no longer valid, and neither branch runs.
  if (handler) handler->AdvanceEvaluationInterval();
  if (run.costFileRead && handler && handler->GetCurrentEvaluationInterval().IsValid()) {
    // The new interval's values must be on the edges before the search and the shares use them.
    // The destinations are renewed only if the search inserted a path; the shares are computed in
    // any case.
    SetEdgeValuesFromInterval(graph, currentInterval());
    if (settings.searchNewPaths && !PathVolumesFromFile() && searchNewPaths(network, graph, false))
      actualizeDestinations(network);
    computeShares(network, graph, false);
  } else if (handler && handler->GetCurrentEvaluationInterval().IsValid()) {
    // Without a cost file the run values every interval as it valued the
    // first, by the edges' lengths, and keeps its shares; the paths' costs
    // of the new interval are still needed, by the duality gap of the
    // convergence file above all.
    StoreIntervalPathEvaluations(run.sets, currentInterval(), edgeCostsOf(graph, true));
  }
  // Starts the measuring for the interval that now begins, whichever branch was taken.
  PrepareNewEdgeEvaluation(graph);
  LogDebug(L"Das Zeitintervall %s der dynamischen Umlegung wurde vorbereitet.",
           secondsText(run::SimulationSecond()));
}

bool GraphCostFileEdgeBlock::Write(std::FILE* file) { return Edges_WriteEdgeStructure(network_, file); }

bool GraphCostFileEdgeBlock::Read(std::FILE* file, const std::wstring&, bool check, std::vector<TLink*>& targets) {
  TEdgeStructure* structure = nullptr;
  // On failure `targets` keeps what the caller had in it, as it is cleared only further down.
  if (!Edges_ReadEdgeStructure(network_, file, structure) || !structure) return false;
  if (check) {
    Edges_ProofEdgeStructureConsistency(network_, *structure);
  } else {
    std::vector<TLink*> candidates;
    // Entries count from 1; index 0 is skipped here and when the targets are collected.
    for (uint32_t i = 1; i < structure->entries.size(); ++i) {
      candidates.clear();
      structure->entries[i].match = Edges_EdgeToLink(network_, structure->entries[i].edge, candidates);
    }
  }
  targets.clear();
  // Each match is passed on as it is, without filtering, so that positions stay aligned:
  // `targets[0]` belongs to entry 1, `targets[4]` to entry 5.
  for (uint32_t i = 1; i < structure->entries.size(); ++i) targets.push_back(structure->entries[i].match);
  // Only after the matches have been copied out of the structure.
  Edges_FreeEdgeStructure(structure);
  return true;
}

void DynAssign_ReportMissingPaths(CNetwork& network) {
  PathSets& sets = state().sets;
  demand::ReportParkingLotsWithoutPaths(sets, network.GetSimulation().simPeriod, run::SimulationSecond());
  // The lookup goes by decision number, so the report finds the same data that the run collected
  // for that decision.
  warn_dyn_decisions_without_paths(network, [&sets](const CVehicleRoutingDecisionDynamic& decision) {
    return sets.FindDecision(decision.GetNo());
  });
}

bool DynAssign_WriteCostFile(CNetwork& network) {
  // A run without assignment measured no edges: the file of the last one stays.
  const NodeGraph& graph = NodeGraph::ForNetwork(network);
  if (!network.GetDynamicAssignment().UseDynamicAssignment() || !graph.IsBuilt()) return true;
  GraphCostFileEdgeBlock block(network);
  // The number of intervals is worked out again as at the start, where it sized the edge records.
  // The two agree as long as the assignment settings and the simulation period have not changed
  // since.
  return BewertungsDateiSchreibeBewertungen(network, graph, block, intervalCount(network));
}

}  // namespace zolvan::assignment
