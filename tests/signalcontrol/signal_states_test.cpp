/*
 * Checks two small translation layers by exact values. puffer_bild turns a signal state into the
 * number that is sent, and zolvan_bild turns a received number back into a state; both depend on
 * the type of the signal group, and they are not inverses of each other. The triplet tests write
 * type, number and value into a TripletBuffer with SchreibeTripel and take them out again in the
 * same order with LeseTripel, whose result tells whether a record could be read.
 */
#include "signalcontrol/signal_states.h"

#include "signalcontrol/signal_controller_sim_data.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::signalcontrol {
namespace {

TEST(SignalStateCodes, SentByGroupTypeAndReadBack) {
  struct Row {
    const char* why;
    SignalGroupType type;
    int32_t state;
    int32_t sent;
  };
  // A normal group has a number of its own for each state listed here. For green arrow and
  // flashing groups the number tells just lit from dark: a red-amber green arrow goes out as 1,
  // and the state itself is lost.
  const Row rows[] = {
      {"normal green", SignalGroupTypeNormal, kStateGreen, 4},
      {"normal red", SignalGroupTypeNormal, kStateRed, 2},
      {"normal red-amber", SignalGroupTypeNormal, kStateRedAmber, 3},
      {"normal amber", SignalGroupTypeNormal, kStateAmber, 5},
      {"normal flashing green", SignalGroupTypeNormal, kStateFlashingGreen, 8},
      {"normal green-amber", SignalGroupTypeNormal, kStateGreenAmber, 10},
      {"off is 0 for every type", SignalGroupTypeGreenArrow, kStateOff, 0},
      {"a lit green arrow is 1 whatever it shows", SignalGroupTypeGreenArrow, kStateRedAmber, 1},
      {"a lit flashing group is 1", SignalGroupTypeFlashing, kStateFlashingAmber, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(puffer_bild(r.type, r.state), r.sent);
  }
}

TEST(SignalStateCodes, ReceivedByGroupType) {
  struct Row {
    const char* why;
    SignalGroupType type;
    int32_t code;
    int32_t state;
  };
  // Several numbers can mean one state: 1 and 4 both read as green, though green is sent as 4. For
  // a green arrow 2 is off although it is not 0.
  const Row rows[] = {
      {"normal 1 is green", SignalGroupTypeNormal, 1, kStateGreen},
      {"normal 4 is green", SignalGroupTypeNormal, 4, kStateGreen},
      {"normal 2 is red", SignalGroupTypeNormal, 2, kStateRed},
      {"normal 3 is red-amber", SignalGroupTypeNormal, 3, kStateRedAmber},
      {"normal 5 is amber", SignalGroupTypeNormal, 5, kStateAmber},
      {"normal 8 is flashing green", SignalGroupTypeNormal, 8, kStateFlashingGreen},
      {"normal 99 is undefined", SignalGroupTypeNormal, 99, kStateUndefined},
      {"green arrow 2 is off", SignalGroupTypeGreenArrow, 2, kStateOff},
      {"green arrow 3 is its on-state green", SignalGroupTypeGreenArrow, 3, kStateGreen},
      {"flashing 99 is its on-state flashing amber", SignalGroupTypeFlashing, 99, kStateFlashingAmber},
      {"0 is off", SignalGroupTypeFlashing, 0, kStateOff},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(zolvan_bild(r.type, r.code), r.state);
  }
}

// The two directions fail differently. An unknown number reads as kStateOff, just as a received 0
// does, while a state or type without a number is sent as -1. Undefined can be received (99) but
// not sent.
TEST(SignalStateCodes, UnknownValuesGiveOffAndMinusOne) {
  EXPECT_EQ(zolvan_bild(SignalGroupTypeNormal, 42), kStateOff);
  EXPECT_EQ(puffer_bild(SignalGroupTypeNormal, kStateUndefined), -1);
  EXPECT_EQ(puffer_bild(SignalGroupTypeNormal, 12), -1);
  EXPECT_EQ(puffer_bild(static_cast<SignalGroupType>(4), kStateGreen), -1);
  EXPECT_EQ(zolvan_bild(static_cast<SignalGroupType>(4), 4), kStateOff);
}

TEST(SignalStateCodes, DisplayNames) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EXPECT_EQ(signalbild_string(kStateOff), L"aus");
  EXPECT_EQ(signalbild_string(kStateUndefined), L"hoppala");
  EXPECT_EQ(signalbild_string(kStateRed), L"rot");
  EXPECT_EQ(signalbild_string(kStateGreen), L"grün");
  // The argument is a state, not a sent number: off is sent as 0, but 0 itself names no state.
  EXPECT_EQ(signalbild_string(0), L"");
}

TEST(TripletBuffer, EndRecordIsOneIntegerAndReadsAsZeros) {
  TripletBuffer buffer;
  EXPECT_EQ(SchreibeTripel(buffer, 2002, 3, -5), 1);
  EXPECT_EQ(SchreibeTripel(buffer, kEndRecord, 7, 8), 1);
  // The 7 and 8 passed with kEndRecord are dropped: 3 + 1 integers of 4 bytes make 16.
  EXPECT_EQ(buffer.Bytes().size(), 4u * 4u) << "three integers and the end record alone";
  // Little-endian: -5 is FB FF FF FF.
  const std::vector<unsigned char> minusFive{0xFB, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<unsigned char>(buffer.Bytes().begin() + 8, buffer.Bytes().begin() + 12), minusFive);
  int32_t type = 0, number = 0, value = 0;
  ASSERT_EQ(LeseTripel(buffer, type, number, value), 1);
  EXPECT_EQ(type, 2002);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(value, -5);
  // The variables still hold 3 and -5 here, so the zeros below are written by this read.
  ASSERT_EQ(LeseTripel(buffer, type, number, value), 1);
  EXPECT_EQ(type, kEndRecord);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(LeseTripel(buffer, type, number, value), 0) << "nothing left";
}

TEST(TripletBuffer, TruncatedTripletFails) {
  TripletBuffer buffer;
  buffer.WriteInt(2002);
  buffer.WriteInt(1);
  int32_t type = 0, number = 0, value = 0;
  EXPECT_EQ(LeseTripel(buffer, type, number, value), 0);
}

}  // namespace
}  // namespace zolvan::signalcontrol
