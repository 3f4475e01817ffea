#pragma once
// Reading the path file back into the path sets of the assignment: the
// edge-structure block at its head, then the rows of parking lots and, after
// "Routenentscheidungswege", of dynamic routing decisions. Files of this
// program and files of the planning product (whose interval counts are
// reals and whose equal paths add up their volumes) are read. Every token
// and every count is bounded; a damaged row ends the read with a message
// that names the file and the line, never with a crash. Rows naming unknown
// objects or edges are dropped one by one.

#include "assignment/path_search.h"
#include "assignment/path_sets.h"
#include "assignment/poor_paths.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CNetwork;
class CProgress;

namespace zolvan::demand {
class NetworkPathSets;
}

namespace zolvan::assignment {

// What a read needs besides the network and the file.
struct PathFileReadContext {
  // Where rejected detours go; needed with the detour option.
  zolvan::demand::NetworkPathSets* detours = nullptr;
  // Whether a relation between two lots has no demand (asked with set 0);
  // empty: every relation has demand.
  RelationHasNoDemand hasNoDemand;
  std::vector<RouteClosure> closures;
  // True: stop the read (it then fails). Empty: never.
  std::function<bool()> cancel;
};

// Counters of one read.
struct PathFileReadCounters {
  uint32_t lotRows = 0;
  uint32_t decisionRows = 0;
  uint32_t lotPaths = 0;
  uint32_t decisionPaths = 0;
  uint32_t lotDetours = 0;
  uint32_t decisionDetours = 0;
};

// Reads the file `fileName` into `sets` ("WegeDateiLesen"), which should
// hold empty path sets of the network's lots and decisions over the
// network's node graph. True when the whole file was processed; false when
// it cannot be opened, is damaged or the read was cancelled.
bool WegeDateiLesen(CNetwork& network, PathSets& sets, const std::wstring& fileName,
                    const PathFileReadContext& context, CProgress& progress,
                    PathFileReadCounters* counters = nullptr);

// The interval count of the last row read; 0 at the start of a read.
uint32_t GetPathFileIntervalCount();

}  // namespace zolvan::assignment
