#include "platform/netmodel/time_interval.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

#include <limits>

CTimeInterval::CTimeInterval() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CTimeInterval, "timeInterval", "timeIntervals") {
  t.Attr("start", &CTimeInterval::start, 0.0, "s").Min(0.0);
}

void CTimeInterval::SetOwner(CTimeIntervalSet* set) {
  set_ = set;
  number_ = static_cast<uint32_t>(set->timeInts.size() + 1);
}

double CTimeInterval::GetEffectiveEnd() const {
  if (set_) {
    if (const CTimeInterval* next = set_->GetTimeInterval(number_ + 1)) return next->start;
    if (const CNetworkBase* net = set_->GetNetwork()) return net->GetSimulation().simPeriod;
  }
  return std::numeric_limits<double>::infinity();
}

CTimeIntervalSet::CTimeIntervalSet() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CTimeIntervalSet, "timeIntervalSet", "timeIntervalSets") {
  t.Attr("no", &CTimeIntervalSet::no, 0u).Key();
  t.Attr("name", &CTimeIntervalSet::name, std::string());
  t.Children("timeInts", "timeInterval", &CTimeIntervalSet::timeInts);
}

CTimeInterval* CTimeIntervalSet::GetTimeIntervalForTimeStepEnd(double t) const {
  if (timeInts.empty()) return nullptr;
  if (t == timeInts.front()->start) return timeInts.front().get();
  CTimeInterval* found = nullptr;
  for (const auto& i : timeInts) {
    if (i->start < t)
      found = i.get();
    else
      break;
  }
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
  for (std::size_t i = 1; i < starts.size(); ++i)
    if (starts[i] <= starts[i - 1]) return false;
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
  if (timeInts.empty()) return {{"timeInts", "at least one time interval"}};
  if (timeInts.front()->start != 0.0)
    return {{"timeInts", "a first interval that starts at 0, got " + AttrText::FormatDouble(timeInts.front()->start)}};
  for (std::size_t i = 1; i < timeInts.size(); ++i)
    if (!(timeInts[i]->start > timeInts[i - 1]->start))
      return {{"timeInts", "rising interval starts, interval " + std::to_string(i + 1) + " does not rise"}};
  return {};
}

CTimeInterval* CTimeIntervalSetManager::GetTimeIntervalForTimeStepEnd(uint32_t setNo, double t) const {
  const CTimeIntervalSet* set = GetNoThrow(setNo);
  return set ? set->GetTimeIntervalForTimeStepEnd(t) : nullptr;
}

CTimeIntervalSet& CTimeIntervalSetManager::GetOrInsert(uint32_t setNo) {
  if (CTimeIntervalSet* set = GetNoThrow(setNo)) return *set;
  auto created = New(setNo);
  CTimeIntervalSet& set = *created;
  Insert(std::move(created));
  return set;
}
