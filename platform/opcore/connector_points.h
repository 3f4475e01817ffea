#pragma once
// Removing the points of connectors that their course does not need: a
// point that lies on the straight line between its neighbours (within
// kRedundantPointToleranceM, in 3D, between them and not behind) or on the
// point before it. Such points come from imports and from editing; they
// cost drawing and position look-ups and change nothing a vehicle sees.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

class CNetworkBase;

// m: how far a point may lie off the line through its neighbours and still
// be taken as on it. The course's length changes by less than its square
// over the segment's length.
inline constexpr double kRedundantPointToleranceM = 0.001;

struct ConnectorPointsRemoved {
  std::size_t points = 0;      // points removed
  std::size_t connectors = 0;  // connectors that lost points
};

// Removes the redundant points of the connectors in `selection` ((type
// number, object number) pairs; connectors only), or of every connector
// when the selection is null or holds no connector. With `undoable` the
// changes are one undo step; otherwise they are made directly and the undo
// steps are kept. `progress` (may be empty) hears the share done, 0 to 1.
ConnectorPointsRemoved Remove540HiddenConnectorPoints(CNetworkBase& network,
                                                      const std::set<std::pair<int32_t, uint32_t>>* selection,
                                                      bool undoable, const std::function<void(double)>& progress);
