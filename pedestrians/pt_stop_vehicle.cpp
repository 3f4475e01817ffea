/*
 * Carries out the passenger exchange of one halted vehicle, using a pedestrian model of its own
 * for the space inside the doors. Alighting passengers are shared out among the doors on arrival,
 * created as floor space allows and passed to the platform's model once outside. Waiting people
 * are sent to a queue or an entry area, cross into the vehicle's model through EnterVehicle and
 * end as boarded or sent back. The phase in each pedestrian's PT state steers this, together with
 * the flags alightingFinished_ and boardingClosed_ and the vehicle's occupancy. The remaining
 * dwell time is held up while people alight; when it reaches zero the stay ends, and the
 * destructor settles whoever is left.
 */
#include "pedestrians/pt_stop_vehicle.h"

#include "core/message_log.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/input_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_stop_handler.h"
#include "pedestrians/pt_waiting_areas.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/leda_geometry.h"
#include "platform/zutils/numeric.h"
#include "simdata/pt_stop_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace zolvan::pedestrians {
namespace {

// Must stay above both closing limits below: while the dwell is held at this value, boarding
// cannot close for lack of time.
constexpr double kLeastDwellS = 6.0;
constexpr double kBoardingCloseS = 4.0;          // remaining dwell at which boarding closes
constexpr double kBoardingCloseDoorwayS = 2.0;   // the same when those in a doorway finish boarding
constexpr double kTimeTolerance = 0.01;          // s
constexpr double kSameDoorTolerance = 0.01;      // m
// A pedestrian moves from approaching to boarding in EnterVehicle. Approaching people walk in the
// platform's model, alighting and boarding ones in the vehicle's, so the phase also tells which
// model to erase them from.
constexpr int32_t kPhaseAlighting = 2;
constexpr int32_t kPhaseApproaching = 3;
constexpr int32_t kPhaseBoarding = 4;

// Requires a vehicle with a simulation record; CPTStopHandler::AddVehicle admits no other.
kernel::TSimFahrzeug& recordOf(kernel::TFahrzeug& vehicle) { return *vehicle.simVehicle; }

// Callers in this file use the result without a test, so the vehicle must run on a line.
const CPTLine* lineOf(const kernel::TFahrzeug& vehicle) {
  return static_cast<const CPTLine*>(vehicle.simVehicle->ptLine);
}

// A vehicle without a type has a capacity of zero, so hasRoom never holds and nobody can board it.
uint32_t capacityOf(const kernel::TFahrzeug& vehicle) {
  const CVehicleType* type = vehicle.simVehicle->vehicleType;
  return type ? type->capacity : 0u;
}

// The middle of the bounding rectangle of a polygon.
CWorldPoint boxCentre(const std::vector<CWorldPoint>& polygon) {
  if (polygon.empty()) return {};
  double x0 = polygon[0].x, x1 = x0, y0 = polygon[0].y, y1 = y0;
  for (const CWorldPoint& p : polygon) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // The height is that of the first corner, which suits level areas. Extra corners along one side
  // do not pull the point towards them, as they would with a mean of the corners.
  return {(x0 + x1) / 2, (y0 + y1) / 2, polygon[0].z};
}

double planDistance(const CWorldPoint& a, const CWorldPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

ZUtils::CLEDAGeometry planGeometry(const std::vector<CWorldPoint>& polygon) {
  std::vector<ZUtils::GeometryPoint> plan;
  for (const CWorldPoint& p : polygon) plan.push_back({p.x, p.y});
  return ZUtils::CLEDAGeometry(plan);
}

void addBoardedOrAlighted(uint32_t& counter) { ++counter; }

}  // namespace

// The largest of the three values wins. With a fraction of 0.5, 40 s until departure and 15 s
// drawn, the dwell is 20 s. A vehicle that is 30 s late with nothing drawn gets -15 against 0, and
// so the least dwell of 6 s.
double WalkingStopDwell(double slackTimeFraction, double untilDeparture, double drawn) {
  return std::max(kLeastDwellS, std::max(slackTimeFraction * untilDeparture, drawn));
}

// With 3 s left boarding closes, unless doorway is set, when it stays open down to 2 s. The
// tolerance makes 4.005 s count as the limit of 4 s. A full vehicle closes just after alighting
// has finished, because people still getting out make room for others.
bool BoardingCloses(double dwell, bool doorway, bool alightingFinished, uint32_t aboard, uint32_t capacity) {
  const double limit = doorway ? kBoardingCloseDoorwayS : kBoardingCloseS;
  return dwell < limit || ZUtils::equalsNear(dwell, limit, kTimeTolerance) ||
         (alightingFinished && aboard >= capacity);
}

int32_t AlightingCapacity(double interiorArea, int32_t inDoors) {
  return std::max<int32_t>(0, static_cast<int32_t>(std::trunc(interiorArea)) - inDoors);
}

CPTStopVehicle::CPTStopVehicle(CPTStopHandler& handler, kernel::TFahrzeug& vehicle, const IPTLineStop& lineStop,
                               DoorAreas doorAreas, std::unique_ptr<CPartition> partition,
                               WaitingAreaDoors waitingAreaDoors, std::vector<std::unique_ptr<CDoor>> defaultDoors)
    : CPedestrianListenerBase(handler.GetNetwork()),
      handler_(handler),
      vehicle_(vehicle),
      lineStop_(lineStop),
      doorAreas_(std::move(doorAreas)),
      defaultDoors_(std::move(defaultDoors)),
      partition_(std::move(partition)),
      waitingAreaDoors_(std::move(waitingAreaDoors)),
      created_(run::SimulationSecond()) {
  // Both calculations need the door areas and the waiting area lists already moved into the
  // members. They run once, so the number of people to alight rests on the occupancy at arrival.
  computeDoorSideShares();
  computeAlightingPassengers();
  for (const auto& area : doorAreas_) {
    for (const simdata::PTDoorSimData* side : {area->GetFirstDoor(), area->GetSecondDoor()}) {
      if (!side) continue;
      if (side->GetEntryArea()) entryAreas_.insert(side->GetEntryArea()->GetAreaNumber());
      if (side->GetFrontQueueingArea()) queueingAreas_.insert(side->GetFrontQueueingArea()->GetAreaNumber());
      if (side->GetRearQueueingArea()) queueingAreas_.insert(side->GetRearQueueingArea()->GetAreaNumber());
    }
  }
  double drawn = 0.0;
  if (simdata::PublicTransportUseWaitTimeFromDistribution(lineStop_)) {
    if (CPTStopPedestrianSimDataHandlerImpl* stops = GetPTStopHandler(GetNetwork())) {
      // The stored value is used for this stay and the next one is drawn straight after. If either
      // call finds no entry, the drawn part becomes 0, and the dwell then follows from the slack
      // time and the least dwell alone.
      try {
        drawn = stops->GetStopDwellValue(lineStop_);
        stops->DrawNextWaitTime(lineStop_);
      } catch (const std::out_of_range&) {
        drawn = 0.0;
      }
    }
  }
  kernel::TSimFahrzeug& r = recordOf(vehicle_);
  const double untilDeparture = r.ptRun.view().scheduledDeparture - created_;
  // Replaces whatever dwell time the record held before the stop.
  r.dwellTimeRemaining = WalkingStopDwell(lineOf(vehicle_)->slackTimeFrac, untilDeparture, drawn);
}

// Reports the people for whom no door was found and then releases each pedestrian that still
// points to this vehicle. The partition and the door areas are members, so they are still usable
// in this body.
CPTStopVehicle::~CPTStopVehicle() {
  if (!withoutDoor_.empty()) {
    std::wstring list;
    for (const CPedestrianArea* area : withoutDoorAreas_) {
      if (!list.empty()) list += L", ";
      list += std::to_wstring(area->GetNo());
    }
    const wchar_t* format = withoutDoorAreas_.size() == 1
                                ? L"No door found for %lu pedestrian(s) from waiting area %s trying to enter PT vehicle "
                                  L"%lu. Please check if the doors are defined correctly and if there is a walkable "
                                  L"path to the doors."
                                : L"No door found for %lu pedestrian(s) from waiting areas %s trying to enter PT "
                                  L"vehicle %lu. Please check if the doors are defined correctly and if there is a "
                                  L"walkable path to the doors.";
    LogWarningInContext(GetRunMessageContext(GetNetwork()), format, static_cast<unsigned long>(withoutDoor_.size()),
                        list, static_cast<unsigned long>(vehicle_.number));
  }
  // Nobody may keep this vehicle: those still alighting are gone with it,
  // those in a door count as boarded while there is room, those on their
  // way (and those the full vehicle cannot take) wait again.
  if (CPedestrianSimDataHandlerImpl* pedestrians = GetPedestrianHandler(GetNetwork())) {
    for (const auto& [number, p] : pedestrians->GetPedestrians()) {
      if (p->GetPTVehicle() != this) continue;
      const int32_t phase = p->GetPTPhase();
      // hasRoom is asked anew for each pedestrian because occupancy grows within the loop. With 49
      // of 50 places taken and three people in the doors, the first one boards and the other two
      // are sent back.
      if (phase == kPhaseApproaching || (phase == kPhaseBoarding && !p->GetRemovalFlag() && !hasRoom())) {
        sendBackToWaitingArea(*p);
      } else {
        kernel::TSimFahrzeug& r = recordOf(vehicle_);
        if (phase == kPhaseAlighting) {
          if (r.occupancy > 0) --r.occupancy;
          // One who boarded in moveBoardingPedestrian already carries the removal flag and has
          // been counted there, so neither branch counts it a second time.
          addBoardedOrAlighted(r.ptRun.edit().alightingPassengers);
        } else if (phase == kPhaseBoarding && !p->GetRemovalFlag()) {
          // In the door as the vehicle leaves: aboard.
          ++r.occupancy;
          addBoardedOrAlighted(r.ptRun.edit().boardingPassengers);
        }
        if (CPedestrianModelWrapper* model = partition_->GetPedestrianModel()) model->DoErasePedestrian(*p, 0);
        // Once the PT state is gone, no pointer to the deleted vehicle remains, and
        // PedestrianGetsDeleted does not count the same person again.
        p->DeletePTState();
        p->ClearPath();
        p->SetRemovalFlag(true);
      }
    }
  }
}

// Doors are compared by address. A door area may cover two doors, and either of them counts.
bool CPTStopVehicle::UsesDoor(const CDoor& door) const {
  return std::any_of(doorAreas_.begin(), doorAreas_.end(), [&](const auto& area) {
    return area->GetDoor() == &door || area->GetPartnerDoor() == &door;
  });
}

// Gives each boarding side, per waiting area, the share of the vehicle's length up to which it is
// chosen. The border between neighbours lies halfway between their middles. With middles at 2, 6
// and 10 m in a vehicle of 12 m, the bounds are 0.33, 0.67 and 1.0, and
// FindDoorByLocationDistribution takes the first bound that reaches its value.
void CPTStopVehicle::computeDoorSideShares() {
  coincident_.clear();
  if (doorAreas_.empty()) return;
  const double length = recordOf(vehicle_).length;
  for (auto& [area, sides] : waitingAreaDoors_) {
    if (sides.empty()) continue;
    const uint32_t key = area->GetNo();
    // A single side takes the whole length. In longer lists the value 1.0 is a placeholder that
    // the next pass replaces, so that it remains just at the last side.
    sides.front()->SetChoiceBound(key, 1.0);
    for (std::size_t j = 1; j < sides.size(); ++j) {
      simdata::PTDoorSimData* di = sides[j - 1];
      simdata::PTDoorSimData* dj = sides[j];
      const double mi = di->GetDoorArea()->GetCentre();
      const double mj = dj->GetDoorArea()->GetCentre();
      if (std::abs(mi - mj) <= kSameDoorTolerance &&
          std::abs(di->GetDoorArea()->GetPosition() - dj->GetDoorArea()->GetPosition()) <= kSameDoorTolerance) {
        // The pair is stored both ways round, so a lookup need not know which side came first.
        coincident_.insert({di, dj});
        coincident_.insert({dj, di});
      }
      di->SetChoiceBound(key, length > 0 ? (mi + (mj - mi) * 0.5) / length : 1.0);
      dj->SetChoiceBound(key, 1.0);
    }
  }
}

// Works in three steps: find the stretch of the vehicle each released door area serves, draw a
// place in the vehicle for each person who alights, and spread the people again over areas that
// lie on the same spot. The result is the number to alight at each side, which
// CreateAlightingPedestrians works off.
void CPTStopVehicle::computeAlightingPassengers() {
  auto alights = [](const simdata::PTDoorArea& a) {
    return (a.GetFirstDoor() && a.GetFirstDoor()->IsReleased()) ||
           (a.GetSecondDoor() && a.GetSecondDoor()->IsReleased());
  };
  kernel::TSimFahrzeug& r = recordOf(vehicle_);
  const double length = r.length;
  // Catchment: the share of the vehicle's length, from its front, up to
  // which passengers alight through a door area; coincident door areas
  // (the same middle and position) form groups.
  std::map<const simdata::PTDoorArea*, double> catchment;
  std::vector<std::vector<simdata::PTDoorArea*>> groups;
  const simdata::PTDoorArea* before = nullptr;
  // Goes from rear to front, so the last released area gets 1.0 and the stretches behind the final
  // door are served too. Areas without a released side are passed over and leave their stretch to
  // the neighbours.
  for (auto it = doorAreas_.rbegin(); it != doorAreas_.rend(); ++it) {
    simdata::PTDoorArea* area = it->get();
    if (!alights(*area)) continue;
    if (!before) {
      catchment[area] = 1.0;
      groups.push_back({area});
    } else {
      const double l = area->GetCentre();
      const double j = before->GetCentre();
      // With middles at 3 and 9 m in a vehicle of 12 m, the front area gets (3 + 3) / 12 = 0.5 and
      // the rear one keeps 1.0.
      catchment[area] = length > 0 ? (l + (j - l) * 0.5) / length : 1.0;
      if (std::abs(l - j) <= kSameDoorTolerance &&
          std::abs(area->GetPosition() - before->GetPosition()) <= kSameDoorTolerance)
        groups.back().push_back(area);
      else
        groups.push_back({area});
    }
    before = area;
  }
  // Fractions are dropped: a share of 0.3 of 25 people makes 7.
  const auto n = static_cast<uint32_t>(std::trunc(lineStop_.alightShare * r.occupancy));
  if (catchment.empty() || n == 0) return;
  for (uint32_t i = 0; i < n; ++i) {
    const CLocationDistribution* where = lineStop_.alightLocDistr.get();
    // The place comes from the vehicle's own generator, while the choice between left and right
    // below uses one of the stop's. The two series of draws therefore do not disturb each other.
    const double x = where ? where->Sample(r.randomGenerator) : r.randomGenerator.GetRandomDouble();
    for (const auto& area : doorAreas_) {
      auto c = catchment.find(area.get());
      // The first area from the front whose bound lies above x takes the passenger. With bounds of
      // 0.5 and 1.0, a value of exactly 0.5 goes to the rear area.
      if (c == catchment.end() || !(c->second > x)) continue;
      simdata::PTDoorSimData* left = area->GetFirstDoor() && area->GetFirstDoor()->IsReleased() ? area->GetFirstDoor()
                                                                                                 : nullptr;
      simdata::PTDoorSimData* right =
          area->GetSecondDoor() && area->GetSecondDoor()->IsReleased() ? area->GetSecondDoor() : nullptr;
      simdata::PTDoorSimData* side = left ? left : right;
      // A number is drawn just when both sides are released, so a door with one open side uses up
      // none.
      if (left && right) side = handler_.GetSecondRandom().GetRandomDouble() < 0.5 ? left : right;
      side->SetPassengersToAlight(side->GetPassengersToAlight() + 1);
      break;
    }
  }
  for (const auto& group : groups) {
    if (group.size() < 2) continue;
    // The people of a group are pooled and dealt out again to one first door and one second door,
    // because the areas share the same spot.
    int32_t sum = 0;
    simdata::PTDoorSimData* a = nullptr;
    simdata::PTDoorSimData* b = nullptr;
    for (simdata::PTDoorArea* area : group) {
      for (simdata::PTDoorSimData* side : {area->GetFirstDoor(), area->GetSecondDoor()}) {
        if (!side) continue;
        sum += side->GetPassengersToAlight();
        side->SetPassengersToAlight(0);
      }
      if (!a) a = area->GetFirstDoor();
      if (!b) b = area->GetSecondDoor();
    }
    // At least one of the two exists, since an area enters a group through a released side. That
    // one then takes everybody.
    if (!a || !b) {
      (a ? a : b)->SetPassengersToAlight(sum);
      continue;
    }
    // Halves the sum without losing anyone: 7 people become 3 and 4.
    a->SetPassengersToAlight(static_cast<int32_t>(std::trunc(sum * 0.5)));
    b->SetPassengersToAlight(sum - a->GetPassengersToAlight());
    // Sides in different areas of the same spot are noted as partners, so that
    // CreateAlightingPedestrians can count the people standing on the shared floor. Within one
    // area this is not needed, as both sides are counted there anyway.
    if (a->GetDoorArea() != b->GetDoorArea()) {
      partnerSides_[a] = b;
      partnerSides_[b] = a;
    }
  }
}

// Called repeatedly during the stay, it creates at each door as many people as the floor can hold.
// The others remain in the side's count and get their turn in later calls, once someone has left
// the doorway.
void CPTStopVehicle::CreateAlightingPedestrians() {
  if (alightingFinished_) return;
  if (!lineStop_.alightPedComp) {
    // Without pedestrians to alight as (none given, or taken away during
    // the run), the passengers leave the vehicle at once: they would
    // otherwise hold it at the stop for ever.
    kernel::TSimFahrzeug& r = recordOf(vehicle_);
    for (const auto& area : doorAreas_)
      for (simdata::PTDoorSimData* side : {area->GetFirstDoor(), area->GetSecondDoor()}) {
        if (!side || side->GetPassengersToAlight() <= 0) continue;
        const auto n = static_cast<uint32_t>(side->GetPassengersToAlight());
        // Occupancy is unsigned, so the reduction is capped to keep it from wrapping below zero.
        r.occupancy -= std::min(n, r.occupancy);
        r.ptRun.edit().alightingPassengers += n;
        side->SetPassengersToAlight(0);
      }
    return;
  }
  auto inDoor = [](const simdata::PTDoorSimData* side) { return side ? side->GetPassengersInDoor() : 0; };
  auto partnerOf = [this](const simdata::PTDoorSimData* side) -> const simdata::PTDoorSimData* {
    auto it = side ? partnerSides_.find(side) : partnerSides_.end();
    return it == partnerSides_.end() ? nullptr : it->second;
  };
  for (const auto& area : doorAreas_) {
    simdata::PTDoorSimData* left = area->GetFirstDoor();
    simdata::PTDoorSimData* right = area->GetSecondDoor();
    if (!((left && left->IsReleased()) || (right && right->IsReleased()))) continue;
    // People in partner sides count as well, since they stand on the same floor.
    const int32_t passing = inDoor(left) + inDoor(right) + inDoor(partnerOf(left)) + inDoor(partnerOf(right));
    const int32_t capacity = AlightingCapacity(area->GetInteriorArea(), passing);
    auto toAlight = [](const simdata::PTDoorSimData* side) { return side ? side->GetPassengersToAlight() : 0; };
    // With an interior area of 4.8 and one person in it, there is room for 3. If 5 are still to
    // alight, 3 are created now and 2 stay for later.
    const int32_t k = std::min(toAlight(left) + toAlight(right), capacity);
    for (int32_t i = 0; i < k; ++i) {
      simdata::PTDoorSimData* side = toAlight(left) > 0 ? left : right;
      if (toAlight(left) > 0 && toAlight(right) > 0)
        side = handler_.GetSecondRandom().GetRandomDouble() < 0.5 ? left : right;
      if (!side || side->GetPassengersToAlight() <= 0) break;
      // A failed attempt leaves both counters alone, so the passenger is tried again in a later
      // call.
      if (!createAlightingPedestrian(*area, *side)) continue;
      // The passenger moves from one counter to the other. Occupancy does not change yet;
      // moveAlightingPedestrian lowers it when the person is outside.
      side->SetPassengersInDoor(side->GetPassengersInDoor() + 1);
      side->SetPassengersToAlight(side->GetPassengersToAlight() - 1);
    }
  }
}

double CPTStopVehicle::interiorHeight(const simdata::PTDoorArea& area) const {
  return area.GetFloorHeight() + (area.GetDoor() ? area.GetDoor()->height : 0.0);
}

// Places a new pedestrian at random on the floor inside the door, facing the entry area, and puts
// it into the vehicle's model. The caller adjusts its counters just when the result is true.
bool CPTStopVehicle::createAlightingPedestrian(simdata::PTDoorArea& area, simdata::PTDoorSimData& side) {
  CNetwork& network = GetNetwork();
  const CPedestrianComposition* composition = lineStop_.alightPedComp.get();
  CPedestrianSimDataHandlerImpl* pedestrians = GetPedestrianHandler(network);
  CPedestrianModelWrapper* model = partition_->GetPedestrianModel();
  if (!composition || !pedestrians || !model || !side.GetEntryArea() || !side.GetPlatformEdge()) return false;
  const ZUtils::CLEDAGeometry interior = planGeometry(area.GetPolygon());
  ZUtils::GeometryPoint lower, upper;
  if (!interior.GetBoundingBox(lower, upper)) return false;
  BasicPedData data;
  if (!FetchNewPedestrianData(network, handler_.GetInputDistributions(), *composition, handler_.GetFirstRandom(),
                              lower, upper, interior, data))
    return false;
  data.position.z = interiorHeight(area);
  CWorldPoint towards = boxCentre(side.GetEntryArea()->GetPolygon()) - data.position;
  towards.z = 0.0;
  const double length = towards.Length2D();
  // Half the body length along the walking direction: a body of 0.4 m has its front 0.2 m ahead of
  // the centre and its rear 0.2 m behind. If the centre lies exactly on the target there is no
  // direction, and the x axis is used.
  const CWorldPoint half = length > 0 ? towards * (data.length / 2 / length) : CWorldPoint(data.length / 2, 0, 0);
  data.frontPoint = data.position + half;
  data.rearPoint = data.position - half;
  CPedestrianSimData* p = pedestrians->CreatePedestrian(data, run::SimulationSecond());
  if (!p) return false;
  PedestrianPTState& state = p->EnsurePTState();
  state.vehicle = this;
  state.door = &side;
  state.phase = kPhaseAlighting;
  p->SetElevation(interiorHeight(area));
  // The three numbers give the way out: interior, entry area, platform edge. EnterVehicle puts the
  // entry area first and the interior second.
  state.doorTarget = std::make_unique<std::array<uint32_t, 3>>(std::array<uint32_t, 3>{
      static_cast<uint32_t>(area.GetNumber()), side.GetEntryArea()->GetAreaNumber(), side.GetPlatformEdge()->GetNo()});
  return model->AddNewPedestrian(*p, true, 1.0);
}

// Moves the vehicle's model on to the current time. A missing model is treated like a failed call,
// and both abort the run.
void CPTStopVehicle::AdvanceInternalAreaModel() {
  CPedestrianModelWrapper* model = partition_->GetPedestrianModel();
  if (model && model->SetValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, run::SimulationSecond(), nullptr)) return;
  LogCritical(L"An error occurred in communication with the external pedestrian model DLL:\nAdvancing simulation time "
              L"failed.");
  run::SetAbortFlag(run::kAbortRun);
}

// The order matters: whether alighting has finished is settled first, since both the holding of
// the dwell time and the closing of boarding depend on it. Both flags are one-way here and do not
// go back to false.
void CPTStopVehicle::MoveBoardingPedestrians() {
  if (!alightingFinished_) {
    alightingFinished_ = std::all_of(doorAreas_.begin(), doorAreas_.end(), [](const auto& area) {
      return (!area->GetFirstDoor() || area->GetFirstDoor()->IsIdle()) &&
             (!area->GetSecondDoor() || area->GetSecondDoor()->IsIdle());
    });
  }
  if (!boardingClosed_ && (lineStop_.boardLeft || lineStop_.boardRight)) {
    try {
      sendPeopleToDoors();
    } catch (...) {
      run::SetAbortFlag(run::kAbortRun);
      LogCritical(L"Internal error in moving pedestrians (SimSec %.1lf): Error in SendPeople2Doors.",
                  run::SimulationSecond());
    }
  }
  kernel::TSimFahrzeug& r = recordOf(vehicle_);
  const double now = run::SimulationSecond();
  // Holds the vehicle while people alight or, with doorway set, while someone stands in the door
  // zone. The old value is part of the maximum, so the dwell is never shortened: with 5 s left, a
  // fraction of 0.5 and 20 s until departure, it becomes 10 s.
  if (!alightingFinished_ || (lineStop_.doorway && !inDoorZone_.empty()))
    r.dwellTimeRemaining = std::max(kLeastDwellS, std::max(lineOf(vehicle_)->slackTimeFrac *
                                                               (r.ptRun.view().scheduledDeparture - now),
                                                           r.dwellTimeRemaining));
  // After this no more people are sent to the doors, and HandlePTPedestrian turns back those still
  // on their way.
  if (!boardingClosed_ &&
      BoardingCloses(r.dwellTimeRemaining, lineStop_.doorway, alightingFinished_, r.occupancy, capacityOf(vehicle_)))
    boardingClosed_ = true;
}

// Takes the first door area from the front with a side whose bound reaches x. Bounds of 0.5 and
// 1.0 send 0.5 to the front area and 0.51 to the rear one. Sides without a bound for this waiting
// area are passed over, so nobody is given a door that cannot be reached from there. The result is
// null when no bound reaches x.
simdata::PTDoorSimData* FindDoorByLocationDistribution(
    const std::vector<std::unique_ptr<simdata::PTDoorArea>>& doorAreas, uint32_t areaKey, double x,
    const std::function<double(const simdata::PTDoorSimData&)>& queueingDistance) {
  auto qualifies = [&](simdata::PTDoorSimData* side) {
    return side && side->HasChoiceBound(areaKey) && side->GetChoiceBound(areaKey) >= x ? side : nullptr;
  };
  for (const auto& area : doorAreas) {
    simdata::PTDoorSimData* left = qualifies(area->GetFirstDoor());
    simdata::PTDoorSimData* right = qualifies(area->GetSecondDoor());
    // When both sides qualify, the one with the nearer queue wins, and on equal distance the right
    // one.
    if (left && right) return queueingDistance(*right) <= queueingDistance(*left) ? right : left;
    if (left || right) return left ? left : right;
  }
  return nullptr;
}

// Measures to the middle of the nearer queueing square and hands that square back through queue. A
// side without squares gives the largest double and a null queue.
double CPTStopVehicle::queueingDistance(const CPedestrianSimData& p, const simdata::PTDoorSimData& side,
                                        const CPTInternalArea** queue) const {
  double distance = std::numeric_limits<double>::max();
  *queue = nullptr;
  for (const CPTInternalArea* q : {side.GetFrontQueueingArea(), side.GetRearQueueingArea()}) {
    if (!q) continue;
    const double d = planDistance(p.GetPosition(), boxCentre(q->GetPolygon()));
    if (d < distance) {
      distance = d;
      *queue = q;
    }
  }
  return distance;
}

simdata::PTDoorSimData* CPTStopVehicle::findNearestDoor(const CPedestrianSimData& p, const CPedestrianArea& area,
                                                        const CPTInternalArea** queue) const {
  *queue = nullptr;
  auto it = waitingAreaDoors_.find(&area);
  if (it == waitingAreaDoors_.end()) return nullptr;
  simdata::PTDoorSimData* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (simdata::PTDoorSimData* side : it->second) {
    const CPTInternalArea* nearest = nullptr;
    const double distance = queueingDistance(p, *side, &nearest);
    // The first side is accepted at whatever distance, so a side without queueing squares can
    // still be found. On equal distances the earlier side stays.
    if (!best || distance < bestDistance) {
      best = side;
      bestDistance = distance;
      *queue = nearest;
    }
  }
  return best;
}

// Sends a waiting person towards a door. The path is searched before anything is changed, so on
// false the person is untouched and the caller can put it back among the waiting.
bool CPTStopVehicle::approach(CPedestrianSimData& p, const CPedestrianArea& from, simdata::PTDoorSimData& side,
                              const CPTInternalArea* target) {
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(GetNetwork());
  std::vector<uint32_t> path;
  if (!routes || !target || !routes->FindPathBetweenAreaNumbers(from.GetNo(), target->GetAreaNumber(), path))
    return false;
  PedestrianPTState& state = p.EnsurePTState();
  state.vehicle = this;
  state.door = &side;
  state.phase = kPhaseApproaching;
  // Remembered so that sendBackToWaitingArea can return the person to the same place.
  state.waitingArea = &from;
  state.doorTarget.reset();
  // The person leaves its present model before the path is replaced and joins the model that is
  // current afterwards. Staying in the old one could leave it in two models at once.
  if (CPartition* current = p.GetCurrentPartition()) p.RemoveFromModel(*current, 0);
  p.RemoveAllNeighbourInstances();
  p.SetPath(path);
  p.SetRemovalFlag(false);
  if (CPedestrianModelWrapper* model = p.GetCurrentModel()) model->AddNewPedestrian(p, true, 1.0);
  return true;
}

// Empties each waiting area of the people for this vehicle's line and gives each a door. Taking
// them removes them from the record, so whoever cannot be sent must be put back in the same pass.
void CPTStopVehicle::sendPeopleToDoors() {
  CNetwork& network = GetNetwork();
  CPTStopPedestrianSimDataHandlerImpl* stops = GetPTStopHandler(network);
  if (!stops) return;
  const double now = run::SimulationSecond();
  // Waiting figures are gathered in the step of arrival alone. People who come while the vehicle
  // stands are sent to the doors but do not enter the mean.
  const bool first = ZUtils::equalsNear(now, created_, kTimeTolerance);
  kernel::PtRunState* pt = first ? &recordOf(vehicle_).ptRun.edit() : nullptr;
  for (CPedestrianArea* area : PTAreasOfStop(network, handler_.GetStop(), PedestrianAreaPTUsagePTWaiting)) {
    CPTWaitingAreaSimData* record = stops->GetWaitingAreaSimData(*area);
    if (!record) continue;
    for (CPedestrianSimData* p : record->TakePassengersForLine(lineOf(vehicle_)->GetNo())) {
      // The search is not repeated for somebody who found no door at this vehicle. The person
      // waits on for another one, and the destructor reports the number.
      if (withoutDoor_.count(p->GetNumber())) {
        record->AddWaitingPedestrian(*p);
        continue;
      }
      const CPTInternalArea* queue = nullptr;
      simdata::PTDoorSimData* side = nullptr;
      if (const CLocationDistribution* where = area->GetBoardingLocationDistribution()) {
        const double x = where->Sample(recordOf(vehicle_).randomGenerator);
        side = FindDoorByLocationDistribution(doorAreas_, area->GetNo(), x, [&](const simdata::PTDoorSimData& s) {
          const CPTInternalArea* ignored = nullptr;
          return queueingDistance(*p, s, &ignored);
        });
        // The chosen side is measured again because the callback above throws away the queue it
        // finds.
        if (side) queueingDistance(*p, *side, &queue);
      } else {
        side = findNearestDoor(*p, *area, &queue);
      }
      const double arrival = p->HasPTState() ? p->EnsurePTState().arrivalTime : now;
      // An idle door is approached directly, otherwise the person goes to the nearer queue. A side
      // without a queue falls back to its entry area.
      const CPTInternalArea* target = side && side->IsIdle() ? side->GetEntryArea() : queue;
      if (!target && side) target = side->GetEntryArea();
      if (!side || !approach(*p, *area, *side, target)) {
        record->AddWaitingPedestrian(*p);
        withoutDoor_.insert(p->GetNumber());
        withoutDoorAreas_.insert(area);
        continue;
      }
      if (pt) {
        pt->waitingPassengers += 1.0;
        sumOfWaitingTimes_ += now - arrival;
      }
    }
  }
  // Mean waiting time of those sent in the first step: two people who waited 30 s and 90 s give 60
  // s.
  if (pt) pt->boardingVolumeMean = pt->waitingPassengers > 0 ? sumOfWaitingTimes_ / pt->waitingPassengers : 0.0;
}

bool CPTStopVehicle::isDoorFree(const CPedestrianSimData& p) const {
  // EnsurePTState is not const, hence the cast. The method is called for approaching people, who
  // already have a PT state.
  const PedestrianPTState& state = const_cast<CPedestrianSimData&>(p).EnsurePTState();
  return state.door && state.door->IsIdle();
}

// Once the door is idle, this redirects a person from the queue to the entry area. It may be
// called in each step, and the comparison with the end of the path stops it from planning the same
// way again.
void CPTStopVehicle::retargetApproachingPedestrian(CPedestrianSimData& p) {
  PedestrianPTState& state = p.EnsurePTState();
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(GetNetwork());
  if (!state.door || !p.HasPath() || !routes || !state.door->GetEntryArea()) {
    LogCritical(L"Internal error: undefined state of approaching pedestrian %lu",
                static_cast<unsigned long>(p.GetNumber()));
    return;
  }
  const uint32_t entry = state.door->GetEntryArea()->GetAreaNumber();
  const uint32_t target = routes->GetVertexAreaNumber(p.GetPath().back());
  if (target == entry) return;
  const bool queueing = (state.door->GetRearQueueingArea() && target == state.door->GetRearQueueingArea()->GetAreaNumber()) ||
                        (state.door->GetFrontQueueingArea() && target == state.door->GetFrontQueueingArea()->GetAreaNumber());
  if (!queueing)
    LogCritical(L"Internal error: undefined state of approaching pedestrian %lu",
                static_cast<unsigned long>(p.GetNumber()));
  // From where it walks now, within the platform's partition, to the door.
  std::vector<uint32_t> path;
  // Without a way to the entry area the person keeps its present path and is tried again in a
  // later step.
  if (!routes->FindPathBetweenAreaNumbers(routes->GetVertexAreaNumber(p.GetPath().front()), entry, path)) return;
  // On a stair or escalator the ramp's own model walks the pedestrian on to
  // the landing, where the platform's model takes the new target over:
  // erased from the ramp's model and added again, it would be lost to it.
  const bool onRamp = p.IsOnRampPart();
  CPedestrianModelWrapper* model = onRamp ? nullptr : p.GetCurrentModel();
  if (model) model->DoErasePedestrian(p, 0);
  p.SetPath(path);
  // The model is asked for again after the path has been set, instead of reusing the one from
  // before.
  if (!onRamp && (model = p.GetCurrentModel())) model->AddNewPedestrian(p, true, 1.0);
}

void CPTStopVehicle::sendBackToWaitingArea(CPedestrianSimData& p) {
  CNetwork& network = GetNetwork();
  PedestrianPTState& state = p.EnsurePTState();
  // These values are copied because DeletePTState further down ends the life of state, while the
  // door and the phase are still needed after it.
  const CPedestrianArea* waiting = state.waitingArea;
  const simdata::PTDoorSimData* side = state.door;
  const int32_t phase = state.phase;
  p.GetRouteLocations().clear();
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(network);
  const std::wstring stopKey = std::to_wstring(handler_.GetStop().GetNo());
  auto& context = GetRunMessageContext(network);
  const bool inVehicleModel = phase == kPhaseBoarding;
  if (inVehicleModel) {
    if (CPedestrianModelWrapper* model = p.GetCurrentModel()) model->DoErasePedestrian(p, 0);
    p.RemoveAllNeighbourInstances();
    // Turned back in the door, it steps out onto the entry area before the
    // door: left where it stood, it would stand inside the leaving vehicle.
    if (side && side->GetEntryArea()) {
      const CWorldPoint doorstep = PTAreaCentre(*side->GetEntryArea());
      CWorldPoint out = doorstep - p.GetPosition();
      out.z = 0.0;
      p.Translate(out);
      p.SetElevation(doorstep.z);
    }
  }
  // Back to the waiting area it came from: the nearest one may lie across
  // the street, where no way leads from this platform edge.
  if (!waiting) {
    double nearest = std::numeric_limits<double>::infinity();
    for (CPedestrianArea* area : PTAreasOfStop(network, handler_.GetStop(), PedestrianAreaPTUsagePTWaiting)) {
      const double d = planDistance(p.GetPosition(), boxCentre(area->GetPolygon()));
      if (d < nearest) {
        nearest = d;
        waiting = area;
      }
    }
  }
  p.DeletePTState();
  if (!waiting) {
    LogWarningForObjectInContext(context, handler_.GetStop().GetCombinedKey(),
                                 L"Pedestrian %lu on the way to PT vehicle %lu at PT stop %s: No waiting area found "
                                 L"to go back to after having missed the vehicle.",
                                 static_cast<unsigned long>(p.GetNumber()), static_cast<unsigned long>(vehicle_.number),
                                 stopKey);
    p.ClearPath();
    p.SetRemovalFlag(true);
    return;
  }
  // From the edge before the door (or from where it walks now) back to the waiting area.
  std::vector<uint32_t> path;
  // Someone turned back in the door starts from the platform edge before it. Someone still on the
  // way starts from the area where its present path begins.
  uint32_t from = side && side->GetPlatformEdge() ? side->GetPlatformEdge()->GetNo() : 0;
  if (!inVehicleModel && p.HasPath() && routes) from = routes->GetVertexAreaNumber(p.GetPath().front());
  // A pedestrian on a ramp stays in the ramp's model (see above).
  if (!inVehicleModel && !p.IsOnRampPart())
    if (CPedestrianModelWrapper* model = p.GetCurrentModel()) model->DoErasePedestrian(p, 0);
  if (!routes || !routes->FindPathBetweenAreaNumbers(from, waiting->GetNo(), path)) {
    LogWarningForObjectInContext(context, handler_.GetStop().GetCombinedKey(),
                                 L"Pedestrian %lu on the way to PT vehicle %lu at PT stop %s: No way found back to "
                                 L"waiting area %lu after having missed the vehicle.",
                                 static_cast<unsigned long>(p.GetNumber()), static_cast<unsigned long>(vehicle_.number),
                                 stopKey, static_cast<unsigned long>(waiting->GetNo()));
    // Without a way back the person leaves the run, as it would otherwise stand on the platform
    // without a path.
    p.ClearPath();
    p.SetRemovalFlag(true);
    return;
  }
  p.SetPath(path);
  p.SetRemovalFlag(false);
  // Joins the model after the new path is set, since the model current for that path is the one to
  // enter.
  if (!p.IsOnRampPart())
    if (CPedestrianModelWrapper* model = p.GetCurrentModel()) model->AddNewPedestrian(p, true, 1.0);
}

// Fetches the new position first, because speed and distance are worked out from it. The result is
// true when the person has finished its walk in the vehicle's model.
bool CPTStopVehicle::fetchFromInternalModel(CPedestrianSimData& p) {
  const bool leaves = p.FetchModelState();
  p.UpdateSpeedAndDistance(false);
  return leaves;
}

// Does nothing more until the person has left the interior. It then takes the person off the
// vehicle's counters, out of its model and over to the platform's. Lowering the count in the door
// frees floor space for the next passenger to be created.
void CPTStopVehicle::moveAlightingPedestrian(CPedestrianSimData& p) {
  if (!fetchFromInternalModel(p)) return;
  kernel::TSimFahrzeug& r = recordOf(vehicle_);
  // Read before the PT state is deleted, because the platform edge is taken from it afterwards.
  simdata::PTDoorSimData* side = p.EnsurePTState().door;
  if (r.occupancy > 0) --r.occupancy;
  addBoardedOrAlighted(r.ptRun.edit().alightingPassengers);
  if (side && side->GetPassengersInDoor() > 0) side->SetPassengersInDoor(side->GetPassengersInDoor() - 1);
  if (CPedestrianModelWrapper* model = partition_->GetPedestrianModel()) model->DoErasePedestrian(p, 0);
  // Off the vehicle's books before the platform decides its way on: a
  // passenger without one leaves the run, and is not counted twice.
  p.DeletePTState();
  CPedestrianArea* edge = side ? const_cast<CPedestrianArea*>(side->GetPlatformEdge()) : nullptr;
  // The static route decisions at the edge have to supply the onward path; without one the person
  // leaves the run here.
  if (!edge || !p.getAffectedByStaticRouteDecisions(*edge)) {
    p.ClearPath();
    p.SetRemovalFlag(true);
    return;
  }
  p.SetRemovalFlag(false);
  if (CPedestrianModelWrapper* model = p.GetCurrentModel()) model->AddNewPedestrian(p, true, 1.0);
  NetObjectSet objects;
  // The surroundings are determined at once, so the person does not start on the platform with
  // those it had inside the vehicle.
  if (const CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(GetNetwork()))
    geometry->DetermineNetObjectsAtPedestrianPosition(p, objects);
  p.UpdateNetObjectsAndBehaviour(objects, true);
}

bool CPTStopVehicle::hasRoom() const { return recordOf(vehicle_).occupancy < capacityOf(vehicle_); }

// Tells three places apart: inside, where the person is counted as boarded; on a platform edge,
// where it can still be turned back; and between the two, in the door zone. The zone matters
// because with doorway set its people hold the dwell time.
void CPTStopVehicle::moveBoardingPedestrian(CPedestrianSimData& p) {
  kernel::TSimFahrzeug& r = recordOf(vehicle_);
  const uint32_t number = p.GetNumber();
  // A passenger who finds the vehicle full (more were at its doors than it
  // had room for) does not board: it waits for the next one.
  auto boarded = [&] {
    if (!hasRoom()) {
      inDoorZone_.erase(number);
      sendBackToWaitingArea(p);
      return;
    }
    addBoardedOrAlighted(r.ptRun.edit().boardingPassengers);
    ++r.occupancy;
    inDoorZone_.erase(number);
    // The phase stays at boarding. Together with this flag it tells the destructor that the person
    // has already been counted.
    p.SetRemovalFlag(true);
  };
  if (fetchFromInternalModel(p)) {
    boarded();
    return;
  }
  bool onEdge = false;
  for (CPedestrianArea* edge : PTAreasOfStop(GetNetwork(), handler_.GetStop(), PedestrianAreaPTUsagePTPlatformEdge))
    if (PolygonContainsPoint(edge->GetPolygon(), p.GetPosition().x, p.GetPosition().y)) onEdge = true;
  // Somebody pushed back onto the edge leaves the door zone again and no longer holds the vehicle.
  if (onEdge) {
    inDoorZone_.erase(number);
    if (boardingClosed_) sendBackToWaitingArea(p);
    return;
  }
  // The person is raised to the height of the interior once, on entering the door zone, and again
  // if it enters anew after stepping back.
  if (!inDoorZone_.count(number)) {
    const simdata::PTDoorSimData* side = p.EnsurePTState().door;
    if (side && side->GetDoorArea()) p.SetElevation(interiorHeight(*side->GetDoorArea()));
    inDoorZone_.insert(number);
  }
  // Without doorway, people in the door zone count as aboard as soon as boarding closes, provided
  // there is room. With doorway they must walk all the way in.
  if (boardingClosed_ && !lineStop_.doorway) boarded();
}

// Marks the change from the platform to the vehicle's own model. If a door part or the model is
// missing, the person is marked for removal instead.
void CPTStopVehicle::EnterVehicle(CPedestrianSimData& p) {
  PedestrianPTState& state = p.EnsurePTState();
  simdata::PTDoorSimData* side = state.door;
  CPedestrianModelWrapper* model = partition_->GetPedestrianModel();
  if (!side || !side->GetEntryArea() || !side->GetDoorArea() || !model) {
    p.SetRemovalFlag(true);
    return;
  }
  state.phase = kPhaseBoarding;
  state.doorTarget = std::make_unique<std::array<uint32_t, 3>>(
      std::array<uint32_t, 3>{side->GetEntryArea()->GetAreaNumber(),
                              static_cast<uint32_t>(side->GetDoorArea()->GetNumber()),
                              side->GetPlatformEdge() ? side->GetPlatformEdge()->GetNo() : 0u});
  model->AddNewPedestrian(p, true, 1.0);
}

// True means that the person was moved here through the vehicle's model. Approaching people give
// false because they still walk in the platform's model; here they are just redirected or sent
// back.
bool CPTStopVehicle::HandlePTPedestrian(CPedestrianSimData& p) {
  switch (p.GetPTPhase()) {
    case kPhaseAlighting:
      moveAlightingPedestrian(p);
      return true;
    case kPhaseBoarding:
      moveBoardingPedestrian(p);
      return true;
    case kPhaseApproaching:
      // Closing is tested first, so nobody is sent to a free door after boarding has ended.
      if (boardingClosed_)
        sendBackToWaitingArea(p);
      else if (isDoorFree(p))
        retargetApproachingPedestrian(p);
      return false;
    default:
      return false;
  }
}

// Updates the departure delay on each call, whatever the answer. A true answer also adds the stay
// to the total dwell time, so a second call after it would count the stay twice; the handler
// erases the vehicle right afterwards.
bool CPTStopVehicle::HasFinishedDwell() {
  kernel::TSimFahrzeug& r = recordOf(vehicle_);
  const double now = run::SimulationSecond();
  kernel::PtRunState& pt = r.ptRun.edit();
  // Whole seconds, cut towards zero: 5.7 s late gives 5 and 3.4 s early gives -3. The clamp comes
  // before the cast because converting a double outside the range of int32_t is undefined.
  pt.departureDelay = static_cast<int32_t>(std::clamp(std::trunc(now - pt.scheduledDeparture), -2147483648.0,
                                                      2147483647.0));
  if (!ZUtils::equalsNear(r.dwellTimeRemaining, 0.0, kTimeTolerance)) return false;
  pt.servedStopKey = static_cast<int32_t>(handler_.GetStop().GetNo());
  pt.totalDwellTime += now - created_;
  return true;
}

// Sets flags and leaves the counters alone. They are settled by the destructor or by
// PedestrianGetsDeleted, whichever meets the person first.
void CPTStopVehicle::RemoveAlightingPedestrians() {
  CPedestrianSimDataHandlerImpl* pedestrians = GetPedestrianHandler(GetNetwork());
  if (!pedestrians) return;
  for (const auto& [number, p] : pedestrians->GetPedestrians())
    if (p->GetPTVehicle() == this && p->GetPTPhase() == kPhaseAlighting) p->SetRemovalFlag(true);
}

// Catches people who are deleted while still tied to this vehicle. Those handed to the platform or
// sent back have lost their PT state by then and are passed over, so nobody is counted as alighted
// twice.
void CPTStopVehicle::PedestrianGetsDeleted(CPedestrianSimData& p) {
  if (p.GetPTVehicle() != this) return;
  if (p.GetPTPhase() == kPhaseAlighting) {
    kernel::TSimFahrzeug& r = recordOf(vehicle_);
    if (r.occupancy > 0) --r.occupancy;
    addBoardedOrAlighted(r.ptRun.edit().alightingPassengers);
    if (simdata::PTDoorSimData* side = p.EnsurePTState().door)
      if (side->GetPassengersInDoor() > 0) side->SetPassengersInDoor(side->GetPassengersInDoor() - 1);
  }
  withoutDoor_.erase(p.GetNumber());
  // With doorway set, a number left behind here would hold the dwell time and keep the vehicle at
  // the stop.
  inDoorZone_.erase(p.GetNumber());
}

}  // namespace zolvan::pedestrians
