#include "app/dynamic_data_bundle.h"

#include "assignment/dynamic_assignment_sim_data_handler.h"
#include "assignment/dynamic_data_handler.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/opcore/node_graph_events.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/protocol_window_text.h"
#include "signalcontrol/signal_times_window.h"
#include "signalcontrol/switch_log_window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

// The assignment's handler is made and destroyed with the network's bundle;
// a node-graph event after the network went must find no listener of it.
TEST(DynamicDataBundle, AFullNetworkCarriesTheAssignmentHandlerWhileItLives) {
  RegisterDynamicDataListener();
  SetGlobalNetwork(std::make_unique<CNetwork>());
  const CNetworkBase* key = GetGlobalNetwork();
  CZolvanDynamicDataHandlerImpl* bundle = GetZolvanDynamicDataHandler(key);
  ASSERT_NE(bundle, nullptr);
  assignment::CDynamicAssignmentDynamicDataHandlerImpl* handler = bundle->GetDynamicAssignmentDynamicDataHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(handler->HasPaths());
  CNodeGraphEvents::Broadcast({key, CNodeGraphEvent::kEdgeEvaluationsChanged});

  ResetGlobalNetwork();
  EXPECT_EQ(GetZolvanDynamicDataHandler(key), nullptr);
  CNodeGraphEvents::Broadcast({nullptr, CNodeGraphEvent::kEdgeEvaluationsChanged});
}

// A global network of one signal controller, with its bundle.
CNetwork& globalNetworkWithOneController() {
  RegisterDynamicDataListener();
  auto network = std::make_unique<CNetwork>();
  auto& controllers = network->GetManager<CSignalController>();
  controllers.Insert(controllers.New(1));
  SetGlobalNetwork(std::move(network));
  return *GetGlobalNetwork();
}

// The bundle holds the graph's distances too; when the network goes, the
// windows drawn from its signal display go first: a signal-times window
// left open would name a controller that no longer exists.
TEST(DynamicDataBundle, TheSignalWindowsGoBeforeTheNetwork) {
  CNetwork& network = globalNetworkWithOneController();
  CZolvanDynamicDataHandlerImpl* bundle = GetZolvanDynamicDataHandler(&network);
  ASSERT_NE(bundle, nullptr);
  EXPECT_NE(bundle->GetGGraphDynamicDataHandler(), nullptr);
  const CSignalController* controller = network.GetManager<CSignalController>().GetNoThrow(1);
  ASSERT_NE(signalcontrol::SZPSigCtrlFensterOeffnen(*controller, false), nullptr);
  signalcontrol::OpenSCSwitchLogWindow();
  ASSERT_NE(bundle->GetSignalizationDynamicDataHandler()->GetSwitchLog().text.window, nullptr);

  ResetGlobalNetwork();
  // Only the address is looked up: the window list is keyed by it.
  EXPECT_EQ(signalcontrol::SZPSigCtrlFensterOeffnen(*controller, true), nullptr)
      << "the signal-times window outlived its controller";
}

// At a run's start the switch log is emptied; the first completed step
// shows that in its open window (with the scroll bar gone), and only a
// completed step does.
TEST(DynamicDataBundle, AStepCompletedShowsTheSwitchLogAsItNowIs) {
  CNetwork& network = globalNetworkWithOneController();
  signalcontrol::SwitchLog& log = GetZolvanDynamicDataHandler(&network)->GetSignalizationDynamicDataHandler()->GetSwitchLog();
  for (std::size_t i = 0; i < signalcontrol::SwitchLog::kLines; ++i) log.Append(L"switch of the run before");
  signalcontrol::OpenSCSwitchLogWindow();
  LEGACYUIBRIDGE::CDrawWindow* window = log.text.window;
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->sbar(2).visible) << "more lines than the window shows";
  log.Reset();
  window->ClearDrawing();

  CSimulationEvents::Broadcast({&network, CSimulationEvent::SimulationStepInitialized});
  EXPECT_TRUE(window->Drawing().empty()) << "a step begun changes nothing";
  CSimulationEvents::Broadcast({&network, CSimulationEvent::SimulationStepCompleted});
  std::vector<std::string> drawn;
  for (const LEGACYUIBRIDGE::DrawOp& op : window->Drawing())
    if (op.kind == LEGACYUIBRIDGE::DrawOp::Kind::Text) drawn.push_back(op.text);
  EXPECT_EQ(drawn.size(), 1u) << "the header alone";
  EXPECT_FALSE(window->sbar(2).visible) << "no lines: no vertical scroll bar";
  ResetGlobalNetwork();
}

}  // namespace
}  // namespace zolvan::app
