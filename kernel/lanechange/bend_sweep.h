#pragma once
// How far a long body cuts across the inside of a bend. A body is straight:
// laid along a curved lane from its rear to its front, its middle lies
// inside the lane's middle line, by R - sqrt(R² - (L/2)²) for a body L long
// on a path of radius R (a 12 m lorry on a path of 10 m radius: 2 m, over
// the line into the lane beside). The lanes' outlines do not show it, so no
// conflict area covers it; the vehicles beside must keep out of its way.

#include <cstdint>

class CLane;

namespace zolvan::kernel {

// The deepest (m) that a body `length` long (m), laid straight from its rear
// to its front on the middle line of `lane`, lies off that line towards
// `side` (+1 left, -1 right) while its front goes from `fromFront` to
// `toFront` (m on the lane's link; before the link's start and beyond its end
// the first and last segment of its polyline go straight on). 0 where the
// lane is straight there or bends the other way, for a body of no length,
// and when `toFront` lies before `fromFront`. The front is taken every
// quarter of the body's length and the body probed at its quarters; a
// stretch of many body lengths is taken at coarser steps.
double BodySweepTowards(const CLane& lane, double length, double fromFront, double toFront, int32_t side);

}  // namespace zolvan::kernel
