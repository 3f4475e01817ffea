#pragma once
// CPolyLineSegmentList: the course of a link: its points in driving order.
// Positions along it ("x") are metres of 2D length from the first point.

#include "platform/netmodel/world_point.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

// The points of a line. They are read freely; every change goes through a
// member that gives the points a new stamp, drawn from one counter for the
// whole process, so that a stamp names one set of points and a value worked
// out for a stamp holds for as long as the points carry it. A copy carries
// the stamp of what it copied.
class CPolyLinePoints {
 public:
  using value_type = CWorldPoint;
  using const_iterator = std::vector<CWorldPoint>::const_iterator;

  CPolyLinePoints() : stamp_(nextStamp()) {}
  CPolyLinePoints(std::initializer_list<CWorldPoint> points) : points_(points), stamp_(nextStamp()) {}
  CPolyLinePoints(const CPolyLinePoints&) = default;
  CPolyLinePoints(CPolyLinePoints&& other) noexcept : points_(std::move(other.points_)), stamp_(other.stamp_) {
    other.stamp_ = nextStamp();
  }
  CPolyLinePoints& operator=(const CPolyLinePoints&) = default;
  CPolyLinePoints& operator=(CPolyLinePoints&& other) noexcept {
    points_ = std::move(other.points_);
    stamp_ = other.stamp_;
    other.stamp_ = nextStamp();
    return *this;
  }
  CPolyLinePoints& operator=(std::vector<CWorldPoint> points) {
    points_ = std::move(points);
    stamp_ = nextStamp();
    return *this;
  }
  CPolyLinePoints& operator=(std::initializer_list<CWorldPoint> points) {
    points_ = points;
    stamp_ = nextStamp();
    return *this;
  }

  std::size_t size() const { return points_.size(); }
  bool empty() const { return points_.empty(); }
  const CWorldPoint& operator[](std::size_t i) const { return points_[i]; }
  const CWorldPoint& front() const { return points_.front(); }
  const CWorldPoint& back() const { return points_.back(); }
  const_iterator begin() const { return points_.begin(); }
  const_iterator end() const { return points_.end(); }
  operator const std::vector<CWorldPoint>&() const { return points_; }
  bool operator==(const CPolyLinePoints& other) const { return points_ == other.points_; }

  template <class... Args>
  CWorldPoint& emplace_back(Args&&... args) {
    stamp_ = nextStamp();
    return points_.emplace_back(std::forward<Args>(args)...);
  }
  void push_back(const CWorldPoint& point) { emplace_back(point); }
  void clear() {
    stamp_ = nextStamp();
    points_.clear();
  }
  // The points to change in place: they get a new stamp now, so change them
  // before anything works out a value from them again.
  std::vector<CWorldPoint>& Edit() {
    stamp_ = nextStamp();
    return points_;
  }

  uint64_t Stamp() const { return stamp_; }

 private:
  static uint64_t nextStamp();

  std::vector<CWorldPoint> points_;
  uint64_t stamp_;
};

class CPolyLineSegmentList {
 public:
  CPolyLinePoints points;

  // 2D length in m; 0 with fewer than two points.
  double GetLength2D() const { return points.Stamp() == rememberedStamp_ ? rememberedLength_ : computeLength2D(); }
  // Keeps the 2D length of the points as they are now: GetLength2D answers
  // from it for as long as the points keep their stamp (the time step asks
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

  // The stamp of the points whose length was remembered; stamps start at 1.
  uint64_t rememberedStamp_ = 0;
  double rememberedLength_ = 0.0;
};
