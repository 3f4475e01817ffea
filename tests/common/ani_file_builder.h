#pragma once
// A small animation file built byte by byte, for the replay's tests and the
// seeds of its fuzz target: one vehicle scheme and one signal-head scheme,
// two recorded seconds (1 and 2) with vehicle 7 on link 1, lane 1, model 1,
// and a key-frame block. The offsets of the fields that damaged files spoil
// are kept. With `ptLines` (one key per recorded second), the vehicle also
// carries its public-transport line.

#include "evaluation/animation_recorder.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/opcore/ani_records.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::testing {

struct AniFileBytes {
  std::string bytes;
  std::size_t headerIndexPosition = 0;  // the header's u64 time-step index position
  std::size_t timeStepCountPosition = 0;  // the u32 count of the time-step index
  std::size_t firstKeyFrameBlockIndexPosition = 0;  // u32 key-frame block of the first time-step entry
  std::size_t firstVehicleTableIndexPosition = 0;  // u32 table index of the first vehicle key frame
};

inline AniFileBytes BuildSmallAniFile(const std::vector<uint32_t>& ptLines = {}) {
  std::ostringstream stream(std::ios::binary);
  AniOutput out(stream);
  AniFileBytes result;
  out.WriteU32(GetAniFourCC());
  out.WriteU32(kAniFormatVersion);
  result.headerIndexPosition = out.Position();
  CAniHeader header;
  header.Serialize(out);
  using A = CAniAttributeDataType;
  std::vector<A> vehicleAttributes{A(kAniAttrVehicleKeyFrame, {}), A(kAniAttrPlain, evaluation::kAniVehicleLane),
                                   A(kAniAttrPlain, evaluation::kAniVehiclePosition), A(kAniAttrVehicleStandstill, {})};
  if (!ptLines.empty()) vehicleAttributes.push_back(A(kAniAttrPlain, evaluation::kAniVehiclePTLine));
  const CAniBlockScheme vehicles(1, kNetObjectTypeVehicle, std::move(vehicleAttributes));
  const CAniBlockScheme heads(2, kNetObjectTypeSignalHead, {A(kAniAttrPlain, evaluation::kAniSignalHeadState)});
  out.WriteU32(2);
  vehicles.Serialize(out);
  heads.Serialize(out);

  CAniKeyFrameInfo keyFrame{out.Position()};
  out.WriteU32(1);
  result.firstVehicleTableIndexPosition = out.Position();
  out.WriteU32(0);
  CAniVehicleKeyFrame frame;
  frame.model = 1;
  frame.colours = {1, 2, 3, 4};
  frame.Serialize(out);
  out.WriteU32(0);

  CAniTimeStepInfo steps[2];
  for (int i = 0; i < 2; ++i) {
    steps[i].second = 1.0 + i;
    steps[i].filePos = out.Position();
    steps[i].blockCount = 1;
    out.WriteI8(1);
    out.WriteU32(7);
    out.WriteU32(0);     // key frame
    out.WriteU32(1);     // link
    out.WriteU32(1);     // lane
    out.WriteF64(10.0 + 5.0 * i);
    out.WriteF64(0.0);   // standstill
    if (!ptLines.empty()) out.WriteU32(ptLines.at(i));
  }
  const uint64_t indexPosition = out.Position();
  result.timeStepCountPosition = out.Position();
  out.WriteU32(2);
  result.firstKeyFrameBlockIndexPosition = out.Position() + 20;
  for (const CAniTimeStepInfo& step : steps) step.Serialize(out);
  out.WriteU32(1);
  keyFrame.Serialize(out);
  result.bytes = stream.str();
  for (int i = 0; i < 8; ++i)
    result.bytes[result.headerIndexPosition + i] = static_cast<char>((indexPosition >> (8 * i)) & 0xFFu);
  return result;
}

// `bytes` with the little-endian u32 at `position` replaced by `value`.
inline std::string WithU32(std::string bytes, std::size_t position, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[position + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
  return bytes;
}

}  // namespace zolvan::testing
