#pragma once
// The walkable areas that a stop with platform edges creates at run time in
// front of the doors of its stopping vehicles: an entry area before each
// usable door side (1.0 m along the kerb, 0.8 m deep, 0.1 m off it) and up
// to two queueing squares (0.5 m, turned by 45 degrees) beside it, where
// boarding passengers wait while others still pass the door. Areas are
// kept for the whole run, so that later vehicles halting with a door at
// about the same place (within 0.3 m) use the same ones.

#include "platform/netmodel/world_point.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CLink;

namespace zolvan::pedestrians {

// An area the simulator adds to the model itself: a number from the run's
// internal-area counter and four corners.
class CPTInternalArea {
 public:
  CPTInternalArea(uint32_t number, std::vector<CWorldPoint> polygon) : number_(number), polygon_(std::move(polygon)) {}
  virtual ~CPTInternalArea() = default;
  uint32_t GetAreaNumber() const { return number_; }
  const std::vector<CWorldPoint>& GetPolygon() const { return polygon_; }

 private:
  uint32_t number_;
  std::vector<CWorldPoint> polygon_;
};

class CPTEntryArea : public CPTInternalArea {
 public:
  using CPTInternalArea::CPTInternalArea;
};

class CPTQueueingArea : public CPTInternalArea {
 public:
  using CPTInternalArea::CPTInternalArea;
};

// The corners E, E + b v, E + b v + a v', E + a v' (v' is v turned
// counter-clockwise by 90 degrees in the x-y plane).
std::vector<CWorldPoint> MakeRectangle(const CWorldPoint& e, const CWorldPoint& v, double a, double b);
// The middle of the second and third corner: for an entry area the middle
// of its outer edge, for a queueing square the point nearest the door.
CWorldPoint PTAreaEdgeMidpoint(const CPTInternalArea& area);
// Second corner minus first: for an entry area its outward depth, for a
// queueing square its edge pointing towards the door.
CWorldPoint PTAreaEdgeVector(const CPTInternalArea& area);
// The middle of the area's bounding rectangle.
CWorldPoint PTAreaCentre(const CPTInternalArea& area);

// Quadrants of queueing squares: the side of the vehicle and the door edge.
enum PTQueueQuadrant : int { kQueueLeftFront = 0, kQueueLeftRear = 1, kQueueRightFront = 2, kQueueRightRear = 3 };

// The entry and queueing areas of one stop, along the stop's link.
class CPTStopAreas {
 public:
  // `nextNumber` hands out the run's internal area numbers.
  CPTStopAreas(const CLink& link, std::function<uint32_t()> nextNumber);

  // The entry area for a door centre at `x` (m on the link) on the right
  // (else left) side in driving direction.
  CPTEntryArea& GetOrCreateEntryArea(bool rightSide, double x);
  // The queueing square for a door edge at `x` in quadrant `quadrant`.
  CPTQueueingArea& GetOrCreateQueueingArea(int quadrant, double x);

  const std::map<uint32_t, std::unique_ptr<CPTEntryArea>>& GetEntryAreas() const { return entryByNumber_; }
  const std::map<uint32_t, std::unique_ptr<CPTQueueingArea>>& GetQueueingAreas() const { return queueByNumber_; }
  const CPTInternalArea* FindArea(uint32_t number) const;

 private:
  template <class A>
  A& getOrCreate(std::map<double, A*>& byPosition, std::map<uint32_t, std::unique_ptr<A>>& byNumber, double x,
                 const std::function<std::vector<CWorldPoint>()>& polygon);

  const CLink& link_;
  std::function<uint32_t()> nextNumber_;
  std::map<bool, std::map<double, CPTEntryArea*>> entryBySide_;
  std::map<uint32_t, std::unique_ptr<CPTEntryArea>> entryByNumber_;
  std::map<int, std::map<double, CPTQueueingArea*>> queueByQuadrant_;
  std::map<uint32_t, std::unique_ptr<CPTQueueingArea>> queueByNumber_;
};

}  // namespace zolvan::pedestrians
