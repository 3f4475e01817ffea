#pragma once
// CEdge: an evaluation turn of a node, the path of link sections on which a
// vehicle crosses the node's polygon, from where a link or connector enters
// the polygon to where the path leaves it again. Turns are derived from the
// geometry: a path enters through the centre line of a link crossing the
// polygon border inwards, follows the link and every connector that leaves
// it inside the polygon, and ends where a centre line crosses the border
// outwards. A turn's movement is its pair of from-link and to-link; turns
// that differ only in the connectors between them share a movement.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CLink;
class CNetworkBase;
class CNode;

// One section of a turn: a part of a link or connector.
struct TLinkSection {
  const CLink* link = nullptr;
  double fromPos = 0.0;  // m
  double toPos = 0.0;    // m
};

class CEdge {
 public:
  CEdge(const CNode& node, uint32_t index, std::vector<TLinkSection> sections)
      : node_(&node), index_(index), sections_(std::move(sections)) {}

  const CNode* GetNode() const { return node_; }
  // Position of the turn in its node's list, from 1.
  uint32_t GetIndex() const { return index_; }
  // In travel order; never empty.
  const std::vector<TLinkSection>& GetSections() const { return sections_; }
  const CLink* GetFromLink() const { return sections_.front().link; }
  const CLink* GetToLink() const { return sections_.back().link; }
  // The link numbers of the sections, the exit's first: the order in which a
  // vehicle that has just left the node recalls the links it drove on.
  std::vector<uint32_t> GetLinkSequence() const;
  // "<from-link>-<to-link>", the numbers of the movement's links.
  std::string CalculateMovementString() const;

 private:
  const CNode* node_;
  uint32_t index_;
  std::vector<TLinkSection> sections_;
};

// Where the centre line of `link` runs inside `node`'s polygon: the
// stretches between crossings of the border, as (from, to) positions in m,
// in driving order. Turns and the edges of the assignment meet at these
// positions, so both take them from here.
std::vector<std::pair<double, double>> CalculateInsideStretches(const CLink& link, const CNode& node);

// The evaluation turns of `node`, ordered by entry link and position, then
// by the connectors taken in the order of their from-positions and numbers.
std::vector<std::unique_ptr<CEdge>> CalculateEvaluationTurns(const CNetworkBase& network, const CNode& node);
