#include "pedestrians/rolling_sim_data.h"

#include "kernel/step/clock.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/ramp_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_ramp.h"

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
  waiting_.push_back(entry);
  if (CPedestrianModelWrapper* model = rampData_.GetPartition().GetPedestrianModel())
    model->AddNewPedestrian(pedestrian, false, 1.0);
}

bool CPedestrianRollingSimData::IsPedestrianWaiting(const CPedestrianSimData& pedestrian) const {
  for (const Waiting& w : waiting_)
    if (w.pedestrian == &pedestrian) return true;
  return false;
}

bool CPedestrianRollingSimData::tryBoard(const Waiting& entry) {
  for (const auto& [other, interval] : occupied_)
    if (entry.from <= interval.second && interval.first <= entry.to) return false;
  CPedestrianSimData& p = *entry.pedestrian;
  const double delta = GetEntryPhase() - ramp_.stepDepth / 2;
  const CWorldPoint direction = ramp_.GetMovementDirectionVector();
  const double z = p.GetPosition().z;
  CWorldPoint position = entry.target + direction * delta;
  position.z = z;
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
    if (tryBoard(*it))
      it = waiting_.erase(it);
    else
      ++it;
  }
}

bool CPedestrianRollingSimData::CarryPedestrian(CPedestrianSimData& pedestrian) {
  const CWorldPoint direction = ramp_.GetMovementDirectionVector();
  const CWorldPoint offset = direction * stepDistance_;
  const CWorldPoint previous = pedestrian.GetPreviousPosition();
  pedestrian.Translate(offset);
  if (CPedestrianModelWrapper* model = pedestrian.GetCurrentModel())
    model->MovePedestrianByOffset(pedestrian.GetNumber(), offset.x, offset.y);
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
