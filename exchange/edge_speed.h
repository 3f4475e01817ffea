#pragma once
// Free speed, lanes and capacity of the edges of the assignment's node graph
// for the planning product's link table. The simulation keeps no speed on
// an edge, so the export derives one (its PrTV0, km/h) from the desired
// speeds that act on it: desired-speed decisions and parking lots (whose
// vehicles leave with the lot's desired speeds), each governing the stretch
// of the edge up to the next one; the edge's speed is the length-weighted
// harmonic mean of the stretches' speeds, so that it gives the travel time
// of the whole edge. An edge without such objects takes the mean speed of
// the turns that lead into it, else the highest speed of the edges before
// it, else 50 km/h. The capacity allows 900 vehicles per lane and hour.

#include <cstdint>
#include <unordered_map>
#include <vector>

class CDesSpeedDecision;
class CNetworkBase;
class CParkingLot;
struct TLink;

namespace zolvan::exchange {

inline constexpr double kDefaultEdgeSpeedKmh = 50.0;
inline constexpr double kSpeedQuantile = 0.85;
inline constexpr double kParkingLotMergeDistanceM = 5.0;
inline constexpr double kDecisionMergeDistanceM = 2.0;
inline constexpr double kVehiclesPerLaneAndHour = 900.0;
inline constexpr double kSecondsPerHour = 3600.0;
inline constexpr double kKmPerMetre = 0.001;
// Network-object type numbers of the speed elements.
inline constexpr int32_t kElementDesSpeedDecision = 10460;
inline constexpr int32_t kElementParkingLot = 10410;

// One speed element of an edge ("EdgeDataT"): a decision or a lot and its
// position along the edge (m).
struct EdgeDataT {
  int32_t type = 0;
  const CDesSpeedDecision* decision = nullptr;
  const CParkingLot* lot = nullptr;
  double position = 0.0;
};

// The export's speeds of the edges ("PrTV0"); an edge without an entry has
// none (-1). Kept beside the graph, so that the edge records keep nothing
// of an export.
class EdgeSpeeds {
 public:
  explicit EdgeSpeeds(const CNetworkBase& network);

  // "CalculateEdgePrTV0s": the speed of every edge between the assignment
  // nodes (turns get no entry).
  void CalculateEdgePrTV0s();
  // "ResetEdgePrTV0s"
  void Reset() { speeds_.clear(); }

  double GetPrTV0(const TLink& edge) const;
  void SetPrTV0(const TLink& edge, double kmh) { speeds_[&edge] = kmh; }
  bool HasPrTV0(const TLink& edge) const { return GetPrTV0(edge) > 0.0; }
  // "GetEdgePrTV0": the speed when above 0, else 50 km/h.
  double GetEdgePrTV0(const TLink& edge) const;

  bool Edge_CalculateBasePrTV0FromEdgeElements(const TLink& edge);
  bool Edge_CalculateBasePrTV0FromTurnElements(const TLink& edge);
  double Edge_CalculateBasePrTV0ForTurn(const TLink& turn) const;
  bool Edge_CalculateMaxPredecessorPrTV0(const TLink& edge);

  // The elements on the edge's link sections, sorted by position: the
  // decisions first among equal positions.
  std::vector<EdgeDataT> CollectElements(const TLink& edge) const;

 private:
  const CNetworkBase& network_;
  std::unordered_map<const TLink*, double> speeds_;
};

// "CalculateEdgeSpeedFromElements": one element: its speed; several: the
// edge's length over the sum of the stretches' travel times; -1 without
// elements or without time.
double CalculateEdgeSpeedFromElements(const TLink& edge, const std::vector<EdgeDataT>& elements);
// "CalculateEdgeDataSpeedKmh": the mean 0.85 quantile of the element's
// distributions per vehicle class; 50 km/h without any.
double CalculateEdgeDataSpeedKmh(const EdgeDataT& element);
// "EdgePositionOf": where `position` on link `linkNumber` lies along the
// edge (m from its start); -1 when no section of that link covers it.
double EdgePositionOf(const TLink& edge, uint32_t linkNumber, double position);
// "EdgeMinLaneCount": the fewest lanes among the links of the sections; 1
// without sections.
uint32_t EdgeMinLaneCount(const TLink& edge);
// "EdgeCapacity": ceil(lanes x 900 x period / 3600) vehicles.
uint32_t EdgeCapacity(uint32_t lanes, double periodSeconds);

}  // namespace zolvan::exchange
