// The handler's lists of pedestrians: whatever order pedestrians come in
// and go in, the list by number, the in-order list, the count and the
// look-up by number agree, and the place of one deleted is neither seen
// nor lost when its number comes back before the next look.

#include "pedestrians/pedestrian_handler.h"
#include "platform/netmodel/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace zolvan::pedestrians {
namespace {

// Checks every view of the handler against the numbers expected.
void expectHolds(const CPedestrianSimDataHandlerImpl& handler, const std::set<uint32_t>& expected, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(handler.GetPedestrianCount(), expected.size());
  std::vector<uint32_t> byNumber;
  for (const auto& [number, p] : handler.GetPedestrians()) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNumber(), number);
    byNumber.push_back(number);
  }
  EXPECT_EQ(byNumber, std::vector<uint32_t>(expected.begin(), expected.end()));
  std::vector<uint32_t> inOrder;
  for (const CPedestrianSimData* p : handler.GetPedestriansInOrder()) {
    ASSERT_NE(p, nullptr);
    inOrder.push_back(p->GetNumber());
  }
  EXPECT_EQ(inOrder, byNumber);
  for (uint32_t number = 0; number <= 12; ++number) {
    const CPedestrianSimData* found = handler.Find(number);
    EXPECT_EQ(found != nullptr, expected.count(number) == 1) << "number " << number;
    if (found) {
      EXPECT_EQ(found->GetNumber(), number);
    }
  }
}

TEST(PedestrianHandler, ListsAgreeWhateverOrderPedestriansComeAndGo) {
  CNetwork network;
  CPedestrianSimDataHandlerImpl handler(network);
  const BasicPedData data;
  std::set<uint32_t> expected;
  auto create = [&](uint32_t number) {
    ASSERT_NE(handler.CreateReplayedPedestrian(number, data), nullptr) << number;
    expected.insert(number);
  };
  auto remove = [&](uint32_t number) {
    CPedestrianSimData* p = handler.Find(number);
    ASSERT_NE(p, nullptr) << number;
    handler.DeletePedestrian(*p);
    expected.erase(number);
  };

  for (uint32_t number : {2u, 4u, 6u, 8u}) create(number);
  create(5);  // between others
  create(1);  // in front
  expectHolds(handler, expected, "created out of order");
  EXPECT_EQ(handler.CreateReplayedPedestrian(5, data), nullptr) << "a number already taken";

  // Several go between two looks: first, middle, last.
  remove(1);
  remove(5);
  remove(8);
  EXPECT_EQ(handler.GetPedestrianCount(), expected.size()) << "counted before any look";
  // A number whose place is still left empty comes back, another goes in
  // front of an empty place.
  create(5);
  create(7);
  expectHolds(handler, expected, "after deletions and returns between looks");

  // Deleted while a walk over the in-order list holds it: the place turns
  // null, the next look drops it.
  const std::vector<CPedestrianSimData*>& all = handler.GetPedestriansInOrder();
  const std::size_t before = all.size();
  remove(4);
  EXPECT_EQ(all.size(), before);
  EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 1);
  expectHolds(handler, expected, "after a deletion during a walk");

  create(12);
  expectHolds(handler, expected, "a new last one");
  handler.ClearSimData();
  expected.clear();
  expectHolds(handler, expected, "cleared");
}

}  // namespace
}  // namespace zolvan::pedestrians
