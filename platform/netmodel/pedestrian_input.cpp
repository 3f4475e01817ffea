/*
 * Answers, for a time interval, how many pedestrians an input sends, how the volume is meant and
 * which composition it uses. The three getters share one lookup that follows continued entries
 * back to the entry whose values apply, so volume, type and composition come from the same entry.
 * Entries are found by interval number, not by their place in the list, and the consistency check
 * makes sure that these numbers exist and do not repeat.
 */
#include "platform/netmodel/pedestrian_input.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/time_interval.h"

#include <set>

CPedestrianInputVolume::CPedestrianInputVolume() { GetAttrIF().ApplyDefaults(this); }

// Must run before the entry is appended, since the position is taken from the current size plus
// one.
void CPedestrianInputVolume::SetOwner(CPedestrianInput* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->timeIntVols.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianInputVolume, "timeIntPedVol", "timeIntPedVols") {
  t.Attr("timeInt", &CPedestrianInputVolume::timeInt, 1u).Min(1.0);
  // A million an hour is far beyond any walkway; larger values are typing
  // errors that would only fill the pending count.
  t.Attr("volume", &CPedestrianInputVolume::volume, 0.0, "ped/h").Min(0.0).Max(1e6);
  t.Enum("volType", &CPedestrianInputVolume::volType, InputVolumeTypeStochastic, {{1, "exact"}, {2, "stochastic"}});
  t.Ref("pedComp", &CPedestrianInputVolume::pedComp);
  t.Attr("cont", &CPedestrianInputVolume::cont, false);
}

CPedestrianInput::CPedestrianInput() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianInput, "pedestrianInput", "pedestrianInputs") {
  t.Attr("no", &CPedestrianInput::no, 0u).Key();
  t.Attr("name", &CPedestrianInput::name, std::string());
  t.Ref("area", &CPedestrianInput::area);
  t.Children("timeIntPedVols", "timeIntPedVol", &CPedestrianInput::timeIntVols);
}

// Entries need not be sorted, hence the search through the list. With a repeated interval number
// the first entry wins.
const CPedestrianInputVolume* CPedestrianInput::GetVolumeEntry(uint32_t intervalNumber) const {
  for (const auto& v : timeIntVols)
    if (v->timeInt == intervalNumber) return v.get();
  return nullptr;
}

// Example: interval 1 has 600 ped/h, 2 and 3 are continued. A query for 3 steps to 2 and then to 1
// and returns the entry with 600. If interval 2 had no entry, the walk would end there with null
// instead of skipping the gap.
const CPedestrianInputVolume* CPedestrianInput::GetEffectiveVolumeEntry(uint32_t intervalNumber) const {
  const CPedestrianInputVolume* v = GetVolumeEntry(intervalNumber);
  // Interval numbers count from 1; the walk back ends at the first.
  for (uint32_t n = intervalNumber; v && v->cont && n > 1;) v = GetVolumeEntry(--n);
  // An entry that is still continued here is that of the first interval, which has nothing before
  // it to continue.
  return v && v->cont ? nullptr : v;
}

bool CPedestrianInput::HasContinuedVolume() const {
  for (const auto& v : timeIntVols)
    if (v->cont) return true;
  return false;
}

// Looks at the interval's own entry only, so a continued entry counts even when the walk back
// finds no volume for it.
bool CPedestrianInput::HasVolume(const CTimeInterval& interval) const {
  return GetVolumeEntry(interval.GetNumber()) != nullptr;
}

// No effective entry means a volume of 0. A continued entry's own volume is ignored.
double CPedestrianInput::GetVolume(const CTimeInterval& interval) const {
  const CPedestrianInputVolume* v = GetEffectiveVolumeEntry(interval.GetNumber());
  return v ? v->volume : 0.0;
}

InputVolumeType CPedestrianInput::GetVolumeType(const CTimeInterval& interval) const {
  const CPedestrianInputVolume* v = GetEffectiveVolumeEntry(interval.GetNumber());
  return v ? v->volType : InputVolumeTypeStochastic;
}

CPedestrianComposition* CPedestrianInput::GetPedestrianComposition(const CTimeInterval& interval) const {
  const CPedestrianInputVolume* v = GetEffectiveVolumeEntry(interval.GetNumber());
  return v ? v->pedComp.get() : nullptr;
}

CPedestrianInputVolume& CPedestrianInput::AddVolume(uint32_t intervalNumber, double perHour, InputVolumeType type,
                                                    CPedestrianComposition* composition) {
  auto v = std::make_unique<CPedestrianInputVolume>();
  v->SetOwner(this);
  v->timeInt = intervalNumber;
  v->volume = perHour;
  v->volType = type;
  v->pedComp.Set(composition);
  // The vector takes over the pointer, so the new entry is reached through back() from here on;
  // its address does not change as the vector grows.
  timeIntVols.push_back(std::move(v));
  return *timeIntVols.back();
}

std::string CPedestrianInput::GetDisplayText() const {
  std::string text = "Pedestrian input " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

std::vector<std::pair<std::string, std::string>> CPedestrianInput::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!area.key) problems.push_back({"area", "the pedestrian area where pedestrians enter"});
  const CNetworkBase* net = GetNetwork();
  // An input outside a network is treated like a network without the interval set.
  const CTimeIntervalSet* set =
      net ? net->GetManager<CTimeIntervalSet>().GetNoThrow(TimeIntervalSetNoPedestrianInput) : nullptr;
  // Without the set no interval number can be judged, so the check ends with this one problem. An
  // input without volumes passes, as it needs no intervals.
  if (!set && !timeIntVols.empty()) {
    problems.push_back({"timeIntPedVols", "time-interval set 5 in the network for the volumes"});
    return problems;
  }
  const std::size_t intervals = set ? set->GetNumIntervals() : 0;
  std::set<uint32_t> seen;
  for (const auto& v : timeIntVols) {
    // With four intervals, an entry for interval 5 is reported as "1 to 4, got 5". Such numbers do
    // not enter seen, so they are not reported as repeated as well.
    if (v->timeInt < 1 || v->timeInt > intervals)
      problems.push_back({"timeInt", "an interval of time-interval set 5 (1 to " + std::to_string(intervals) +
                                         "), got " + std::to_string(v->timeInt)});
    else if (!seen.insert(v->timeInt).second)
      problems.push_back({"timeInt", "one volume per interval, interval " + std::to_string(v->timeInt) + " twice"});
    // A continued entry takes its composition from the entry it continues and needs none of its
    // own.
    if (!v->cont && !v->pedComp.key) problems.push_back({"pedComp", "a pedestrian composition for every volume"});
  }
  return problems;
}
