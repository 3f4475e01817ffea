// The checks before an export to the planning product: what it cannot
// represent (two edges between one ordered pair of nodes, an edge back to
// its own node) or cannot give back (connector nodes whose edges lead to
// lots of other zones), each offending node listed in the messages, keyed
// to it so that the messages window can select it.

#include "exchange/mervo_export.h"

#include "assignment/edges_at_position.h"
#include "core/message.h"
#include "core/message_log.h"
#include "assignment/parking_lot_paths.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"

#include <set>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "MervoExport";

CNetObjectKey nodeKey(uint32_t node) { return CNetObjectKey(kNetObjectTypeNode, {node}); }

template <class... Args>
void logForNode(uint32_t node, const std::wstring& format, Args... args) {
  LogSystemForObject(nodeKey(node), format, args...);
}

// In automatic mode the finding is logged without the question and the export goes on. Otherwise
// the user decides between exporting and aborting.
bool askOrLog(const std::wstring& finding, const std::wstring& question, bool automatic) {
  const std::wstring message = Translator::GetTranslated(finding);
  if (automatic) {
    LogSystem(L"%s", message);
    return true;
  }
  const ZMessaging::Message0 text(false, message + L" " + Translator::GetTranslated(question));
  return ZMessaging::PostAsk2(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Question,
                              Translator::GetTranslated(std::wstring(L"&Export")),
                              Translator::GetTranslated(std::wstring(L"&Abort")), text);
}

}  // namespace

// Only nodes used for dynamic assignment count; without one the result is 0.
uint32_t GetMaxDTANodeNumber(const CNetworkBase& network) {
  uint32_t maximum = 0;
  for (const CNode& node : network.GetManager<CNode>())
    if (node.useForDynAssign) maximum = std::max(maximum, node.GetNo());
  return maximum;
}

// Fails on a repeated target or on an edge back to the node itself. With open edges 1-2, 1-2, 1-1
// and 2-1, the pair 1-2 and node 1 are reported; 2-1 is the opposite direction and no repetition.
// All nodes are examined before it returns, so that the messages are complete.
bool CheckDTANodesEdges(const CNetworkBase& network) {
  const NodeGraph& graph = NodeGraph::ForNetwork(network);
  bool repeated = false;
  std::set<uint32_t> returning;
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    // Fresh sets for each node keep the pairs ordered. Three edges to one target still give one
    // message, as twice holds the target once.
    std::set<uint32_t> seen;
    std::set<uint32_t> twice;
    for (const TLink* edge : node.firstList) {
      if (edge->fromNode != node.nodeNumber) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      // Closed edges neither fail the check nor count as the first of a pair.
      if (edge->closed) continue;
      if (edge->toNode == node.nodeNumber) {
        returning.insert(node.nodeNumber);
      } else if (!seen.insert(edge->toNode).second) {
        twice.insert(edge->toNode);
      }
    }
    for (const uint32_t to : twice)
      logForNode(node.nodeNumber, L"[MERVO Export] More than one edge from ZOLVAN node %lu to ZOLVAN node %lu.",
                 static_cast<unsigned long>(node.nodeNumber), static_cast<unsigned long>(to));
    repeated = repeated || !twice.empty();
  }
  for (const uint32_t node : returning)
    logForNode(node, L"[MERVO Export] Edge from ZOLVAN node %lu back to same node found.", static_cast<unsigned long>(node));
  return !repeated && returning.empty();
}

// True means go on: nothing was found, or the export is to continue all the same.
bool CheckDTANodesEdgesAndAsk(const CNetworkBase& network, bool automatic) {
  if (CheckDTANodesEdges(network)) return true;
  return askOrLog(L"Zolvan network contains edges, which cannot be exported to Mervo.",
                  L"These edges are listed in the messages window.\nExport anyway?", automatic);
}

// Every zone paired with a node must have a lot between that node and each of its neighbours. For
// origins (5, 1) and (6, 1) with edges from node 1 to 2 and 3, lots of zone 5 and of zone 6 are
// needed both towards 2 and towards 3.
bool CheckZoneConnectorNodes(const ZoneNodePairs& destinations, const ZoneNodePairs& origins,
                             const CNetworkBase& network) {
  const NodeGraph& graph = NodeGraph::ForNetwork(network);
  std::set<uint32_t> failedOrigins;
  for (const auto& [zone, node] : origins) {
    // One miss settles a node, so its further zones need no search.
    if (failedOrigins.count(node) != 0) continue;
    std::set<uint32_t> reached;
    assignment::Link_GetNeighborToNodes(graph, node, reached);
    // An edge back to the node itself is left out, as the search is for a lot between two
    // different nodes.
    reached.erase(node);
    for (const uint32_t other : reached)
      if (!demand::FindZoneParkingLotBetweenNodes(network, graph, node, other, zone, true)) {
        failedOrigins.insert(node);
        break;
      }
  }
  std::set<uint32_t> failedDestinations;
  // The mirror image for destinations: the neighbours are those with edges into the node, and the
  // search runs from the neighbour to the node.
  for (const auto& [zone, node] : destinations) {
    if (failedDestinations.count(node) != 0) continue;
    std::set<uint32_t> reaching;
    assignment::Link_GetNeighborFromNodes(graph, node, reaching);
    reaching.erase(node);
    for (const uint32_t other : reaching)
      if (!demand::FindZoneParkingLotBetweenNodes(network, graph, other, node, zone, false)) {
        failedDestinations.insert(node);
        break;
      }
  }
  for (const uint32_t node : failedOrigins)
    logForNode(node, L"[MERVO Export] Edges from node %lu do not all have same zone connector (parking lot - zone).",
               static_cast<unsigned long>(node));
  for (const uint32_t node : failedDestinations)
    logForNode(node, L"[MERVO Export] Edges to node %lu do not all have same zone connector (parking lot - zone).",
               static_cast<unsigned long>(node));
  return failedOrigins.empty() && failedDestinations.empty();
}

// Destinations come before origins; both have the same type, so the compiler would not notice a
// swap.
bool CheckZoneConnectorNodesAndAsk(const ZoneNodePairs& destinations, const ZoneNodePairs& origins,
                                   const CNetworkBase& network, bool automatic) {
  if (CheckZoneConnectorNodes(destinations, origins, network)) return true;
  return askOrLog(L"ZOLVAN-Netz enthält Knoten mit nicht eindeutigen Bezirksanbindungen (Parkplatz-Bezirk). Dies "
                  L"führt dazu, dass MERVO-Routen nicht importiert werden können.",
                  L"Diese Knoten werden im Protokollfenster aufgelistet.\nTrotzdem exportieren?", automatic);
}

}  // namespace zolvan::exchange
