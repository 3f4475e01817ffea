/*
 * Binds a library of emission functions for a run and exchanges each vehicle's data with it. One
 * process-wide binding holds the library, its three entry points and a mutex. It must be filled by
 * loading a file or handing in functions before the run is started; after that, vehicles are
 * announced, calculated each step and released. The library takes its input as single numbered
 * values followed by a command, so the calls for one vehicle run under the mutex as one block.
 * Failed loads and unusable answers become runtime errors, while refused commands for a vehicle
 * only give assertion reports.
 */
#include "emission/external_model.h"

#include "services/runtime_warnings.h"
#include "core/message.h"
#include "emission/emission.h"
#include "emission/emission_data.h"
#include "emission/gearing.h"
#include "simdata/records/vehicle_record.h"
#include "interfaces/emission_model_interface.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/os/dynamic_library.h"
#include "platform/os/library_call.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "emission";
constexpr const char* kInsertionModule = "fzinput";
constexpr const char* kModulesFolder = "modules";

constexpr wchar_t kNoLibraryNamed[] =
    L"Vehicle type %lu uses the external emission model, but the simulation parameters name no emission-model "
    L"library (emissionModelDll).";
constexpr wchar_t kLibraryNotFound[] = L"The emission-model library \"%s\" was not found.";
constexpr wchar_t kLibraryNotLoaded[] = L"The emission-model library \"%s\" could not be loaded: %s";
// The seven placeholders follow the order and types of the Message7 arguments in reportNoRate:
// library, pollutant, code, value, vehicle, time, limit. Change both together.
constexpr wchar_t kNoRate[] =
    L"The emission-model library \"%s\" answered %s (code %ld) = %s for vehicle %ld at %s s, which is no rate from 0 "
    L"to %s g/s; the value is not taken.";
constexpr const char* kStandInName = "(bound in place of a library)";

struct Binding {
  ZOs::DynamicLibrary library;
  ExternalModelFunctions functions;
  bool bound = false;
  std::string name;  // the library's file, for messages
  // An answer that is no rate was reported in this run: the run stops with
  // it, and one message says why.
  bool noRateReported = false;
  // Each vehicle's sequence of calls is one unit: another thread's vehicle
  // must not set its values in between.
  std::mutex calls;
};

// The function-local static is built on first use, and C++ makes that construction thread-safe.
// The mutex makes the object non-copyable, so callers must keep a reference.
Binding& binding() {
  static Binding b;
  return b;
}

// Six significant digits at most: 10000 gives "10000" and 12345678 gives "1.23457e+07", so 32
// characters are ample, also for "nan" and "inf".
std::wstring shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return ZUtils::Utf8ToWide(text);
}

// Both ends count as rates: 0 and 10000 pass, while -0.001, 10000.5, NaN and infinity do not.
bool isRate(double value) { return std::isfinite(value) && value >= 0.0 && value <= kLargestExternalRate; }

// Called with the mutex held by the exchange, so the plain flag is enough to let only one thread's
// message through.
void reportNoRate(Binding& b, Schadstoff s, int32_t vehicleNumber, double time, double value) {
  if (b.noRateReported) return;
  b.noRateReported = true;
  app::ReportRuntimeError(
      ZMessaging::Message7<std::wstring, std::wstring, long, std::wstring, long, std::wstring, std::wstring>(
          true, kNoRate, ZUtils::Utf8ToWide(b.name), ZUtils::Utf8ToWide(GetPollutantName(indexOf(s) + 1, 0)),
          static_cast<long>(externalValueCode(s)), shortNumber(value), static_cast<long>(vehicleNumber),
          shortNumber(time), shortNumber(kLargestExternalRate))
          .Get());
}

// One entry point serves several value types, and the code decides which argument counts. The
// integer goes in the fourth place and the real slot is filled with 0.
int32_t setInteger(const ExternalModelFunctions& f, int32_t code, int32_t value) {
  return f.setValue(code, 0, 0, value, 0.0, nullptr);
}
int32_t setReal(const ExternalModelFunctions& f, int32_t code, double value) {
  return f.setValue(code, 0, 0, 0, value, nullptr);
}

// The announce and release sequences: vehicle and type, then the command;
// every failing call an assertion report, the next call made all the same.
void vehicleSequence(int32_t vehicleNumber, uint32_t vehicleTypeNumber, int32_t command, const char* module,
                     int firstLine, const char* signature) {
  Binding& b = binding();
  // Without a bound model this is a silent no-op, so callers need not ask first.
  if (!b.bound) return;
  std::lock_guard lock(b.calls);
  const ZOs::LibraryCallScope call(b.name.c_str(), "emission model entry points");
  const ExternalModelFunctions& f = b.functions;
  if (setInteger(f, EMISSION_DATA_VEH_ID, vehicleNumber) == 0) ZUtils::PostAssert(module, firstLine, signature);
  if (setInteger(f, EMISSION_DATA_VEH_TYPE, static_cast<int32_t>(vehicleTypeNumber)) == 0)
    ZUtils::PostAssert(module, firstLine + 1, signature);
  // The command carries no vehicle argument; it applies to the number and type set just before,
  // which is why it comes last under the same lock.
  if (f.executeCommand(command) == 0) ZUtils::PostAssert(module, firstLine + 2, signature);
}

}  // namespace

std::filesystem::path ResolveEmissionModelLibrary(const std::string& name, const CNetwork& network) {
  const std::filesystem::path given(name);
  std::error_code error;
  // An absolute name is final: if that file does not exist the result is empty, and the two
  // folders below are not tried.
  if (given.is_absolute()) return std::filesystem::is_regular_file(given, error) ? given : std::filesystem::path();
  if (!network.GetLastFileName().empty()) {
    // Made absolute first, because a bare network file name has no parent folder to search. With
    // /a/b/net as the network and ../lib/m as the name, the candidate is /a/lib/m.
    const std::filesystem::path beside =
        (std::filesystem::absolute(network.GetLastFileName(), error).parent_path() / given).lexically_normal();
    if (!error && std::filesystem::is_regular_file(beside, error)) return beside;
  }
  const std::filesystem::path own =
      std::filesystem::path(ZUtils::WideToFileName(ZUtils::GetExecutableDirectory())) / kModulesFolder / given;
  if (std::filesystem::is_regular_file(own, error)) return own.lexically_normal();
  return {};
}

bool LoadExternalEmissionModel(const CNetwork& network) {
  // Unbinding first means that a failure further down leaves no model bound, rather than the one
  // of an earlier run.
  UnloadExternalEmissionModel();
  const std::string& name = network.GetSimulation().emissionModelDll;
  if (name.empty()) {
    unsigned long typeNumber = 0;
    // Finds the first type that uses the model, to give the message a concrete example; the number
    // stays 0 if there is none.
    for (const CVehicleType& type : network.GetVehicleTypeManager())
      if (type.extEmissionModel) {
        typeNumber = type.GetNo();
        break;
      }
    app::ReportRuntimeError(ZMessaging::Message1<unsigned long>(true, kNoLibraryNamed, typeNumber).Get());
    return false;
  }
  const std::filesystem::path path = ResolveEmissionModelLibrary(name, network);
  if (path.empty()) {
    app::ReportRuntimeError(ZMessaging::Message1<std::wstring>(true, kLibraryNotFound, ZUtils::Utf8ToWide(name)).Get());
    return false;
  }
  Binding& b = binding();
  if (!b.library.Open(path)) {
    app::ReportRuntimeError(ZMessaging::Message2<std::wstring, std::wstring>(true, kLibraryNotLoaded,
                                                                            ZUtils::FileNameToWide(path.string()),
                                                                            ZUtils::Utf8ToWide(b.library.ErrorText()))
                                .Get());
    return false;
  }
  // Collected in a local and copied to the binding only once all three are found, so a library
  // lacking one is never bound. The casts check nothing: the exported functions must have exactly
  // the declared signatures.
  ExternalModelFunctions f;
  f.setValue = reinterpret_cast<EmissionModelSetValueFunction>(b.library.Symbol("EmissionModelSetValue"));
  f.getValue = reinterpret_cast<EmissionModelGetValueFunction>(b.library.Symbol("EmissionModelGetValue"));
  f.executeCommand =
      reinterpret_cast<EmissionModelExecuteCommandFunction>(b.library.Symbol("EmissionModelExecuteCommand"));
  const std::pair<const char*, bool> entries[] = {{"EmissionModelSetValue", f.setValue != nullptr},
                                                  {"EmissionModelGetValue", f.getValue != nullptr},
                                                  {"EmissionModelExecuteCommand", f.executeCommand != nullptr}};
  for (const auto& [entry, found] : entries) {
    if (!found) {
      app::ReportMissingDllFunction(entry, ZUtils::FileNameToWide(path.string()));
      b.library.Close();
      return false;
    }
  }
  b.functions = f;
  b.bound = true;
  RegisterWithKernel();
  b.name = path.string();
  return true;
}

void UseExternalEmissionModel(const ExternalModelFunctions& functions) {
  UnloadExternalEmissionModel();
  Binding& b = binding();
  b.functions = functions;
  // With one function missing the binding stays unbound, and the calls that follow return without
  // using the others.
  b.bound = functions.setValue && functions.getValue && functions.executeCommand;
  b.name = kStandInName;
  RegisterWithKernel();
}

// The pointers are cleared before the library closes, since they point into its code. The mutex is
// not taken here, so no exchange may be running on another thread.
void UnloadExternalEmissionModel() {
  Binding& b = binding();
  b.bound = false;
  b.functions = ExternalModelFunctions();
  b.name.clear();
  b.noRateReported = false;
  b.library.Close();
}

bool ExternalEmissionModelLoaded() { return binding().bound; }

bool StartExternalEmissionModel(double stepLength, double time) {
  Binding& b = binding();
  if (!b.bound) return false;
  std::lock_guard lock(b.calls);
  const ZOs::LibraryCallScope call(b.name.c_str(), "emission model entry points");
  b.noRateReported = false;
  const ExternalModelFunctions& f = b.functions;
  // The && chain fixes the order and stops at the first 0, so the start command is sent only after
  // both values were accepted.
  return setReal(f, EMISSION_DATA_TIMESTEP, stepLength) != 0 && setReal(f, EMISSION_DATA_TIME, time) != 0 &&
         f.executeCommand(EMISSION_COMMAND_INIT) != 0;
}

void vehicle_for_external_emission_model(int32_t vehicleNumber, uint32_t vehicleTypeNumber) {
  // The assertion lines of the insertion's module, one per call.
  constexpr int kFirstInsertionLine = 183;
  vehicleSequence(vehicleNumber, vehicleTypeNumber, EMISSION_COMMAND_CREATE_VEHICLE, kInsertionModule,
                  kFirstInsertionLine, "void vehicle_for_external_emission_model(long, unsigned long)");
}

void ReleaseVehicleFromExternalEmissionModel(int32_t vehicleNumber, uint32_t vehicleTypeNumber) {
  vehicleSequence(vehicleNumber, vehicleTypeNumber, EMISSION_COMMAND_KILL_VEHICLE, "liste", __LINE__,
                  "int VehicleLifetimeManager::Freigeben(TFahrzeug*, bool)");
}

void call_external_emission_model(kernel::TFahrzeug& vehicle, double stepLength, double time) {
  Binding& b = binding();
  kernel::TSimFahrzeug* record = vehicle.simVehicle;
  if (!b.bound || !record || !record->vehicleType || !record->emissionData) return;
  std::lock_guard lock(b.calls);
  const ZOs::LibraryCallScope call(b.name.c_str(), "emission model entry points");
  const ExternalModelFunctions& f = b.functions;
  // Converts to the units sent below: tonnes become kg and percent becomes a fraction.
  const DrivingState state = DrivingStateOf(vehicle);
  // The set calls' results are not looked at: a library that refuses one
  // computes with what it has.
  setReal(f, EMISSION_DATA_TIMESTEP, stepLength);
  setReal(f, EMISSION_DATA_TIME, time);
  setInteger(f, EMISSION_DATA_VEH_ID, vehicle.number);
  setInteger(f, EMISSION_DATA_VEH_TYPE, static_cast<int32_t>(record->vehicleType->GetNo()));
  setReal(f, EMISSION_DATA_VEH_VELOCITY, state.speed);
  setReal(f, EMISSION_DATA_VEH_ACCELERATION, state.acceleration);
  setReal(f, EMISSION_DATA_VEH_WEIGHT, state.massKg);
  // The model is given the slope as an angle in radians: a 5 percent gradient arrives as 0.05 and
  // is sent as about 0.04996.
  setReal(f, EMISSION_DATA_SLOPE, std::atan(state.gradient));
  // A failed calculation is only reported; the values are still read afterwards.
  if (f.executeCommand(EMISSION_COMMAND_CALCULATE) == 0)
    ZUtils::PostAssert(kModule, __LINE__, "void call_external_emission_model(TFahrzeug*)");
  TEmissionData& data = *record->emissionData;
  for (int i = 0; i < kSchadstoffCount; ++i) {
    int32_t integer = 0;
    // Reset for each pollutant, so a library that reports success without writing a number yields
    // 0 and not the previous pollutant's rate.
    double real = 0.0;
    const char* text = nullptr;
    const auto slot = static_cast<std::size_t>(i);
    // A code the model does not answer is a pollutant it does not compute.
    if (f.getValue(externalValueCode(schadstoffAt(i)), 0, 0, &integer, &real, &text) == 0) {
      // Only the flag is cleared; the stored rate stays as it was.
      data.computed[slot] = 0;
      continue;
    }
    // A negative or undefined rate would go straight into every sum of the
    // run's results.
    if (isRate(real)) {
      data.pollutants[slot] = real;
      data.computed[slot] = 1;
    } else {
      // Neither the rate nor its flag is touched here, so both keep their earlier state, and the
      // loop goes on with the remaining pollutants.
      reportNoRate(b, schadstoffAt(i), vehicle.number, time, real);
    }
  }
}

}  // namespace zolvan::emission
