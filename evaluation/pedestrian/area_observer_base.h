#pragma once
// CPedestrianAreaBasedMeasurementObserverBase: the common base of the
// pedestrian observers that follow every pedestrian through objects of one
// kind (sections, measurement areas, pedestrian areas, ramps). It keeps one
// open record per pedestrian and object from the pedestrian's entry to its
// exit, drops a deleted pedestrian's records without output, and holds the
// evaluation's time window with the two time tests every pedestrian
// evaluation uses. What a record holds and when it is written is the
// derived observer's business.

#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_listener.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_type.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace zolvan::evaluation {

// The middle of the current step, t - dt/2, lies strictly between from and
// to (simulation s): the step counts for the evaluation.
inline bool IsInEvaluationWindow(int32_t from, int32_t to) {
  return run::IsSimulationTimeInInterval(static_cast<double>(from), static_cast<double>(to));
}
// The evaluation's to time has not passed: events still change its state.
inline bool IsBeforeEvaluationEnd(int32_t to) { return static_cast<double>(to) >= run::SimulationSecond(); }

// The evaluation classes (ClassesOfPedestrian) of every pedestrian type of
// the network, worked out once, so that samples taken on many threads read
// them without allocating. A type the network does not hold has the
// classes of no type.
class CPedestrianTypeClasses {
 public:
  explicit CPedestrianTypeClasses(const CNetwork& network) : none_(ClassesOfPedestrian(network, nullptr)) {
    // The classes any type can have, as ClassesOfPedestrian lists them.
    all_.push_back(kAllVehicleTypesClass);
    const auto& classes = network.GetManager<CPedestrianClass>();
    for (uint32_t number : network.GetEvaluation().pedClasses)
      if (classes.GetNoThrow(number)) all_.push_back(number);
    // A class listed twice counts under its first place, as it counts
    // under one number.
    auto indicesOf = [&](const CPedestrianType* type) {
      std::vector<uint32_t> indices;
      for (uint32_t number : ClassesOfPedestrian(network, type))
        indices.push_back(static_cast<uint32_t>(std::find(all_.begin(), all_.end(), number) - all_.begin()));
      return indices;
    };
    indexLists_.push_back(indicesOf(nullptr));
    for (const CPedestrianType& type : network.GetManager<CPedestrianType>()) {
      byType_.emplace(&type, ClassesOfPedestrian(network, &type));
      placeByType_.emplace(&type, static_cast<uint32_t>(indexLists_.size()));
      indexLists_.push_back(indicesOf(&type));
    }
  }
  // Class numbers of a type.
  const std::vector<uint32_t>& Of(const CPedestrianType* type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? none_ : it->second;
  }
  // The same as places in All().
  const std::vector<uint32_t>& IndicesOf(const CPedestrianType* type) const { return IndicesAt(PlaceOf(type)); }
  // A number for the type's list of IndicesOf, for what keeps it in 4 bytes.
  uint32_t PlaceOf(const CPedestrianType* type) const {
    auto it = placeByType_.find(type);
    return it == placeByType_.end() ? 0 : it->second;
  }
  const std::vector<uint32_t>& IndicesAt(uint32_t place) const { return indexLists_[place]; }
  const std::vector<uint32_t>& All() const { return all_; }

 private:
  std::map<const CPedestrianType*, std::vector<uint32_t>> byType_;
  std::map<const CPedestrianType*, uint32_t> placeByType_;
  std::vector<uint32_t> none_;
  std::vector<std::vector<uint32_t>> indexLists_;  // the first of no type
  std::vector<uint32_t> all_;
};

template <class TObject, class TData>
class CPedestrianAreaBasedMeasurementObserverBase : public pedestrians::CPedestrianListenerBase {
 public:
  // The pedestrians' records by object, held in place.
  using Records = pedestrians::CPedestrianObjectRecords<const TObject*, TData>;

  CPedestrianAreaBasedMeasurementObserverBase(CNetwork& network, int32_t fromTime, int32_t toTime)
      : CPedestrianListenerBase(network), records_(network), fromTime_(fromTime), toTime_(toTime) {}

  // Drops every open record of the pedestrian; nothing is written for them.
  void PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) override { records_.EraseAll(pedestrian); }

  // Called once by the owning handler right after construction with the
  // run number; false only when the run must not start.
  virtual bool InitRun(unsigned run) = 0;

  int32_t GetFromTime() const { return fromTime_; }
  int32_t GetToTime() const { return toTime_; }
  bool WindowTest() const { return IsInEvaluationWindow(fromTime_, toTime_); }
  bool EndTest() const { return IsBeforeEvaluationEnd(toTime_); }
  // Pedestrians with at least one open record.
  std::size_t GetPedestrianCount() const { return records_.PedestrianCount(); }

 protected:
  TData* FindRecord(const pedestrians::CPedestrianSimData& pedestrian, const TObject& object) {
    return records_.Find(pedestrian, &object);
  }
  TData& GetOrCreateRecord(const pedestrians::CPedestrianSimData& pedestrian, const TObject& object) {
    return records_.GetOrCreate(pedestrian, &object);
  }
  void EraseRecord(const pedestrians::CPedestrianSimData& pedestrian, const TObject& object) {
    records_.Erase(pedestrian, &object);
  }
  // Every open record of every pedestrian, in no particular order.
  Records& AllRecords() { return records_; }

 private:
  Records records_;
  int32_t fromTime_;
  int32_t toTime_;
};

}  // namespace zolvan::evaluation
