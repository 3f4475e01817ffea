/*
 * Divides a link into evaluation segments and finds the segment for a position.
 */
#include "platform/netmodel/link_eval_segment.h"

#include "platform/netmodel/link.h"

#include <algorithm>
#include <cmath>

uint32_t CLinkEvalSegment::SegmentCount(const CLink& link) {
  if (!(link.linkEvalSegLen > 0.0)) return 0;
  // 95 m in 10 m segments gives ceil(9.5) = 10; a link of zero length still gets one.
  return std::max(1u, static_cast<uint32_t>(std::ceil(link.GetLength() / link.linkEvalSegLen)));
}

uint32_t CLinkEvalSegment::IndexAt(const CLink& link, double position) {
  const uint32_t count = SegmentCount(link);
  if (count == 0) return 0;
  if (!(position > 0.0)) return 1;
  const double index = std::trunc(position / link.linkEvalSegLen) + 1.0;
  // Compared as double before the cast, so a position far beyond the end cannot overflow the
  // integer.
  return index >= count ? count : static_cast<uint32_t>(index);
}
