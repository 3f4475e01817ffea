#pragma once
// The network file name a run's results are named after. A run keeps the
// name it started with from its preparation to its end, so that saving the
// network under another name during the run does not split its results
// between two names; outside a run it is the network's own file name.

#include <string>

class CNetwork;

namespace zolvan::evaluation {

std::string ResultNetworkFileName(const CNetwork& network);
// Run data set the name when a run is prepared and clear it (empty) when it is gone.
void SetRunResultNetworkFileName(const std::string& fileName);

}  // namespace zolvan::evaluation
