/*
 * Defines a detector's attributes and defaults, answers which vehicle and pedestrian types it
 * reacts to, and checks its place and references. Link and controller are held as key references
 * that may not resolve, so code using them tests them first.
 */
#include "platform/netmodel/detector.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_class.h"

namespace {
constexpr double kDefaultDetectorLengthM = 5.0;
// Slack in metres for the end-of-link test, so that rounding in position plus length does not
// reject a detector ending exactly at the link's end.
constexpr double kPositionToleranceM = 0.001;
constexpr double kDefaultPedestrianMaxSpeedKmh = 5.0;
}

// The table's defaults replace the header's initial values: a new detector gets lane 1 and length
// 5 m, not 0.
CDetector::CDetector() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDetector, "detector", "detectors") {
  using D = CDetector;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("lane", &D::lane, 1u);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("length", &D::length, kDefaultDetectorLengthM, "m").Min(0.0);
  t.Ref("sc", &D::sc);
  t.Attr("portNo", &D::portNo, 0u);
  t.Attr("type", &D::type, 0);
  t.List("ptLines", &D::ptLines);
  t.Attr("ptStop", &D::ptStop, 0u);
  t.Attr("ptStopLead", &D::ptStopLead, 0.0, "s").Min(0.0);
  t.Attr("detectPeds", &D::detectPeds, false);
  t.Attr("allVehTypes", &D::allVehTypes, true);
  t.List("vehClasses", &D::vehClasses);
  t.Attr("allPedTypes", &D::allPedTypes, true);
  t.List("pedClasses", &D::pedClasses);
  t.Attr("pedMaxSpeed", &D::pedMaxSpeed, kDefaultPedestrianMaxSpeedKmh, "km/h").Min(0.0).Max(1000.0);
  t.Attr("soundFile", &D::soundFile, std::string());
}

bool CDetector::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

bool CDetector::GetPedestrianTypeIsAffected(const CPedestrianType* type) const {
  return IsPedestrianTypeInClasses(GetNetwork(), allPedTypes, pedClasses, type);
}

// Null when the link reference does not resolve.
CLane* CDetector::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

std::vector<std::pair<std::string, std::string>> CDetector::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  // On a 100 m link, position 95 with length 5 passes, while length 5.01 ends at 100.01, beyond
  // 100.001, and is reported. An unresolved link has no length to compare with, so the test is
  // left out.
  if (link && pos + length > link->GetLength() + kPositionToleranceM)
    problems.push_back({"length", "a detector that ends on link " + std::to_string(link.key)});
  CheckNumbersExist(*this, "pedClasses", pedClasses, kNetObjectTypePedestrianClass, problems);
  if (!sc) problems.push_back({"sc", "the signal controller the detector reports to"});
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  return problems;
}
