/*
 * Declares the stored attributes of a signal head and answers the questions asked of one: which
 * lane it stands on, which signal groups it shows, and which vehicle or pedestrian types it
 * applies to. Link, controller and groups are looked up from the stored references and numbers at
 * each call, so the getters return null where these are unset. CheckConsistency reports such gaps
 * as pairs of attribute name and expected value.
 */
#include "platform/netmodel/signal_head.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_class.h"

namespace {
constexpr double kDefaultBlockSpeedKmh = 30.0;
constexpr double kFullCompliance = 1.0;
}  // namespace

// The table's defaults replace the header's initializers: lane goes from 0 to 1, blockSpeed from 0
// to 30 and complianceRate from 0 to 1.
CSignalHead::CSignalHead() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CSignalHead, "signalHead", "signalHeads") {
  using H = CSignalHead;
  t.Attr("no", &H::no, 0u).Key();
  t.Attr("name", &H::name, std::string());
  t.Ref("link", &H::link);
  t.Attr("lane", &H::lane, 1u);
  t.Attr("pos", &H::pos, 0.0, "m").Min(0.0);
  t.Ref("sc", &H::sc);
  t.Attr("sg", &H::sg, 0u);
  t.Attr("sg2", &H::sg2, 0u);
  t.Attr("type", &H::type, 0);
  t.Attr("isBlockSignal", &H::isBlockSignal, false);
  t.Attr("blockSpeed", &H::blockSpeed, kDefaultBlockSpeedKmh, "km/h").Min(0.0);
  t.Attr("complianceRate", &H::complianceRate, kFullCompliance).Min(0.0).Max(1.0);
  t.Attr("allVehTypes", &H::allVehTypes, true);
  t.List("vehClasses", &H::vehClasses);
  t.Attr("useForPeds", &H::useForPeds, false);
  t.Attr("allPedTypes", &H::allPedTypes, true);
  t.List("pedClasses", &H::pedClasses);
}

CLane* CSignalHead::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

CSignalGroup* CSignalHead::GetSignalGroup() const { return sc && sg ? sc->GetSignalGroup(sg) : nullptr; }

CSignalGroup* CSignalHead::GetSecondSignalGroup() const { return sc && sg2 ? sc->GetSignalGroup(sg2) : nullptr; }

// Does not look at useForPeds, so true alone does not mean that the head is used for pedestrians.
bool CSignalHead::GetPedestrianTypeIsAffected(const CPedestrianType* type) const {
  return IsPedestrianTypeInClasses(GetNetwork(), allPedTypes, pedClasses, type);
}

bool CSignalHead::GetVehicleTypeIsAffected(const CVehicleType* vehicleType) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, vehicleType);
}

std::vector<std::pair<std::string, std::string>> CSignalHead::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  CheckNumbersExist(*this, "pedClasses", pedClasses, kNetObjectTypePedestrianClass, problems);
  if (!sc && (sg || sg2)) problems.push_back({"sc", "a signal controller for the signal group"});
  // Stays silent without a controller or with group 0, because the checks around it report those
  // cases. With sc set, sg = 0 and an unknown sg2 = 5, the result is one problem under "sg" and
  // one under "sg2".
  auto checkGroup = [&](uint32_t g, const char* attr) {
    if (sc && g && !sc->GetSignalGroup(g))
      problems.push_back({attr, "a signal group of signal controller " + std::to_string(sc.key) + ", got " +
                                    std::to_string(g)});
  };
  if (sc && !sg) problems.push_back({"sg", "a signal group of signal controller " + std::to_string(sc.key)});
  checkGroup(sg, "sg");
  checkGroup(sg2, "sg2");
  return problems;
}
