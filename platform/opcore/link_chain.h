#pragma once
// TListeLinks ("list of links"): a singly linked chain of values. As a route
// along a path of the dynamic assignment each value is a path link (TLink);
// as a plain number list each value is a link number.
// TLink: a path link (an edge of the assignment's node graph) as far as the
// kernel uses it: its link sequence, its length and the statistics of the
// vehicles that left it.
// TWeg ("path"): a path of the dynamic assignment from an origin object to a
// destination parking lot, with its choice shares, counts and evaluations.

#include "platform/netmodel/node_edge.h"

#include <cstdint>
#include <vector>

class CPathManagerBase;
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
  // vehicle-type set's coefficient c weighs.
  std::vector<TEdgeIntervalRecord> intervalRecords;
  double meanTravelTime = -1.0;
  double queueValue = 0.01;
  uint32_t routeGuidanceCount[2] = {0, 0};
  double routeGuidanceSum[2] = {0.0, 0.0};  // s
  double linkCost = 0.0;
};

// One evaluation interval of a path ("Wegintervall"). A new record holds
// 0, 0, -1, -1, 0; -1 s stands for "no travel time".
struct TWegIntervall {
  double volume = 0.0;           // vehicles given the path in this interval (this run, or read)
  int32_t previousVolume = 0;    // the volume of the previous run
  float storedTravelTime = -1.0f;  // s, from the path file
  float travelTime = -1.0f;        // s, mean of this run's vehicles that started in the interval
  uint32_t travelTimeCount = 0;
};

// A path owns its edge chain, arrays and interval records, and removes its
// mirror from the path manager when it goes; the start and end elements
// belong to the link sequences of its first and last edge. Arrays that are
// absent are empty.
struct TWeg {
  TWeg() = default;
  TWeg(const TWeg&) = delete;
  TWeg& operator=(const TWeg&) = delete;
  ~TWeg();

  uint32_t number = 0;     // within its relation, from 1 in insertion order; 0 until inserted
  int32_t originType = 0;  // 10410 parking lot, 11170 dynamic decision, 11270 a vehicle's route guidance; 0 none
  uint32_t originNumber = 0;          // number of the origin parking lot or dynamic decision
  uint32_t destinationLotNumber = 0;  // number of the parking lot the path leads to
  TStreckenfolge* startElement = nullptr;  // origin link and position
  TStreckenfolge* endElement = nullptr;    // destination link and position
  TListeLinks* edges = nullptr;            // in driving order
  double cost = 0.0;                       // sum of the current values of its edges
  std::vector<double> shares;              // cumulative choice share per vehicle-type set number
  double overlapFactor = 1.0;
  uint32_t vehiclesIn = 0;
  uint32_t vehiclesOut = 0;
  // Vehicles given the path per vehicle type (entry 0 all types, entry i the
  // type at position i of the vehicle-type index table): this evaluation
  // interval and the previous one.
  std::vector<uint32_t> vehicleTypeCounts;
  std::vector<uint32_t> previousVehicleTypeCounts;
  bool markedForRemoval = false;  // offered to no new vehicle; deleted once vehiclesIn == vehiclesOut
  uint32_t routeClosure = 0;      // number of the first route closure it contains; 0 none
  // Cost per vehicle-type set (row) and evaluation interval (column), at
  // row x intervals + column.
  std::vector<double> evaluations;
  CPathManagerBase* pathManager = nullptr;  // where its mirror is
  uint32_t networkPath = 0;                 // key of the mirror; 0 until inserted
  std::vector<TWegIntervall> intervals;     // one per evaluation interval
};

// A new entry for a path link or a number; null when memory is out.
TListeLinks* ListeLinksCreate(TLink* pathLink);
TListeLinks* ListeLinksCreate(int32_t number);
// Frees the whole chain; `list` becomes null.
void ListeLinksFree(TListeLinks*& list);
