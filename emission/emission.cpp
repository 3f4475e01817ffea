/*
 * Drives the emission calculation through a run: preparation, the work of each time step and the
 * release at the end. InitEmissionCalculation reads the layers, starts the external model if a
 * vehicle type uses it, and then loads the tables and maps that depend on the layers.
 * BerechneEmission sends vehicles either through the engine maps or to the external model,
 * depending on their type, and then handles parked vehicles. Two flags set at run start say
 * whether the external model takes part and whether the lanes must be walked for it;
 * FreeEmissionData resets both.
 */
#include "emission/emission.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "core/message.h"
#include "emission/dynamics_correction.h"
#include "emission/emission_directory.h"
#include "emission/external_model.h"
#include "emission/gearing.h"
#include "emission/engine_maps.h"
#include "emission/emission_layers.h"
#include "simdata/records/emission_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/active_lanes_vehicle_iterator.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"

#include <atomic>
#include <new>

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "emission";
constexpr int kStatusField = 3;

constexpr wchar_t kInitialising[] = L"Emission wird initialisiert...";
// A warning, not an error: the run goes on, since the steps may still be made active by emission
// layers.
constexpr wchar_t kModelDidNotStart[] =
    L"The emission-model library \"%s\" refused the start of the run; it computes its vehicles only in steps "
    L"that emission layers make run.";
constexpr wchar_t kLayerNotLoaded[] =
    L"Vehicle type %lu names emission layer %lu, but only %lu layers are loaded: its vehicles get no emissions.";

// The run's external-model flag: the model takes part in this run.
std::atomic<bool> gExternalModelInRun{false};
// Set at run start: some vehicle type uses the external model, so the step
// walks the lanes for it.
bool gAnyExternalType = false;

// Layer numbers start at 1 and 0 means no layer. Both sides are widened to 64 bits so that a very
// large unsigned number cannot turn negative and pass.
bool layerLoaded(uint32_t layer) {
  return layer >= 1 && static_cast<int64_t>(layer) <= static_cast<int64_t>(EmissionLayerCount());
}

// One vehicle through the engine-map chain: power and gear, map look-up,
// dynamics correction; each step reads what the one before wrote.
void computeWithMaps(const kernel::TFahrzeug& vehicle, const CVehicleType& type, TEmissionData& data) {
  const auto number = static_cast<int32_t>(type.emissionLayer);
  const TFzSchicht* layer = GetEmissionLayer(number);
  if (!layer) return;  // reported once at run start
  // The order is fixed: the dynamics correction stores data's relative power in the ring and
  // changes the pollutants in place, so power and map values must be there before it. Running it
  // twice in a step would add a second ring entry and correct the values again.
  const DrivingState state = DrivingStateOf(vehicle);
  RequiredPower(state, *layer, data);
  GearAndRevs(state, *layer, data);
  KennfeldWerte(number, state, data);
  DynFile_DynRectification(number, state.speed, data);
}

// Runs for several lanes at once, so it may write only to the emission records of this lane's
// vehicles. The walk starts behind the list's head and stops at a sentinel or null.
void mapsOfLane(simdata::CLaneSimData& lane) {
  for (kernel::TFahrzeug* e = lane.head()->next; e && !e->isSentinel(); e = e->next) {
    // The list can hold entries that are not vehicles; they are passed over without an assertion.
    if (!e->isVehicle()) continue;
    const kernel::TSimFahrzeug* record = e->simVehicle;
    if (!record) {
      ZUtils::PostAssert(kModule, __LINE__, "void BerechneEmission()");
      continue;
    }
    if (!record->vehicleType) {
      ZUtils::PostAssert(kModule, __LINE__, "void BerechneEmission()");
      continue;
    }
    // Copies left behind by a transfer, and vehicles created before the
    // calculation was on, have no record to fill.
    if (!record->emissionData || record->vehicleType->extEmissionModel) continue;
    // A type with layer 0 is not computed, and its record stays as it is.
    if (record->vehicleType->emissionLayer != 0) computeWithMaps(*e, *record->vehicleType, *record->emissionData);
  }
}

// The flag spares runs without such a type the walk over the lanes. The test asks whether the
// library is loaded, not whether its start succeeded, so a model that refused the start is still
// called when layers keep the step active.
void externalModelVehicles() {
  if (!gAnyExternalType || !ExternalEmissionModelLoaded()) return;
  // Length and time are read once, so the whole walk passes the same values to the model.
  const double stepLength = run::TimeStepLength();
  const double time = run::SimulationSecond();
  for (simdata::CActiveLanesVehicleIterator it(kernel::activeLanesHead(), true); it.IsValid(); it.Next()) {
    kernel::TFahrzeug* e = it.Current();
    if (!e || !e->isVehicle() || !e->simVehicle || !e->simVehicle->vehicleType) continue;
    if (e->simVehicle->vehicleType->extEmissionModel) call_external_emission_model(*e, stepLength, time);
  }
}

// Parked vehicles are reached through their parking lots, separately from the lane walks. A lot
// without simulation data is skipped, as are empty places in its list.
void parkedVehicles(const CNetwork& network) {
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    if (!record) continue;
    for (kernel::TFahrzeug* e : record->parked)
      if (e && e->isVehicle()) KennfeldVerdunstung(*e);
  }
}

// Vehicle types naming a layer the file does not have: said once here
// instead of for every vehicle in every step.
void warnAboutMissingLayers(const CNetwork& network) {
  // With four layers loaded, a type naming layer 5 gives one warning. Types using the external
  // model or layer 0 need no engine-map layer and are left out.
  for (const CVehicleType& type : network.GetVehicleTypeManager()) {
    if (type.extEmissionModel || type.emissionLayer == 0 || layerLoaded(type.emissionLayer)) continue;
    app::WriteRuntimeWarning(ZMessaging::Message3<unsigned long, unsigned long, unsigned long>(
                                 true, kLayerNotLoaded, type.GetNo(), type.emissionLayer,
                                 static_cast<unsigned long>(EmissionLayerCount()))
                                 .Get());
  }
}

// False only when the library cannot be loaded. A refused start gives a warning and still returns
// true, with the run flag left false.
bool startExternalModel(const CNetwork& network) {
  gAnyExternalType = false;
  for (const CVehicleType& type : network.GetVehicleTypeManager())
    if (type.extEmissionModel) gAnyExternalType = true;
  if (!gAnyExternalType) return true;
  // Loading comes first, and only when a type needs it: a network without such types runs without
  // the library.
  if (!LoadExternalEmissionModel(network)) return false;
  const bool started =
      StartExternalEmissionModel(network.GetSimulation().GetTimeStepLength(), run::SimulationSecond());
  gExternalModelInRun.store(started, std::memory_order_relaxed);
  if (!started)
    app::WriteRuntimeWarning(ZMessaging::Message1<std::wstring>(
                                 true, kModelDidNotStart, ZUtils::Utf8ToWide(network.GetSimulation().emissionModelDll))
                                 .Get());
  return true;
}

}  // namespace

// Relaxed order is enough, as the flag stands for itself and no other data are published through
// it.
bool IsEmissionCalculationActive() {
  return EmissionLayerCount() > 0 || gExternalModelInRun.load(std::memory_order_relaxed);
}

// ForEachActiveLaneParallel covers the engine maps first; the two serial walks follow. Without a
// network the parked vehicles are left out.
void BerechneEmission() {
  if (!IsEmissionCalculationActive()) return;
  // Each vehicle writes only its own record, so the lanes go in parallel.
  kernel::ForEachActiveLaneParallel("BerechneEmission", mapsOfLane);
  // The external model holds one vehicle's values at a time: in walk order.
  externalModelVehicles();
  if (const CNetwork* network = GetGlobalNetwork()) parkedVehicles(*network);
}

// Passes function pointers only, so registering again replaces them with the same ones and does no
// harm.
void RegisterWithKernel() {
  kernel::EmissionCalls calls;
  calls.isActive = IsEmissionCalculationActive;
  calls.computeStep = BerechneEmission;
  calls.createData = CreateEmissionData;
  calls.deleteData = DeleteEmissionData;
  calls.releaseVehicle = ReleaseVehicleFromExternalEmissionModel;
  kernel::SetEmissionCalls(calls);
}

// The calls are registered before anything can fail. The order below matters: the layers must be
// read before missing ones can be reported and before the tables are sized by their count.
bool InitEmissionCalculation() {
  RegisterWithKernel();
  app::statusln_show_message(kInitialising, kStatusField);
  set_busy_cursor();
  // Cleared first, so that a model from an earlier run does not count as active if this start
  // fails or needs none.
  gExternalModelInRun.store(false, std::memory_order_relaxed);
  const CNetwork* network = GetGlobalNetwork();
  if (network) {
    ReadNetworkLayerFile(*network);
    if (!startExternalModel(*network)) return false;
    warnAboutMissingLayers(*network);
  }
  // Outside the network test: layers that are already loaded get their tables and maps even when
  // there is no network.
  if (!DynFile_Ini()) return false;
  if (!InitKennfeld()) return false;
  app::statusln_clear(kStatusField);
  return true;
}

// With the flag cleared, IsEmissionCalculationActive depends on the layers alone, and these are
// not freed here.
void FreeEmissionData() {
  DynFile_Free();
  FreeKennfelder();
  UnloadExternalEmissionModel();
  gExternalModelInRun.store(false, std::memory_order_relaxed);
  gAnyExternalType = false;
}

// nothrow turns a failed allocation into null instead of an exception, so the caller has to test
// the result.
TEmissionData* CreateEmissionData() { return new (std::nothrow) TEmissionData(); }

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void DeleteEmissionData(TEmissionData*& data) {
  delete data;
  data = nullptr;
}

void ReadNetworkLayerFile(const CNetwork& network) {
  const std::string& name = network.GetSimulation().emissionLayerFile;
  if (name.empty()) return;
  const std::wstring wide = ZUtils::Utf8ToWide(name);
  // The name alone does not decide: when no layers are loaded, the file is read again even if its
  // name is unchanged.
  if (EmissionLayerCount() > 0 && CurrentLayerFileName() == wide) return;
  // The name is recorded only after a successful read, so it does not claim a file that failed to
  // load.
  if (LeseFzSchichten(wide)) SetCurrentLayerFileName(wide);
}

}  // namespace zolvan::emission
