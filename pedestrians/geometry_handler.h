#pragma once
// CPedestrianGeometrySimDataHandlerImpl: turns the static pedestrian
// objects into run-time geometry at the start of a run: a record per
// obstacle, per ramp (its parts, footprints and own partition) and per area
// (its polygon less the obstacles and ramp footprints on its level), and
// numbers every area the model knows at run time from one counter above the
// areas' own numbers. During the run it answers which network objects lie
// under a pedestrian.
// CPedestrianAreaSimData, CPedestrianObstacleSimData: those records.

#include "pedestrians/pedestrian_sim_data.h"
#include "platform/zutils/leda_geometry.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <memory>
#include <vector>

class CLevel;
class CNetwork;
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

  static CPedestrianAreaSimData* AreaRecord(const CPedestrianArea& area);
  static CPedestrianRampSimData* RampRecord(const CPedestrianRamp& ramp);

 private:
  struct Indexed {
    CNetObjectRef object;
    ZUtils::GeometryPoint lower, upper;
  };
  void cutAll(ZUtils::CLEDAGeometry& geometry, const CLevel* level) const;
  void buildIndex();

  CNetwork& network_;
  uint32_t internalAreaCounter_ = 0;
  // Areas, ramps and ramp overlap areas with their bounding boxes, looked
  // up for every pedestrian in every step.
  std::vector<Indexed> index_;
};

}  // namespace zolvan::pedestrians
