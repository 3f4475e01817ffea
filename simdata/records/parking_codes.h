#pragma once
// The codes of the stop-object elements (kind 9) that parking lots put into
// the lane lists; the kernel's stop decisions read them.

namespace zolvan::kernel {

inline constexpr char kCodeZoneConnector = 'B';
inline constexpr char kCodeAbstractParkingLot = 'P';
inline constexpr char kCodeRealParkingSpace = 'O';

}  // namespace zolvan::kernel
