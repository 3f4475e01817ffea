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
  // Keeps the 2D length of the points as they are now: GetLength2D answers
  // from it for as long as the points stay equal to these (the time step asks
  // for link lengths millions of times). Writes the line: call it where no
  // other thread reads it, as at run start.
  void RememberLength();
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
  double computeLength2D() const;

  // x and y of each point when the length was remembered (z does not count
  // towards a 2D length).
  std::vector<double> rememberedXY_;
  double rememberedLength_ = 0.0;
};
