#pragma once
// Where vehicles meet pedestrians: what the vehicle side (priority rules,
// conflict areas, detectors) reads of a pedestrian, and the pedestrians that
// stand on the ground of a crossing, rule, marker or detector in this step.
// The pedestrian subsystem installs the ground for a run; without it (no
// pedestrians simulated) nobody stands anywhere.

#include "platform/netmodel/world_point.h"

#include <cstdint>
#include <vector>

class CLink;
class CNetObjectBase;
class CPedestrianType;
class CPriorityRule;

// A pedestrian as vehicles see it. The pedestrian record of a run is one.
class CPedestrian {
 public:
  virtual ~CPedestrian() = default;
  virtual uint32_t PedestrianNumber() const = 0;
  virtual const CPedestrianType* PedestrianTypeOf() const = 0;
  virtual CWorldPoint PedestrianPosition() const = 0;
  // The unit vector of its last movement in the plane (from its previous to
  // its current position); its heading when it has not moved.
  virtual CWorldPoint MovementDirection() const = 0;
  virtual double CurrentSpeed() const = 0;  // m/s
  virtual double WantedSpeed() const = 0;   // m/s, its desired speed
  // The priority rule in front of which it waits; null for none.
  virtual CPriorityRule* WaitingRule() const = 0;
  virtual void SetWaitingRule(CPriorityRule* rule) = 0;
  // How long it has waited at that rule, s; -1 without a rule.
  virtual double WaitingValue() const = 0;
};

namespace zolvan::kernel {

class IPedestrianGround {
 public:
  virtual ~IPedestrianGround() = default;
  // The pedestrians on `geometry` (the pedestrian ground of a detector, a
  // rule's lane, a marker's lane or a lane conflict), by number; empty when
  // nobody stands there.
  virtual void PedestriansOn(const CNetObjectBase& geometry, std::vector<CPedestrian*>& out) const = 0;
};

// The ground of the current run, or null.
IPedestrianGround* PedestrianGround();
void SetPedestrianGround(IPedestrianGround* ground);

// Whether the pedestrian walks along `link`'s direction where it stands
// (the projection of its movement on the direction of the link segment under
// it is not negative); `projection` receives that projection. False when it
// stands beside every segment.
bool PedestrianWalksAlongLink(const CPedestrian& pedestrian, const CLink& link, double& projection);

}  // namespace zolvan::kernel
