#pragma once
// The example networks built in code. The files under examples/ are
// written from these builders (run examples_test with
// ZOLVAN_REGENERATE_EXAMPLES=1), and the tests check that the files still
// read back as the same networks.

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "tests/common/lane_overlaps.h"

#include <string>
#include <vector>

// A 2 km rural road: 1,500 m with two lanes, a lane drop onto 500 m with
// one lane; cars and HGVs, a desired-speed decision before the drop, a
// data-collection point and a travel-time measurement.
void BuildCorridorNetwork(CNetworkBase& net, CLayout& layout);
// A four-arm junction under a fixed-time signal controller: every turn
// has a connector and a static route, the permitted (unprotected) left
// turns yield at conflict areas, each approach has a signal head and a
// detector.
void BuildJunctionNetwork(CNetworkBase& net, CLayout& layout);
// The same junction without signals: the west-east road has priority, the
// south and north approaches (right turns and straight on) stop at a stop
// sign and wait at a priority rule for a gap in the main road.
void BuildPriorityNetwork(CNetworkBase& net, CLayout& layout);
// A 1 km one-lane street with cars and a bus line every 5 minutes from
// 60 s on: 40 passengers on board, two stops (the second may be passed
// when nobody alights or waits), the waiting-time protocol switched on.
void BuildTransitNetwork(CNetworkBase& net, CLayout& layout);
// A small town for the dynamic assignment: 4 x 4 junctions 250 m apart,
// every turn but the U-turn, two zones with a parking lot on each side and
// one matrix of about 2,000 car trips an hour ("assignment.fma"); two runs
// of 15 minutes, the cost file "assignment.bew".
void BuildAssignmentNetwork(CNetworkBase& net, CLayout& layout);
// The text of that matrix file.
std::string AssignmentMatrixText();

// Where lanes of two links overlap (tests/common/lane_overlaps.h).
using zolvan::testing::FindLaneOverlaps;
using zolvan::testing::LaneOverlap;
