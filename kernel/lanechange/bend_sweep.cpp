#include "kernel/lanechange/bend_sweep.h"

#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zolvan::kernel {
namespace {

constexpr double kTinyM = 1e-9;          // m: shorter segments and chords give no direction
constexpr int kProbesPerBody = 4;        // the front is taken, and the body probed, at its quarters
constexpr int kMostFronts = 16;          // a longer stretch is taken at coarser steps

struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

// Walks the middle line of one lane downstream: each position asked for
// lies at or beyond the one before, so a stretch costs one pass over the
// link's polyline. A link's lanes run parallel to its polyline, each at its
// own distance to the left of it.
class MiddleLine {
 public:
  explicit MiddleLine(const CLane& lane)
      : points_(lane.GetLink()->polyline.points),
        offset_(lane.GetRightEdgeOffset() + lane.width / 2.0 - lane.GetLink()->GetTotalWidth() / 2.0) {
    segmentLength_ = lengthOf(0);
  }

  // The point at `x` (m on the link); before the start and beyond the end
  // the first and last segment go straight on.
  PlanePoint at(double x) {
    while (segment_ + 2 < points_.size() && x >= segmentStart_ + segmentLength_) {
      segmentStart_ += segmentLength_;
      ++segment_;
      segmentLength_ = lengthOf(segment_);
    }
    const CWorldPoint& a = points_[segment_];
    const CWorldPoint& b = points_[segment_ + 1];
    if (segmentLength_ <= kTinyM) return {a.x, a.y};
    const double ux = (b.x - a.x) / segmentLength_;
    const double uy = (b.y - a.y) / segmentLength_;
    const double along = x - segmentStart_;
    return {a.x + ux * along - uy * offset_, a.y + uy * along + ux * offset_};
  }

 private:
  double lengthOf(std::size_t i) const { return std::hypot(points_[i + 1].x - points_[i].x, points_[i + 1].y - points_[i].y); }

  const std::vector<CWorldPoint>& points_;
  double offset_;  // m to the left of the polyline
  std::size_t segment_ = 0;
  double segmentStart_ = 0.0;
  double segmentLength_ = 0.0;
};

}  // namespace

double BodySweepTowards(const CLane& lane, double length, double fromFront, double toFront, int32_t side) {
  const CLink* link = lane.GetLink();
  // Two points make a straight link, and straight on it goes beyond both ends.
  if (!link || link->polyline.points.size() < 3 || !(length > kTinyM) || toFront < fromFront) return 0.0;
  const double quarter = length / kProbesPerBody;
  double step = quarter;
  if ((toFront - fromFront) / step > kMostFronts - 1) step = (toFront - fromFront) / (kMostFronts - 1);
  // The rears come in order, and so do the probes behind each front; one
  // line walks along the rears, another from each rear to its front.
  MiddleLine rears(lane);
  double deepest = 0.0;
  for (double front = fromFront;; front = std::min(front + step, toFront)) {
    MiddleLine body = rears;
    const PlanePoint rear = rears.at(front - length);
    PlanePoint probes[kProbesPerBody - 1];
    for (int k = 1; k < kProbesPerBody; ++k) probes[k - 1] = body.at(front - length + k * quarter);
    const PlanePoint tip = body.at(front);
    const double dx = tip.x - rear.x;
    const double dy = tip.y - rear.y;
    const double chord = std::hypot(dx, dy);
    if (chord > kTinyM) {
      for (const PlanePoint& q : probes) {
        // The middle line lies `left` m to the left of the body there: the
        // body lies as far to the right of it.
        const double left = (dx * (q.y - rear.y) - dy * (q.x - rear.x)) / chord;
        deepest = std::max(deepest, side > 0 ? -left : left);
      }
    }
    if (front >= toFront) break;
  }
  return deepest;
}

}  // namespace zolvan::kernel
