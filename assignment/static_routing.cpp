/*
 * Turns the path volumes of an assignment and the zones' matrix volumes into vehicle inputs and
 * static routing decisions. The dialog function starts a task whose Run calls the
 * CreateStaticRouting overload with the data handler; that one fills the shared RunPathSets and
 * reads the matrices, then passes both to the overload that creates the objects. There the vehicle
 * inputs are made first, then the decisions, both from one list of interval starts. The vehicle
 * type sets must exist before the path file is read, because the path settings are sized from
 * them. Success is passed up as a bool, and a transaction is committed only on the successful way
 * out.
 */
#include "assignment/static_routing.h"

#include "assignment/assignment.h"
#include "assignment/async_task_progress.h"
#include "assignment/dynamic_data_handler.h"
#include "assignment/path_file_reader.h"
#include "assignment/path_set_access.h"
#include "assignment/reduce_routes.h"
#include "assignment/run_checks.h"
#include "assignment/static_routing_decisions.h"
#include "core/exceptions.h"
#include "demand/matrix.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message_context.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/ui/async_task.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/sim_data_handler.h"

#include "core/message_log.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "static_routing";
// The set whose intervals the vehicle inputs' volumes refer to.
constexpr uint32_t kVehicleInputIntervalSet = 1;

// A lot without a path set is no origin. createVehicleInputs relies on this: it dereferences
// FindLot for each origin without another null test.
bool isOrigin(const CParkingLot& lot, const PathSets& sets) {
  const CParkingLotPathDynamicData* set = sets.FindLot(lot.GetNo());
  return set && !set->destinations.empty() && lot.HasZone();
}

// The desired-speed distribution with which the assignment's matrices bring
// vehicles of `type`: that of the first demand whose composition has the
// type; null when none has.
CDesSpeedDistribution* demandDesiredSpeeds(const CNetwork& network, const CVehicleType* type) {
  // A flow of the type that has no distribution does not end the search; later flows and later
  // demands are still tried.
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>())
    if (const CVehicleComposition* composition = demand.GetVehicleComposition())
      for (const auto& flow : composition->relFlows)
        if (flow->GetVehicleType() == type && flow->GetDesSpeedDistribution()) return flow->GetDesSpeedDistribution();
  return nullptr;
}

// Vehicles of a composition need a desired speed, and the network file keeps
// no flow without one: a flow for which the lot named none takes the
// distribution that the matrices brought its type with. Done once all
// compositions are made, so that their comparison for reuse is unchanged.
void completeDesiredSpeeds(const CNetwork& network, const CompositionRegistry& registry) {
  // Only compositions made in this run are touched, and only flows whose distribution is null. If
  // the demands have none for the type either, the flow stays without one.
  for (CVehicleComposition* composition : registry.created)
    for (auto& flow : composition->relFlows)
      if (!flow->GetDesSpeedDistribution()) flow->desSpeedDistr.Set(demandDesiredSpeeds(network, flow->GetVehicleType()));
}

// Unlike isOrigin, this does not ask for a zone, because ZoneIntervalVolume has already matched
// the lot's zone key.
bool hasDestinations(const PathSets& sets, uint32_t lot) {
  const CParkingLotPathDynamicData* set = sets.FindLot(lot);
  return set && !set->destinations.empty();
}

// One relative flow of a composition being made.
struct FlowOfType {
  // Null when the network has no vehicle type with the number found in the matrix volumes.
  CVehicleType* type = nullptr;
  CDesSpeedDistribution* desiredSpeeds = nullptr;
  // Fraction of the summed type volumes, or the plain volume when that sum is not above 0.
  double share = 0.0;
};

// Flows are compared position by position, so equal flows in another order count as different.
// This suffices because CompositionForLot builds each list in the order of the volumes container.
bool sameFlows(const CVehicleComposition& a, const std::vector<FlowOfType>& flows) {
  if (a.relFlows.size() != flows.size()) return false;
  for (std::size_t i = 0; i < flows.size(); ++i) {
    const CVehicleCompositionRelFlow& flow = *a.relFlows[i];
    // Shares are compared exactly: two that differ only by rounding lead to separate compositions.
    if (flow.GetVehicleType() != flows[i].type || flow.GetDesSpeedDistribution() != flows[i].desiredSpeeds ||
        flow.relFlow != flows[i].share)
      return false;
  }
  return true;
}

// The vehicle-input interval set holds exactly the given starts.
bool replaceInputIntervals(CNetwork& network, const std::vector<int32_t>& starts) {
  // GetOrInsert lets this work in a network that does not have the set yet.
  return network.GetTimeIntervalSetManager().GetOrInsert(kVehicleInputIntervalSet).CreateTimeIntervalsFromVector(starts);
}

}  // namespace

// A path with too few interval records adds nothing: for k = 2, a path holding two records is
// skipped rather than read past its end.
double getParkingLotTIVolume(const CPathDynamicData& set, std::size_t k) {
  double volume = 0.0;
  for (const TParkpZiel& destination : set.destinations)
    for (const auto& path : destination.paths)
      if (k < path->intervals.size()) volume += path->intervals[k].volume;
  return volume;
}

// This is the denominator of a lot's share. It sums the same per-lot function that gives the
// numerator, so the shares of a zone's contributing lots add up to 1, and a zone without path
// volume yields 0, which StaticInputVolume rejects.
double ZoneIntervalVolume(const CNetwork& network, const PathSets& sets, uint32_t zone, std::size_t k) {
  double volume = 0.0;
  for (const CParkingLot& lot : network.GetManager<CParkingLot>())
    if (lot.GetZoneKey() == zone && hasDestinations(sets, lot.GetNo()))
      volume += getParkingLotTIVolume(*sets.FindLot(lot.GetNo()), k);
  return volume;
}

std::optional<double> StaticInputVolume(double s, double e, double lv, double zv, double zm) {
  // Written as a negated conjunction so that a NaN in an operand is rejected too, which tests such
  // as zm <= 0 would let through.
  if (!(zm > 0.0 && lv > 0.0 && zv > 0.0 && e > s)) return std::nullopt;
  // For s = 0, e = 900, lv = 30, zv = 40 and zm = 200, the factor 4 turns vehicles per quarter
  // hour into vehicles per hour, the lot's share is 0.75, and the result is 600.
  return 3600.0 / (e - s) * (lv / zv) * zm;
}

bool CompositionForLot(CNetwork& network, const MatrixVolumeHandler& matrices, const CParkingLot& lot,
                       uint32_t from, uint32_t to, CompositionRegistry& registry, CVehicleComposition*& composition) {
  // Cleared first so that the caller can tell the outcomes apart: true with null means there is no
  // demand in this period, false means the insertion was refused.
  composition = nullptr;
  VehicleTypeVolumes volumes;
  matrices.GetVehTypeVolumes(lot.GetZoneKey(), from, to, volumes);
  if (volumes.empty()) return true;
  double sum = 0.0;
  for (const auto& [type, volume] : volumes) sum += volume;
  std::vector<FlowOfType> flows;
  std::string name;
  for (const auto& [type, volume] : volumes) {
    CVehicleType* vehicleType = network.GetVehicleTypeManager().GetNoThrow(type);
    // Type volumes 60 and 20 become shares 0.75 and 0.25. Because of this scaling, two periods
    // with different totals but the same mix can share one composition. The test of the sum avoids
    // a division by zero.
    flows.push_back({vehicleType, lot.GetDesSpeedDistrForVehicleType(vehicleType), sum > 0.0 ? volume / sum : volume});
    if (!name.empty()) name += ", ";
    // A type number unknown to the network appears in the name as its digits.
    name += vehicleType ? vehicleType->name : std::to_string(type);
  }
  // Only compositions of this run are candidates, not those that were in the network before. The
  // name is not part of the comparison.
  for (CVehicleComposition* earlier : registry.created)
    if (sameFlows(*earlier, flows)) {
      composition = earlier;
      return true;
    }
  auto created = network.GetManager<CVehicleComposition>().New(0);
  for (const FlowOfType& flow : flows) created->AddRelFlow(flow.type, flow.desiredSpeeds, flow.share);
  created->name = name;
  // The raw pointer is taken before ownership moves to the network. It enters the registry only
  // after a successful insertion, so the registry never holds a composition that was refused.
  CVehicleComposition* raw = created.get();
  if (!network.InsertObject(std::move(created), "Insert vehicle composition")) return false;
  registry.created.push_back(raw);
  composition = raw;
  return true;
}

bool createVehicleInputs(CNetwork& network, const PathSets& sets, const MatrixVolumeHandler& matrices,
                         const std::vector<int32_t>& starts, int32_t length, double startOfDay,
                         std::size_t& created) {
  created = 0;
  // The intervals have to exist before the inputs, whose volumes refer to them by number.
  if (!replaceInputIntervals(network, starts)) {
    LogError(L"Create Static Routing failed: could not create time intervals for vehicle inputs.");
    return false;
  }
  // One registry serves all lots and intervals of the run, so a composition made for one lot can
  // be reused for another.
  CompositionRegistry registry;
  std::vector<const CParkingLot*> origins;
  for (const CParkingLot& lot : network.GetManager<CParkingLot>())
    if (isOrigin(lot, sets)) origins.push_back(&lot);
  const CTimeIntervalSet* intervals = network.GetManager<CTimeIntervalSet>().GetNoThrow(kVehicleInputIntervalSet);
  for (const CParkingLot* lot : origins) {
    auto input = network.GetManager<CVehicleInput>().New(0);
    char name[64];
    // The casts match the %lu placeholder, and a translation too long for the buffer is cut off
    // instead of overrunning it.
    std::snprintf(name, sizeof name, Translator::GetTranslated(std::string("Parking Lot %lu")).c_str(),
                  static_cast<unsigned long>(lot->GetNo()));
    input->name = name;
    input->link.Set(lot->GetLink());
    const CParkingLotPathDynamicData& paths = *sets.FindLot(lot->GetNo());
    for (std::size_t k = 0; k < starts.size(); ++k) {
      // Start and end are doubles, so adding the length cannot overflow a 32-bit integer.
      const double s = starts[k];
      const double e = s + length;
      // A length of zero or less is caught by e <= s. The interval is then skipped and the others
      // are still handled.
      if (s < 0 || e < 0 || e <= s) {
        ZUtils::PostAssertWithMessage("interval without extent", kModule, __LINE__, __PRETTY_FUNCTION__);
        continue;
      }
      // Path records count from the start of the simulation, whereas matrices are queried by time
      // of day. With startOfDay = 25200, s = 900 and a length of 900, the query covers 26100 to
      // 27000.
      const auto from = static_cast<uint32_t>(std::trunc(startOfDay + s));
      const auto to = static_cast<uint32_t>(std::trunc(startOfDay + e));
      const std::optional<double> volume =
          StaticInputVolume(s, e, getParkingLotTIVolume(paths, k), ZoneIntervalVolume(network, sets, lot->GetZoneKey(), k),
                            matrices.GetZoneVolume(lot->GetZoneKey(), from, to));
      // No value means that the lot, its zone or the matrices have no volume here; the input then
      // gets no entry for this interval.
      if (!volume) continue;
      CVehicleComposition* composition = nullptr;
      if (!CompositionForLot(network, matrices, *lot, from, to, registry, composition)) return false;
      if (!composition) continue;
      // Interval numbers count from 1 and k from 0, so k = 2 looks up interval 3. If the lookup
      // finds nothing, the same k + 1 serves as the number.
      const CTimeInterval* interval = intervals ? intervals->GetTimeInterval(static_cast<uint32_t>(k + 1)) : nullptr;
      input->AddVolume(interval ? interval->GetNumber() : static_cast<uint32_t>(k + 1), *volume,
                       InputVolumeTypeExact, composition);
    }
    // The input goes in even if no interval gave it a volume, and it is counted all the same.
    if (!network.InsertObject(std::move(input), "Insert vehicle input")) return false;
    ++created;
  }
  completeDesiredSpeeds(network, registry);
  if (created == 0) LogWarning(L"Create Static Routing: no vehicle inputs created.\n(All path volumes = 0?)");
  return true;
}

// The search ends at the first path found, even if that path has no interval records. A result of
// 0 can therefore mean no paths or an empty first path.
uint32_t FirstPathIntervalCount(const CNetwork& network, const PathSets& sets) {
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    const CParkingLotPathDynamicData* set = sets.FindLot(lot.GetNo());
    if (!set) continue;
    for (const TParkpZiel& destination : set->destinations)
      if (!destination.paths.empty()) return static_cast<uint32_t>(destination.paths.front()->intervals.size());
  }
  return 0;
}

namespace {

void warnPeriod(const wchar_t* format, long long period, long long assignmentPeriod, long long end) {
  LogWarning(format, static_cast<unsigned long>(period), static_cast<unsigned long>(assignmentPeriod),
             static_cast<unsigned long>(end));
}

bool createInputsAndDecisions(CNetwork& network, const PathSets& sets, uint32_t a,
                              const MatrixVolumeHandler& matrices,
                              std::vector<CVehicleRoutingDecisionStatic*>& decisions) {
  if (a == 0) {
    LogError(L"Create Static Routing not possible: no evaluation intervals found in the path file?");
    return false;
  }
  const uint32_t b = FirstPathIntervalCount(network, sets);
  if (b == 0) {
    LogError(L"Create Static Routing not possible: no evaluation intervals available?");
    return false;
  }
  // Intervals are made only as far as both the path file's count and the stored records reach.
  const uint32_t count = std::min(a, b);
  const int32_t d = network.GetDynamicAssignment().evalInt;
  const long long period = network.GetSimulation().simPeriod;
  // The products are formed in 64 bits so that a large interval count times the interval length
  // does not overflow.
  const long long assignmentPeriod = static_cast<long long>(a) * d;
  const long long end = static_cast<long long>(count) * d;
  // The comparison uses the file's count a, while the reported end uses the smaller count. With a
  // = 4, b = 3, d = 900 and a simulation period of 5400, the warning names 5400 and 3600, and an
  // end of 2700. Equal periods give no warning.
  if (assignmentPeriod < period)
    warnPeriod(L"Current simulation period %lu is greater than the original Dynamic Assignment period %lu.\nTime "
               L"intervals for static routing and vehicle inputs will end at %lu.",
               period, assignmentPeriod, end);
  else if (period < assignmentPeriod)
    warnPeriod(L"Current simulation period %lu is smaller than the original Dynamic Assignment period %lu.\nTime "
               L"intervals for static routing and vehicle inputs will end at %lu.",
               period, assignmentPeriod, end);
  std::vector<int32_t> starts;
  // With count = 3 and d = 900 the starts are 0, 900 and 1800.
  for (uint32_t k = 0; k < count; ++k) starts.push_back(static_cast<int32_t>(k) * d);
  // An evaluation interval length of zero or less stops here, before anything is inserted into the
  // network.
  if (starts.empty() || d <= 0) {
    LogError(L"Create Static Routing not possible: no time intervals available?");
    return false;
  }
  std::size_t inputs = 0;
  // Inputs and decisions receive the same starts, which keeps their intervals aligned.
  if (!createVehicleInputs(network, sets, matrices, starts, d, network.GetSimulation().startTm, inputs)) return false;
  return createRouteDecisions(network, starts, decisions, LotPathSetOf{&sets});
}

}  // namespace

bool CreateStaticRouting(CNetwork& network, const PathSets& sets, uint32_t pathFileIntervals,
                         const MatrixVolumeHandler& matrices) {
  // Each return before Commit leaves the transaction uncommitted, including those taken after
  // inputs have already been inserted.
  CScopedTransaction transaction(network.GetCommandProcessor(), "Create static routing.");
  if (!network.GetDynamicAssignment().useMatrices) {
    LogNote(L"Matrizen sind ausgeschaltet. Statische Routen können nicht erzeugt werden.");
    return false;
  }
  ErzeugeFahrzeugtypmengen(network);
  std::vector<CVehicleRoutingDecisionStatic*> decisions;
  // The result is kept instead of returned at once, so that the vehicle type sets are released on
  // failure as well.
  const bool made = createInputsAndDecisions(network, sets, pathFileIntervals, matrices, decisions);
  FahrzeugtypmengenFreigeben();
  if (!made) return false;
  // Without decisions the new inputs would have no routes to follow, so they are not kept either.
  if (decisions.empty()) {
    LogWarning(L"No static routing decisions created, no paths exist?");
    return false;
  }
  // Limiting comes before the commit so that it belongs to the same undo step as the creation.
  LimitStaticRoutes(decisions);
  LogNote(L"Static routing has been successfully created.");
  transaction.Commit();
  return true;
}

namespace {

// Progress of the whole creation, in percent.
constexpr uint32_t kProgressTotal = 100;
constexpr uint32_t kProgressAfterInitialising = 10;
// What the task does to the network, as the task runner knows it.
constexpr uint32_t kCreateStaticRoutingTaskKind = 2;
constexpr int kTaskSucceeded = 0;
constexpr int kTaskFailed = 1;

class CCreateStaticRoutingTask : public AsyncTask {
 public:
  CCreateStaticRoutingTask(CNetwork& network, CDynamicAssignmentDynamicDataHandlerImpl& handler)
      : AsyncTask(kCreateStaticRoutingTaskKind), network_(network), handler_(handler) {}
  // Translates the bool into the task's result code. Exceptions thrown during the creation are
  // already caught and logged in the overload called here.
  int Run() override {
    AsyncTaskProgress progress(*this);
    return CreateStaticRouting(network_, handler_, progress) ? kTaskSucceeded : kTaskFailed;
  }

 private:
  // Neither reference is owned; the network and the handler must outlive the run of the task.
  CNetwork& network_;
  CDynamicAssignmentDynamicDataHandlerImpl& handler_;
};

// The path sets of the network's lots over its edge graph, filled from the
// assignment's path file by the assignment's data handler, which works on
// RunPathSets. False (reported by the steps) when the demand files, the edge
// graph or the file fail, or when the read raised the abort flag.
bool readAssignmentResults(CNetwork& network, CProgress& progress, ZMessaging::MessageContext& context,
                           CDynamicAssignmentDynamicDataHandlerImpl& handler) {
  // Before the first assignment run there is no path file, neither the one
  // the network names nor the default one a run would write: say so instead
  // of failing to open it.
  const std::wstring pathFile = DynAssign_PathFileName(network);
  // The overload with an error code reports a missing or unreadable path as false instead of
  // throwing.
  std::error_code missing;
  if (pathFile.empty() || !std::filesystem::is_regular_file(ZUtils::WideToFileName(pathFile), missing)) {
    LogError(L"Create Static Routing not possible: there is no path file yet. A run of the dynamic assignment "
             L"writes it.");
    return false;
  }
  if (!DynAssign_CheckDemandFiles(network, context)) return false;
  if (!NodeGraph::InitializeDTANodeEdges(network, &progress, false)) return false;
  if (!NodeGraph::GetGraphIsValid(network, EdgeTypeDynamicAssignment)) return false;
  // New paths get one interval record per evaluation interval of the period.
  PathSets& sets = RunPathSets();
  // Resetting to defaults keeps the maximum formed below from picking up a set count left by an
  // earlier run.
  sets.settings = PathSettings{};
  sets.settings.intervalCount =
      network.GetDynamicAssignment().GetNumberOfEvalTimeIntervals(network.GetSimulation().simPeriod);
  // Set numbers serve as indices, so the count is the highest number plus one: a highest number of
  // 4 needs 5 entries. The caller must have created the sets beforehand, or none are counted.
  for (const TFahrzeugtypmenge& set : AlleFahrzeugtypmengen())
    sets.settings.setCount = std::max(sets.settings.setCount, set.number + 1);
  if (!handler.ReadPathFile(progress, true)) return false;
  // A read can report success although the abort flag was raised meanwhile, so the flag is tested
  // separately.
  return run::AbortFlag() != run::kAbortRun;
}

bool createFromAssignmentResults(CNetwork& network, CDynamicAssignmentDynamicDataHandlerImpl& handler,
                                 CProgress& progress) {
  // This outer transaction encloses the one opened by the overload called below, which makes both
  // a single undo step.
  CScopedTransaction transaction(network.GetCommandProcessor(), "Create static routing.");
  progress.SetText(L"Creating static routing...");
  // Tested here as well as in the inner overload so that no file is read when matrices are
  // switched off.
  if (!network.GetDynamicAssignment().useMatrices) {
    LogNote(L"Matrizen sind ausgeschaltet. Statische Routen können nicht erzeugt werden.");
    return false;
  }
  progress.SetText(L"Initializing create static routing...");
  ErzeugeFahrzeugtypmengen(network);
  ZMessaging::MessageContext context;
  demand::FmaMatrixList_Init();
  // From here on failures only clear made, so that the vehicle type sets and the matrix list set
  // up above are both released below.
  bool made = readAssignmentResults(network, progress, context, handler);
  if (made) {
    progress.SetProgress(kProgressAfterInitialising, kProgressTotal);
    MatrixVolumeHandler matrices(network);
    if (!matrices.ReadMatrixVolumes()) {
      LogError(L"Create Static Routing aborted: error reading matrices.");
      made = false;
    } else {
      made = CreateStaticRouting(network, RunPathSets(), GetPathFileIntervalCount(), matrices);
    }
  }
  FahrzeugtypmengenFreigeben();
  demand::FmaMatrixList_Free();
  if (!made) return false;
  progress.SetProgress(kProgressTotal, kProgressTotal);
  transaction.Commit();
  return true;
}

}  // namespace

// An exception unwinds the transactions uncommitted before a handler logs it, so callers see a
// plain false.
bool CreateStaticRouting(CNetwork& network, CDynamicAssignmentDynamicDataHandlerImpl& handler, CProgress& progress) {
  try {
    return createFromAssignmentResults(network, handler, progress);
  } catch (const ZUtils::CZExceptions& error) {
    LogError(L"Create Static Routing failed: %s.", error.GetMessage().ToWString());
  } catch (const std::exception& error) {
    LogError(L"Create Static Routing failed: %s.", ZUtils::Utf8ToWide(error.what()));
  } catch (...) {
    LogError(L"Create Static Routing failed: unknown exception.");
  }
  return false;
}

bool CreateStaticRoutingDlg(CNetwork& network, CDynamicAssignmentDynamicDataHandlerImpl& handler,
                            const ZUILogic::ReduceRoutesDialogShow& show) {
  // An exception from the dialog is treated like a cancel, and no task is started.
  try {
    if (!ZUILogic::ReduceRoutesParameterDlg(GetReduceRoutesParameter(), show)) return false;
  } catch (const std::exception& error) {
    ZUtils::PostAssertWithMessage(std::string(error.what()), kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  } catch (...) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  CCreateStaticRoutingTask task(network, handler);
  return RunAsyncTask(task, Translator::GetTranslated(std::wstring(L"Create static routing"))) == kTaskSucceeded;
}

}  // namespace zolvan::assignment
