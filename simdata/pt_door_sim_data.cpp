/*
 * Ties the door records of a vehicle's two sides to the area that owns them and works out that
 * area's width, floor space and point test. A record starts without an area and gets its back
 * pointer when an area takes it. The outline is built afresh from the stored corners on every
 * geometric query.
 */
#include "simdata/pt_door_sim_data.h"

#include "platform/netmodel/door.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <utility>

namespace zolvan::simdata {

PTDoorSimData::PTDoorSimData(const pedestrians::CPTInternalArea* entryArea,
                             const pedestrians::CPTInternalArea* frontQueueingArea,
                             const pedestrians::CPTInternalArea* rearQueueingArea, const CPedestrianArea* platformEdge,
                             bool alightingReleased, bool boardingReleased)
    : entryArea_(entryArea),
      frontQueueingArea_(frontQueueingArea),
      rearQueueingArea_(rearQueueingArea),
      platformEdge_(platformEdge),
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
  // The record keeps a plain pointer to this area, which stays valid because the area can be
  // neither copied nor moved.
  if (left_) left_->doorArea_ = this;
  if (right_) right_->doorArea_ = this;
}

double PTDoorArea::GetWidth() const {
  const double width = door_ ? door_->GetWidth() : 0.0;
  return partnerDoor_ ? width + partnerDoor_->GetWidth() : width;
}

double PTDoorArea::GetInteriorArea() const {
  using Point = boost::geometry::model::d2::point_xy<double>;
  boost::geometry::model::polygon<Point> outline;
  for (const CWorldPoint& p : polygon_) boost::geometry::append(outline.outer(), Point(p.x, p.y));
  // Closes the ring and turns it to the direction the polygon type expects; a counterclockwise
  // outline would otherwise give a negative area.
  boost::geometry::correct(outline);
  return boost::geometry::area(outline);
}

bool PTDoorArea::Contains(const CWorldPoint& point) const {
  using Point = boost::geometry::model::d2::point_xy<double>;
  boost::geometry::model::polygon<Point> outline;
  for (const CWorldPoint& p : polygon_) boost::geometry::append(outline.outer(), Point(p.x, p.y));
  boost::geometry::correct(outline);
  // A point exactly on the outline counts as outside.
  return boost::geometry::within(Point(point.x, point.y), outline);
}

}  // namespace zolvan::simdata
