/*
 * Either flag triggers the broadcast, but only resetEdges_ clears edges; with both false, Do()
 * just returns true.
 */
#include "platform/opcore/node_graph_reset_cmd.h"

#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_events.h"

bool CNodeGraphResetCmd::Do(ICommandHandler&) {
  if (resetPaths_ || resetEdges_) CNodeGraphEvents::Broadcast({&network_, CNodeGraphEvent::kPathsReset});
  if (resetEdges_) NodeGraph::ClearNodeEdges(network_, EdgeTypeDynamicAssignment);
  return true;
}
