/*
 * Declares the stored attributes of a simulation run record and deletes all run records of a
 * network through its command processor.
 */
#include "platform/netmodel/simulation_run.h"

#include "platform/netmodel/net_object_cmds.h"
#include "platform/netmodel/network.h"

#include <memory>
#include <vector>

CSimulationRun::CSimulationRun() { GetAttrIF().ApplyDefaults(this); }

// evalDbState and evaluationDataAvailable have no entry here, so they are not attributes and keep
// their header initializers.
ZOLVAN_DEFINE_ATTR_TABLE(CSimulationRun, "simulationRun", "simulationRuns") {
  t.Attr("no", &CSimulationRun::no, 0u).Key();
  t.Attr("timeStamp", &CSimulationRun::timeStamp, std::string());
  t.Attr("comment", &CSimulationRun::comment, std::string());
  t.Attr("netFile", &CSimulationRun::netFile, std::string());
  t.Attr("zolvanVersion", &CSimulationRun::zolvanVersion, std::string());
  t.Attr("startDate", &CSimulationRun::startDate, std::string());
  t.Attr("startTm", &CSimulationRun::startTm, 0.0, "s");
  t.Attr("simPeriod", &CSimulationRun::simPeriod, 0, "s");
  t.Attr("randSeed", &CSimulationRun::randSeed, 0);
  t.Attr("simEnd", &CSimulationRun::simEnd, 0.0, "s");
}

bool DeleteSimulationRuns(CNetworkBase& network) {
  CNetObjectManager<CSimulationRun>& runs = network.GetManager<CSimulationRun>();
  // Nothing to delete counts as success, and no empty command set reaches the processor.
  if (runs.IsEmpty()) return true;
  std::vector<CCommandProcessor::CmdPtr> commands;
  // The loop only builds the commands. They are handed over after it ends, so the manager is not
  // changed while it is being iterated.
  for (CSimulationRun& run : runs) commands.push_back(std::make_unique<CNetObjectRemoveCmd>(network, run));
  return network.GetCommandProcessor().DoIndependentCommandsSilently(std::move(commands),
                                                                      "Delete previous simulation runs");
}
