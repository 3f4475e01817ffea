/*
 * Keeps the pedestrian origin-destination matrix and the network's pedestrian inputs and static
 * routing decisions in step. A cell is not stored in the network: it is the origin's input volume
 * in an interval, times the share of relative flow on the routes to the destination. Reading
 * derives the cells from those objects; editing a cell goes the other way, creating a missing
 * decision, route or input and then rescaling input volumes and route flows so that the origin's
 * other cells hold. The network is changed through its command processor or its own insert, remove
 * and set-attribute calls. Only areas that pass the origin checks enter the collected origins.
 */
#include "pedestrians/od_matrix.h"

#include "core/message_factory.h"
#include "core/message_log.h"
#include "platform/attrbase/dyn_any.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/owned_list_cmds.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <map>

namespace zolvan::pedestrians {

// Areas are compared by address, not by number. The pointer answered leads into fields_, so it
// must not be kept across a SetEntry or RemoveEntry; null means the pair has no cell.
const CPedestrianODMatrixField* CPedestrianODMatrix::GetEntry(const CPedestrianArea* origin,
                                                               const CPedestrianArea* destination) const {
  for (const auto& f : fields_)
    if (f.origin == origin && f.destination == destination) return &f;
  return nullptr;
}

// Keeps each origin and destination pair unique among the fields it writes: a known pair only gets
// the new volume, an unknown one is appended at the end.
void CPedestrianODMatrix::SetEntry(const CPedestrianODMatrixField& field) {
  for (auto& f : fields_)
    if (f.origin == field.origin && f.destination == field.destination) {
      f.volume = field.volume;
      return;
    }
  fields_.push_back(field);
}

void CPedestrianODMatrix::RemoveEntry(const CPedestrianArea* origin, const CPedestrianArea* destination) {
  std::erase_if(fields_, [&](const auto& f) { return f.origin == origin && f.destination == destination; });
}

// Orders area sets by area number, so walking them does not depend on addresses. Two areas with
// the same number count as one, and a null pointer must not be put in, as both sides are
// dereferenced.
bool AreaKeyLess::operator()(const CPedestrianArea* a, const CPedestrianArea* b) const {
  return a->GetNo() < b->GetNo();
}

namespace PedODMatrixHandler {
namespace {

// The object must already belong to a network, as the pointer is dereferenced unchecked.
CNetworkBase& networkOf(const CNetObjectBase& object) { return *object.GetNetwork(); }

std::wstring areaText(const CPedestrianArea& area) { return ZUtils::Utf8ToWide(area.GetDisplayText()); }

// The answer is a separate list of pointers, so a caller can delete the inputs while walking it
// without disturbing the manager's own iteration.
std::vector<CPedestrianInput*> inputsOn(const CPedestrianArea& area) {
  std::vector<CPedestrianInput*> inputs;
  for (CPedestrianInput& input : networkOf(area).GetManager<CPedestrianInput>())
    if (input.GetLocationArea() == &area) inputs.push_back(&input);
  return inputs;
}

std::vector<CPedestrianRoutingDecisionStatic*> decisionsOn(const CPedestrianArea& area) {
  std::vector<CPedestrianRoutingDecisionStatic*> decisions;
  for (CPedestrianRoutingDecisionStatic& d : networkOf(area).GetManager<CPedestrianRoutingDecisionStatic>())
    if (d.GetLocationArea() == &area) decisions.push_back(&d);
  return decisions;
}

// The decision the matrix works with, or null. IsValidOrigin refuses areas with more than one, so
// for a valid origin the first is also the only one.
CPedestrianRoutingDecisionStatic* decisionOf(const CPedestrianArea& area) {
  const auto decisions = decisionsOn(area);
  return decisions.empty() ? nullptr : decisions.front();
}

// Number 0 stands for "no interval" when a relative flow is asked for.
uint32_t numberOf(const CTimeInterval* interval) { return interval ? interval->GetNumber() : 0u; }

// The input volume records of the interval on the area, and their total.
std::vector<CPedestrianInputVolume*> volumeRecords(const CPedestrianArea& area, const CTimeInterval* inputInterval) {
  std::vector<CPedestrianInputVolume*> records;
  // Without an interval the list is empty, which callers treat just as an area without volumes;
  // this lets them pass a null interval unchecked.
  if (!inputInterval) return records;
  for (CPedestrianInput* input : inputsOn(area))
    for (const auto& v : input->timeIntVols)
      if (v->timeInt == inputInterval->GetNumber()) records.push_back(v.get());
  return records;
}

double total(const std::vector<CPedestrianInputVolume*>& records) {
  double sum = 0.0;
  for (const CPedestrianInputVolume* v : records) sum += v->volume;
  return sum;
}

// Relative flows are weights, not volumes: they mean something only against the sum over all
// routes of the decision.
double flowOf(const CPedestrianRouteStatic& route, const CTimeInterval* routeInterval) {
  return route.GetRelativeFlow(numberOf(routeInterval));
}

double sumOfFlows(const CPedestrianRoutingDecisionStatic& d, const CTimeInterval* routeInterval) {
  double sum = 0.0;
  for (const auto& r : d.routes) sum += flowOf(*r, routeInterval);
  return sum;
}

// Several routes may lead to one destination. They form a single cell together, so callers sum
// their flows and spread changes over all of them. Routes without a destination area never match.
std::vector<CPedestrianRouteStatic*> routesTo(const CPedestrianRoutingDecisionStatic& d,
                                              const CPedestrianArea& destination) {
  std::vector<CPedestrianRouteStatic*> routes;
  for (const auto& r : d.routes)
    if (r->destArea.get() == &destination) routes.push_back(r.get());
  return routes;
}

double sumOfFlows(const std::vector<CPedestrianRouteStatic*>& routes, const CTimeInterval* routeInterval) {
  double sum = 0.0;
  for (const CPedestrianRouteStatic* r : routes) sum += flowOf(*r, routeInterval);
  return sum;
}

// One attribute change as an undoable command. A value the attribute
// refuses changes nothing and stops nothing; a refused command is false.
bool setAttr(CNetworkBase& network, CAttrObject& object, std::string_view attribute, const CDynAny& value,
             const std::string& undoText = {}) {
  try {
    return network.SetAttValue(object, attribute, value, undoText);
  } catch (const std::exception&) {
    // A value that was refused counts as done, so a loop or transaction that stops on false
    // carries on with its next change.
    return true;
  }
}

// Without an interval the route's own flow is set; otherwise the interval's entry is changed, or
// added when the route has none yet.
bool setRouteFlow(CNetworkBase& network, CPedestrianRouteStatic& route, const CTimeInterval* routeInterval,
                  double flow) {
  if (!routeInterval) return setAttr(network, route, "relFlow", CDynAny::Of(flow));
  for (const auto& e : route.timeIntRelFlows)
    if (e->timeInt == routeInterval->GetNumber()) return setAttr(network, *e, "relFlow", CDynAny::Of(flow));
  // The new entry is filled directly, without the attribute's own checks, so negative and NaN
  // flows are turned away here. Written as a negated comparison because NaN fails every
  // comparison. The answer is true, as for a value refused in setAttr.
  if (!(flow >= 0.0)) return true;
  auto entry = std::make_unique<CVehicleRouteStaticTimeIntRelFlow>();
  entry->timeInt = routeInterval->GetNumber();
  entry->relFlow = flow;
  return network.GetCommandProcessor().DoCommand(
      std::make_unique<COwnedListInsertCmd<CVehicleRouteStaticTimeIntRelFlow>>(route.timeIntRelFlows, std::move(entry),
                                                                              nullptr),
      "");
}

// Gives each record its owner and its position counted from 1. SetInputVolumes reaches the input
// through the record's owner, so a record added to the list needs this.
void renumberVolumes(CPedestrianInput& input) {
  for (std::size_t i = 0; i < input.timeIntVols.size(); ++i)
    input.timeIntVols[i]->SetOwnerAt(&input, static_cast<uint32_t>(i + 1));
}

// The volume (and, when given, the composition) of the input in the
// interval, adding the interval's record when the input has none.
bool setInputVolume(CNetworkBase& network, CPedestrianInput& input, const CTimeInterval& interval, double volume,
                    const CPedestrianComposition* composition) {
  for (const auto& v : input.timeIntVols)
    if (v->timeInt == interval.GetNumber()) {
      if (!setAttr(network, *v, "volume", CDynAny::Of(volume))) return false;
      return !composition || setAttr(network, *v, "pedComp", CDynAny::Of(composition->GetNo()));
    }
  // A new record bypasses the attribute checks, so the range 0 to 1e6 is kept here; NaN fails the
  // first test too. Out of range, nothing is added and the caller goes on.
  if (!(volume >= 0.0) || volume > 1e6) return true;
  auto v = std::make_unique<CPedestrianInputVolume>();
  v->timeInt = interval.GetNumber();
  v->volume = volume;
  v->pedComp.Set(const_cast<CPedestrianComposition*>(composition));
  return network.GetCommandProcessor().DoCommand(
      std::make_unique<COwnedListInsertCmd<CPedestrianInputVolume>>(input.timeIntVols, std::move(v),
                                                                   [&input] { renumberVolumes(input); }),
      "");
}

// Brings the records' total to newTotal while keeping their proportions. Records of 30 and 10 with
// a new total of 80 become 30 * 80 / 40 = 60 and 10 * 80 / 40 = 20. When all are 0 there is no
// proportion to keep, so two records would get 40 each.
bool SetInputVolumes(CNetworkBase& network, const std::vector<CPedestrianInputVolume*>& records,
                     const CTimeInterval& interval, double newTotal) {
  CScopedTransaction transaction(network.GetCommandProcessor(), "");
  // Taken before the loop, because the loop overwrites the volumes it is made of.
  const double sum = total(records);
  for (CPedestrianInputVolume* v : records) {
    const double share = records.size() == 1 ? newTotal
                         : sum == 0.0        ? newTotal / static_cast<double>(records.size())
                                             : v->volume * newTotal / sum;
    // The owner is dereferenced, so every record must belong to an input. The null composition
    // leaves the record's present one alone.
    if (!setInputVolume(network, *v->GetOwner(), interval, share, nullptr)) return false;
  }
  transaction.Commit();
  return true;
}

// Used when the origin has no record in the interval. Makes an input if the area has none, then
// splits the total evenly: 90 over three inputs gives 30 each.
bool CreateOriginInputs(CNetworkBase& network, CPedestrianArea& area, const CTimeInterval& interval, double newTotal) {
  std::vector<CPedestrianInput*> inputs = inputsOn(area);
  if (inputs.empty()) {
    auto input = network.GetManager<CPedestrianInput>().New();
    input->area.Set(&area);
    // Kept before the move, since the insertion takes over the unique pointer.
    CPedestrianInput* raw = input.get();
    if (!network.InsertObject(std::move(input), "")) return false;
    inputs.push_back(raw);
  }
  // New records take the composition of the first input that has any record, so they match what
  // the area already uses. Failing that, the network's first composition is taken; it stays null
  // when there is none.
  const CPedestrianComposition* composition = nullptr;
  for (const CPedestrianInput* input : inputs)
    if (!input->timeIntVols.empty()) {
      composition = input->timeIntVols.front()->pedComp.get();
      break;
    }
  if (!composition) {
    auto& compositions = network.GetManager<CPedestrianComposition>();
    if (!compositions.IsEmpty()) composition = &*compositions.begin();
  }
  for (CPedestrianInput* input : inputs)
    if (!setInputVolume(network, *input, interval, newTotal / static_cast<double>(inputs.size()), composition))
      return false;
  return true;
}

bool RemovePedestrianInputsOnArea(CPedestrianArea& area) {
  for (CPedestrianInput* input : inputsOn(area))
    if (!networkOf(area).RemoveObject(*input, "delete pedestrian input.")) return false;
  return true;
}

bool RemoveStaticRoutingDecision(CPedestrianRoutingDecisionStatic& decision) {
  return networkOf(decision).RemoveObject(decision, "");
}

// Positions count from 1, as for the volumes; run after a route is inserted or removed so that
// they stay without gaps.
void renumberRoutes(CPedestrianRoutingDecisionStatic& decision) {
  for (std::size_t i = 0; i < decision.routes.size(); ++i)
    decision.routes[i]->SetOwnerAt(&decision, static_cast<uint32_t>(i + 1));
}

bool removeRoute(CPedestrianRoutingDecisionStatic& decision, CPedestrianRouteStatic& route) {
  return networkOf(decision).GetCommandProcessor().DoCommand(
      std::make_unique<COwnedListRemoveCmd<CPedestrianRouteStatic>>(decision.routes, route,
                                                                   [&decision] { renumberRoutes(decision); }),
      "delete destination route.");
}

// A new route to the destination: relative flow x in every interval, but 0
// in those where the origin already sends its input volume elsewhere.
CPedestrianRouteStatic* AddStaticPedestrianRoute(CPedestrianRoutingDecisionStatic& decision,
                                                 CPedestrianArea& destination, double x) {
  CNetworkBase& network = networkOf(decision);
  auto route = std::make_unique<CPedestrianRouteStatic>();
  // One above the highest number in the decision, at least 1: routes 2 and 5 give 6, so gaps are
  // not filled and no existing number is used twice.
  uint32_t no = 1;
  for (const auto& r : decision.routes) no = std::max(no, r->GetNo() + 1);
  route->no = no;
  route->destArea.Set(&destination);
  route->relFlow = x;
  const CTimeIntervalSet* routeSet = network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianRouteStatic);
  const CTimeIntervalSet* inputSet = network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianInput);
  if (routeSet) {
    // The search for an overlapping input interval resumes at the last one found, which relies on
    // both sets being in ascending time order. It resumes at that interval and not after it,
    // because one input interval can span several route intervals.
    std::size_t from = 0;
    for (const auto& ri : routeSet->timeInts) {
      bool sendsElsewhere = false;
      if (inputSet && decision.GetLocationArea())
        for (std::size_t i = from; i < inputSet->timeInts.size(); ++i) {
          const CTimeInterval& ii = *inputSet->timeInts[i];
          // Intervals that merely touch do not overlap: a route interval ending at 600 skips an
          // input interval starting at 600. Only the first overlapping one decides, so a route
          // interval from 300 to 900 looks at input 0 to 600 and not at 600 to 1200.
          if (ii.GetStart() >= ri->GetEffectiveEnd() || ii.GetEffectiveEnd() <= ri->GetStart()) continue;
          from = i;
          // Both conditions are needed: with no volume or no flow there is no existing
          // distribution to protect. The new route is not yet in the decision, so the sum covers
          // the older routes only. A flow of 0 here leaves their cells unchanged.
          sendsElsewhere = total(volumeRecords(*decision.GetLocationArea(), &ii)) > 0.0 &&
                           sumOfFlows(decision, ri.get()) > 0.0;
          break;
        }
      auto entry = std::make_unique<CVehicleRouteStaticTimeIntRelFlow>();
      entry->timeInt = ri->GetNumber();
      entry->relFlow = sendsElsewhere ? 0.0 : x;
      route->timeIntRelFlows.push_back(std::move(entry));
    }
  }
  CPedestrianRouteStatic* raw = route.get();
  // The route is owned and placed at the end before the command takes it over; raw stays usable
  // afterwards because only ownership moves.
  route->SetOwnerAt(&decision, static_cast<uint32_t>(decision.routes.size() + 1));
  const bool ok = network.GetCommandProcessor().DoCommand(
      std::make_unique<COwnedListInsertCmd<CPedestrianRouteStatic>>(decision.routes, std::move(route),
                                                                   [&decision] { renumberRoutes(decision); }),
      ZUtils::WideToUtf8(ZMessaging::MakeMessage(L"Add static pedestrian route").Get()));
  return ok ? raw : nullptr;
}

// Null, after posting an assertion naming the operation, when no area has the number.
CPedestrianArea* areaByNumber(CNetworkBase& network, uint32_t areaNo, const char* operation) {
  CPedestrianArea* area = network.GetManager<CPedestrianArea>().GetNoThrow(areaNo);
  if (!area)
    ZUtils::PostAssertWithMessage(std::string("Internal error in PedODMatrixHandler::") + operation +
                                      ": areaID is not a valid area id.",
                                  "PedODMatrixHandler", __LINE__, __PRETTY_FUNCTION__);
  return area;
}

}  // namespace

bool IsOriginCandidate(const CPedestrianArea& area) { return area.alwaysUseAsOrigin || !inputsOn(area).empty(); }

// An area passes when no input on it has a continued volume, it has at most one static decision,
// and each route of that decision ends on an area. No decision at all is fine. `reason` may be
// null and is written only on refusal.
bool IsValidOrigin(const CPedestrianArea& area, std::wstring* reason) {
  auto fail = [&](std::wstring text) {
    if (reason) *reason = std::move(text);
    return false;
  };
  for (const CPedestrianInput* input : inputsOn(area))
    if (input->HasContinuedVolume())
      return fail(ZMessaging::MakeMessage(L"Area %s cannot be used as an origin because it contains a continued input.",
                                          areaText(area)));
  const auto decisions = decisionsOn(area);
  if (decisions.size() > 1)
    return fail(ZMessaging::MakeMessage(
        L"Area %s cannot be used as an origin because there are more than one static routing decisions on the area.",
        areaText(area)));
  // At most one decision is left at this point, so looking at the front one covers them all.
  if (!decisions.empty())
    for (const auto& route : decisions.front()->routes)
      if (!route->destArea)
        return fail(ZMessaging::MakeMessage(
            L"Area %lu cannot be used as an origin because a static route from this area ends on a ramp.",
            static_cast<unsigned long>(area.GetNo())));
  return true;
}

bool IsUsableOrigin(const CPedestrianArea& area) { return IsOriginCandidate(area) && IsValidOrigin(area); }

// An area counts as a destination by its flag alone, or because a route from a usable origin leads
// to it. Routes from refused origins do not count, so such an origin adds no empty columns.
bool IsDestinationCandidate(const CPedestrianArea& area) {
  if (area.alwaysUseAsDest) return true;
  for (const CPedestrianRoutingDecisionStatic& d : networkOf(area).GetManager<CPedestrianRoutingDecisionStatic>())
    for (const auto& route : d.routes)
      if (route->destArea.get() == &area && d.GetLocationArea() && IsUsableOrigin(*d.GetLocationArea())) return true;
  return false;
}

namespace {
// Fills the sets; true when an origin candidate was not valid.
bool collect(CNetworkBase& network, PedestrianAreaSet& origins, PedestrianAreaSet& destinations, bool report) {
  origins.clear();
  destinations.clear();
  // Refusals are recorded only when they are also reported, so without `report` the answer stays
  // false.
  bool invalid = false;
  for (CPedestrianArea& area : network.GetManager<CPedestrianArea>()) {
    if (IsOriginCandidate(area)) {
      std::wstring reason;
      if (IsValidOrigin(area, &reason)) {
        origins.insert(&area);
      } else if (report) {
        if (!reason.empty()) LogSystemForObject(area.GetCombinedKey(), L"%s", reason);
        invalid = true;
      }
    }
    // Checked apart from the origin test: one area can be in both sets.
    if (IsDestinationCandidate(area)) destinations.insert(&area);
  }
  return invalid;
}
}  // namespace

void CollectPedODMatrixOrigins(CNetworkBase& network, PedestrianAreaSet& origins, PedestrianAreaSet& destinations,
                               bool report) {
  if (collect(network, origins, destinations, report))
    LogWithPriority<ZMessaging::MessagePriority::Warning>(
        L"Some origins cannot be considered in the OD matrix. These origins are listed in the messages window.");
}

// Only whether the sets are empty matters here, not their contents. Each refused area is logged on
// its own first, then one warning sums up; nothing is posted when there is an origin and none was
// refused.
void CheckPedODTravelTimeOrigins(CNetworkBase& network) {
  PedestrianAreaSet origins, destinations;
  const bool invalid = collect(network, origins, destinations, true);
  if (origins.empty() && invalid)
    LogWithPriority<ZMessaging::MessagePriority::Warning>(
        L"There are no origins which can be considered in the pedestrian OD travel time measurement. Invalid origins "
        L"are listed in the messages window.");
  else if (origins.empty())
    LogWithPriority<ZMessaging::MessagePriority::Warning>(
        L"There are no origins which can be considered in the pedestrian OD travel time measurement.");
  else if (invalid)
    LogWithPriority<ZMessaging::MessagePriority::Warning>(
        L"Some origins cannot be considered in the pedestrian OD travel time measurement. These origins are listed in "
        L"the messages window.");
}

// A route without decision, location area or destination area is a caller's error and posts an
// assertion; a route from an unusable origin is simply answered false.
bool IsMatrixRoute(const CPedestrianRouteStatic& route) {
  const CPedestrianRoutingDecisionStatic* d = route.GetRoutingDecision();
  if (!d || !d->GetLocationArea() || !route.destArea) {
    ZUtils::PostAssert("PedODMatrixHandler", __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  return IsUsableOrigin(*d->GetLocationArea());
}

// The two outputs are written only when the answer is true.
bool GetStaticRouteDestinationArea(const CPedestrianRouteStatic& route, CPedestrianArea*& origin,
                                   CPedestrianArea*& destination) {
  if (!IsMatrixRoute(route)) return false;
  origin = route.GetRoutingDecision()->GetLocationArea();
  destination = route.destArea.get();
  return true;
}

// Answers -1 when there is no relation (no volume record, decision or route) and 0 when there is
// one that carries nothing. With flows 3 and 1 and an input of 200, the first destination's cell
// is 3 / 4 * 200 = 150.
double GetPedODCellVolume(const CPedestrianArea& origin, const CPedestrianArea& destination,
                          const CTimeInterval* inputInterval, const CTimeInterval* routeInterval) {
  const auto records = volumeRecords(origin, inputInterval);
  const CPedestrianRoutingDecisionStatic* d = decisionOf(origin);
  if (records.empty() || !d || d->routes.empty()) return -1.0;
  const auto routes = routesTo(*d, destination);
  if (routes.empty()) return -1.0;
  const double s = sumOfFlows(*d, routeInterval);
  return s == 0.0 ? 0.0 : sumOfFlows(routes, routeInterval) / s * total(records);
}

// Uses the same formula as GetPedODCellVolume, but takes the origin's sums once per row. Pairs
// without a relation get no field at all instead of -1.
void BuildPedODMatrix(CPedestrianODMatrix& matrix, const PedestrianAreaSet& origins,
                      const PedestrianAreaSet& destinations, const CTimeInterval* inputInterval,
                      const CTimeInterval* routeInterval) {
  matrix.Clear();
  for (CPedestrianArea* origin : origins) {
    const auto records = volumeRecords(*origin, inputInterval);
    const CPedestrianRoutingDecisionStatic* d = decisionOf(*origin);
    if (records.empty() || !d || d->routes.empty()) continue;
    const double input = total(records);
    const double s = sumOfFlows(*d, routeInterval);
    for (CPedestrianArea* destination : destinations) {
      const auto routes = routesTo(*d, *destination);
      if (routes.empty()) continue;
      const double r = sumOfFlows(routes, routeInterval);
      const double v = s == 0.0 ? 0.0 : r / s * input;
      LogDebug(L"ODM: [%s -> %s vol %.0f], InpVol %.0f RouteVol2Dest %.0f Leakage %.0f", areaText(*origin),
               areaText(*destination), v, input, r, s - r);
      // Appended without looking for an existing pair: the matrix was cleared and the sets hold
      // each area once.
      matrix.Append({origin, destination, v});
    }
  }
}

// Keeps the list of fields as it is; a pair whose relation has gone gets -1.
void UpdatePedODMatrixVolumes(std::vector<CPedestrianODMatrixField>& fields, const CTimeInterval* inputInterval,
                              const CTimeInterval* routeInterval) {
  for (CPedestrianODMatrixField& f : fields)
    if (f.origin && f.destination)
      f.volume = GetPedODCellVolume(*f.origin, *f.destination, inputInterval, routeInterval);
}

// `field.volume` is the cell's volume before the edit and `volume` the one wanted. The origin's
// input changes by the difference, and then the flows to the destination are set so that the other
// cells keep their volumes.
bool PedODMatrixChangeVolume(const CPedestrianODMatrixField& field, const CTimeInterval* inputInterval,
                             const CTimeInterval* routeInterval, double volume) {
  if (!field.origin || !field.destination) return false;
  CNetworkBase& network = networkOf(*field.origin);
  const auto records = volumeRecords(*field.origin, inputInterval);
  const double t = total(records);
  CPedestrianRoutingDecisionStatic* d = decisionOf(*field.origin);
  if (!d) {
    // The decision must exist by now; SetPedODCellVolume creates it first. This test and the
    // interval test come before the first change, so a refusal leaves the network untouched.
    ZUtils::PostAssertWithMessage(
        ZMessaging::MakeMessage(L"Internal error in CmdPedODMatrixChangeVolume::Check(): area %s is no a valid origin as "
                                L"it must contain exactly one static route decision.",
                                areaText(*field.origin))
            .Get(),
        "PedODMatrixHandler", __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  if (!inputInterval) return false;
  const double s = sumOfFlows(*d, routeInterval);
  // A cell without a relation holds -1, which must count as 0 in the difference.
  const double c = std::max(field.volume, 0.0);
  // With input 200, a cell of 50 raised to 100 gives 100 - 50 + 200 = 250. If the origin had no
  // input or no flow, this cell becomes its only traffic and the total is simply the new volume.
  const double n = (t == 0.0 || s == 0.0) ? volume : volume - c + t;
  const bool inputs = records.empty() ? CreateOriginInputs(network, *field.origin, *inputInterval, n)
                                      : SetInputVolumes(network, records, *inputInterval, n);
  if (!inputs) return false;
  // With no input left, the flows are left alone; scaling them to 0 would lose the distribution
  // for a later edit.
  if (n <= 0.0) return true;
  const auto routes = routesTo(*d, *field.destination);
  const double r = sumOfFlows(routes, routeInterval);
  const double count = static_cast<double>(routes.size());
  CScopedTransaction transaction(network.GetCommandProcessor(), "");
  // The wanted flow to the destination is volume * s / t. With flows 1 and 3 and input 200,
  // raising the cell from 50 to 100 gives 100 * 4 / 200 = 2; then 2 / 5 * 250 = 100, and the other
  // cell stays at 3 / 5 * 250 = 150. Several routes share it in their old proportion, or evenly
  // when all were 0.
  if (t != 0.0) {
    for (CPedestrianRouteStatic* route : routes) {
      const double flow = s == 0.0   ? volume / count
                          : r == 0.0 ? volume * s / (t * count)
                                     : flowOf(*route, routeInterval) * volume * s / (t * r);
      if (!setRouteFlow(network, *route, routeInterval, flow)) return false;
    }
  } else {
    // The origin had no input before, so the whole new volume belongs to this cell: all other
    // routes go to 0, and routes to the destination keep their flows if they have any. The
    // division by count is reached only for a route found in the list, so never with a count of 0.
    for (const auto& route : d->routes) {
      const bool toDestination = std::find(routes.begin(), routes.end(), route.get()) != routes.end();
      if (toDestination && r != 0.0) continue;
      if (!setRouteFlow(network, *route, routeInterval, toDestination ? volume / count : 0.0)) return false;
    }
  }
  transaction.Commit();
  return true;
}

// Makes sure that a decision and a route to the destination exist, then leaves the arithmetic to
// PedODMatrixChangeVolume. `current` is the cell before the edit, null when the matrix has none;
// its volume should match the network, as the new input total is built from the difference.
bool SetPedODCellVolume(const CPedestrianODMatrixField* current, const CPedestrianODMatrixField& field,
                        const CTimeInterval* inputInterval, const CTimeInterval* routeInterval) {
  if (!field.origin || !field.destination) return false;
  CNetworkBase& network = networkOf(*field.origin);
  CPedestrianRoutingDecisionStatic* d = decisionOf(*field.origin);
  if (!d) {
    auto decision = network.GetManager<CPedestrianRoutingDecisionStatic>().New();
    decision->name = "OD decision";
    decision->area.Set(field.origin);
    d = decision.get();
    if (!network.InsertObject(std::move(decision), "")) return false;
  }
  // For a volume of 0 the route starts with flow 1, so that the relation still has a weight; the 0
  // itself is expressed through the input volume.
  if (routesTo(*d, *field.destination).empty() &&
      !AddStaticPedestrianRoute(*d, *field.destination, field.volume == 0.0 ? 1.0 : field.volume))
    return false;
  CPedestrianODMatrixField before = field;
  before.volume = current ? current->volume : 0.0;
  return PedODMatrixChangeVolume(before, inputInterval, routeInterval, field.volume);
}

// Removes the destination's routes in every interval and takes their share out of the input, so
// that the remaining cells keep their volumes. A pair without a relation is already done and
// answers true.
bool RemovePedODRelation(CPedestrianArea& origin, CPedestrianArea& destination) {
  CNetworkBase& network = networkOf(origin);
  CPedestrianRoutingDecisionStatic* d = decisionOf(origin);
  if (!d || d->routes.empty()) return true;
  const auto routes = routesTo(*d, destination);
  if (routes.empty()) return true;
  const CTimeIntervalSet* routeSet = network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianRouteStatic);
  const CTimeIntervalSet* inputSet = network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianInput);
  // Without an interval set a single null entry stands for the routes' own flows, so the loops
  // below need no second case.
  std::vector<const CTimeInterval*> routeIntervals;
  if (routeSet)
    for (const auto& ri : routeSet->timeInts) routeIntervals.push_back(ri.get());
  else
    routeIntervals.push_back(nullptr);
  std::map<const CTimeInterval*, double> removedFlow;
  // Must be read before the routes are removed, as their flows are no longer in the decision's sum
  // afterwards.
  for (const CTimeInterval* ri : routeIntervals) removedFlow[ri] = sumOfFlows(routes, ri);
  for (CPedestrianRouteStatic* route : routes)
    if (!removeRoute(*d, *route)) return false;
  // The last route has gone, so the origin sends nobody anywhere: its inputs go too, then the
  // empty decision.
  if (d->routes.empty()) return RemovePedestrianInputsOnArea(origin) && RemoveStaticRoutingDecision(*d);
  for (std::size_t i = 0; i < routeIntervals.size(); ++i) {
    const CTimeInterval* ri = routeIntervals[i];
    const double rest = sumOfFlows(*d, ri);
    // All flow went to the removed destination. The remaining routes get 1 each so that the
    // decision has a usable distribution again, while the input below becomes 0 so that they
    // receive no volume.
    if (rest == 0.0)
      for (const auto& route : d->routes)
        if (!setRouteFlow(network, *route, ri, 1.0)) return false;
    const CTimeInterval* ii = inputSet && i < inputSet->timeInts.size() ? inputSet->timeInts[i].get() : nullptr;
    const auto records = volumeRecords(origin, ii);
    if (records.empty()) continue;
    const double before = total(records);
    // Input 200 with removed flow 1 and remaining flow 3 becomes 200 * 3 / 4 = 150, just what the
    // other cells had. The test for 0 comes first and also avoids dividing by 0.
    const double after = (rest == 0.0 || before == 0.0) ? 0.0 : before * rest / (removedFlow[ri] + rest);
    if (!SetInputVolumes(network, records, *ii, after)) return false;
  }
  return true;
}

bool ApplyPedODMatrixEdit(const CPedestrianODMatrix& matrix, const CPedestrianODMatrixField& field,
                          const CTimeInterval* inputInterval, const CTimeInterval* routeInterval) {
  if (!field.origin || !field.destination) return false;
  // Exactly -1 asks for removal, the same value that GetPedODCellVolume answers for a missing
  // relation. A volume of 0 keeps the relation.
  if (field.volume == -1.0) return RemovePedODRelation(*field.origin, *field.destination);
  return SetPedODCellVolume(matrix.GetEntry(field.origin, field.destination), field, inputInterval, routeInterval);
}

// Stops at the first edit that fails. The matrix is not updated in between, so each edit takes its
// old volume from the state before the first one.
bool ApplyPedODMatrixEdits(const CPedestrianODMatrix& matrix, const std::vector<CPedestrianODMatrixField>& fields,
                           const CTimeInterval* inputInterval, const CTimeInterval* routeInterval) {
  for (const CPedestrianODMatrixField& f : fields)
    if (!ApplyPedODMatrixEdit(matrix, f, inputInterval, routeInterval)) return false;
  return true;
}

bool AddOrigin(CNetworkBase& network, uint32_t areaNo) {
  CPedestrianArea* area = areaByNumber(network, areaNo, "AddOrigin");
  if (!area) return false;
  std::wstring reason;
  // The flag is set only on an area that could serve as an origin; otherwise the reason is logged
  // as an error and nothing changes.
  if (IsValidOrigin(*area, &reason))
    return setAttr(network, *area, "alwaysUseAsOrigin", CDynAny::Of(true), "do always use as origin.");
  if (!reason.empty()) LogError(L"%s", reason);
  return false;
}

bool AddDestination(CNetworkBase& network, uint32_t areaNo) {
  CPedestrianArea* area = areaByNumber(network, areaNo, "AddDestination");
  return area && setAttr(network, *area, "alwaysUseAsDest", CDynAny::Of(true), "do always use as destination.");
}

// Clearing the flag alone would not do, since any input also makes the area an origin candidate.
// Inputs go first, then the decision with its routes, and the flag last.
bool RemoveOrigin(CNetworkBase& network, uint32_t areaNo) {
  CPedestrianArea* area = areaByNumber(network, areaNo, "RemoveOrigin");
  if (!area || !RemovePedestrianInputsOnArea(*area)) return false;
  if (CPedestrianRoutingDecisionStatic* d = decisionOf(*area))
    if (!RemoveStaticRoutingDecision(*d)) return false;
  return setAttr(network, *area, "alwaysUseAsOrigin", CDynAny::Of(false), "do not always use as origin.");
}

bool RemoveDestination(CNetworkBase& network, uint32_t areaNo) {
  CPedestrianArea* area = areaByNumber(network, areaNo, "RemoveDestination");
  if (!area) return false;
  // The origins are gathered first because RemovePedODRelation may delete a decision, which must
  // not happen while the manager's decisions are being walked. A usable origin has one decision at
  // most, so none is listed twice.
  std::vector<CPedestrianArea*> origins;
  for (CPedestrianRoutingDecisionStatic& d : network.GetManager<CPedestrianRoutingDecisionStatic>())
    if (d.GetLocationArea() && IsUsableOrigin(*d.GetLocationArea()) && !routesTo(d, *area).empty())
      origins.push_back(d.GetLocationArea());
  for (CPedestrianArea* origin : origins) RemovePedODRelation(*origin, *area);
  // The flag goes together with the routes, because either of them keeps the area a destination
  // candidate.
  return setAttr(network, *area, "alwaysUseAsDest", CDynAny::Of(false), "do not always use as Destination.");
}

}  // namespace PedODMatrixHandler
}  // namespace zolvan::pedestrians
