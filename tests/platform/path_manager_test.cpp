#include "platform/netmodel/path_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A new path object takes the first key not in use, also after keys were
// removed below, between or above the others.
TEST(PathManager, NewObjectsTakeTheFirstFreeKey) {
  CPathManagerBase manager;
  EXPECT_EQ(manager.GetNextKey(), 1u);
  for (uint32_t expected = 1; expected <= 6; ++expected) EXPECT_EQ(manager.Insert(), expected);
  EXPECT_EQ(manager.GetNextKey(), 7u);

  manager.Remove(4);
  manager.Remove(2);
  manager.Remove(99);  // unknown: nothing
  EXPECT_EQ(manager.Size(), 4u);
  EXPECT_EQ(manager.GetNextKey(), 2u);
  EXPECT_EQ(manager.Insert(), 2u);
  EXPECT_EQ(manager.Insert(), 4u) << "the next hole";
  EXPECT_EQ(manager.Insert(), 7u) << "past the run of used keys";

  manager.Remove(7);
  manager.Remove(1);
  EXPECT_EQ(manager.Insert(), 1u);
  EXPECT_EQ(manager.Insert(), 7u);
  EXPECT_FALSE(manager.Contains(8));

  manager.Clear();
  EXPECT_EQ(manager.Size(), 0u);
  EXPECT_EQ(manager.Insert(), 1u);
}

}  // namespace
