/*
 * Keeps tolls, time saving and mean speeds of managed-lanes facilities up to date during a run,
 * and turns the drives of single vehicles into the travel times behind them. A vehicle's entry
 * time is stored on the record of the route it takes; reaching the route's end or the next
 * decision takes that time out again and yields a sample, a wait in pendingRoutes_, or nothing.
 * The price update averages the samples collected since the last one, derives the tolls from them
 * and then empties the samples, so this order matters. The tolls and the time saving feed the
 * logit choice at the next decision. Recording is optional, and the pricing works the same without
 * a recorder.
 */
#include "simdata/managed_lanes_facility_sim_data_handler.h"

#include "services/runtime_warnings.h"
#include "core/message_log.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/route_length.h"
#include "simdata/route_positions.h"
#include "simdata/simulation_clock.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/routing_decision_sim_data_handler.h"
#include "simdata/vehicle_input_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zolvan::simdata {
namespace {

constexpr double kKmhPerMps = 3.6;
constexpr double kSecondsPerMinute = 60.0;
// Below this share of the route, scaling the time so far to the whole route is not done and the
// drive gives no sample.
constexpr double kMinimumShareDriven = 0.75;
// Widens each element's range by 1 mm at both ends, so that a point exactly on an end is still
// found despite rounding.
constexpr double kPositionToleranceM = 0.001;

CVehicleRouteManagedLanesSimData* recordOf(const CVehicleRouteManagedLanes& route) {
  return route.GetSimDataAs<CVehicleRouteManagedLanesSimData>();
}

uint32_t decisionNumber(const CVehicleRouteManagedLanes& route) { return route.GetVehicleRoutingDecisionKey(); }

// The pointer lives inside the function, so it is initialised on first use and does not depend on
// the initialisation order of other source files.
ManagedLanesRecorderFactory& recorderFactory() {
  static ManagedLanesRecorderFactory factory = nullptr;
  return factory;
}

void logSystem(const wchar_t* text, uint32_t decision, uint32_t vehicle) {
  LogWithPriority<ZMessaging::MessagePriority::System>(std::wstring(text), static_cast<unsigned long>(decision),
                                                       static_cast<unsigned long>(vehicle));
}

// The element of the route that covers (`link`, `x`), ends included; null
// when the point is not on the route.
const TStreckenfolge* elementCovering(const CVehicleRouteManagedLanes& route, const CLink* link, double x) {
  // Without a record there is no link sequence to walk, and without a decision no start position;
  // both cases count as "not on the route".
  const CVehicleRouteManagedLanesSimData* record = recordOf(route);
  const CVehicleRoutingDecisionManagedLanes* decision = route.GetVehicleRoutingDecision();
  if (!record || !decision || !link) return nullptr;
  const double end = route.GetDestinationPosition();
  // The route starts in the middle of its first element, at the decision, so a point on the same
  // link but upstream of the decision is not covered. From the second element on, the entry is
  // where the connection from the element before arrives.
  double entry = decision->GetPosition();
  for (const TStreckenfolge* e = record->GetLinkSequence(); e; e = e->next) {
    // The vehicle leaves an element at its next connection; the destination position is handed in
    // as the end for an element that has none.
    const double exit = kernel::von_x_naechste_verbindung(e, end);
    if (e->link == link && entry - kPositionToleranceM <= x && x <= exit + kPositionToleranceM) return e;
    entry = kernel::nach_x_naechste_verbindung(e);
  }
  return nullptr;
}

bool endLiesOn(const CVehicleRoutingDecisionManagedLanes& decision, const CVehicleRouteManagedLanes& route) {
  return elementCovering(route, decision.GetEndLink(), decision.GetEndPosition()) != nullptr;
}

bool positionLiesOn(const CVehicleRoutingDecisionManagedLanes& decision, const CVehicleRouteManagedLanes& route) {
  return elementCovering(route, decision.GetLink(), decision.GetPosition()) != nullptr;
}

std::vector<const CVehicleRoutingDecisionManagedLanes*> decisionsOf(const CNetwork& network,
                                                                     const CManagedLanesFacility& facility) {
  // Collected by a pass over all decisions of the network, since the link is followed from
  // decision to facility. Facilities are compared by address.
  std::vector<const CVehicleRoutingDecisionManagedLanes*> decisions;
  for (const CVehicleRoutingDecisionManagedLanes& d : network.GetManager<CVehicleRoutingDecisionManagedLanes>())
    if (d.GetManagedLanesFacility() == &facility) decisions.push_back(&d);
  return decisions;
}

void logDecision(const wchar_t* text, uint32_t decision) {
  LogWithPriority<ZMessaging::MessagePriority::System>(std::wstring(text), static_cast<unsigned long>(decision));
}

// A translated printf-style text.
template <class... Args>
std::wstring formatTranslated(const wchar_t* format, Args... args) {
  // The format is translated first and then converted to UTF-8 for the narrow snprintf. The
  // arguments must match its placeholders exactly, which is why callers cast numbers to unsigned
  // long for %lu.
  const std::string f = ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(format)));
  // The first call only measures. The buffer then gets one more character for the terminating
  // zero, which the resize cuts off again; a text of 20 characters needs a buffer of 21. An error
  // or an empty result returns an empty string.
  const int size = std::snprintf(nullptr, 0, f.c_str(), args...);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), f.c_str(), args...);
  out.resize(static_cast<std::size_t>(size));
  return ZUtils::Utf8ToWide(out);
}

}  // namespace

// The factory is read in the handler's constructor, so a handler that already exists keeps the
// recorder it was built with.
void SetManagedLanesRecorderFactory(ManagedLanesRecorderFactory factory) { recorderFactory() = factory; }

double CManagedLanesFacilitySimData::GetTollForOccupancy(double occupancy) const {
  // Occupancy may be fractional and the limits are lower bounds: 2.5 pays the HOV2 toll and 1.9
  // the SOV toll.
  if (occupancy >= 3.0) return tollHOV3Plus;
  if (occupancy >= 2.0) return tollHOV2;
  return tollSOV;
}

CManagedLanesFacilitySimDataHandlerImpl::CManagedLanesFacilitySimDataHandlerImpl(CNetwork& network)
    : network_(network), recorder_(recorderFactory() ? recorderFactory()(network) : nullptr) {}

CManagedLanesFacilitySimDataHandlerImpl::~CManagedLanesFacilitySimDataHandlerImpl() {
  // The recorder learns here whether the run got to the end of its period; a run stopped earlier
  // passes false. Finish has to come before the reset, which destroys the recorder.
  if (recorder_) recorder_->Finish(run::SimulationSecond() >= network_.GetSimulation().simPeriod);
  recorder_.reset();
  pendingRoutes_.clear();
}

bool CManagedLanesFacilitySimDataHandlerImpl::InitSimData(unsigned run, CProgress&, ZMessaging::MessageContext&) {
  run_ = run;
  for (CManagedLanesFacility& facility : network_.GetManager<CManagedLanesFacility>()) {
    // Deleting the previous record first lets this be repeated without a leak; a null record is
    // harmless to delete. The new record starts with all tolls at -1, so the managed lanes count
    // as closed until the first price update.
    delete facility.GetSimDataAs<CManagedLanesFacilitySimData>();
    facility.SetSimData(new CManagedLanesFacilitySimData());
  }
  return true;
}

void CManagedLanesFacilitySimDataHandlerImpl::ClearSimData() {
  for (CManagedLanesFacility& facility : network_.GetManager<CManagedLanesFacility>()) {
    delete facility.GetSimDataAs<CManagedLanesFacilitySimData>();
    facility.SetSimData(nullptr);
  }
}

bool CManagedLanesFacilitySimDataHandlerImpl::OpenManagedLanesEvaluation(uint32_t run) {
  // Having no recorder is no reason to stop the run.
  return recorder_ ? recorder_->Open(run) : true;
}

// Brings each facility that is due up to date in a fixed order: averages, tolls, recording, reset
// of the samples. The tolls use the fresh averages, and the recorded counts are read from samples
// that the reset then removes.
void CManagedLanesFacilitySimDataHandlerImpl::UpdateManagedLanesPrices(double t) {
  const bool changed = AdvanceTimeIntervalCursor(network_, TimeIntervalSetNoManagedLanesFacility, t,
                                                 run::TimeStepLength(), currentInterval_);
  // Outside any pricing interval nothing is updated and the samples keep collecting.
  if (!currentInterval_) return;
  for (const CManagedLanesFacility& facility : network_.GetManager<CManagedLanesFacility>()) {
    auto* record = facility.GetSimDataAs<CManagedLanesFacilitySimData>();
    if (!record) continue;
    // A change of pricing interval forces an update; otherwise the facility's own interval must
    // have passed. With the last update at 600 and an interval of 300, second 899 is skipped and
    // second 900 updates.
    if (!changed && t - record->lastUpdate < facility.GetUpdateInterval()) continue;
    updateAverages(facility, *record);
    updateTolls(facility, *record, t);
    const std::vector<const CVehicleRoutingDecisionManagedLanes*> decisions = decisionsOf(network_, facility);
    uint32_t managed = 0;
    uint32_t general = 0;
    // The counts serve the result file alone, so they stay 0 when none is open.
    if (recorder_ && recorder_->HasFile()) {
      for (const CVehicleRoutingDecisionManagedLanes* d : decisions) {
        const CVehicleRouteManagedLanes* m = d->GetRoute(ManagedLaneTypeManaged);
        const CVehicleRouteManagedLanes* g = d->GetRoute(ManagedLaneTypeGeneralPurpose);
        if (m && recordOf(*m)) managed += static_cast<uint32_t>(recordOf(*m)->GetTravelTimeCount());
        if (g && recordOf(*g)) general += static_cast<uint32_t>(recordOf(*g)->GetTravelTimeCount());
      }
    }
    // The row carries the start of the step, the interval results its end: with t = 300 and a step
    // of 0.1 s the row time is 299.9.
    if (recorder_) recorder_->RecordPrices(facility, *record, managed, general, t - run::TimeStepLength(), t, run_);
    // Each update thus rests on vehicles sampled since the one before. All routes of the decision
    // are emptied, whatever their type.
    for (const CVehicleRoutingDecisionManagedLanes* d : decisions)
      for (const auto& route : d->routes)
        if (CVehicleRouteManagedLanesSimData* r = recordOf(*route)) r->ResetTravelTimes();
  }
}

// Forms means over the facility's decisions, weighted by the number of sampled vehicles, so a
// decision with 30 vehicles counts three times as much as one with 10.
void CManagedLanesFacilitySimDataHandlerImpl::updateAverages(const CManagedLanesFacility& facility,
                                                             CManagedLanesFacilitySimData& record) {
  double managedSpeedSum = 0.0;
  double managedWeight = 0.0;
  double generalSpeedSum = 0.0;
  double generalWeight = 0.0;
  double savingSum = 0.0;
  double savingWeight = 0.0;
  for (const CVehicleRoutingDecisionManagedLanes* d : decisionsOf(network_, facility)) {
    const CVehicleRouteManagedLanes* m = d->GetRoute(ManagedLaneTypeManaged);
    const CVehicleRouteManagedLanes* g = d->GetRoute(ManagedLaneTypeGeneralPurpose);
    const CVehicleRouteManagedLanesSimData* mr = m ? recordOf(*m) : nullptr;
    const CVehicleRouteManagedLanesSimData* gr = g ? recordOf(*g) : nullptr;
    // A decision contributes only when both of its routes exist and have records, because the time
    // saving compares the two.
    if (!mr || !gr) continue;
    const double cM = mr->GetTravelTimeCount();
    const double cGP = gr->GetTravelTimeCount();
    double tM = 0.0;
    if (cM > 0) {
      tM = mr->GetTravelTimeSum() / cM;
      // Metres per second become km/h: 1000 m in a mean of 50 s gives 20 m/s, or 72 km/h. A mean
      // time of 0 gives speed 0 instead of a division by zero.
      const double vM = tM > 0.0 ? kernel::CalculateRouteLength(*m) / tM * kKmhPerMps : 0.0;
      managedSpeedSum += vM * cM;
      managedWeight += cM;
    }
    if (cGP > 0) {
      const double tGP = gr->GetTravelTimeSum() / cGP;
      if (cM > 0) {
        // The saving is in minutes, is weighted by the managed vehicles and is not allowed below
        // 0. Means of 300 s on the general route and 180 s on the managed one give 2 min; the
        // other way round they give 0. Both routes need samples for this.
        savingSum += std::max(tGP - tM, 0.0) / kSecondsPerMinute * cM;
        savingWeight += cM;
      }
      const double vGP = tGP > 0.0 ? kernel::CalculateRouteLength(*g) / tGP * kKmhPerMps : 0.0;
      generalSpeedSum += vGP * cGP;
      generalWeight += cGP;
    }
  }
  // Without new samples the value of the last update stays in force, at first the record's initial
  // value.
  if (generalWeight > 0.0) record.generalSpeed = generalSpeedSum / generalWeight;
  if (managedWeight > 0.0) record.managedSpeed = managedSpeedSum / managedWeight;
  if (savingWeight > 0.0) record.timeSaving = savingSum / savingWeight;
}

void CManagedLanesFacilitySimDataHandlerImpl::updateTolls(const CManagedLanesFacility& facility,
                                                          CManagedLanesFacilitySimData& record, double t) {
  // currentInterval_ must be set here; UpdateManagedLanesPrices returns early while it is null.
  const CTimeIntervalPricingModel* model = facility.GetTimeIntervalPricingModel(*currentInterval_);
  if (!model) {
    // No pricing model for this interval closes the managed lanes to all occupancies, since
    // IsManagedLaneOpen takes a negative toll as closed.
    record.tollSOV = record.tollHOV2 = record.tollHOV3Plus = -1.0;
  } else {
    auto toll = [&](const CKeyRef<CTollPricingCalculationModel>& calculation, double fixed) {
      // A calculation model, where one is assigned, takes precedence over the fixed toll of the
      // class.
      return calculation.get() ? calculation->GetTollPrice(record.timeSaving, record.managedSpeed) : fixed;
    };
    record.tollSOV = toll(model->tollPricingModelSOV, model->tollSOV);
    record.tollHOV2 = toll(model->tollPricingModelHOV2, model->tollHOV2);
    record.tollHOV3Plus = toll(model->tollPricingModelHOV3Plus, model->tollHOV3Plus);
  }
  // Set without a pricing model too, so the update interval starts again in either case.
  record.lastUpdate = t;
}

bool CManagedLanesFacilitySimDataHandlerImpl::IsManagedLaneOpen(const CVehicleRoutingDecisionManagedLanes& decision,
                                                                double occupancy) const {
  const CManagedLanesFacility* facility = decision.GetManagedLanesFacility();
  const auto* record = facility ? facility->GetSimDataAs<CManagedLanesFacilitySimData>() : nullptr;
  // A toll of 0 is open and free of charge; a missing facility or record counts as closed.
  return record && record->GetTollForOccupancy(occupancy) >= 0.0;
}

// Weighs toll against time saving and compares the resulting probability with the vehicle's random
// number. A negative toll enters the utility like any other value, so whether the lanes are open
// is a separate question for IsManagedLaneOpen.
bool CManagedLanesFacilitySimDataHandlerImpl::DecideManagedLane(const CVehicleRoutingDecisionManagedLanes& decision,
                                                                kernel::TSimFahrzeug& vehicle) {
  const CManagedLanesFacility* facility = decision.GetManagedLanesFacility();
  const auto* record = facility ? facility->GetSimDataAs<CManagedLanesFacilitySimData>() : nullptr;
  auto* decisionRecord = decision.GetSimDataAs<CVehicleRoutingDecisionPartialManagedSimData>();
  if (!record || !decisionRecord) return false;
  const double toll = record->GetTollForOccupancy(static_cast<double>(vehicle.occupancy));
  double bc = facility->costCoeff;
  double bt = facility->timeCoeff;
  double k = facility->constant;
  // A model for the vehicle's type replaces all three coefficients together; the logit scale stays
  // that of the facility.
  if (const CVehClassDecisionModel* own = facility->GetDecisionModelForVehicleType(vehicle.vehicleType)) {
    bc = own->costCoeff;
    bt = own->timeCoeff;
    k = own->constant;
  }
  const double utility = k + bt * record->timeSaving + bc * toll;
  // Equal to e^(su) / (1 + e^(su)) for scale s and utility u. With constant 0, time coefficient
  // 0.5, a saving of 4 min, cost coefficient -1 and a toll of 1, the utility is 1, and at scale 1
  // p is about 0.73. Utility 0 gives 0.5.
  const double p = 1.0 - 1.0 / (1.0 + std::exp(facility->logitScale * utility));
  // A negative number means not drawn yet. Keeping the drawn one makes the vehicle consistent: at
  // later decisions its choice differs only if p has moved across the same number.
  if (vehicle.routeChoice.view().managedLanesRandom < 0.0)
    vehicle.routeChoice.edit().managedLanesRandom = decisionRecord->GetRandomGenerator().GetRandomDouble();
  // Written as a negation so that a p that is not a number also leads to the general purpose
  // route.
  if (!(vehicle.routeChoice.view().managedLanesRandom <= p)) return false;
  if (recorder_) recorder_->RecordToll(*facility, toll, run::SimulationSecond(), run_);
  return true;
}

void CManagedLanesFacilitySimDataHandlerImpl::RegisterVehicleOnRoute(const CVehicleRouteManagedLanes& route,
                                                                     uint32_t vehicle, double t) {
  CVehicleRouteManagedLanesSimData* record = recordOf(route);
  if (!record) return;
  // emplace leaves an existing entry untouched, so a second registration is logged and then
  // overwrites the time by hand; the later entry counts.
  auto [it, inserted] = record->EntryTimes().emplace(vehicle, t);
  if (!inserted) {
    logSystem(L"Internal error managed lanes decision %lu: vehicle number %lu already in the map?",
              decisionNumber(route), vehicle);
    it->second = t;
  }
}

double CManagedLanesFacilitySimDataHandlerImpl::takeEntryTime(const CVehicleRouteManagedLanes& route,
                                                              uint32_t vehicle) {
  CVehicleRouteManagedLanesSimData* record = recordOf(route);
  // Without a record the iterator is a mere placeholder; the test of the record comes first in the
  // next condition, so it is not compared.
  auto it = record ? record->EntryTimes().find(vehicle) : std::map<uint32_t, double>::iterator{};
  if (!record || it == record->EntryTimes().end()) {
    logSystem(L"Internal error managed lanes decision %lu: vehicle number %lu not found?", decisionNumber(route),
              vehicle);
    // Simulation times are not negative, so callers recognise a missing entry by the sign.
    return -1.0;
  }
  const double t = it->second;
  // Removing the entry means that one registration can yield one sample at most.
  record->EntryTimes().erase(it);
  return t;
}

void CManagedLanesFacilitySimDataHandlerImpl::addSample(const CVehicleRouteManagedLanes& route, double travelTime,
                                                        const CVehicleType* type) {
  CVehicleRouteManagedLanesSimData* record = recordOf(route);
  if (!record) return;
  // The sample goes to the route's record first and independently of any recorder, because the
  // tolls are derived from it.
  record->AddTravelTime(travelTime);
  if (!recorder_) return;
  const CVehicleRoutingDecisionManagedLanes* decision = route.GetVehicleRoutingDecision();
  const CManagedLanesFacility* facility = decision ? decision->GetManagedLanesFacility() : nullptr;
  recorder_->RecordVehicle(route, facility, type, run::SimulationSecond(), run_);
}

bool CManagedLanesFacilitySimDataHandlerImpl::OnManagedLanesRouteEnd(const CVehicleRouteManagedLanes& route,
                                                                     uint32_t vehicle, const CVehicleType* type,
                                                                     double t) {
  const double entry = takeEntryTime(route, vehicle);
  if (entry < 0.0) return false;
  addSample(route, t - entry, type);
  return true;
}

// Estimates the travel time on the whole route from the part driven up to the next decision. False
// means that the lengths could not be determined; a drive too short to be used is logged at most
// and still returns true.
bool CManagedLanesFacilitySimDataHandlerImpl::sampleAt(const CVehicleRouteManagedLanes& route,
                                                       const CVehicleRouteManagedLanes& next, double entryTime,
                                                       uint32_t vehicle, const CVehicleType* type) {
  const CVehicleRoutingDecisionManagedLanes* at = next.GetVehicleRoutingDecision();
  // Both lengths start negative to mark them as unknown; they stay so when the next decision does
  // not lie on the route.
  double driven = -1.0;
  double remaining = -1.0;
  const TStreckenfolge* element = at ? elementCovering(route, at->GetLink(), at->GetPosition()) : nullptr;
  if (element) kernel::CalculateRouteLength2(route, element, at->GetPosition(), driven, remaining);
  if (driven < 0.0) {
    logDecision(L"Internal error managed lanes decision %lu: failed to calculate partial route length?",
                decisionNumber(route));
    return false;
  }
  if (remaining < 0.0) {
    logDecision(L"Internal error managed lanes decision %lu: invalid partial route length?", decisionNumber(route));
    return false;
  }
  const double t = run::SimulationSecond();
  // The test for a positive length also keeps 0 / 0 out of the share when nothing is driven and
  // nothing remains.
  if (driven > 0.0 && driven / (driven + remaining) >= kMinimumShareDriven) {
    // The time so far, scaled to the whole route.
    const double partial = t - entryTime;
    // Assumes the same mean speed on the rest: 800 m driven in 40 s with 200 m remaining is a
    // share of 0.8 and gives 40 + 40 * 200 / 800 = 50 s. With 700 m driven the share of 0.7 gives
    // no sample.
    addSample(route, partial + partial * remaining / driven, type);
  } else if (route.GetType() == next.GetType()) {
    // A change between managed and general purpose route drops the time without a warning. `at` is
    // not null here, since without it the driven length would have stayed negative.
    const wchar_t* notUsed =
        route.IsManagedRoute()
            ? L"Simulation time %.1f: travel time of vehicle %lu is not used for the managed route of managed lanes "
              L"decision %lu."
            : L"Simulation time %.1f: travel time of vehicle %lu is not used for the general purpose route of managed "
              L"lanes decision %lu.";
    app::WriteRuntimeWarning(
        formatTranslated(notUsed, t, static_cast<unsigned long>(vehicle),
                         static_cast<unsigned long>(decisionNumber(route))) +
        L" " +
        formatTranslated(L"Vehicle has driven less than 3/4 of it's current route when reaching the next managed "
                         L"lanes decision %lu.",
                         static_cast<unsigned long>(at->GetNo())));
  }
  return true;
}

bool CManagedLanesFacilitySimDataHandlerImpl::OnNextManagedLanesDecision(const CVehicleRouteManagedLanes& newRoute,
                                                                         const CVehicleRouteManagedLanes& oldRoute,
                                                                         uint32_t vehicle, const CVehicleType* type) {
  // The entry time is consumed before anything else is checked, so the old route no longer holds
  // the vehicle whatever happens next.
  const double entry = takeEntryTime(oldRoute, vehicle);
  if (entry < 0.0) return false;
  const CVehicleRoutingDecisionManagedLanes* newDecision = newRoute.GetVehicleRoutingDecision();
  if (!newDecision || !oldRoute.GetVehicleRoutingDecision()) return false;
  // Whether the two routes end where the other one runs, so the vehicle
  // reaches the end of the first on the second.
  auto rejoin = [](const CVehicleRouteManagedLanes& a, const CVehicleRouteManagedLanes& b) {
    return endLiesOn(*a.GetVehicleRoutingDecision(), b) || endLiesOn(*b.GetVehicleRoutingDecision(), a);
  };
  // This creates an empty list for a vehicle without one. The exits below remove it again when it
  // is still empty, because HasPendingRoutes looks only for the key.
  std::vector<PendingRoute>& pending = pendingRoutes_[vehicle];
  // Counted before the old route is added, so that the loop over the older pending routes leaves
  // the new entry alone.
  std::size_t others = pending.size();
  if (oldRoute.GetType() == newRoute.GetType() && rejoin(oldRoute, newRoute)) {
    // The vehicle can still reach the end of the old route on the new one, so its real travel time
    // is awaited instead of an estimate; CheckPendingRoutes takes it.
    pending.push_back({&oldRoute, entry});
  } else if (!sampleAt(oldRoute, newRoute, entry, vehicle, type)) {
    if (pending.empty()) pendingRoutes_.erase(vehicle);
    return true;
  }
  std::vector<bool> drop(pending.size(), false);
  for (std::size_t i = 0; i < others; ++i) {
    const PendingRoute p = pending[i];
    // Older pending routes stay only while the new route, too, is of the same type and shares an
    // end with them.
    if (p.route->GetType() == newRoute.GetType() && rejoin(*p.route, newRoute)) continue;
    drop[i] = true;
    // If the new decision lies off the pending route, no driven share can be worked out and the
    // time is given up with a warning; otherwise it is estimated as for the old route.
    if (!positionLiesOn(*newDecision, *p.route))
      app::WriteRuntimeWarning(formatTranslated(
          L"Simulation time %.1f: travel time of vehicle %lu cannot be used for the managed lanes decision %lu.",
          run::SimulationSecond(), static_cast<unsigned long>(vehicle),
          static_cast<unsigned long>(decisionNumber(*p.route))));
    else if (!sampleAt(*p.route, newRoute, p.entryTime, vehicle, type))
      return true;
  }
  // Marked routes are removed after the loop, so its indices stay valid: with {A, B} and A marked,
  // {B} remains.
  std::vector<PendingRoute> kept;
  for (std::size_t i = 0; i < pending.size(); ++i)
    if (!drop[i]) kept.push_back(pending[i]);
  pending.swap(kept);
  if (pending.empty()) pendingRoutes_.erase(vehicle);
  return true;
}

void CManagedLanesFacilitySimDataHandlerImpl::CheckPendingRoutes(uint32_t vehicle, const CVehicleType* type,
                                                                 const CLink* link, double position,
                                                                 double previousPosition) {
  auto it = pendingRoutes_.find(vehicle);
  if (it == pendingRoutes_.end()) return;
  const double t = run::SimulationSecond();
  std::vector<PendingRoute>& pending = it->second;
  std::vector<PendingRoute> kept;
  for (const PendingRoute& p : pending) {
    const double end = p.route->GetDestinationPosition();
    // The range includes the previous position and excludes the new one, so an end is passed once.
    // With the end at 100, a move from 95 to 100 does not count and the next one from 100 to 105
    // does. A standing vehicle passes nothing.
    if (p.route->GetDestinationLink() == link && previousPosition <= end && end < position)
      addSample(*p.route, t - p.entryTime, type);
    else
      kept.push_back(p);
  }
  pending.swap(kept);
  if (pending.empty()) pendingRoutes_.erase(it);
}

// Discards the vehicle's times without sampling them. The routes of all decisions are searched,
// because the caller does not say where the vehicle was registered; erasing a number that is not
// there does nothing.
void CManagedLanesFacilitySimDataHandlerImpl::ForgetVehicle(uint32_t vehicle) {
  pendingRoutes_.erase(vehicle);
  for (CVehicleRoutingDecisionManagedLanes& decision : network_.GetManager<CVehicleRoutingDecisionManagedLanes>())
    for (const auto& route : decision.routes)
      if (CVehicleRouteManagedLanesSimData* record = recordOf(*route)) record->EntryTimes().erase(vehicle);
}

}  // namespace zolvan::simdata
