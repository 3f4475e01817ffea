#include "pedestrians/rolling_sim_data.h"

#include "kernel/step/clock.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/ramp_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_ramp.h"

#include <algorithm>
#include <cmath>

namespace zolvan::pedestrians {

CPedestrianRollingSimData::CPedestrianRollingSimData(CPedestrianRamp& ramp, CPedestrianRampSimData& rampData,
                                                     const CWorldPoint& entryLeft, const CWorldPoint& entryRight)
    : CPedestrianListenerBase(*static_cast<CNetwork*>(ramp.GetNetwork())),
      ramp_(ramp),
      rampData_(rampData),
      entryLeft_(entryLeft),
      entryRight_(entryRight) {}

CPedestrianRollingSimData::~CPedestrianRollingSimData() = default;

bool CPedestrianRollingSimData::IsPedestrianWalking(const CPedestrianSimData& pedestrian) const {
  return ramp_.IsPedestrianTypeWalking(pedestrian.GetPedestrianType()) &&
         pedestrian.GetEscalatorWalkingQuantile() <= ramp_.walkingShare;
}

double CPedestrianRollingSimData::GetCurrentGoing() const {
  const double depth = ramp_.stepDepth;
  if (depth <= 0) return 0.0;
  const double travelled = std::fmod(ramp_.GetHorizontalOperationSpeed() / 3.6 * run::SimulationSecond(), depth);
  return ramp_.MovesUp() ? travelled : depth - travelled;
}

double CPedestrianRollingSimData::GetEntryPhase() const {
  const double b = ramp_.StartIsBottom() ? ramp_.stepOffset1 : ramp_.stepOffset2;
  const double x = ramp_.MovesUp() ? lastGoing_ + b : ramp_.GetLength2DStepArea() - b - lastGoing_;
  return std::fmod(x, ramp_.stepDepth);
}

double CPedestrianRollingSimData::GetStepRise() const { return ramp_.stepRise * lastGoing_ / ramp_.stepDepth; }

void CPedestrianRollingSimData::UpdateSteps() {
  stepDistance_ = ramp_.GetHorizontalOperationSpeed() / 3.6 * run::TimeStepLength();
  // Who stands near the band and is not carried by it: the pedestrians at
  // its ends and beside it, whose places the band must not carry anyone
  // into.
  nearby_.clear();
  if (const CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(*static_cast<CNetwork*>(ramp_.GetNetwork()))) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const CWorldPoint& v : ramp_.GetVertices()) {
      x0 = std::min(x0, v.x);
      y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x);
      y1 = std::max(y1, v.y);
    }
    constexpr double kMarginM = 1.0;
    for (const auto& [number, p] : handler->GetPedestrians()) {
      const CWorldPoint& q = p->GetPosition();
      if (q.x >= x0 - kMarginM && q.x <= x1 + kMarginM && q.y >= y0 - kMarginM && q.y <= y1 + kMarginM)
        nearby_.push_back(p);
    }
  }
  const double g = GetCurrentGoing();
  const bool newStep = ramp_.stepDepth < stepDistance_ || (ramp_.MovesUp() && g < lastGoing_) ||
                       (!ramp_.MovesUp() && g > lastGoing_);
  if (newStep) occupied_.clear();
  lastGoing_ = g;
}

void CPedestrianRollingSimData::QueuePedestrian(CPedestrianSimData& pedestrian) {
  const CWorldPoint direction = ramp_.GetMovementDirectionVector();
  pedestrian.SetDirection({direction.x, direction.y, 0.0});
  const bool walking = IsPedestrianWalking(pedestrian);
  const bool standing = !walking;
  CWorldPoint across = entryRight_ - entryLeft_;
  across.z = 0;
  const double bandWidth = across.Length2D();
  const CWorldPoint toRight = bandWidth > 0 ? across / bandWidth : CWorldPoint(1, 0, 0);
  const double w = pedestrian.GetWidth();
  Waiting entry{&pedestrian, {}, 0.0, 0.0, standing};
  if (standing && ramp_.sideMode == RampSideStandLeft) {
    entry.target = entryLeft_ + toRight * (w / 2);
    entry.from = 0.0;
    entry.to = w;
  } else if (standing && ramp_.sideMode != RampSideNone) {
    entry.target = entryRight_ - toRight * (w / 2);
    entry.from = bandWidth - w;
    entry.to = bandWidth;
  } else {
    // Walkers (and everyone without a side rule) take the lane they come in.
    CWorldPoint p = pedestrian.GetPosition();
    p.z = 0;
    CWorldPoint left = entryLeft_;
    left.z = 0;
    const double along = std::clamp((p - left).x * toRight.x + (p - left).y * toRight.y, w / 2, bandWidth - w / 2);
    entry.target = entryLeft_ + toRight * along;
    entry.from = along - w / 2;
    entry.to = along + w / 2;
  }
  // Already on the moving band: it is on a step and goes with it from where
  // it stands (nobody stands on a moving band without being carried).
  if (alongBand(pedestrian.GetPosition()) > 0.0) {
    CWorldPoint p = pedestrian.GetPosition();
    p.z = 0;
    CWorldPoint left = entryLeft_;
    left.z = 0;
    const double at = (p - left).x * toRight.x + (p - left).y * toRight.y;
    entry.target = entryLeft_ + toRight * at;
    entry.from = at - w / 2;
    entry.to = at + w / 2;
    board(entry, true);
    return;
  }
  waiting_.push_back(entry);
  if (CPedestrianModelWrapper* model = rampData_.GetPartition().GetPedestrianModel())
    model->AddNewPedestrian(pedestrian, false, 1.0);
}

bool CPedestrianRollingSimData::IsPedestrianWaiting(const CPedestrianSimData& pedestrian) const {
  for (const Waiting& w : waiting_)
    if (w.pedestrian == &pedestrian) return true;
  return false;
}

double CPedestrianRollingSimData::alongBand(const CWorldPoint& position) const {
  const CWorldPoint direction = ramp_.GetMovementDirectionVector();
  return (position.x - entryLeft_.x) * direction.x + (position.y - entryLeft_.y) * direction.y;
}

bool CPedestrianRollingSimData::clearOfOthers(const CPedestrianSimData& pedestrian, const CWorldPoint& at) const {
  const auto tooClose = [&](const CPedestrianSimData* other) {
    if (other == &pedestrian) return false;
    const CWorldPoint d = other->GetPosition() - at;
    return std::hypot(d.x, d.y) < kBoardingClearanceM;
  };
  for (const auto& [other, along] : carried_)
    if (tooClose(other)) return false;
  for (const Waiting& w : waiting_)
    if (tooClose(w.pedestrian)) return false;
  return true;
}

// Boards the pedestrian onto the step at the entry, at the entry line or,
// when it stands further on already, where it stands: nobody is set back.
// `onBand`: it stands on the band already, on a step, and goes with it from
// there at once. Nobody else is placed closer to another than the boarding
// clearance.
bool CPedestrianRollingSimData::board(const Waiting& entry, bool onBand) {
  if (!onBand) {
    for (const auto& [other, interval] : occupied_)
      if (entry.from <= interval.second && interval.first <= entry.to) return false;
  }
  CPedestrianSimData& p = *entry.pedestrian;
  const CWorldPoint direction = ramp_.GetMovementDirectionVector();
  const double delta = std::max(GetEntryPhase() - ramp_.stepDepth / 2, alongBand(p.GetPosition()));
  const double z = p.GetPosition().z;
  CWorldPoint position = entry.target + direction * delta;
  position.z = z;
  // One on the band goes with it where it stands, as those near it do: it is
  // placed nowhere new.
  if (!onBand && !clearOfOthers(p, position)) return false;
  p.MoveTo(position.x, position.y, direction.x, direction.y);
  p.SetFrontPoint(position + direction * (p.GetLength() / 2));
  p.SetRearPoint(position - direction * (p.GetLength() / 2));
  carried_[&p] = delta;
  occupied_[&p] = {entry.from, entry.to};
  p.PopPathFront();
  const bool walking = IsPedestrianWalking(p);
  if (walking) walkers_[&p] = p.GetWalkingDistance();
  if (CPedestrianModelWrapper* model = rampData_.GetPartition().GetPedestrianModel()) {
    model->DoErasePedestrian(p, 0);
    model->AddNewPedestrian(p, walking, ramp_.GetCosSlope());
  }
  return true;
}

void CPedestrianRollingSimData::BoardWaitingPedestrians() {
  if (GetEntryPhase() < ramp_.stepDepth / 2) return;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (board(*it, false))
      it = waiting_.erase(it);
    else
      ++it;
  }
}

bool CPedestrianRollingSimData::CarryPedestrian(CPedestrianSimData& pedestrian) {
  const CWorldPoint direction = ramp_.GetMovementDirectionVector();
  const CWorldPoint offset = direction * stepDistance_;
  const CWorldPoint previous = pedestrian.GetPreviousPosition();
  // Someone standing where the band would carry it (at a crowded exit, or
  // held there himself) holds it where it is: it steps back on the moving
  // steps rather than into him. Those carried alike keep their distance.
  const CWorldPoint from = pedestrian.GetPosition();
  const CWorldPoint to = from + offset;
  bool blocked = false;
  for (const CPedestrianSimData* other : nearby_) {
    if (other == &pedestrian) continue;
    const CWorldPoint d = other->GetPosition() - to;
    const CWorldPoint ahead = other->GetPosition() - from;
    if (d.Length3D() < kBoardingClearanceM && ahead.x * direction.x + ahead.y * direction.y > 0.0) blocked = true;
  }
  if (!blocked) {
    pedestrian.Translate(offset);
    if (CPedestrianModelWrapper* model = pedestrian.GetCurrentModel())
      model->MovePedestrianByOffset(pedestrian.GetNumber(), offset.x, offset.y);
  }
  double& along = carried_[&pedestrian];
  const CWorldPoint step = pedestrian.GetPosition() - previous;
  along += step.x * direction.x + step.y * direction.y;
  if (GetEntryPhase() < along) occupied_.erase(&pedestrian);
  if (along >= ramp_.GetLength2DStepArea()) {
    pedestrian.SetEscalator(nullptr);
    carried_.erase(&pedestrian);
    walkers_.erase(&pedestrian);
    occupied_.erase(&pedestrian);
    return true;
  }
  return false;
}

void CPedestrianRollingSimData::RemovePedestrian(CPedestrianSimData& pedestrian) {
  carried_.erase(&pedestrian);
  walkers_.erase(&pedestrian);
  occupied_.erase(&pedestrian);
  waiting_.remove_if([&](const Waiting& w) { return w.pedestrian == &pedestrian; });
}

}  // namespace zolvan::pedestrians
