/*
 * Derives a node's evaluation turns from link geometry. Each link is first cut where its centre
 * line crosses the polygon border, and the pieces are classed as inside or outside. From the
 * places where a link passes from outside to inside, a recursive search follows links and
 * connectors until a centre line leaves the polygon, and makes a CEdge of the path. The inside
 * pieces can also be had on their own; they come from the same cutting function, so both results
 * share their border positions.
 */
#include "platform/netmodel/node_edge.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

// Crossing positions closer than this are one crossing (a polygon corner on
// the centre line).
constexpr double kSamePositionM = 1e-9;
// A turn through more sections than this would run in a circle.
constexpr std::size_t kMaxSections = 32;

// One stretch of a link between crossings of the polygon border.
struct Stretch {
  double from = 0.0;
  double to = 0.0;
  bool inside = false;
};

// The link cut at every crossing of its centre line with the polygon border.
std::vector<Stretch> stretchesOf(const CLink& link, const CNode& node) {
  const std::vector<CWorldPoint>& line = link.GetPolyLineSegmentList().points;
  const std::vector<CWorldPoint>& polygon = node.polygon;
  const double length = link.GetLength();
  // The link's ends count as cuts too. A 100 m link crossed at 40 and 60 has the cuts 0, 40, 60
  // and 100, giving an outside, an inside and an outside stretch.
  std::vector<double> cuts{0.0, length};
  double s = 0.0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const CWorldPoint& p = line[i];
    const CWorldPoint d = line[i + 1] - p;
    const double segment = d.Length2D();
    for (std::size_t j = 0, k = polygon.size() - 1; j < polygon.size(); k = j++) {
      const CWorldPoint& q = polygon[k];
      const CWorldPoint e = polygon[j] - q;
      const double denominator = d.x * e.y - d.y * e.x;
      if (denominator == 0.0) continue;  // parallel: touches at most
      const CWorldPoint w = q - p;
      // t is the fraction along the link's segment and u the one along the polygon edge; they
      // cross only where both lie in 0 to 1. The ends are included, so a crossing at a corner can
      // be found twice, and the duplicates are dropped after the sort.
      const double t = (w.x * e.y - w.y * e.x) / denominator;
      const double u = (w.x * d.y - w.y * d.x) / denominator;
      if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0) cuts.push_back(s + t * segment);
    }
    s += segment;
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end(), [](double a, double b) { return b - a < kSamePositionM; }),
             cuts.end());
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    // The middle is tested because a cut lies on the border itself, where Contains may answer
    // either way. Neighbours on the same side are joined, so a mere touch of the border leaves no
    // split.
    const double middle = (cuts[i] + cuts[i + 1]) / 2.0;
    const bool inside = node.Contains(link.GetPolyLineSegmentList().GoForward2D(middle));
    if (!stretches.empty() && stretches.back().inside == inside)
      stretches.back().to = cuts[i + 1];
    else
      stretches.push_back({cuts[i], cuts[i + 1], inside});
  }
  return stretches;
}

// The search state for one node. The turns it makes keep pointers to the node and the links, which
// must therefore outlive them.
class TurnFinder {
 public:
  TurnFinder(const CNetworkBase& network, const CNode& node) : node_(node) {
    for (const CLink& link : network.GetLinkManager()) {
      stretches_[&link] = stretchesOf(link, node);
      if (link.IsConnector() && link.GetFromLink()) leaving_[link.GetFromLink()].push_back(&link);
    }
    for (auto& [link, connectors] : leaving_)
      std::sort(connectors.begin(), connectors.end(), [](const CLink* a, const CLink* b) {
        return a->GetFromX() != b->GetFromX() ? a->GetFromX() < b->GetFromX() : a->GetNo() < b->GetNo();
      });
  }

  std::vector<std::unique_ptr<CEdge>> Find() {
    // Entries: a stretch inside the polygon that follows one outside.
    std::vector<std::pair<const CLink*, double>> entries;
    for (const auto& [link, stretches] : stretches_)
      for (std::size_t i = 1; i < stretches.size(); ++i)
        if (stretches[i].inside && !stretches[i - 1].inside) entries.emplace_back(link, stretches[i].from);
    // The map is ordered by link address, which can differ between runs; sorting by number and
    // position keeps the turn numbers reproducible.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.first->GetNo() != b.first->GetNo() ? a.first->GetNo() < b.first->GetNo() : a.second < b.second;
    });
    for (const auto& [link, position] : entries) follow(*link, position, {});
    // Hands the list over, so a finder serves one call.
    return std::move(turns_);
  }

 private:
  // The position after `from` at which the link's centre line leaves the
  // polygon; none when it stays inside to the link's end.
  std::optional<double> exitAfter(const CLink& link, double from) const {
    const auto found = stretches_.find(&link);
    if (found == stretches_.end()) return std::nullopt;
    for (const Stretch& stretch : found->second)
      if (!stretch.inside && stretch.from > from) return stretch.from;
    return std::nullopt;
  }

  void follow(const CLink& link, double from, std::vector<TLinkSection> sections) {
    // A path that already has 32 sections is dropped without a turn, which ends the recursion on
    // closed loops.
    if (sections.size() >= kMaxSections) return;
    const std::optional<double> exit = exitAfter(link, from);
    const double end = exit ? *exit : link.GetLength();
    const auto connectors = leaving_.find(&link);
    if (connectors != leaving_.end())
      for (const CLink* connector : connectors->second) {
        // Connectors behind the entry or beyond the exit do not belong to this pass through the
        // polygon.
        if (connector->GetFromX() < from || connector->GetFromX() > end) continue;
        // Each branch gets its own copy of the path, as the link may still have more connectors or
        // an exit of its own.
        std::vector<TLinkSection> before = sections;
        before.push_back({&link, from, connector->GetFromX()});
        follow(*connector, 0.0, std::move(before));
      }
    if (exit) {
      sections.push_back({&link, from, *exit});
      turns_.push_back(std::make_unique<CEdge>(node_, static_cast<uint32_t>(turns_.size() + 1), std::move(sections)));
      return;
    }
    // A connector that ends inside goes on at the point where it joins its to-link. An ordinary
    // link that ends inside adds no turn of its own.
    if (link.IsConnector() && link.GetToLink()) {
      sections.push_back({&link, from, link.GetLength()});
      follow(*link.GetToLink(), link.GetToX(), std::move(sections));
    }
  }

  const CNode& node_;
  std::map<const CLink*, std::vector<Stretch>> stretches_;
  std::map<const CLink*, std::vector<const CLink*>> leaving_;
  std::vector<std::unique_ptr<CEdge>> turns_;
};

}  // namespace

std::vector<uint32_t> CEdge::GetLinkSequence() const {
  std::vector<uint32_t> links;
  // Sections on links 1, 10 and 2 give 2, 10, 1; a section without a link counts as 0.
  for (auto section = sections_.rbegin(); section != sections_.rend(); ++section)
    links.push_back(section->link ? section->link->GetNo() : 0u);
  return links;
}

std::string CEdge::CalculateMovementString() const {
  const auto number = [](const CLink* link) { return std::to_string(link ? link->GetNo() : 0u); };
  return number(GetFromLink()) + "-" + number(GetToLink());
}

// A link that begins inside the polygon gives a stretch from 0 here, although no turn starts
// there.
std::vector<std::pair<double, double>> CalculateInsideStretches(const CLink& link, const CNode& node) {
  std::vector<std::pair<double, double>> inside;
  if (node.polygon.size() < 3) return inside;
  for (const Stretch& stretch : stretchesOf(link, node))
    if (stretch.inside) inside.emplace_back(stretch.from, stretch.to);
  return inside;
}

std::vector<std::unique_ptr<CEdge>> CalculateEvaluationTurns(const CNetworkBase& network, const CNode& node) {
  if (node.polygon.size() < 3) return {};
  return TurnFinder(network, node).Find();
}
