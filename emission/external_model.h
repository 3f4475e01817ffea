#pragma once
// The external emission model: a library, named by the network's simulation
// parameters, that computes the pollutants of the vehicles whose type asks
// for it, through the call protocol of
// interfaces/emission_model_interface.h. The run loads it at its start
// when a vehicle type uses it and unloads it at its end.

#include <cstdint>
#include <filesystem>
#include <string>

class CNetwork;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::emission {

// The entry points of a loaded library, or of a test's stand-in.
struct ExternalModelFunctions {
  int32_t (*setValue)(int32_t, int32_t, int32_t, int32_t, double, const char*) = nullptr;
  int32_t (*getValue)(int32_t, int32_t, int32_t, int32_t*, double*, const char**) = nullptr;
  int32_t (*executeCommand)(int32_t) = nullptr;
};

// The library file `name` stands for: an absolute name as it is; another
// beside the network file, then in the program's modules folder. Empty when
// no such file exists.
std::filesystem::path ResolveEmissionModelLibrary(const std::string& name, const CNetwork& network);

// Loads the library of the network's simulation parameters for this run.
// False, with a runtime error naming the library, when none is named, it
// cannot be loaded or lacks an entry point.
bool LoadExternalEmissionModel(const CNetwork& network);
// Binds `functions` in place of a library (tests); all three must be set.
void UseExternalEmissionModel(const ExternalModelFunctions& functions);
// Unbinds and closes the library; nothing when none is loaded.
void UnloadExternalEmissionModel();
bool ExternalEmissionModelLoaded();

// Run start: step length and time, then the start command. False at the
// first call that fails (the rest is skipped).
bool StartExternalEmissionModel(double stepLength, double time);
// A new vehicle of a type that uses the model; failures are assertion reports.
void vehicle_for_external_emission_model(int32_t vehicleNumber, uint32_t vehicleTypeNumber);
// A vehicle of such a type leaves the simulation.
void ReleaseVehicleFromExternalEmissionModel(int32_t vehicleNumber, uint32_t vehicleTypeNumber);
// The largest rate the library may answer, g/s: some 300 times what the
// largest lorry burns at full load, far below where sums over a run
// overflow.
inline constexpr double kLargestExternalRate = 10000.0;

// One vehicle's exchange of the step: its state in, its twelve values out.
// A value whose GetValue fails keeps what it had. So does an answer that is
// no rate (not finite, negative, or above kLargestExternalRate): the first
// such answer of a run is reported as a runtime error naming the library,
// the pollutant, the vehicle and the value, which stops the run.
void call_external_emission_model(kernel::TFahrzeug& vehicle, double stepLength, double time);

}  // namespace zolvan::emission
