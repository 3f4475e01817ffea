#include "pedestrians/pt_waiting_areas.h"

#include "core/message_log.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pt_stop_handler.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zolvan::pedestrians {

CPTWaitingAreaSimData::CPTWaitingAreaSimData(CNetwork& network, ZUtils::CSimpleRandomNumberGenerator& seeds)
    : CPedestrianListenerBase(network), random_(seeds.GetRandomUnsignedLong()) {}

void CPTWaitingAreaSimData::PedestrianGetsDeleted(CPedestrianSimData& pedestrian) { waiting_.remove(&pedestrian); }

bool WantsLine(const CPedestrianSimData& pedestrian, uint32_t line) {
  if (!pedestrian.HasPTState()) return false;
  const PedestrianPTState& state = const_cast<CPedestrianSimData&>(pedestrian).EnsurePTState();
  return state.anyLine || state.lines.count(line) != 0;
}

bool CPTWaitingAreaSimData::HasPassengerForLine(uint32_t line) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const CPedestrianSimData* p) { return WantsLine(*p, line); });
}

std::list<CPedestrianSimData*> CPTWaitingAreaSimData::TakePassengersForLine(uint32_t line) {
  std::list<CPedestrianSimData*> taken;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (WantsLine(**it, line)) {
      taken.push_back(*it);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

std::size_t ChooseWaitingAreaStop(double r, std::size_t count) {
  const double scaled = r * static_cast<double>(count);
  if (scaled <= 1.0) return 0;
  const auto position = static_cast<std::size_t>(std::max(0.0, std::ceil(scaled) - 1.0));
  return std::min(position, count - 1);
}

bool CPTStopPedestrianSimDataHandlerImpl::StopLess::operator()(const CPTStop* a, const CPTStop* b) const {
  return a->GetNo() < b->GetNo();
}
bool CPTStopPedestrianSimDataHandlerImpl::AreaLess::operator()(const CPedestrianArea* a,
                                                                const CPedestrianArea* b) const {
  return a->GetNo() < b->GetNo();
}

CPTStopPedestrianSimDataHandlerImpl::CPTStopPedestrianSimDataHandlerImpl(CNetwork& network) : network_(network) {}
CPTStopPedestrianSimDataHandlerImpl::~CPTStopPedestrianSimDataHandlerImpl() = default;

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
    ZUtils::CSimpleRandomNumberGenerator seeds(seed + stop.GetNo());
    handlers_[&stop] = std::make_unique<CPTStopHandler>(network_, stop, seeds);
    for (CPedestrianArea* area : PTAreasOfStop(network_, stop, PedestrianAreaPTUsagePTWaiting))
      waitingAreaStops_[area].insert(&stop);
  }
  for (const auto& [area, stops] : waitingAreaStops_) {
    ZUtils::CSimpleRandomNumberGenerator seeds(area->GetNo() + seed);
    waitingAreas_[area] = std::make_unique<CPTWaitingAreaSimData>(network_, seeds);
  }
  uint32_t s = seed;
  for (CPTLine& line : network_.GetManager<CPTLine>()) {
    for (const auto& lineStop : line.lineStops) {
      const CTimeDistribution* distribution = lineStop->dwellTimeDistr.get();
      if (lineStop->dwellTimeDef != DwellTimeDefinitionDistribution || !distribution) continue;
      if (waitTimes_.count(lineStop.get())) continue;
      ZUtils::CSimpleRandomNumberGenerator generator(s++);
      const double first = distribution->Sample(generator);
      waitTimes_.emplace(lineStop.get(), std::make_pair(generator, first));
    }
  }
  // Pending: partial PT routes (the wait times of their partial line stops)
  return true;
}

void CPTStopPedestrianSimDataHandlerImpl::ClearSimData() {
  handlers_.clear();
  waitingAreas_.clear();
}

CPTStopHandler* CPTStopPedestrianSimDataHandlerImpl::GetStopHandler(const CPTStop& stop) const {
  auto it = handlers_.find(&stop);
  return it == handlers_.end() ? nullptr : it->second.get();
}

CPTWaitingAreaSimData* CPTStopPedestrianSimDataHandlerImpl::GetWaitingAreaSimData(const CPedestrianArea& area) const {
  auto it = waitingAreas_.find(&area);
  return it == waitingAreas_.end() ? nullptr : it->second.get();
}

bool CPTStopPedestrianSimDataHandlerImpl::OnPedestrianArrivedAtWaitingArea(CPedestrianSimData& pedestrian,
                                                                            const CPedestrianArea& area) {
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

bool CPTStopPedestrianSimDataHandlerImpl::HasPassengerForLine(const CPTStop& stop, uint32_t line) const {
  if (!GetStopHandler(stop)) return false;
  for (CPedestrianArea* area : PTAreasOfStop(network_, stop, PedestrianAreaPTUsagePTWaiting))
    if (const CPTWaitingAreaSimData* record = GetWaitingAreaSimData(*area))
      if (record->HasPassengerForLine(line)) return true;
  return false;
}

double CPTStopPedestrianSimDataHandlerImpl::GetStopDwellValue(const IPTLineStop& lineStop) const {
  auto it = waitTimes_.find(&lineStop);
  if (it == waitTimes_.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second.second;
}

void CPTStopPedestrianSimDataHandlerImpl::DrawNextWaitTime(const IPTLineStop& lineStop) {
  auto it = waitTimes_.find(&lineStop);
  if (it == waitTimes_.end()) throw std::out_of_range("invalid map<K, T> key");
  if (const CTimeDistribution* distribution = lineStop.dwellTimeDistr.get())
    it->second.second = distribution->Sample(it->second.first);
}

}  // namespace zolvan::pedestrians
