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

#include "pedestrians/pedestrian_sim_data.h"
#include "platform/zutils/leda_geometry.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <map>
#include <memory>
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
  // The network objects under the pedestrian (cleared first).
  void DetermineNetObjectsAtPedestrianPosition(const CPedestrianSimData& pedestrian, NetObjectSet& objects) const;
  // The walkable ground of a link used as pedestrian area; null for any
  // other link.
  const ZUtils::CLEDAGeometry* GetLinkSimulationGeometry(const CLink& link) const;
  // Makes the geometry one of the objects found under pedestrians, until it
  // is taken out again (before it is deleted).
  void AddPedestrianGeometry(CPedestrianSimulationGeometry& geometry);
  void RemovePedestrianGeometry(const CPedestrianSimulationGeometry& geometry);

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
  void buildIndex();

  CNetwork& network_;
  uint32_t internalAreaCounter_ = 0;
  // Areas, ramps, ramp overlap areas, pedestrian links and the registered
  // geometries with their bounding boxes, looked up for every pedestrian in
  // every step.
  std::vector<Indexed> index_;
  std::map<const CLink*, LinkGround> linkGeometries_;
};

}  // namespace zolvan::pedestrians
