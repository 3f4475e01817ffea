// Power-based instantaneous fuel model of the external emission-model
// interface (README.md beside this file gives the model and its sources).
//
// Fuel rate, mL/s, of a vehicle of mass M (kg) at speed v (m/s),
// acceleration a (m/s^2) and grade G (rise over run):
//
//   R_T = b1 + b2 v^2 + M a / 1000 + 9.81 M G / 1000        (kN)
//   f   = alpha + beta1 R_T v + beta2 M a^2 v / 1000 [a > 0]   for R_T > 0
//   f   = alpha                                                for R_T <= 0
//
// with b1 = 9.81 M C_r / 1000 (rolling resistance), b2 = rho C_dA / 2000
// (air drag), alpha the idle fuel rate and beta1 = 1 / (eta_engine
// eta_driveline H_v) the fuel per kJ at the wheel (H_v the fuel's energy per
// mL). Vehicles up to 3.5 t use the light (petrol car) set, heavier ones the
// heavy (diesel truck) set; a vehicle sent without weight counts as a car of
// 1,400 kg.
//
// From the fuel (g/s = mL/s x density):
//   CO2 = fuel x w_C x 44.01 / 12.011     (carbon balance, all carbon as CO2)
//   SO2 = fuel x w_S x 64.07 / 32.06      (all sulphur as SO2)
// The model has no share of the other pollutants; they are answered as 0.
//
// Calls come from one thread at a time (the interface's promise), so the
// vehicle in hand is one plain record.
//
// Call log: once the environment variable ZOLVAN_EMISSION_MODEL_LOG names a
// file when a step length is set, every call is appended to it as one line:
//   Set;<code>;<integer>;<double %.6g>   Get;<code>   Cmd;<number>

#include "interfaces/emission_model_interface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

constexpr int32_t kOk = 1;
constexpr int32_t kRefused = 0;

constexpr double kGravity = 9.81;                 // m/s^2
constexpr double kAirDensity = 1.2;               // kg/m^3
constexpr double kHeavyFromKg = 3500.0;           // vehicles above this use the heavy set
constexpr double kDefaultLightMassKg = 1400.0;    // a vehicle sent without weight
constexpr double kCarbonToCo2 = 44.01 / 12.011;
constexpr double kSulphurToSo2 = 64.07 / 32.06;

// One vehicle class of the model.
struct ClassParameters {
  double rollingResistance;   // C_r
  double dragArea;            // C_d A, m^2
  double idleFuel;            // alpha, mL/s
  double engineEfficiency;    // marginal, brake power per fuel power
  double drivelineEfficiency;
  double fuelEnergy;          // H_v, kJ/mL
  double inertiaFuel;         // beta2, mL/(kJ m/s^2)
  double fuelDensity;         // g/mL
  double carbonShare;         // mass share of carbon in the fuel
  double sulphurShare;        // mass share of sulphur (10 mg/kg)
};

// A petrol car: tyres C_r 0.012, C_d A 0.70 m^2 (a mid-size hatchback),
// idle 0.9 L/h, 33 % marginal engine efficiency, 90 % driveline, petrol at
// 32.0 MJ/L and 0.745 kg/L with 86.6 % carbon.
constexpr ClassParameters kLight = {0.012, 0.70, 0.25, 0.33, 0.90, 32.0, 0.03, 0.745, 0.866, 10e-6};
// A diesel truck: tyres C_r 0.0065, C_d A 6.0 m^2, idle 2.5 L/h, 40 %
// marginal engine efficiency, 90 % driveline, diesel at 35.9 MJ/L and
// 0.835 kg/L with 86.2 % carbon.
constexpr ClassParameters kHeavy = {0.0065, 6.0, 2.5 / 3.6, 0.40, 0.90, 35.9, 0.02, 0.835, 0.862, 10e-6};

// Result slots, code - 801.
constexpr int kResults = 12;
constexpr int kFuel = 4;
constexpr int kCo2 = 2;
constexpr int kSo2 = 10;

struct Vehicle {
  int32_t number = 0;
  int32_t type = 0;
  double speed = 0.0;
  double acceleration = 0.0;
  double massKg = 0.0;
  double slope = 0.0;  // rad
  double results[kResults] = {};
};

struct Model {
  double stepLength = 0.0;
  double time = 0.0;
  Vehicle current;
  std::set<int32_t> known;  // vehicles created and not yet released
  FILE* log = nullptr;
  ~Model() {
    if (log) std::fclose(log);
  }
};

Model& model() {
  static Model m;
  return m;
}

// The step length opens every sequence of calls: the log is looked for then.
void openLog(Model& m) {
  if (m.log) return;
  if (const char* name = std::getenv("ZOLVAN_EMISSION_MODEL_LOG"); name && *name) m.log = std::fopen(name, "a");
}

void compute(Vehicle& v) {
  const bool heavy = v.massKg > kHeavyFromKg;
  const ClassParameters& p = heavy ? kHeavy : kLight;
  const double mass = v.massKg > 0.0 ? v.massKg : kDefaultLightMassKg;
  const double speed = std::fmax(v.speed, 0.0);
  const double grade = std::tan(v.slope);
  const double b1 = kGravity * mass * p.rollingResistance / 1000.0;     // kN
  const double b2 = kAirDensity * p.dragArea / 2000.0;                  // kN/(m/s)^2
  const double tractive = b1 + b2 * speed * speed + mass * v.acceleration / 1000.0 + kGravity * mass * grade / 1000.0;
  const double beta1 = 1.0 / (p.engineEfficiency * p.drivelineEfficiency * p.fuelEnergy);  // mL/kJ
  double fuel = p.idleFuel;  // mL/s
  if (tractive > 0.0) {
    fuel += beta1 * tractive * speed;
    if (v.acceleration > 0.0) fuel += p.inertiaFuel * mass * v.acceleration * v.acceleration * speed / 1000.0;
  }
  for (double& r : v.results) r = 0.0;
  const double grams = fuel * p.fuelDensity;
  v.results[kFuel] = grams;
  v.results[kCo2] = grams * p.carbonShare * kCarbonToCo2;
  v.results[kSo2] = grams * p.sulphurShare * kSulphurToSo2;
}

}  // namespace

extern "C" {

ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelSetValue(int32_t type, int32_t, int32_t, int32_t longValue,
                                                           double doubleValue, const char*) {
  Model& m = model();
  if (type == EMISSION_DATA_TIMESTEP) openLog(m);
  if (m.log) std::fprintf(m.log, "Set;%d;%d;%.6g\n", type, longValue, doubleValue);
  // Values a model cannot use are refused, so that a wrong number shows.
  if (!std::isfinite(doubleValue)) return kRefused;
  switch (type) {
    case EMISSION_DATA_TIMESTEP: m.stepLength = doubleValue; return kOk;
    case EMISSION_DATA_TIME: m.time = doubleValue; return kOk;
    case EMISSION_DATA_VEH_ID: m.current = Vehicle(); m.current.number = longValue; return kOk;
    case EMISSION_DATA_VEH_TYPE: m.current.type = longValue; return kOk;
    case EMISSION_DATA_VEH_VELOCITY: m.current.speed = doubleValue; return kOk;
    case EMISSION_DATA_VEH_ACCELERATION: m.current.acceleration = doubleValue; return kOk;
    case EMISSION_DATA_VEH_WEIGHT: m.current.massKg = doubleValue; return doubleValue >= 0.0 ? kOk : kRefused;
    case EMISSION_DATA_SLOPE: m.current.slope = doubleValue; return std::fabs(doubleValue) < 1.5 ? kOk : kRefused;
    default: return kRefused;
  }
}

ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelGetValue(int32_t type, int32_t, int32_t, int32_t* longValue,
                                                           double* doubleValue, const char** stringValue) {
  Model& m = model();
  if (m.log) std::fprintf(m.log, "Get;%d\n", type);
  const int index = type - EMISSION_DATA_BENZENE;
  if (index < 0 || index >= kResults || !doubleValue) return kRefused;
  // The model has no share of the other pollutants: it does not answer
  // them, rather than answer 0, so the simulator shows them as not computed.
  if (index != kFuel && index != kCo2 && index != kSo2) return kRefused;
  *doubleValue = m.current.results[index];
  if (longValue) *longValue = 0;
  if (stringValue) *stringValue = nullptr;
  return kOk;
}

ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelExecuteCommand(int32_t number) {
  Model& m = model();
  if (m.log) {
    std::fprintf(m.log, "Cmd;%d\n", number);
    std::fflush(m.log);
  }
  switch (number) {
    case EMISSION_COMMAND_INIT:
      m.known.clear();
      return m.stepLength > 0.0 ? kOk : kRefused;
    case EMISSION_COMMAND_CREATE_VEHICLE:
      m.known.insert(m.current.number);
      return kOk;
    case EMISSION_COMMAND_KILL_VEHICLE:
      return m.known.erase(m.current.number) > 0 ? kOk : kRefused;
    case EMISSION_COMMAND_CALCULATE:
      compute(m.current);
      return kOk;
    default:
      return kRefused;
  }
}

}  // extern "C"
