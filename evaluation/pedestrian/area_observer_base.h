#pragma once
// CPedestrianAreaBasedMeasurementObserverBase: the common base of the
// pedestrian observers that follow every pedestrian through objects of one
// kind (sections, measurement areas, pedestrian areas, ramps). It keeps one
// open record per pedestrian and object from the pedestrian's entry to its
// exit, drops a deleted pedestrian's records without output, and holds the
// evaluation's time window with the two time tests every pedestrian
// evaluation uses. What a record holds and when it is written is the
// derived observer's business.

#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_listener.h"

#include <cstdint>
#include <map>

namespace zolvan::evaluation {

// The middle of the current step, t - dt/2, lies strictly between from and
// to (simulation s): the step counts for the evaluation.
inline bool IsInEvaluationWindow(int32_t from, int32_t to) {
  return run::IsSimulationTimeInInterval(static_cast<double>(from), static_cast<double>(to));
}
// The evaluation's to time has not passed: events still change its state.
inline bool IsBeforeEvaluationEnd(int32_t to) { return static_cast<double>(to) >= run::SimulationSecond(); }

template <class TObject, class TData>
class CPedestrianAreaBasedMeasurementObserverBase : public pedestrians::CPedestrianListenerBase {
 public:
  using Records = std::map<const TObject*, TData>;

  CPedestrianAreaBasedMeasurementObserverBase(CNetwork& network, int32_t fromTime, int32_t toTime)
      : CPedestrianListenerBase(network), fromTime_(fromTime), toTime_(toTime) {}

  // Drops every open record of the pedestrian; nothing is written for them.
  void PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) override { records_.erase(&pedestrian); }

  // Called once by the owning handler right after construction with the
  // run number; false only when the run must not start.
  virtual bool InitRun(unsigned run) = 0;

  int32_t GetFromTime() const { return fromTime_; }
  int32_t GetToTime() const { return toTime_; }
  bool WindowTest() const { return IsInEvaluationWindow(fromTime_, toTime_); }
  bool EndTest() const { return IsBeforeEvaluationEnd(toTime_); }
  // Pedestrians with at least one open record.
  std::size_t GetPedestrianCount() const { return records_.size(); }

 protected:
  TData* FindRecord(const pedestrians::CPedestrianSimData& pedestrian, const TObject& object) {
    auto p = records_.find(&pedestrian);
    if (p == records_.end()) return nullptr;
    auto r = p->second.find(&object);
    return r == p->second.end() ? nullptr : &r->second;
  }
  TData& GetOrCreateRecord(const pedestrians::CPedestrianSimData& pedestrian, const TObject& object) {
    return records_[&pedestrian][&object];
  }
  // An inner map never stays empty: the last record takes the pedestrian's
  // entry with it.
  void EraseRecord(const pedestrians::CPedestrianSimData& pedestrian, const TObject& object) {
    auto p = records_.find(&pedestrian);
    if (p == records_.end()) return;
    p->second.erase(&object);
    if (p->second.empty()) records_.erase(p);
  }
  // Every open record of every pedestrian.
  std::map<const pedestrians::CPedestrianSimData*, Records>& AllRecords() { return records_; }

 private:
  std::map<const pedestrians::CPedestrianSimData*, Records> records_;
  int32_t fromTime_;
  int32_t toTime_;
};

}  // namespace zolvan::evaluation
