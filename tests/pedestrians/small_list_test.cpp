// The short lists a pedestrian record keeps in place (its path, its route
// locations, the objects under it): whatever is inserted, erased, assigned,
// copied or moved, a list holds what a vector holds after the same
// operations, on either side of its held-in-place size, and a copy or a
// move leaves the source as a vector's would; the set of objects holds what
// an ordered set holds, in the same order.

#include "pedestrians/net_object_set.h"
#include "pedestrians/small_list.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace zolvan::pedestrians {
namespace {

using List = SmallList<uint32_t, 3>;

std::vector<uint32_t> valuesOf(const List& list) { return {list.begin(), list.end()}; }

TEST(SmallList, AgreesWithAVectorOverRandomOperations) {
  std::mt19937 random(7);
  List list;
  std::vector<uint32_t> expected;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const std::size_t size = expected.size();
    const auto at = size ? static_cast<std::ptrdiff_t>(random() % (size + 1)) : 0;
    const uint32_t value = random() % 1000;
    switch (random() % 7) {
      case 0:
        list.push_back(value);
        expected.push_back(value);
        break;
      case 1:
        EXPECT_EQ(*list.insert(list.begin() + at, value), value);
        expected.insert(expected.begin() + at, value);
        break;
      case 2: {
        const std::vector<uint32_t> more(random() % 6, value);
        list.insert(list.begin() + at, more.begin(), more.end());
        expected.insert(expected.begin() + at, more.begin(), more.end());
        break;
      }
      case 3:
        if (size) {
          const auto place = static_cast<std::ptrdiff_t>(random() % size);
          const auto rest = list.erase(list.begin() + place);
          expected.erase(expected.begin() + place);
          EXPECT_EQ(rest - list.begin(), place);
        }
        break;
      case 4:
        if (size) {
          const auto from = static_cast<std::ptrdiff_t>(random() % size);
          const auto to = from + static_cast<std::ptrdiff_t>(random() % (size - static_cast<std::size_t>(from) + 1));
          list.erase(list.begin() + from, list.begin() + to);
          expected.erase(expected.begin() + from, expected.begin() + to);
        }
        break;
      case 5: {
        // Shrinks more often than it grows, so that the list comes back
        // under its held-in-place size after having been on the heap.
        const std::vector<uint32_t> fresh(random() % 5, value);
        list.assign(fresh.begin(), fresh.end());
        expected = fresh;
        break;
      }
      case 6:
        if (size) {
          // A value of the list itself, inserted where it may move.
          list.insert(list.begin(), list.back());
          expected.insert(expected.begin(), expected.back());
        }
        break;
    }
    ASSERT_EQ(valuesOf(list), expected);
    ASSERT_EQ(list.size(), expected.size());
    ASSERT_EQ(list.empty(), expected.empty());
    ASSERT_GE(list.capacity(), list.size());
    if (!expected.empty()) {
      EXPECT_EQ(list.front(), expected.front());
      EXPECT_EQ(list.back(), expected.back());
    }
  }
}

TEST(SmallList, CopiesAndMovesHeldInPlaceAndOnTheHeap) {
  struct Row {
    const char* why;
    std::vector<uint32_t> values;
  };
  const Row rows[] = {
      {"empty", {}},
      {"held in place, full", {1, 2, 3}},
      {"on the heap", {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    List source;
    source.assign(row.values.begin(), row.values.end());

    List copy(source);
    EXPECT_EQ(valuesOf(copy), row.values);
    EXPECT_EQ(valuesOf(source), row.values) << "a copy leaves its source";
    if (!row.values.empty()) {
      copy[0] = 99;
      EXPECT_EQ(source[0], row.values[0]) << "a copy shares no storage with its source";
    }

    List assigned;
    assigned.assign(rows[2].values.begin(), rows[2].values.end());
    assigned = source;
    EXPECT_EQ(valuesOf(assigned), row.values) << "assigning over a list on the heap";

    List moved(std::move(copy));
    copy.push_back(5);  // a moved-from list is empty and usable
    EXPECT_EQ(valuesOf(copy), std::vector<uint32_t>{5});
    if (!row.values.empty()) {
      EXPECT_EQ(moved[0], 99u);
    }

    List target;
    target.assign(rows[2].values.begin(), rows[2].values.end());
    target = std::move(assigned);
    EXPECT_EQ(valuesOf(target), row.values) << "moving over a list on the heap frees nothing still in use";
    EXPECT_TRUE(assigned.empty());
    List& same = target;
    target = std::move(same);
    EXPECT_EQ(valuesOf(target), row.values) << "moving a list onto itself keeps it";
  }
}

TEST(NetObjectSet, AgreesWithAnOrderedSetOverRandomInsertsAndErases) {
  // Areas and ramps with numbers that repeat across the two types: the
  // order is by type, then by number.
  std::vector<std::unique_ptr<CKeyedNetObject>> objects;
  for (uint32_t no : {4u, 1u, 3u, 2u}) {
    objects.push_back(std::make_unique<CPedestrianArea>());
    objects.back()->no = no;
    objects.push_back(std::make_unique<CPedestrianRamp>());
    objects.back()->no = no;
  }
  std::mt19937 random(11);
  NetObjectSet set;
  std::set<CNetObjectRef> expected;
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    const CNetObjectRef object(objects[random() % objects.size()].get());
    if (random() % 3 != 0) {
      const auto [at, added] = set.insert(object);
      EXPECT_EQ(added, expected.insert(object).second);
      EXPECT_EQ(at->GetObject(), object.GetObject());
    } else {
      EXPECT_EQ(set.erase(object), expected.erase(object));
    }
    ASSERT_TRUE(std::equal(set.begin(), set.end(), expected.begin(), expected.end()));
    EXPECT_EQ(set.contains(object), expected.count(object) == 1);
    const NetObjectSet copy = set;
    EXPECT_EQ(copy, set);
  }
  const NetObjectSet listed{CNetObjectRef(objects[2].get()), CNetObjectRef(objects[0].get()),
                            CNetObjectRef(objects[2].get())};
  EXPECT_EQ(listed.size(), 2u) << "a list of objects keeps each once";
  EXPECT_TRUE(listed.begin()[0] < listed.begin()[1]);
}

}  // namespace
}  // namespace zolvan::pedestrians
