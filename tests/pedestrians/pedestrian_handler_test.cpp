// The handler's lists of pedestrians: whatever order pedestrians come in
// and go in, the list by number, the in-order list, the count and the
// look-up by number agree, and the place of one deleted is neither seen
// nor lost when its number comes back before the next look. The step's
// erasing finds the pedestrians set to be removed without a walk over
// everybody, and deletes them as that walk did.

#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/network.h"
#include "simdata/network_sim_data_handler.h"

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

// Hears the deletions, in the order they come.
class DeletionsHeard : public CPedestrianListenerBase {
 public:
  using CPedestrianListenerBase::CPedestrianListenerBase;
  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override { numbers.push_back(pedestrian.GetNumber()); }
  std::vector<uint32_t> numbers;
};

TEST(PedestrianHandler, ErasingDeletesThoseStillSetToBeRemovedInTheOrderOfTheirNumbers) {
  CNetwork network;
  simdata::CNetworkSimDataHandlerImpl registry(network);
  network.SetNetworkSimDataHandler(&registry);
  CreatePedestrianReplayHandlers(registry);
  CPedestrianSimDataHandlerImpl& handler = *GetPedestrianHandler(network);
  DeletionsHeard heard(network);
  const BasicPedData data;
  for (uint32_t number = 1; number <= 8; ++number) ASSERT_NE(handler.CreateReplayedPedestrian(number, data), nullptr);
  auto flag = [&](uint32_t number, bool remove) { handler.Find(number)->SetRemovalFlag(remove); };

  flag(7, true);
  flag(2, true);
  flag(2, true);   // twice: deleted once
  flag(5, true);
  flag(5, false);  // taken back: stays
  flag(4, true);
  handler.DeletePedestrian(*handler.Find(4));  // gone by other means first
  flag(6, true);
  flag(6, false);
  flag(6, true);  // set again after being taken back
  DoErasePedestrians(network);
  EXPECT_EQ(heard.numbers, (std::vector<uint32_t>{2, 6, 7}));
  expectHolds(handler, {1, 3, 5, 8}, "after the first erasing");

  // Nothing noted: nothing goes; what is set later goes at the next erasing.
  heard.numbers.clear();
  DoErasePedestrians(network);
  EXPECT_TRUE(heard.numbers.empty());
  flag(8, true);
  flag(1, true);
  DoErasePedestrians(network);
  EXPECT_EQ(heard.numbers, (std::vector<uint32_t>{1, 8}));
  expectHolds(handler, {3, 5}, "after the second erasing");
  network.ClearNetworkSimDataHandler();
}

}  // namespace
}  // namespace zolvan::pedestrians
