/*
 * Passes what happens to pedestrians on to the registered listeners, either at once or, for
 * listeners that only gather results, as kept calls that are heard later beside other work.
 * BeginStepSampling lists the step's listeners in samplers_, and a listener's place there gives
 * its bit in the sampling, committing and keeping methods, so it has to run before them. While
 * keeping is on, notify stores events per kept listener, and HandOverKeptAndPutOff spreads the
 * hearing and the work put off over the threads. DoPutOffWork then does the groups of the
 * listeners not yet served, and EndStepEvents drops the step's lists.
 */
#include "pedestrians/pedestrian_listener.h"

#include "kernel/step/parallel.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/network.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>

namespace zolvan::pedestrians {

// Starts at most one task per thread, and each task draws indexes from a shared counter until none
// is left, so one long item does not hold up the rest. With 10 items and 4 threads, 4 tasks share
// the indexes 0 to 9. The body runs on several threads at once and in no fixed order.
void ForEachTakenInTurnParallel(std::size_t count, const std::function<void(std::size_t)>& body) {
  const auto threads = static_cast<std::size_t>(std::max(kernel::CurrentThreadCount(), 1));
  std::atomic<std::size_t> next{0};
  kernel::ForEachIndexParallel("MovePedestrians", std::min(count, threads), 1, [&](std::size_t) {
    // Relaxed order is enough, as fetch_add gives each index to one thread and nothing else is
    // passed on through the counter.
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed))
      body(i);
  });
}

// Registers before the derived class is built, so no event may be sent until the whole constructor
// is through. Without a hub the listener stays unregistered.
CPedestrianListenerBase::CPedestrianListenerBase(CNetwork& network) : network_(network) {
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network)) hub->AddListener(this);
}

// The hub is looked up again instead of being remembered, so a listener that outlives it skips the
// removal.
CPedestrianListenerBase::~CPedestrianListenerBase() {
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) hub->RemoveListener(this);
}

CPedestrianObserverSimDataHandlerImpl::CPedestrianObserverSimDataHandlerImpl(CNetwork& network) : network_(network) {}

CPedestrianObserverSimDataHandlerImpl::~CPedestrianObserverSimDataHandlerImpl() = default;

// A listener already in the list is not added twice, which would make it hear each event twice.
void CPedestrianObserverSimDataHandlerImpl::AddListener(CPedestrianListenerBase* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void CPedestrianObserverSimDataHandlerImpl::RemoveListener(CPedestrianListenerBase* listener) {
  // Its place in samplers_ is emptied, not erased: the other listeners' bits and the kept entries
  // are places in this list and would shift.
  std::replace(samplers_.begin(), samplers_.end(), listener, static_cast<CPedestrianListenerBase*>(nullptr));
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  // During a dispatch the loop may be standing on this element, so it is only nulled; the
  // outermost ForEachListener removes it afterwards.
  if (dispatching_ > 0)
    *it = nullptr;
  else
    listeners_.erase(it);
}

// Calls may nest, as a listener can cause another event while hearing one. dispatching_ counts the
// depth, and nulled entries go only when it is back to 0, when no loop holds an iterator any more.
void CPedestrianObserverSimDataHandlerImpl::ForEachListener(const std::function<void(CPedestrianListenerBase&)>& f) {
  ++dispatching_;
  try {
    // The end is read anew each round, so a listener appended during the dispatch is still reached
    // by it.
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (*it) f(**it);
  } catch (...) {
    // The depth has to fall on an exception too, or it would never reach 0 again and later
    // removals would only leave nulls.
    if (--dispatching_ == 0) listeners_.remove(nullptr);
    throw;
  }
  if (--dispatching_ == 0) listeners_.remove(nullptr);
}

// A kept event runs after the caller has returned, so its callable must hold sets by value, and
// whatever it holds by reference must still exist when it is heard.
template <class F>
void CPedestrianObserverSimDataHandlerImpl::notify(F&& event) {
  if (!keeping_) {
    ForEachListener(event);
    return;
  }
  std::shared_ptr<const std::function<void(CPedestrianListenerBase&)>> call;
  ForEachListener([&](CPedestrianListenerBase& l) {
    KeptListener* kept = keptOf(&l);
    if (!kept) {
      event(l);
      return;
    }
    // Copied for the first listener that keeps it and then shared by the others, so an event that
    // nobody keeps costs no allocation.
    if (!call) call = std::make_shared<const std::function<void(CPedestrianListenerBase&)>>(event);
    kept->events.push_back(KeptEvent{stepIndex_, call});
  });
}

// Compares through the place in samplers_, so a listener removed meanwhile no longer matches. The
// pointer points into kept_ and holds only until that list changes.
CPedestrianObserverSimDataHandlerImpl::KeptListener* CPedestrianObserverSimDataHandlerImpl::keptOf(
    const CPedestrianListenerBase* listener) {
  for (KeptListener& kept : kept_)
    if (samplers_[kept.sampler] == listener) return &kept;
  return nullptr;
}

// From the 32nd listener on, the listeners share their bit: those keep
// hearing their events at once.
bool CPedestrianObserverSimDataHandlerImpl::keepsEventsOf(std::size_t i) const {
  constexpr std::size_t kBits = 32;
  // Place 30 passes (31 < 32) and place 31 fails, so the shifts by place made for kept listeners
  // stay within 32 bits. A place emptied by RemoveListener fails as well.
  return putsOffCommits_ && i + 1 < kBits && i < samplers_.size() && samplers_[i] &&
         samplers_[i]->GathersResultsOnly();
}

// If the listeners at places 0 and 2 qualify, the answer is 1 | 4 = 5.
uint32_t CPedestrianObserverSimDataHandlerImpl::ResultOnlyListenerBits() const {
  uint32_t bits = 0;
  for (std::size_t i = 0; i < samplers_.size(); ++i)
    if (keepsEventsOf(i)) bits |= uint32_t{1} << i;
  return bits;
}

// Builds the kept lists from samplers_, so it needs BeginStepSampling first. Events left from an
// earlier keeping are dropped, and the step index that notify stamps on events starts at 0.
void CPedestrianObserverSimDataHandlerImpl::KeepResultEvents() {
  StopKeepingResultEvents();
  stepIndex_ = 0;
  for (std::size_t i = 0; i < samplers_.size(); ++i)
    if (keepsEventsOf(i)) {
      kept_.push_back(KeptListener{i, uint32_t{1} << i, {}});
      keptBits_ |= uint32_t{1} << i;
    }
  // With no listener to keep for, notify stays on its direct path.
  keeping_ = !kept_.empty();
}

// The listeners' groups taken in turn, so that the first tasks, which go
// to different threads, hold groups of every listener.
void CPedestrianObserverSimDataHandlerImpl::DoPutOffWork() {
  // With 3, 1 and 2 groups for listeners 0, 1 and 2, the order becomes 0/0, 1/0, 2/0, 0/1, 2/1,
  // 0/2 (listener/group).
  putOff_.clear();
  putOffCounts_.clear();
  std::size_t most = 0;
  for (std::size_t i = 0; i < samplers_.size(); ++i) {
    const bool done = i < putOffDone_.size() && putOffDone_[i];
    // An emptied place or a listener already served counts 0 groups, which keeps the counts
    // aligned with samplers_ and keeps null listeners out of putOff_.
    putOffCounts_.push_back(samplers_[i] && !done ? samplers_[i]->PutOffWorkGroups() : 0);
    most = std::max(most, putOffCounts_.back());
  }
  // The marks hold for one call; without a new hand-over the next call asks every listener again.
  putOffDone_.clear();
  for (std::size_t g = 0; g < most; ++g)
    for (std::size_t i = 0; i < samplers_.size(); ++i)
      if (g < putOffCounts_[i]) putOff_.emplace_back(samplers_[i], g);
  ForEachTakenInTurnParallel(putOff_.size(), [&](std::size_t i) { putOff_[i].first->DoPutOffWork(putOff_[i].second); });
}

// A thread that finds no work handed out while a listener still hears its
// events waits for that listener's work (the run's threads have nothing
// else to do meanwhile). Groups are claimed through counters, not under a
// lock: threads queueing on a lock would make every hand-out and every
// take wake them in the kernel.
void CPedestrianObserverSimDataHandlerImpl::HandOverKeptAndPutOff(
    const std::function<void(std::size_t, const std::function<void()>&)>& handOver) {
  // All marks start as false, so when nothing was kept the early return leaves all the work to
  // DoPutOffWork.
  putOffDone_.assign(samplers_.size(), false);
  const std::size_t hearing = kept_.size();
  if (hearing == 0) return;
  // Per listener heard, in the order of hearing: its groups handed out so
  // far, counted over all its hand-outs, the next to claim and how many are
  // done; the first of the last hand-out (group g of all is group g - first
  // of its hand-out).
  struct alignas(64) Groups {
    std::atomic<std::size_t> count{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> first{0};
    CPedestrianListenerBase* listener = nullptr;
  };
  // A plain array, because atomics can be neither copied nor moved, which a growing vector would
  // need.
  const std::unique_ptr<Groups[]> groups(new Groups[hearing]);
  std::atomic<std::size_t> stillHearing{hearing};
  std::atomic<std::size_t> nextHearing{0};
  // The listener that took longest to hear the last step's first: the
  // thread already running takes it while the others wake up.
  if (hearingSeconds_.size() < samplers_.size()) hearingSeconds_.resize(samplers_.size(), 0.0);
  hearingOrder_.resize(hearing);
  for (std::size_t k = 0; k < hearing; ++k) hearingOrder_[k] = k;
  // Seconds of 0.2, 0.5 and 0.2 give the order 1, 0, 2; equal times keep the order of kept_.
  std::stable_sort(hearingOrder_.begin(), hearingOrder_.end(), [&](std::size_t a, std::size_t b) {
    return hearingSeconds_[kept_[a].sampler] > hearingSeconds_[kept_[b].sampler];
  });
  // Claims one group handed out of listener j and does its work; false
  // when none is left. A group's hand-out is not followed by another before
  // the group is done, so its first stays while it runs.
  const auto doGroupOf = [&](std::size_t j) {
    Groups& of = groups[j];
    std::size_t g = of.next.load(std::memory_order_relaxed);
    // The acquire pairs with the release store of count in handOut, so whoever sees a new count
    // also sees the listener and the first that belong to it.
    while (g < of.count.load(std::memory_order_acquire)) {
      // A plain fetch_add could run past count and lose a group handed out later. A failed
      // exchange reloads g, and the bound is tested again.
      if (!of.next.compare_exchange_weak(g, g + 1, std::memory_order_relaxed)) continue;
      // Counts the group as done even when its work throws; otherwise handOut would wait for it
      // forever.
      struct Done {
        ~Done() { groups.done.fetch_add(1, std::memory_order_release); }
        Groups& groups;
      } done{of};
      // After hand-outs of 3 and then 2 groups, first is 3 and count 5, so the claimed g = 4 is
      // group 1 of the second hand-out.
      of.listener->DoPutOffWork(g - of.first.load(std::memory_order_relaxed));
      return true;
    }
    return false;
  };
  const auto doOneGroup = [&] {
    for (std::size_t j = 0; j < hearing; ++j)
      if (doGroupOf(j)) return true;
    return false;
  };
  // Hands out what listener `taking` put off so far, once the groups it
  // handed out before are done (this thread helps with them meanwhile).
  const auto handOut = [&](std::size_t taking, CPedestrianListenerBase& listener) {
    Groups& of = groups[taking];
    const std::size_t handedOut = of.count.load(std::memory_order_relaxed);
    // Once done has reached handedOut, no group of this listener is running, so first may change
    // and the listener may be asked for new groups.
    while (of.done.load(std::memory_order_acquire) < handedOut)
      if (!doGroupOf(taking)) __builtin_ia32_pause();
    const std::size_t more = listener.PutOffWorkGroups();
    if (more == 0) return;
    of.listener = &listener;
    of.first.store(handedOut, std::memory_order_relaxed);
    // Stored last: this is what lets other threads claim the groups, so listener and first must be
    // in place before it.
    of.count.store(handedOut + more, std::memory_order_release);
  };
  const auto threads = static_cast<std::size_t>(std::max(kernel::CurrentThreadCount(), 1));
  kernel::ForEachIndexParallel("MovePedestrians", threads, 1, [&](std::size_t) {
    for (;;) {
      const std::size_t taking = nextHearing.fetch_add(1, std::memory_order_relaxed);
      if (taking < hearing) {
        const std::size_t k = hearingOrder_[taking];
        try {
          const auto start = std::chrono::steady_clock::now();
          // The callback lets the hearing be broken up: work put off so far can go to other
          // threads before the listener has heard all its events.
          handOver(k, [&] {
            if (CPedestrianListenerBase* listener = samplers_[kept_[k].sampler]) handOut(taking, *listener);
          });
          // Each kept entry has its own sampler place, so the threads write different elements.
          // The time includes hand-outs made during the hearing but not the last one below.
          hearingSeconds_[kept_[k].sampler] =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          // Hands out what was put off since the last callback, or everything if there was none.
          if (CPedestrianListenerBase* listener = samplers_[kept_[k].sampler]) handOut(taking, *listener);
        } catch (...) {
          // Without this the other threads would never see 0 and would go on looking for work.
          stillHearing.fetch_sub(1, std::memory_order_acq_rel);
          throw;
        }
        // After the hand-out: a thread that sees nobody hearing sees every group.
        stillHearing.fetch_sub(1, std::memory_order_acq_rel);
        continue;
      }
      // Read before looking for a group: if it were read afterwards, a last hand-out between the
      // two could be missed and the thread would leave too early.
      const bool heardAll = stillHearing.load(std::memory_order_acquire) == 0;
      if (doOneGroup()) continue;
      if (heardAll) return;
      constexpr int kPausesPerLook = 16;
      // Pauses between looks, so that idle threads don't keep pulling at the counters the working
      // threads write.
      for (int p = 0; p < kPausesPerLook; ++p) __builtin_ia32_pause();
    }
  });
  // Tells the next DoPutOffWork that the groups of these listeners are already done.
  for (const KeptListener& kept : kept_) putOffDone_[kept.sampler] = true;
}

// Events not handed over by now are discarded, not delivered.
void CPedestrianObserverSimDataHandlerImpl::StopKeepingResultEvents() {
  keeping_ = false;
  kept_.clear();
  keptBits_ = 0;
}

// Gives the lowest free slot, or -1 when all are taken. A slot's former user may have left values
// in the pedestrians, so the slot is reset in each of them before it is given out.
int CPedestrianObserverSimDataHandlerImpl::TakeRecordSlot() {
  for (int slot = 0; slot < CPedestrianSimData::kListenerRecordSlots; ++slot) {
    const uint32_t bit = uint32_t{1} << slot;
    if (recordSlotsTaken_ & bit) continue;
    recordSlotsTaken_ |= bit;
    // GetPedestrians tidies first, so no record in this walk is null; for the same reason no other
    // thread may look at the list meanwhile.
    if (const CPedestrianSimDataHandlerImpl* pedestrians = GetPedestrianHandler(network_))
      for (const auto& [number, p] : pedestrians->GetPedestrians())
        p->SetListenerRecord(slot, CPedestrianSimData::kNoListenerRecord);
    return slot;
  }
  return -1;
}

// A slot out of range, such as the -1 of a failed TakeRecordSlot, is ignored. The records keep
// their values until the slot is taken again.
void CPedestrianObserverSimDataHandlerImpl::ReleaseRecordSlot(int slot) {
  if (slot >= 0 && slot < CPedestrianSimData::kListenerRecordSlots) recordSlotsTaken_ &= ~(uint32_t{1} << slot);
}

// Listeners removed during a running dispatch are still in the list as nulls and are not counted.
std::size_t CPedestrianObserverSimDataHandlerImpl::GetListenerCount() const {
  return static_cast<std::size_t>(std::count_if(listeners_.begin(), listeners_.end(), [](auto* l) { return l; }));
}

void CPedestrianObserverSimDataHandlerImpl::NotifyTimeStepStarts() {
  ForEachListener([](CPedestrianListenerBase& l) { l.TimeStepStarts(); });
}

void CPedestrianObserverSimDataHandlerImpl::NotifyPedestrianInsertedAtInput(const CPedestrianSimData& pedestrian,
                                                                            const CPedestrianRouteStatic* route) {
  notify([route, &pedestrian](CPedestrianListenerBase& l) { l.PedestrianGetsInsertedAtInput(route, pedestrian); });
}

void CPedestrianObserverSimDataHandlerImpl::NotifyPedestrianStartsRoute(const CPedestrianSimData& pedestrian,
                                                                        const CPedestrianRoute* route) {
  notify([route, &pedestrian](CPedestrianListenerBase& l) { l.PedestrianStartsRoute(route, pedestrian); });
}

void CPedestrianObserverSimDataHandlerImpl::NotifyPedestrianFinishesRoute(const CPedestrianSimData& pedestrian,
                                                                          const CPedestrianRoute* route) {
  notify([route, &pedestrian](CPedestrianListenerBase& l) { l.PedestrianFinishesRoute(route, pedestrian); });
}

// The location is held by reference like the pedestrian, so it too must outlive a kept event.
void CPedestrianObserverSimDataHandlerImpl::NotifyPedestrianSkipsRouteLocation(
    const CPedestrianSimData& pedestrian, const CPedestrianRouteLocation& location) {
  notify([&location, &pedestrian](CPedestrianListenerBase& l) { l.PedestrianSkipsRouteLocation(location, pedestrian); });
}

void CPedestrianObserverSimDataHandlerImpl::NotifyPedestrianFinishesSkippedRoute(
    const CPedestrianSimData& pedestrian, const CPedestrianRoute* route) {
  notify([route, &pedestrian](CPedestrianListenerBase& l) { l.PedestrianFinishesSkippedRoute(route, pedestrian); });
}

// Asks the model behind each queue area for the numbers to report and turns them into pedestrians.
// An area without a route vertex, partition or model is passed over.
void CPedestrianObserverSimDataHandlerImpl::signalQueues(QueueReport report) {
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(network_);
  CPedestrianSimDataHandlerImpl* pedestrians = GetPedestrianHandler(network_);
  if (!routes || !pedestrians) return;
  for (CPedestrianArea& area : network_.GetManager<CPedestrianArea>()) {
    if (!area.IsQueue()) continue;
    const PedRouteLocation* vertex = routes->FindVertexOfArea(area);
    CPedestrianModelWrapper* model = vertex && vertex->partition ? vertex->partition->GetPedestrianModel() : nullptr;
    if (!model) continue;
    const auto number = static_cast<int32_t>(area.GetNo());
    // The arrays stay the model's (valid until its next advance).
    std::vector<int32_t> reported;
    if (report == QueueReport::First) {
      int32_t first = 0;
      if (model->GetNewlyFirstInTheQueue(number, &first)) reported.push_back(first);
    } else {
      const int32_t* array = nullptr;
      uint32_t count = 0;
      const int32_t ok = report == QueueReport::Entering ? model->GetNewlyQueuedPedestrians(number, &array, &count)
                                                         : model->GetNoMoreQueuedPedestrians(number, &array, &count);
      if (ok && array) reported.assign(array, array + count);
    }
    for (int32_t n : reported) {
      // The sign is tested before the cast, which would turn a negative number into a large
      // valid-looking one. Numbers that no longer have a pedestrian are skipped.
      CPedestrianSimData* pedestrian = n > 0 ? pedestrians->Find(static_cast<uint32_t>(n)) : nullptr;
      if (!pedestrian) continue;
      // Goes past notify, so queue events are heard at once even by listeners whose other events
      // are kept.
      ForEachListener([&](CPedestrianListenerBase& l) {
        switch (report) {
          case QueueReport::Entering:
            l.PedestrianEntersQueue(area, *pedestrian);
            break;
          case QueueReport::Leaving:
            l.PedestrianLeavesQueue(area, *pedestrian);
            break;
          case QueueReport::First:
            l.PedestrianBecomesFirstInQueue(area, *pedestrian);
            break;
        }
      });
    }
  }
}

void CPedestrianObserverSimDataHandlerImpl::SignalPedestriansEnteringQueues() { signalQueues(QueueReport::Entering); }

void CPedestrianObserverSimDataHandlerImpl::SignalPedestriansLeavingQueues() { signalQueues(QueueReport::Leaving); }

void CPedestrianObserverSimDataHandlerImpl::SignalPedestriansFirstInQueue() { signalQueues(QueueReport::First); }

// Pedestrians are deleted after the in-order pass only, so everybody hears
// this at once (a kept event must not outlive its pedestrian).
void CPedestrianObserverSimDataHandlerImpl::NotifyPedestrianDeleted(CPedestrianSimData& pedestrian) {
  // A pedestrian that is still on net objects is first reported as leaving all of them, so
  // listeners that track who is where see it go before the deletion.
  if (!pedestrian.GetNetObjects().empty()) {
    const NetObjectSet none;
    const NetObjectSet left = pedestrian.GetNetObjects();
    ForEachListener([&](CPedestrianListenerBase& l) { l.PedestrianChangesNetObjects(pedestrian, none, left); });
  }
  ForEachListener([&](CPedestrianListenerBase& l) { l.PedestrianGetsDeleted(pedestrian); });
}

void CPedestrianObserverSimDataHandlerImpl::UpdatePedestrianNetObjects(CPedestrianSimData& pedestrian,
                                                                       const NetObjectSet& previous) {
  // Sent on each call, even when the pedestrian has stayed on the same objects; the change event
  // below needs a difference.
  notify([previous, &pedestrian](CPedestrianListenerBase& l) { l.PedestrianIsOnNetObjects(previous, pedestrian); });
  if (previous == pedestrian.GetNetObjects()) return;
  const NetObjectSet& current = pedestrian.GetNetObjects();
  NetObjectSet entered, left;
  // With {A, B} before and {B, C} now, entered becomes {C} and left {A}. Both sets must be sorted
  // the same way for set_difference to work.
  std::set_difference(current.begin(), current.end(), previous.begin(), previous.end(),
                      std::inserter(entered, entered.end()));
  std::set_difference(previous.begin(), previous.end(), current.begin(), current.end(),
                      std::inserter(left, left.end()));
  if (entered.empty() && left.empty()) return;
  // Done before the event goes out, so a listener that hears it at once finds the neighbour
  // instances already updated.
  pedestrian.UpdateNeighbourInstances(entered, left);
  notify([entered, left, &pedestrian](CPedestrianListenerBase& l) {
    l.PedestrianChangesNetObjects(pedestrian, entered, left);
  });
}

// Fixes the listeners and their places for the step. One that registers later takes no part in the
// sampling until the next call.
void CPedestrianObserverSimDataHandlerImpl::BeginStepSampling(std::size_t chunks) {
  samplers_.clear();
  for (CPedestrianListenerBase* listener : listeners_)
    if (listener) samplers_.push_back(listener);
  for (CPedestrianListenerBase* listener : samplers_) listener->BeginSampling(chunks);
}

// Returns the bits of the listeners that want a commit, to be passed to CommitSamples with the
// same chunk and index. Place 2 gives 4, while places 31 and 35 both give bit 31.
uint32_t CPedestrianObserverSimDataHandlerImpl::SamplePedestrian(std::size_t chunk, uint32_t index,
                                                                 CPedestrianSimData& pedestrian) {
  constexpr std::size_t kBits = 32;
  const CPedestrianListenerBase::SampleSlot slot{chunk, index};
  uint32_t wanted = 0;
  for (std::size_t i = 0; i < samplers_.size(); ++i)
    if (CPedestrianListenerBase* listener = samplers_[i])
      if (listener->SamplePedestrian(slot, pedestrian.GetNetObjects(), pedestrian))
        wanted |= uint32_t{1} << std::min(i, kBits - 1);
  return wanted;
}

void CPedestrianObserverSimDataHandlerImpl::CommitSamples(std::size_t chunk, uint32_t index, uint32_t listeners,
                                                          CPedestrianSimData& pedestrian) {
  constexpr std::size_t kBits = 32;
  const CPedestrianListenerBase::SampleSlot slot{chunk, index};
  for (std::size_t i = 0; listeners != 0 && i < samplers_.size(); ++i) {
    const uint32_t bit = uint32_t{1} << std::min(i, kBits - 1);
    if ((listeners & bit) == 0) continue;
    // A bit of its own is cleared once served, so 5 ends the loop after place 2. The shared bit
    // stays set, so each listener from place 31 on gets the commit, even one that did not ask for
    // it.
    if (i + 1 < kBits) listeners &= ~bit;
    if (CPedestrianListenerBase* listener = samplers_[i]) listener->CommitSamples(slot, pedestrian);
  }
}

// Keeping ends before StepEventsEnd goes out, so events a listener causes there are heard
// directly. This last call reaches all registered listeners, including those that joined after the
// sampling began.
void CPedestrianObserverSimDataHandlerImpl::EndStepEvents() {
  StopKeepingResultEvents();
  samplers_.clear();
  ForEachListener([](CPedestrianListenerBase& l) { l.StepEventsEnd(); });
}

}  // namespace zolvan::pedestrians
