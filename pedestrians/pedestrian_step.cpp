// The pedestrian sub-steps of the time step: moving every pedestrian from
// what its model computed, along its route from one partition to the next,
// and erasing those marked for removal.

#include "pedestrians/pedestrians.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/partial_routing.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/service_point_selection.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_waiting_areas.h"
#include "pedestrians/ramp_sim_data.h"
#include "pedestrians/rolling_sim_data.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/zutils/numeric.h"

#include <cmath>
#include <vector>

namespace zolvan::pedestrians {
namespace {

constexpr double kPositionTolerance = 0.01;       // m
constexpr double kWalkingStartSpeed = 0.28;       // m/s: a pedestrian starts to walk above it
constexpr double kWalkingGoOnSpeed = 0.07;        // m/s: and goes on walking above it
constexpr double kPriorityRuleWaitingSpeed = 0.5;  // m/s: slower counts as waiting at a rule

std::vector<CPedestrianRollingSimData*> rollingRamps(CNetwork& network) {
  std::vector<CPedestrianRollingSimData*> result;
  for (CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>())
    if (ramp.IsRolling())
      if (CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp))
        if (record->GetRollingSimData()) result.push_back(record->GetRollingSimData());
  return result;
}

constexpr double kWaitingSpeed = 1.0 / 9.0;  // m/s: at most this counts as standing in a waiting area
constexpr int kWaitingSettleSteps = 4;       // steps after its entry before a pedestrian counts as standing

// Whether a pedestrian whose next vertex is a transit waiting area counts
// as arrived there; a pedestrian ready to wait there is given its stop and
// lines and, with lines to board, joins the area's waiting passengers.
bool checkPTWaitingArea(CPedestrianSimData& p, bool arrived) {
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(p.GetNetwork());
  const auto& path = p.GetPath();
  if (!routes || path.size() < 2) return false;
  const PedRouteLocation* v = routes->GetVertex(path[1]);
  const CPedestrianArea* area = v ? v->object.Get<CPedestrianArea>() : nullptr;
  if (!area || !area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting)) return false;
  for (const CPedestrianRouteLocation* location : p.GetRouteLocations())
    if (location->GetAreaOrRamp().GetObject() != area)
      return !area->GetDwellTimeDistribution() && PolygonContainsPoint(area->GetPolygon(), p.GetPosition().x,
                                                                        p.GetPosition().y);
  if (path.size() > 2) return false;
  bool ready = false;
  bool answer = false;
  if (arrived) {
    ready = !p.HasBoardingTargets();
  } else if (CPedestrianModelWrapper* model = p.GetCurrentModel()) {
    float distance = 1.0f;
    double dx = 0.0, dy = 0.0;
    model->GetDistanceAndDirection(p.GetNumber(), distance, dx, dy);
    if (ZUtils::equalsNear(distance, 0.0, kPositionTolerance)) {
      ready = !p.HasBoardingTargets();
      answer = p.GetSpeed() <= kWaitingSpeed &&
               run::SimulationSecond() - p.GetEntryTime() > kWaitingSettleSteps * run::TimeStepLength();
    }
  }
  if (!ready) return answer;
  CPTStopPedestrianSimDataHandlerImpl* stops = GetPTStopHandler(p.GetNetwork());
  if (stops && stops->OnPedestrianArrivedAtWaitingArea(p, *area) && p.HasBoardingTargets())
    if (CPTWaitingAreaSimData* record = stops->GetWaitingAreaSimData(*area)) record->AddWaitingPedestrian(p);
  return answer;
}

}  // namespace

void MovePedestrians(CNetwork& network) {
  CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network);
  if (!handler || !hub) return;
  const auto escalators = rollingRamps(network);
  for (CPedestrianRollingSimData* e : escalators) e->UpdateSteps();
  hub->NotifyTimeStepStarts();
  // Pending: boarding and alighting of stopping transit vehicles (the stops' per-step move of their passengers)
  auto stage = [](auto&& body, const wchar_t* failure) {
    try {
      body();
    } catch (...) {
      LogCritical(failure, run::SimulationSecond());
    }
  };
  stage([&] { hub->SignalPedestriansEnteringQueues(); },
        L"Internal error in moving pedestrians (SimSec %.1lf): Signaling pedestrians entering queues failed.");
  stage([&] { hub->SignalPedestriansLeavingQueues(); },
        L"Internal error in moving pedestrians (SimSec %.1lf): Signaling pedestrians leaving queues failed.");
  stage([&] { hub->SignalPedestriansFirstInQueue(); },
        L"Internal error in moving pedestrians (SimSec %.1lf): Signaling pedestrians entering queue first position "
        L"failed.");
  if (CPedestrianRoutePartialSimDataHandlerImpl* partial = GetPartialRouteHandler(network)) {
    stage([&] { partial->UpdateRouteShares(); },
          L"Internal error in moving pedestrians (SimSec %.1lf): Updating the route shares failed.");
    if (CPedestrianRouteServicePointSelectionObserver* servicePoints = partial->GetServicePointObserver())
      stage([&] { servicePoints->HoldFirstInQueue(); },
            L"Internal error in moving pedestrians (SimSec %.1lf): Holding pedestrians for service points failed.");
  }
  stage(
      [&] {
        std::vector<CPedestrianSimData*> all;
        all.reserve(handler->GetPedestrianCount());
        for (auto& [number, p] : handler->GetPedestrians()) all.push_back(p.get());
        for (CPedestrianSimData* p : all) p->MovePedestrian();
        for (CPedestrianRollingSimData* e : escalators) e->BoardWaitingPedestrians();
      },
      L"Internal error in moving pedestrians (SimSec %.1lf).");
}

void DoErasePedestrians(CNetwork& network) {
  CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  if (!handler) return;
  try {
    std::vector<CPedestrianSimData*> marked;
    for (auto& [number, p] : handler->GetPedestrians())
      if (p->GetRemovalFlag()) marked.push_back(p.get());
    CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network);
    for (CPedestrianSimData* p : marked) {
      if (hub) hub->NotifyPedestrianDeleted(*p);
      if (CPedestrianModelWrapper* model = p->GetCurrentModel()) model->DoErasePedestrian(*p, 0);
      handler->DeletePedestrian(*p);
    }
  } catch (...) {
    LogCritical(L"Unknown error in DoErasePedestrians");
  }
}

void CPedestrianSimData::MovePedestrian() {
  const NetObjectSet previous = netObjects_;
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_);
  // Pending: boarding and alighting of stopping transit vehicles (pedestrians inside a vehicle)
  if (GetPTPhase() == 1 || (escalator_ && escalator_->IsPedestrianWaiting(*this))) {
    if (hub) hub->UpdatePedestrianNetObjects(*this, previous);
    return;
  }
  bool arrived = FetchModelState();
  CPedestrianModelWrapper* model = GetCurrentModel();
  CPartition* partition = GetCurrentPartition();
  bool keepSpeed = arrived;
  if (escalator_) keepSpeed = escalator_->CarryPedestrian(*this);
  UpdateSpeedAndDistance(keepSpeed);
  if (checkPTWaitingArea(*this, arrived)) arrived = true;
  if (waitingRule_) {
    if (GetSpeed() > kPriorityRuleWaitingSpeed) {
      waitingRule_ = nullptr;
      ruleWaitingTime_ = 0.0;
    } else {
      ruleWaitingTime_ += run::TimeStepLength();
    }
  }
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(*network_);
  const PedRouteLocation* next = nullptr;
  if (arrived) {
    next = routes && path_.size() > 1 ? routes->GetVertex(path_[1]) : nullptr;
  } else if (PushBackAtRampEnds()) {
    arrived = true;
  }
  NetObjectSet objects;
  if (const CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(*network_))
    geometry->DetermineNetObjectsAtPedestrianPosition(*this, objects);
  if (next && (next->object.Get<CPedestrianArea>() || (next->kind >= 2 && next->kind <= 6)))
    objects.insert(next->object);
  if (objects.empty()) {
    LogWarning(L"Simulation second %.1f: pedestrian %lu is not on walkable ground anymore and will be removed from "
               L"the simulation.",
               run::SimulationSecond(), static_cast<unsigned long>(GetNumber()));
    removal_ = true;
    return;
  }
  const bool decided = ProcessReachedVertex(next, objects);
  if (decided || arrived) {
    if (model) model->DoErasePedestrian(*this, 0);
    RemoveAllNeighbourInstances();
    (void)partition;
    if (path_.size() >= 2) {
      EnterNextPartition();
    } else if (GetPTPhase() == 1) {
      // Waiting: out of the model's steering, but still an obstacle to others there.
      walkingDistance_ = 0.0;
      SetSpeed(0.0);
      removal_ = false;
      if (next && next->partition) AddNeighbourInstance(*next->partition, nullptr);
    } else {
      // Pending: boarding and alighting of stopping transit vehicles (a pedestrian entering a door)
      removal_ = true;
    }
    UpdateNetObjectsAndBehaviour(objects, true);
    UpdateNeighbourInstances(objects, NetObjectSet());
  } else {
    UpdateNetObjectsAndBehaviour(objects, false);
  }
  if (hub) hub->UpdatePedestrianNetObjects(*this, previous);
}

bool CPedestrianSimData::FetchModelState() {
  CPedestrianModelWrapper* model = GetCurrentModel();
  if (!model || !model->SelectPedestrian(*this)) return false;
  CPedestrianModelWrapper::PedestrianState state;
  if (!model->FetchPedestrianState(*this, state)) return false;
  int32_t color = 0;
  if (model->GetValue(PEDESTRIAN_DATA_COLOR, static_cast<int32_t>(GetNumber()), 0, &color, nullptr, nullptr))
    SetColor1(static_cast<uint32_t>(color));
  MoveTo(state.x, state.y, state.orientX, state.orientY);
  locked_ = state.locked != 0;
  queueState_ = state.inQueue;
  return state.leaves != 0;
}

void CPedestrianSimData::UpdateSpeedAndDistance(bool keepSpeed) {
  const double dt = run::TimeStepLength();
  const double d = (GetPosition() - GetPreviousPosition()).Length3D();
  if (!(ZUtils::equalsNear(d, 0.0, kPositionTolerance) && keepSpeed)) {
    previousSpeed_ = GetSpeed();
    SetSpeed(dt > 0 ? d / dt : 0.0);
  }
  distanceTravelled_ += d;
  UpdateTimeDelayAndGain(d);
  double effective = GetSpeed();
  const int32_t phase = GetPTPhase();
  if (phase != 2 && phase != 4 && !GetCurrentLevel()) {
    if (const auto* ramp = GetWalkingObject().Get<CPedestrianRamp>()) {
      if (ramp->GetCosSlope() != 0) effective /= ramp->GetCosSlope();
      if (ramp->IsRolling()) {
        if (escalator_ && escalator_->IsCarryingPedestrian(*this))
          effective -= ramp->GetHorizontalOperationSpeed() / 3.6;
        else
          effective = 0.0;
      }
    }
  }
  if (effective > kWalkingStartSpeed || (walkingDistance_ > 0 && effective > kWalkingGoOnSpeed))
    walkingDistance_ += d;
  else
    walkingDistance_ = 0.0;
  for (auto& [neighbour, overlap] : neighbours_)
    if (CPedestrianModelWrapper* model = neighbour->GetPedestrianModel())
      if (model->SelectPedestrian(*this)) model->SendPedestrianMovement(*this, GetPosition().x, GetPosition().y, GetSpeed());
}

void CPedestrianSimData::UpdateTimeDelayAndGain(double distance) {
  const double v = GetDesiredSpeed();
  if (v <= 0 || escalator_) return;
  const double dt = run::TimeStepLength();
  const double e = v * dt - distance;
  if (e > 0)
    timeDelay_ += dt - distance / v;
  else if (e < 0)
    timeGain_ += distance / v - dt;
}

bool CPedestrianSimData::PushBackAtRampEnds() {
  const int32_t phase = GetPTPhase();
  if (phase == 2 || phase == 4 || GetCurrentLevel() || path_.size() < 2) return false;
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(*network_);
  const PedRouteLocation* current = routes ? routes->GetVertex(path_[0]) : nullptr;
  const PedRouteLocation* second = routes ? routes->GetVertex(path_[1]) : nullptr;
  CPedestrianRamp* ramp = current ? current->object.Get<CPedestrianRamp>() : nullptr;
  CPedestrianRampSimData* record = ramp ? CPedestrianGeometrySimDataHandlerImpl::RampRecord(*ramp) : nullptr;
  if (!record || !second) return false;
  auto vertexOfKind = [&](uint32_t kind) -> int64_t {
    for (uint32_t n = 0; n < routes->GetVertexCount(); ++n) {
      const PedRouteLocation* v = routes->GetVertex(n);
      if (v->object.GetObject() == ramp && v->kind == kind) return n;
    }
    return -1;
  };
  auto pushFront = [&](std::initializer_list<uint32_t> kinds) {
    for (uint32_t kind : kinds) {
      const int64_t v = vertexOfKind(kind);
      if (v >= 0) path_.insert(path_.begin(), static_cast<uint32_t>(v));
    }
  };
  const CWorldPoint& p = GetPosition();
  const uint32_t k = second->kind;
  auto inPart = [&](int part) {
    const CRampPartGeometry* g = record->GetPart(part);
    return g && PolygonContainsPoint(g->GetPolygon(), p.x, p.y);
  };
  if (inPart(0)) {
    if (k == kRampBDR) pushFront({kRampPS, kRampASR, kRampASL, kRampBSL});
    else if (k == kRampADR) pushFront({kRampASR, kRampASL, kRampBSL});
    else if (k == kRampPS) pushFront({kRampASL, kRampBSL});
    LeaveEscalator();
    LogDebug(L"Pedestrian %lu has been pushed back along his tactic route at the start of the ramp %lu on level %lu.",
             static_cast<unsigned long>(GetNumber()), static_cast<unsigned long>(ramp->GetNo()),
             static_cast<unsigned long>(ramp->startLevel.key));
    return true;
  }
  if (inPart(11)) {
    if (k == kRampBSR) pushFront({kRampPS, kRampADR, kRampADL, kRampBDL});
    else if (k == kRampASR) pushFront({kRampADR, kRampADL, kRampBDL});
    else if (k == kRampPS) pushFront({kRampADL, kRampBDL});
    LeaveEscalator();
    LogDebug(L"Pedestrian %lu has been pushed back along his tactic route at the end of the ramp %lu on level %lu.",
             static_cast<unsigned long>(GetNumber()), static_cast<unsigned long>(ramp->GetNo()),
             static_cast<unsigned long>(ramp->destLevel.key));
    return true;
  }
  return false;
}

void CPedestrianSimData::EnterNextPartition() {
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(*network_);
  if (!routes || path_.size() < 2) return;
  auto kindAt = [&](std::size_t i) { return routes->GetVertex(path_[i])->kind; };
  uint32_t current = kindAt(0);
  const uint32_t second = kindAt(1);
  if ((current == kRampBDR && second == kRampBDL) || (current == kRampBSR && second == kRampBSL)) {
    path_.erase(path_.begin());
    current = kindAt(0);
  } else if ((current == kRampASL && second == kRampASR) || (current == kRampADL && second == kRampADR)) {
    path_.erase(path_.begin());
    current = kindAt(0);
    const PedRouteLocation* front = routes->GetVertex(path_[0]);
    CPedestrianRamp* ramp = front->object.Get<CPedestrianRamp>();
    if (ramp && ramp->IsRolling()) {
      path_.erase(path_.begin());
      if (path_.size() < 2 && !ReachRouteLocations()) {
        removal_ = true;
        return;
      }
      CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(*ramp);
      if (record && record->GetRollingSimData()) {
        escalator_ = record->GetRollingSimData();
        escalator_->QueuePedestrian(*this);
      }
    }
  }
  const PedRouteLocation* front = routes->GetVertex(path_[0]);
  double factor = 1.0;
  if (const auto* ramp = front->object.Get<CPedestrianRamp>())
    if (current == kRampASR || current == kRampPS || current == kRampADR) factor = ramp->GetCosSlope();
  if (!escalator_ && front->partition && front->partition->GetPedestrianModel())
    front->partition->GetPedestrianModel()->AddNewPedestrian(*this, true, factor);
}

}  // namespace zolvan::pedestrians
