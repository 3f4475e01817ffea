#include "app/dynamic_data_bundle.h"

#include "assignment/dynamic_data_handler.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/node_graph_events.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
}  // namespace zolvan::app
