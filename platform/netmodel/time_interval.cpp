/*
 * Finds the interval of a set that a simulation time falls into, and builds and checks the sets.
 * An interval stores only its start; its end is derived from its successor or from the simulation
 * period, so moving one start also moves the end of the interval before it. The lookups stop at
 * the first start that is too late and therefore rely on starts in rising order, which the
 * interval checks enforce between neighbours.
 */
#include "platform/netmodel/time_interval.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

#include <limits>

CTimeInterval::CTimeInterval() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CTimeInterval, "timeInterval", "timeIntervals") {
  t.Attr("start", &CTimeInterval::start, 0.0, "s").Min(0.0);
}

void CTimeInterval::SetOwner(CTimeIntervalSet* set) { SetOwnerAt(set, static_cast<uint32_t>(set->timeInts.size() + 1)); }

double CTimeInterval::GetEffectiveEnd() const {
  if (const CTimeIntervalSet* set = GetOwner()) {
    // Numbers count from 1, so interval 2 of a set starting at 0, 900 and 1800 ends at 1800. The
    // last one finds no successor and takes the simulation period; without an owner or a network
    // the end is infinite.
    if (const CTimeInterval* next = set->GetTimeInterval(GetNumber() + 1)) return next->start;
    if (const CNetworkBase* net = set->GetNetwork()) return net->GetSimulation().simPeriod;
  }
  return std::numeric_limits<double>::infinity();
}

std::vector<std::pair<std::string, std::string>> CTimeInterval::CheckConsistency() const {
  const CTimeIntervalSet* set = GetOwner();
  if (!set) return {};
  const uint32_t number = GetNumber();
  if (number == 1) {
    if (start != 0.0) return {{"start", "0 for the first interval of a set, got " + AttrText::FormatDouble(start)}};
  } else if (const CTimeInterval* before = set->GetTimeInterval(number - 1); before && !(start > before->start)) {
    return {{"start", "a start after the one of interval " + std::to_string(number - 1) + " (" +
                          AttrText::FormatDouble(before->start) + " s), got " + AttrText::FormatDouble(start)}};
  }
  if (const CTimeInterval* after = set->GetTimeInterval(number + 1); after && !(start < after->start))
    return {{"start", "a start before the one of interval " + std::to_string(number + 1) + " (" +
                          AttrText::FormatDouble(after->start) + " s), got " + AttrText::FormatDouble(start)}};
  return {};
}

CTimeIntervalSet::CTimeIntervalSet() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CTimeIntervalSet, "timeIntervalSet", "timeIntervalSets") {
  t.Attr("no", &CTimeIntervalSet::no, 0u).Key();
  t.Attr("name", &CTimeIntervalSet::name, std::string());
  t.Children("timeInts", "timeInterval", &CTimeIntervalSet::timeInts);
}

CTimeInterval* CTimeIntervalSet::GetTimeIntervalForTimeStepEnd(double t) const {
  if (timeInts.empty()) return nullptr;
  // The loop below takes only starts strictly before t, so a step ending exactly at the first
  // start would otherwise find nothing.
  if (t == timeInts.front()->start) return timeInts.front().get();
  CTimeInterval* found = nullptr;
  for (const auto& i : timeInts) {
    // A step end on a boundary belongs to the interval that is finishing: with starts 0 and 900, t
    // = 900 gives the first interval here, but the second in GetTimeIntervalForTime.
    if (i->start < t)
      found = i.get();
    else
      break;
  }
  // Only the last interval can fail this, because the loop stops at a successor whose start is not
  // before t. With a period of 3600 s, t = 3600 is still inside.
  if (found && t > found->GetEffectiveEnd()) return nullptr;
  return found;
}

CTimeInterval* CTimeIntervalSet::GetTimeIntervalForTime(double t) const {
  CTimeInterval* found = nullptr;
  for (const auto& i : timeInts) {
    if (i->start > t) break;
    found = i.get();
  }
  return found;
}

bool CTimeIntervalSet::CreateTimeIntervalsFromVector(const std::vector<int32_t>& starts) {
  if (starts.empty() || starts.front() != 0) return false;
  // All starts are checked before anything is changed, so a rejected vector leaves the set as it
  // was.
  for (std::size_t i = 1; i < starts.size(); ++i)
    if (starts[i] <= starts[i - 1]) return false;
  for (auto& interval : timeInts) replaced_.push_back(std::move(interval));
  // Must come before the additions: AddInterval numbers by list length, and the list still holds
  // emptied pointers that would shift the numbers.
  timeInts.clear();
  for (int32_t start : starts) AddInterval(start);
  return true;
}

CTimeInterval& CTimeIntervalSet::AddInterval(double startS) {
  auto i = std::make_unique<CTimeInterval>();
  i->SetOwner(this);
  i->start = startS;
  timeInts.push_back(std::move(i));
  return *timeInts.back();
}

std::vector<std::pair<std::string, std::string>> CTimeIntervalSet::CheckConsistency() const {
  // Each interval checks its start against its neighbours.
  if (timeInts.empty()) return {{"timeInts", "at least one time interval"}};
  return {};
}

CTimeInterval* CTimeIntervalSetManager::GetTimeIntervalForTimeStepEnd(uint32_t setNo, double t) const {
  const CTimeIntervalSet* set = GetNoThrow(setNo);
  return set ? set->GetTimeIntervalForTimeStepEnd(t) : nullptr;
}

CTimeIntervalSet& CTimeIntervalSetManager::GetOrInsert(uint32_t setNo) {
  if (CTimeIntervalSet* set = GetNoThrow(setNo)) return *set;
  auto created = New(setNo);
  // Taken before the move, after which created can no longer be used to reach the set.
  CTimeIntervalSet& set = *created;
  Insert(std::move(created));
  return set;
}
