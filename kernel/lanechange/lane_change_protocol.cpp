#include "kernel/lanechange/lane_change_protocol.h"

#include "simdata/records/neighbour_node.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr const char* kWriteSignature =
    "void write_lanechange(const TFahrzeug&, const TFahrzeug*, int32_t, const NeighbourLists&)";
constexpr const char* kParametersSignature = "write_lanechange_parameters(const TFahrzeug&, const TFahrzeug*, double)";

// A neighbour and its distance correction (m, across connectors).
struct Neighbour {
  const TFahrzeug* element = nullptr;
  double correction = 0.0;
};

Neighbour firstOf(const Vordermaenner& list) {
  const Vordermann* node = list.First();
  return node ? Neighbour{node->element, node->distanceOffset} : Neighbour{};
}

// The record of a neighbour to be written; null for none. Lane ends and
// markers carry no record and are no neighbour; a vehicle without one is an
// internal error.
const TSimFahrzeug* recordOf(const Neighbour& n) {
  if (!n.element) return nullptr;
  if (!n.element->simVehicle && n.element->isVehicle())
    ZUtils::PostAssert(kModule, __LINE__, kParametersSignature);
  return n.element->simVehicle;
}

// write_lanechange_parameters: a leader's group, gap from the own front to its rear.
LaneChangeNeighbour leaderGroup(const TFahrzeug& vehicle, const Neighbour& leader) {
  const TSimFahrzeug* l = recordOf(leader);
  if (!l) return {};
  const double speed = vehicle.simVehicle->speed;
  return {static_cast<uint32_t>(leader.element->number), l->speed, speed - l->speed,
          leader.element->position - l->length - leader.correction - vehicle.position};
}

// write_lanechange_parameters: a follower's group, gap from the own rear to its front.
LaneChangeNeighbour followerGroup(const TFahrzeug& vehicle, const Neighbour& follower) {
  const TSimFahrzeug* f = recordOf(follower);
  if (!f) return {};
  const TSimFahrzeug& own = *vehicle.simVehicle;
  return {static_cast<uint32_t>(follower.element->number), f->speed, own.speed - f->speed,
          vehicle.position - own.length + follower.correction - follower.element->position};
}

}  // namespace

void write_lanechange(const TFahrzeug& vehicle, const TFahrzeug* follower, int32_t targetLane,
                      const NeighbourLists& lists) {
  const VehicleCalls& calls = GetVehicleCalls();
  if (!calls.laneChangeWritten || !calls.laneChangeWritten(vehicle)) return;
  const bool left = targetLane == vehicle.laneNumber + 1;
  if (!left && targetLane != vehicle.laneNumber - 1) {
    ZUtils::PostAssert(kModule, __LINE__, kWriteSignature);
    return;
  }
  const Neighbour newLeader = left ? Neighbour{lists.nearestLeft, lists.nearestLeftOffset}
                                   : Neighbour{lists.nearestRight, lists.nearestRightOffset};
  const Neighbour newFollower = firstOf(left ? lists.leftFollowers : lists.rightFollowers);
  // The filter has made sure of the record and the lane.
  const CLink* link = vehicle.lane->GetLane()->GetLink();
  calls.writeLaneChange(vehicle.number, vehicle.simVehicle->speed, link->GetNo(),
                        static_cast<uint32_t>(vehicle.laneNumber), static_cast<uint32_t>(targetLane),
                        leaderGroup(vehicle, firstOf(lists.own)), followerGroup(vehicle, {follower, 0.0}),
                        leaderGroup(vehicle, newLeader), followerGroup(vehicle, newFollower));
}

}  // namespace zolvan::kernel
