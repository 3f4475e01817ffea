// The pedestrian OD matrix over inputs and static routes: cell volumes,
// edits that keep the rest of a row, emptied cells, origin rules, undo, and
// the dialog that keeps its changes only when it ends with OK.

#include "pedestrians/od_matrix.h"
#include "pedestrians/od_matrix_dialog.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/time_interval.h"

#include <gtest/gtest.h>

#include <memory>

namespace zolvan::testing {
namespace {

namespace od = pedestrians::PedODMatrixHandler;
using pedestrians::CPedestrianODMatrix;
using pedestrians::CPedestrianODMatrixField;

// Area 1 sends 600 pedestrians per interval: 2/3 to area 2, 1/3 to area 3.
// Areas 4 and 5 are neither origins nor destinations yet.
struct OdNet {
  // Insert takes ownership of each object by move, so what is needed later is either saved as a
  // raw pointer before the move or fetched again from its manager by number.
  OdNet() {
    // Both sets get one interval starting at 0. It is interval 1, the number under which the
    // volume below is entered and which inputs() and routes() ask for.
    network.GetTimeIntervalSetManager().GetOrInsert(TimeIntervalSetNoPedestrianInput).AddInterval(0);
    network.GetTimeIntervalSetManager().GetOrInsert(TimeIntervalSetNoPedestrianRouteStatic).AddInterval(0);
    // This is the only composition in the network, so a new input that ends up with number 7 can
    // only have taken it from here.
    auto composition = network.GetManager<CPedestrianComposition>().New(7);
    network.GetManager<CPedestrianComposition>().Insert(std::move(composition));
    for (uint32_t no = 1; no <= 5; ++no) {
      auto area = network.GetManager<CPedestrianArea>().New(no);
      // The pointer has to be saved here, because `area` is empty after the move into the manager.
      areas[no] = area.get();
      network.GetManager<CPedestrianArea>().Insert(std::move(area));
    }
    auto input = network.GetManager<CPedestrianInput>().New(1);
    input->area.Set(areas[1]);
    network.GetManager<CPedestrianInput>().Insert(std::move(input));
    auto& in = *network.GetManager<CPedestrianInput>().GetNoThrow(1);
    in.AddVolume(1, 600, InputVolumeTypeStochastic, network.GetManager<CPedestrianComposition>().GetNoThrow(7));
    auto decision = network.GetManager<CPedestrianRoutingDecisionStatic>().New(1);
    decision->area.Set(areas[1]);
    network.GetManager<CPedestrianRoutingDecisionStatic>().Insert(std::move(decision));
    auto& d = *network.GetManager<CPedestrianRoutingDecisionStatic>().GetNoThrow(1);
    // The relative flows add up to 3, so the 600 pedestrians split into 600 * 2/3 = 400 for area 2
    // and 600 * 1/3 = 200 for area 3.
    d.AddRoute(areas[2], 2.0);
    d.AddRoute(areas[3], 1.0);
  }
  // Fetched afresh on each call, so no test holds an interval pointer across edits, undo or newly
  // added intervals.
  const CTimeInterval* inputs() { return network.GetTimeIntervalSetManager().Get(5).GetTimeInterval(1); }
  const CTimeInterval* routes() { return network.GetTimeIntervalSetManager().Get(11).GetTimeInterval(1); }
  // An answer of -1 means that the two areas have no relation at all, which is different from a
  // volume of 0.
  double cell(uint32_t o, uint32_t d) { return od::GetPedODCellVolume(*areas[o], *areas[d], inputs(), routes()); }
  // Builds the matrix from the network's present state: the first call fills the two area sets,
  // the second makes the cells from them. A matrix made before an edit does not serve for checking
  // the edit.
  CPedestrianODMatrix matrix() {
    pedestrians::PedestrianAreaSet origins, destinations;
    od::CollectPedODMatrixOrigins(network, origins, destinations, false);
    CPedestrianODMatrix m;
    od::BuildPedODMatrix(m, origins, destinations, inputs(), routes());
    return m;
  }
  // Each edit works on a matrix built just before it, so a second edit in the same row starts from
  // the result of the first. A volume of -1 empties the cell.
  bool edit(uint32_t o, uint32_t d, double volume) {
    const CPedestrianODMatrix m = matrix();
    return od::ApplyPedODMatrixEdit(m, {areas[o], areas[d], volume}, inputs(), routes());
  }
  std::size_t inputCount(uint32_t area) {
    std::size_t n = 0;
    for (const CPedestrianInput& i : network.GetManager<CPedestrianInput>()) n += i.GetLocationArea() == areas[area];
    return n;
  }

  CNetwork network;
  // Indexed by area number, so slot 0 stays null. The areas belong to the network's manager; these
  // pointers own nothing.
  CPedestrianArea* areas[6] = {};
};

// The network is kept in a plain struct apart from the fixture, so that a test can also build
// further networks of its own, as the origin rules do for each case.
struct OdNetwork : ::testing::Test, OdNet {};

TEST_F(OdNetwork, CellsSplitTheInputVolumeByRelativeFlow) {
  EXPECT_DOUBLE_EQ(cell(1, 2), 400.0);
  EXPECT_DOUBLE_EQ(cell(1, 3), 200.0);
  EXPECT_EQ(cell(1, 4), -1.0) << "no route: no relation";
  EXPECT_EQ(cell(2, 3), -1.0) << "no input";
  const CPedestrianODMatrix m = matrix();
  // Area 1 is the only origin with both an input and routes, and it has two routes, hence two
  // cells.
  ASSERT_EQ(m.GetFields().size(), 2u);
  EXPECT_EQ(m.GetFields()[0].destination, areas[2]) << "cells by origin, then destination";
  EXPECT_EQ(m.GetFields()[1].destination, areas[3]);
}

// The row goes from 400 + 200 to 100 + 200. The input must therefore drop from 600 to 300 and the
// flows must change to the ratio 1 : 2; changing only one of them would also shift the cell to
// area 3.
TEST_F(OdNetwork, ChangingACellKeepsTheOtherCellsOfItsRowAndUndoes) {
  ASSERT_TRUE(edit(1, 2, 100));
  EXPECT_NEAR(cell(1, 2), 100.0, 1e-9);
  EXPECT_NEAR(cell(1, 3), 200.0, 1e-9);
  EXPECT_NEAR(network.GetManager<CPedestrianInput>().Get(1).GetVolume(*inputs()), 300.0, 1e-9);
  while (network.GetCommandProcessor().CanUndo()) network.GetCommandProcessor().Undo();
  EXPECT_DOUBLE_EQ(cell(1, 2), 400.0);
  EXPECT_DOUBLE_EQ(cell(1, 3), 200.0);
}

TEST_F(OdNetwork, ACellOfANewOriginCreatesItsInputDecisionAndRoute) {
  // Area 4 has neither input nor decision at first, so it must be made an origin before a cell in
  // its row can be edited.
  ASSERT_TRUE(od::AddOrigin(network, 4));
  ASSERT_TRUE(edit(4, 5, 120));
  EXPECT_EQ(inputCount(4), 1u);
  const CPedestrianInput* input = nullptr;
  for (const CPedestrianInput& i : network.GetManager<CPedestrianInput>())
    if (i.GetLocationArea() == areas[4]) input = &i;
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->GetPedestrianComposition(*inputs())->GetNo(), 7u) << "the network's first composition";
  const CPedestrianRoutingDecisionStatic* decision = nullptr;
  for (const CPedestrianRoutingDecisionStatic& d : network.GetManager<CPedestrianRoutingDecisionStatic>())
    if (d.GetLocationArea() == areas[4]) decision = &d;
  ASSERT_NE(decision, nullptr);
  EXPECT_EQ(decision->name, "OD decision");
  ASSERT_EQ(decision->routes.size(), 1u);
  // With a single route any flow above 0 would give the cell its 120; the check pins down that the
  // volume itself is stored as the flow.
  EXPECT_DOUBLE_EQ(decision->routes[0]->GetRelativeFlow(*routes()), 120.0);
  EXPECT_DOUBLE_EQ(cell(4, 5), 120.0);
}

TEST_F(OdNetwork, EmptyingCellsReducesTheInputAndTheLastRemovesInputAndDecision) {
  // The input has to shrink from 600 to 400 along with the lost route. Otherwise the one route
  // left would carry all 600 and cell (1, 2) would change.
  ASSERT_TRUE(edit(1, 3, -1));
  EXPECT_EQ(cell(1, 3), -1.0);
  EXPECT_NEAR(cell(1, 2), 400.0, 1e-9) << "the rest of the row stays";
  ASSERT_TRUE(edit(1, 2, -1));
  EXPECT_EQ(inputCount(1), 0u);
  EXPECT_TRUE(network.GetManager<CPedestrianRoutingDecisionStatic>().IsEmpty());
  while (network.GetCommandProcessor().CanUndo()) network.GetCommandProcessor().Undo();
  EXPECT_DOUBLE_EQ(cell(1, 3), 200.0) << "undo brings the routes, inputs and decision back";
}

TEST_F(OdNetwork, OriginRulesNameTheReason) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the
    // network it is to spoil as its argument.
    void (*spoil)(OdNet&);
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"continued input",
       [](OdNet& t) {
         t.network.GetTimeIntervalSetManager().GetOrInsert(TimeIntervalSetNoPedestrianInput).AddInterval(100);
         t.network.GetManager<CPedestrianInput>().Get(1).AddVolume(2, 0, InputVolumeTypeStochastic, nullptr).cont = true;
       },
       L"Area 1 cannot be used as an origin because it contains a continued input."},
      {"two decisions",
       [](OdNet& t) {
         auto d = t.network.GetManager<CPedestrianRoutingDecisionStatic>().New(2);
         d->area.Set(t.areas[1]);
         t.network.GetManager<CPedestrianRoutingDecisionStatic>().Insert(std::move(d));
       },
       L"Area 1 cannot be used as an origin because there are more than one static routing decisions on the area."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils its own new network, so the continued input of the first case cannot be the
    // reason found in the second.
    OdNet t;
    c.spoil(t);
    std::wstring reason;
    EXPECT_FALSE(od::IsValidOrigin(*t.areas[1], &reason));
    // The sentence is searched for within the reason, so the reason may hold more text than this.
    EXPECT_NE(reason.find(c.reason), std::wstring::npos) << std::string(reason.begin(), reason.end());
    EXPECT_FALSE(od::AddOrigin(t.network, 1));
    // Without the spoiling the area would give two cells; one broken rule takes out its whole row.
    EXPECT_EQ(t.matrix().GetFields().size(), 0u) << "not an origin of the matrix";
  }
}

TEST_F(OdNetwork, TheDialogKeepsItsChangesOnlyOnOk) {
  // The callback plays the user: it edits through the dialog, and the number it returns is the
  // dialog's result, 1 for OK and 2 for cancel.
  auto changeCell = [&](int result) {
    return pedestrians::PedODMatrixDLG(network, [&](pedestrians::CPedODMatrixDLG& dialog, CNetworkBase&) {
      dialog.GetMatrix();
      EXPECT_TRUE(dialog.ChangeCell({areas[1], areas[2], 100}));
      EXPECT_TRUE(dialog.AddDestination(5));
      return result;
    });
  };
  // The cancelled run comes first, so the same edits must succeed a second time on a network that
  // shows no trace of them.
  EXPECT_FALSE(changeCell(2));
  EXPECT_DOUBLE_EQ(cell(1, 2), 400.0) << "cancelled: nothing stays";
  EXPECT_FALSE(areas[5]->alwaysUseAsDest);
  EXPECT_TRUE(changeCell(1));
  EXPECT_NEAR(cell(1, 2), 100.0, 1e-9);
  EXPECT_TRUE(areas[5]->alwaysUseAsDest);
}

TEST_F(OdNetwork, AFailedRemovalAmongSeveralKeepsNoneOfIt) {
  pedestrians::CPedODMatrixDLG dialog(network);
  // Area 1 could be removed but there is no area 99, and the call must act on all or none. The
  // same dialog must still be usable for the valid removal below.
  EXPECT_FALSE(dialog.RemoveOrigins({1, 99}));
  EXPECT_EQ(inputCount(1), 1u);
  EXPECT_DOUBLE_EQ(cell(1, 2), 400.0);
  EXPECT_TRUE(dialog.RemoveOrigins({1}));
  EXPECT_EQ(inputCount(1), 0u);
  EXPECT_TRUE(network.GetManager<CPedestrianRoutingDecisionStatic>().IsEmpty());
}

TEST_F(OdNetwork, IntervalsThatDoNotMatchShowOnlyTheFirst) {
  // The inputs now have two intervals, 0 - 600 and from 600 on, against one for the routes. As the
  // sets do not match, the dialog offers one interval and explains why in the info text.
  network.GetTimeIntervalSetManager().GetOrInsert(TimeIntervalSetNoPedestrianInput).AddInterval(600);
  pedestrians::CPedODMatrixDLG dialog(network);
  EXPECT_EQ(dialog.GetTimeIntervalCount(), 1);
  EXPECT_TRUE(dialog.GetTimeIntervalTexts().empty());
  const std::wstring info = dialog.GetTimeIntervalInfo();
  EXPECT_NE(info.find(L"Pedestrian inputs time interval: 0 - 600"), std::wstring::npos);
  EXPECT_NE(info.find(L"Pedestrian static routes time interval: 0 -"), std::wstring::npos);
  network.GetTimeIntervalSetManager().GetOrInsert(TimeIntervalSetNoPedestrianRouteStatic).AddInterval(600);
  // A new dialog is opened for the sets that now match, so the result does not depend on what the
  // first one read when it was made.
  pedestrians::CPedODMatrixDLG aligned(network);
  EXPECT_EQ(aligned.GetTimeIntervalCount(), 2);
  EXPECT_EQ(aligned.GetTimeIntervalTexts().size(), 2u);
  EXPECT_TRUE(aligned.GetTimeIntervalInfo().empty());
}

TEST_F(OdNetwork, EnteringTheSameVolumeChangesNothing) {
  pedestrians::CPedODMatrixDLG dialog(network);
  dialog.GetMatrix();
  // The count is compared with its value before the edits, so entries already on the undo stack do
  // not matter. The edits repeat the 400 and 200 already there and empty a cell that has no
  // relation.
  const std::size_t before = network.GetCommandProcessor().GetUndoCount();
  EXPECT_TRUE(dialog.ChangeCell({areas[1], areas[2], 400}));
  EXPECT_TRUE(dialog.ChangeCells({{areas[1], areas[3], 200}, {areas[1], areas[4], -1}}));
  EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), before);
}

}  // namespace
}  // namespace zolvan::testing
