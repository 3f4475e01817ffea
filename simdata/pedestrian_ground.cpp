/*
 * Holds one shared pointer to the current pedestrian ground, without owning it, and compares a
 * pedestrian's movement with a link's direction.
 */
#include "simdata/pedestrian_ground.h"

#include "platform/netmodel/link.h"

namespace zolvan::kernel {
namespace {

IPedestrianGround* gGround = nullptr;

}  // namespace

IPedestrianGround* PedestrianGround() { return gGround; }
void SetPedestrianGround(IPedestrianGround* ground) { gGround = ground; }

bool PedestrianWalksAlongLink(const CPedestrian& pedestrian, const CLink& link, double& projection) {
  projection = 0.0;
  const CPolyLineSegmentList& line = link.GetPolyLineSegmentList();
  if (line.points.size() < 2) return false;
  const double x = line.LinkPositionOfPoint2D(pedestrian.PedestrianPosition());
  const CWorldPoint along = line.DirectionAt(x);
  const CWorldPoint moving = pedestrian.MovementDirection();
  // Movement (0, 1) on direction (1, 0) gives 0, which still counts as along; (-1, 0) gives -1 and
  // does not.
  projection = moving.x * along.x + moving.y * along.y;
  return projection >= 0.0;
}

}  // namespace zolvan::kernel
