#pragma once
// CPolyLineSegmentList: the course of a link: its points in driving order.
// Positions along it ("x") are metres of 2D length from the first point.

#include "platform/netmodel/world_point.h"

#include <cstddef>
#include <vector>

class CPolyLineSegmentList {
 public:
  std::vector<CWorldPoint> points;

  // 2D length in m; 0 with fewer than two points.
  double GetLength2D() const;
  // The point at distance x (m) along the line from its start; before the
  // start and beyond the end the first and last segment are extended. With
  // one point that point, with none the origin.
  CWorldPoint GoForward2D(double x) const;
  // The unit direction (2D, z = 0) at distance x.
  CWorldPoint DirectionAt(double x) const;
  // The position along the line (m) of the foot of the perpendicular from p
  // to the nearest segment.
  double LinkPositionOfPoint2D(const CWorldPoint& p) const;
  // Index of the segment (0 = first to second point) that holds position x;
  // x beyond the end gives the last segment; 0 when there is no segment.
  std::size_t GetSegmentIndex(double x) const;
  // Gradient of segment i in % (height difference over 2D length).
  double GetSegmentGradient(std::size_t i) const;

 private:
  // Start position (m) of each segment.
  std::vector<double> cumulative() const;
};
