#pragma once
// TListeLinks ("list of links"): a singly linked chain of values. As a route
// along a path of the dynamic assignment each value is a path link (TLink);
// as a plain number list each value is a link number.
// TLink: a path link (an edge of the assignment's node graph) as far as the
// kernel uses it: its link sequence, its length and the statistics of the
// vehicles that left it.
// TWeg ("path"): a path of the assignment as far as the kernel reads it.

#include "platform/netmodel/node_edge.h"

#include <cstdint>
#include <vector>

struct TStreckenfolge;
struct TLink;

// An edge's values in one evaluation interval of the assignment: this run's
// against the previous iteration's. A count of kNoEdgeCount means none.
struct TEdgeIntervalRecord {
  double oldValue = 0.01;  // s
  double newValue = 0.01;  // s
  uint32_t oldCount = 0;
  uint32_t newCount = 0;
};
inline constexpr uint32_t kNoEdgeCount = 0xFFFFFFFFu;

struct TListeLinks {
  TLink* pathLink = nullptr;  // route use
  int32_t number = 0;         // number-list use
  TListeLinks* next = nullptr;
};

struct TLink {
  int32_t number = 0;
  TStreckenfolge* linkSequence = nullptr;  // owned by the assignment
  double length = 0.0;                     // m
  double startPosition = 0.0;              // m on the first link of the sequence
  // Statistics of the vehicles that left the path link.
  int32_t vehicleCount = 0;
  int32_t vehicleCountInterval = 0;
  int32_t vehicleCountTotal = 0;
  double travelTimeSum = 0.0;          // s
  double travelTimeSumInterval = 0.0;  // s
  double travelTimeSumTotal = 0.0;     // s
  double latestEntryTime = 0.0;        // s, simulation time
  // Place in the node graph (NodeGraph). An edge between nodes runs from
  // one node to another; a turn lies inside one node (fromNode == toNode).
  uint32_t fromNode = 0;
  uint32_t toNode = 0;
  std::vector<TLinkSection> segments;  // in driving order
  // For an edge between nodes: the turns of its from-node leading into it.
  std::vector<TLink*> incomingTurns;
  std::vector<TLink*> precedingEdges;
  std::vector<TLink*> followingEdges;
  // For an edge between nodes: the turns of its to-node starting from it.
  std::vector<TLink*> outgoingTurns;
  uint8_t closedForCurrentSet = 0;  // for the current vehicle-type set
  uint8_t closed = 0;               // for all traffic
  // Numbers of the vehicle-type sets for which the edge is closed, ascending.
  std::vector<uint32_t> closedSets;
  // Values that the edge-value mode addresses (GetLinkWert): the current
  // value and the values of the two route-guidance systems; 0.01 stands for
  // a missing measurement.
  double currentValue = 0.01;
  double routeGuidanceValue[2] = {0.01, 0.01};
  // Edge values of the assignment: the interval records (by evaluation-
  // interval index), the last mean travel time (s, -1 when nobody was
  // measured), the longest stay of a vehicle now on the edge (s), the
  // route-guidance measurements of both systems, the cost term that a
  // vehicle-type set's coefficient c weighs, and the vehicle-type sets the
  // edge is closed for.
  std::vector<TEdgeIntervalRecord> intervalRecords;
  double meanTravelTime = -1.0;
  double queueValue = 0.01;
  uint32_t routeGuidanceCount[2] = {0, 0};
  double routeGuidanceSum[2] = {0.0, 0.0};  // s
  double linkCost = 0.0;
  std::vector<uint32_t> closedSets;
};

struct TWeg {
  int32_t number = 0;
  int32_t originType = 0;  // 10410 parking lot, 11170 dynamic decision, 11270 a vehicle's route guidance
  uint32_t originNumber = 0;          // number of the origin parking lot or dynamic decision
  uint32_t destinationLotNumber = 0;  // number of the parking lot the path leads to
};

// A new entry for a path link or a number; null when memory is out.
TListeLinks* ListeLinksCreate(TLink* pathLink);
TListeLinks* ListeLinksCreate(int32_t number);
// Frees the whole chain; `list` becomes null.
void ListeLinksFree(TListeLinks*& list);
