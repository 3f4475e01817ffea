#include "c2x/commands.h"

#include "c2x/parameter_set.h"
#include "c2x/registries.h"
#include "core/change_attr_cmd.h"
#include "core/message_log.h"
#include "kernel/drivermodel/driving_simulator.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/route_positions.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/routes/turn_direction.h"
#include "platform/netfoundation/not_undoable_scope.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/lane_sim_data.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zolvan::c2x {
namespace {

// What a Set command may write into a vehicle's record. Speeds are bounded
// as the driving simulator's vehicles are; the kernel itself never brakes
// harder than 9.99 m/s², and no road vehicle accelerates faster than 1 g;
// no driver keeps a safety distance of more than a kilometre.
constexpr double kMaxSpeedMs = kernel::kMaxSimulatorSpeedMs;
constexpr double kMaxAccelerationMs2 = 10.0;
constexpr double kMaxSafetyDistanceM = 1000.0;

constexpr std::int32_t kRedShift = 16;
constexpr std::int32_t kGreenShift = 8;

std::string asUnsigned(std::int32_t number) { return std::to_string(static_cast<std::uint32_t>(number)); }

// The key of a network object as the managers take it; 0 (never a key) for
// a number below 1.
std::uint32_t keyOf(std::int32_t number) { return number > 0 ? static_cast<std::uint32_t>(number) : 0; }

struct Executor {
  CommandContext& context;

  void replyBool(bool value) { context.reply(EncodeReply(value)); }
  void replyInt(std::int32_t value) { context.reply(EncodeReply(value)); }

  // The C2X vehicle `number` of this step; else the command's error, the
  // number printed unsigned or, for the two neighbour queries, signed.
  kernel::TFahrzeug& vehicle(std::int32_t number, const char* prefix, bool signedNumber = false) {
    const VehicleData* data = FindC2XVehicle(context.registries, number);
    if (!data || !data->element)
      throw C2XError(std::string(prefix) + "Vehicle with ID " +
                     (signedNumber ? std::to_string(number) : asUnsigned(number)) + " not present.");
    return *data->element;
  }

  static kernel::TSimFahrzeug& record(kernel::TFahrzeug& element) { return *element.simVehicle; }

  // A finite value from `minimum` to `maximum` (`unit` after the bounds);
  // else the command's error.
  static double checked(double value, double minimum, double maximum, const char* unit, const char* prefix,
                        const char* what) {
    if (!std::isfinite(value) || value < minimum || value > maximum)
      throw C2XError(std::string(prefix) + "the " + what + " must be a finite number from " + shortNumber(minimum) +
                     " to " + shortNumber(maximum) + " " + unit + ", not " + shortNumber(value) + ".");
    return value;
  }

  static std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }

  void operator()(const OperationsFinishedCommand&) {
    throw C2XError("OperationsFinishedCommand ends the commands of a time step; it is not carried out.");
  }

  void operator()(const InitFromZolvanCommand&) { context.reply(EncodeReply(BuildInitialData(context.registries))); }

  void operator()(const InitTimestepFromZolvanCommand&) {
    context.reply(EncodeReply(BuildStepData(context.registries, context.network)));
  }

  void operator()(const GetDrivingBehaviorCommand& c) {
    constexpr const char* kPrefix = "GetDrivingBehavior: ";
    const CLink* link = context.network.GetLinkManager().GetNoThrow(keyOf(c.link));
    if (!link) throw C2XError(std::string(kPrefix) + "Link with ID " + asUnsigned(c.link) + " does not exist.");
    const CVehicleClass* vehicleClass = context.network.GetVehicleClassManager().GetNoThrow(keyOf(c.vehicleClass));
    if (!vehicleClass)
      throw C2XError(std::string(kPrefix) + "Vehicle class with ID " + asUnsigned(c.vehicleClass) + " does not exist.");
    // The class's own entry of the link's behaviour type, else its default.
    const CLinkBehaviorType* type = link->GetLinkBehaviorType();
    const CDrivingBehavior* behavior = nullptr;
    if (type) {
      for (const auto& entry : type->vehClassDrivingBehaviors)
        if (entry->vehClass.get() == vehicleClass && entry->drivingBehavior) {
          behavior = entry->drivingBehavior.get();
          break;
        }
      if (!behavior) behavior = type->GetDefaultDrivingBehavior();
    }
    if (!behavior)
      throw C2XError(std::string(kPrefix) + "Link with ID " + asUnsigned(c.link) +
                     " has no driving behavior for vehicle class " + asUnsigned(c.vehicleClass) + ".");
    replyInt(static_cast<std::int32_t>(behavior->GetNo()));
  }

  void operator()(const GetLaneIndexCommand& c) { replyInt(vehicle(c.vehicle, "GetLaneIndex: ").laneNumber); }

  // Only another vehicle counts as leader or follower, not a signal head or
  // other object the interaction pass may name.
  void operator()(const GetLeadingVehicleIDCommand& c) {
    const kernel::TFahrzeug& v = vehicle(c.vehicle, "GetLeadingVehicleID: ", true);
    replyInt(v.simVehicle && v.simVehicle->targetNumber > 0 ? v.simVehicle->targetNumber : 0);
  }

  void operator()(const GetTrailingVehicleIDCommand& c) {
    const kernel::TFahrzeug& v = vehicle(c.vehicle, "GetTrailingVehicleID: ", true);
    replyInt(v.simVehicle && v.simVehicle->followerNumber > 0 ? v.simVehicle->followerNumber : 0);
  }

  // Sets one value of the vehicle's record, checked to be finite and within
  // its bounds, and answers true.
  void setValue(std::int32_t number, const char* prefix, double value, double minimum, double maximum,
                const char* unit, const char* what, double kernel::TSimFahrzeug::*field) {
    kernel::TFahrzeug& v = vehicle(number, prefix);
    record(v).*field = checked(value, minimum, maximum, unit, prefix, what);
    replyBool(true);
  }

  void operator()(const SetAccelerationCommand& c) {
    setValue(c.vehicle, "SetAcceleration: ", c.acceleration, -kMaxAccelerationMs2, kMaxAccelerationMs2, "m/s²",
             "acceleration", &kernel::TSimFahrzeug::acceleration);
  }

  void operator()(const SetColorCommand& c) {
    kernel::TFahrzeug& v = vehicle(c.vehicle, "SetColor: ");
    record(v).colours[0] = (static_cast<std::int32_t>(c.red) << kRedShift) |
                           (static_cast<std::int32_t>(c.green) << kGreenShift) | static_cast<std::int32_t>(c.blue);
    replyBool(true);
  }

  // Another route of the static routing decision whose route the vehicle
  // follows now, taken up where the vehicle stands. A vehicle that is not
  // there (it may have left the network in this step) changes nothing and
  // stops nothing: the application hears true and the messages say why.
  void operator()(const SetCurrentRouteCommand& c) {
    constexpr const char* kPrefix = "SetCurrentRoute: ";
    const VehicleData* data = FindC2XVehicle(context.registries, c.vehicle);
    if (!data || !data->element) {
      LogWarning(L"SetCurrentRoute: Vehicle with ID %lu not present. Its route is not changed.",
                 static_cast<unsigned long>(static_cast<std::uint32_t>(c.vehicle)));
      replyBool(true);
      return;
    }
    kernel::TFahrzeug& v = *data->element;
    kernel::TSimFahrzeug& r = record(v);
    const CVehicleRouteStatic* current = r.routeObject.Get<CVehicleRouteStatic>();
    const CVehicleRoutingDecisionStatic* decision = current ? current->GetVehicleRoutingDecision() : nullptr;
    if (!decision)
      throw C2XError(std::string(kPrefix) + "Vehicle with ID " + asUnsigned(c.vehicle) +
                     " does not follow a route of a static routing decision.");
    CVehicleRouteStatic* route = nullptr;
    for (const auto& candidate : decision->routes)
      if (static_cast<std::int32_t>(candidate->GetNo()) == c.route) route = candidate.get();
    const std::string routeText = "Route with ID " + asUnsigned(c.route) + " of routing decision " +
                                  std::to_string(decision->GetNo());
    if (!route) throw C2XError(std::string(kPrefix) + routeText + " does not exist.");
    const CLink* link = v.lane && v.lane->GetLane() ? v.lane->GetLane()->GetLink() : nullptr;
    TStreckenfolge* found = nullptr;
    if (!link || !kernel::str_pos_auf_route(link, v.position, CNetObjectRef(route), found) || !found)
      throw C2XError(std::string(kPrefix) + routeText + " does not pass where vehicle " + asUnsigned(c.vehicle) +
                     " is.");
    r.routeObject = CNetObjectRef(route);
    r.route = found;
    r.routeEnd = route->GetDestinationPosition();
    kernel::DropReducedSpeedAreaAhead(r);
    // The turn ahead follows the new route from the next step on.
    kernel::UpdateTurnDirectionsOnLane(*v.lane);
    replyBool(true);
  }

  void operator()(const SetDesiredLaneIndexCommand& c) {
    constexpr const char* kPrefix = "SetDesiredLaneIndex: ";
    kernel::TFahrzeug& v = vehicle(c.vehicle, kPrefix);
    if (c.lane < 1 || c.lane > kernel::kNoDesiredLane)
      throw C2XError(std::string(kPrefix) + "the lane index must lie from 1 to " +
                     std::to_string(kernel::kNoDesiredLane) + " (none), not " + std::to_string(c.lane) + ".");
    record(v).desiredLane = c.lane;
    replyBool(true);
  }

  void operator()(const SetDesiredSafetyDistanceCommand& c) {
    setValue(c.vehicle, "SetDesiredSafetyDistance: ", c.distance, 0.0, kMaxSafetyDistanceM, "m", "distance",
             &kernel::TSimFahrzeug::desiredLeaderDistance);
  }

  void operator()(const SetDesiredSpeedCommand& c) {
    setValue(c.vehicle, "SetDesiredSpeed: ", c.speed, 0.0, kMaxSpeedMs, "m/s", "speed",
             &kernel::TSimFahrzeug::desiredSpeed);
  }

  void operator()(const SetSpeedCommand& c) {
    setValue(c.vehicle, "SetSpeed: ", c.speed, 0.0, kMaxSpeedMs, "m/s", "speed", &kernel::TSimFahrzeug::speed);
  }

  void operator()(const SetSpeedDistributionCommand& c) {
    constexpr const char* kPrefix = "SetSpeedDistribution: ";
    kernel::TFahrzeug& v = vehicle(c.vehicle, kPrefix);
    const CDesSpeedDistribution* distribution =
        context.network.GetDesSpeedDistributionManager().GetNoThrow(keyOf(c.distribution));
    if (!distribution)
      throw C2XError(std::string(kPrefix) + "Speed Distribution with ID " + asUnsigned(c.distribution) +
                     " does not exist.");
    // The vehicle keeps its quantile: it stays as fast within the new
    // distribution as it was within the old one.
    record(v).desiredSpeed = distribution->QuantileFunction_in_mps(record(v).desiredSpeedQuantile);
    replyBool(true);
  }

  void operator()(const SetVehicleTypeCommand& c) {
    kernel::TFahrzeug& v = vehicle(c.vehicle, "SetVehicleTypeCommand: ");
    if (c.vehicleType < 1 || !kernel::ChangeVehicleType(&v, static_cast<std::uint32_t>(c.vehicleType)))
      throw C2XError("SetVehicleTypeCommand: Vehicle type with ID " + asUnsigned(c.vehicleType) + " does not exist.");
    replyBool(true);
  }

  void operator()(const SetDesiredSpeedDistributionForSpeedDecisionCommand& c) {
    const std::string prefix = "SetDesiredSpeedDistributionForSpeedDecision: ";
    CDesSpeedDecision* decision = context.network.GetManager<CDesSpeedDecision>().GetNoThrow(keyOf(c.decision));
    if (!decision)
      throw C2XError(prefix + "Desired speed decision with ID " + asUnsigned(c.decision) + " does not exist.");
    CDesSpeedDistribution* distribution =
        context.network.GetDesSpeedDistributionManager().GetNoThrow(keyOf(c.distribution));
    if (!distribution)
      throw C2XError(prefix + "Desired speed distribution with ID " + asUnsigned(c.distribution) +
                     " does not exist.");
    const CVehicleClass* vehicleClass = context.network.GetVehicleClassManager().GetNoThrow(keyOf(c.vehicleClass));
    if (!vehicleClass)
      throw C2XError(prefix + "Vehicle class with ID " + asUnsigned(c.vehicleClass) + " does not exist.");
    CVehClassDesSpeed* entry = nullptr;
    for (const auto& candidate : decision->vehClassDesSpeeds)
      if (candidate->vehClass.get() == vehicleClass) entry = candidate.get();
    const std::string failed =
        prefix + "Changing desired speed decision with ID " + asUnsigned(c.decision) + " failed.";
    if (!entry) throw C2XError(failed);
    // One change of the class's distribution, as an edit would make it, but
    // kept out of the undo history: an application may send it in every
    // step, and a run keeps every change of its steps until it ends.
    CNotUndoableScope notUndoable(context.network.GetCommandProcessor());
    auto* change = new CChangeAttrCmd<CVehClassDesSpeed>(
        context.network, CVehClassDesSpeed::GetAttrIF().Bind("desSpeedDistr"), true, 1, {});
    change->AddObject(entry, c.distribution > 0 ? static_cast<std::uint32_t>(c.distribution) : 0u);
    if (!context.network.GetCommandProcessor().DoCommand(change, "")) throw C2XError(failed);
    replyBool(true);
  }

  void operator()(const SetDrivingBehaviorParSetCommand& c) {
    const std::string number = asUnsigned(c.parameters.number);
    const auto found = context.registries.drivingBehaviors.find(c.parameters.number);
    // The system's own text for an unknown set names the speed-distribution
    // command; an application may look for it as it stands.
    if (found == context.registries.drivingBehaviors.end())
      throw C2XError("SetSpeedDistribution: Driving Behavior Parameter Set with ID " + number + " not present.");
    const std::string prefix = "SetDrivingBehaviorParSet: Driving Behavior Parameter Set with ID " + number;
    std::string error;
    if (!ApplyParameterSet(*found->second, c.parameters, error)) throw C2XError(prefix + ": " + error);
    replyBool(true);
  }
};

}  // namespace

void ExecuteCommand(const Command& command, CommandContext& context) { std::visit(Executor{context}, command); }

}  // namespace zolvan::c2x
