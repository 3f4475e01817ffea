// The pedestrian sub-steps of the time step: moving every pedestrian from
// what its model computed, along its route from one partition to the next,
// and erasing those marked for removal.
//
// Moving the pedestrians has three passes, so that most of the work runs on
// all the run's threads and the results are those of moving one pedestrian
// after the other in the order of their numbers, whatever the thread count:
// 1. Who walks plainly on a level, and in which model instance. Where an
//    instance answers one value per call, its pedestrians read their new
//    states here, in order, the calls into one instance on one thread (an
//    instance takes calls from one thread at a time), different instances
//    at once. Without such instances each chunk of pass 2 lists its own
//    pedestrians just before it moves them.
// 2. On all threads, in fixed chunks of the pedestrians: the chunk's new
//    states from the instances that hand out many in one call, then those
//    pedestrians take their state, speed, distance and delay, and look up
//    the objects under them; one that stands on the same objects as
//    before, has not arrived and faces no decision is done but for its
//    elevation and the listeners' samples of it. These write only to the pedestrian itself
//    and to what the samples keep per chunk.
// 3. On one thread, in order: the whole move of every other pedestrian
//    (transit passengers, escalator riders, those on ramps or beside ramp
//    ends), the rest of the move of those that arrived, changed objects or
//    decide, and the listeners' commits of the samples in between, each at
//    the place where the one-thread step would have made it. Everything that
//    other pedestrians or objects see (route choices and their random draws,
//    counts of who stands where, model instances, evaluations) changes here.
// Passes 1 and 2 may run ahead of pass 3 because what they compute for a
// pedestrian depends on nothing another pedestrian's move changes: a model
// instance answers for each pedestrian on its own, and no move reads
// another walking pedestrian's position, speed or delay.

#include "pedestrians/pedestrians.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/partial_routing.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/service_point_selection.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_stop_vehicle.h"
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
#include "platform/zutils/text_conversion.h"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

namespace zolvan::pedestrians {
namespace {

constexpr double kPositionTolerance = 0.01;       // m
constexpr double kWalkingStartSpeed = 0.28;       // m/s: a pedestrian starts to walk above it
constexpr double kWalkingGoOnSpeed = 0.07;        // m/s: and goes on walking above it
constexpr double kPriorityRuleWaitingSpeed = 0.5;  // m/s: slower counts as waiting at a rule
// Pedestrians per chunk of the parallel pass: fixed, so that what the
// listeners keep per chunk does not depend on the thread count.
constexpr std::size_t kPedestriansPerChunk = 64;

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
  const CPedestrianRouteSimDataHandlerImpl* routes = p.GetRoutes();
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

// A pedestrian alighting from, walking to or boarding a standing transit
// vehicle: the vehicle handles it; true when it does not walk on as others do.
bool moveInsideVehicle(CPedestrianSimData& p) {
  if (p.GetPTPhase() <= 0 || !p.GetPTVehicle()) return false;
  try {
    return p.GetPTVehicle()->HandlePTPedestrian(p);
  } catch (...) {
    LogCritical(L"Internal error in moving pedestrians (SimSec %.1lf): Moving pedestrian in PT %lu failed.",
                run::SimulationSecond(), static_cast<unsigned long>(p.GetNumber()));
    return false;
  }
}

using StepClock = std::chrono::steady_clock;

double secondsBetween(StepClock::time_point from, StepClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// How many pedestrians ahead the choice of who moves beside others fetches
// what it reads of the records.
constexpr std::size_t kChoicePrefetchAhead = 8;

// Calls body(i, entry) for the step's entries of chunk `chunk`, in order.
template <class Body>
void forEachOfChunk(std::vector<PedestrianStepEntry>& entries, std::size_t chunk, Body&& body) {
  const std::size_t end = std::min(entries.size(), (chunk + 1) * kPedestriansPerChunk);
  for (std::size_t i = chunk * kPedestriansPerChunk; i < end; ++i) body(i, entries[i]);
}

// The states of a chunk's pedestrians whose instance hands out many at
// once, into readings (by place in the chunk): a call per run of one
// instance (instances take such calls from several threads at once). Marks
// the entries whose state could not be read; answers how many.
std::size_t readStatesAtOnce(std::vector<PedestrianStepEntry>& entries, std::size_t chunk,
                             ModelReading (&readings)[kPedestriansPerChunk]) {
  int32_t numbers[kPedestriansPerChunk];
  PedestrianModelPedestrianState states[kPedestriansPerChunk];
  const std::size_t first = chunk * kPedestriansPerChunk;
  const std::size_t end = std::min(entries.size(), first + kPedestriansPerChunk);
  std::size_t failures = 0;
  for (std::size_t i = first; i < end;) {
    CPedestrianModelWrapper* model = entries[i].model;
    if (!model || !model->ReadsManyStates()) {
      ++i;
      continue;
    }
    std::size_t next = i;
    uint32_t count = 0;
    for (; next < end && entries[next].model == model; ++next)
      numbers[count++] = static_cast<int32_t>(entries[next].pedestrian->GetNumber());
    const bool answered = model->GetPedestrianStates(numbers, count, states);
    for (uint32_t k = 0; k < count; ++k) {
      ModelReading& reading = readings[i + k - first];
      if (!answered) reading = ModelReading{};
      if (!answered || !CPedestrianModelWrapper::ReadingFromState(states[k], reading)) {
        entries[i + k].stateFailed = true;
        ++failures;
      }
    }
    i = next;
  }
  return failures;
}

// The entries of one chunk: who moves beside others, and in which model
// instance. Only reads the pedestrians.
void listChunk(std::vector<PedestrianStepEntry>& entries, const std::vector<CPedestrianSimData*>& all,
               std::size_t chunk) {
  forEachOfChunk(entries, chunk, [&](std::size_t i, PedestrianStepEntry& e) {
    if (i + kChoicePrefetchAhead < all.size()) all[i + kChoicePrefetchAhead]->PrefetchMoveChoice();
    e = PedestrianStepEntry{};
    e.pedestrian = all[i];
    e.model = e.pedestrian->ModelIfMovesAlongsideOthers();
    if (e.model) e.way = PedestrianStepEntry::Way::Finish;
  });
}

// 1a. One entry per pedestrian, by number, listed before anybody moves.
void listPedestrians(PedestrianStepScratch& scratch, const std::vector<CPedestrianSimData*>& all,
                     std::size_t chunks) {
  scratch.entries.resize(all.size());
  kernel::ForEachIndexParallel("MovePedestrians", chunks, 1,
                               [&](std::size_t chunk) { listChunk(scratch.entries, all, chunk); });
}

// 1b. The model instances' states of those who move beside others, where
// an instance answers one value per call: the calls into one instance on
// one thread, in the order of the numbers; different instances at once.
void readModelStates(PedestrianStepScratch& scratch) {
  std::vector<PedestrianStepEntry>& entries = scratch.entries;
  for (std::vector<uint32_t>& list : scratch.entriesOfModel) list.clear();
  scratch.models.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    CPedestrianModelWrapper* model = entries[i].model;
    if (!model || model->ReadsManyStates()) continue;
    std::size_t group = 0;
    while (group < scratch.models.size() && scratch.models[group] != model) ++group;
    if (group == scratch.models.size()) {
      scratch.models.push_back(model);
      if (scratch.entriesOfModel.size() < scratch.models.size()) scratch.entriesOfModel.emplace_back();
    }
    scratch.entriesOfModel[group].push_back(static_cast<uint32_t>(i));
  }
  if (scratch.models.empty()) {
    std::vector<ModelReading>().swap(scratch.readings);
    return;
  }
  scratch.readings.resize(entries.size());
  kernel::ForEachIndexParallel("MovePedestrians", scratch.models.size(), 1, [&](std::size_t group) {
    for (uint32_t i : scratch.entriesOfModel[group])
      entries[i].pedestrian->ReadModelState(*entries[i].model, scratch.readings[i]);
  });
}

// After the move beside others the threads look for the listeners' hearing
// that follows the ordered pass, for at most this long.
constexpr std::chrono::microseconds kThreadsLookForTheHearing{200};

// How many pedestrians ahead the move beside others fetches their records.
constexpr std::size_t kAlongsidePrefetchAhead = 4;

// 2. Alongside one another, chunk by chunk on the run's threads: with `all`
// given, each chunk first lists its entries (1a, where no instance answers
// one value per call: a pedestrian of such an instance met here moves alone,
// in order, and the next steps list everybody first); then the chunk's
// states are read from the instances that hand out many at once,
// then each pedestrian takes its state over, its speed, distance and delay,
// and looks at the objects under it; one for which nothing more happens is
// sampled by the listeners. Each chunk lists the entries the in-order pass
// has work for. The states that could not be read are reported afterwards,
// in the order of the numbers. Answers how many threads took part.
int moveAlongside(PedestrianStepScratch& scratch, const std::vector<CPedestrianSimData*>* all, std::size_t chunks,
                  CPedestrianObserverSimDataHandlerImpl& hub) {
  std::vector<PedestrianStepEntry>& entries = scratch.entries;
  std::atomic<bool> oneValue{false};
  hub.BeginStepSampling(chunks);
  // Commits of the listeners that hear them later are not the in-order
  // pass's work.
  const uint32_t inOrderCommits = ~hub.ResultOnlyListenerBits();
  // Without such listeners no hearing follows: the threads may sleep.
  const std::chrono::microseconds lookForTheHearing =
      ~inOrderCommits != 0 ? kThreadsLookForTheHearing : std::chrono::microseconds{0};
  if (scratch.inOrderOfChunk.size() < chunks) scratch.inOrderOfChunk.resize(chunks);
  std::vector<std::atomic<bool>> tookPart(static_cast<std::size_t>(std::max(kernel::CurrentThreadCount(), 1)));
  std::atomic<std::size_t> failures{0};
  kernel::ForEachIndexParallel("MovePedestrians", chunks, 1, [&](std::size_t chunk) {
    const int thread = tbb::this_task_arena::current_thread_index();
    if (thread >= 0 && static_cast<std::size_t>(thread) < tookPart.size())
      tookPart[static_cast<std::size_t>(thread)].store(true, std::memory_order_relaxed);
    if (all) {
      listChunk(entries, *all, chunk);
      forEachOfChunk(entries, chunk, [&](std::size_t, PedestrianStepEntry& e) {
        if (!e.model || e.model->ReadsManyStates()) return;
        e.model = nullptr;
        e.way = PedestrianStepEntry::Way::Alone;
        oneValue.store(true, std::memory_order_relaxed);
      });
    }
    ModelReading readings[kPedestriansPerChunk];
    if (const std::size_t failed = readStatesAtOnce(entries, chunk, readings)) failures += failed;
    const std::size_t first = chunk * kPedestriansPerChunk;
    std::vector<uint32_t>& inOrder = scratch.inOrderOfChunk[chunk];
    inOrder.clear();
    // Not beyond the chunk: the next one may still be listed on another thread.
    const std::size_t end = std::min(entries.size(), first + kPedestriansPerChunk);
    forEachOfChunk(entries, chunk, [&](std::size_t i, PedestrianStepEntry& e) {
      if (i + kAlongsidePrefetchAhead < end) {
        const PedestrianStepEntry& ahead = entries[i + kAlongsidePrefetchAhead];
        if (ahead.way == PedestrianStepEntry::Way::Finish) ahead.pedestrian->PrefetchRecord();
      }
      if (e.way == PedestrianStepEntry::Way::Finish) {
        CPedestrianSimData& p = *e.pedestrian;
        e.arrived = p.TakeModelState(e.model->ReadsManyStates() ? readings[i - first] : scratch.readings[i]);
        p.UpdateSpeedAndDistanceOnLevel(e.arrived);
        p.UpdatePriorityRuleWaiting();
        if (p.MoveIfNothingHappens(e.arrived)) {
          e.way = PedestrianStepEntry::Way::Alongside;
          e.commits = hub.SamplePedestrian(chunk, static_cast<uint32_t>(i), p);
        }
      }
      if (e.way != PedestrianStepEntry::Way::Alongside || (e.commits & inOrderCommits))
        inOrder.push_back(static_cast<uint32_t>(i));
    });
  }, lookForTheHearing);
  if (failures.load() > 0) {
    // Why, in the order of the numbers.
    for (const PedestrianStepEntry& e : entries)
      if (e.stateFailed) e.model->ReportStateFailure(*e.pedestrian);
  }
  if (oneValue.load()) scratch.oneValueInstances = true;
  int threads = 0;
  for (const std::atomic<bool>& t : tookPart) threads += t.load() ? 1 : 0;
  return threads;
}

// How far ahead the ordered pass fetches the records that a commit reads.
constexpr std::size_t kPrefetchAhead = 8;
// The leading part of a pedestrian's record that the listeners' commits
// read (position, heading, speed).
constexpr std::size_t kPrefetchBytes = 256;
constexpr std::size_t kCacheLineBytes = 64;

// 3. In the order of the numbers: whatever others see. The listeners that
// only gather results hear their events of this pass afterwards, each on a
// thread of its own and in the order it would have heard them among its
// commits, and the work each put off follows on the run's threads as soon
// as it has heard them; so this one thread runs the few moves that are left
// and the commits of the other listeners only, going through just the
// entries the chunks listed for it. A commit reads a few words of a record
// last written on another thread; fetching them a few pedestrians ahead
// keeps a thread from waiting for each.
void finishInOrder(PedestrianStepScratch& scratch, std::size_t chunks, CPedestrianObserverSimDataHandlerImpl& hub) {
  std::vector<PedestrianStepEntry>& entries = scratch.entries;
  std::vector<uint32_t>& work = scratch.inOrder;
  work.clear();
  for (std::size_t c = 0; c < chunks; ++c)
    work.insert(work.end(), scratch.inOrderOfChunk[c].begin(), scratch.inOrderOfChunk[c].end());
  hub.KeepResultEvents();
  const uint32_t inOrder = ~hub.KeptListenerBits();
  for (std::size_t w = 0; w < work.size(); ++w) {
    if (w + kPrefetchAhead < work.size())
      for (std::size_t b = 0; b < kPrefetchBytes; b += kCacheLineBytes)
        __builtin_prefetch(reinterpret_cast<const char*>(entries[work[w + kPrefetchAhead]].pedestrian) + b);
    const std::size_t i = work[w];
    PedestrianStepEntry& e = entries[i];
    hub.SetStepIndex(static_cast<uint32_t>(i));
    switch (e.way) {
      case PedestrianStepEntry::Way::Alone:
        e.pedestrian->MovePedestrian();
        break;
      case PedestrianStepEntry::Way::Finish: {
        const NetObjectSet previous = e.pedestrian->GetNetObjects();
        e.pedestrian->FinishMove(e.arrived, previous);
        break;
      }
      case PedestrianStepEntry::Way::Alongside:
        if (e.commits & inOrder)
          hub.CommitSamples(i / kPedestriansPerChunk, static_cast<uint32_t>(i), e.commits & inOrder, *e.pedestrian);
        break;
    }
  }
  hub.HandOverKeptAndPutOff([&](std::size_t k, const std::function<void()>& handOutSoFar) {
    hub.HandOverKept(k, entries, kPedestriansPerChunk, handOutSoFar);
  });
  hub.StopKeepingResultEvents();
  hub.DoPutOffWork();
}

void moveAll(CNetwork& network, CPedestrianSimDataHandlerImpl& handler, CPedestrianObserverSimDataHandlerImpl& hub) {
  if (CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network)) geometry->PrepareLookups();
  PedestrianStepScratch& scratch = handler.GetStepScratch();
  const std::vector<CPedestrianSimData*>& all = handler.GetPedestriansInOrder();
  const std::size_t chunks = (all.size() + kPedestriansPerChunk - 1) / kPedestriansPerChunk;
  PedestrianStepTimes& times = handler.GetStepTimes();
  const StepClock::time_point start = StepClock::now();
  // Listing everybody first is needed only to read the instances that
  // answer one value per call ahead; else each chunk lists its own entries
  // as it moves them, while their records are at hand.
  const bool listFirst = scratch.oneValueInstances;
  if (listFirst) {
    listPedestrians(scratch, all, chunks);
    readModelStates(scratch);
  } else {
    scratch.entries.resize(all.size());
    std::vector<ModelReading>().swap(scratch.readings);
  }
  const StepClock::time_point read = StepClock::now();
  times.mostThreads = std::max(times.mostThreads, moveAlongside(scratch, listFirst ? nullptr : &all, chunks, hub));
  const StepClock::time_point moved = StepClock::now();
  finishInOrder(scratch, chunks, hub);
  const StepClock::time_point end = StepClock::now();
  times.models += secondsBetween(start, read);
  times.alongside += secondsBetween(read, moved);
  times.inOrder += secondsBetween(moved, end);
}

}  // namespace

void MovePedestrians(CNetwork& network) {
  CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network);
  if (!handler || !hub) return;
  const auto escalators = rollingRamps(network);
  for (CPedestrianRollingSimData* e : escalators) e->UpdateSteps();
  hub->NotifyTimeStepStarts();
  auto stage = [](auto&& body, const wchar_t* failure) {
    try {
      body();
    } catch (...) {
      LogCritical(failure, run::SimulationSecond());
    }
  };
  if (CPTStopPedestrianSimDataHandlerImpl* stops = GetPTStopHandler(network))
    stage(
        [&] {
          stops->HandOverVehicles();
          stops->MovePTStopPedestrians();
        },
        L"Internal error in moving pedestrians (SimSec %.1lf): Error in moving PT pedestrians.");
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
        moveAll(network, *handler, *hub);
        for (CPedestrianRollingSimData* e : escalators) e->BoardWaitingPedestrians();
      },
      L"Internal error in moving pedestrians (SimSec %.1lf).");
  hub->EndStepEvents();
}

void DoErasePedestrians(CNetwork& network) {
  CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  if (!handler) return;
  try {
    // Those flagged, by number, without a walk over everybody's records.
    const std::vector<CPedestrianSimData*> marked = handler->TakeMarkedForRemoval();
    std::vector<uint32_t> numbers;
    numbers.reserve(marked.size());
    for (const CPedestrianSimData* p : marked) numbers.push_back(p->GetNumber());
    CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network);
    for (std::size_t k = 0; k < marked.size(); ++k) {
      CPedestrianSimData* p = marked[k];
      try {
        if (hub) hub->NotifyPedestrianDeleted(*p);
        if (CPedestrianModelWrapper* model = p->GetCurrentModel()) model->DoErasePedestrian(*p, 0);
        handler->DeletePedestrian(*p);
      } catch (...) {
        // Those left (and one not deleted) stay flagged and are tried
        // again at the next step.
        for (std::size_t rest = k; rest < numbers.size(); ++rest) handler->NoteMarkedForRemoval(numbers[rest]);
        throw;
      }
    }
    if (hub) hub->EndStepEvents();
  } catch (const std::exception& error) {
    // A pedestrian the network no longer holds, say.
    LogCritical(L"%s", ZUtils::Utf8ToWide(error.what()));
  } catch (...) {
    LogCritical(L"Unknown error in DoErasePedestrians");
  }
}

void CPedestrianSimData::SetRemovalFlag(bool remove) {
  if (remove && !removal_)
    if (CPedestrianSimDataHandlerImpl* handler = network_ ? GetPedestrianHandler(*network_) : nullptr)
      handler->NoteMarkedForRemoval(GetNumber());
  removal_ = remove;
}

void CPedestrianSimData::MovePedestrian() {
  const NetObjectSet previous = netObjects_;
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_);
  CPedestrianRollingSimData* escalator = GetEscalator();
  if (GetPTPhase() == 1 || moveInsideVehicle(*this) || (escalator && escalator->IsPedestrianWaiting(*this))) {
    if (hub) hub->UpdatePedestrianNetObjects(*this, previous);
    return;
  }
  const bool arrived = FetchModelState();
  bool keepSpeed = arrived;
  if (CPedestrianRollingSimData* carrying = GetEscalator()) keepSpeed = carrying->CarryPedestrian(*this);
  UpdateSpeedAndDistance(keepSpeed);
  UpdatePriorityRuleWaiting();
  FinishMove(arrived, previous);
}

CPedestrianModelWrapper* CPedestrianSimData::ModelIfMovesAlongsideOthers() const {
  // With no part in transit, the level and the partition both come from the
  // current route vertex (see GetCurrentLevel and GetCurrentPartition); with
  // no path the pedestrian is in no partition.
  if ((rare_ && rare_->keepFromAlongside()) || path_.empty() || !routes_) return nullptr;
  const PedRouteLocation* v = routes_->GetVertex(path_.front());
  if (!v || !v->partition) return nullptr;
  const CLevel* level = nullptr;
  if (const auto* area = v->object.Get<CPedestrianArea>()) {
    level = area->GetLevel();
  } else if (const auto* ramp = v->object.Get<CPedestrianRamp>()) {
    if (v->kind == 0 || v->kind == 2) level = ramp->GetStartLevel();
    if (v->kind == 5 || v->kind == 7) level = ramp->GetDestinationLevel();
  }
  return level ? v->partition->GetPedestrianModel() : nullptr;
}

void CPedestrianSimData::UpdatePriorityRuleWaiting() {
  if (!rare_ || !rare_->waitingRule) return;
  if (GetSpeed() > kPriorityRuleWaitingSpeed) {
    rare_->waitingRule = nullptr;
    rare_->ruleWaitingTime = 0.0;
  } else {
    rare_->ruleWaitingTime += run::TimeStepLength();
  }
}

bool CPedestrianSimData::MoveIfNothingHappens(bool arrived) {
  if (arrived) return false;
  // A next route point in a transit waiting area is checked in order.
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  if (routes && path_.size() >= 2) {
    const PedRouteLocation* v = routes->GetVertex(path_[1]);
    const CPedestrianArea* area = v ? v->object.Get<CPedestrianArea>() : nullptr;
    if (area && area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting)) return false;
  }
  const CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(*network_);
  if (!geometry) return false;
  if (netObjects_.empty() || !geometry->StandsOnExactly(*this, netObjects_) || MayTakePartialRouteDecision(netObjects_))
    return false;
  UpdateElevation();
  return true;
}

void CPedestrianSimData::FinishMove(bool arrived, const NetObjectSet& previous) {
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_);
  CPedestrianModelWrapper* model = GetCurrentModel();
  CPartition* partition = GetCurrentPartition();
  if (checkPTWaitingArea(*this, arrived)) arrived = true;
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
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
    SetRemovalFlag(true);
    return;
  }
  const bool decided = ProcessReachedVertex(next, objects);
  if (decided || arrived) {
    if (model) model->DoErasePedestrian(*this, 0);
    RemoveAllNeighbourInstances();
    if (path_.size() >= 2) {
      EnterNextPartition();
    } else if (GetPTPhase() == 1) {
      // Waiting: out of the model's steering, but still an obstacle to others there.
      walkingDistance_ = 0.0;
      SetSpeed(0.0);
      SetRemovalFlag(false);
      if (next && next->partition) AddNeighbourInstance(*next->partition, nullptr);
    } else if (GetPTPhase() == 3 && next && next->stopArea == kStopEntryArea && ptState()->vehicle) {
      ptState()->vehicle->EnterVehicle(*this);
      // Still an obstacle on the platform while it steps in.
      if (partition && GetPTPhase() == 4) AddNeighbourInstance(*partition, nullptr);
    } else {
      SetRemovalFlag(true);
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
  if (!model) return false;
  ModelReading reading;
  ReadModelState(*model, reading);
  return TakeModelState(reading);
}

void CPedestrianSimData::ReadModelState(CPedestrianModelWrapper& model, ModelReading& reading) const {
  reading = ModelReading{};
  if (model.ReadsManyStates()) {
    const auto number = static_cast<int32_t>(GetNumber());
    PedestrianModelPedestrianState state{};
    if (!model.GetPedestrianStates(&number, 1, &state) || !CPedestrianModelWrapper::ReadingFromState(state, reading))
      model.ReportStateFailure(*this);
    return;
  }
  if (!model.SelectPedestrian(*this)) return;
  CPedestrianModelWrapper::PedestrianState state;
  if (!model.FetchPedestrianState(*this, state)) return;
  reading.stateRead = true;
  reading.x = state.x;
  reading.y = state.y;
  reading.orientX = state.orientX;
  reading.orientY = state.orientY;
  reading.leaves = state.leaves != 0;
  reading.inQueue = state.inQueue;
  reading.locked = state.locked != 0;
  reading.colorRead =
      model.GetValue(PEDESTRIAN_DATA_COLOR, static_cast<int32_t>(GetNumber()), 0, &reading.color, nullptr, nullptr);
}

bool CPedestrianSimData::TakeModelState(const ModelReading& reading) {
  if (!reading.stateRead) return false;
  if (reading.colorRead) SetColor1(static_cast<uint32_t>(reading.color));
  MoveTo(reading.x, reading.y, reading.orientX, reading.orientY);
  locked_ = reading.locked;
  queueState_ = reading.inQueue;
  return reading.leaves;
}

double CPedestrianSimData::takeStepDistance(bool keepSpeed) {
  const double dt = run::TimeStepLength();
  const double d = (GetPosition() - GetPreviousPosition()).Length3D();
  if (!(ZUtils::equalsNear(d, 0.0, kPositionTolerance) && keepSpeed)) {
    previousSpeed_ = GetSpeed();
    SetSpeed(dt > 0 ? d / dt : 0.0);
  }
  distanceTravelled_ += d;
  UpdateTimeDelayAndGain(d);
  return d;
}

void CPedestrianSimData::takeWalkingDistance(double effectiveSpeed, double d) {
  if (effectiveSpeed > kWalkingStartSpeed || (walkingDistance_ > 0 && effectiveSpeed > kWalkingGoOnSpeed))
    walkingDistance_ += d;
  else
    walkingDistance_ = 0.0;
}

void CPedestrianSimData::UpdateSpeedAndDistanceOnLevel(bool keepSpeed) {
  const double d = takeStepDistance(keepSpeed);
  takeWalkingDistance(GetSpeed(), d);
}

void CPedestrianSimData::UpdateSpeedAndDistance(bool keepSpeed) {
  const double d = takeStepDistance(keepSpeed);
  double effective = GetSpeed();
  const int32_t phase = GetPTPhase();
  if (phase != 2 && phase != 4 && !GetCurrentLevel()) {
    if (const auto* ramp = GetWalkingObject().Get<CPedestrianRamp>()) {
      if (ramp->GetCosSlope() != 0) effective /= ramp->GetCosSlope();
      if (ramp->IsRolling()) {
        if (GetEscalator() && GetEscalator()->IsCarryingPedestrian(*this))
          effective -= ramp->GetHorizontalOperationSpeed() / 3.6;
        else
          effective = 0.0;
      }
    }
  }
  takeWalkingDistance(effective, d);
  if (!rare_) return;
  for (auto& [neighbour, overlap] : rare_->neighbours)
    if (CPedestrianModelWrapper* model = neighbour->GetPedestrianModel())
      if (model->SelectPedestrian(*this)) model->SendPedestrianMovement(*this, GetPosition().x, GetPosition().y, GetSpeed());
}

void CPedestrianSimData::UpdateTimeDelayAndGain(double distance) {
  const double v = GetDesiredSpeed();
  if (v <= 0 || GetEscalator()) return;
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
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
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
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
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
        SetRemovalFlag(true);
        return;
      }
      CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(*ramp);
      if (record && record->GetRollingSimData()) {
        SetEscalator(record->GetRollingSimData());
        record->GetRollingSimData()->QueuePedestrian(*this);
      }
    }
  }
  const PedRouteLocation* front = routes->GetVertex(path_[0]);
  double factor = 1.0;
  if (const auto* ramp = front->object.Get<CPedestrianRamp>())
    if (current == kRampASR || current == kRampPS || current == kRampADR) factor = ramp->GetCosSlope();
  if (!GetEscalator() && front->partition && front->partition->GetPedestrianModel())
    front->partition->GetPedestrianModel()->AddNewPedestrian(*this, true, factor);
}

}  // namespace zolvan::pedestrians
