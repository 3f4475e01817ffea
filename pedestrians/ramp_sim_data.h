#pragma once
// CPedestrianRampSimData: the run-time record of a ramp. Each end is cut
// into parts: the landing zone (from the overlap length before the end to
// the flat length inside the ramp; parts 0 and 11), the entry strip behind
// it (parts 3 and 8), the flat part of a rolling ramp (7 and 14), their
// left and right halves where standing and walking pedestrians keep apart
// (1, 2, 4, 5 at the start; 13, 12, 10, 9 at the destination), and the body
// between the two entry strips (6). The landing zones and entry strips are
// areas both of the level's model and of the ramp's own model, so that a
// pedestrian is handed over between them there; 25 model area numbers name
// the parts in the two models. The footprints are cut out of the levels'
// walkable ground under the ramp ends.

#include "pedestrians/partition.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/leda_geometry.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CPedestrianRamp;
class CPedestrianRampOverlapArea;

namespace zolvan::pedestrians {

class CPedestrianRollingSimData;

// A ramp part: its geometry and the polygon it was made from.
class CRampPartGeometry : public ZUtils::CLEDAGeometry {
 public:
  explicit CRampPartGeometry(std::vector<CWorldPoint> polygon);
  const std::vector<CWorldPoint>& GetPolygon() const { return polygon_; }
  // Inside or on the polygon (x, y only).
  bool ContainsPoint2D(const CWorldPoint& p) const;

 private:
  std::vector<CWorldPoint> polygon_;
};

// The route-graph vertex kinds of the nine points of a ramp.
enum RampVertexKind : uint32_t {
  kRampBSL = 0,  // start landing, level side
  kRampBSR = 1,  // start landing, ramp side
  kRampASL = 2,  // start entry strip, level side
  kRampASR = 3,  // start entry strip, ramp side
  kRampPS = 4,   // the ramp's body
  kRampADL = 5,  // destination entry strip, level side
  kRampADR = 6,  // destination entry strip, ramp side
  kRampBDL = 7,  // destination landing, level side
  kRampBDR = 8,  // destination landing, ramp side
  kWholeObject = 9,
};

class CPedestrianRampSimData {
 public:
  // Builds parts, footprints, overlap areas and the rolling record;
  // `nextAreaNumber` gives the 25 model area numbers in order.
  CPedestrianRampSimData(CPedestrianRamp& ramp, const std::function<uint32_t()>& nextAreaNumber);
  ~CPedestrianRampSimData();

  CPedestrianRamp& GetRamp() const { return ramp_; }
  // Null when the ramp has no such part (halves without a side rule, flat
  // parts of length 0).
  const CRampPartGeometry* GetPart(int part) const;
  const std::map<int, std::unique_ptr<CRampPartGeometry>>& GetParts() const { return parts_; }
  const std::vector<CWorldPoint>& GetPartPolygon(int part) const;
  const ZUtils::CLEDAGeometry& GetStartFootprint() const { return startFootprint_; }
  const ZUtils::CLEDAGeometry& GetDestinationFootprint() const { return destFootprint_; }
  CPedestrianRampOverlapArea& GetOverlapArea(bool atStart) const { return atStart ? *startOverlap_ : *destOverlap_; }
  CPartition& GetPartition() { return partition_; }
  CPartition* GetStartPartition() const { return startPartition_; }
  CPartition* GetDestinationPartition() const { return destPartition_; }
  void SetStartPartition(CPartition* p) { startPartition_ = p; }
  void SetDestinationPartition(CPartition* p) { destPartition_ = p; }
  CPedestrianRollingSimData* GetRollingSimData() const { return rolling_.get(); }
  double GetRampPolygonArea() const { return polygonArea_; }

  // Creates the model instance of the ramp's own region; false when the
  // library cannot be loaded.
  bool InitPartition();
  // The ramp's own region grows by both landing zones (after the level
  // partitions have trimmed them to walkable ground).
  void UniteLandingsIntoPartition();
  // Trims a landing zone (0 or 11) to what the level's partition holds.
  ZUtils::CLEDAGeometry& MutablePart(int part) { return *parts_.at(part); }

  uint32_t GetAreaNumberOfRouteVertexKind(uint32_t kind) const;
  // The part's number in the ramp's model (rampSide) or in the level's.
  uint32_t GetAreaNumberOfPart(int part, bool rampSide) const;
  // The half a pedestrian uses at a vertex of a rolling ramp: side mode 2
  // the left half, else the right one; `reversed` swaps the mode.
  uint32_t GetHalfAreaNumber(uint32_t defaultNumber, uint32_t kind, int32_t sideMode, bool reversed) const;
  // The part a route-graph vertex kind stands for.
  static int PartOfVertexKind(uint32_t kind);

 private:
  void buildEnd(bool start);

  CPedestrianRamp& ramp_;
  ZUtils::CLEDAGeometry startFootprint_;
  ZUtils::CLEDAGeometry destFootprint_;
  std::unique_ptr<CPedestrianRampOverlapArea> startOverlap_;
  std::unique_ptr<CPedestrianRampOverlapArea> destOverlap_;
  CPartition* startPartition_ = nullptr;
  CPartition* destPartition_ = nullptr;
  CPartition partition_;
  std::vector<CWorldPoint> partitionPolygon_;
  std::map<int, std::unique_ptr<CRampPartGeometry>> parts_;
  std::vector<CWorldPoint> bodyPolygon_;  // part 6, collected from both ends
  double polygonArea_ = 0.0;
  std::unique_ptr<CPedestrianRollingSimData> rolling_;
  std::array<uint32_t, 25> areaNumbers_{};
};

}  // namespace zolvan::pedestrians
