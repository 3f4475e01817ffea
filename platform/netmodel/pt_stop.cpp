/*
 * Binds the attributes of stops and their boarding volumes to table entries, and answers where a
 * vehicle must stand and which lines a volume feeds. A stop covers the stretch from pos to pos +
 * length on one lane, and its check tests both ends against the link. Volumes name their lines by
 * number, so that list is checked against the network.
 */
#include "platform/netmodel/pt_stop.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/reference_checks.h"

#include <algorithm>

namespace {
constexpr double kShareInsideStop = 0.5;  // of the vehicle (or shorter stop) that must lie within the stop
}

CBoardingVolume::CBoardingVolume() { GetAttrIF().ApplyDefaults(this); }

void CBoardingVolume::SetOwner(CPTStop* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->boardingVolumes.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CBoardingVolume, "boardingVolume", "boardingVolumes") {
  t.Attr("volume", &CBoardingVolume::volume, 0.0, "1/h").Min(0.0);
  t.Attr("timeFrom", &CBoardingVolume::timeFrom, 0u, "s");
  t.Attr("timeTo", &CBoardingVolume::timeTo, 3600u, "s");
  t.Attr("allPTLines", &CBoardingVolume::allPTLines, true);
  t.List("ptLines", &CBoardingVolume::ptLines);
}

bool CBoardingVolume::IsActiveForPTLine(const CPTLine* line) const {
  if (!line) return false;
  // The list is consulted only when the volume is not for all lines. The time range plays no part
  // in this answer, so a caller has to look at it separately.
  return allPTLines || std::find(ptLines.begin(), ptLines.end(), line->GetNo()) != ptLines.end();
}

std::vector<std::pair<std::string, std::string>> CBoardingVolume::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Equal times pass, so a range of no duration is accepted.
  if (timeTo < timeFrom)
    problems.push_back({"timeTo", "an end at or after the start " + std::to_string(timeFrom) + ", got " +
                                      std::to_string(timeTo)});
  if (!allPTLines) CheckNumbersExist(*this, "ptLines", ptLines, kNetObjectTypePTLine, problems);
  return problems;
}

CPTStop::CPTStop() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPTStop, "ptStop", "ptStops") {
  t.Attr("no", &CPTStop::no, 0u).Key();
  t.Attr("name", &CPTStop::name, std::string());
  t.Ref("link", &CPTStop::link);
  t.Attr("lane", &CPTStop::lane, 1u).Min(1.0);
  t.Attr("pos", &CPTStop::pos, 0.0, "m").Min(0.0);
  t.Attr("length", &CPTStop::length, 20.0, "m").Min(0.0, true);
  t.Children("boardingVolumes", "boardingVolume", &CPTStop::boardingVolumes);
  t.List("pedAreas", &CPTStop::pedAreas);
}

CLane* CPTStop::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

// For a stop at 100 m with a length of 20 m, a 12 m vehicle gives 106 m. A 40 m vehicle gives 110
// m, because the shorter stop then counts, so the result never lies beyond the stop's middle.
double CPTStop::GetEmergencyStopPosition(double vehicleLength) const {
  return pos + kShareInsideStop * std::min(vehicleLength, length);
}

std::vector<std::pair<std::string, std::string>> CPTStop::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  // The end is tested only when the start passed, since the helper would otherwise report the same
  // link or lane twice.
  if (problems.empty()) CheckLanePosition(link.get(), link.key, lane, false, pos + length, "length", problems);
  CheckNumbersExist(*this, "pedAreas", pedAreas, kNetObjectTypePedestrianArea, problems);
  return problems;
}
