/*
 * Implements desired-speed decisions and reduced speed areas, which share one pattern: a place on
 * a lane, a time window and an ordered list of entries per vehicle class. An entry is made by the
 * Add method of its object, which numbers it, fills it and takes ownership. Lookups walk the list
 * in order and stop at the first entry whose class contains the vehicle type, so the order of
 * entries decides between overlapping classes. The consistency checks cover the lane position and
 * the references of the entries.
 */
#include "platform/netmodel/speed_objects.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"

namespace {
// A finite number that stands for no end: 99999 s is about 27.8 hours of simulation time.
constexpr double kAlwaysUntilS = 99999.0;
constexpr double kDefaultAreaLengthM = 10.0;
constexpr double kDefaultReductionDecelMps2 = 2.0;

// Shared by both entry types, which need only the members vehClass and desSpeedDistr. It tests the
// stored key, where 0 means unset, and not whether the key leads to an object. Each incomplete
// entry adds its own problems, so one lacking both references adds two.
template <class Entry>
void checkEntries(const std::vector<std::unique_ptr<Entry>>& entries, const char* element,
                  std::vector<std::pair<std::string, std::string>>& problems) {
  for (const auto& e : entries) {
    // Appended rather than joined with +: gcc 12 warns falsely about the
    // temporary string that + builds.
    if (!e->vehClass.key) {
      std::string text = "a vehicle class for every ";
      problems.emplace_back("vehClass", text.append(element));
    }
    if (!e->desSpeedDistr.key) {
      std::string text = "a desired-speed distribution for every ";
      problems.emplace_back("desSpeedDistr", text.append(element));
    }
  }
}
}  // namespace

CVehClassDesSpeed::CVehClassDesSpeed() { GetAttrIF().ApplyDefaults(this); }

void CVehClassDesSpeed::SetOwner(CDesSpeedDecision* owner) {
  // The number is the list size plus one, so this must run before the entry is appended: with two
  // entries present the new one gets 3, but called after the append it would get 4.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->vehClassDesSpeeds.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehClassDesSpeed, "desSpeedDecisionVehClass", "desSpeedDecisionVehClasses") {
  t.Ref("vehClass", &CVehClassDesSpeed::vehClass);
  t.Ref("desSpeedDistr", &CVehClassDesSpeed::desSpeedDistr);
}

CDesSpeedDecision::CDesSpeedDecision() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDesSpeedDecision, "desSpeedDecision", "desSpeedDecisions") {
  using D = CDesSpeedDecision;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("lane", &D::lane, 1u);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("timeFrom", &D::timeFrom, 0.0, "s").Min(0.0);
  t.Attr("timeTo", &D::timeTo, kAlwaysUntilS, "s").Min(0.0);
  // The element name has to match the one in the CVehClassDesSpeed table above.
  t.Children("vehClassDesSpeeds", "desSpeedDecisionVehClass", &D::vehClassDesSpeeds);
}

CLane* CDesSpeedDecision::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

// The time window is not tested here; IsActiveAt answers that separately. The first matching entry
// ends the search even if its distribution is unset, in which case the result is null and later
// entries are not tried.
CDesSpeedDistribution* CDesSpeedDecision::GetDesSpeedDistrForVehicleType(const CVehicleType* type) const {
  for (const auto& e : vehClassDesSpeeds)
    if (e->vehClass && e->vehClass->HasVehicleType(type)) return e->desSpeedDistr.get();
  return nullptr;
}

CVehClassDesSpeed& CDesSpeedDecision::AddVehClassDesSpeed(CVehicleClass* vehicleClass,
                                                          CDesSpeedDistribution* distribution) {
  auto e = std::make_unique<CVehClassDesSpeed>();
  e->SetOwner(this);
  e->vehClass.Set(vehicleClass);
  e->desSpeedDistr.Set(distribution);
  vehClassDesSpeeds.push_back(std::move(e));
  // The vector holds pointers, so this reference stays valid when later additions make the vector
  // grow. It ends with the entry itself.
  return *vehClassDesSpeeds.back();
}

std::vector<std::pair<std::string, std::string>> CDesSpeedDecision::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  checkEntries(vehClassDesSpeeds, "desired-speed decision entry", problems);
  return problems;
}

CVehClassSpeedReduction::CVehClassSpeedReduction() { GetAttrIF().ApplyDefaults(this); }

void CVehClassSpeedReduction::SetOwner(CReducedSpeedArea* owner) {
  // As with the decision entries, the number counts the entries already in the list, so the owner
  // is set before the append.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->vehClassSpeedReductions.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehClassSpeedReduction, "reducedSpeedAreaVehClass", "reducedSpeedAreaVehClasses") {
  t.Ref("vehClass", &CVehClassSpeedReduction::vehClass);
  t.Ref("desSpeedDistr", &CVehClassSpeedReduction::desSpeedDistr);
  t.Attr("decel", &CVehClassSpeedReduction::decel, kDefaultReductionDecelMps2, "m/s2").Min(0.0, true);
}

CLane* CReducedSpeedAreaBase::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

// The returned entry still belongs to the area, so the pointer must not outlive it.
const CVehClassSpeedReduction* CReducedSpeedAreaBase::GetVehClassSpeedReductionForVehicleType(
    const CVehicleType* type) const {
  for (const auto& e : vehClassSpeedReductions)
    if (e->vehClass && e->vehClass->HasVehicleType(type)) return e.get();
  return nullptr;
}

bool CReducedSpeedAreaBase::GetVehicleTypeIsAffected(const CVehicleType* type, double t) const {
  // Both ends of the window count: with timeFrom 0 and timeTo 3600, t = 3600 is still affected and
  // t = 3600.5 is not. The time is tested first, which spares the class search outside the window.
  return t >= timeFrom && t <= timeTo && GetVehClassSpeedReductionForVehicleType(type) != nullptr;
}

// The base class leaves length and timeTo at 0; the defaults of 10 m and 99999 s arrive only with
// this constructor.
CReducedSpeedArea::CReducedSpeedArea() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CReducedSpeedArea, "reducedSpeedArea", "reducedSpeedAreas") {
  using A = CReducedSpeedArea;
  t.Attr("no", &A::no, 0u).Key();
  t.Attr("name", &A::name, std::string());
  t.Ref("link", &A::link);
  t.Attr("lane", &A::lane, 1u);
  t.Attr("pos", &A::pos, 0.0, "m").Min(0.0);
  t.Attr("length", &A::length, kDefaultAreaLengthM, "m").Min(0.0, true);
  t.Attr("timeFrom", &A::timeFrom, 0.0, "s").Min(0.0);
  t.Attr("timeTo", &A::timeTo, kAlwaysUntilS, "s").Min(0.0);
  t.Children("vehClassSpeedReductions", "reducedSpeedAreaVehClass", &A::vehClassSpeedReductions);
}

CVehClassSpeedReduction& CReducedSpeedArea::AddVehClassSpeedReduction(CVehicleClass* vehicleClass,
                                                                      CDesSpeedDistribution* distribution,
                                                                      double decelMps2) {
  auto e = std::make_unique<CVehClassSpeedReduction>();
  e->SetOwner(this);
  e->vehClass.Set(vehicleClass);
  e->desSpeedDistr.Set(distribution);
  // Replaces the 2.0 m/s2 that the entry's constructor filled in from its table.
  e->decel = decelMps2;
  vehClassSpeedReductions.push_back(std::move(e));
  return *vehClassSpeedReductions.back();
}

std::vector<std::pair<std::string, std::string>> CReducedSpeedArea::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  checkEntries(vehClassSpeedReductions, "speed reduction", problems);
  return problems;
}
