#pragma once
// CLinkEvalSegment: one evaluation segment of a link, as its results are
// kept: the link, the lane (0 when the results are for the link's whole
// cross-section) and the segment's index along the link, from 1. Segment i
// covers [(i - 1) x L, i x L) of the link for its segment length L; the last
// one ends at the link's end.

#include <cstdint>
#include <string>

class CLink;

class CLinkEvalSegment {
 public:
  void SetLink(const CLink* link) { link_ = link; }
  void SetLane(uint32_t laneNumber) { lane_ = laneNumber; }
  void SetIndex(uint32_t index) { index_ = index; }
  const CLink* GetLink() const { return link_; }
  uint32_t GetLane() const { return lane_; }
  uint32_t GetIndex() const { return index_; }

  // Number of segments of `link` (none when its segment length is not > 0).
  static uint32_t SegmentCount(const CLink& link);
  // Index (from 1) of the segment holding `position` (m on the link); a
  // position beyond the link's end is in the last segment, one before its
  // start in the first. 0 when the link has no segments.
  static uint32_t IndexAt(const CLink& link, double position);

 private:
  const CLink* link_ = nullptr;
  uint32_t lane_ = 0;
  uint32_t index_ = 0;
};
