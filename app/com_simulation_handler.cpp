#include "app/com_simulation_handler.h"

#include "app/com_exception.h"
#include "app/status_line.h"
#include "demand/demand.h"
#include "demand/insertion_protocol.h"
#include "assignment/parking.h"
#include "assignment/parking_lot_choice.h"
#include "demand/trip_chain.h"
#include "demand/vehicle_insertion.h"
#include "kernel/following/leader_search.h"
#include "kernel/lanechange/lateral_position.h"
#include "kernel/lanechange/passing.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/simulation_clock.h"
#include "simdata/vehicle_input_sim_data.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zolvan::app {
namespace {

constexpr const char* kNotInitialized = "The simulation could not be initialized.";
// Set while the clock is a replay's (ClockIsTheReplays), until the next run.
bool gClockIsTheReplays = false;
constexpr const char* kUnspecificError = "An unspecific error has occurred in ZOLVAN.";
constexpr int kStatusFieldRunSpeed = 2;
constexpr int kStatusFieldActivity = 3;
constexpr int32_t kExtControlNone = 0;
constexpr int32_t kExtControlCom = 3;  // the vehicle moves only as the client says

// A new vehicle of `type` with its attributes drawn and its desired speeds
// set to `desiredSpeed` (m/s); in no lane. Null when the reserves are
// exhausted.
kernel::TFahrzeug* createVehicle(CVehicleType& type, double desiredSpeed) {
  kernel::TFahrzeug* element = kernel::CreateSimulationVehicle(&type, type.GetCategory(), 0);
  if (!element) return nullptr;
  if (!element->simVehicle) {
    kernel::VehicleLifetimeManager::Freigeben(element, true);
    return nullptr;
  }
  kernel::TSimFahrzeug& record = *element->simVehicle;
  // Drawn from a copy, so that the vehicle's own stream starts where every
  // other new vehicle's does.
  ZUtils::CSimpleRandomNumberGenerator copy = record.randomGenerator;
  kernel::VehicleSamplingContext sampling;
  sampling.mainGenerator = &copy;
  sampling.modelGenerator = &copy;
  sampling.weightGenerator = &copy;
  sampling.powerGenerator = &copy;
  // Its driver random values as every new vehicle draws them: they scale
  // its distances (lateral room to pass, safety distances), which a value
  // left unset would make negative.
  static const std::array<ZUtils::CNormalDistribution, kernel::kDriverRandomValues> kDriverDistributions = {
      simdata::DriverDistribution(1), simdata::DriverDistribution(2), simdata::DriverDistribution(3),
      simdata::DriverDistribution(4)};
  for (std::size_t i = 0; i < kDriverDistributions.size(); ++i)
    sampling.driverDistributions[i] = &kDriverDistributions[i];
  kernel::SampleVehicleAttributes(*element, sampling, nullptr);
  record.desiredSpeed = desiredSpeed;
  record.desiredSpeedOutsideAreas = desiredSpeed;
  record.targetSpeed = desiredSpeed;
  kernel::SampleVehicleColors(*element, record.randomGenerator);
  if (CNetwork* network = GetGlobalNetwork()) element->AddVehicleToNetwork(*network, true);
  return element;
}

// Places the element at x on the lane, with the speed it has, as if it had
// driven there during the last step.
kernel::TFahrzeug* placeVehicle(kernel::TFahrzeug& element, CLane& lane, double x) {
  kernel::TSimFahrzeug& record = *element.simVehicle;
  element.position = x;
  record.acceleration = 0.0;
  record.previousSpeed = record.speed;
  record.previousAcceleration = 0.0;
  record.previousPosition = x - record.speed * run::TimeStepLength();
  record.creationTime = run::SimulationSecond();
  lane.GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(&element);
  demand::PositionModelSegments(element);
  return &element;
}

// The speed a vehicle that wants `desiredSpeed` can take at `gap` m behind a
// leader at `leaderSpeed` (m/s), reaching the leader's speed at gap 0 and
// its own beyond the look-ahead distance.
double speedBehindLeader(const kernel::TFahrzeug& element, double desiredSpeed, double leaderSpeed, double gap,
                         double lookAhead) {
  if (leaderSpeed >= desiredSpeed || gap >= lookAhead) return desiredSpeed;
  double speed = element.kind == kernel::kKindPedestrian
                     ? std::min(desiredSpeed, gap - element.simVehicle->driverRandomValues[0])
                     : desiredSpeed - (lookAhead - gap) / lookAhead * (desiredSpeed - leaderSpeed);
  return std::max(speed, 0.0);
}

// Neighbour-list nodes of the calling thread: placement runs between steps,
// where the thread has no scheduler record of its own.
kernel::NeighbourNodePool& callingThreadPool() {
  thread_local kernel::NeighbourNodePool pool;
  return pool;
}


}  // namespace

kernel::TFahrzeug* AddVehicleWithoutInteraction(CVehicleType& type, double desiredSpeed, CLane& lane, double x) {
  kernel::TFahrzeug* element = createVehicle(type, desiredSpeed);
  if (!element) return nullptr;
  element->simVehicle->externalControl = kExtControlCom;
  element->simVehicle->speed = desiredSpeed;
  return placeVehicle(*element, lane, x);
}

kernel::TFahrzeug* AddVehicleWithInteraction(CVehicleType& type, double desiredSpeed, CLink& link, CLane& lane,
                                             double x) {
  const CLinkBehaviorType* linkType = link.GetLinkBehaviorType();
  const CDrivingBehavior* behavior = linkType ? linkType->GetDrivingBehaviorForVehicleType(&type) : nullptr;
  if (!behavior) return nullptr;
  kernel::TFahrzeug* element = createVehicle(type, desiredSpeed);
  if (!element) return nullptr;
  kernel::TSimFahrzeug& record = *element->simVehicle;
  record.externalControl = kExtControlNone;
  demand::BestimmeInitialenYAnteilFuerFahrzeug(*behavior, record.randomGenerator, record);
  kernel::TaskSpecificData task;  // lends the leader searches their spare nodes
  if (lane.IsBlockedForVehicleType(&type)) {
    // The lane a vehicle input would choose; it also sets the speed.
    kernel::TFahrzeug* leader = nullptr;
    double offset = 0.0;
    CLane* placement = demand::DetermineInsertionLane(*element, leader, link, offset, *behavior, task);
    if (!placement) {
      kernel::VehicleLifetimeManager::Freigeben(element, true);
      return nullptr;
    }
    return placeVehicle(*element, *placement, x);
  }
  demand::ApplyLateralShareToLaneWidth(lane.GetWidthFrom(), record);
  element->position = x;
  lane.GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(element);
  kernel::Vordermaenner leaders(callingThreadPool());
  kernel::IntacLeaders(leaders, *element, false, *behavior, task);
  record.speed = desiredSpeed;
  const kernel::Vordermann* first = leaders.First();
  if (!first || !first->element || first->element->isSentinel()) {
    element->Unlink();
    return placeVehicle(*element, lane, x);
  }
  // The lateral position among the leaders, and the gaps, from where the
  // vehicle stands (x), not from the link start: a vehicle placed just
  // behind a standing leader far along the link must not start at full
  // speed. At x = 0, where a line's vehicles start, both agree.
  const kernel::Vordermaenner noLeft(callingThreadPool());
  const kernel::Vordermaenner noRight(callingThreadPool());
  record.lateralPosition = kernel::DesiredYPosOnLane(*element, leaders, *behavior, noLeft, noRight);
  const kernel::Vordermann* relevant =
      kernel::LeaderDecidingTheStart(leaders, *element, static_cast<int32_t>(lane.GetNumber()), *behavior, false);
  element->Unlink();
  if (relevant) {
    const kernel::TFahrzeug& leader = *relevant->element;
    const double gap = leader.position - relevant->distanceOffset - x;
    const double leaderSpeed = leader.simVehicle ? leader.simVehicle->speed : 0.0;
    record.speed = speedBehindLeader(*element, desiredSpeed, leaderSpeed, gap, behavior->LookAheadDistMax);
  }
  return placeVehicle(*element, lane, x);
}

bool CCOMSimulationHandlerImpl::RunContinuous() {
  gClockIsTheReplays = false;
  run::SetAutomationRunFlag(true);
  bool result = false;
  if (run::IsSimulationRunning()) {
    result = run::ContinueSimulationContinuous();
  } else {
    result = run::StartSimulation(false);
    if (!result) {
      // A failed start must not leave questions answered by default for
      // whatever the user does next.
      run::SetAutomationRunFlag(false);
      throw CCOMException(kNotInitialized);
    }
  }
  run::SetAutomationRunFlag(false);
  return result;
}

bool CCOMSimulationHandlerImpl::RunSingleStep() {
  gClockIsTheReplays = false;
  if (run::IsSimulationRunning()) {
    const bool result = run::ContinueSimulationSingleStep();
    if (run::AbortFlag() == run::kAbortRun || run::GlobalSimulationData().WasRunAborted())
      throw CCOMException(kUnspecificError);
    return result;
  }
  run::SetAutomationRunFlag(true);
  if (!run::StartSimulation(true)) throw CCOMException(kNotInitialized);
  return true;
}

void CCOMSimulationHandlerImpl::Stop() {
  if (run::IsSimulationRunning()) {
    run::StopSimulation();
    statusln_clear(kStatusFieldRunSpeed);
    statusln_clear(kStatusFieldActivity);
  }
  run::SetAutomationRunFlag(false);
}

void ClockIsTheReplays() { gClockIsTheReplays = true; }

double CCOMSimulationHandlerImpl::SimulationSecond() const {
  // After a run or a replay the clock is back at 0; the caller wants how far
  // it got.
  if (run::IsSimulationRunning() || run::IsAnimationRunning()) return run::SimulationSecond();
  if (gClockIsTheReplays) return run::GlobalAnimationData().LastReplaySecond();
  return run::GlobalSimulationData().LastRunSecond();
}

namespace {

// A vehicle parked in `lot` on a chain of one trip from `zone` that departs
// now and names no destination zone.
kernel::TFahrzeug* placeInLot(CParkingLot& lot, CVehicleType& type, uint32_t zone) {
  demand::TFahrtkette* chain = demand::TripChain_Create(0, type.GetNo(), zone, false);
  if (!chain) return nullptr;
  demand::TripChain_AppendTrip(chain, run::SimulationSecond(), 0, false, 0.0, 0.0, 0, 0);
  return demand::NeuerFahrzeugInParkplatzSetzen(lot, 0, &type, chain);
}

}  // namespace

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleInZone(CNetwork& network, uint32_t vehicleType, uint32_t zone) {
  CVehicleType* type = network.GetVehicleTypeManager().GetNoThrow(vehicleType);
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  ZUtils::CSimpleRandomNumberGenerator* generator = registry ? registry->GetRunRandomGenerator() : nullptr;
  simdata::CParkingLotSimDataHandlerImpl* lots = registry ? registry->GetParkingLotSimDataHandler() : nullptr;
  if (!type || !generator || !lots || !run::IsSimulationRunning()) return nullptr;
  ErzeugeFahrzeugtypmengen(network);
  CParkingLot* lot = demand::ParkplatzWaehlen(network, zone, 0, vehicleType, *generator, std::string(), std::string(), *lots);
  return lot ? placeInLot(*lot, *type, zone) : nullptr;
}

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleInParkingLot(CNetwork& network, uint32_t vehicleType,
                                                                     uint32_t parkingLot) {
  CVehicleType* type = network.GetVehicleTypeManager().GetNoThrow(vehicleType);
  CParkingLot* lot = network.GetManager<CParkingLot>().GetNoThrow(parkingLot);
  if (!type || !lot || !simdata::GetParkingLotSimData(*lot) || !run::IsSimulationRunning()) return nullptr;
  ErzeugeFahrzeugtypmengen(network);
  return placeInLot(*lot, *type, lot->GetZoneKey());
}

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleAtLinkCoordinate(CNetwork& network, uint32_t vehicleType,
                                                                         double desiredSpeed, CLink& link,
                                                                         uint32_t lane, double x, bool interaction) {
  CVehicleType* type = network.GetVehicleTypeManager().GetNoThrow(vehicleType);
  CLane* target = link.GetLane(lane);
  if (!type || !target || !target->GetSimDataAs<simdata::CLaneSimData>() || !run::IsSimulationRunning())
    return nullptr;
  return interaction ? AddVehicleWithInteraction(*type, desiredSpeed, link, *target, x)
                     : AddVehicleWithoutInteraction(*type, desiredSpeed, *target, x);
}

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleToPTLine(CNetwork& network, uint32_t vehicleType,
                                                                 uint32_t lineNumber) {
  CVehicleType* type = network.GetVehicleTypeManager().GetNoThrow(vehicleType);
  CPTLine* line = network.GetManager<CPTLine>().GetNoThrow(lineNumber);
  if (!type || !line || !run::IsSimulationRunning()) return nullptr;
  CLink* link = line->GetEntryLink();
  const CDesSpeedDistribution* speeds = line->GetDesSpeedDistribution();
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  ZUtils::CSimpleRandomNumberGenerator* generator = registry ? registry->GetRunRandomGenerator() : nullptr;
  if (!link || !speeds || !link->GetLane(1) || !generator) return nullptr;
  const double quantile = generator->GetRandomDouble();
  kernel::TFahrzeug* vehicle =
      AddVehicleWithInteraction(*type, speeds->QuantileFunction_in_mps(quantile), *link, *link->GetLane(1), 0.0);
  if (!vehicle) return nullptr;
  kernel::TSimFahrzeug& record = *vehicle->simVehicle;
  record.ptLine = line;
  record.desiredSpeedQuantile = quantile;
  kernel::SampleVehicleColors(*vehicle, record.randomGenerator);
  demand::ApplyPTLineRoute(*vehicle, *line);
  return vehicle;
}

void CCOMSimulationHandlerImpl::MoveToLinkCoordinate(kernel::TFahrzeug& vehicle, CLink& link, uint32_t lane, double x) {
  // Not a number is no coordinate: the vehicle stays where it is.
  if (!vehicle.simVehicle || !vehicle.lane || !run::IsSimulationRunning() || std::isnan(x)) return;
  // A lane number the link does not have would place the vehicle in no list.
  CLane* target = link.GetLane(lane);
  auto* targetData = target ? target->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  if (!targetData) return;
  kernel::TSimFahrzeug& record = *vehicle.simVehicle;
  vehicle.Unlink();
  const double c = std::clamp(x, 0.0, link.GetLength());
  // The lanes its body covered behind it lie elsewhere now; the position of
  // the last step moves with it, so that the step's movement and the
  // measurements see the distance it drove, not the jump.
  record.ringStart = 0;
  record.ringCount = 0;
  record.previousPosition += c - vehicle.position;
  record.linkEntryPosition = c;
  vehicle.position = c;
  targetData->InsertSorted(&vehicle);
  // Its segments lie where it stands now, straight along the new lane.
  demand::PositionModelSegments(vehicle);
  record.segmentsOutOfDate = false;
  record.segmentsLaidOutStep = run::SimulationStepsSinceSet();
}

}  // namespace zolvan::app
