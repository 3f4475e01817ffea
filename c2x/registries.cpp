/*
 * Gathers the network objects and equipped vehicles that the C2X application may ask about, and
 * turns them into the two data replies. The static maps are filled from the network's managers. In
 * each step the step registries are emptied first and then collected, since collecting only
 * appends. Vehicles are stored once in a vector, and two maps by number hold indices into it. The
 * reply builders and the vehicle lookup read these registries, so their answers are as fresh as
 * the last collection, though most vehicle values come from the live element.
 */
#include "c2x/registries.h"

#include "c2x/parameter_set.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "kernel/step/clock.h"
#include "kernel/step/rear_end.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/active_lanes_vehicle_iterator.h"
#include "simdata/detector_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/signal_group_sim_data.h"
#include "signalcontrol/signalization_sim_data_handler.h"

namespace zolvan::c2x {
namespace {

// The category name goes into a 20-byte field: at most 19 bytes, cut
// between characters.
constexpr std::size_t kMaxCategoryBytes = 19;
// Index of the front reference point among a segment's points.
constexpr std::size_t kFrontPoint = 3;

std::string categoryName(std::int32_t kind) {
  std::string name = Translator::GetTranslated(kernel::categoryShortName(kind));
  if (name.size() > kMaxCategoryBytes) {
    // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte (binary 10xxxxxx)
    // the cut would split a character, so it moves back. With 18 ASCII bytes and a two-byte
    // character, byte 19 is a continuation and byte 18 a lead byte: the cut ends at 18 and the
    // whole character goes.
    std::size_t cut = kMaxCategoryBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

// 0 stands for an element without a lane or a lane without a link.
std::int32_t linkNumberOf(const kernel::TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  return link ? static_cast<std::int32_t>(link->GetNo()) : 0;
}

// The front point of the vehicle's first model segment, laid out where the
// vehicle stands now; a vehicle without model segments takes the point of
// its lane at its position and lateral share.
void worldPosition(kernel::TFahrzeug& element, double& x, double& y) {
  // The vehicle record must exist; CollectStepData calls this only after IsC2XRegisteredVehicle
  // has tested it.
  kernel::TSimFahrzeug& record = *element.simVehicle;
  const std::vector<kernel::SegmentPosition>& segments = kernel::CurrentSegmentPositions(element);
  if (!segments.empty()) {
    const auto& point = segments.front().points[kFrontPoint];
    x = point[0];
    y = point[1];
    return;
  }
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  // Without segments and lane x and y stay as the caller set them, which is 0, 0 in
  // CollectStepData.
  if (!lane) return;
  const CWorldPoint point = lane->GoForward(element.position, record.lateralPosition);
  x = point.x;
  y = point.y;
}

// Finds the signalization handler by its dynamic type among the network's registered handlers; the
// first match wins, and null means there is none.
simdata::CSignalizationSimDataHandlerImpl* signalizationOf(const CNetwork& network) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (!registry) return nullptr;
  for (ISimDataHandler* handler : registry->GetHandlers())
    if (auto* s = dynamic_cast<simdata::CSignalizationSimDataHandlerImpl*>(handler)) return s;
  return nullptr;
}

// The map keeps addresses of the manager's objects and owns none of them, so its entries are good
// only while those objects live.
template <class T>
void fillByNumber(std::map<std::int32_t, T*>& registry, CNetObjectManager<T>& manager) {
  registry.clear();
  for (T& object : manager) registry.emplace(static_cast<std::int32_t>(object.GetNo()), &object);
}

// Only x and y come from the collection. The rest is read from the live element, so a speed
// changed by a command after the collection shows up here while the world position does not.
ZOLVANStructs::Vehicle vehicleRecord(const VehicleData& data, const CNetwork& network) {
  const kernel::TFahrzeug& element = *data.element;
  const kernel::TSimFahrzeug& record = *element.simVehicle;
  ZOLVANStructs::Vehicle v;
  v.acceleration = record.acceleration;
  v.category = categoryName(element.kind);
  // A type in no vehicle class is sent with class 0.
  const CVehicleClass* vehicleClass = network.GetVehicleClassManager().GetFirstVehicleClassContainingType(record.vehicleType);
  v.vehicleClass = vehicleClass ? static_cast<std::int32_t>(vehicleClass->GetNo()) : 0;
  v.link = linkNumberOf(element);
  v.desiredLane = record.desiredLane;
  v.desiredSafetyDistance = record.desiredLeaderDistance;
  v.desiredSpeed = record.desiredSpeed;
  v.number = element.number;
  v.length = record.length;
  v.position = element.position;
  v.lateralPosition = record.lateralPosition;
  v.speed = record.speed;
  v.vehicleType = record.vehicleType ? static_cast<std::int32_t>(record.vehicleType->GetNo()) : 0;
  v.width = record.width;
  v.x = data.x;
  v.y = data.y;
  return v;
}

}  // namespace

bool IsC2XRegisteredVehicle(const kernel::TFahrzeug& element, const CNetwork& network) {
  if (!element.isVehicle() || !element.simVehicle) return false;
  const kernel::TSimFahrzeug& record = *element.simVehicle;
  const CVehicleType* type = record.vehicleType;
  // Refusing a missing type here lets CollectStepData dereference the type without a test of its
  // own.
  if (!type || !(type->EquipmentIsSet(kEquipmentC2XVehicle) || type->EquipmentIsSet(kEquipmentRoadsideUnit)))
    return false;
  // Both conditions are needed to leave a vehicle out: one that a parking lot holds but whose
  // object is not valid still counts as registered.
  return !(simdata::ParkingLotHoldingVehicle(element, network) != nullptr && element.object.IsValid());
}

void FillStaticRegistries(Registries& registries, const CNetwork& network) {
  fillByNumber(registries.drivingBehaviors, network.GetDrivingBehaviorManager());
  fillByNumber(registries.links, network.GetLinkManager());
  fillByNumber(registries.signalControllers, network.GetManager<CSignalController>());
  // Looked up once here and kept for later steps; while it is null BuildStepData reports every
  // detector as 0.
  registries.signalization = signalizationOf(network);
}

// The two number maps hold indices into the vehicle vector, so they must be emptied together with
// it.
void ResetStepRegistries(Registries& registries) {
  registries.detectors.clear();
  registries.signalGroups.clear();
  registries.vehicles.clear();
  registries.c2xVehicles.clear();
  registries.roadsideUnits.clear();
}

// Needs ResetStepRegistries first. Otherwise detectors and groups would be listed twice, and
// emplace would keep a vehicle's old index, with its old position.
void CollectStepData(Registries& registries, const CNetwork& network) {
  for (CDetector& detector : network.GetManager<CDetector>()) registries.detectors.push_back(&detector);
  for (simdata::CActiveLanesVehicleIterator it(kernel::activeLanesHead(), true); it.IsValid(); it.Next()) {
    kernel::TFahrzeug& element = *it.Current();
    if (!IsC2XRegisteredVehicle(element, network)) continue;
    VehicleData data{&element, 0.0, 0.0};
    worldPosition(element, data.x, data.y);
    // An index stays right when push_back moves the vector's storage, which a pointer would not.
    // If the third vehicle collected carries both flags, it is stored once and both maps lead to
    // index 2.
    const std::size_t index = registries.vehicles.size();
    registries.vehicles.push_back(data);
    const CVehicleType& type = *element.simVehicle->vehicleType;
    if (type.EquipmentIsSet(kEquipmentC2XVehicle)) registries.c2xVehicles.emplace(element.number, index);
    if (type.EquipmentIsSet(kEquipmentRoadsideUnit)) registries.roadsideUnits.emplace(element.number, index);
  }
  for (CSignalController& controller : network.GetManager<CSignalController>())
    for (const auto& group : controller.GetSignalGroups()) registries.signalGroups.push_back(group.get());
}

// The maps are sorted by number, which gives the ascending order of the three lists. Links and
// signal controllers are sent as bare numbers.
ZOLVANData BuildInitialData(const Registries& registries) {
  ZOLVANData data;
  data.drivingBehaviors.reserve(registries.drivingBehaviors.size());
  for (const auto& [number, behavior] : registries.drivingBehaviors)
    data.drivingBehaviors.push_back(ParameterSetOf(*behavior));
  for (const auto& [number, link] : registries.links) data.links.push_back({number});
  for (const auto& [number, controller] : registries.signalControllers) data.signalControllers.push_back({number});
  return data;
}

ZOLVANTimestepData BuildStepData(const Registries& registries, const CNetwork& network) {
  ZOLVANTimestepData data;
  data.simulationSecond = run::SimulationSecond();
  data.timeStepLength = run::TimeStepLength();
  // Derived from the two values above: second 10.0 with a step length of 0.1 gives 10.1.
  data.nextSimulationSecond = data.simulationSecond + data.timeStepLength;
  for (const CDetector* detector : registries.detectors) {
    const simdata::TSDMDet* state =
        registries.signalization ? registries.signalization->GetDetectorState(*detector) : nullptr;
    // The last field is 1 when at least one front end was counted, however many there were, and 0
    // when the detector has no state record.
    data.detectors.push_back({static_cast<std::int32_t>(detector->GetNo()),
                              static_cast<std::int32_t>(detector->GetSignalControllerKey()),
                              state && state->frontEndCount > 0 ? 1 : 0});
  }
  for (const auto& [number, index] : registries.roadsideUnits) {
    const VehicleData& unit = registries.vehicles[index];
    data.roadsideUnits.push_back({number, unit.x, unit.y});
  }
  // Groups go out in collection order, controller by controller, unlike roadside units and
  // vehicles, which follow their maps by ascending number. The state is asked for now and not
  // taken from the collection.
  for (const CSignalGroup* group : registries.signalGroups)
    data.signalGroups.push_back({static_cast<std::int32_t>(group->GetNo()),
                                 static_cast<std::int32_t>(group->GetSignalControllerKey()),
                                 simdata::GetSignalGroupState(*group)});
  for (const auto& [number, index] : registries.c2xVehicles)
    data.vehicles.push_back(vehicleRecord(registries.vehicles[index], network));
  return data;
}

// The pointer leads into the vehicle vector, so it must not be kept beyond the next reset or
// collection. A vehicle that is only a roadside unit is not found here.
const VehicleData* FindC2XVehicle(const Registries& registries, std::int32_t number) {
  const auto it = registries.c2xVehicles.find(number);
  return it == registries.c2xVehicles.end() ? nullptr : &registries.vehicles[it->second];
}

}  // namespace zolvan::c2x
