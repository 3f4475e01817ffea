// The pre-run warnings about waiting areas and platform edges of stops.

#include "run/pt_stop_checks.h"

#include "platform/msgbus/message_context.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace zolvan::testing {
namespace {

const std::filesystem::path kExample =
    std::filesystem::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";

// The pedestrian example (area 4 carries static routing decision 1, area 5
// is a timed intermediate point of one of its routes, area 1 has neither)
// with stops 1 and 2 and line 1 serving stop 1, alighting on the right as
// composition 1.
class PTStopChecksTest : public ::testing::Test {
 protected:
  PTStopChecksTest() {
    net.Read(kExample.string());
    // The stops go into their manager before the line is built, because stop(1) below looks the
    // stop up there to set the line stop's reference.
    for (uint32_t no : {1u, 2u}) {
      auto stop = net.GetManager<CPTStop>().New(no);
      stop->name = no == 1 ? "Market" : "Station";
      net.GetManager<CPTStop>().Insert(std::move(stop));
    }
    auto line = net.GetManager<CPTLine>().New(1);
    auto lineStop = std::make_unique<IPTLineStop>();
    lineStop->ptStop.Set(stop(1));
    lineStop->alightPedComp.Set(net.GetManager<CPedestrianComposition>().GetNoThrow(1));
    // The line stop gets its owner before it is moved into the line. line.get() stays the right
    // address afterwards, since moving the unique_ptr into the manager hands over the pointer and
    // leaves the line object in place.
    lineStop->SetOwner(line.get());
    line->lineStops.push_back(std::move(lineStop));
    net.GetManager<CPTLine>().Insert(std::move(line));
  }
  CPTStop* stop(uint32_t no) { return net.GetManager<CPTStop>().GetNoThrow(no); }
  IPTLineStop& lineStop() { return *net.GetManager<CPTLine>().GetNoThrow(1)->lineStops.front(); }
  // The area must exist in the example, as the looked-up pointer is used unchecked. A usage set
  // here lasts until it is overwritten in the same test; the next test reads the example anew.
  void use(uint32_t area, PedestrianAreaPTUsage usage) {
    net.GetManager<CPedestrianArea>().GetNoThrow(area)->ptUsage = usage;
  }
  CNetwork net;
  ZMessaging::MessageContext context;
};

TEST_F(PTStopChecksTest, AStopWithWaitingAreasNeedsAPlatformEdge) {
  use(1, PedestrianAreaPTUsagePTWaiting);
  use(2, PedestrianAreaPTUsagePTWaiting);
  use(3, PedestrianAreaPTUsagePTPlatformEdge);
  stop(1)->pedAreas = {1, 2, 3};
  stop(2)->pedAreas = {3};  // a platform edge alone is no fault
  {
    MessageCapture messages;
    run::PreSimChecker_CheckPlatformEdges(net, context);
    EXPECT_TRUE(messages.Empty()) << messages.All();
  }
  // Without area 3, stop 1 has two waiting areas and no edge. The count of 1 below therefore also
  // shows that the warning is raised per stop and not per waiting area.
  stop(1)->pedAreas = {1, 2};
  MessageCapture messages;
  run::PreSimChecker_CheckPlatformEdges(net, context);
  EXPECT_EQ(messages.Count(L"There are no platform edges defined for PT Stop 1: Market, pedestrians will not be able "
                           L"to board or alight."),
            1)
      << messages.All();
  EXPECT_FALSE(messages.Has(L"PT Stop 2"));
}

TEST_F(PTStopChecksTest, PlatformEdgesWithoutRoutesOnAreWarnedOnceForAllTheirStops) {
  use(1, PedestrianAreaPTUsagePTPlatformEdge);
  use(4, PedestrianAreaPTUsagePTPlatformEdge);
  // Both areas are edges of stop 1, but area 4 has routing decision 1 to lead passengers on, so
  // area 1 is the one left to warn about.
  stop(1)->pedAreas = {1, 4};
  stop(2)->pedAreas = {1};  // shared with stop 1
  const std::wstring tail =
      L" For alighting pedestrians routes are needed at platforms. Passengers without a new route will leave the "
      L"network upon arrival at the platform edge.";
  {
    MessageCapture messages;
    run::PreSimChecker_CheckAlightingRoutes(net, context);
    // The tail names no area, so this counts the warnings for all areas together. Area 1 is listed
    // by two stops and must still add just one; the next check tells which area it was.
    EXPECT_EQ(messages.Count(tail), 1) << "area 4's routes cover every type; area 1 once: " << messages.All();
    EXPECT_TRUE(messages.Has(L"on area 1")) << messages.All();
  }
  // No line stop lets anybody alight: the stops are skipped.
  lineStop().alightRight = false;
  // Areas and stop lists are as they were above, so the missing warning is due to the line stop's
  // flag alone.
  MessageCapture messages;
  run::PreSimChecker_CheckAlightingRoutes(net, context);
  EXPECT_TRUE(messages.Empty()) << messages.All();

  std::set<const CPedestrianType*> types;
  // alightRight is still false here, yet types are expected for stop 1: the flag that silences the
  // check does not hold back the collecting of types.
  run::PreSimChecker_CollectAlightingPedestrianTypes(*stop(1), types);
  EXPECT_FALSE(types.empty());
  // Types left over from stop 1 would make the check for stop 2 fail, so the set is emptied
  // between the calls.
  types.clear();
  run::PreSimChecker_CollectAlightingPedestrianTypes(*stop(2), types);
  EXPECT_TRUE(types.empty()) << "no line serves stop 2";
}

// A stop served only by a partial PT route's partial line stop is checked
// as one served by a line: its alighting passengers need routes too.
TEST_F(PTStopChecksTest, StopsOfPartialPTRoutesNeedAlightingRoutesToo) {
  use(1, PedestrianAreaPTUsagePTPlatformEdge);
  stop(2)->pedAreas = {1};
  lineStop().alightRight = false;
  {
    MessageCapture messages;
    run::PreSimChecker_CheckAlightingRoutes(net, context);
    EXPECT_TRUE(messages.Empty()) << "nobody alights yet: " << messages.All();
  }
  auto decision = net.GetManager<CVehicleRoutingDecisionPartialPT>().New(1);
  CVehicleRoutePartialPT& route = decision->AddRoute(nullptr, 0.0, 1.0);
  CPartialPTLineStop& partialStop = route.AddLineStop(stop(2), 0.0);
  // The decision is still held by its unique_ptr here. The composition is what gives the partial
  // line stop alighting passenger types; no alighting side is set, so its defaults apply.
  partialStop.alightPedComp.Set(net.GetManager<CPedestrianComposition>().GetNoThrow(1));
  net.GetManager<CVehicleRoutingDecisionPartialPT>().Insert(std::move(decision));
  MessageCapture messages;
  run::PreSimChecker_CheckAlightingRoutes(net, context);
  // The decision is the one thing added since the silent check above, so the warning must come
  // from its partial line stop.
  EXPECT_TRUE(messages.Has(L"on area 1")) << messages.All();
  std::set<const CPedestrianType*> types;
  run::PreSimChecker_CollectAlightingPedestrianTypes(*stop(2), types);
  EXPECT_FALSE(types.empty()) << "the partial line stop's alighting composition";
}

TEST_F(PTStopChecksTest, WaitingAreasWithDecisionsOrTimedRouteLocationsAreWarnedOnce) {
  const std::wstring decisions = L"is a waiting area for public transport and has static pedestrian routing decisions";
  const std::wstring timed = L"is a waiting area for public transport and has locations of pedestrian routes with time";
  struct Row {
    uint32_t area;
    const std::wstring* text;
  };
  // A null text means that no message at all is expected, as for area 1, which has neither
  // decisions nor timed locations.
  for (const Row& r : {Row{4, &decisions}, Row{5, &timed}, Row{1, nullptr}}) {
    SCOPED_TRACE(r.area);
    // The rows share one network, so the usages are reset first. Otherwise area 4 would still be a
    // waiting area in the row for area 5, and its own warning would turn up there as well.
    for (uint32_t a : {1u, 4u, 5u}) use(a, PedestrianAreaPTUsagePTNone);
    use(r.area, PedestrianAreaPTUsagePTWaiting);
    MessageCapture messages;
    run::PreSimChecker_CheckWaitingAreas(net, context);
    if (!r.text) {
      EXPECT_TRUE(messages.Empty()) << messages.All();
      continue;
    }
    EXPECT_EQ(messages.Count(*r.text), 1) << messages.All();
    // The first count is by kind of warning, this one by area. Together they show that the area
    // gets its one warning and not one of the other kind too.
    EXPECT_EQ(messages.Count(L"The pedestrian area " + std::to_wstring(r.area) + L": "), 1) << messages.All();
  }
}

}  // namespace
}  // namespace zolvan::testing
