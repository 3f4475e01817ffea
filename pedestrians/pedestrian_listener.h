#pragma once
// CPedestrianListenerBase: what every part of the program that must know
// what pedestrians do derives from; it overrides the events it cares about
// (every event has an empty default). A listener registers with the run's
// event hub when it is built and leaves it when it is destroyed, so it must
// be built while a run's registry exists and destroyed before the hub.
// CPedestrianObserverSimDataHandlerImpl: that hub; it fans every event out
// to the live listeners in the order they registered.
//
// The look at every pedestrian in every step (which objects it is on) is
// split in two so that the step can take it on many threads: a sample of
// the pedestrian, taken for many pedestrians at once, and its commit, made
// on one thread in the order of the pedestrians, between the other events
// of the step where the one-thread step would have looked at the
// pedestrian. What depends on other pedestrians (counts, sums and running
// means over everyone) goes in the commit; the sample reads the pedestrian
// and writes only what belongs to that pedestrian alone. So the results do
// not depend on the number of threads.

#include "pedestrians/pedestrian_sim_data.h"
#include "simdata/sim_data_handler.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class CNetwork;
class CPedestrianArea;
class CPedestrianRouteLocation;
class CPedestrianRoute;
class CPedestrianRouteStatic;

namespace zolvan::pedestrians {

class CPedestrianListenerBase {
 public:
  explicit CPedestrianListenerBase(CNetwork& network);
  CPedestrianListenerBase(const CPedestrianListenerBase&) = delete;
  CPedestrianListenerBase& operator=(const CPedestrianListenerBase&) = delete;
  virtual ~CPedestrianListenerBase();

  CNetwork& GetNetwork() const { return network_; }

  virtual void TimeStepStarts() {}

  // ---- The per-step look, split (see above). A sample's place: the chunk of
  // the step's pedestrians and the pedestrian's index in the step, or Now()
  // for a look committed at once on the calling thread.
  struct SampleSlot {
    std::size_t chunk;
    uint32_t index;
    static constexpr std::size_t kNow = static_cast<std::size_t>(-1);
    static SampleSlot Now() { return {kNow, 0}; }
    bool IsNow() const { return chunk == kNow; }
  };
  // The step is about to sample its pedestrians in `chunks` chunks.
  virtual void BeginSampling(std::size_t chunks) {}
  // Pedestrian `pedestrian` stands on `objects` (those of the step before
  // it moved). Called for the pedestrians of one chunk in the order of
  // their index, on one thread, and for other chunks at the same time on
  // other threads: reads the pedestrian and the listener's settings, writes
  // only the pedestrian's own records and what it keeps for the commit.
  // True when CommitSamples must follow for this slot.
  virtual bool SamplePedestrian(SampleSlot slot, const NetObjectSet& objects, CPedestrianSimData& pedestrian) {
    return false;
  }
  // Adds what the sample of `slot` keeps to what depends on everybody; on
  // one thread, in the order of the slots' indices.
  virtual void CommitSamples(SampleSlot slot, CPedestrianSimData& pedestrian) {}
  // True for a listener that gathers results only and can make the commits
  // of the step's slots from its own lists, without being given each
  // pedestrian: the step then hands over its commits by CommitSamplesBefore.
  virtual bool CommitsFromItsLists() const { return false; }
  // The commits, as CommitSamples makes them, of every slot of the step
  // with an index below `upTo` whose commit is not made yet, in the order
  // of the indices.
  virtual void CommitSamplesBefore(uint32_t upTo) {}
  // The events of a step's pedestrian sub-step are over: what was kept back
  // during them goes where readers look.
  virtual void StepEventsEnd() {}
  // True for a listener that only gathers results: nothing else in the
  // step reads what it keeps, it shares nothing it writes with any other
  // listener, and on an event it reads only the event's pedestrian (whose
  // move is over by then) and objects. The step's in-order pass may then
  // keep the events it would hear and hand them over afterwards, in the same
  // order among its commits, on a thread beside the other such listeners.
  virtual bool GathersResultsOnly() const { return false; }
  // A listener may put off the costly part of its commits during a step's
  // sampling where the order among them is all that matters: the work of
  // different groups touches different records and is done on the run's
  // threads at once (DoPutOffWork(g) for every g below what
  // PutOffWorkGroups answers, the latter on one thread first), after the
  // listener heard its commits and events of the in-order pass. What was
  // not done so by then, the listener does at StepEventsEnd.
  virtual std::size_t PutOffWorkGroups() { return 0; }
  virtual void DoPutOffWork(std::size_t group) {}
  // True for a listener whose put-off work may also be handed out while it
  // still hears its kept events and commits: PutOffWorkGroups is then asked
  // between them too (once the groups it answered before are done), and
  // those groups run while the listener hears on. Their work must then
  // touch nothing that the listener's hearing writes or reads.
  virtual bool HandsOutWorkWhileHearing() const { return false; }
  // The look taken and committed at once.
  void PedestrianIsOnNetObjects(const NetObjectSet& objects, CPedestrianSimData& pedestrian) {
    if (SamplePedestrian(SampleSlot::Now(), objects, pedestrian)) CommitSamples(SampleSlot::Now(), pedestrian);
  }

  virtual void PedestrianChangesNetObjects(CPedestrianSimData& pedestrian, const NetObjectSet& entered,
                                           const NetObjectSet& left) {}
  virtual void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) {}
  virtual void PedestrianGetsInsertedAtInput(const CPedestrianRouteStatic* route,
                                             const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianStartsRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianFinishesRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianSkipsRouteLocation(const CPedestrianRouteLocation& location,
                                            const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianFinishesSkippedRoute(const CPedestrianRoute* route,
                                              const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianEntersQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {}
  virtual void PedestrianLeavesQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {}
  virtual void PedestrianBecomesFirstInQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {}

 private:
  CNetwork& network_;
};

// A listener's records of pedestrians, one per pedestrian at most: kept in
// a pool where they stay put (a record's address holds until it is erased),
// and found through a slot of the pedestrian that holds its place in the
// pool (one load instead of a search) while the run's hub has a slot to
// give, else through a map. Found from many threads at once while nothing
// is added or erased.
template <class T>
class CPedestrianRecords {
 public:
  explicit CPedestrianRecords(CNetwork& network);
  ~CPedestrianRecords();
  CPedestrianRecords(const CPedestrianRecords&) = delete;
  CPedestrianRecords& operator=(const CPedestrianRecords&) = delete;

  T* Find(const CPedestrianSimData& pedestrian) {
    const uint32_t at = placeOf(pedestrian);
    return at == kNowhere ? nullptr : &pool_[at].value;
  }
  T& GetOrCreate(const CPedestrianSimData& pedestrian) {
    if (T* record = Find(pedestrian)) return *record;
    uint32_t at = 0;
    if (!free_.empty()) {
      at = free_.back();
      free_.pop_back();
    } else {
      at = static_cast<uint32_t>(pool_.size());
      pool_.emplace_back();
    }
    pool_[at].owner = &pedestrian;
    if (slot_ >= 0)
      pedestrian.SetListenerRecord(slot_, at);
    else
      places_[&pedestrian] = at;
    ++size_;
    return pool_[at].value;
  }
  void Erase(const CPedestrianSimData& pedestrian) {
    const uint32_t at = placeOf(pedestrian);
    if (at == kNowhere) return;
    pool_[at] = Entry{};
    free_.push_back(at);
    if (slot_ >= 0)
      pedestrian.SetListenerRecord(slot_, kNowhere);
    else
      places_.erase(&pedestrian);
    --size_;
  }
  std::size_t size() const { return size_; }
  // Calls f(pedestrian, record) for every record, in no particular order.
  template <class F>
  void ForEach(F&& f) {
    for (Entry& e : pool_)
      if (e.owner) f(*e.owner, e.value);
  }
  template <class F>
  void ForEach(F&& f) const {
    for (const Entry& e : pool_)
      if (e.owner) f(*e.owner, e.value);
  }

 private:
  static constexpr uint32_t kNowhere = CPedestrianSimData::kNoListenerRecord;
  struct Entry {
    const CPedestrianSimData* owner = nullptr;
    T value{};
  };
  uint32_t placeOf(const CPedestrianSimData& pedestrian) const {
    if (slot_ >= 0) return pedestrian.GetListenerRecord(slot_);
    auto it = places_.find(&pedestrian);
    return it == places_.end() ? kNowhere : it->second;
  }

  CNetwork& network_;
  int slot_ = -1;
  std::deque<Entry> pool_;
  std::vector<uint32_t> free_;
  std::unordered_map<const CPedestrianSimData*, uint32_t> places_;
  std::size_t size_ = 0;
};

// A listener's records of pedestrians on objects (a stay on a section, a
// travel between two areas): any number per pedestrian, at most one per
// pedestrian and object. A record lies in a pool of fixed chunks, where it
// stays put until erased, beside its object and the place of the
// pedestrian's next record; the pedestrian's slot of the run's hub holds
// the place of its first (else a map does). No container per pedestrian:
// 8 bytes beside the value per record (its object as a number among the
// objects the pool has seen, and the next place). Found from many threads
// at once while nothing is added or erased. K is a pointer.
template <class K, class V>
class CPedestrianObjectRecords {
 public:
  explicit CPedestrianObjectRecords(CNetwork& network) : heads_(network) {}

  V* Find(const CPedestrianSimData& pedestrian, K key) {
    for (uint32_t at = heads_.Head(pedestrian); at != kNowhere; at = place(at).next)
      if (keys_[place(at).key] == key) return &place(at).value;
    return nullptr;
  }
  // The pedestrian's record of the object; a new one is value-initialised.
  V& GetOrCreate(const CPedestrianSimData& pedestrian, K key) {
    if (V* value = Find(pedestrian, key)) return *value;
    uint32_t at = 0;
    if (!free_.empty()) {
      at = free_.back();
      free_.pop_back();
    } else {
      at = used_++;
      if (at / kChunk == chunks_.size()) chunks_.push_back(std::make_unique<Place[]>(kChunk));
    }
    Place& p = place(at);
    p.key = numberOf(key);
    p.value = V{};
    p.next = heads_.Head(pedestrian);
    if (p.next == kNowhere) ++pedestrians_;
    heads_.SetHead(pedestrian, at);
    ++size_;
    return p.value;
  }
  void Erase(const CPedestrianSimData& pedestrian, K key) {
    uint32_t previous = kNowhere;
    for (uint32_t at = heads_.Head(pedestrian); at != kNowhere; previous = at, at = place(at).next) {
      if (keys_[place(at).key] != key) continue;
      const uint32_t next = place(at).next;
      if (previous == kNowhere)
        heads_.SetHead(pedestrian, next);
      else
        place(previous).next = next;
      if (previous == kNowhere && next == kNowhere) --pedestrians_;
      release(at);
      return;
    }
  }
  // Every record of the pedestrian.
  void EraseAll(const CPedestrianSimData& pedestrian) {
    uint32_t at = heads_.Head(pedestrian);
    if (at == kNowhere) return;
    heads_.SetHead(pedestrian, kNowhere);
    --pedestrians_;
    while (at != kNowhere) {
      const uint32_t next = place(at).next;
      release(at);
      at = next;
    }
  }
  // f(key, value) for every record of the pedestrian.
  template <class F>
  void ForEachOf(const CPedestrianSimData& pedestrian, F&& f) {
    for (uint32_t at = heads_.Head(pedestrian); at != kNowhere; at = place(at).next)
      f(keys_[place(at).key], place(at).value);
  }
  // f(key, value) for every record, in no particular order.
  template <class F>
  void ForEach(F&& f) {
    for (uint32_t at = 0; at < used_; ++at)
      if (place(at).key != kFree) f(keys_[place(at).key], place(at).value);
  }
  std::size_t size() const { return size_; }
  // Pedestrians with at least one record.
  std::size_t PedestrianCount() const { return pedestrians_; }

 private:
  static constexpr uint32_t kNowhere = CPedestrianSimData::kNoListenerRecord;
  static constexpr uint32_t kChunk = 256;
  static constexpr uint32_t kFree = std::numeric_limits<uint32_t>::max();
  struct Place {
    uint32_t key = kFree;  // place in keys_
    uint32_t next = kNowhere;
    V value{};
  };
  // The key's place in keys_, added when new; the last one asked for is
  // found without a look-up (a pedestrian entering an object is mostly
  // followed by others entering it).
  uint32_t numberOf(K key) {
    if (!keys_.empty() && keys_[lastNumber_] == key) return lastNumber_;
    const auto [it, added] = numbers_.try_emplace(key, static_cast<uint32_t>(keys_.size()));
    if (added) keys_.push_back(key);
    lastNumber_ = it->second;
    return lastNumber_;
  }
  // The place of a pedestrian's first record, in its slot (or a map).
  class Heads {
   public:
    explicit Heads(CNetwork& network);
    ~Heads();
    Heads(const Heads&) = delete;
    Heads& operator=(const Heads&) = delete;
    uint32_t Head(const CPedestrianSimData& pedestrian) const {
      if (slot_ >= 0) return pedestrian.GetListenerRecord(slot_);
      auto it = places_.find(&pedestrian);
      return it == places_.end() ? kNowhere : it->second;
    }
    void SetHead(const CPedestrianSimData& pedestrian, uint32_t at) {
      if (slot_ >= 0)
        pedestrian.SetListenerRecord(slot_, at);
      else if (at == kNowhere)
        places_.erase(&pedestrian);
      else
        places_[&pedestrian] = at;
    }

   private:
    CNetwork& network_;
    int slot_ = -1;
    std::unordered_map<const CPedestrianSimData*, uint32_t> places_;
  };
  Place& place(uint32_t at) { return chunks_[at / kChunk][at % kChunk]; }
  void release(uint32_t at) {
    place(at) = Place{};
    free_.push_back(at);
    --size_;
  }

  Heads heads_;
  std::vector<K> keys_;
  std::unordered_map<K, uint32_t> numbers_;
  uint32_t lastNumber_ = 0;
  std::vector<std::unique_ptr<Place[]>> chunks_;
  uint32_t used_ = 0;
  std::vector<uint32_t> free_;
  std::size_t size_ = 0;
  std::size_t pedestrians_ = 0;
};

// What a listener keeps of its samples until their commits: one list per
// chunk of the step, filled by the chunk's one thread in the order of the
// indices and read back in the same order on one thread; the samples taken
// Now() have a list of their own. The lists keep their storage from step
// to step.
template <class T>
class CSampleLists {
 public:
  using Slot = CPedestrianListenerBase::SampleSlot;

  void Begin(std::size_t chunks) {
    if (lists_.size() < chunks) lists_.resize(chunks);
    for (std::size_t c = 0; c < chunks; ++c) lists_[c].clear();
    chunks_ = chunks;
    now_.clear();
    readChunk_ = Slot::kNow;
    readAt_ = 0;
  }
  // A new value kept for the slot, to be filled in.
  T& Add(Slot slot) {
    List& list = slot.IsNow() ? now_ : lists_[slot.chunk];
    list.indices.push_back(slot.index);
    return list.values.emplace_back();
  }
  // Calls f on every value kept for the slot, in the order they were added.
  template <class F>
  void Take(Slot slot, F&& f) {
    if (slot.IsNow()) {
      for (T& value : now_.values) f(value);
      now_.clear();
      return;
    }
    if (slot.chunk >= lists_.size()) return;
    if (slot.chunk != readChunk_) {
      readChunk_ = slot.chunk;
      readAt_ = 0;
    }
    List& list = lists_[slot.chunk];
    const std::size_t size = list.indices.size();
    while (readAt_ < size && list.indices[readAt_] < slot.index) ++readAt_;
    while (readAt_ < size && list.indices[readAt_] == slot.index) f(list.values[readAt_++]);
  }
  // Calls f on every value kept for a slot of the step with an index below
  // `upTo` that no Take has reached yet, in the order of the indices.
  // The values were added on other threads, whose caches hold them: they
  // are asked for a few ahead, across chunks, instead of waited for one by
  // one.
  template <class F>
  void TakeBefore(uint32_t upTo, F&& f) {
    if (readChunk_ == Slot::kNow) {
      readChunk_ = 0;
      readAt_ = 0;
    }
    Ahead ahead{readChunk_, readAt_};
    for (int k = 0; k < kFetchAhead; ++k) fetchNext(ahead);
    for (; readChunk_ < chunks_; ++readChunk_, readAt_ = 0) {
      List& list = lists_[readChunk_];
      for (const std::size_t size = list.indices.size(); readAt_ < size; ++readAt_) {
        fetchNext(ahead);
        if (list.indices[readAt_] >= upTo) return;
        f(list.values[readAt_]);
      }
    }
  }
  // Calls f on every value kept in chunk `chunk` of the step, in order.
  template <class F>
  void ForEachOfChunk(std::size_t chunk, F&& f) {
    if (chunk < lists_.size())
      for (T& value : lists_[chunk].values) f(value);
  }

 private:
  // The values and their slots' indices apart: an index beside each value
  // would cost as much as a pointer, being padded to its alignment.
  struct List {
    std::vector<uint32_t> indices;
    std::vector<T> values;
    void clear() {
      indices.clear();
      values.clear();
    }
  };
  // Where the values are asked for ahead of the reading.
  static constexpr int kFetchAhead = 8;
  struct Ahead {
    std::size_t chunk;
    std::size_t at;
  };
  void fetchNext(Ahead& ahead) const {
    constexpr std::size_t kIndicesPerLine = 16;
    for (; ahead.chunk < chunks_; ++ahead.chunk, ahead.at = 0) {
      const List& list = lists_[ahead.chunk];
      if (ahead.at < list.values.size()) {
        __builtin_prefetch(&list.values[ahead.at]);
        if (ahead.at % kIndicesPerLine == 0) __builtin_prefetch(&list.indices[ahead.at]);
        ++ahead.at;
        return;
      }
    }
  }
  std::vector<List> lists_;
  std::size_t chunks_ = 0;  // of the step
  List now_;
  std::size_t readChunk_ = Slot::kNow;
  std::size_t readAt_ = 0;
};

class CPedestrianObserverSimDataHandlerImpl;
CPedestrianObserverSimDataHandlerImpl* GetObserverHandler(const CNetwork& network);

// Calls body(i) for every i below `count` on the run's threads, each thread
// taking the next i whenever it is free: pieces of work of very different
// lengths (a listener's commits, a file's lines) are not queued one behind
// the other on a thread while others have nothing left to do.
void ForEachTakenInTurnParallel(std::size_t count, const std::function<void(std::size_t)>& body);

class CPedestrianObserverSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianObserverSimDataHandlerImpl(CNetwork& network);
  ~CPedestrianObserverSimDataHandlerImpl() override;

  bool InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) override { return true; }
  void ClearSimData() override {}

  // Appends the listener unless it is there already.
  void AddListener(CPedestrianListenerBase* listener);
  // Takes it out; a listener that is not there is ignored.
  void RemoveListener(CPedestrianListenerBase* listener);
  // A slot of every pedestrian for a listener's pointer to its record of
  // the pedestrian (see CPedestrianSimData::GetListenerRecord), cleared in
  // every pedestrian there is; -1 when all are taken. Given back when the
  // listener goes.
  int TakeRecordSlot();
  void ReleaseRecordSlot(int slot);
  // Calls f on every listener in registration order; one added meanwhile
  // hears this event too.
  void ForEachListener(const std::function<void(CPedestrianListenerBase&)>& f);
  std::size_t GetListenerCount() const;

  void NotifyTimeStepStarts();
  void NotifyPedestrianInsertedAtInput(const CPedestrianSimData& pedestrian, const CPedestrianRouteStatic* route);
  void NotifyPedestrianStartsRoute(const CPedestrianSimData& pedestrian, const CPedestrianRoute* route);
  void NotifyPedestrianFinishesRoute(const CPedestrianSimData& pedestrian, const CPedestrianRoute* route);
  void NotifyPedestrianSkipsRouteLocation(const CPedestrianSimData& pedestrian,
                                          const CPedestrianRouteLocation& location);
  void NotifyPedestrianFinishesSkippedRoute(const CPedestrianSimData& pedestrian,
                                            const CPedestrianRoute* route);
  // What the queuing areas' model instances report of the last advance:
  // pedestrians newly queued, no longer queued, newly first.
  void SignalPedestriansEnteringQueues();
  void SignalPedestriansLeavingQueues();
  void SignalPedestriansFirstInQueue();
  // "Left" every object it stands on, then deleted.
  void NotifyPedestrianDeleted(CPedestrianSimData& pedestrian);
  // After the pedestrian's object set was replaced; previous is the old one.
  void UpdatePedestrianNetObjects(CPedestrianSimData& pedestrian, const NetObjectSet& previous);

  // ---- The step's look at pedestrians on many threads (see above).
  // Takes the listeners of the step and tells them.
  void BeginStepSampling(std::size_t chunks);
  // The look at one pedestrian whose objects did not change: every
  // listener samples it; answers which listeners (bit i for the i-th of the
  // step, the last bit for all from the 32nd on) want a commit. From many
  // threads.
  uint32_t SamplePedestrian(std::size_t chunk, uint32_t index, CPedestrianSimData& pedestrian);
  // The commits the sample asked for, in listener order; on one thread.
  void CommitSamples(std::size_t chunk, uint32_t index, uint32_t listeners, CPedestrianSimData& pedestrian);
  // Every listener hears that the step's events are over.
  void EndStepEvents();

  // Whether listeners keep commits and events for later and put off work
  // as described at GathersResultsOnly and PutOffWorkGroups (the default),
  // or do everything in order as it comes: the results are the same, the
  // latter is for checking that they are.
  void SetPutsOffCommits(bool on) { putsOffCommits_ = on; }
  bool PutsOffCommits() const { return putsOffCommits_; }

  // ---- The step's in-order pass. While the events are kept, those that
  // listeners of the step's sampling gathering results only would hear are
  // kept for them, marked with the index in the step of the pedestrian whose
  // move is under way (SetStepIndex); the others hear theirs at once.
  void KeepResultEvents();
  void SetStepIndex(uint32_t index) { stepIndex_ = index; }
  // The listeners' bits (as SamplePedestrian answers them) of those whose
  // events and commits KeepResultEvents will keep; known from
  // BeginStepSampling on. Their commits are not made in the in-order pass:
  // HandOverKept finds them in the step's entries.
  uint32_t ResultOnlyListenerBits() const;
  // The listeners' bits of those whose events are kept; 0 while nothing is
  // kept.
  uint32_t KeptListenerBits() const { return keptBits_; }
  // How many listeners have their events kept.
  std::size_t KeptListenerCount() const { return kept_.size(); }
  // Hands kept listener `k` (from 0) its kept events and commits, in the
  // order of the step's indices: entries[i] is the step's entry of index i
  // (its `pedestrian`, and in `commits` the listeners' bits as
  // SamplePedestrian answered them), `chunkSize` entries to a chunk. For different
  // listeners on different threads at once; once per step each, after the
  // in-order pass and before StopKeepingResultEvents. For a listener that
  // HandsOutWorkWhileHearing, handOutSoFar is called at each of the first
  // kHandOutsWhileHearing - 1 equal parts of the entries heard.
  template <class Entries>
  void HandOverKept(std::size_t k, const Entries& entries, std::size_t chunkSize,
                    const std::function<void()>& handOutSoFar = {});
  // Every kept listener hears its kept events and commits (handOver(k,
  // handOutSoFar) for listener k calls HandOverKept), and as soon as one
  // has, its put-off work is handed out; all on the run's threads at once,
  // so that the work of a listener that heard its events early goes beside
  // the others' hearing. A listener that HandsOutWorkWhileHearing has what
  // it put off so far handed out at each handOutSoFar. DoPutOffWork does the
  // work of the other listeners.
  void HandOverKeptAndPutOff(
      const std::function<void(std::size_t, const std::function<void()>&)>& handOver);
  // How many parts the hearing of a listener that HandsOutWorkWhileHearing
  // is cut into: its put-off work is a chain over its samples in order, so
  // the chain of each part runs while the listener hears the next, and
  // only that of the last part is left once it has heard them all.
  static constexpr std::size_t kHandOutsWhileHearing = 4;
  // Stops keeping; events kept and not handed over are dropped.
  void StopKeepingResultEvents();
  // The work the listeners of the step's sampling put off, on the run's
  // threads; after every listener heard its commits.
  void DoPutOffWork();

 private:
  // An event kept for a listener: where in the step it came, and what it
  // says (shared by the listeners that hear it).
  struct KeptEvent {
    uint32_t index;
    std::shared_ptr<const std::function<void(CPedestrianListenerBase&)>> call;
  };
  struct KeptListener {
    std::size_t sampler;  // its place among samplers_
    uint32_t bit;         // its bit among the commits
    std::vector<KeptEvent> events;
  };
  // Every live listener hears `event`: at once, or kept as above. `event`
  // holds its arguments by value but for the pedestrian.
  template <class F>
  void notify(F&& event);
  KeptListener* keptOf(const CPedestrianListenerBase* listener);
  // Whether sampler i's events and commits are kept for it (i below 31).
  bool keepsEventsOf(std::size_t i) const;
  std::vector<KeptListener> kept_;
  uint32_t keptBits_ = 0;
  uint32_t stepIndex_ = 0;
  bool keeping_ = false;
  bool putsOffCommits_ = true;
  // DoPutOffWork's groups: the sampler and its group.
  std::vector<std::pair<CPedestrianListenerBase*, std::size_t>> putOff_;
  std::vector<std::size_t> putOffCounts_;  // by sampler
  std::vector<bool> putOffDone_;           // by sampler: its work was done beside the hearing
  std::vector<double> hearingSeconds_;     // by sampler: how long it took to hear the last step's
  std::vector<std::size_t> hearingOrder_;  // the kept listeners in the order they are handed out

  enum class QueueReport { Entering, Leaving, First };
  void signalQueues(QueueReport report);

  CNetwork& network_;
  // Removed entries are nulled while a dispatch runs and dropped after it.
  std::list<CPedestrianListenerBase*> listeners_;
  int dispatching_ = 0;
  // The listeners of the step's sampling; one removed meanwhile is nulled.
  std::vector<CPedestrianListenerBase*> samplers_;
  uint32_t recordSlotsTaken_ = 0;  // bit i: slot i
};

template <class Entries>
void CPedestrianObserverSimDataHandlerImpl::HandOverKept(std::size_t k, const Entries& entries,
                                                        std::size_t chunkSize,
                                                        const std::function<void()>& handOutSoFar) {
  if (k >= kept_.size()) return;
  KeptListener& kept = kept_[k];
  const std::size_t count = entries.size();
  // The index before which the next part ends; count when no part is left
  // to hand out on the way.
  std::size_t part = 1;
  const bool handsOut =
      handOutSoFar && samplers_[kept.sampler] && samplers_[kept.sampler]->HandsOutWorkWhileHearing();
  auto partEnd = [&] { return handsOut && part < kHandOutsWhileHearing ? count * part / kHandOutsWhileHearing : count; };
  if (CPedestrianListenerBase* listener = samplers_[kept.sampler]; listener && listener->CommitsFromItsLists()) {
    // Hands out what was put off before `index`, part by part.
    auto handOutBefore = [&](std::size_t index) {
      for (;;) {
        const std::size_t end = partEnd();
        if (end >= count || end > index) return true;
        ++part;
        listener->CommitSamplesBefore(static_cast<uint32_t>(end));
        if (!samplers_[kept.sampler]) return false;  // removed meanwhile
        handOutSoFar();
      }
    };
    for (const KeptEvent& event : kept.events) {
      if (!handOutBefore(event.index)) return;
      listener->CommitSamplesBefore(event.index);
      if (!samplers_[kept.sampler]) return;  // removed meanwhile
      (*event.call)(*listener);
    }
    if (!handOutBefore(count)) return;
    if (samplers_[kept.sampler]) listener->CommitSamplesBefore(std::numeric_limits<uint32_t>::max());
    return;
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == partEnd()) {
      ++part;
      handOutSoFar();
    }
    if (!(entries[i].commits & kept.bit)) continue;
    CPedestrianListenerBase* listener = samplers_[kept.sampler];
    if (!listener) return;  // removed meanwhile
    while (next < kept.events.size() && kept.events[next].index <= i) (*kept.events[next++].call)(*listener);
    listener->CommitSamples({i / chunkSize, static_cast<uint32_t>(i)}, *entries[i].pedestrian);
  }
  if (CPedestrianListenerBase* listener = samplers_[kept.sampler])
    while (next < kept.events.size()) (*kept.events[next++].call)(*listener);
}

template <class T>
CPedestrianRecords<T>::CPedestrianRecords(CNetwork& network) : network_(network) {
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) slot_ = hub->TakeRecordSlot();
}

// The pedestrians may be gone already: their slots are cleared when the
// slot is taken again.
template <class T>
CPedestrianRecords<T>::~CPedestrianRecords() {
  if (slot_ < 0) return;
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) hub->ReleaseRecordSlot(slot_);
}

// The pedestrians may be gone already: their slots are cleared when the
// slot is taken again.
template <class K, class V>
CPedestrianObjectRecords<K, V>::Heads::Heads(CNetwork& network) : network_(network) {
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) slot_ = hub->TakeRecordSlot();
}

template <class K, class V>
CPedestrianObjectRecords<K, V>::Heads::~Heads() {
  if (slot_ < 0) return;
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) hub->ReleaseRecordSlot(slot_);
}

}  // namespace zolvan::pedestrians
