#pragma once
// The start solution of the dynamic assignment from the planning product:
// the network is exported with its demand matrices, the planning product's
// converter calculates an assignment and writes its routes as an ANM routes
// file, and the ANM import turns those routes into the assignment's path
// file. Working files lie beside the network file:
//   TmpMervoAssignmentForDTA.net (and its _NNN.mtx matrices)
//   TmpMervoAssignmentForDTA.anmRoutes
//   MervoAssignmentForDTA.error   the converter's errors; kept after a failure
// The cost and path files are backed up before they are replaced.

#include <string>

class CNetwork;

namespace zolvan::exchange {

// The command; true when the path file was made.
bool CalculateMervoAssignmentForDTA(CNetwork& network);
// Export, assignment and route import with the given working files.
bool RunMervoAssignmentForDTA(const std::wstring& routesFile, const std::wstring& netFile,
                              const std::wstring& errorFile, CNetwork& network);

}  // namespace zolvan::exchange
