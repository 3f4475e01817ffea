/*
 * Checks a holder that owns a pointer and gets rid of it through a deleter function passed at
 * construction. The test deleter notes each pointer in a shared list before deleting it, so the
 * tests can tell when it ran, in which order and for what.
 */
#include "core/deleter_holder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using zolvan::core::DeleterHolder;

struct Listener {
  int id;
};

// The entries point to deleted objects, so compare them as addresses and do not dereference them.
// The fixture empties the list before each test.
std::vector<const Listener*> deleterCalls;

// Deletes what it gets and hands back null, as the listener deleter does.
Listener* deleteListener(Listener* listener) {
  deleterCalls.push_back(listener);
  delete listener;
  return nullptr;
}

class DeleterHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { deleterCalls.clear(); }
};

TEST_F(DeleterHolderTest, ReleaseCallsTheDeleterEvenForNull) {
  DeleterHolder<Listener> holder(&deleteListener);
  holder.Release();
  EXPECT_EQ(deleterCalls, (std::vector<const Listener*>{nullptr}));
  EXPECT_EQ(holder.Get(), nullptr);
}

TEST_F(DeleterHolderTest, SettingIntoNullSkipsTheDeleterAndReplacingUsesIt) {
  auto* first = new Listener{1};
  auto* second = new Listener{2};
  {
    DeleterHolder<Listener> holder(&deleteListener);
    holder.Set(first);
    EXPECT_TRUE(deleterCalls.empty());
    holder.Set(second);
    EXPECT_EQ(deleterCalls, (std::vector<const Listener*>{first}));
    EXPECT_EQ(holder.Get(), second);
  }
  EXPECT_EQ(deleterCalls, (std::vector<const Listener*>{first, second})) << "destruction releases";
}

TEST_F(DeleterHolderTest, OwnerWhoseConstructionFailsStillReleases) {
  struct Owner {
    DeleterHolder<Listener> listener{&deleteListener};
    Owner() {
      listener.Set(new Listener{3});
      // The destructor of Owner does not run when its constructor throws, but that of the finished
      // member listener does.
      throw std::runtime_error("construction failed");
    }
  };
  EXPECT_THROW(Owner(), std::runtime_error);
  ASSERT_EQ(deleterCalls.size(), 1u);
  EXPECT_NE(deleterCalls[0], nullptr);
}

}  // namespace
