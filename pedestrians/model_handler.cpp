/*
 * Feeds the instances of the pedestrian model, one per partition and one per ramp, and moves their
 * clock. InitSimData sets them up in parallel, each in the same order: network data and walls,
 * then for every pedestrian type its parameters followed by the areas, and finally Start. During
 * the run AdvancePedestrianModels passes on the current states and then the new time. A refused
 * call turns into a ModelStepResult with a text where details are sent, while a refused time
 * raises the abort flag.
 */
#include "pedestrians/model_handler.h"

#include "core/message_log.h"
#include "pedestrians/crossings.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_waiting_areas.h"
#include "pedestrians/ramp_sim_data.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/walking_behavior.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/text_conversion.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <cmath>
#include <filesystem>

namespace zolvan::pedestrians {
namespace {

constexpr const wchar_t* kCommError = L"An error occurred in communication with the external pedestrian model DLL:\n";
constexpr const wchar_t* kCommErrorInline = L"An error occurred in communication with the external pedestrian model DLL: ";

// With fewer pedestrians the step's move beside others is too short to
// gain from threads that are awake when it starts.
constexpr std::size_t kPedestriansToWakeThreadsFor = 1000;
// How long the threads look for it at most: longer than the serial stages
// between an advance and the next step's move.
constexpr std::chrono::microseconds kThreadsLookForTheNextStep{1000};

// Wall coordinates keep 12 decimal places of their binary mantissa, so
// that two partitions' shared edges reach the model as the same numbers.
double roundWallCoordinate(double c) {
  // Rounding the mantissa makes the precision relative to the size of the number. For 6.0, frexp
  // gives 0.75 and e = 3, and 0.75 comes back unchanged as 6.0; at 1000 m (e = 10) the grid is
  // 1024e-12, about 1e-9 m. Zero needs no rounding, and for infinity or NaN frexp leaves the
  // exponent unspecified, so these return early.
  if (c == 0.0 || !std::isfinite(c)) return c;
  int e = 0;
  const double m = std::frexp(c, &e);
  return std::ldexp(ZUtils::round(m, 12), e);
}

// Links a kind of route vertex to the ramp part whose outline stands for it in the level's model,
// with the parts to its left and right. The names are sent to the model as they are.
struct RampAreaName {
  uint32_t kind;
  int part;
  const char* name;
  int leftPart;
  const char* leftName;
  int rightPart;
  const char* rightName;
};
// For example, a vertex of kind kRampASL sends part 3 and, on a rolling ramp with sides, also
// parts 4 and 5. Parts 3 and 8 are the strips the level handler adds to the ground, and 0 and 11
// are the landings it trims.
const RampAreaName kRampAreas[] = {
    {kRampBSL, 0, "overlapBeforeStart", 1, "overlapBeforeStartLeft", 2, "overlapBeforeStartRight"},
    {kRampASL, 3, "overlapAtStart", 4, "overlapAtStartLeft", 5, "overlapAtStartRight"},
    {kRampADL, 8, "overlapAtDestination", 9, "overlapAtDestinationLeft", 10, "overlapAtDestinationRight"},
    {kRampBDL, 11, "overlapBehindDestination", 12, "overlapBehindDestinationLeft", 13,
     "overlapBehindDestinationRight"},
};

}  // namespace

// Appending an empty component leaves a separator at the end, so the result reads like
// "folder/PedestrianModelData/" and a file name can be put straight after it.
std::string CPedestrianModelSimDataHandlerImpl::DataPath(bool levels) {
  std::filesystem::path folder = ZUtils::WideToUtf8(ZUtils::GetExecutableDirectory());
  if (levels) folder /= "PedestrianModelData";
  return (folder / "").string();
}

int32_t CPedestrianModelSimDataHandlerImpl::GetNumberOfThreads() const {
  return static_cast<int32_t>(kernel::GetNumberOfThreads(network_));
}

// Returns true even if an instance could not be set up; such a failure shows when its time is
// advanced.
bool CPedestrianModelSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const int32_t threads = GetNumberOfThreads();
  const std::string levelPath = DataPath(true);
  std::vector<CLevel*> levels;
  for (CLevel& level : network_.GetManager<CLevel>()) levels.push_back(&level);
  const CLevelSimDataHandlerImpl* levelHandler = GetLevelHandler(network_);
  // With a grain of 1 each level can become a task of its own, and the partitions of one level are
  // set up one after another within it. As a partition belongs to one level, no two tasks share an
  // instance, but whatever else setUpPartition reads is read by several threads at once and must
  // not be changed there.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, levels.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      if (levelHandler)
        for (const auto& partition : levelHandler->GetPartitions(*levels[i])) setUpPartition(*partition, levelPath, threads);
  });
  // Waits until the parallel loop has finished, so that every partition's instance has been
  // through its setup.
  SendMembraneStates();

  const std::string rampPath = DataPath(false);
  std::vector<CPedestrianRampSimData*> ramps;
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>())
    if (auto* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp)) ramps.push_back(record);
  // Ramps have instances of their own, apart from those of the levels, and use the data path
  // without the subfolder.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ramps.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) setUpRamp(*ramps[i], rampPath, threads);
  });
  return true;
}

// Sends all areas again for every type: with 3 types and 4 matching vertices, 12 vertices are
// handled. The calls of SendAreaGeometry name no type, so only their place after the type's own
// block can tie them to it; keep that order. The route vertices must exist by now, since they
// decide which areas the instance learns of.
void CPedestrianModelSimDataHandlerImpl::setUpPartition(CPartition& partition, const std::string& dataPath,
                                                        int32_t threads) {
  CPedestrianModelWrapper* model = partition.GetPedestrianModel();
  if (!model) return;
  SendStaticData(*model, partition);
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(network_);
  for (const CPedestrianType& type : network_.GetManager<CPedestrianType>()) {
    // A failed type leaves the instance unstarted; its first advance fails.
    if (!SetUpPedestrianType(*model, type, dataPath, threads).ok) return;
    const std::size_t count = routes ? routes->GetVertexCount() : 0;
    for (uint32_t n = 0; n < count; ++n) {
      const PedRouteLocation* v = routes->GetVertex(n);
      // The graph covers the whole network, while an instance is only told of the areas in its own
      // partition.
      if (v->partition != &partition) continue;
      if (const auto* area = v->object.Get<CPedestrianArea>()) {
        // Areas that are not a destination are left out; their ground is still there through the
        // walls.
        if (v->destination) SendPedestrianArea(type, *model, *area);
      } else if (const auto* ramp = v->object.Get<CPedestrianRamp>()) {
        const CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(*ramp);
        if (!record) continue;
        for (const RampAreaName& a : kRampAreas) {
          if (a.kind != v->kind) continue;
          if (const CRampPartGeometry* part = record->GetPart(a.part))
            SendAreaGeometry(*model, record->GetAreaNumberOfRouteVertexKind(a.kind), a.name, 1, *part);
          // Side strips are sent only for rolling ramps with a side mode. Their numbers come from
          // the part, whereas the middle strip is numbered by its vertex kind.
          if (ramp->IsRolling() && ramp->sideMode != RampSideNone) {
            if (const CRampPartGeometry* left = record->GetPart(a.leftPart))
              SendAreaGeometry(*model, record->GetAreaNumberOfPart(a.leftPart, false), a.leftName, 1, *left);
            if (const CRampPartGeometry* right = record->GetPart(a.rightPart))
              SendAreaGeometry(*model, record->GetAreaNumberOfPart(a.rightPart, false), a.rightName, 1, *right);
          }
        }
      }
    }
    // Runs inside the type loop, as the cuts are sent per type. A failure is logged, and the setup
    // still goes on to Start.
    if (const CPedestrianCrossingSimDataHandlerImpl* crossings = GetCrossingHandler(network_); crossings &&
                                                                                            PedestrianAreasExist())
      if (const ModelStepResult cuts = crossings->SendPolygonCuts(type, partition, *model); !cuts.ok)
        LogCritical(cuts.text);
  }
  // Comes after the last type, because everything above has to be known to the instance before it
  // starts.
  model->Start();
  double startup = 0.0;
  model->GetValue(PEDESTRIAN_DATA_STARTUP_VALUE, 0, 0, nullptr, &startup, nullptr);
}

// Unlike the partitions, a ramp's own instance does not go by route vertices: each part that has a
// number here is sent, all under the same name.
void CPedestrianModelSimDataHandlerImpl::setUpRamp(CPedestrianRampSimData& ramp, const std::string& dataPath,
                                                   int32_t threads) {
  CPedestrianModelWrapper* model = ramp.GetPartition().GetPedestrianModel();
  if (!model) return;
  SendStaticData(*model, ramp.GetPartition());
  for (const CPedestrianType& type : network_.GetManager<CPedestrianType>()) {
    if (!SetUpPedestrianType(*model, type, dataPath, threads).ok) return;
    for (const auto& [part, geometry] : ramp.GetParts()) {
      // The flag true asks for the part's number in the ramp's own model; setUpPartition passes
      // false for the level's. Zero means the part is no area there and is skipped.
      const uint32_t number = ramp.GetAreaNumberOfPart(part, true);
      if (number) SendAreaGeometry(*model, number, "overlap", 1, *geometry);
    }
  }
  model->Start();
  double startup = 0.0;
  model->GetValue(PEDESTRIAN_DATA_STARTUP_VALUE, 0, 0, nullptr, &startup, nullptr);
}

// Sets up a partition whose areas the caller supplies as numbers with polygons, of which only x
// and y are used. It is stricter than setUpPartition: the first refused type, area or start ends
// it with false, leaving the instance partly configured. Each polygon is sent once per type.
bool CPedestrianModelSimDataHandlerImpl::SetUpInternalAreas(
    CPartition& partition, const std::vector<std::pair<uint32_t, std::vector<CWorldPoint>>>& areas) {
  CPedestrianModelWrapper* model = partition.GetPedestrianModel();
  if (!model) return false;
  SendStaticData(*model, partition);
  const std::string dataPath = DataPath(true);
  for (const CPedestrianType& type : network_.GetManager<CPedestrianType>()) {
    // One thread is asked for here, whatever the run uses elsewhere.
    if (!SetUpPedestrianType(*model, type, dataPath, 1).ok) return false;
    for (const auto& [number, polygon] : areas) {
      std::vector<ZUtils::GeometryPoint> plan;
      for (const CWorldPoint& p : polygon) plan.push_back({p.x, p.y});
      if (!SendAreaGeometry(*model, number, "door", 1, ZUtils::CLEDAGeometry(plan)).ok) return false;
    }
  }
  if (!model->Start()) return false;
  double startup = 0.0;
  model->GetValue(PEDESTRIAN_DATA_STARTUP_VALUE, 0, 0, nullptr, &startup, nullptr);
  return true;
}

// The walking behaviors go in before any type, because SetUpPedestrianType refers to them by key.
// A partition without geometry gets the parameters but no walls.
void CPedestrianModelSimDataHandlerImpl::SendStaticData(CPedestrianModelWrapper& model, const CPartition& partition) {
  model.SendNetworkParameters(network_);
  for (const CWalkingBehavior& behavior : network_.GetManager<CWalkingBehavior>()) model.AddWalkingBehavior(behavior);
  if (!partition.GetGeometry()) return;
  for (const auto& polygon : partition.GetGeometry()->GetPolygons()) {
    std::vector<PedestrianModelPoint> ring;
    for (const auto& p : polygon.points) ring.push_back({roundWallCoordinate(p.x), roundWallCoordinate(p.y)});
    // Walls are open lines unless the first point is repeated: a square of 4 corners goes out as 5
    // points. The check keeps front() from being called on an empty ring.
    if (!ring.empty()) ring.push_back(ring.front());
    model.AddWalls(ring);
  }
}

// Works through a table in order and stops at the first refusal, whose row supplies the message.
// The type number comes first, so that the values after it follow the type they are meant for. A
// value goes in the integer, real or text column, and the unused ones stay zero or null.
ModelStepResult CPedestrianModelSimDataHandlerImpl::SetUpPedestrianType(CPedestrianModelWrapper& model,
                                                                        const CPedestrianType& type,
                                                                        const std::string& dataPath, int32_t threads) {
  const CSimulation& simulation = network_.GetSimulation();
  struct Step {
    int32_t code;
    int32_t integer;
    double real;
    const char* text;
    const wchar_t* failure;
  };
  const Step steps[] = {
      {PEDESTRIAN_DATA_TYPE, static_cast<int32_t>(type.GetNo()), 0.0, nullptr,
       L"Could not set Pedestrian model pedestrian type."},
      {PEDESTRIAN_DATA_PATH, 0, 0.0, dataPath.c_str(), L"Could not set Pedestrian model data path."},
      {PEDESTRIAN_DATA_BEHAVIOR_FILE, type.walkingBehavior ? static_cast<int32_t>(type.walkingBehavior.key) : 0, 0.0,
       nullptr, L"Could not set Pedestrian model parameter file."},
      {PEDESTRIAN_DATA_TIMESTEP, 0, simulation.GetTimeStepLength(), nullptr,
       L"Could not set Pedestrian model time step."},
      {PEDESTRIAN_DATA_TIME, 0, run::SimulationSecond(), nullptr, L"Could not set Pedestrian model time."},
      {PEDESTRIAN_DATA_SEED, simulation.randSeed, 0.0, nullptr, L"Could not set Pedestrian model random seed."},
      {PEDESTRIAN_DATA_THREADS, threads, 0.0, nullptr, L"Could not set number of cores."},
  };
  // The texts in the rows are plain pointers, which hold because dataPath outlives the loop.
  for (const Step& s : steps)
    if (!model.SetValue(s.code, 0, 0, s.integer, s.real, s.text))
      return ModelStepResult::Failure(std::wstring(kCommError) + s.failure);
  return {};
}

// Sends name, destination flag and then the outline, vertex by vertex, stopping at the first
// refusal. Coordinates go out unrounded, unlike those of the walls.
ModelStepResult CPedestrianModelSimDataHandlerImpl::SendAreaGeometry(CPedestrianModelWrapper& model, uint32_t area,
                                                                     const std::string& name, int32_t destination,
                                                                     const ZUtils::CLEDAGeometry& geometry) {
  const auto a = static_cast<int32_t>(area);
  auto failure = [&](const std::wstring& what) {
    return ModelStepResult::Failure(std::wstring(kCommErrorInline) + what);
  };
  if (!model.SetValue(PEDESTRIAN_DATA_AREA_NAME, a, 0, 0, 0.0, name.c_str()))
    return failure(L"Sending the name of area " + std::to_wstring(area) + L" failed.");
  if (!model.SetValue(PEDESTRIAN_DATA_AREA_DESTINATION, a, 0, destination, 0.0, nullptr))
    return failure(L"Sending the destination flag of area " + std::to_wstring(area) + L" failed.");
  const auto polygons = geometry.GetPolygons();
  // A geometry without polygons is no failure: the area is then known by name and flag but has no
  // outline.
  if (polygons.empty()) return {};
  int32_t i = 0;
  // Only the first polygon is sent. The ring is not closed as for walls: 4 corners become vertices
  // 0 to 3, each with z = 0.
  for (const auto& p : polygons.front().points) {
    const std::wstring vertex = L" of vertex " + std::to_wstring(i) + L" of area " + std::to_wstring(area) + L" failed.";
    if (!model.SetValue(PEDESTRIAN_DATA_AREA_X, a, i, 0, p.x, nullptr))
      return failure(L"Sending the X coordinate" + vertex);
    if (!model.SetValue(PEDESTRIAN_DATA_AREA_Y, a, i, 0, p.y, nullptr))
      return failure(L"Sending the Y coordinate" + vertex);
    if (!model.SetValue(PEDESTRIAN_DATA_AREA_Z, a, i, 0, 0.0, nullptr))
      return failure(L"Sending the Z coordinate" + vertex);
    ++i;
  }
  return {};
}

// An area without a geometry record is skipped entirely. The outline goes first, so that the queue
// and waiting values refer to an area already sent.
void CPedestrianModelSimDataHandlerImpl::SendPedestrianArea(const CPedestrianType& type,
                                                            CPedestrianModelWrapper& model,
                                                            const CPedestrianArea& area) {
  const CPedestrianAreaSimData* record = CPedestrianGeometrySimDataHandlerImpl::AreaRecord(area);
  if (!record) return;
  SendAreaGeometry(model, area.GetNo(), area.name, 1, record->GetGeometry());
  // What the model refuses here is no reason to stop: the area stays
  // walkable, only its queue or waiting behaviour is missing.
  if (area.IsQueue()) (void)SendQueueData(type, area, model);
  (void)SendWaitingType(area, model);
}

ModelStepResult CPedestrianModelSimDataHandlerImpl::SendWaitingType(const CPedestrianArea& area,
                                                                    CPedestrianModelWrapper& model) {
  // The 0 is sent as well, so each area gets an explicit answer.
  const int32_t waiting = area.AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting) ? 1 : 0;
  if (!model.SetValue(PEDESTRIAN_DATA_AREA_PT_WAITING, static_cast<int32_t>(area.GetNo()), 0, waiting, 0.0, nullptr))
    return ModelStepResult::Failure(
        L"Communication error with the pedestrian model DLL: Sending waiting type attribute failed.");
  return {};
}

// The line of the queue belongs to the area and is the same for every type, so later types send it
// again unchanged. Straightness and gap depend on the type and are therefore sent with both
// numbers.
ModelStepResult CPedestrianModelSimDataHandlerImpl::SendQueueData(const CPedestrianType& type,
                                                                  const CPedestrianArea& area,
                                                                  CPedestrianModelWrapper& model) {
  CWorldPoint head, towards;
  area.ComputeQueueVector(head, towards);
  const auto [straightness, gap] = area.GetQueuingBehaviorForPedestrianType(&type);
  const auto a = static_cast<int32_t>(area.GetNo());
  // The chain of && stops at the first refused value, so the later ones are not sent. The head of
  // the queue is its START, and the point it extends towards is its END.
  const bool vectorSent = model.SetValue(PEDESTRIAN_DATA_QUEUE_AREA, a, 0, 1, 0.0, nullptr) &&
                          model.SetValue(PEDESTRIAN_DATA_QUEUE_END_X, a, 0, 0, towards.x, nullptr) &&
                          model.SetValue(PEDESTRIAN_DATA_QUEUE_END_Y, a, 0, 0, towards.y, nullptr) &&
                          model.SetValue(PEDESTRIAN_DATA_QUEUE_END_Z, a, 0, 0, 0.0, nullptr) &&
                          model.SetValue(PEDESTRIAN_DATA_QUEUE_START_X, a, 0, 0, head.x, nullptr) &&
                          model.SetValue(PEDESTRIAN_DATA_QUEUE_START_Y, a, 0, 0, head.y, nullptr) &&
                          model.SetValue(PEDESTRIAN_DATA_QUEUE_START_Z, a, 0, 0, 0.0, nullptr);
  if (!vectorSent) return ModelStepResult::Failure(L"Communication error with the pedestrian model DLL: Sending queue attribute failed.");
  const auto t = static_cast<int32_t>(type.GetNo());
  if (!model.SetValue(PEDESTRIAN_DATA_QUEUE_VALUE1, a, t, 0, straightness, nullptr) ||
      !model.SetValue(PEDESTRIAN_DATA_QUEUE_VALUE2, a, t, 0, gap, nullptr))
    return ModelStepResult::Failure(
        L"Communication error with the pedestrian model DLL: Sending queue straightness failed.");
  return {};
}

// Called once after the partitions are set up and again before every advance.
void CPedestrianModelSimDataHandlerImpl::SendMembraneStates() {
  if (!PedestrianAreasExist()) return;
  if (CPedestrianCrossingSimDataHandlerImpl* crossings = GetCrossingHandler(network_)) crossings->SendMembraneStates();
}

// The order matters: the models inside the stops and the membrane states come first, so that the
// partitions take their step with the states of this moment. A missing instance or a refused time
// raises the abort flag, but the loops go on, so the others still advance and each failure is
// logged.
void CPedestrianModelSimDataHandlerImpl::AdvancePedestrianModels() {
  if (!PedestrianAreasExist()) return;
  if (CPTStopPedestrianSimDataHandlerImpl* stops = GetPTStopHandler(network_)) stops->AdvanceInternalAreaModels();
  SendMembraneStates();
  // Read once, so that all partitions and ramps get the same time.
  const double now = run::SimulationSecond();
  const CLevelSimDataHandlerImpl* levels = GetLevelHandler(network_);
  for (const CLevel& level : network_.GetManager<CLevel>()) {
    if (!levels) break;
    for (const auto& partition : levels->GetPartitions(level)) {
      CPedestrianModelWrapper* model = partition->GetPedestrianModel();
      if (model && model->SetValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, now, nullptr)) continue;
      LogCritical(L"An error occurred in communication with the external pedestrian model DLL for level %s: "
                  L"Advancing simulation time failed.",
                  ZUtils::Utf8ToWide(level.GetDisplayText()));
      run::SetAbortFlag(run::kAbortRun);
    }
  }
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
    // A ramp without a record counts as a failure here, although the setup passes over it, so it
    // aborts the run.
    CPedestrianModelWrapper* model = record ? record->GetPartition().GetPedestrianModel() : nullptr;
    if (model && model->SetValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, now, nullptr)) continue;
    LogCritical(L"An error occurred in communication with the external pedestrian model DLL for ramp %s: Advancing "
                L"simulation time failed.",
                ZUtils::Utf8ToWide(ramp.GetDisplayText()));
    run::SetAbortFlag(run::kAbortRun);
  }
  // The pedestrian step's move beside others is the next parallel loop: the
  // rest of this step and the next one's start run on one thread meanwhile.
  const CPedestrianSimDataHandlerImpl* pedestrians = GetPedestrianHandler(network_);
  // With 999 pedestrians the threads are left alone; from 1000 on they are woken.
  if (pedestrians && pedestrians->GetPedestrianCount() >= kPedestriansToWakeThreadsFor)
    kernel::WakeThreadsAhead(kThreadsLookForTheNextStep);
}

int32_t CPedestrianModelSimDataHandlerImpl::GetPotentialGrid(const CPartition& partition, int32_t gridType,
                                                             int32_t cell, double* x0, double* y0, double* cellSize,
                                                             double* value, int32_t* columns, int32_t* rows,
                                                             int32_t* hasValue, int32_t* reserved1,
                                                             int32_t* reserved2, int32_t* reserved3) {
  // Without an instance every result the caller asked for is set to zero, so nothing is left
  // unset. In that case any of the pointers may be null; otherwise they go to the model as given.
  CPedestrianModelWrapper* model = partition.GetPedestrianModel();
  if (!model) {
    for (double* r : {x0, y0, cellSize, value})
      if (r) *r = 0.0;
    for (int32_t* i : {columns, rows, hasValue, reserved1, reserved2, reserved3})
      if (i) *i = 0;
    return 0;
  }
  return model->GetPotentialGrid(gridType, cell, x0, y0, cellSize, value, columns, rows, hasValue, reserved1,
                                 reserved2, reserved3);
}

}  // namespace zolvan::pedestrians
