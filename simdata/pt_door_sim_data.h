#pragma once
// The doors of a public-transport vehicle halted at a stop where passengers
// are simulated as pedestrians. PTDoorArea: one door of the vehicle (or two
// doors joined into one area) with its outline; it owns one PTDoorSimData
// per vehicle side on which the door can be used. PTDoorSimData: the zones
// in front of the door on that side (where alighting passengers are put,
// where boarding passengers wait), the platform beside it, whether
// passengers may alight and board through it, the share bounds by which
// passengers of a group of doors choose this one, and the passengers still
// to alight and passing the door.
//
// Both live while the vehicle stands at the stop; whoever builds the doors
// of the halted vehicle owns the areas. Zones, platform and doors are
// references into the pedestrian model and the network model, never owned.

#include "platform/netmodel/world_point.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CDoor;
class CPedestrianArea;

namespace zolvan::pedestrians {
class CPTInternalArea;  // an entry area or queueing square of the stop
}  // namespace zolvan::pedestrians

namespace zolvan::simdata {

class PTDoorArea;

class PTDoorSimData {
 public:
  // The entry area before the door, the queueing squares at its front and
  // rear edge (either may be null), the platform edge it opens onto.
  PTDoorSimData(const pedestrians::CPTInternalArea* entryArea, const pedestrians::CPTInternalArea* frontQueueingArea,
                const pedestrians::CPTInternalArea* rearQueueingArea, const CPedestrianArea* platformEdge,
                bool alightingReleased, bool boardingReleased);

  bool IsReleased() const { return alightingReleased_; }
  // The area before the door is too small for alighting passengers.
  void DisableAlighting() { alightingReleased_ = false; }
  bool IsBoardingAllowed() const { return boardingReleased_; }
  int32_t GetPassengersToAlight() const { return passengersToAlight_; }
  void SetPassengersToAlight(int32_t count) { passengersToAlight_ = count; }
  int32_t GetPassengersInDoor() const { return passengersInDoor_; }
  void SetPassengersInDoor(int32_t count) { passengersInDoor_ = count; }
  // Nobody left to alight and nobody in the door.
  bool IsIdle() const { return passengersToAlight_ == 0 && passengersInDoor_ == 0; }
  // Upper bound in (0, 1] of the share of door group `key`'s passengers that
  // choose this door. GetChoiceBound needs a key for which HasChoiceBound holds.
  bool HasChoiceBound(uint32_t key) const { return choiceBounds_.count(key) != 0; }
  double GetChoiceBound(uint32_t key) const { return choiceBounds_.at(key); }
  void SetChoiceBound(uint32_t key, double bound) { choiceBounds_[key] = bound; }

  const pedestrians::CPTInternalArea* GetEntryArea() const { return entryArea_; }
  const pedestrians::CPTInternalArea* GetFrontQueueingArea() const { return frontQueueingArea_; }
  const pedestrians::CPTInternalArea* GetRearQueueingArea() const { return rearQueueingArea_; }
  const CPedestrianArea* GetPlatformEdge() const { return platformEdge_; }
  // The area holding this record; null until an area takes it.
  const PTDoorArea* GetDoorArea() const { return doorArea_; }

 private:
  friend class PTDoorArea;
  const pedestrians::CPTInternalArea* entryArea_;
  const pedestrians::CPTInternalArea* frontQueueingArea_;
  const pedestrians::CPTInternalArea* rearQueueingArea_;
  const PTDoorArea* doorArea_ = nullptr;
  const CPedestrianArea* platformEdge_;
  bool alightingReleased_;
  bool boardingReleased_;
  std::map<uint32_t, double> choiceBounds_;
  int32_t passengersToAlight_ = 0;
  int32_t passengersInDoor_ = 0;
};

class PTDoorArea {
 public:
  // Takes ownership of the door records given (either may be null) and
  // makes this area theirs; `number` is the area's running number from the
  // pedestrian geometry, `position` (m) its place along the vehicle.
  PTDoorArea(std::vector<CWorldPoint> polygon, int32_t number, const CDoor* door, const CDoor* partnerDoor,
             std::unique_ptr<PTDoorSimData> left, std::unique_ptr<PTDoorSimData> right, double position);
  PTDoorArea(const PTDoorArea&) = delete;
  PTDoorArea& operator=(const PTDoorArea&) = delete;

  // The record of the vehicle's left-hand side; null when the door cannot be used there.
  PTDoorSimData* GetFirstDoor() const { return left_.get(); }
  // The record of the right-hand side; null likewise.
  PTDoorSimData* GetSecondDoor() const { return right_.get(); }
  const CDoor* GetDoor() const { return door_; }
  const CDoor* GetPartnerDoor() const { return partnerDoor_; }
  const std::vector<CWorldPoint>& GetPolygon() const { return polygon_; }
  int32_t GetNumber() const { return number_; }
  double GetPosition() const { return position_; }
  // m: the door's width, plus the partner door's when there is one.
  double GetWidth() const;
  // Whether the point lies within the area's outline (x and y).
  bool Contains(const CWorldPoint& point) const;
  // m: the floor inside the door (the z of the outline's first corner).
  double GetFloorHeight() const { return polygon_.empty() ? 0.0 : polygon_.front().z; }
  // m²: the floor space of the outline.
  double GetInteriorArea() const;
  // The middle along the vehicle: position plus half the width.
  double GetCentre() const { return position_ + GetWidth() / 2; }

 private:
  const CDoor* door_;
  const CDoor* partnerDoor_;
  std::unique_ptr<PTDoorSimData> left_;
  std::unique_ptr<PTDoorSimData> right_;
  std::vector<CWorldPoint> polygon_;
  int32_t number_;
  double position_;
};

// The order of a vehicle's door areas: by centre, then by number.
struct PTDoorAreaLess {
  bool operator()(const PTDoorArea* a, const PTDoorArea* b) const {
    if (a->GetCentre() != b->GetCentre()) return a->GetCentre() < b->GetCentre();
    return a->GetNumber() < b->GetNumber();
  }
};

}  // namespace zolvan::simdata
