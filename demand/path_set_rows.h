#pragma once
// Every path the assignment knows, per relation (origin, destination lot),
// as the network model lists it: one entry with the path's edges and its
// path object per path, in the order of addition. Parking-lot origins and
// dynamic-routing-decision origins are kept apart, each ordered by origin
// number, then destination lot number, which is the order of the rows they
// give in the path file. The path search also keeps the detours it rejected
// here, so that it does not judge them again.

#include "platform/netmodel/path_manager.h"
#include "platform/opcore/link_chain.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::demand {

// One path of a relation ("CDetourPath").
struct CDetourPath {
  CDetourPath() = default;
  CDetourPath(const CDetourPath&) = delete;
  CDetourPath& operator=(const CDetourPath&) = delete;
  CDetourPath(CDetourPath&& other) noexcept;
  CDetourPath& operator=(CDetourPath&& other) noexcept;
  ~CDetourPath();

  int32_t originType = 0;
  uint32_t originNumber = 0;
  uint32_t destinationLot = 0;
  std::vector<uint32_t> edges;  // edge numbers in driving order
  uint32_t counters[2] = {0, 0};
  CPathManagerBase* pathManager = nullptr;
  uint32_t modelPath = 0;  // key of the path object; 0 none
};

class NetworkPathSets {
 public:
  using Key = std::pair<uint32_t, uint32_t>;  // origin number, destination lot number
  using Map = std::map<Key, std::vector<CDetourPath>>;

  // `limitPaths`/`maxPaths`: the assignment's limit of paths per relation.
  NetworkPathSets(CPathManagerBase& pathManager, bool limitPaths, uint32_t maxPaths)
      : pathManager_(&pathManager), limitPaths_(limitPaths), maxPaths_(maxPaths) {}

  // Whether the relation holds a path with the same edges in the same order
  // ("NSPFindPathSet").
  bool NSPFindPathSet(int32_t originType, uint32_t originNumber, uint32_t lot, const TWeg& path) const;
  // Adds the path with a new path object; false when the relation is full
  // ("NSPAddPath").
  bool NSPAddPath(int32_t originType, uint32_t originNumber, uint32_t lot, const TWeg& path);
  // Deletes every entry of both origin kinds ("NSPDeleteAllPaths"); the path
  // lists are told when there was any.
  void NSPDeleteAllPaths();
  // Writes the rows of parking-lot origins (type 10410) or decision origins
  // (11170) ("NSPFileWritePaths"). Another type is an internal error and
  // writes nothing; a stream that failed before is one as well. True.
  bool NSPFileWritePaths(std::ostream& out, int32_t objectType) const;

  const Map& LotPaths() const { return lotPaths_; }
  const Map& DecisionPaths() const { return decisionPaths_; }

 private:
  Map& mapOf(int32_t originType) { return originType == 10410 ? lotPaths_ : decisionPaths_; }
  const Map& mapOf(int32_t originType) const { return originType == 10410 ? lotPaths_ : decisionPaths_; }

  CPathManagerBase* pathManager_;
  bool limitPaths_;
  uint32_t maxPaths_;
  Map lotPaths_;
  Map decisionPaths_;
};

// The path-file row of one path: origin, destination, edge count and edges
// in fixed widths (wider numbers widen their field), ending in a line feed.
void WritePathRow(std::ostream& out, uint32_t origin, uint32_t destination, const std::vector<uint32_t>& edges);

// Reads one such row back. False for a line that is not a row: missing or
// non-numeric fields, numbers beyond 32 bits, an edge count above
// kMaxPathRowEdges or unlike the edges that follow.
inline constexpr uint32_t kMaxPathRowEdges = 100000;
bool ReadPathRow(const std::string& line, uint32_t& origin, uint32_t& destination, std::vector<uint32_t>& edges);

}  // namespace zolvan::demand
