/*
 * Adds the distance, time, delay and emissions of one step to the result store, by segment,
 * interval and vehicle class. UpdateLinkEvalSegments drives this: it walks links, lanes and
 * vehicle elements, derives a segment key from the vehicle's position and passes the matching
 * object number to addVehicle. The numbers live in one map for the whole process, shared with the
 * lookup functions. The map has no lock, so numbers must not be handed out from parallel tasks.
 */
#include "evaluation/link_eval_segments.h"
#include "evaluation/aggregated_results.h"

#include "evaluation/emission_results.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "evaluation/vehicle_in_network.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_eval_segment.h"
#include "platform/netmodel/network.h"
#include "simdata/lane_sim_data.h"

#include <map>
#include <tuple>

namespace zolvan::evaluation {
namespace {

using SegmentKey = std::tuple<uint32_t, uint32_t, uint32_t>;  // link, lane, index

std::map<SegmentKey, uint32_t>& segmentObjects() {
  static std::map<SegmentKey, uint32_t> objects;
  return objects;
}

// Lane 0 stands for the whole link cross-section. Two segment objects with equal link, lane and
// index share one key, so callers may reuse a single segment object.
SegmentKey keyOf(const CLinkEvalSegment& segment) {
  return {segment.GetLink() ? segment.GetLink()->GetNo() : 0u, segment.GetLane(), segment.GetIndex()};
}

// A vehicle adds its full values to the class of all types and again to each configured class
// holding its type, so class results must not be summed. With dt 0.1 and speed 15 each of them
// gains 1.5 of distance.
void addVehicle(ResultStore& store, const CNetwork& network, const kernel::TFahrzeug& e, uint32_t object,
                uint32_t run, uint32_t interval, double dt) {
  const kernel::TSimFahrzeug& r = *e.simVehicle;
  const auto grams = EmittedInStep(r.emissionData, dt);
  for (uint32_t vehicleClass : ClassesOfVehicle(network, r.vehicleType)) {
    ResultSlot slot{kKindLinkEvaluationSegments, object, run, interval, vehicleClass, {}};
    auto add = [&](const char* attribute, double value) {
      slot.attribute = attribute;
      store.Set(slot, store.Get(slot) + value);
    };
    add(kSegTotalVehicleDistance, dt * r.speed);
    add(kSegTotalVehicleTime, dt);
    add(kSegTotalLostTime, r.delayLastStep);
    // An emission without a value is skipped, so no zero is stored for it.
    for (std::size_t i = 0; i < grams.size(); ++i)
      if (grams[i]) add(kEmissionResultAttributes[i], *grams[i]);
  }
}

}  // namespace

uint32_t LinkEvalSegmentObject(const CLinkEvalSegment& segment) {
  auto& objects = segmentObjects();
  // The size is read before the insertion, so the first segment gets 1 and the next 2; a known key
  // keeps its number.
  const auto [entry, added] = objects.try_emplace(keyOf(segment), static_cast<uint32_t>(objects.size() + 1));
  return entry->second;
}

std::optional<uint32_t> FindLinkEvalSegmentObject(const CLinkEvalSegment& segment) {
  const auto& objects = segmentObjects();
  const auto entry = objects.find(keyOf(segment));
  if (entry == objects.end()) return std::nullopt;
  return entry->second;
}

// Link 12, lane 2, index 3 gives "12-2-3"; without lane it is "12-3". An unknown number gives an
// empty text. The search is linear because the map is ordered by key, not by number.
std::string LinkEvalSegmentKeyText(uint32_t object) {
  for (const auto& [key, number] : segmentObjects()) {
    if (number != object) continue;
    const auto& [link, lane, index] = key;
    return std::to_string(link) + (lane > 0 ? "-" + std::to_string(lane) : std::string()) + "-" + std::to_string(index);
  }
  return {};
}

void UpdateLinkEvalSegments(const CNetwork& network, uint32_t run, double now, double dt) {
  const CEvaluation& configuration = network.GetEvaluation();
  if (!CollectsData(configuration, kKindLinkEvaluationSegments)) return;
  const uint32_t interval = CurrentTimeInterval(network, kKindLinkEvaluationSegments, now);
  if (interval == 0) return;
  ResultStore& store = Results();
  CLinkEvalSegment segment;
  for (const CLink& link : network.GetLinkManager()) {
    if (!link.IsLinkEvalActive() || CLinkEvalSegment::SegmentCount(link) == 0) continue;
    segment.SetLink(&link);
    for (const auto& lane : link.GetLanes()) {
      segment.SetLane(configuration.linkResPerLane ? lane->GetNumber() : 0u);
      const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (!record) continue;
      for (const kernel::TFahrzeug* e = record->head()->next; !e->isSentinel(); e = e->next) {
        // A vehicle that left during this step still counts, otherwise its last step would be
        // missing from the sums.
        if (!Evaluations_VehicleInNetwork(*e) && !Evaluations_VehicleLeftNetworkThisTimestep(*e)) continue;
        segment.SetIndex(CLinkEvalSegment::IndexAt(link, e->position));
        addVehicle(store, network, *e, LinkEvalSegmentObject(segment), run, interval, dt);
      }
    }
  }
}

}  // namespace zolvan::evaluation
