/*
 * Defines the attribute tables and checks of the objects that say where traffic is measured, and
 * resolves their references to lanes and points. Positions lie on a link, and the checks hand the
 * resolved link together with its key to a shared helper. A data-collection measurement stores
 * point numbers instead of references, so it looks the points up through its network on each call.
 */
#include "platform/netmodel/measurements.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"

#include <cmath>

namespace {
constexpr double kSameLocationToleranceM = 0.01;
}

// Null when the link reference is unset or unresolved, so callers must test the result even if a
// lane number is given.
CLane* CDataCollectionPointBase::GetLane() const { return link ? link->GetLane(lane) : nullptr; }

CDataCollectionPoint::CDataCollectionPoint() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDataCollectionPoint, "dataCollectionPoint", "dataCollectionPoints") {
  t.Attr("no", &CDataCollectionPoint::no, 0u).Key();
  t.Attr("name", &CDataCollectionPoint::name, std::string());
  t.Ref("link", &CDataCollectionPoint::link);
  // A new point starts on lane 1, as this default replaces the 0 of the header.
  t.Attr("lane", &CDataCollectionPoint::lane, 1u);
  t.Attr("pos", &CDataCollectionPoint::pos, 0.0, "m").Min(0.0);
}

std::vector<std::pair<std::string, std::string>> CDataCollectionPoint::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // The point passes its own lane number here; the travel-time measurement and the queue counter
  // have no lane and pass 0.
  CheckLanePosition(link.get(), link.key, lane, false, pos, "pos", problems);
  return problems;
}

CDataCollectionMeasurement::CDataCollectionMeasurement() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDataCollectionMeasurement, "dataCollectionMeasurement", "dataCollectionMeasurements") {
  t.Attr("no", &CDataCollectionMeasurement::no, 0u).Key();
  t.Attr("name", &CDataCollectionMeasurement::name, std::string());
  t.List("dataCollectionPoints", &CDataCollectionMeasurement::dataCollectionPoints);
}

// Numbers without a point are skipped, so the result can be shorter than the stored list and its
// indexes need not match: 1, 7, 3 without a point 7 gives points 1 and 3. The stored order is
// kept, a number listed twice gives its point twice, and outside a network the result is empty.
std::vector<CDataCollectionPoint*> CDataCollectionMeasurement::GetDataCollectionPoints() const {
  std::vector<CDataCollectionPoint*> out;
  if (const CNetworkBase* net = GetNetwork())
    for (uint32_t n : dataCollectionPoints)
      if (auto* p = net->GetManager<CDataCollectionPoint>().GetNoThrow(n)) out.push_back(p);
  return out;
}

std::vector<std::pair<std::string, std::string>> CDataCollectionMeasurement::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckNumbersExist(*this, "dataCollectionPoints", dataCollectionPoints, kNetObjectTypeDataCollectionPoint, problems);
  return problems;
}

CVehicleTravelTimeMeasurement::CVehicleTravelTimeMeasurement() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleTravelTimeMeasurement, "vehicleTravelTimeMeasurement",
                         "vehicleTravelTimeMeasurements") {
  using M = CVehicleTravelTimeMeasurement;
  t.Attr("no", &M::no, 0u).Key();
  t.Attr("name", &M::name, std::string());
  t.Ref("startLink", &M::startLink);
  t.Attr("startPos", &M::startPos, 0.0, "m").Min(0.0);
  t.Ref("endLink", &M::endLink);
  t.Attr("endPos", &M::endPos, 0.0, "m").Min(0.0);
}

bool CVehicleTravelTimeMeasurement::OnSameLocation(const CLink* linkA, double posA, const CLink* linkB, double posB) {
  // Links are compared by address, so two null links count as equal and the positions alone then
  // decide.
  return linkA == linkB && std::abs(posA - posB) < kSameLocationToleranceM;
}

bool CVehicleTravelTimeMeasurement::StartAndEndOnSameLocation() const {
  return OnSameLocation(startLink.get(), startPos, endLink.get(), endPos);
}

std::vector<std::pair<std::string, std::string>> CVehicleTravelTimeMeasurement::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // A missing link is reported under its own attribute, and the position is checked only when
  // there is a link to measure it against. Start and end are handled separately, so one call can
  // report problems for both.
  if (!startLink) problems.push_back({"startLink", "the link where the measurement starts"});
  else CheckLanePosition(startLink.get(), startLink.key, 0, true, startPos, "startPos", problems);
  if (!endLink) problems.push_back({"endLink", "the link where the measurement ends"});
  else CheckLanePosition(endLink.get(), endLink.key, 0, true, endPos, "endPos", problems);
  return problems;
}

CQueueCounter::CQueueCounter() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CQueueCounter, "queueCounter", "queueCounters") {
  t.Attr("no", &CQueueCounter::no, 0u).Key();
  t.Attr("name", &CQueueCounter::name, std::string());
  t.Ref("link", &CQueueCounter::link);
  t.Attr("pos", &CQueueCounter::pos, 0.0, "m").Min(0.0);
}

std::vector<std::pair<std::string, std::string>> CQueueCounter::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Unlike the travel-time check, this one has no test for a missing link before the call, so the
  // helper receives the null pointer along with the key.
  CheckLanePosition(link.get(), link.key, 0, true, pos, "pos", problems);
  return problems;
}
