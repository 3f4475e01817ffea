// The pedestrian's walking object, area behaviour and elevation, and its
// copies in the model instances beside ramp ends.

#include "kernel/step/clock.h"
#include "core/message_log.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/ramp_sim_data.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/walking_behavior.h"

#include <algorithm>
#include <cmath>

namespace zolvan::pedestrians {
namespace {

constexpr double kHeightTolerance = 0.001;  // m, and m² for areas

// On a ramp the height is sampled half the pedestrian's length ahead of its position, along its
// heading: at x = 10 m, heading (1, 0) and length 0.4 m, the ramp is read at x = 10.2 m. Anything
// that is neither area nor ramp, a link for instance, counts as height 0.
double heightAt(const CNetObjectRef& object, const CPedestrianSimData& p) {
  if (const auto* area = object.Get<CPedestrianArea>()) return area->GetAbsoluteTop();
  if (const auto* ramp = object.Get<CPedestrianRamp>()) {
    const CWorldPoint& pos = p.GetPosition();
    const CWorldPoint ahead = pos + p.GetHeading() * (p.GetLength() / 2);
    return ramp->GetHeightAt(ahead.x, ahead.y);
  }
  return 0.0;
}

// A link has plan area 0 here, so at equal height it is preferred to an area or ramp of real size.
double planAreaOf(const CNetObjectRef& object) {
  if (const auto* area = object.Get<CPedestrianArea>()) return PolygonArea2D(area->GetPolygon());
  if (const auto* ramp = object.Get<CPedestrianRamp>()) return PolygonArea2D(ramp->GetVertices());
  return 0.0;
}

uint32_t numberOf(const CNetObjectRef& object) {
  if (const auto* k = dynamic_cast<const CKeyedNetObject*>(object.GetObject())) return k->GetNo();
  return 0;
}

// Null, for an object of another class or one without a type, leads to a null behaviour element
// further down.
const CAreaBehaviorType* behaviorTypeOf(const CNetObjectRef& object) {
  if (const auto* area = object.Get<CPedestrianArea>()) return area->GetAreaBehaviorType();
  if (const auto* ramp = object.Get<CPedestrianRamp>()) return ramp->GetAreaBehaviorType();
  if (const auto* link = object.Get<CLink>()) return link->GetAreaBehaviorType();
  return nullptr;
}

}  // namespace

// The walking object and behaviour are worked out again only when the set of objects differs or
// `force` is set; a new time interval alone does not trigger it. False means the model refused a
// value, and the elevation is then left as it was.
bool CPedestrianSimData::UpdateNetObjectsAndBehaviour(const NetObjectSet& objects, bool force) {
  if (force || objects != netObjects_) {
    AssignNetObjects(objects);
    if (GetPTPhase() != 4) {
      const CLevel* level = GetCurrentLevel();
      if (GetPTPhase() == 2 || level) {
        std::vector<CNetObjectRef> candidates;
        for (const CNetObjectRef& o : netObjects_) {
          // Areas and links qualify simply by being in the set; a ramp must also pass the level
          // and part test below.
          if (o.Get<CPedestrianArea>() || o.GetTypeNumber() == kNetObjectTypeLink) {
            candidates.push_back(o);
          } else if (const auto* ramp = o.Get<CPedestrianRamp>()) {
            const CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(*ramp);
            if (!record) continue;
            auto inPart = [&](int part) {
              const CRampPartGeometry* g = record->GetPart(part);
              return g && g->ContainsPoint2D(GetPosition());
            };
            const bool rolling = ramp->IsRolling();
            // A ramp qualifies only through an end that lies on the current level, and only while
            // the position is inside the part belonging to that end. Rolling ramps number these
            // parts differently.
            if ((ramp->GetStartLevel() == level && inPart(rolling ? 7 : 3)) ||
                (ramp->GetDestinationLevel() == level && inPart(rolling ? 14 : 8)))
              candidates.push_back(o);
          }
        }
        // With no candidate the previous walking object stays in place.
        if (!candidates.empty()) {
          // Sorts the preferred object first: the higher one, then the smaller, then the lower
          // type number, then the lower number. Areas at 0 m and 0.0005 m with 20 m² and 6 m² tie
          // on height, so the 6 m² one wins.
          auto before = [&](const CNetObjectRef& a, const CNetObjectRef& b) {
            const double ha = heightAt(a, *this), hb = heightAt(b, *this);
            if (std::abs(ha - hb) > kHeightTolerance) return ha > hb;
            const double aa = planAreaOf(a), ab = planAreaOf(b);
            if (std::abs(aa - ab) > kHeightTolerance) return aa < ab;
            if (a.GetTypeNumber() != b.GetTypeNumber()) return a.GetTypeNumber() < b.GetTypeNumber();
            return numberOf(a) < numberOf(b);
          };
          SetWalkingObject(*std::min_element(candidates.begin(), candidates.end(), before));
        }
      } else if (!path_.empty()) {
        // Without a level, the object of the first route location on the path serves as walking
        // object.
        if (const CPedestrianRouteSimDataHandlerImpl* routes = routes_)
          if (const PedRouteLocation* v = routes->GetVertex(path_.front())) SetWalkingObject(v->object);
      }
    }
    const CTimeInterval* interval = network_->GetTimeIntervalSetManager().GetTimeIntervalForTimeStepEnd(
        TimeIntervalSetNoAreaBehavior, run::SimulationSecond());
    const CAreaBehaviorType* behaviorType = behaviorTypeOf(GetWalkingObject());
    const CAreaBehaviorTypeElement* element =
        behaviorType ? behaviorType->GetAreaBehaviorTypeElementForPedestrianType(GetPedestrianType(), interval)
                     : nullptr;
    // The model is told only when the element changes, which spares it repeated calls while the
    // pedestrian walks on under the same behaviour.
    if (element != behaviorElement_) {
      behaviorElement_ = element;
      if (CPedestrianModelWrapper* model = GetCurrentModel()) {
        const auto number = static_cast<int32_t>(GetNumber());
        // The selection must come first: the calls after it pass no pedestrian number and rely on
        // it. Speed is sent in km/h, so 1.5 m/s goes out as 5.4.
        if (!model->SetValue(PEDESTRIAN_DATA_SELECT, 0, 0, number, 0.0, nullptr) ||
            !model->SetValue(PEDESTRIAN_DATA_DESIRED_SPEED, 0, 0, 0, GetDesiredSpeed() * 3.6, nullptr)) {
          LogCritical(L"An error occurred in communication with the external pedestrian model DLL: Setting the desired "
                      L"velocity of pedestrian %lu failed.",
                      static_cast<unsigned long>(GetNumber()));
          return false;
        }
        const CWalkingBehavior* behavior = GetElementWalkingBehavior();
        // -1 tells the model that no walking behaviour applies.
        if (!model->SetValue(PEDESTRIAN_DATA_BEHAVIOR, 0, 0, behavior ? static_cast<int32_t>(behavior->GetNo()) : -1,
                             0.0, nullptr)) {
          LogCritical(L"An error occurred in communication with the external pedestrian model DLL: Sending the walking "
                      L"behavior to be used by pedestrian %lu failed.",
                      static_cast<unsigned long>(GetNumber()));
          return false;
        }
      }
    }
  }
  // Runs even when the objects are unchanged, because the height on a ramp varies with position
  // and heading.
  UpdateElevation();
  return true;
}

void CPedestrianSimData::UpdateElevation() { SetElevation(heightAt(GetWalkingObject(), *this)); }

// Departures are handled before arrivals. If one overlap area is left and another of the same
// partition entered in one call, the old entry must be gone first, or the new one would be skipped
// as already present.
void CPedestrianSimData::UpdateNeighbourInstances(const NetObjectSet& entered, const NetObjectSet& left) {
  for (const CNetObjectRef& o : left) {
    if (o.GetTypeNumber() != kNetObjectTypePedestrianRampOverlapArea) continue;
    if (!rare_) continue;
    NeighbourInstances& neighbours = rare_->neighbours;
    // The map is keyed by partition, so the overlap area has to be searched for by value. The loop
    // must stop after the erase, which invalidates the iterator.
    for (auto it = neighbours.begin(); it != neighbours.end(); ++it)
      if (it->second == o.GetObject()) {
        if (CPedestrianModelWrapper* model = it->first->GetPedestrianModel()) model->DoErasePedestrian(*this, 0);
        neighbours.erase(it);
        break;
      }
  }
  for (const CNetObjectRef& o : entered) {
    if (o.GetTypeNumber() != kNetObjectTypePedestrianRampOverlapArea) continue;
    const auto* overlap = static_cast<const CPedestrianRampOverlapArea*>(o.GetObject());
    CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(overlap->GetRamp());
    if (!record) continue;
    // The copy goes to the opposite side: from a ramp part to the partition at that end of the
    // ramp, from elsewhere to the ramp's own partition.
    CPartition* partition =
        IsOnRampPart() ? (overlap->IsAtStart() ? record->GetStartPartition() : record->GetDestinationPartition())
                       : &record->GetPartition();
    if (partition && !(rare_ && rare_->neighbours.count(partition))) AddNeighbourInstance(*partition, overlap);
  }
}

// The entry is recorded even when the partition has no model. A partition holds at most one copy,
// tied to the overlap area that first caused it.
void CPedestrianSimData::AddNeighbourInstance(CPartition& partition, const CPedestrianRampOverlapArea* overlap) {
  NeighbourInstances& neighbours = rare().neighbours;
  if (neighbours.count(&partition)) return;
  neighbours[&partition] = overlap;
  if (CPedestrianModelWrapper* model = partition.GetPedestrianModel()) model->AddNewPedestrian(*this, false, 1.0);
}

// The model is asked to erase the pedestrian whether or not a neighbour entry exists for the
// partition.
void CPedestrianSimData::RemoveFromModel(CPartition& partition, int32_t flag) {
  if (CPedestrianModelWrapper* model = partition.GetPedestrianModel()) model->DoErasePedestrian(*this, flag);
  if (rare_) rare_->neighbours.erase(&partition);
}

void CPedestrianSimData::RemoveAllNeighbourInstances() {
  if (!rare_) return;
  for (auto& [partition, overlap] : rare_->neighbours)
    if (CPedestrianModelWrapper* model = partition->GetPedestrianModel()) model->DoErasePedestrian(*this, 0);
  // Entries are dropped only after the loop, so the iteration stays valid; the swap hands them to
  // a temporary that is destroyed at once.
  NeighbourInstances().swap(rare_->neighbours);
}

}  // namespace zolvan::pedestrians
