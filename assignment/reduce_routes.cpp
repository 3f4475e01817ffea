/*
 * Takes surplus static routes out of routing decisions in two stages: a selection on copied flow
 * rows, then one network command per selected route. LimitStaticRoutes walks the decisions, and
 * LimitRoutesOfDecision builds the rows and hands them to SelectRoutesToRemove, whose passes run
 * in a fixed order, each judging just the survivors of the one before. RemoveStaticRoutes then
 * changes the network. The limits sit in one process-wide record, which the parameter dialog
 * replaces on confirmation.
 */
#include "assignment/reduce_routes.h"

#include "core/message_log.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_route_static_cmds.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr const char* kSourceName = "reduceroutes";
// Two routes lead to the same destination when their destination positions
// on the same link are closer than this.
constexpr double kSameDestinationM = 1.0;  // m
constexpr int kTitleField = 3;
constexpr int kProgressField = 2;

}  // namespace

// The record is built on the first call and lives until the program ends. Callers get a reference
// to it, so a change made through it applies to the next limiting.
CReduceRoutesParameter& GetReduceRoutesParameter() {
  static CReduceRoutesParameter parameter;
  return parameter;
}

namespace ZUI {

void CReduceRoutesParameterDlg::Read(std::uint32_t) { ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__); }

int CReduceRoutesParameterDlg::Save(std::uint32_t) {
  ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
  return 0;
}

int CReduceRoutesParameterDlg::DeleteItem(std::uint32_t) {
  ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
  return 0;
}

void CReduceRoutesParameterDlg::New() { ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__); }

void CReduceRoutesParameterDlg::Copy(std::uint32_t) { ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__); }

}  // namespace ZUI

namespace ZUILogic {

bool ReduceRoutesParameterDlg(CReduceRoutesParameter& parameter, const ReduceRoutesDialogShow& show) {
  constexpr int kConfirmed = 1;
  ZUI::CReduceRoutesParameterDlg dialog(&parameter);
  if (!show || show(dialog) != kConfirmed) return false;
  // The record is replaced as a whole after the dialog has closed, so a cancelled edit cannot
  // leave some of its fields changed.
  parameter = dialog.GetWorkingCopy();
  return true;
}

}  // namespace ZUILogic

namespace zolvan::assignment {
namespace {

using RouteSet = std::set<CVehicleRouteStatic*>;

// True when `keeps` holds in no interval. Without intervals there is no flow
// to judge a route by, and the route stays.
template <class Keeps>
bool failsInEveryInterval(const RouteFlows& r, Keeps keeps) {
  if (r.relativeFlows.empty()) return false;
  for (std::size_t i = 0; i < r.relativeFlows.size(); ++i)
    if (keeps(i, r.relativeFlows[i])) return false;
  return true;
}

// Takes the routes of one pass out of the working rows, matched by pointer, so that the next pass
// neither sums nor counts them.
void dropMarked(std::vector<RouteFlows>& routes, const RouteSet& marked) {
  std::erase_if(routes, [&](const RouteFlows& r) { return marked.count(r.route) != 0; });
}

// One sufficient interval saves a route. With a limit of 5, flows of 2, 5 and 0 stay because 5
// reaches the limit, while 4 and 4.9 go. With a limit of 0 a route without flow stays as well.
RouteSet flowPass(const std::vector<RouteFlows>& routes, uint32_t minRelativeFlow) {
  RouteSet marked;
  for (const RouteFlows& r : routes)
    if (failsInEveryInterval(r, [&](std::size_t, double flow) { return flow >= minRelativeFlow; }))
      marked.insert(r.route);
  return marked;
}

// Needs two walks, since a share is known only once the interval's sum is complete. With a limit
// of 0.2 and two routes carrying 30 and 10, and 1 and 5, the second has 1/31 = 0.03 in the first
// interval but 5/15 = 0.33 in the second, and stays.
RouteSet sharePass(const std::vector<RouteFlows>& routes, double minRelativeShare) {
  std::vector<double> sums;
  for (const RouteFlows& r : routes) {
    // The sums grow to the longest row, so the index of a flow in the second walk is valid for the
    // sums too.
    if (sums.size() < r.relativeFlows.size()) sums.resize(r.relativeFlows.size(), 0.0);
    for (std::size_t i = 0; i < r.relativeFlows.size(); ++i) sums[i] += r.relativeFlows[i];
  }
  RouteSet marked;
  for (const RouteFlows& r : routes) {
    // An interval without flow gives no share, so it keeps no route.
    auto keeps = [&](std::size_t i, double flow) { return sums[i] > 0.0 && flow / sums[i] >= minRelativeShare; };
    if (failsInEveryInterval(r, keeps)) marked.insert(r.route);
  }
  return marked;
}

bool sameDestination(const CVehicleRouteStatic& a, const CVehicleRouteStatic& b) {
  return a.destLink.key == b.destLink.key &&
         std::fabs(a.GetDestinationPosition() - b.GetDestinationPosition()) < kSameDestinationM;
}

RouteSet countPass(const std::vector<RouteFlows>& routes, uint32_t maxRoutesPerDestination) {
  // Groups in the order they were met; a route joins the first group whose
  // first route has its destination.
  std::vector<std::vector<RouteFlows>> groups;
  for (const RouteFlows& r : routes) {
    // Comparing with the first route alone makes the grouping depend on the order of the routes.
    // On one link, positions 10.0, 10.6 and 11.2 m give two groups: 10.6 joins 10.0, but 11.2 is
    // 1.2 m from 10.0 and opens its own.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return sameDestination(*g.front().route, *r.route); });
    if (group == groups.end()) groups.push_back({r});
    else group->push_back(r);
  }
  RouteSet marked;
  for (std::vector<RouteFlows>& group : groups) {
    if (group.size() <= maxRoutesPerDestination) continue;
    // Ascending order puts the weakest routes in front, so the surplus is a prefix: 13 routes with
    // a limit of 10 lose the first 3. The size test above keeps the subtraction from wrapping
    // below zero.
    std::sort(group.begin(), group.end(), CompareRoutesBySumOfRelativeFlows);
    const std::size_t surplus = group.size() - maxRoutesPerDestination;
    for (std::size_t i = 0; i < surplus; ++i) marked.insert(group[i].route);
  }
  return marked;
}

// The relative flows of the decision's routes, one per interval of the
// static-route interval set; a network without such intervals draws routes
// by their plain relative flow alone, which then stands for the one interval.
std::vector<RouteFlows> routeFlowsOf(const CVehicleRoutingDecisionStatic& decision) {
  const CNetworkBase* network = decision.GetNetwork();
  const CTimeIntervalSet* intervals =
      network ? network->GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoVehicleRouteStatic) : nullptr;
  std::vector<RouteFlows> rows;
  for (const auto& route : decision.routes) {
    RouteFlows row{route.get(), {}};
    if (intervals && intervals->GetNumIntervals() > 0)
      for (const auto& interval : intervals->timeInts) row.relativeFlows.push_back(route->GetRelativeFlow(*interval));
    else
      row.relativeFlows.push_back(route->relFlow);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::wstring formatted(const std::wstring& format, uint32_t first, uint32_t second) {
  wchar_t buffer[256];
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], format.c_str(), static_cast<int>(first),
                static_cast<int>(second));
  return buffer;
}

}  // namespace

double RouteFlows::Sum() const {
  double sum = 0.0;
  for (double flow : relativeFlows) sum += flow;
  return sum;
}

// The exact comparison of the sums gives the strict order std::sort requires. The route number
// breaks ties, so equal flows lead to the same choice on every run.
bool CompareRoutesBySumOfRelativeFlows(const RouteFlows& a, const RouteFlows& b) {
  const double sumA = a.Sum();
  const double sumB = b.Sum();
  if (sumA != sumB) return sumA < sumB;
  return a.route->GetNo() < b.route->GetNo();
}

// The rows come by value because they shrink between the passes. The result has three sets, empty
// ones included, and no route is in two of them.
std::vector<RouteSet> SelectRoutesToRemove(std::vector<RouteFlows> routes, const CReduceRoutesParameter& parameter) {
  std::vector<RouteSet> passes;
  passes.push_back(flowPass(routes, parameter.minRelativeFlow));
  dropMarked(routes, passes.back());
  passes.push_back(sharePass(routes, parameter.minRelativeShare));
  dropMarked(routes, passes.back());
  passes.push_back(countPass(routes, parameter.maxRoutesPerDestination));
  return passes;
}

void RemoveStaticRoutes(CVehicleRoutingDecisionStatic& decision, const RouteSet& routes) {
  CNetworkBase* network = decision.GetNetwork();
  if (!network) {
    ZUtils::PostAssert(kSourceName, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  // The text is translated once for all routes; a translation without the placeholder is used as
  // it stands.
  const std::string format = Translator::GetTranslated(std::string("Remove route %s"));
  for (CVehicleRouteStatic* route : routes) {
    std::string undoText = format;
    if (const std::size_t at = undoText.find("%s"); at != std::string::npos)
      undoText.replace(at, 2, route->GetCombinedKey().ToString());
    // A refused removal leaves the route; the caller counts it all the same.
    network->GetCommandProcessor().DoCommand(
        std::make_unique<CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd>(*network, *route), undoText);
  }
}

uint32_t LimitRoutesOfDecision(CVehicleRoutingDecisionStatic& decision) {
  uint32_t removed = 0;
  // The selection is finished before the first command runs, and its sets are disjoint. A later
  // set therefore holds no pointer to a route that an earlier one has removed.
  for (const RouteSet& marked : SelectRoutesToRemove(routeFlowsOf(decision), GetReduceRoutesParameter())) {
    RemoveStaticRoutes(decision, marked);
    removed += static_cast<uint32_t>(marked.size());
  }
  return removed;
}

std::wstring RouteLimitingSummary(uint32_t removed, uint32_t decisions) {
  if (removed == 0) return Translator::GetTranslated(std::wstring(L"Keine Routen entfernt."));
  if (removed == 1) return Translator::GetTranslated(std::wstring(L"Eine Route entfernt."));
  return formatted(Translator::GetTranslated(std::wstring(L"%d Routen von %d Entscheidungen entfernt.")), removed,
                   decisions);
}

void LimitStaticRoutes(const std::vector<CVehicleRoutingDecisionStatic*>& decisions,
                       const RouteLimitingStatus& status) {
  if (decisions.empty() || !GetReduceRoutesParameter().reduceRoutes) return;
  const std::wstring title = Translator::GetTranslated(std::wstring(L"Statische Routenwahl - Anzahl Routen begrenzen"));
  // Each status function is tested before use, because calling an empty std::function throws.
  if (status.show) status.show(title, kTitleField);
  if (status.clear) status.clear(kProgressField);
  uint32_t removed = 0;
  for (CVehicleRoutingDecisionStatic* decision : decisions)
    if (decision) removed += LimitRoutesOfDecision(*decision);
  // The second number is the length of the list, so decisions that lost no route count as well.
  LogNote(L"%s:\n\n%s", title, RouteLimitingSummary(removed, static_cast<uint32_t>(decisions.size())));
  if (status.clear) status.clear(kTitleField);
}

}  // namespace zolvan::assignment
