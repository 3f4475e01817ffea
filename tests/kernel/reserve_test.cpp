/*
 * These tests take records from the kernel's reserve pools, give them back and take them again,
 * comparing pointers to prove reuse. The pools are shared state behind free functions, so the
 * fixture empties them around each test. A record that has been taken belongs to the caller, which
 * must delete it or release it again. The last two tests read the pool counts through the
 * statistics text.
 */
#include "simdata/records/reserve.h"

#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_list.h"
#include "platform/netmodel/link.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::kernel {
namespace {

class ReserveTest : public ::testing::Test {
 protected:
  // Emptied before as well as after, since the pointer and count checks hold only if nothing
  // pooled earlier is handed out first.
  void SetUp() override { FreeReservePools(); }
  void TearDown() override { FreeReservePools(); }
};

TEST_F(ReserveTest, ReleasedElementAndRecordAreReusedWithNewSeed) {
  CLink vehicleObject;
  TFahrzeug* element = TakeLaneElement(CNetObjectRef(&vehicleObject));
  ASSERT_NE(element, nullptr);
  TSimFahrzeug* record = TakeSimFahrzeug(100 + 1);
  ASSERT_NE(record, nullptr);
  element->simVehicle = record;
  // One draw moves the generator on from seed 101, so a record reused without reseeding would fail
  // the comparison with seed 102 below.
  record->randomGenerator.GetRandomDouble();

  // Only the element is passed; the record goes back with it through simVehicle, which is why that
  // link is set first.
  ReleaseElementToReserves(element);
  EXPECT_FALSE(element->object.IsValid());

  TFahrzeug* again = TakeLaneElement(CNetObjectRef(&vehicleObject));
  TSimFahrzeug* againRecord = TakeSimFahrzeug(100 + 2);
  EXPECT_EQ(again, element);
  EXPECT_EQ(againRecord, record);
  EXPECT_EQ(again->object.GetObject(), &vehicleObject);
  ZUtils::CSimpleRandomNumberGenerator fresh(100 + 2);
  EXPECT_EQ(againRecord->randomGenerator.GetRandomDouble(), fresh.GetRandomDouble());
  delete again;
  delete againRecord;
}

TEST_F(ReserveTest, ReleasedTravelTimeChainIsTakenFromItsFirstRecord) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TLetzteReisezeit* a = TakeTravelTimeRecord();
  TLetzteReisezeit* b = TakeTravelTimeRecord();
  TLetzteReisezeit* c = TakeTravelTimeRecord();
  a->next = b;
  b->next = c;
  a->active = 1;
  a->delay = 4.0;
  // The release nulls the pointer it is given, so a copy is passed and a stays usable for the
  // comparison.
  TLetzteReisezeit* chain = a;
  ReleaseTravelTimeRecords(chain);
  EXPECT_EQ(chain, nullptr);
  TLetzteReisezeit* taken = TakeTravelTimeRecord();
  EXPECT_EQ(taken, a);
  EXPECT_EQ(taken->active, 0);
  EXPECT_EQ(taken->delay, 0.0);
  EXPECT_EQ(taken->next, nullptr);
  TLetzteReisezeit* second = TakeTravelTimeRecord();
  EXPECT_EQ(second, b);
  TLetzteReisezeit* none = nullptr;
  ReleaseTravelTimeRecords(none);  // an empty chain changes nothing
  TLetzteReisezeit* third = TakeTravelTimeRecord();
  EXPECT_EQ(third, c);
  ReleaseTravelTimeRecords(taken);
  ReleaseTravelTimeRecords(second);
  ReleaseTravelTimeRecords(third);
}

TEST_F(ReserveTest, RouteContinuationChainGoesInFront) {
  RouteContinuation* first = TakeRouteContinuation();
  RouteContinuation* second = TakeRouteContinuation();
  first->next = second;
  second->next = nullptr;
  RouteContinuation* chain = first;
  ReleaseRouteContinuations(chain);
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(TakeRouteContinuation(), first);
  EXPECT_EQ(TakeRouteContinuation(), second);
  delete first;
  delete second;
}

TEST_F(ReserveTest, StatisticsOfEmptyReservesShowZeros) {
  // The comparison is exact: with no spare nodes queued, the text has no ReserveListeFahrzeuge
  // line.
  const std::string expected =
      "ReserveFahrzeuge:            0           0     0.0\n"
      "ReserveListeSimFz:           0           0     0.0\n"
      "ReserveListeSimFzLeer:       0           0     0.0\n"
      "ReserveListeLRz:              0           0     0.0\n"
      "ReserveListeNStrf:            0           0     0.0\n"
      "reserve_active_lanes:         0           0     0.0\n";
  EXPECT_EQ(ReserveStatistics(), expected);
}

TEST_F(ReserveTest, StatisticsCountPooledRecords) {
  PrefillSpareNodeQueue(1);
  TFahrzeug* elements[3];
  for (int i = 0; i < 3; ++i) {
    elements[i] = TakeLaneElement({});
    // Elements 0 and 1 carry a record and element 2 has none, so the counts below differ: 3
    // elements but 2 records.
    elements[i]->simVehicle = i < 2 ? TakeSimFahrzeug(1) : nullptr;
  }
  for (TFahrzeug* element : elements) ReleaseElementToReserves(element);
  const std::string text = ReserveStatistics();
  // The trailing spaces end the number, so a longer one such as 9970 would not match.
  EXPECT_NE(text.find("ReserveListeFahrzeuge:     997  "), std::string::npos) << text;
  EXPECT_NE(text.find("ReserveFahrzeuge:            3"), std::string::npos) << text;
  EXPECT_NE(text.find("ReserveListeSimFz:           2"), std::string::npos) << text;
  FreeReservePools();
  EXPECT_EQ(SpareNodeQueueSize(), 0u);
  EXPECT_NE(ReserveStatistics().find("ReserveFahrzeuge:            0"), std::string::npos);
}

}  // namespace
}  // namespace zolvan::kernel
