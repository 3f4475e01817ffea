#pragma once
// CPedestrianSimDataHandlerImpl: the run-time handler of pedestrians. It
// numbers the pedestrians of a run 1, 2, ... in the order they are
// created, keeps them by number, removes them (telling the listeners and
// the models), and answers what other parts of the program read of a
// running pedestrian.

#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "simdata/sim_data_handler.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CCmdObject;
class CNetwork;
class CPedestrianBase;
class CPedestrianRouteStatic;

namespace zolvan::pedestrians {

// Every pedestrian by ascending number: the numbers and the records in two
// arrays side by side, 12 bytes a pedestrian; the records' array is also
// the step's list of everybody in order. It owns the records. Going through
// it gives (number, record) pairs; a pedestrian deleted since the handler's
// last look has a null record until the next.
class PedestriansByNumber {
 public:
  using value_type = std::pair<uint32_t, CPedestrianSimData*>;
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PedestriansByNumber::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    const_iterator() = default;
    value_type operator*() const { return {owner_->numbers_[place_], owner_->records_[place_]}; }
    // The pair lives in the answer, as long as the expression.
    struct Arrow {
      value_type pair;
      const value_type* operator->() const { return &pair; }
    };
    Arrow operator->() const { return {**this}; }
    const_iterator& operator++() {
      ++place_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++place_;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class PedestriansByNumber;
    const_iterator(const PedestriansByNumber* owner, std::size_t place) : owner_(owner), place_(place) {}
    const PedestriansByNumber* owner_ = nullptr;
    std::size_t place_ = 0;
  };
  using iterator = const_iterator;

  PedestriansByNumber() = default;
  PedestriansByNumber(const PedestriansByNumber&) = delete;
  PedestriansByNumber& operator=(const PedestriansByNumber&) = delete;
  ~PedestriansByNumber();

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, numbers_.size()}; }
  std::size_t size() const { return numbers_.size(); }
  bool empty() const { return numbers_.empty(); }
  // The pedestrian with the highest number; only when not empty.
  value_type back() const { return {numbers_.back(), records_.back()}; }
  // 1 when the number has a place, else 0.
  std::size_t count(uint32_t number) const { return placeOf(number) < numbers_.size() ? 1 : 0; }

 private:
  friend class CPedestrianSimDataHandlerImpl;
  // The place of `number`, or size() when it has none.
  std::size_t placeOf(uint32_t number) const;

  std::vector<uint32_t> numbers_;
  std::vector<CPedestrianSimData*> records_;  // owned; null where one was deleted
};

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
  // Per chunk, the entries that the in-order pass has work for (a move to
  // make or finish, or a commit of a listener that hears its commits in
  // order); then all of them, in order.
  std::vector<std::vector<uint32_t>> inOrderOfChunk;
  std::vector<uint32_t> inOrder;
  // Whether an instance that answers one value per call took part in the
  // run: from then on the step lists everybody before it moves anybody.
  bool oneValueInstances = false;
};

class CPedestrianSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CPedestrianSimDataHandlerImpl() override;

  bool InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) override { return true; }
  // Deletes every pedestrian still in the network, as one change named
  // kCleanUpTransactionName; a pedestrian that cannot be taken out is
  // reported and the others still go.
  void ClearSimData() override;
  static constexpr const char* kCleanUpTransactionName = "Clean up pedestrians.";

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
  // Takes it out of its neighbours' models and out of the network, then
  // deletes it. When the network no longer holds it (taken out by other
  // means) a CDataException says so and the record stays.
  void DeletePedestrian(CPedestrianSimData& pedestrian);

  // By number; null when there is none.
  CPedestrianSimData* Find(uint32_t number) const;
  // Notes the number of a pedestrian whose removal flag was set (from any
  // thread).
  void NoteMarkedForRemoval(uint32_t number);
  // The pedestrians noted since the last call that are still there and
  // still flagged, by ascending number; the notes are forgotten.
  std::vector<CPedestrianSimData*> TakeMarkedForRemoval();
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
    return pedestrians_.records_;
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
  // The number of the area or ramp reached last; 0 otherwise.
  uint32_t GetPedestrianReachedObjectNo(const CPedestrianSimData& p) const;
  // The partial route followed now and its decision; 0 without one.
  uint32_t GetPedestrianPartialRouteNo(const CPedestrianSimData& p) const;
  uint32_t GetPedestrianPartialDecisionNo(const CPedestrianSimData& p) const;
  // What the model of the current partition gives as the distance (m) still
  // to walk to the current target; false when it gives none.
  bool GetPedestrianRemainingDistance(const CPedestrianSimData& p, double& distance) const;
  // The level the pedestrian is drawn on: in a vehicle's door that of the
  // link the vehicle halts on, else its current level, else on a ramp the
  // ramp's start level; null otherwise.
  const CLevel* GetPedestrianDisplayLevel(const CPedestrianSimData& p) const;
  // The number of the 2D/3D model whose segment draws the pedestrian; 0
  // without one.
  uint32_t GetPedestrianModelIndex(const CPedestrianSimData& p) const;
  // The colour (ARGB) of the current partition and of the first
  // neighbour partition (kNoNeighbourColor without one).
  uint32_t GetPedestrianPartitionColor(const CPedestrianSimData& p) const;
  uint32_t GetPedestrianNeighbourColor(const CPedestrianSimData& p) const;
  static constexpr uint32_t kNoNeighbourColor = 0xDCFFFFFF;
  // Adds the consecutive vertex pairs of the pedestrian's path to `edges`
  // (from -> to -> colour), coloured with its shirt colour (colour 2) where
  // the pair is new; a pair already there keeps its colour.
  using PathEdges = std::map<uint32_t, std::map<uint32_t, uint32_t>>;
  void CollectPathEdges(const CPedestrianSimData& p, PathEdges& edges) const;

  PedestrianStepScratch& GetStepScratch() { return stepScratch_; }
  PedestrianStepTimes& GetStepTimes() { return stepTimes_; }
  const PedestrianStepTimes& GetStepTimes() const { return stepTimes_; }

 private:
  CPedestrianSimData* insert(std::unique_ptr<CPedestrianSimData> record);
  // The network's pedestrian that carries `record`; null when there is none.
  CPedestrianBase* networkPedestrianOf(const CPedestrianSimData& record) const;
  // Runs a command that puts a pedestrian into the network or takes one out:
  // in the run's delayed transaction, during ClearSimData in its
  // transaction, without a registry (no run) not undoable.
  bool runPedestrianCommand(std::unique_ptr<CCmdObject> cmd);
  // Deletes a record the list holds at `place`.
  void dropRecord(std::size_t place);
  // Drops the places of the deleted pedestrians from both lists.
  void tidy() const {
    if (gaps_ > 0) dropGaps();
  }
  void dropGaps() const;

  CNetwork& network_;
  uint32_t counter_ = 0;
  bool clearing_ = false;  // in ClearSimData's transaction
  // A deleted pedestrian leaves its number with a null record until the
  // next look.
  mutable PedestriansByNumber pedestrians_;
  mutable std::size_t gaps_ = 0;
  PedestrianStepScratch stepScratch_;
  PedestrianStepTimes stepTimes_;
  std::mutex markedMutex_;
  std::vector<uint32_t> marked_;  // numbers noted for removal, in no order
};

}  // namespace zolvan::pedestrians
