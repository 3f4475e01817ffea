#pragma once
// Whether this build takes every record slot from the heap: builds with the
// address sanitizer do, so that a use after release and a leaked record are
// still reported.

namespace zolvan::kernel {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kRecordSlotsFromTheHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kRecordSlotsFromTheHeap = true;
#else
inline constexpr bool kRecordSlotsFromTheHeap = false;
#endif
#else
inline constexpr bool kRecordSlotsFromTheHeap = false;
#endif

}  // namespace zolvan::kernel
