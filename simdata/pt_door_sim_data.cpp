#include "simdata/pt_door_sim_data.h"

#include "platform/netmodel/door.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <utility>

namespace zolvan::simdata {

PTDoorSimData::PTDoorSimData(const pedestrians::PlatformRecord* platform,
                             const pedestrians::PedestrianAreaRecord* alightingZone,
                             const pedestrians::PedestrianAreaRecord* boardingZone1,
                             const pedestrians::PedestrianAreaRecord* boardingZone2, bool alightingReleased,
                             bool boardingReleased)
    : alightingZone_(alightingZone),
      boardingZone1_(boardingZone1),
      boardingZone2_(boardingZone2),
      platform_(platform),
      alightingReleased_(alightingReleased),
      boardingReleased_(boardingReleased) {}

PTDoorArea::PTDoorArea(std::vector<CWorldPoint> polygon, int32_t number, const CDoor* door, const CDoor* partnerDoor,
                       std::unique_ptr<PTDoorSimData> left, std::unique_ptr<PTDoorSimData> right, double position)
    : door_(door),
      partnerDoor_(partnerDoor),
      left_(std::move(left)),
      right_(std::move(right)),
      polygon_(std::move(polygon)),
      number_(number),
      position_(position) {
  if (left_) left_->doorArea_ = this;
  if (right_) right_->doorArea_ = this;
}

double PTDoorArea::GetWidth() const {
  const double width = door_ ? door_->GetWidth() : 0.0;
  return partnerDoor_ ? width + partnerDoor_->GetWidth() : width;
}

bool PTDoorArea::Contains(const CWorldPoint& point) const {
  using Point = boost::geometry::model::d2::point_xy<double>;
  boost::geometry::model::polygon<Point> outline;
  for (const CWorldPoint& p : polygon_) boost::geometry::append(outline.outer(), Point(p.x, p.y));
  boost::geometry::correct(outline);
  return boost::geometry::within(Point(point.x, point.y), outline);
}

}  // namespace zolvan::simdata
