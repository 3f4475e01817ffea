#pragma once
// CPedestriansOnNetObjectKeeper: which pedestrians stand on which network
// objects of the types it observes (the pedestrian ground of detectors,
// priority rules, conflict markers and lane conflicts). It listens to the
// pedestrian step's report of the objects each pedestrian entered and left;
// the vehicle side asks it during the same step. The sets are ordered by
// pedestrian number, so whoever walks them sees the same order in every run.

#include "pedestrians/pedestrian_listener.h"

#include <cstdint>
#include <map>
#include <set>

namespace zolvan::pedestrians {

struct ByPedestrianNumber {
  bool operator()(const CPedestrianSimData* a, const CPedestrianSimData* b) const {
    return a->GetNumber() < b->GetNumber();
  }
};
using PedestrianSet = std::set<CPedestrianSimData*, ByPedestrianNumber>;

class CPedestriansOnNetObjectKeeper : public CPedestrianListenerBase {
 public:
  explicit CPedestriansOnNetObjectKeeper(CNetwork& network);

  // An empty set of observed types accepts every type.
  void ObserveObjectType(int32_t type) { observed_.insert(type); }
  void ResetObservedTypes(const std::set<int32_t>& types);
  // The pedestrians on the object; null when nobody is there, and null with
  // an internal error logged for a type the keeper does not observe.
  const PedestrianSet* GetPedestriansOnNetObject(const CNetObjectRef& object) const;
  std::size_t GetNumberOfPedestriansOnNetObject(const CNetObjectRef& object) const;

  void PedestrianChangesNetObjects(CPedestrianSimData& pedestrian, const NetObjectSet& entered,
                                   const NetObjectSet& left) override;
  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override;

 private:
  bool observes(int32_t type) const { return observed_.empty() || observed_.contains(type); }

  std::set<int32_t> observed_;
  std::map<CNetObjectRef, PedestrianSet> pedestrians_;
};

}  // namespace zolvan::pedestrians
