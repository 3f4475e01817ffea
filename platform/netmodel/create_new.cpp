#include "platform/netmodel/create_new.h"

#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/owned_list_cmds.h"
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
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_route_static_cmds.h"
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

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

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

// The element name users and the network file know a type by ("signalGroup").
template <class T>
std::string elementOf() {
  return T::GetAttrIF().GetElementName();
}

// An item reached through its owner's list, which holds it by pointer or
// (CStableItemList) as it is.
template <class Entry>
auto& itemOf(Entry& entry) {
  if constexpr (requires { *entry; })
    return *entry;
  else
    return entry;
}

// The next free number of an item that has one ("no", a signal group's or
// a route's): one more than the highest in its owner's list, so that the
// new item is told apart from the others and read back as the same one.
template <class Item, class List>
void numberNew(Item& item, List& list) {
  if constexpr (requires { item.no; }) {
    uint32_t highest = 0;
    for (auto& entry : list) highest = std::max(highest, itemOf(entry).no);
    item.no = highest + 1;
  }
}

// The positions from 1 of the owner's items follow its list after each
// insertion and its undo.
template <class Owner, class List>
void renumber(Owner& owner, List& list) {
  uint32_t position = 0;
  for (auto& entry : list) {
    auto& item = itemOf(entry);
    ++position;
    if constexpr (requires { item.SetOwnerAt(&owner, position); }) item.SetOwnerAt(&owner, position);
  }
}

// The command that puts a new item into its owner's list; static routes
// have their own, which also refuses a route number the decision uses.
template <class Item, class Owner, class List>
std::unique_ptr<CCmdObject> insertCommand(CNetwork& network, Owner& owner, List& list, std::unique_ptr<Item> item) {
  return std::make_unique<COwnedListInsertCmd<Item, List>>(list, std::move(item), [&owner, &list] { renumber(owner, list); },
                                                           &network);
}
std::unique_ptr<CCmdObject> insertCommand(CNetwork& network, CVehicleRoutingDecisionStatic& decision,
                                          std::vector<std::unique_ptr<CVehicleRouteStatic>>&,
                                          std::unique_ptr<CVehicleRouteStatic> route) {
  return std::make_unique<CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd>(network, decision,
                                                                                      std::move(route));
}

template <class Item, class Owner, class Access>
Item* createOwned(CNetwork& network, const CNetObjectRef& ref, Access list) {
  lastRefusal().clear();
  Owner* owner = ref.Get<Owner>();
  if (!owner) {
    lastRefusal() = "a " + elementOf<Item>() + " belongs to a " + elementOf<Owner>() + ": name the " +
                    elementOf<Owner>() + " to insert it into";
    return nullptr;
  }
  auto& items = list(*owner);
  auto item = std::make_unique<Item>();
  item->SetOwner(owner);
  numberNew(*item, items);
  prepareNew(*item);
  Item* created = item.get();
  const std::string text = "Insert " + std::string(Item::GetAttrIF().GetTypeName()) + " " + owner->GetKeyString();
  if (network.GetCommandProcessor().DoCommand(insertCommand(network, *owner, items, std::move(item)), text))
    return created;
  lastRefusal() = "the " + elementOf<Owner>() + " refused the new " + elementOf<Item>();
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
#define ZOLVAN_IS_OWNED_TYPE(T, Owner, list) ZOLVAN_IS_TYPE(T)
  return false ZOLVAN_NET_MODEL_CREATABLE_TYPES(ZOLVAN_IS_TYPE)
      ZOLVAN_NET_MODEL_CREATABLE_OWNED_TYPES(ZOLVAN_IS_OWNED_TYPE);
#undef ZOLVAN_IS_OWNED_TYPE
#undef ZOLVAN_IS_TYPE
}

#define ZOLVAN_DEFINE_CREATE_NEW(T) \
  T* CreateNew(CNetwork& network, const CNetObjectRef&, T*, unsigned int) { return createKeyed<T>(network); }
ZOLVAN_NET_MODEL_CREATABLE_TYPES(ZOLVAN_DEFINE_CREATE_NEW)
#undef ZOLVAN_DEFINE_CREATE_NEW

#define ZOLVAN_DEFINE_CREATE_NEW_OWNED(T, Owner, list)                                                     \
  T* CreateNew(CNetwork& network, const CNetObjectRef& ref, T*, unsigned int) {                            \
    return createOwned<T, Owner>(network, ref, [](Owner& owner) -> decltype(auto) { return (owner.list); }); \
  }
ZOLVAN_NET_MODEL_CREATABLE_OWNED_TYPES(ZOLVAN_DEFINE_CREATE_NEW_OWNED)
#undef ZOLVAN_DEFINE_CREATE_NEW_OWNED
