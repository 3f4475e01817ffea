/*
 * Keeps, for the length of a simulation run, a handler for each stop that serves pedestrians and
 * has platform edges, and a record of the waiting passengers for each waiting area of those stops.
 * InitSimData builds both and installs the functions through which the kernel asks about boarding;
 * ClearSimData takes down the hooks, handlers and records. In between, hand-over events bring
 * vehicles to the stop handlers and take them away again, and the per-step calls are passed on to
 * those handlers. A pedestrian reaching a waiting area draws a stop and then a boarding share
 * there, which settles the lines it wants and so the vehicles that can take it.
 */
#include "pedestrians/pt_waiting_areas.h"

#include "core/message_log.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pt_stop_areas.h"
#include "pedestrians/pt_stop_handler.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "kernel/following/pt_stops.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/lane.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/pt_stop_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zolvan::pedestrians {
namespace {

// The handler of the run in progress, for the kernel's questions.
CPTStopPedestrianSimDataHandlerImpl* gRunning = nullptr;

// Without a run in progress both questions are answered with false, so the kernel may ask at any
// time.
bool boardsOnFoot(const CPTStop& stop) { return gRunning && gRunning->GetStopHandler(stop) != nullptr; }
bool hasPassengerFor(const CPTStop& stop, uint32_t line) {
  return gRunning && gRunning->HasPassengerForLine(stop, line);
}

}  // namespace

// Draws one number from the given generator to seed the record's own, so later draws at this area
// do not depend on those made elsewhere.
CPTWaitingAreaSimData::CPTWaitingAreaSimData(CNetwork& network, ZUtils::CSimpleRandomNumberGenerator& seeds)
    : CPedestrianListenerBase(network), random_(seeds.GetRandomUnsignedLong()) {}

// The list holds plain pointers, so a deleted pedestrian has to leave it at once. For one already
// taken by a vehicle the removal finds nothing and does nothing.
void CPTWaitingAreaSimData::PedestrianGetsDeleted(CPedestrianSimData& pedestrian) { waiting_.remove(&pedestrian); }

bool WantsLine(const CPedestrianSimData& pedestrian, uint32_t line) {
  if (!pedestrian.HasPTState()) return false;
  const PedestrianPTState& state = const_cast<CPedestrianSimData&>(pedestrian).EnsurePTState();
  return state.anyLine || state.lines.count(line) != 0;
}

bool CPTWaitingAreaSimData::HasPassengerForLine(uint32_t line) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const CPedestrianSimData* p) { return WantsLine(*p, line); });
}

// Moves the matching passengers out of the waiting list, keeping their order. They no longer count
// in HasPassengerForLine afterwards, so the caller has to keep track of them.
std::list<CPedestrianSimData*> CPTWaitingAreaSimData::TakePassengersForLine(uint32_t line) {
  std::list<CPedestrianSimData*> taken;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (WantsLine(**it, line)) {
      taken.push_back(*it);
      // erase returns the next element, so the iterator advances only in the other branch.
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

// Maps a draw r from 0 to 1 to an index below count, in equal shares that include their upper
// bound. With count 4, r = 0.5 scales to 2.0 and gives index 1, while r = 0.51 scales to 2.04, is
// rounded up to 3 and gives index 2. A count of 0 also returns 0, so the caller must rule out an
// empty set first.
std::size_t ChooseWaitingAreaStop(double r, std::size_t count) {
  const double scaled = r * static_cast<double>(count);
  if (scaled <= 1.0) return 0;
  const auto position = static_cast<std::size_t>(std::max(0.0, std::ceil(scaled) - 1.0));
  return std::min(position, count - 1);
}

// Orders by number rather than by address, so a container using it is walked in the same order in
// every run. Objects with equal numbers count as the same key.
bool CPTStopPedestrianSimDataHandlerImpl::StopLess::operator()(const CPTStop* a, const CPTStop* b) const {
  return a->GetNo() < b->GetNo();
}
bool CPTStopPedestrianSimDataHandlerImpl::AreaLess::operator()(const CPedestrianArea* a,
                                                                const CPedestrianArea* b) const {
  return a->GetNo() < b->GetNo();
}

CPTStopPedestrianSimDataHandlerImpl::CPTStopPedestrianSimDataHandlerImpl(CNetwork& network) : network_(network) {}
CPTStopPedestrianSimDataHandlerImpl::~CPTStopPedestrianSimDataHandlerImpl() {
  // Another handler may have started a run since; its hooks must then stay in place.
  if (gRunning != this) return;
  gRunning = nullptr;
  kernel::SetPTStopWalkingSide({});
}

// Builds the stop handlers first, because they decide which waiting areas get a record. A stop
// skipped for lack of platform edges does not register its waiting areas, so pedestrians arriving
// at an area that no other stop serves are removed.
bool CPTStopPedestrianSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const auto seed = static_cast<uint32_t>(network_.GetSimulation().randSeed);
  handlers_.clear();
  waitingAreas_.clear();
  waitingAreaStops_.clear();
  for (CPTStop& stop : network_.GetManager<CPTStop>()) {
    if (!stop.ServesPedestrians()) continue;
    if (PTAreasOfStop(network_, stop, PedestrianAreaPTUsagePTPlatformEdge).empty()) {
      LogWarningForObjectInContext(GetRunMessageContext(network_), stop.GetCombinedKey(),
                                   L"No platform edges defined for PT Stop %lu. The PT Stop is not used for "
                                   L"pedestrians.",
                                   static_cast<unsigned long>(stop.GetNo()));
      continue;
    }
    // Each stop has its own generator, seeded from the run's seed and its number: seed 42 and stop
    // 3 give 45. Adding or removing another stop therefore leaves this seed unchanged.
    ZUtils::CSimpleRandomNumberGenerator seeds(seed + stop.GetNo());
    handlers_[&stop] = std::make_unique<CPTStopHandler>(network_, stop, seeds);
    for (CPedestrianArea* area : PTAreasOfStop(network_, stop, PedestrianAreaPTUsagePTWaiting))
      waitingAreaStops_[area].insert(&stop);
  }
  // A separate pass, since several stops can share a waiting area and it must still get a single
  // record.
  for (const auto& [area, stops] : waitingAreaStops_) {
    ZUtils::CSimpleRandomNumberGenerator seeds(area->GetNo() + seed);
    waitingAreas_[area] = std::make_unique<CPTWaitingAreaSimData>(network_, seeds);
  }
  gRunning = this;
  kernel::PTStopWalkingSide side;
  if (!handlers_.empty()) {
    side.boardsOnFoot = &boardsOnFoot;
    side.hasPassengerFor = &hasPassengerFor;
  }
  // Installed even when no stop has a handler, so that it replaces whatever an earlier run left
  // there.
  kernel::SetPTStopWalkingSide(side);
  if (!handlers_.empty()) {
    released_ = std::make_unique<kernel::VehicleReleasedSignal::ConnectionHandle>();
    // Covers vehicles released without a departure event. Which stop the vehicle stood at is not
    // known here, so every handler is told. The callback captures this, so the connection must be
    // dropped before the handler goes away.
    kernel::VehicleReleasedSignal::attach(
        [this](kernel::TFahrzeug*& vehicle) {
          if (!vehicle || !vehicle->simVehicle || !vehicle->simVehicle->ptLine) return;
          for (auto& [stop, handler] : handlers_) {
            handler->RemoveAlightingPedestrians(*vehicle);
            handler->RemoveVehicle(*vehicle);
          }
        },
        *released_);
  }
  return true;
}

void CPTStopPedestrianSimDataHandlerImpl::ClearSimData() {
  // Disconnected first, so that no vehicle release reaches the handlers while they are being torn
  // down.
  released_.reset();
  if (gRunning == this) {
    gRunning = nullptr;
    kernel::SetPTStopWalkingSide({});
  }
  // The run is over: the vehicles standing at stops let go of their
  // passengers without sending anybody anywhere.
  if (CPedestrianSimDataHandlerImpl* pedestrians = GetPedestrianHandler(network_))
    for (const auto& [number, p] : pedestrians->GetPedestrians())
      if (p->GetPTVehicle()) p->DeletePTState();
  // Done last, because the loop above still looks at the pedestrians' vehicles.
  handlers_.clear();
  waitingAreas_.clear();
}

// Applies the kernel's arrivals and departures in the order they are delivered. Events for a stop
// without a handler are dropped, as are arrivals without a line stop. On departure the passengers
// still alighting are removed before the vehicle itself, as on a release.
void CPTStopPedestrianSimDataHandlerImpl::HandOverVehicles() {
  for (const kernel::PTStopHandOver& event : kernel::TakePTStopHandOvers()) {
    CPTStopHandler* handler = event.stop ? GetStopHandler(*event.stop) : nullptr;
    if (!handler || !event.vehicle) continue;
    if (event.departs) {
      handler->RemoveAlightingPedestrians(*event.vehicle);
      handler->RemoveVehicle(*event.vehicle);
    } else if (event.lineStop) {
      handler->AddVehicle(*event.vehicle, *event.lineStop);
    }
  }
}

// Like the two step methods below, walks the network's stops rather than the handler map, so the
// stops are served in the network's order.
void CPTStopPedestrianSimDataHandlerImpl::GenerateAlightingPedestrians() {
  for (CPTStop& stop : network_.GetManager<CPTStop>())
    if (CPTStopHandler* handler = GetStopHandler(stop)) handler->CreateAlightingPedestrians();
}

void CPTStopPedestrianSimDataHandlerImpl::AdvanceInternalAreaModels() {
  for (CPTStop& stop : network_.GetManager<CPTStop>())
    if (CPTStopHandler* handler = GetStopHandler(stop)) handler->AdvanceVehicleModels();
}

void CPTStopPedestrianSimDataHandlerImpl::MovePTStopPedestrians() {
  for (CPTStop& stop : network_.GetManager<CPTStop>())
    if (CPTStopHandler* handler = GetStopHandler(stop)) handler->StepVehicles();
}

// Null for a stop that does not serve pedestrians or has no platform edges; the callers rely on
// this to skip such stops.
CPTStopHandler* CPTStopPedestrianSimDataHandlerImpl::GetStopHandler(const CPTStop& stop) const {
  auto it = handlers_.find(&stop);
  return it == handlers_.end() ? nullptr : it->second.get();
}

// The three maps share the area number as key. They are cleared before the handler is looked up,
// so a stop without one yields empty maps rather than old contents.
void CPTStopPedestrianSimDataHandlerImpl::GetQueueingAreaGeometry(
    const CPTStop& stop, std::map<uint32_t, std::vector<CWorldPoint>>& polygons,
    std::map<uint32_t, CWorldPoint>& midpoints, std::map<uint32_t, CWorldPoint>& vectors) const {
  polygons.clear();
  midpoints.clear();
  vectors.clear();
  const CPTStopHandler* handler = GetStopHandler(stop);
  if (!handler || !handler->GetAreas()) return;
  for (const auto& [number, area] : handler->GetAreas()->GetQueueingAreas()) {
    polygons[number] = area->GetPolygon();
    midpoints[number] = PTAreaEdgeMidpoint(*area);
    vectors[number] = PTAreaEdgeVector(*area);
  }
}

void CPTStopPedestrianSimDataHandlerImpl::GetEntryAreaGeometry(
    const CPTStop& stop, std::map<uint32_t, std::vector<CWorldPoint>>& polygons) const {
  polygons.clear();
  const CPTStopHandler* handler = GetStopHandler(stop);
  if (!handler || !handler->GetAreas()) return;
  for (const auto& [number, area] : handler->GetAreas()->GetEntryAreas()) polygons[number] = area->GetPolygon();
}

bool CPTStopPedestrianSimDataHandlerImpl::IsQueueingAreaInUse(const CPTStop& stop, uint32_t number) const {
  const CPTStopHandler* handler = GetStopHandler(stop);
  return handler && handler->IsQueueingAreaInUse(number);
}

bool CPTStopPedestrianSimDataHandlerImpl::IsEntryAreaInUse(const CPTStop& stop, uint32_t number) const {
  const CPTStopHandler* handler = GetStopHandler(stop);
  return handler && handler->IsEntryAreaInUse(number);
}

// The partitions belong to the standing vehicles, so the pointers are valid only until the vehicle
// concerned is removed from the stop.
std::vector<std::pair<int32_t, const CPartition*>> CPTStopPedestrianSimDataHandlerImpl::GetStandingVehiclePartitions(
    const CPTStop& stop) const {
  std::vector<std::pair<int32_t, const CPartition*>> partitions;
  if (const CPTStopHandler* handler = GetStopHandler(stop))
    for (const auto& vehicle : handler->GetVehicles())
      partitions.emplace_back(vehicle->GetVehicle().number, &vehicle->GetPartition());
  return partitions;
}

std::unique_ptr<CVehiclesOnPTStopIterator> CPTStopPedestrianSimDataHandlerImpl::CreateVehiclesOnPTStopIterator(
    const CPTStop& stop) const {
  return std::make_unique<CVehiclesOnPTStopIterator>(stop);
}

CVehiclesOnPTStopIterator::CVehiclesOnPTStopIterator(const CPTStop& stop) : stop_(stop) { Restart(); }

// Starts behind the head node of the lane's vehicle list. Without a lane, a lane record or a head
// the iterator is at its end immediately.
void CVehiclesOnPTStopIterator::Restart() {
  const CLane* lane = stop_.GetLane();
  const auto* record = lane ? lane->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  current_ = nullptr;
  if (record && record->head()) seek(record->head()->next);
}

// Follows the link of the current vehicle, which must therefore still be in the lane's list. At
// the end it does nothing.
void CVehiclesOnPTStopIterator::Advance() {
  if (current_) seek(current_->next);
}

// Stops at the first vehicle from here on that is at this very stop, passing over list nodes that
// are not vehicles and vehicles elsewhere on the lane. Reaching the sentinel or a null link leaves
// current_ null, which marks the end.
void CVehiclesOnPTStopIterator::seek(const kernel::TFahrzeug* from) {
  for (current_ = from; current_ && !current_->isSentinel(); current_ = current_->next)
    if (current_->isVehicle() && kernel::GetPTStopAtVehicle(*current_) == &stop_) return;
  current_ = nullptr;
}

CPTWaitingAreaSimData* CPTStopPedestrianSimDataHandlerImpl::GetWaitingAreaSimData(const CPedestrianArea& area) const {
  auto it = waitingAreas_.find(&area);
  return it == waitingAreas_.end() ? nullptr : it->second.get();
}

// Returns false when the pedestrian has been marked for removal, true when it stays. The chosen
// stop only supplies the boarding interval and is not remembered: afterwards just the wanted lines
// count, whichever stop of the area the vehicle halts at.
bool CPTStopPedestrianSimDataHandlerImpl::OnPedestrianArrivedAtWaitingArea(CPedestrianSimData& pedestrian,
                                                                            const CPedestrianArea& area) {
  // A new state starts with no wanted line, so a pedestrian for whom no share is drawn below stays
  // but matches no vehicle.
  if (!pedestrian.HasPTState()) {
    PedestrianPTState& state = pedestrian.EnsurePTState();
    state.anyLine = false;
    state.lines.clear();
  }
  PedestrianPTState& state = pedestrian.EnsurePTState();
  auto stops = waitingAreaStops_.find(&area);
  CPTWaitingAreaSimData* record = GetWaitingAreaSimData(area);
  if (stops == waitingAreaStops_.end() || stops->second.empty() || !record) {
    pedestrian.SetRemovalFlag(true);
    return false;
  }
  // The stop is drawn before the share, both from the area's own generator. Changing the order or
  // number of draws would alter the results of a run with the same seed.
  const double r = record->GetRandom().GetRandomDouble();
  auto chosen = stops->second.begin();
  std::advance(chosen, static_cast<std::ptrdiff_t>(ChooseWaitingAreaStop(r, stops->second.size())));
  const CPTStopHandler* handler = GetStopHandler(**chosen);
  const PTBoardingInterval* interval = handler ? handler->GetCurrentBoardingInterval() : nullptr;
  if (!interval || interval->shares.empty()) {
    LogNoteForObjectInContext(GetRunMessageContext(network_), area.GetCombinedKey(),
                              L"Pedestrian %lu was removed from the network after arriving at waiting area %lu "
                              L"because no boarding information is defined there.",
                              static_cast<unsigned long>(pedestrian.GetNumber()),
                              static_cast<unsigned long>(area.GetNo()));
    pedestrian.SetRemovalFlag(true);
    return false;
  }
  const PTBoardingShare* share = ChooseBoardingShare(*interval, record->GetRandom().GetRandomDouble());
  if (!share) return true;
  if (share->volume->allPTLines) {
    state.anyLine = true;
  } else {
    state.lines = std::set<uint32_t>(share->volume->ptLines.begin(), share->volume->ptLines.end());
  }
  return true;
}

// Looks through all waiting areas of the stop. An area shared with other stops counts in full,
// since its passengers are matched by line alone.
bool CPTStopPedestrianSimDataHandlerImpl::HasPassengerForLine(const CPTStop& stop, uint32_t line) const {
  if (!GetStopHandler(stop)) return false;
  for (CPedestrianArea* area : PTAreasOfStop(network_, stop, PedestrianAreaPTUsagePTWaiting))
    if (const CPTWaitingAreaSimData* record = GetWaitingAreaSimData(*area))
      if (record->HasPassengerForLine(line)) return true;
  return false;
}

// A dynamic_cast of a null pointer gives null, so a missing registry, one of another type and a
// missing stop handler all end in the same exception. The dwell methods below pass it on to their
// callers.
simdata::CPTStopSimDataHandlerImpl& CPTStopPedestrianSimDataHandlerImpl::stopHandler() const {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network_.GetNetworkSimDataHandler());
  simdata::CPTStopSimDataHandlerImpl* stops = registry ? registry->GetPTStopSimDataHandler() : nullptr;
  // Outside a run no line stop has a wait time.
  if (!stops) throw std::out_of_range("invalid map<K, T> key");
  return *stops;
}

double CPTStopPedestrianSimDataHandlerImpl::GetStopDwellValue(const IPTLineStop& lineStop) const {
  return stopHandler().GetStopDwellValue(lineStop);
}

void CPTStopPedestrianSimDataHandlerImpl::DrawNextWaitTime(const IPTLineStop& lineStop) {
  stopHandler().DrawNextWaitTime(lineStop);
}

}  // namespace zolvan::pedestrians
