/*
 * Exercises the limiting of static routes, from the choice of routes to their removal and the
 * parameter dialog. The selection works on given flows in three passes, by minimum flow, by share
 * and by count per destination, and deletes nothing. The later tests start from whole decisions:
 * flows are read from the routes, the chosen routes are removed through the command processor, and
 * the result is logged. Those steps take their limits from one shared parameter record, which the
 * tests change and put back.
 */
#include "assignment/reduce_routes.h"

#include "platform/msgbus/message_priority.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/zutils/post_assert.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

using ZMessaging::MessagePriority;

// Links 1 and 2 and static decision 1 on link 1; routes are added per test.
struct Fixture {
  CNetworkBase net;
  CVehicleRoutingDecisionStatic* decision = nullptr;

  Fixture() {
    for (uint32_t number : {1u, 2u}) {
      auto link = net.GetLinkManager().New(number);
      // The link is 200 m long, so route destinations in the tests stay below that.
      link->polyline.points = {{0, 10.0 * number, 0}, {200, 10.0 * number, 0}};
      link->AddLane(3.5);
      net.InsertObject(std::move(link), "");
    }
    auto d = net.GetManager<CVehicleRoutingDecisionStatic>().New(1);
    d->link.Set(&net.GetLinkManager().Get(1));
    // Kept before the network takes over ownership in the next step; the pointer is valid as long
    // as the decision stays in the network.
    decision = d.get();
    net.InsertObject(std::move(d), "");
  }
  CVehicleRouteStatic* route(uint32_t destLink, double destPos, double relFlow = 1.0) {
    return &decision->AddRoute(&net.GetLinkManager().Get(destLink), destPos, relFlow);
  }
};

struct ParameterScope {
  // A copy of the shared record, taken before the test assigns its own limits. The destructor
  // restores it even when a failed ASSERT leaves the test early.
  CReduceRoutesParameter saved = GetReduceRoutesParameter();
  ~ParameterScope() { GetReduceRoutesParameter() = saved; }
};

// Routes are compared by number because their addresses differ from one fixture to the next.
std::set<uint32_t> numbersOf(const std::set<CVehicleRouteStatic*>& routes) {
  std::set<uint32_t> numbers;
  for (const CVehicleRouteStatic* r : routes) numbers.insert(r->GetNo());
  return numbers;
}

TEST(ReduceRoutes, EachPassRemovesWhatItsLimitDoesNotKeep) {
  struct Row {
    const char* why;
    // The fields are the switch, the minimum share, the minimum flow and the maximum number of
    // routes per destination. A limit of 9 keeps the count pass out of play in these small cases.
    CReduceRoutesParameter parameter;
    std::vector<std::pair<double, std::vector<double>>> routes;  // destination position, flows per interval
    // A route taken by one pass is not listed again by a later one.
    std::vector<std::set<uint32_t>> removed;                       // route numbers per pass: flow, share, count
  };
  // Shares are taken per interval: 10 of 100 is 0.1 and falls under 0.2. In the case with three
  // routes, 6 of the remaining 12 reaches 0.5, whereas 6 of all 16 would be 0.375 and fail. In the
  // last case 51.6 lies 1.6 m from the group's first route at 50, so it starts a group of its own
  // although 50.8 is nearer.
  const Row rows[] = {
      {"a minimum flow of 0 keeps every route", {true, 0.0, 0, 9}, {{50, {0, 0, 0}}, {60, {0, 3, 0}}}, {{}, {}, {}}},
      {"one interval reaching the minimum flow keeps a route",
       {true, 0.0, 3, 9}, {{50, {0, 3, 0}}, {60, {2, 2, 2}}}, {{2}, {}, {}}},
      {"a route below the minimum flow in every interval goes", {true, 0.0, 4, 9}, {{50, {0, 3, 0}}}, {{1}, {}, {}}},
      {"each route reaching a full share in one interval stays",
       {true, 0.5, 0, 9}, {{50, {10, 0}}, {60, {0, 90}}}, {{}, {}, {}}},
      {"a route under the share everywhere goes",
       {true, 0.2, 0, 9}, {{50, {10, 10}}, {60, {90, 90}}}, {{}, {1}, {}}},
      {"an interval without flow keeps no route", {true, 0.1, 0, 9}, {{50, {0}}, {60, {0}}}, {{}, {1, 2}, {}}},
      {"the share counts only routes left by the flow pass",
       {true, 0.5, 5, 9}, {{50, {4, 4}}, {60, {6, 6}}, {70, {6, 6}}}, {{1}, {}, {}}},
      {"the count pass keeps the largest sums, of equal sums the higher number",
       {true, 0.0, 0, 2}, {{50, {5}}, {50.5, {5}}, {50, {9}}}, {{}, {}, {1}}},
      {"positions exactly 1 m apart are different destinations",
       {true, 0.0, 0, 1}, {{50, {5}}, {51, {5}}}, {{}, {}, {}}},
      {"positions just under 1 m apart share a destination",
       {true, 0.0, 0, 1}, {{50, {5}}, {50.999, {7}}}, {{}, {}, {1}}},
      {"a route joins the group of the first route it matches",
       {true, 0.0, 0, 1}, {{50, {1}}, {50.8, {2}}, {51.6, {3}}}, {{}, {}, {1}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Fixture f;
    std::vector<RouteFlows> flows;
    // Routes are numbered from 1 in the order they are added, which is what the expected sets
    // refer to.
    for (const auto& [pos, perInterval] : r.routes) flows.push_back({f.route(2, pos), perInterval});
    const auto passes = SelectRoutesToRemove(flows, r.parameter);
    ASSERT_EQ(passes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(numbersOf(passes[i]), r.removed[i]) << "pass " << i;
  }
}

TEST(ReduceRoutes, DifferentDestinationLinksAreDifferentDestinations) {
  Fixture f;
  std::vector<RouteFlows> flows = {{f.route(1, 50), {5}}, {f.route(2, 50), {5}}};
  // The limit is one route per destination, so one of the two would go if the position alone
  // counted.
  const auto passes = SelectRoutesToRemove(flows, {true, 0.0, 0, 1});
  EXPECT_TRUE(passes[2].empty());
}

TEST(ReduceRoutes, LimitingRemovesUndoablyAndSummarises) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    bool reduce;
    // With a minimum of 5, flows 1 and 2 fall out while 5 itself stays.
    std::vector<std::vector<double>> decisions;  // relative flows of the routes of each decision
    uint32_t minRelativeFlow;
    std::vector<std::wstring> notes;
    std::vector<std::size_t> routesLeft;
  };
  const std::wstring title = L"Statische Routenwahl - Anzahl Routen begrenzen:\n\n";
  const Row rows[] = {
      {"switched off: nothing removed, nothing logged", false, {{1, 9}}, 5, {}, {2}},
      {"nothing below the limits", true, {{5, 9}}, 5, {title + L"Keine Routen entfernt."}, {2}},
      {"exactly one route removed", true, {{1, 9}, {6}}, 5, {title + L"Eine Route entfernt."}, {1, 1}},
      {"the count form names every decision, also those that lost nothing",
       true, {{1, 2, 9}, {6}}, 5, {title + L"2 Routen von 2 Entscheidungen entfernt."}, {1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ParameterScope scope;
    // The share of 0 and the limit of 10 routes take nothing away here, so the minimum flow alone
    // decides.
    GetReduceRoutesParameter() = {r.reduce, 0.0, r.minRelativeFlow, 10};
    Fixture f;
    std::vector<CVehicleRoutingDecisionStatic*> decisions;
    for (std::size_t i = 0; i < r.decisions.size(); ++i) {
      CVehicleRoutingDecisionStatic* decision = f.decision;
      if (i > 0) {
        auto d = f.net.GetManager<CVehicleRoutingDecisionStatic>().New(static_cast<uint32_t>(i + 1));
        d->link.Set(&f.net.GetLinkManager().Get(1));
        decision = d.get();
        f.net.InsertObject(std::move(d), "");
      }
      for (std::size_t k = 0; k < r.decisions[i].size(); ++k)
        decision->AddRoute(&f.net.GetLinkManager().Get(2), 20.0 * (k + 1), r.decisions[i][k]);
      decisions.push_back(decision);
    }
    std::vector<std::pair<std::wstring, int>> shown;
    std::vector<int> cleared;
    // The callbacks record what a status bar would be told: a text with its field, and the fields
    // to be cleared.
    RouteLimitingStatus status{[&](const std::wstring& text, int field) { shown.push_back({text, field}); },
                               [&](int field) { cleared.push_back(field); }};
    // Must exist before the call, as it records only the messages written during its lifetime.
    ZMessaging::ScopedRecordingWriter recorder;
    LimitStaticRoutes(decisions, status);
    EXPECT_EQ(recorder->Texts(MessagePriority::Note), r.notes);
    for (std::size_t i = 0; i < decisions.size(); ++i) EXPECT_EQ(decisions[i]->routes.size(), r.routesLeft[i]);
    if (r.reduce) {
      // The text is shown once per run and not once per decision.
      EXPECT_EQ(shown, (std::vector<std::pair<std::wstring, int>>{{L"Statische Routenwahl - Anzahl Routen begrenzen", 3}}));
      EXPECT_EQ(cleared, (std::vector<int>{2, 3}));
    }
    // Undo brings every removed route back at its place.
    while (f.net.GetCommandProcessor().CanUndo() && decisions[0]->routes.size() < r.decisions[0].size())
      f.net.GetCommandProcessor().Undo();
    // Stops the test before the loop below could read past the end. Looking at the first decision
    // is enough, since no other one loses routes in these rows.
    ASSERT_EQ(decisions[0]->routes.size(), r.decisions[0].size());
    for (std::size_t k = 0; k < r.decisions[0].size(); ++k) {
      // Numbers and indexes both start at 1. In the last row routes 1 and 2 go and route 3 moves
      // to the front, so undo has to insert them before it and not append them.
      EXPECT_EQ(decisions[0]->routes[k]->GetNo(), k + 1);
      EXPECT_EQ(decisions[0]->routes[k]->GetIndex(), k + 1);
    }
  }
}

TEST(ReduceRoutes, ADecisionIsJudgedPerIntervalOfTheStaticRouteIntervals) {
  // Route 1 carries 10 in the first interval and nothing in the second,
  // route 2 the reverse with 90; their plain relative flows are 10 and 90.
  struct Row {
    const char* why;
    bool withIntervals;
    std::vector<uint32_t> left;
  };
  const Row rows[] = {
      {"each route has the whole flow of one interval", true, {1, 2}},
      {"without intervals the plain flows make route 1 a tenth", false, {2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ParameterScope scope;
    // Only the share of 0.5 limits anything here; the minimum flow is 0 and ten routes are
    // allowed.
    GetReduceRoutesParameter() = {true, 0.5, 0, 10};
    Fixture f;
    if (r.withIntervals) {
      // Two start times make two intervals, numbered from 1 in the calls that set the flows.
      ASSERT_TRUE(f.net.GetTimeIntervalSetManager()
                      .GetOrInsert(TimeIntervalSetNoVehicleRouteStatic)
                      .CreateTimeIntervalsFromVector({0, 600}));
    }
    CVehicleRouteStatic* first = f.route(2, 50, 10);
    // These flows are set in both cases but count only where the intervals exist. With them each
    // route has 10 of 10 or 90 of 90 in one interval; without them route 1 has 10 of 100, which is
    // below 0.5.
    first->SetRelativeFlow(1, 10);
    first->SetRelativeFlow(2, 0);
    CVehicleRouteStatic* second = f.route(2, 80, 90);
    second->SetRelativeFlow(1, 0);
    second->SetRelativeFlow(2, 90);
    LimitRoutesOfDecision(*f.decision);
    std::vector<uint32_t> left;
    for (const auto& route : f.decision->routes) left.push_back(route->GetNo());
    EXPECT_EQ(left, r.left);
  }
}

TEST(ReduceRoutes, TheDialogKeepsTheRecordUnlessConfirmed) {
  CReduceRoutesParameter record{false, 0.1, 2, 3};
  // Stands in for the user: it edits the dialog's working copy and returns the button result,
  // where 1 confirms and 2 leaves the record as it was.
  auto editAndReturn = [](int result) {
    // The result is captured by value because the returned function outlives this call.
    return [result](ZUI::CReduceRoutesParameterDlg& dialog) {
      dialog.GetWorkingCopy().reduceRoutes = true;
      dialog.GetWorkingCopy().maxRoutesPerDestination = 7;
      return result;
    };
  };
  EXPECT_FALSE(ZUILogic::ReduceRoutesParameterDlg(record, editAndReturn(2)));
  EXPECT_FALSE(record.reduceRoutes);
  EXPECT_TRUE(ZUILogic::ReduceRoutesParameterDlg(record, editAndReturn(1)));
  EXPECT_TRUE(record.reduceRoutes);
  EXPECT_EQ(record.maxRoutesPerDestination, 7u);
  // A field the user did not touch comes through the confirmation unchanged.
  EXPECT_EQ(record.minRelativeFlow, 2u);

  std::vector<std::string> reports;
  auto previous = ZUtils::SetAssertReportHook([&](const ZUtils::AssertReport& r) { reports.push_back(r.signature); });
  ZUI::CReduceRoutesParameterDlg dialog(&record);
  // This dialog has no list of items, so the item calls do nothing but report, and the two with a
  // result return 0.
  EXPECT_EQ(dialog.Save(1), 0);
  EXPECT_EQ(dialog.DeleteItem(1), 0);
  dialog.Read(1);
  // Put back before the ASSERT, which may leave the test while the hook still refers to the local
  // list.
  ZUtils::SetAssertReportHook(previous);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_NE(reports[0].find("Save"), std::string::npos);
}

}  // namespace
}  // namespace zolvan::assignment
