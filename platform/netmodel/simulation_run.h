#pragma once
// CSimulationRun: the record of one simulation run in the network: its
// number (one above the highest run so far), what it was started with
// (start date and time, period, random seed, comment, network file), when it
// was started (time stamp) and how far it got (the simulation end, which the
// time step moves on with the clock). Runs are kept with the network until
// the user deletes them or a start discards them.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <map>
#include <string>

class CNetworkBase;

// The type number of simulation runs; apart from the numbers of
// net_object_types.h, like the other types of this model.
inline constexpr int32_t kNetObjectTypeSimulationRun = 19300;

class CSimulationRunBase : public CKeyedNetObject {
 public:
  std::string timeStamp;     // local date and time of the start
  std::string comment;       // the simulation's comment text
  std::string netFile;       // name of the network file, with extension
  std::string zolvanVersion; // the program version that ran it
  std::string startDate;     // "YYYY-MM-DD", empty when none
  double startTm = 0.0;      // s since midnight at simulation second 0
  int32_t simPeriod = 0;     // s
  int32_t randSeed = 0;
  double simEnd = 0.0;       // simulation s reached
  // Whether the run's results are in the evaluation database: 2 while they
  // are, 0 once they are given up (saving elsewhere without them).
  int32_t evalDbState = 0;
  // Per result type (its type number), whether the run's evaluation
  // collected data of it.
  std::map<int32_t, bool> evaluationDataAvailable;

  void SetEvaluationDataAvailable(int32_t resultType, bool available) {
    evaluationDataAvailable[resultType] = available;
  }
  bool IsEvaluationDataAvailable(int32_t resultType) const {
    const auto it = evaluationDataAvailable.find(resultType);
    return it != evaluationDataAvailable.end() && it->second;
  }

  void SetSimulationEnd(double simulationSecond) { simEnd = simulationSecond; }
  double GetSimulationEnd() const { return simEnd; }
  void SetZolvanVersion(const std::string& version) { zolvanVersion = version; }
};

class CSimulationRun : public CSimulationRunBase {
  ZOLVAN_NET_OBJECT_CLASS(CSimulationRun, kNetObjectTypeSimulationRun)

 public:
  CSimulationRun();
};

// Removes every simulation run of the network, in the manager's order, as
// one set of independent commands under the text "Delete previous simulation
// runs". False when a run could not be removed; true without runs.
bool DeleteSimulationRuns(CNetworkBase& network);
