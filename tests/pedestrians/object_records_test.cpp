// A listener's records of pedestrians on objects: each pedestrian's chain
// through the pool stays whole whichever record goes (first, middle, last),
// a place given back is reused with a fresh value, and the counts and the
// walk over every record see exactly the records that are open.

#include "pedestrians/pedestrian_listener.h"
#include "platform/netmodel/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zolvan::pedestrians {
namespace {

struct Value {
  double sum = 0.0;
  uint32_t samples = 0;
};
using Records = CPedestrianObjectRecords<const int*, Value>;

std::unique_ptr<CPedestrianSimData> walker(CNetwork& network, uint32_t number) {
  BasicPedData data;
  return std::make_unique<CPedestrianSimData>(network, number, data);
}

// Every record's (key, sum), sorted.
std::vector<std::pair<const int*, double>> everything(Records& records) {
  std::vector<std::pair<const int*, double>> all;
  records.ForEach([&](const int* key, Value& value) { all.emplace_back(key, value.sum); });
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<const int*> keysOf(Records& records, const CPedestrianSimData& pedestrian) {
  std::vector<const int*> keys;
  records.ForEachOf(pedestrian, [&](const int* key, Value&) { keys.push_back(key); });
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(PedestrianObjectRecords, ChainsStayWholeWhicheverRecordIsErased) {
  const int objects[4] = {};
  const int* a = &objects[0];
  const int* b = &objects[1];
  const int* c = &objects[2];
  const int* d = &objects[3];
  // Which of a pedestrian's three records goes: the first made, the middle,
  // the last (the chain's tail, middle and head).
  for (const int* gone : {a, b, c}) {
    SCOPED_TRACE(gone - a);
    CNetwork network;
    auto one = walker(network, 1);
    auto two = walker(network, 2);
    Records records(network);
    for (const int* key : {a, b, c}) records.GetOrCreate(*one, key).sum = 1.0 + (key - a);
    records.GetOrCreate(*two, a).sum = 10.0;
    EXPECT_EQ(&records.GetOrCreate(*one, b), records.Find(*one, b)) << "a second GetOrCreate finds the record";
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(records.PedestrianCount(), 2u);

    records.Erase(*one, gone);
    records.Erase(*one, d);  // not there: nothing happens
    EXPECT_EQ(records.Find(*one, gone), nullptr);
    std::map<const int*, double> left;
    for (const int* key : {a, b, c})
      if (key != gone) {
        ASSERT_NE(records.Find(*one, key), nullptr);
        EXPECT_EQ(records.Find(*one, key)->sum, 1.0 + (key - a));
        left[key] = 1.0 + (key - a);
      }
    std::vector<const int*> keys;
    for (const auto& [key, sum] : left) keys.push_back(key);
    EXPECT_EQ(keysOf(records, *one), keys);
    ASSERT_NE(records.Find(*two, a), nullptr);
    EXPECT_EQ(records.Find(*two, a)->sum, 10.0) << "the other pedestrian's record with the same key stays";
    EXPECT_EQ(records.size(), 3u);

    // The place given back is taken again, with a fresh value.
    Value& fresh = records.GetOrCreate(*two, d);
    EXPECT_EQ(fresh.sum, 0.0);
    EXPECT_EQ(fresh.samples, 0u);
    fresh.sum = 20.0;
    std::vector<std::pair<const int*, double>> expected;
    for (const auto& [key, sum] : left) expected.emplace_back(key, sum);
    expected.emplace_back(a, 10.0);
    expected.emplace_back(d, 20.0);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(everything(records), expected);
  }
}

TEST(PedestrianObjectRecords, LastRecordOrEraseAllLeavesThePedestrianWithout) {
  const int objects[3] = {};
  CNetwork network;
  auto one = walker(network, 1);
  auto two = walker(network, 2);
  Records records(network);
  records.GetOrCreate(*one, &objects[0]);
  records.GetOrCreate(*one, &objects[1]);
  records.GetOrCreate(*two, &objects[2]);
  records.Erase(*two, &objects[2]);
  EXPECT_EQ(records.PedestrianCount(), 1u);
  EXPECT_TRUE(keysOf(records, *two).empty());

  records.EraseAll(*one);
  records.EraseAll(*one);  // twice: nothing more
  EXPECT_EQ(records.size(), 0u);
  EXPECT_EQ(records.PedestrianCount(), 0u);
  EXPECT_EQ(records.Find(*one, &objects[0]), nullptr);
  EXPECT_TRUE(everything(records).empty());

  // Both start again from nothing.
  records.GetOrCreate(*one, &objects[1]).sum = 3.0;
  records.GetOrCreate(*two, &objects[1]).sum = 4.0;
  EXPECT_EQ(records.Find(*one, &objects[1])->sum, 3.0);
  EXPECT_EQ(records.Find(*two, &objects[1])->sum, 4.0);
  EXPECT_EQ(records.PedestrianCount(), 2u);
}

// More records than one chunk of the pool: addresses stay put while more
// are added, and every record is found again.
TEST(PedestrianObjectRecords, RecordsStayPutAcrossChunks) {
  std::vector<int> objects(700);
  CNetwork network;
  auto one = walker(network, 1);
  auto two = walker(network, 2);
  Records records(network);
  std::vector<Value*> addresses;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    Value& value = records.GetOrCreate(i % 2 ? *two : *one, &objects[i]);
    value.sum = static_cast<double>(i);
    addresses.push_back(&value);
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(records.Find(i % 2 ? *two : *one, &objects[i]), addresses[i]);
    EXPECT_EQ(addresses[i]->sum, static_cast<double>(i));
  }
  EXPECT_EQ(records.Find(*two, &objects[0]), nullptr);
  EXPECT_EQ(records.size(), objects.size());
}

}  // namespace
}  // namespace zolvan::pedestrians
