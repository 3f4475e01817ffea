/*
 * Binds the simulation settings to their attribute names, defaults, units and limits, and has the
 * constructor fill a new object from that table. Settings that other code binds by name take their
 * name from a constant in the header.
 */
#include "platform/netmodel/simulation.h"

namespace {
constexpr int32_t kDefaultSeed = 42;
constexpr uint32_t kDefaultStepsPerSecond = 10;
constexpr int32_t kDefaultPeriodS = 3600;
constexpr uint32_t kMaxStepsPerSecond = 20;
constexpr double kDefaultSpeedFactor = 10.0;  // times real time
constexpr double kSecondsPerDay = 86400.0;
}  // namespace

// Without this call the header's initializers would stay in force, among them simRes = 0 and
// useAllCores = false instead of 10 and true.
CSimulation::CSimulation() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CSimulation, "simulation", "") {
  t.Attr(kSimulationRandomSeedAttr, &CSimulation::randSeed, kDefaultSeed);
  // With the default of 10 steps a time step lasts 1/10 = 0.1 s; the maximum of 20 gives 0.05 s.
  t.Attr("simRes", &CSimulation::simRes, kDefaultStepsPerSecond, "steps/s").Min(1).Max(kMaxStepsPerSecond);
  t.Attr("simPeriod", &CSimulation::simPeriod, kDefaultPeriodS, "s").Min(1);
  t.Attr("numRuns", &CSimulation::numRuns, 1u).Min(1);
  t.Attr("randSeedIncr", &CSimulation::randSeedIncr, 1);
  t.Attr("dynAssignVolIncr", &CSimulation::dynAssignVolIncr, 0.0).Min(0.0).Max(1.0);
  t.Attr("useAllCores", &CSimulation::useAllCores, true);
  t.Attr("numCores", &CSimulation::numCores, 1u).Min(1);
  t.Attr(kSimulationStartTimeAttr, &CSimulation::startTm, 0.0, "s").Min(0.0).Max(kSecondsPerDay);
  t.Attr("startDate", &CSimulation::startDate, std::string());
  t.Attr("comment", &CSimulation::comment, std::string());
  t.Attr(kSimulationUseMaxSimulationSpeedAttr, &CSimulation::useMaxSimSpeed, false);
  t.Attr(kSimulationSimulationSpeedAttr, &CSimulation::simSpeed, kDefaultSpeedFactor).Min(0.0, true);
  t.Attr("catchUp", &CSimulation::catchUp, false);
  t.Attr("simBreakAt", &CSimulation::simBreakAt, 0, "s");
  t.Attr("emissionLayerFile", &CSimulation::emissionLayerFile, std::string());
  t.Attr("emissionModelDll", &CSimulation::emissionModelDll, std::string());
}
