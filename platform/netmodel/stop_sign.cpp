/*
 * Describes stop signs and their per-class dwell times to the attribute tables, finds a sign's
 * lane, signal group and dwell-time distribution, and checks its data. Lane and group are looked
 * up at each call from the stored reference and number, so no resolved pointer is cached here. The
 * consistency check gathers its findings in a list instead of stopping at the first.
 */
#include "platform/netmodel/stop_sign.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_class.h"

CVehClassDwellTime::CVehClassDwellTime() { GetAttrIF().ApplyDefaults(this); }

void CVehClassDwellTime::SetOwner(CStopSign* owner) {
  // The position is one past the current list length, so this must run before the entry joins the
  // list: with two entries present, the new one becomes number 3.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->vehClassDwellTimes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehClassDwellTime, "stopSignVehClass", "stopSignVehClasses") {
  t.Ref("vehClass", &CVehClassDwellTime::vehClass);
  t.Ref("timeDistr", &CVehClassDwellTime::timeDistr);
}

CStopSign::CStopSign() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CStopSign, "stopSign", "stopSigns") {
  t.Attr("no", &CStopSign::no, 0u).Key();
  t.Attr("name", &CStopSign::name, std::string());
  t.Ref("link", &CStopSign::link);
  t.Attr("lane", &CStopSign::lane, 1u);
  t.Attr("pos", &CStopSign::pos, 0.0, "m").Min(0.0);
  t.Ref("sc", &CStopSign::sc);
  t.Attr("sg", &CStopSign::sg, 0u);
  t.Attr("vehTypesRestricted", &CStopSign::vehTypesRestricted, false);
  t.Children("vehClassDwellTimes", "stopSignVehClass", &CStopSign::vehClassDwellTimes);
}

CLane* CStopSign::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

CSignalGroup* CStopSign::GetSignalGroup() const { return sc && sg ? sc->GetSignalGroup(sg) : nullptr; }

CTimeDistribution* CStopSign::GetDwellTimeDistributionForVehicleType(const CVehicleType* type) const {
  // The first matching class decides, even if its entry yields no distribution; later entries are
  // then not tried, so list order matters when classes overlap.
  for (const auto& e : vehClassDwellTimes)
    if (e->vehClass && e->vehClass->HasVehicleType(type)) return e->timeDistr.get();
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> CStopSign::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  if (sg && !sc) problems.push_back({"sc", "a signal controller for the signal group"});
  // Looks the group up only when both parts are set; a group without a controller was reported
  // above.
  if (sc && sg && !sc->GetSignalGroup(sg))
    problems.push_back({"sg", "a signal group of signal controller " + std::to_string(sc.key) + ", got " + std::to_string(sg)});
  for (const auto& e : vehClassDwellTimes)
    if (!e->vehClass.key || !e->timeDistr.key)
      problems.push_back({"vehClassDwellTimes", "a vehicle class and a time distribution for every dwell time"});
  return problems;
}
