#pragma once
// CPedestrianGeometrySimDataHandlerImpl: turns the static pedestrian
// objects into run-time geometry at the start of a run: a record per
// obstacle, per ramp (its parts, footprints and own partition), per area
// (its polygon less the obstacles and ramp footprints on its level) and per
// link used as pedestrian area (its lanes' outline, cut the same way), and
// numbers every area the model knows at run time from one counter above the
// areas' own numbers. During the run it answers which network objects lie
// under a pedestrian: areas, ramps and their overlap areas, links, and the
// ground where pedestrians meet detectors, priority rules, conflict markers
// and lane conflicts, which those objects' handlers register with it.
// CPedestrianAreaSimData, CPedestrianObstacleSimData: those records.

#include "pedestrians/ground_index.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/zutils/leda_geometry.h"
#include "simdata/sim_data_handler.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLevel;
class CLink;
class CNetwork;
class CPedestrianSimulationGeometry;
class CPedestrianArea;
class CPedestrianObstacle;
class CPedestrianRamp;

namespace zolvan::pedestrians {

class CPedestrianRampSimData;
class CRampPartGeometry;

class CPedestrianObstacleSimData {
 public:
  explicit CPedestrianObstacleSimData(const CPedestrianObstacle& obstacle);
  const ZUtils::CLEDAGeometry& GetGeometry() const { return geometry_; }

 private:
  ZUtils::CLEDAGeometry geometry_;
};

class CPedestrianAreaSimData {
 public:
  explicit CPedestrianAreaSimData(const CPedestrianArea& area);
  // The walkable ground of the area once obstacles and ramps are cut.
  ZUtils::CLEDAGeometry& GetGeometry() { return geometry_; }
  const ZUtils::CLEDAGeometry& GetGeometry() const { return geometry_; }
  // m², computed once after cutting.
  double GetArea() const;

 private:
  ZUtils::CLEDAGeometry geometry_;
  mutable double area_ = -1.0;
};

class CPedestrianGeometrySimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianGeometrySimDataHandlerImpl(CNetwork& network);
  ~CPedestrianGeometrySimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  uint32_t NextInternalAreaNumber() { return ++internalAreaCounter_; }
  // Cuts the object from geometry when it stands on `level`: an obstacle
  // there, or the footprint of a ramp end there.
  void CutObjectFromGeometry(ZUtils::CLEDAGeometry& geometry, const CLevel* level, const CNetObjectRef& object) const;
  // The network objects under the pedestrian (cleared first). Only reads:
  // may run for many pedestrians at once once PrepareLookups has run since
  // the last geometry was added or taken out (before that it walks every
  // object).
  void DetermineNetObjectsAtPedestrianPosition(const CPedestrianSimData& pedestrian, NetObjectSet& objects) const;
  // Whether the look-up would answer exactly `objects` (a non-empty set):
  // the same look-up, without building the set. For the pedestrian's own
  // objects, remembered in the pedestrian where a step after may answer
  // without the look-up (see CPedestrianSimData::SameObjectsMemo).
  bool StandsOnExactly(const CPedestrianSimData& pedestrian, const NetObjectSet& objects) const;
  // Builds the ground index over the objects found under pedestrians, when
  // it is not current; before look-ups from several threads.
  void PrepareLookups();
  const GroundIndex& GetGroundIndex() const { return ground_; }
  // The walkable ground of a link used as pedestrian area; null for any
  // other link.
  const ZUtils::CLEDAGeometry* GetLinkSimulationGeometry(const CLink& link) const;
  // Makes the geometry one of the objects found under pedestrians, until it
  // is taken out again (before it is deleted).
  void AddPedestrianGeometry(CPedestrianSimulationGeometry& geometry);
  void RemovePedestrianGeometry(const CPedestrianSimulationGeometry& geometry);

  // A ramp part as the diagnostics draw it: labelled "Lvl A / Ramp B" with
  // its area numbers in the level's model and in the ramp's own, and its
  // geometry (null where the ramp has no such part).
  struct LabelledRampPart {
    std::string label;
    const CRampPartGeometry* geometry = nullptr;
  };
  // The landing zones, entry strips and body: parts 0, 3, 6, 11, 8 in this
  // order; false (nothing filled) when the ramp has no record.
  bool GetLabelledRampParts(const CPedestrianRamp& ramp, std::array<LabelledRampPart, 5>& parts) const;
  // The halves where standing and walking pedestrians keep apart: parts 1,
  // 2, 12, 13, 4, 5, 9, 10 in this order; only for an escalator or moving
  // walkway with a side rule that has a record, false otherwise.
  bool GetLabelledRampHalves(const CPedestrianRamp& ramp, std::array<LabelledRampPart, 8>& halves) const;
  // The display colour (ARGB) of the ramp's own partition; 0 when the ramp
  // has no record.
  uint32_t GetRampPartitionColor(const CPedestrianRamp& ramp) const;

  static CPedestrianAreaSimData* AreaRecord(const CPedestrianArea& area);
  static CPedestrianRampSimData* RampRecord(const CPedestrianRamp& ramp);

 private:
  struct Indexed {
    CNetObjectRef object;
    ZUtils::GeometryPoint lower, upper;
  };
  // A link's walkable ground, and its outline for the look-ups.
  struct LinkGround {
    std::unique_ptr<ZUtils::CLEDAGeometry> geometry;
    std::vector<CWorldPoint> outline;
  };
  void cutAll(ZUtils::CLEDAGeometry& geometry, const CLevel* level) const;
  // The areas' walkable ground, each cut by the obstacles and ramps on it,
  // and the check of the platform edges.
  bool createAreas(ZMessaging::MessageContext& context);
  void buildIndex();
  // Whether the object of `e` lies under (x, y) for a pedestrian on
  // `level`: its box, its level (onLevel) and its polygon (covers).
  bool entryHolds(const Indexed& e, double x, double y, const CLevel* level,
                  const CPedestrianRamp* rampOfVertex) const;
  bool onLevel(const Indexed& e, const CLevel* level, const CPedestrianRamp* rampOfVertex) const;
  bool covers(const Indexed& e, double x, double y) const;
  std::vector<CWorldPoint> polygonOf(const CNetObjectRef& object) const;
  // Calls found(object) for each object under the pedestrian, as the
  // look-up finds them (an object may come more than once).
  template <class Found>
  void forEachObjectAt(const CPedestrianSimData& pedestrian, Found&& found) const;

  CNetwork& network_;
  uint32_t internalAreaCounter_ = 0;
  // Areas, ramps, ramp overlap areas, pedestrian links and the registered
  // geometries with their bounding boxes, looked up for every pedestrian in
  // every step.
  std::vector<Indexed> index_;
  std::map<const CLink*, LinkGround> linkGeometries_;
  // The grid over index_ (outline k is index_[k]) and the entries it cannot
  // place, tested at every look-up.
  GroundIndex ground_;
  std::vector<uint32_t> unindexed_;
  bool groundCurrent_ = false;
  uint32_t groundGeneration_ = 0;  // counts the ground index's builds
};

}  // namespace zolvan::pedestrians
