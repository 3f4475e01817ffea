/*
 * Stores the traffic volumes of a vehicle input per time interval and answers queries for volume,
 * volume type and composition. Each query turns the interval into its number and searches the
 * entries for it, so entries may stand in any order and intervals may lack one. The interval
 * numbers refer to the time-interval set for vehicle inputs, against which the consistency check
 * compares them.
 */
#include "platform/netmodel/vehicle_input.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_composition.h"

#include <set>

CVehicleInputVolume::CVehicleInputVolume() { GetAttrIF().ApplyDefaults(this); }

void CVehicleInputVolume::SetOwner(CVehicleInput* owner) {
  // An entry's position in the list is separate from timeInt, the interval it applies to; lookups
  // use timeInt.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->timeIntVehVols.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleInputVolume, "timeIntVehVol", "timeIntVehVols") {
  t.Attr("timeInt", &CVehicleInputVolume::timeInt, 1u).Min(1.0);
  t.Attr("volume", &CVehicleInputVolume::volume, 0.0, "veh/h").Min(0.0);
  t.Enum("volType", &CVehicleInputVolume::volType, InputVolumeTypeStochastic, {{1, "exact"}, {2, "stochastic"}});
  t.Ref("vehComp", &CVehicleInputVolume::vehComp);
}

const CVehicleInputVolume* CVehicleInputBase::GetVolumeEntry(uint32_t intervalNumber) const {
  // The first entry for an interval wins, so a second one for the same interval would have no
  // effect; CheckConsistency reports such duplicates.
  for (const auto& v : timeIntVehVols)
    if (v->timeInt == intervalNumber) return v.get();
  return nullptr;
}

bool CVehicleInputBase::HasVolume(const CTimeInterval& interval) const {
  return GetVolumeEntry(interval.GetNumber()) != nullptr;
}

double CVehicleInputBase::GetVolume(const CTimeInterval& interval) const {
  const CVehicleInputVolume* v = GetVolumeEntry(interval.GetNumber());
  // A missing entry reads as 0 veh/h, just like an entry with volume 0; HasVolume tells the two
  // apart.
  return v ? v->volume : 0.0;
}

InputVolumeType CVehicleInputBase::GetVolumeType(const CTimeInterval& interval) const {
  const CVehicleInputVolume* v = GetVolumeEntry(interval.GetNumber());
  // The fallback is the same as the default of the volType attribute.
  return v ? v->volType : InputVolumeTypeStochastic;
}

CVehicleComposition* CVehicleInputBase::GetVehicleComposition(const CTimeInterval& interval) const {
  const CVehicleInputVolume* v = GetVolumeEntry(interval.GetNumber());
  return v ? v->vehComp.get() : nullptr;
}

CVehicleInput::CVehicleInput() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleInput, "vehicleInput", "vehicleInputs") {
  t.Attr("no", &CVehicleInput::no, 0u).Key();
  t.Attr("name", &CVehicleInput::name, std::string());
  t.Ref("link", &CVehicleInput::link);
  t.Children("timeIntVehVols", "timeIntVehVol", &CVehicleInput::timeIntVehVols);
}

CVehicleInputVolume& CVehicleInput::AddVolume(uint32_t intervalNumber, double vehPerHour, InputVolumeType type,
                                              CVehicleComposition* composition) {
  auto v = std::make_unique<CVehicleInputVolume>();
  // Has to precede the push_back below, because the position is taken from the current list
  // length.
  v->SetOwner(this);
  v->timeInt = intervalNumber;
  v->volume = vehPerHour;
  v->volType = type;
  v->vehComp.Set(composition);
  timeIntVehVols.push_back(std::move(v));
  return *timeIntVehVols.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleInput::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // The key is tested first, since the connector test goes through the reference and needs a link
  // to be set.
  if (!link.key) problems.push_back({"link", "the link where vehicles enter"});
  else if (link->IsConnector()) problems.push_back({"link", "a link, not a connector, got " + std::to_string(link.key)});
  // Without set 1 the whole period is one interval.
  const CNetworkBase* net = GetNetwork();
  const CTimeIntervalSet* set =
      net ? net->GetManager<CTimeIntervalSet>().GetNoThrow(TimeIntervalSetNoVehicleInput) : nullptr;
  // Without the set only interval 1 is valid; a set that exists but is empty gives 0, so every
  // volume is then out of range.
  const std::size_t intervals = set ? set->GetNumIntervals() : 1;
  // Holds the valid interval numbers met so far. With three intervals and entries for 1, 2, 2 and
  // 5, the second 2 is reported as a duplicate and 5 as out of range.
  std::set<uint32_t> seen;
  for (const auto& v : timeIntVehVols) {
    if (v->timeInt < 1 || v->timeInt > intervals)
      problems.push_back({"timeInt", "an interval of time-interval set 1 (1 to " + std::to_string(intervals) + "), got " +
                                         std::to_string(v->timeInt)});
    else if (!seen.insert(v->timeInt).second)
      problems.push_back({"timeInt", "one volume per interval, interval " + std::to_string(v->timeInt) + " twice"});
    // Checked apart from the interval, so one entry can yield two problems.
    if (!v->vehComp.key) problems.push_back({"vehComp", "a vehicle composition for every volume"});
  }
  return problems;
}
