// The content of the planning product's net file: which objects of the
// network become rows and with which values. Nodes are every node of the
// network; links, link polygons and turns come from the open edges of the
// assignment's node graph; zones and connectors from the zones and the
// nodes where their parking lots meet the graph.

#include "services/version_texts.h"
#include "assignment/cost_file.h"
#include "core/message.h"
#include "core/message_log.h"
#include "exchange/mervo_export.h"
#include "exchange/mervo_export_base.h"
#include "exchange/zolvan2mervo_links.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dta_time_intervals_iterator.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "MervoExport";
// This is a minimum width: set 7 becomes 007, while set 1234 keeps its four digits.
constexpr std::size_t kSetCodeDigits = 3;
// The length is tested after a number has been appended, so a finished name can run past this
// limit.
constexpr std::size_t kMaxSetNameLength = 50;
constexpr uint32_t kTurnTypeUTurn = 4;
constexpr uint32_t kTurnTypeOther = 0;
constexpr uint32_t kLinkType = 0;

// Pads with zeros on the left and never cuts. The size test also keeps the unsigned subtraction
// from wrapping when the text is already wider than asked.
std::wstring padded(const std::wstring& digits, std::size_t width) {
  return digits.size() >= width ? digits : std::wstring(width - digits.size(), L'0') + digits;
}

// Compares with the last point only, by exact x and y. That is enough to drop the doubled point
// where one section ends at the spot where the next begins; a position met again later in the line
// is kept.
void appendDistinct(std::vector<CWorldPoint>& points, const CWorldPoint& p) {
  if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
}

// Starts at index 1, so an empty list or a single point gives 0.
double length2D(const std::vector<CWorldPoint>& points) {
  double length = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) length += points[i - 1].Distance2D(points[i]);
  return length;
}

}  // namespace

// Builds the line of an edge section by section: the section's start, the link's points inside it,
// its end. With withEndNodes the positions of the two nodes are put around it, so the line runs
// from node to node. Without them the result is empty when no section has a link.
std::vector<CWorldPoint> Edge_GetMervoLinkPoly(const CNetworkBase& network, const TLink& edge, bool withEndNodes) {
  // Equal end nodes mark an edge as a turn inside a node, which has no link row and so no polygon.
  if (edge.fromNode == edge.toNode)
    ZUtils::PostAssertWithMessage(L"Internal error Edge_GetMervoLinkPoly: edge is a turn?", kModule, __LINE__,
                                  __PRETTY_FUNCTION__);
  std::vector<CWorldPoint> points;
  // A node number unknown to the network adds no point instead of raising an error.
  const auto nodePosition = [&](uint32_t number, std::vector<CWorldPoint>& out) {
    if (const CNode* node = network.GetManager<CNode>().GetNoThrow(number)) appendDistinct(out, MervoNodePosition(*node));
  };
  if (withEndNodes) nodePosition(edge.fromNode, points);
  for (const TLinkSection& s : edge.segments) {
    if (!s.link) continue;
    const CPolyLineSegmentList& line = s.link->GetPolyLineSegmentList();
    appendDistinct(points, line.GoForward2D(s.fromPos));
    // The link's own points between the section's ends, in driving order.
    double along = 0.0;
    // Distances run from the start of the link, the same measure as fromPos and toPos. Both
    // comparisons are strict because the section's ends are added by GoForward2D: with points at
    // 0, 40 and 100 and a section from 20 to 100, the loop adds just the point at 40, between the
    // ends at 20 and 100.
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      if (i > 0) along += line.points[i - 1].Distance2D(line.points[i]);
      if (along > s.fromPos && along < s.toPos) appendDistinct(points, line.points[i]);
    }
    appendDistinct(points, line.GoForward2D(s.toPos));
  }
  if (withEndNodes) nodePosition(edge.toNode, points);
  return points;
}

// This code ties the outputs together: it is the transport system, mode and demand segment code in
// the net file, an element of the turn sets, the key of the matrix groups and part of the matrix
// file name. Changing the format here changes all of them alike.
std::wstring MervoExportHandler::FormatSetCode(uint32_t number) {
  return padded(std::to_wstring(number), kSetCodeDigits);
}

// The width is that of the simulation period, so the times of one export have equal length and
// sort as text in time order. With a period of 3600, second 1 becomes 0001 and second 900 becomes
// 0900.
std::wstring MervoExportHandler::FormatIntervalTime(int32_t seconds) const {
  return padded(std::to_wstring(seconds), std::to_wstring(network_.GetSimulation().simPeriod).size());
}

std::wstring MervoExportHandler::IntervalDemandSegmentName(int32_t from, int32_t to) const {
  return L"ZOLVAN " + FormatIntervalTime(from) + L"-" + FormatIntervalTime(to);
}

// Lists the type numbers of the set until the name gets longer than the limit, then closes with
// the total. With twelve three-digit types and the text as written here, the first entry takes 17
// characters and each further one 5, so the eighth brings it to 52 and the name ends in "...(total
// 12)". A set without types gives an empty name.
std::wstring MervoExportHandler::VehicleTypeSetName(const TFahrzeugtypmenge& set) const {
  if (!distinguish_) return Translator::GetTranslated(std::wstring(L"All vehicle types"));
  const auto& types = set.vehicleTypes;
  if (types.size() == 1)
    return ZMessaging::Message1<unsigned long>(true, L"Vehicle type %lu", static_cast<unsigned long>(types.front())).Get();
  std::wstring name;
  for (std::size_t i = 0; i < types.size(); ++i) {
    name += i == 0 ? ZMessaging::Message1<unsigned long>(true, L"Vehicle types %lu", static_cast<unsigned long>(types[i])).Get()
                   : ZMessaging::Message1<unsigned long>(false, L", %lu", static_cast<unsigned long>(types[i])).Get();
    // The second condition leaves the total out when the number just added was the last one, since
    // nothing has been dropped then.
    if (name.size() > kMaxSetNameLength && i + 1 < types.size()) {
      name += ZMessaging::Message1<unsigned long>(false, L"...(total %lu)", static_cast<unsigned long>(types.size())).Get();
      break;
    }
  }
  return name;
}

std::wstring MervoExportHandler::NetFileName() const {
  return path_.GetFullPath(true) + path_.GetFileName() + L".net";
}

// Returns true when there is nothing to restrict; `sets` is then empty and must not be read as
// "none open". On false, `sets` holds the numbers of the sets that may pass, and an empty result
// does mean none.
bool MervoExportHandler::GetOpenVehicleTypeSets(const std::vector<TLink*>& edges, std::set<uint32_t>& sets) const {
  sets.clear();
  if (!distinguish_) return true;
  std::vector<uint32_t> open;
  for (const uint32_t type : demandTypes_) {
    // The closed sets of an edge hold the numbers given by FahrzeugmengeFztypNr, not the plain
    // type numbers. The binary search needs them in ascending order.
    const uint32_t global = FahrzeugmengeFztypNr(type);
    // One passable edge is enough: a type closed on one of two parallel turns but not on the other
    // counts as open.
    const bool isOpen = std::any_of(edges.begin(), edges.end(), [&](const TLink* e) {
      return !e->closed && !std::binary_search(e->closedSets.begin(), e->closedSets.end(), global);
    });
    if (isOpen) open.push_back(type);
  }
  // Also true when there are no demand types at all, as both sizes are 0.
  if (open.size() == demandTypes_.size()) return true;
  // A set counts as open as soon as one of its types is. If a set holds types 100 and 200 and only
  // 100 may pass, the whole set is reported.
  for (const uint32_t type : open) {
    const auto set = std::find_if(sets_.begin(), sets_.end(), [&](const TFahrzeugtypmenge& s) {
      return std::find(s.vehicleTypes.begin(), s.vehicleTypes.end(), type) != s.vehicleTypes.end();
    });
    // A type that belongs to no set is logged and passed over, and the remaining types are still
    // looked up.
    if (set == sets_.end()) {
      LogError(L"Internal error: vehicle type %lu not found in groups!", static_cast<unsigned long>(type));
      continue;
    }
    sets.insert(set->number);
  }
  return false;
}

// Gives the transport systems allowed from one neighbour over the node to another. No turn in the
// graph gives an empty text; route mode gives the full set without looking at closures; otherwise
// the open sets decide. It reads allTSys_, so WriteMervoNetworkFile has to have filled that first.
std::wstring MervoExportHandler::TurnTSysSet(uint32_t node, uint32_t from, uint32_t to) const {
  const std::vector<TLink*> turns = NodeGraph::ForNetwork(network_).AbbiegeImKnoten(node, from, to);
  if (turns.empty()) return {};
  if (mode_ == kMervoModeRoutes) return allTSys_;
  std::set<uint32_t> open;
  if (GetOpenVehicleTypeSets(turns, open)) return allTSys_;
  std::wstring codes;
  // Walks sets_ instead of the open numbers so that the codes keep the order in which the systems
  // were added to the writer. Open sets 2 and 5 give "002,005".
  for (const TFahrzeugtypmenge& set : sets_)
    if (open.count(set.number) != 0) codes += (codes.empty() ? L"" : L",") + FormatSetCode(set.number);
  return codes;
}

// Writes the tables in one pass. The node numbering, the vehicle type sets, the connectors and
// exportRoutes_ must be settled before the call. Failures to open or close the file, and
// exceptions, are logged here and come back as false, so callers need no handler of their own.
bool MervoExportHandler::WriteMervoNetworkFile() {
  const std::wstring fileName = NetFileName();
  try {
    // An automatic export is metric whatever units the network is set to.
    const bool metric = automatic_ || network_.GetNetPara().AllUnitsAreMetric();
    CMervoExportBase writer(fileName, metric);
    if (!writer.OpenFile()) {
      LogError(L"Fehler beim Öffnen der Datei\n\"%s\"!", fileName);
      return false;
    }
    writer.comment = ZMessaging::Message3<std::wstring, std::wstring, std::wstring>(
                         true, L"Generiert von NTQ Zolvan %s-%s [%s] - Export - NTQ Mervo (Knoten/Kanten)",
                         ZUtils::Utf8ToWide(app::GetVersionLong()), ZUtils::Utf8ToWide(app::GetBuildNumber()),
                         ZUtils::Utf8ToWide(app::GetRevisionNumber()))
                         .Get();
    const auto spans = intervals();
    // Route mode puts all traffic on the car system C and has one demand segment per interval,
    // while the other mode has one system, mode and segment per vehicle type set. Intervals are
    // named from the second after their start: 0 to 900 becomes 1 to 900, so neighbours do not
    // share a second.
    if (mode_ == kMervoModeRoutes) {
      writer.AddCarDefaults(true, false);
      for (const auto& [s, e] : spans)
        writer.AddDemandSeg(FormatIntervalTime(s + 1), IntervalDemandSegmentName(s + 1, e), L"C");
    } else {
      for (const TFahrzeugtypmenge& set : sets_) {
        const std::wstring code = FormatSetCode(set.number);
        const std::wstring name = VehicleTypeSetName(set);
        writer.AddTSys(code, name);
        writer.AddMode(code, name, code);
        writer.AddDemandSeg(code, name, code);
      }
    }
    // Taken once all systems have been added, and before the turn table, where TurnTSysSet reads
    // it.
    allTSys_ = writer.GetTSysSet();
    // Declares one link attribute per interval, named by the interval's end. The cost values at
    // the end of a link row have to follow the same order, as they carry no name there.
    if (exportRoutes_)
      for (const auto& [s, e] : spans)
        writer.AddUserdefAttr(
            MervoObjTypeLink, MervoDataTypeDouble, ZMessaging::Message1<int>(false, L"ZOLVAN_COST_%d", e).Get(),
            ZMessaging::Message1<int>(true, L"Zolvan Bewertung %d", e).Get(),
            ZMessaging::Message1<int>(true, L"Zolvan Bewertung %d", e).Get(),
            ZMessaging::Message2<int, int>(true, L"Zolvan Kantenbewertung Zeitbereich %d - %d", s + 1, e).Get());
    writer.WriteHeaderTables(network_.GetNetPara().IsLeftHandTraffic());

    writer.WriteNodeHeader();
    for (const CNode& node : network_.GetManager<CNode>()) {
      const CWorldPoint position = MervoNodePosition(node);
      writer.WriteNodeRow(numbering_.GetNumber(node.GetNo()), ZUtils::Utf8ToWide(node.name), position.x, position.y,
                          {});
    }
    writer.WriteTableEnd();

    NodeGraph& graph = NodeGraph::ForNetwork(network_);
    CMervoLinks links;
    // Turns have equal end nodes and are left out, as are closed edges. Of parallel edges between
    // the same two nodes the first open one stands for the link, because AddLink refuses a second
    // entry.
    for (const CNodeDynamicData& node : graph.GetNodes())
      for (TLink* edge : node.firstList)
        if (!edge->closed && edge->toNode != edge->fromNode) links.AddLink(edge->fromNode, edge->toNode, edge);
    // Numbering also sorts the entries. It must come before the costs are collected, since these
    // are matched to the entries by position.
    links.NumberLinks();

    // Costs per interval and link entry: the smoothed cost of the edge in
    // the interval's evaluation interval, 0 when the cost file was not read.
    std::vector<std::vector<double>> costs;
    // Without route export `costs` stays empty and the link rows get no extra values.
    if (exportRoutes_) {
      const bool read = assignment::BewertungsDateiLeseBewertungen(network_, {}, 0);
      for (CDTATimeIntervalsIterator it(network_); it.IsValid(); it.Next()) {
        std::vector<double> values;
        for (const CMervoLinks::LinkEntry& entry : links.GetEntries()) {
          const auto* edge = static_cast<const TLink*>(entry.data);
          const std::size_t k = it.GetEvalIntervalIndex();
          // The size test covers edges with fewer records than the interval index asks for; they
          // get 0 as well.
          values.push_back(read && k < edge->intervalRecords.size() ? edge->intervalRecords[k].newValue : 0.0);
        }
        costs.push_back(std::move(values));
      }
    }

    EdgeSpeeds speeds(network_);
    speeds.CalculateEdgePrTV0s();
    writer.WriteLinkHeader();
    const double period = network_.GetSimulation().simPeriod;
    for (std::size_t i = 0; i < links.GetEntries().size(); ++i) {
      const CMervoLinks::LinkEntry& entry = links.GetEntries()[i];
      const auto& edge = *static_cast<const TLink*>(entry.data);
      const uint32_t lanes = EdgeMinLaneCount(edge);
      std::vector<double> values;
      // The costs are stored by interval and then by entry; this turns them round into one value
      // per interval for entry i.
      for (const auto& interval : costs) values.push_back(interval[i]);
      // The length is measured with the end nodes, from node position to node position, though the
      // polygon table below leaves those two points out.
      writer.WriteLinkRow(entry.number, L"", numbering_.GetNumber(entry.fromNode), numbering_.GetNumber(entry.toNode),
                          kLinkType, lanes, speeds.GetEdgePrTV0(edge), EdgeCapacity(lanes, period),
                          length2D(Edge_GetMervoLinkPoly(network_, edge, true)), values);
    }
    writer.WriteTableEnd();
    speeds.Reset();

    // One polygon per node pair: that of its shorter direction.
    writer.WriteLinkPolyHeader();
    for (const CMervoLinks::LinkEntry& entry : links.GetEntries()) {
      const CMervoLinks::LinkEntry* reverse = links.Find(entry.toNode, entry.fromNode);
      // When both directions exist, the pair is handled at the entry with the smaller from node: 7
      // to 3 is skipped because 3 to 7 takes care of it. A one-way link has no reverse and is kept
      // whatever its order.
      if (reverse && entry.toNode < entry.fromNode) continue;
      const CMervoLinks::LinkEntry* chosen = &entry;
      // On equal lengths the entry itself stays chosen. The node numbers are then written from the
      // chosen direction too, so that they agree with the order of its points.
      if (reverse && static_cast<const TLink*>(entry.data)->length > static_cast<const TLink*>(reverse->data)->length)
        chosen = reverse;
      writer.WriteLinkPoly(numbering_.GetNumber(chosen->fromNode), numbering_.GetNumber(chosen->toNode),
                           Edge_GetMervoLinkPoly(network_, *static_cast<const TLink*>(chosen->data), false));
    }
    writer.WriteTableEnd();

    writer.WriteTurnHeader();
    for (const CNode& node : network_.GetManager<CNode>()) {
      // Neighbours count in either direction and are combined with each other and with themselves,
      // so three neighbours give nine rows. Combinations without a turn in the graph are written
      // too, with an empty system set.
      const std::vector<uint32_t> neighbours = links.GetNeighbourNodes(node.GetNo());
      for (const uint32_t a : neighbours)
        for (const uint32_t c : neighbours)
          writer.WriteTurnRow(numbering_.GetNumber(a), numbering_.GetNumber(node.GetNo()), numbering_.GetNumber(c),
                              c == a ? kTurnTypeUTurn : kTurnTypeOther, TurnTSysSet(node.GetNo(), a, c), {});
    }
    writer.WriteTableEnd();

    writer.WriteZoneHeader();
    // Zones keep their own numbers; the numbering object is applied to nodes only, here and in the
    // connector table.
    for (const CZone& zone : network_.GetManager<CZone>())
      writer.WriteZoneRow(zone.GetNo(), MervoZoneName(network_, zone), zone.centerX, zone.centerY);
    writer.WriteTableEnd();

    writer.WriteConnectorHeader();
    for (const auto& [zone, node] : originConnectors_) writer.WriteConnectorRow(zone, numbering_.GetNumber(node), true);
    for (const auto& [zone, node] : destinationConnectors_)
      writer.WriteConnectorRow(zone, numbering_.GetNumber(node), false);
    writer.WriteTableEnd();
    // The result of closing decides the outcome as well: a file that could not be finished counts
    // as a failed export.
    if (!writer.CloseFile()) {
      LogError(L"Fehler beim Öffnen der Datei\n\"%s\"!", fileName);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    LogError(L"Unknown exception in WriteMervoNetworkFile()!");
  } catch (...) {
    LogError(L"Unknown exception in WriteMervoNetworkFile()!");
  }
  return false;
}

}  // namespace zolvan::exchange
