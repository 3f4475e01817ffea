#pragma once
// emission/emission.h: the only emission header other folders include.
//
// Every time step each vehicle gets twelve pollutant values (g/s, fuel
// among them; see pollutants.h), either from the engine maps of its type's
// emission layer or from the external emission-model library when its type
// asks for it. The values live in the vehicle's emission record, which the
// kernel creates with the vehicle while the calculation is active.

#include "emission/emission_data.h"
#include "emission/pollutants.h"

#include <cstdint>
#include <filesystem>

class CNetwork;

namespace zolvan::emission {

// True when the run computes emissions: emission layers are loaded or the
// external emission model takes part in the run.
bool IsEmissionCalculationActive();
// Hands the kernel the calls by which vehicles and the time step reach the
// emission calculation (simdata/records/emission_calls.h). Called wherever the
// calculation can become active: a layer table read or set, an external
// model bound, a run's emission start. The same calls every time.
void RegisterWithKernel();
// The emissions of all vehicles in this step: the vehicles of the lanes in
// parallel for the engine maps, then one by one for the external model, then
// the evaporation of parked vehicles. May set the abort flag.
void BerechneEmission();
// Run start: reads the network's layer file when it names one that is not
// loaded, loads the external emission model when a vehicle type uses it,
// then the dynamics tables and the engine maps. False when something could
// not be prepared (reported; the abort flag then stops the run).
bool InitEmissionCalculation();
// Reads the layer file `network`'s simulation names (emissionLayerFile)
// unless it is loaded already or the network names none; a file that cannot
// be read is reported and leaves no layer loaded. Run start and the emission
// dialog call it, so the dialog shows what the run computes with.
void ReadNetworkLayerFile(const CNetwork& network);
// Whether the engine maps of the run compute pollutant `s` for some vehicle:
// a loaded layer has a warm map of it. False outside a run (no maps).
bool MapsComputePollutant(Schadstoff s);
// Run end: frees the maps, the dynamics tables and the external model. The
// layers stay for the next run.
void FreeEmissionData();
// The network's data are freed: the layers go too.
void FreeEmissionLayers();

// A new emission record with its start values; null when memory ran out.
TEmissionData* CreateEmissionData();
// Frees a vehicle's emission record; `data` becomes null. Null is ignored.
void DeleteEmissionData(TEmissionData*& data);

// The hand-over to the external emission model of a vehicle entering the
// network and of one that leaves the simulation; nothing unless the model is
// loaded. Callers test the type's flag.
void vehicle_for_external_emission_model(int32_t vehicleNumber, uint32_t vehicleTypeNumber);
void ReleaseVehicleFromExternalEmissionModel(int32_t vehicleNumber, uint32_t vehicleTypeNumber);

// The folder of layer files, engine maps and dynamics tables, and setting
// it for the rest of the process (an empty path: the default).
std::filesystem::path GetEmissionDirectory();
void SetEmissionDirectory(const std::filesystem::path& folder);

}  // namespace zolvan::emission
