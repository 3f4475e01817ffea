/*
 * Translates between the integer codes of a controller and the signal states of the simulation,
 * and packs and unpacks the records a controller program exchanges. puffer_bild goes from state to
 * code and zolvan_bild back. For green-arrow and flashing groups the codes sent tell only lit from
 * dark, so the exact state does not survive the round trip. IsStateCode lets a caller sort out
 * unknown codes before zolvan_bild, which reports an assertion for them.
 */
#include "signalcontrol/signal_states.h"

#include "platform/msgbus/translator.h"
#include "signalcontrol/sc_messages.h"
#include "signalcontrol/signal_controller_sim_data.h"

#include <array>

namespace zolvan::signalcontrol {
namespace {

constexpr int32_t kCodeLit = 1;      // a green-arrow or flashing group that shows any light
constexpr int32_t kCodeNone = -1;
constexpr int32_t kCodeUndefined = 99;
constexpr int32_t kCodeGreenAmber = 10;  // the highest code of a state

// Per state 1 to 11: display name and the code a normal group sends.
struct StateCode {
  const wchar_t* name;
  int32_t normalCode;
};
// State s is looked up at index s - 1, so the rows must keep the order of the state constants.
constexpr std::array<StateCode, 11> kStates{{
    {L"rot", 2},
    {L"rotgelb", 3},
    {L"grün", 4},
    {L"gelb", 5},
    {L"aus", 0},
    {L"hoppala", -1},
    {L"gelb_b", 6},
    {L"rot_b", 7},
    {L"grün_b", 8},
    {L"rgwb", 9},
    {L"grüngelb", 10},
}};

bool knownType(SignalGroupType type) {
  return type == SignalGroupTypeNormal || type == SignalGroupTypeGreenArrow || type == SignalGroupTypeFlashing;
}

}  // namespace

int32_t OnState(SignalGroupType type) {
  if (type == SignalGroupTypeGreenArrow) return kStateGreen;
  if (type == SignalGroupTypeFlashing) return kStateFlashingAmber;
  return kStateRed;
}

int32_t puffer_bild(SignalGroupType type, int32_t state) {
  if (state < kStateRed || state > kStateGreenAmber || state == kStateUndefined) {
    PostScAssert(__LINE__, "puffer_bild(SignalGroupType, int)");
    return kCodeNone;
  }
  if (!knownType(type)) return kCodeNone;
  // Comes before the split by type; otherwise a dark green-arrow or flashing group would be sent
  // as lit.
  if (state == kStateOff) return 0;
  return type == SignalGroupTypeNormal ? kStates[static_cast<std::size_t>(state - 1)].normalCode : kCodeLit;
}

int32_t zolvan_bild(SignalGroupType type, int32_t code) {
  if (!knownType(type)) return kStateOff;
  if (code == 0) return kStateOff;
  if (type != SignalGroupTypeNormal) {
    // Red means dark for these groups: code 2 gives off, while code 4 gives green for a
    // green-arrow group and flashing amber for a flashing one.
    if (code == 2) return kStateOff;
    if ((code >= 1 && code <= 10) || code == kCodeUndefined) return OnState(type);
    PostScAssert(__LINE__, "zolvan_bild(SignalGroupType, int)");
    return kStateOff;
  }
  switch (code) {
    // Codes 1 and 4 both mean green here; puffer_bild sends 4 for a normal group.
    case 1: return kStateGreen;
    case 2: return kStateRed;
    case 3: return kStateRedAmber;
    case 4: return kStateGreen;
    case 5: return kStateAmber;
    case 6: return kStateFlashingAmber;
    case 7: return kStateFlashingRed;
    case 8: return kStateFlashingGreen;
    case 9: return kStateAlternatingRedGreen;
    case 10: return kStateGreenAmber;
    case kCodeUndefined: return kStateUndefined;
    default:
      PostScAssert(__LINE__, "zolvan_bild(SignalGroupType, int)");
      return kStateOff;
  }
}

bool IsStateCode(int32_t code) { return (code >= 0 && code <= kCodeGreenAmber) || code == kCodeUndefined; }

std::wstring signalbild_string(int32_t state) {
  if (state < kStateRed || state > kStateGreenAmber) {
    PostScAssert(__LINE__, "signalbild_string(int)");
    return {};
  }
  return Translator::GetTranslated(std::wstring(kStates[static_cast<std::size_t>(state - 1)].name));
}

void TripletBuffer::WriteInt(int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  // Lowest byte first: 999 (0x3E7) is stored as E7 03 00 00. The shifts work on the unsigned
  // value, so negative numbers keep their bit pattern.
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<unsigned char>((u >> shift) & 0xFFu));
}

bool TripletBuffer::ReadInt(int32_t& value) {
  constexpr std::size_t kIntBytes = 4;
  // readPos_ never passes the end, so the subtraction cannot wrap around. One to three bytes left
  // over count as the end and are not consumed.
  if (bytes_.size() - readPos_ < kIntBytes) return false;
  uint32_t u = 0;
  for (std::size_t i = 0; i < kIntBytes; ++i) u |= static_cast<uint32_t>(bytes_[readPos_ + i]) << (8 * i);
  readPos_ += kIntBytes;
  value = static_cast<int32_t>(u);
  return true;
}

int32_t SchreibeTripel(TripletBuffer& buffer, int32_t type, int32_t number, int32_t value) {
  buffer.WriteInt(type);
  // An end record takes 4 bytes and the others 12; LeseTripel relies on the same rule to find the
  // next record.
  if (type != kEndRecord) {
    buffer.WriteInt(number);
    buffer.WriteInt(value);
  }
  return 1;
}

int32_t LeseTripel(TripletBuffer& buffer, int32_t& type, int32_t& number, int32_t& value) {
  if (!buffer.ReadInt(type)) return 0;
  if (type == kEndRecord) {
    number = 0;
    value = 0;
    return 1;
  }
  // The && keeps the order, number before value. On 0 the type, and perhaps the number, are
  // already overwritten and consumed, so the caller must not use the record.
  return buffer.ReadInt(number) && buffer.ReadInt(value) ? 1 : 0;
}

}  // namespace zolvan::signalcontrol
