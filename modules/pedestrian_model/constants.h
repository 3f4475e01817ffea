#pragma once
// The fixed constants of the pedestrian model (the walking behaviour's
// parameters arrive from the simulator; their defaults are in model.h).

#include <cstddef>
#include <cstdint>

namespace zolvan::pedestrian_model {

// The speed follows the free distance ahead: v = min(v0, gap / T), the
// time gap T and the standing gap (added to the bodies' depths) fitted to
// single-file walking, where the distance of two walkers' centres is
// 0.36 m + 1.06 s * v for bodies 0.3 m deep.
inline constexpr double kTimeGapS = 1.06;
inline constexpr double kStandingGapM = 0.06;
// In a crowd the time gap grows with the density ahead: the neighbours
// whose centres lie within kCrowdLookM and 30 degrees of the heading (a
// sixth of the disc), counted as a density, lengthen it by
// kCrowdTimeGapRise per 1/m^2 beyond kCrowdFreeDensity, to at most
// kCrowdMaxTimeGapFactor times T; one walking away faster than the
// pedestrian by more than kWalkingAwayMs is not counted (the one leaving a
// door before it), nor one standing (slower than kCrowdMovingMs along the
// heading, either way: a queue, the press before a door). Single file and
// a door's outflow, with at most one ahead in that sector, keep T. Pressed
// together (the density of the nearest neighbours beyond kPressedDensity)
// it shrinks back to T at kJamDensity, and so it does for a pedestrian slower than kCrowdWalkMs,
// down to T at kCrowdCreepMs: a jammed crowd closes every gap that opens.
// Fitted to Weidmann's speeds in a corridor 3 m wide (README).
inline constexpr double kCrowdLookM = 1.2;
inline constexpr double kCrowdConeCot = 1.732;       // cot 30 degrees
inline constexpr double kCrowdSectorShare = 0.16667;  // of the disc: 60 degrees
inline constexpr double kCrowdFreeDensity = 1.0;     // 1/m^2
inline constexpr double kCrowdTimeGapRise = 0.5;     // per 1/m^2
inline constexpr double kWalkingAwayMs = 0.3;        // m/s
inline constexpr double kCrowdMovingMs = 0.05;       // m/s
inline constexpr double kCrowdMaxTimeGapFactor = 1.8;
inline constexpr double kPressedDensity = 3.0;  // 1/m^2
inline constexpr double kJamDensity = 3.6;      // 1/m^2
inline constexpr double kCrowdCreepMs = 0.15;   // m/s
inline constexpr double kCrowdWalkMs = 0.3;     // m/s
// Weidmann's speeds are those of walkers on level ground: one whose desired
// speed is below kCrowdSlowWalkerMs (on stairs, a slow walker) keeps T, one
// from kCrowdBriskWalkerMs on gets the whole lengthening. Nor does it
// lengthen before a wall across the way within kCrowdWallM (a wall with a
// door in it, and in the door: the door sets the flow there), the wall's
// direction at least kCrowdWallAcross (a sine) off the heading.
inline constexpr double kCrowdSlowWalkerMs = 0.6;
inline constexpr double kCrowdBriskWalkerMs = 1.0;
inline constexpr double kCrowdWallM = 1.0;
inline constexpr double kCrowdWallAcross = 0.7071067811865476;  // sin 45 degrees
// The time gap to a neighbour h to the side of the line of walking is
// T (1 - h^2 / w^2), w the sum of the half widths, and never less than this
// share of T: someone at the shoulder is passed closer than someone
// straight ahead (the zipper of lanes in bottlenecks, Seyfried et al. 2009).
inline constexpr double kShoulderTimeGapShare = 0.4;
// Across the line of walking a body counts its width less this: two
// pressed side by side turn their shoulders against each other.
inline constexpr double kShoulderTurnM = 0.14;

// Bodies may press this far into each other (clothes and shoulders give).
// A body pressed closer turns its shoulders by one of these (as (cos, sin),
// least first) to fit.
inline constexpr double kBodySqueezeM = 0.03;
inline constexpr double kCos15 = 0.9659258262890683, kSin15 = 0.25881904510252074;
inline constexpr double kCos30 = 0.8660254037844387, kSin30 = 0.5;
inline constexpr double kCos45 = 0.7071067811865476;
inline constexpr double kCos60 = 0.5, kSin60 = 0.8660254037844387;
inline constexpr double kCos75 = 0.25881904510252074, kSin75 = 0.9659258262890683;
struct ShoulderTurn {
  double x, y;
};
inline constexpr ShoulderTurn kShoulderTurns[] = {
    {1.0, 0.0},       {kCos15, kSin15}, {kCos15, -kSin15}, {kCos30, kSin30}, {kCos30, -kSin30},
    {kCos45, kCos45}, {kCos45, -kCos45}, {kCos60, kSin60}, {kCos60, -kSin60}, {kCos75, kSin75},
    {kCos75, -kSin75}, {0.0, 1.0},      {0.0, -1.0}};

// Two walking against each other (the other faster than this towards the
// pedestrian's way) limit each other's speed only within this offset to
// the side: they turn their shoulders and slip past.
inline constexpr double kPassingOffsetM = 0.25;
// Lanes in a counterflow: a walker whose stream is held back by an
// opposing one keeps kCounterflowGapM more standing gap behind a slower or
// standing walker going its way, so that the front rows have room to step
// aside and lanes open. Held back means: someone within kCounterflowLookM
// ahead walks towards it (faster than kOncomingSpeed), wants to go the
// other way (its floor field more than 135 degrees against the walker's
// way) and is headed elsewhere; or the walker follows, within
// kCounterflowLookM, one of its own way who is held back, in a chain of at
// most kCounterflowChain. Own way: the floor field within kSameWayCos.
inline constexpr double kCounterflowGapM = 0.3;
inline constexpr double kCounterflowLookM = 1.2;
inline constexpr int kCounterflowChain = 30;
inline constexpr double kSameWayCos = 0.7071067811865476;  // 45 degrees

// Relative margin against rounding when a neighbour is found to lie
// outside a body's ellipse however it turns.
inline constexpr double kTouchMargin = 1e-9;
inline constexpr double kOncomingSpeed = 0.1;  // m/s

// Slower than this share of its desired speed, a pedestrian looks for a
// better way (a turn to either side).
inline constexpr double kHeldBack = 0.95;

// Two pressed together (centres no farther apart than their half widths
// and kYieldContactM), both slower than kStuckSpeed, wanting to go on: the
// one of lower rank steps back at kYieldSpeed. Ranks are drawn anew every
// kYieldWindowS.
inline constexpr double kStuckSpeed = 0.25;  // m/s
inline constexpr double kYieldSpeed = 0.3;
inline constexpr double kYieldContactM = 0.1;
inline constexpr double kYieldWindowS = 2.0;
// Among two crowds locked head-on (someone near wants to go more than
// 135 degrees against its way; before a door the ways converge, from
// either side no more than 90 degrees apart), one giving way steps back
// this far against its step to its right.
inline constexpr double kYieldBack = 0.5;
inline constexpr double kYieldAgainstCos = -0.7;

// Internal sub-step: each computes every pedestrian from the state before
// it.
inline constexpr double kMaxSubStepS = 0.1;

// Pushes of neighbours and walls beyond this many ranges are below 1e-4 of
// their strength and left out.
inline constexpr double kNegligibleRanges = 9.0;

inline constexpr double kMaxDesiredSpeed = 10.0;  // m/s, whatever is sent
// The fluctuation's turn is scaled by the desired speed, never below this.
inline constexpr double kMinNoiseSpeed = 0.5;  // m/s

// Neighbours that steer a pedestrian are looked for within this radius.
inline constexpr double kNeighbourRadiusM = 5.0;
inline constexpr double kNeighbourCellM = 1.0;

// Hard limits on positions: no two centres closer than kMinCentreDistanceM
// (pushed apart to their bodies' narrowest extents less kBodySqueezeM, at
// least kSeparationM). A body the model walks keeps its half
// width off walls, less kWallSqueezeM that clothes and shoulders give, and
// at most kMaxWallClearanceM (wider bodies turn to pass narrow places); a
// centre the simulator places keeps kWallGapM.
inline constexpr double kMinCentreDistanceM = 0.2;
inline constexpr double kSeparationM = 0.21;
inline constexpr double kWallGapM = 0.01;
inline constexpr double kWallSqueezeM = 0.05;
inline constexpr double kMaxWallClearanceM = 0.3;
inline constexpr int kSeparationPasses = 4;
// A body that finds no turn of its shoulders fitting all its neighbours
// (in a tight press) may keep reaching into one of them: pairs of bodies,
// as they face after the step, that reach into each other deeper than
// kBodyPressM are pushed apart to kBodyPressTargetM, in at most
// kBodyPressPasses passes of at most kMaxBodyPressPushM each. (Pushed
// further, to kBodySqueezeM, the press before a 0.8 m door loosens and
// passes less.)
inline constexpr double kBodyPressM = 0.04;        // m
inline constexpr double kBodyPressTargetM = 0.035;  // m
inline constexpr int kBodyPressPasses = 8;
inline constexpr double kMaxBodyPressPushM = 0.1;  // m

// Walls within this distance of a pedestrian act on it; no step of a
// pedestrian is longer (speed cap times sub-step is about 0.33 m).
inline constexpr double kWallReachM = 1.0;
inline constexpr double kMaxMoveM = 0.5;

// A pedestrian steering into its target area aims at the nearest cell of it
// once the floor field says it is closer than this many cells.
inline constexpr double kNearTargetCells = 3.0;

// Queues and waiting places: a pedestrian counts as at its place within
// kAtPlaceM; it slows down over the last kArrivalSlowdownS of walking.
inline constexpr double kAtPlaceM = 0.5;
inline constexpr double kArrivalSlowdownS = 0.5;
inline constexpr double kStandingSpeed = 0.1;  // m/s
inline constexpr double kDefaultStraightness = 1.0;
inline constexpr double kDefaultQueueGapM = 0.25;
inline constexpr double kMaxQueueGapM = 5.0;
inline constexpr double kQueueScatterM = 0.5;  // lateral scatter of a loose queue

// A closed crossing line stops a pedestrian kMembraneStopM before it; it
// looks that far ahead.
inline constexpr double kMembraneStopM = 0.3;
inline constexpr double kMembraneLookAheadM = 4.0;

// Floor fields: cell size and the largest grid (a partition so large that
// finer cells would exceed it gets coarser ones).
inline constexpr double kFieldCellM = 0.2;
inline constexpr std::size_t kMaxFieldCells = 1'000'000;
inline constexpr std::size_t kMaxIndexCells = 1'000'000;
inline constexpr double kExtentMarginM = 2.0;

// New pedestrians that would overlap a wall or another pedestrian are moved
// to the nearest free place within this radius: where the body keeps its
// wall clearance, else at least kPlacementWallGapM off walls.
inline constexpr double kPlacementSearchM = 3.0;
inline constexpr double kPlacementWallGapM = 0.05;

// Bounds on what the simulator may send.
inline constexpr double kMaxTimeStepS = 60.0;
inline constexpr int32_t kMaxThreads = 256;
inline constexpr double kMaxCoordinateM = 1.0e7;
inline constexpr int32_t kMaxAreaVertices = 100'000;
inline constexpr double kMaxWaitingS = 1.0e9;
inline constexpr double kMinRadiusM = 0.1;
inline constexpr double kMaxRadiusM = 1.0;
inline constexpr double kMinTauS = 0.05;
inline constexpr double kMaxTauS = 10.0;
inline constexpr double kMaxStrength = 1000.0;  // m/s^2
inline constexpr double kMinRangeM = 0.01;
inline constexpr double kMaxRangeM = 100.0;
inline constexpr double kMaxLookAheadS = 10.0;
// One advance simulates at most this many steps; a larger jump of the clock
// moves the clock without simulating the rest.
inline constexpr int64_t kMaxStepsPerAdvance = 600;

// Pedestrians are sorted by place in memory every so many steps.
inline constexpr uint64_t kReorderEverySteps = 50;

// Loops over fewer pedestrians than this run on the calling thread.
inline constexpr std::size_t kParallelMinimum = 512;
inline constexpr std::size_t kParallelGrain = 64;
// The step's own loop (desired velocity, neighbours, the first sub-step)
// costs up to a microsecond per pedestrian in a pressed crowd: in ranges of
// 64 the threads that finish their blocks first wait for the last range
// (tens of microseconds); half that leaves less idle at the loop's end and
// is still far longer than taking a range costs.
inline constexpr std::size_t kStepGrain = 32;
// The neighbour grid is built in at most this many parts at once, each of
// at least this many pedestrians: the grid of a few thousand takes some ten
// microseconds on one thread, about what a loop's start and end cost the
// threads that share it (and at the step's start they are still waking up).
inline constexpr std::size_t kMaxGridParts = 16;
inline constexpr std::size_t kPedestriansPerGridPart = 1024;

}  // namespace zolvan::pedestrian_model
