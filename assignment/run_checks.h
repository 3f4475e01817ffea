#pragma once
// The checks of the assignment's demand files before a run and before
// static routing is made from assignment results: the demand files are
// prepared, then their time intervals are compared with the simulated time
// and their zones with the network's zones and parking lots. The checks only
// report; only a failed preparation stops the run.

#include "demand/matrix_time_interval.h"

#include <cstdint>
#include <set>
#include <vector>

class CNetwork;

namespace ZMessaging {
class MessageContext;
}

namespace zolvan::assignment {

// What the preparation of the demand files collected.
struct DemandFileSummary {
  bool matrices = false;    // matrices are active
  bool tripChains = false;  // the trip-chain file is active
  std::vector<TZeitIntervall> matrixIntervals;  // s of the day, in list order
  std::set<uint32_t> matrixZones;
  std::set<uint32_t> tripChainZones;
  // Earliest and latest departure of the trip-chain file, simulation s.
  double tripChainEarliestDeparture = 0.0;
  double tripChainLatestDeparture = 0.0;
};

// Prepares the active demand files and checks them (CheckDemandFileCoverage).
// False only when a preparation fails (after its own message).
bool DynAssign_CheckDemandFiles(CNetwork& network, ZMessaging::MessageContext& context);

// The messages on the time covered by the demand files and on their zones.
// The trip-chain departures count as one more start (start time plus the
// earliest departure) and one more end (start time plus the latest).
void CheckDemandFileCoverage(const CNetwork& network, const DemandFileSummary& demand,
                             ZMessaging::MessageContext& context);

}  // namespace zolvan::assignment
