#pragma once
// Signal-state codes and the triplet buffer (module lsapuffr): a controller
// uses integer codes for the states, which depend on the signal group's type;
// a controller program exchanges its records as triplets of 32-bit integers
// (type code, number, value), little-endian, the end record 999 alone.

#include "platform/netmodel/signal_controller.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {

inline constexpr int32_t kEndRecord = 999;

// The state a group of `type` shows when it is lit: green for a green-arrow
// group, flashing amber for a flashing group, red otherwise.
int32_t OnState(SignalGroupType type);
// The code to send for `state` of a group of `type`; -1 (with an assertion
// report for Undefined or a state outside 1 to 11) when there is none.
int32_t puffer_bild(SignalGroupType type, int32_t state);
// The state a controller asks for with `code` for a group of `type`.
int32_t zolvan_bild(SignalGroupType type, int32_t code);
// Whether `code` is one a controller may ask for (zolvan_bild knows it): 0
// to 10, and 99 for undefined. Anything else in an answer is the
// controller's fault, not a broken invariant.
bool IsStateCode(int32_t code);
// The translated display name of `state`; empty (with an assertion report)
// outside 1 to 11.
std::wstring signalbild_string(int32_t state);

// A controller program's buffer: written front to back, then read front to
// back.
class TripletBuffer {
 public:
  TripletBuffer() = default;
  explicit TripletBuffer(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  void WriteInt(int32_t value);
  // False at the end of the buffer.
  bool ReadInt(int32_t& value);
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t readPos_ = 0;
};

// Writes the type code and, unless it is 999, number and value. 1 on success.
int32_t SchreibeTripel(TripletBuffer& buffer, int32_t type, int32_t number, int32_t value);
// Reads one record; 999 reads as (999, 0, 0). 0 when the buffer ends first.
int32_t LeseTripel(TripletBuffer& buffer, int32_t& type, int32_t& number, int32_t& value);

}  // namespace zolvan::signalcontrol
