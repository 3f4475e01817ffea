#include "platform/netmodel/create_new.h"

#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/walking_behavior.h"
#include "platform/netmodel/zone.h"

#include <memory>
#include <string>

namespace {

std::string& lastRefusal() {
  static std::string refusal;
  return refusal;
}

// Made from its defaults, inserted unchecked: the dialog that follows gives
// it its values, and CheckCreatedObject judges the result.
// What a new object starts with beyond its attributes' defaults.
template <class T>
void prepareNew(T&) {}
// A new location distribution spreads passengers evenly along the vehicle,
// so that it is sound from the start.
void prepareNew(CLocationDistribution& distribution) { distribution.SetDataPoints({{0.0, 0.0}, {1.0, 1.0}}); }

template <class T>
T* createKeyed(CNetwork& network) {
  lastRefusal().clear();
  std::unique_ptr<T> object = network.template GetManager<T>().New();
  prepareNew(*object);
  T* created = object.get();
  const std::string text = "Insert " + std::string(T::GetAttrIF().GetTypeName()) + " " + std::to_string(object->no);
  if (network.InsertObject(std::move(object), text)) return created;
  lastRefusal() = "the network refused the new object";
  return nullptr;
}

}  // namespace

const std::string& LastCreateNewRefusal() { return lastRefusal(); }

bool CheckCreatedObject(const CNetObjectBase& object) {
  lastRefusal().clear();
  CheckObjectConsistency(object, [](const void*, const std::string& attribute, const std::string& expectation) {
    if (lastRefusal().empty()) lastRefusal() = AttributeProblemText(attribute, expectation);
  });
  return lastRefusal().empty();
}

bool IsCreatableType(int32_t typeNumber) {
#define ZOLVAN_IS_TYPE(T) || typeNumber == T::kTypeIdentifier
  return false ZOLVAN_NET_MODEL_CREATABLE_TYPES(ZOLVAN_IS_TYPE);
#undef ZOLVAN_IS_TYPE
}

#define ZOLVAN_DEFINE_CREATE_NEW(T) \
  T* CreateNew(CNetwork& network, const CNetObjectRef&, T*, unsigned int) { return createKeyed<T>(network); }
ZOLVAN_NET_MODEL_CREATABLE_TYPES(ZOLVAN_DEFINE_CREATE_NEW)
#undef ZOLVAN_DEFINE_CREATE_NEW
