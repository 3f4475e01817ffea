#pragma once
// CPedestrianSimDataHandlerImpl: the run-time handler of pedestrians. It
// numbers the pedestrians of a run 1, 2, ... in the order they are
// created, keeps them by number, removes them (telling the listeners and
// the models), and answers what other parts of the program read of a
// running pedestrian.

#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "simdata/sim_data_handler.h"

#include <boost/container/flat_map.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class CNetwork;
class CPedestrianRouteStatic;

namespace zolvan::pedestrians {

// Every pedestrian by ascending number: one sorted array of (number,
// record), 16 bytes a pedestrian, not a tree node each.
using PedestriansByNumber = boost::container::flat_map<uint32_t, std::unique_ptr<CPedestrianSimData>>;

// One pedestrian of a time step as the step moves it (pedestrian_step.cpp).
struct PedestrianStepEntry {
  enum class Way : uint8_t {
    Alone,      // the whole move in order, one pedestrian after the other
    Finish,     // moved beside others, then FinishMove in order
    Alongside,  // moved beside others; only the listeners' commits in order
  };
  CPedestrianSimData* pedestrian = nullptr;
  CPedestrianModelWrapper* model = nullptr;  // its model instance, when moved beside others
  uint32_t commits = 0;                      // listeners whose sample wants a commit
  Way way = Way::Alone;
  bool arrived = false;
  bool stateFailed = false;                  // its instance could not tell its state
};

// The pedestrian step's storage, kept from step to step. What a model
// instance says of a pedestrian is kept only for the instances that answer
// one value per call (read ahead, one thread per instance); an instance that
// hands out many states at once is read chunk by chunk just before the
// chunk's pedestrians take them over, so that a step keeps no reading of
// everybody.
struct PedestrianStepScratch {
  std::vector<PedestrianStepEntry> entries;
  // By entry, for the entries of instances that answer one value per call;
  // empty while no such instance is in the step.
  std::vector<ModelReading> readings;
  // Per such model instance the entries that read from it.
  std::vector<CPedestrianModelWrapper*> models;
  std::vector<std::vector<uint32_t>> entriesOfModel;
};

class CPedestrianSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CPedestrianSimDataHandlerImpl() override;

  bool InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) override { return true; }
  // Deletes every pedestrian still in the network.
  void ClearSimData() override;

  // A pedestrian for alighting and the model side; null (after a message)
  // when the record lacks its four colours.
  CPedestrianSimData* CreatePedestrian(const BasicPedData& data, double entryTime);
  // A generated pedestrian with its static route (none: no route).
  CPedestrianSimData* CreatePedestrianWithRoute(const BasicPedData& data, double entryTime,
                                                CPedestrianRouteStatic* route);
  // A pedestrian of an animation replay, under its recorded number.
  CPedestrianSimData* CreateReplayedPedestrian(uint32_t number, const BasicPedData& data);
  // Tells the listeners, takes it out of its model, then deletes it.
  void RemovePedestrian(CPedestrianSimData& pedestrian);
  // Takes it out of its neighbours' models and deletes it.
  void DeletePedestrian(CPedestrianSimData& pedestrian);

  // By number; null when there is none.
  CPedestrianSimData* Find(uint32_t number) const;
  // Every pedestrian by ascending number (one thread at a time: the places
  // of those deleted since the last look are tidied up on the way).
  const PedestriansByNumber& GetPedestrians() const {
    tidy();
    return pedestrians_;
  }
  // The same as a flat list, for the step's walks over everybody (the same
  // tidying). Deleting a pedestrian leaves a null at its place until the
  // next look.
  const std::vector<CPedestrianSimData*>& GetPedestriansInOrder() const {
    tidy();
    return ordered_;
  }
  std::size_t GetPedestrianCount() const { return pedestrians_.size() - gaps_; }

  // Attribute answers of a running pedestrian.
  uint32_t GetPedestrianWalkingObjectNo(const CPedestrianSimData& p) const;
  // 3 link, 2 ramp, 1 otherwise.
  int32_t GetPedestrianWalkingObjectType(const CPedestrianSimData& p) const;
  uint32_t GetPedestrianTargetObjectNo(const CPedestrianSimData& p) const;
  // 1 area, 2 ramp, 4 otherwise.
  int32_t GetPedestrianReachedObjectType(const CPedestrianSimData& p) const;
  int32_t GetPedestrianPTState(const CPedestrianSimData& p) const;
  double GetPedestrianTimeInNetwork(const CPedestrianSimData& p) const;

  PedestrianStepScratch& GetStepScratch() { return stepScratch_; }
  PedestrianStepTimes& GetStepTimes() { return stepTimes_; }
  const PedestrianStepTimes& GetStepTimes() const { return stepTimes_; }

 private:
  CPedestrianSimData* insert(std::unique_ptr<CPedestrianSimData> record);
  // Drops the places of the deleted pedestrians from both lists.
  void tidy() const {
    if (gaps_ > 0) dropGaps();
  }
  void dropGaps() const;

  CNetwork& network_;
  uint32_t counter_ = 0;
  // A deleted pedestrian leaves its number with a null record until the
  // next look; ordered_ holds the same records place by place.
  mutable PedestriansByNumber pedestrians_;
  mutable std::vector<CPedestrianSimData*> ordered_;
  mutable std::size_t gaps_ = 0;
  PedestrianStepScratch stepScratch_;
  PedestrianStepTimes stepTimes_;
};

}  // namespace zolvan::pedestrians
