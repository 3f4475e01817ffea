/*
 * Holds the stored form of parking lots and the rules computed from it: how many spaces a vehicle
 * takes, what a stay costs and which desired speed a departing vehicle gets. The speeds come from
 * a list of per-class entries owned by the lot, searched in list order. The consistency check
 * covers these entries first, then the lot's place on its link, and last the sizes that depend on
 * that link.
 */
#include "platform/netmodel/parking_lot.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/zone.h"

#include <cmath>

namespace {
constexpr double kSecondsPerHour = 3600.0;
// Lets rounding of stored lengths pass: a lot may overrun its link, or its spaces the lot, by up
// to 1 mm.
constexpr double kPositionToleranceM = 0.001;
}  // namespace

CParkingLotVehClassDesSpeed::CParkingLotVehClassDesSpeed() { GetAttrIF().ApplyDefaults(this); }

void CParkingLotVehClassDesSpeed::SetOwner(CParkingLot* owner) {
  // The number is the list's size plus one, which is right only while the entry is not yet in the
  // list: with two entries present, the new one becomes 3. The owner must not be null.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->vehClassDesSpeeds.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CParkingLotVehClassDesSpeed, "parkingLotVehClass", "parkingLotVehClasses") {
  t.Ref("vehClass", &CParkingLotVehClassDesSpeed::vehClass);
  t.Ref("desSpeedDistr", &CParkingLotVehClassDesSpeed::desSpeedDistr);
}

CParkingLot::CParkingLot() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CParkingLot, "parkingLot", "parkingLots") {
  using P = CParkingLot;
  t.Attr("no", &P::no, 0u).Key();
  t.Attr("name", &P::name, std::string());
  t.Enum("type", &P::type, ParkingLotTypeRealParkingSpace,
         {{1, "zoneConnector"}, {2, "abstractParkingLot"}, {3, "realParkingSpaces"}});
  t.Ref("link", &P::link);
  t.Attr("lane", &P::lane, 1u);
  t.Attr("pos", &P::pos, 0.0, "m").Min(0.0);
  t.Attr("length", &P::length, 0.0, "m").Min(0.0);
  t.Attr("spaceLen", &P::spaceLen, 6.0, "m").Min(0.0, true);
  t.Attr("capacity", &P::capacity, 0u);
  t.Ref("zone", &P::zone);
  t.Attr("group", &P::group, 0u);
  t.Attr("relFlow", &P::relFlow, 0.0).Min(0.0);
  t.Attr("initOcc", &P::initOcc, 0u);
  t.Ref("initOccVehComp", &P::initOccVehComp);
  t.Attr("openFrom", &P::openFrom, 0, "s");
  t.Attr("openUntil", &P::openUntil, 99999, "s");
  t.Attr("maxParkDur", &P::maxParkDur, 99999, "s");
  t.Attr("attraction", &P::attraction, 0.0);
  t.Attr("parkFeeFixed", &P::parkFeeFixed, 0.0);
  t.Attr("parkFeePerHour", &P::parkFeePerHour, 0.0);
  t.Ref("manoeuvreTimeDistr", &P::manoeuvreTimeDistr);
  t.Attr("decisionDist", &P::decisionDist, 50.0, "m").Min(0.0);
  t.Children("vehClassDesSpeeds", "parkingLotVehClass", &P::vehClassDesSpeeds);
}

CLane* CParkingLot::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

uint32_t CParkingLot::GetNeededSpaces(double vehicleLength) const {
  // A space length of zero or less gives 1 and never reaches the division. With 6 m spaces a 6 m
  // vehicle needs 1 space, a 7.5 m one 2 and a 12.1 m one 3.
  if (spaceLen <= 0.0 || vehicleLength <= spaceLen) return 1;
  return static_cast<uint32_t>(std::ceil(vehicleLength / spaceLen));
}

double CParkingLot::GetParkingCost(double seconds) const {
  // Time is charged in proportion, not by started hours: with a fixed fee of 2 and 3 per hour,
  // 1800 s cost 3.5.
  return parkFeeFixed + parkFeePerHour * seconds / kSecondsPerHour;
}

CDesSpeedDistribution* CParkingLot::GetDesSpeedDistrForVehicleType(const CVehicleType* type) const {
  for (const auto& e : vehClassDesSpeeds)
    if (e->vehClass && e->vehClass->HasVehicleType(type)) return e->desSpeedDistr.get();
  return nullptr;
}

CParkingLotVehClassDesSpeed& CParkingLot::AddVehClassDesSpeed(CVehicleClass* vehicleClass,
                                                              CDesSpeedDistribution* distribution) {
  auto e = std::make_unique<CParkingLotVehClassDesSpeed>();
  e->vehClass.Set(vehicleClass);
  e->desSpeedDistr.Set(distribution);
  vehClassDesSpeeds.push_back(std::move(e));
  // The reference is to the heap object, so it stays valid when the list grows, until the entry is
  // removed.
  return *vehClassDesSpeeds.back();
}

std::vector<std::pair<std::string, std::string>> CParkingLot::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  for (const auto& e : vehClassDesSpeeds) {
    if (!e->vehClass.key) problems.push_back({"vehClass", "a vehicle class for every desired speed of a lot"});
    if (!e->desSpeedDistr.key)
      problems.push_back({"desSpeedDistr", "a desired-speed distribution for every desired speed of a lot"});
  }
  // The link is dereferenced below, so the size checks run only if the lane position check added
  // no problem. Problems of the entries above do not stop them.
  const std::size_t before = problems.size();
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  if (problems.size() != before) return problems;
  if (pos + length > link->GetLength() + kPositionToleranceM)
    problems.push_back({"length", "a lot that ends on link " + std::to_string(link.key) + " (length " +
                                      AttrText::FormatDouble(link->GetLength()) + " m), got " +
                                      AttrText::FormatDouble(pos + length)});
  // Applies to real spaces only. In a 30 m lot, 5 spaces of 6 m fit exactly, while 6 need 36 m and
  // are reported.
  if (type == ParkingLotTypeRealParkingSpace && capacity * spaceLen > length + kPositionToleranceM)
    problems.push_back({"capacity", "real spaces that fit into the lot's length " + AttrText::FormatDouble(length) +
                                        " m, got " + std::to_string(capacity) + " x " +
                                        AttrText::FormatDouble(spaceLen) + " m"});
  return problems;
}
