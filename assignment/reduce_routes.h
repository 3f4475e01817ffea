#pragma once
// Route limiting after static routing was created from assignment results:
// every origin lot got one route per assignment path, often many with tiny
// flows. Three passes per decision remove the routes that never carry enough
// flow, never a large enough share, or that exceed the allowed number of
// routes to one destination; each removal is an undoable command, so an
// abandoned creation takes the removals back with it.

#include "core/zui_base.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CVehicleRouteStatic;
class CVehicleRoutingDecisionStatic;

// The user's limits for route limiting; one instance per process
// (GetReduceRoutesParameter), kept between uses while the program runs.
struct CReduceRoutesParameter {
  bool reduceRoutes = false;              // route limiting is applied at all
  double minRelativeShare = 0.0;          // share of the decision's flow in some interval a route must reach
  uint32_t minRelativeFlow = 0;           // relative flow a route must reach in some interval
  uint32_t maxRoutesPerDestination = 10;  // routes kept per destination
};

CReduceRoutesParameter& GetReduceRoutesParameter();

namespace ZUI {

// The parameters of the reduce-routes dialog: the record being edited and the
// working copy the dialog's fields change. The item operations of the dialog
// base have no meaning here and only report their misuse.
class CReduceRoutesParameterDlg : public CZUIBase {
 public:
  explicit CReduceRoutesParameterDlg(CReduceRoutesParameter* edited)
      : edited_(edited), working_(edited ? *edited : CReduceRoutesParameter{}) {}

  void Read(std::uint32_t item) override;
  int Save(std::uint32_t item) override;
  int DeleteItem(std::uint32_t item) override;
  void New() override;
  void Copy(std::uint32_t item) override;

  CReduceRoutesParameter* GetEdited() const { return edited_; }
  CReduceRoutesParameter& GetWorkingCopy() { return working_; }

 private:
  CReduceRoutesParameter* edited_;
  CReduceRoutesParameter working_;
};

}  // namespace ZUI

namespace ZUILogic {

// Shows the dialog modally and returns its result (1: confirmed).
using ReduceRoutesDialogShow = std::function<int(ZUI::CReduceRoutesParameterDlg&)>;

// Edits `parameter` in the dialog shown by `show`. On confirmation the
// working copy replaces the record and the result is true; otherwise the
// record is unchanged and the result is false.
bool ReduceRoutesParameterDlg(CReduceRoutesParameter& parameter, const ReduceRoutesDialogShow& show);

}  // namespace ZUILogic

namespace zolvan::assignment {

// The status line of the program while the routes are limited; empty
// functions show nothing.
struct RouteLimitingStatus {
  std::function<void(const std::wstring& text, int field)> show;
  std::function<void(int field)> clear;
};

// One route with its relative flows, one per interval of the static-route
// interval set, in the set's order.
struct RouteFlows {
  CVehicleRouteStatic* route = nullptr;
  std::vector<double> relativeFlows;
  double Sum() const;
};

// The order of the count pass: the smaller sum of relative flows first, of
// equal sums the smaller route number first.
bool CompareRoutesBySumOfRelativeFlows(const RouteFlows& a, const RouteFlows& b);

// The routes that the three passes remove from one decision's routes (given
// in the decision's order), pass by pass: flow, share, count. Every route
// appears at most once.
std::vector<std::set<CVehicleRouteStatic*>> SelectRoutesToRemove(std::vector<RouteFlows> routes,
                                                                  const CReduceRoutesParameter& parameter);

// Removes each route of the set (in the set's order) with an undoable
// command; a refused command is ignored.
void RemoveStaticRoutes(CVehicleRoutingDecisionStatic& decision, const std::set<CVehicleRouteStatic*>& routes);

// Limits the routes of one decision with the process-wide parameters;
// returns the number of routes removed (refused removals included).
uint32_t LimitRoutesOfDecision(CVehicleRoutingDecisionStatic& decision);

// The summary line of a limiting: "Keine Routen entfernt.", "Eine Route
// entfernt." or "<removed> Routen von <decisions> Entscheidungen entfernt.".
std::wstring RouteLimitingSummary(uint32_t removed, uint32_t decisions);

// Limits the routes of all listed decisions and logs the summary as a note;
// nothing happens for an empty list or when limiting is switched off.
void LimitStaticRoutes(const std::vector<CVehicleRoutingDecisionStatic*>& decisions,
                       const RouteLimitingStatus& status = {});

}  // namespace zolvan::assignment
