/*
 * Checks iterators over network objects: a walk through buckets of linked nodes, an iterator that
 * has no objects, and a walk over links that stops where a filter agrees. The first two are
 * wrapped in CVoidRangeIteratorImpl and used through CVoidRangeIterator, which returns untyped
 * pointers. Nodes and paths are locals of the tests, reached through raw pointers. A last test
 * looks up records by number.
 */
#include "core/net_object_iterator.h"
#include "core/signal_group_lookup.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Path {
  int id;
  bool active = true;
  bool IsActive() const { return active; }
};
using Node = CPathTableNode<Path>;
using PathIterator = CPathsOnStartObjectIterator<Path>;

// Starts where the iterator stands and leaves it past the end, so a second walk needs a Reset()
// first. The cast holds only for iterators over Path.
std::vector<int> walk(CVoidRangeIterator& it) {
  std::vector<int> ids;
  for (; it.IsValid(); it.Advance()) ids.push_back(static_cast<Path*>(it.Current())->id);
  return ids;
}

// Reset() comes before the wrapping, so the returned walk already stands on its first path if
// there is one.
std::unique_ptr<CVoidRangeIterator> makePathWalk(const std::vector<Node*>& buckets) {
  PathIterator paths(buckets.data(), buckets.size());
  paths.Reset();
  return std::make_unique<CVoidRangeIteratorImpl<PathIterator>>(paths);
}

TEST(PathsOnStartObjectIterator, WalksNonEmptyBucketsInOrder) {
  Path p1{1}, p2{2}, p3{3};
  // n2 links to n3, so a bucket that holds n2 yields 2 and then 3, while n1 is a chain of its own.
  Node n3{&p3, nullptr}, n2{&p2, &n3}, n1{&p1, nullptr};
  struct Row {
    const char* why;
    std::vector<Node*> buckets;
    std::vector<int> ids;
  };
  const Row rows[] = {
      {"no buckets", {}, {}},
      {"buckets without nodes", {nullptr, nullptr, nullptr}, {}},
      {"empty buckets before, between and after", {nullptr, &n1, nullptr, &n2, nullptr}, {1, 2, 3}},
      {"one chain in the last bucket", {nullptr, &n2}, {2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto it = makePathWalk(r.buckets);
    EXPECT_EQ(walk(*it), r.ids);
    EXPECT_FALSE(it->IsValid());
    it->Advance();  // past the end stays invalid
    EXPECT_FALSE(it->IsValid());
    it->Reset();
    EXPECT_EQ(walk(*it), r.ids);
  }
}

TEST(PathsOnStartObjectIterator, CloneContinuesIndependently) {
  // Path 2 is inactive but still visited: the iterator reports activity through IsCurrentActive()
  // and leaves skipping to the caller.
  Path p1{1}, p2{2, false}, p3{3};
  Node n3{&p3, nullptr}, n2{&p2, nullptr}, n1{&p1, nullptr};
  std::vector<Node*> buckets{&n1, nullptr, &n2, &n3};
  auto it = makePathWalk(buckets);
  it->Advance();
  // Cloned while standing on path 2. Running the original to its end must not move the clone, so
  // both yield 2 and 3.
  auto clone = it->Clone();
  EXPECT_FALSE(clone->IsCurrentActive());  // path 2
  EXPECT_EQ(walk(*it), (std::vector<int>{2, 3}));
  EXPECT_EQ(walk(*clone), (std::vector<int>{2, 3}));
}

TEST(EmptyIterator, IsNeverValidAndRefusesObjectAccess) {
  CVoidRangeIteratorImpl<CEmptyIterator<Path>> empty{CEmptyIterator<Path>()};
  empty.Reset();
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.Clone()->IsValid());
  struct Row {
    const char* why;
    void (*call)(CVoidRangeIterator&);
    // The three refused calls share one source name, and this number tells which of them threw.
    uint32_t line;
  };
  const Row rows[] = {
      {"Current", [](CVoidRangeIterator& i) { i.Current(); }, 15},
      {"Advance", [](CVoidRangeIterator& i) { i.Advance(); }, 13},
      {"IsCurrentActive", [](CVoidRangeIterator& i) { i.IsCurrentActive(); }, 14},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    try {
      r.call(empty);
      ADD_FAILURE() << "no exception";
    } catch (const COrvaneCriticalException& e) {
      EXPECT_EQ(e.GetSource(), "EmptyIterator");
      EXPECT_EQ(e.GetLine(), r.line);
    }
  }
}

class NamePrefixFilter : public CObjectFilter<CLink> {
 public:
  // Starting rfind at 0 allows a match at the first character only, so a p further on does not
  // count.
  bool Accepts(const CLink& link) const override { return link.name.rfind("p", 0) == 0; }
};

TEST(FilteredObjectIterator, StopsOnlyOnAcceptedObjects) {
  CNetwork net;
  auto& links = net.GetLinkManager();
  const char* names[] = {"road", "p1", "road", "road", "p2", "road"};
  for (const char* name : names) {
    auto link = links.New();
    link->name = name;
    links.Insert(std::move(link));
  }
  std::vector<uint32_t> seen;
  // Links are numbered from 1 in the order of creation, so p1 is link 2 and p2 is link 5.
  for (CFilteredObjectIterator<CLink> it(links, std::make_unique<NamePrefixFilter>()); it.IsValid(); ++it)
    seen.push_back(it.Current()->GetNo());
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 5}));

  std::vector<uint32_t> all;
  for (CObjectIterator<CLink> it(links); it.IsValid(); ++it) all.push_back((*it).GetNo());
  EXPECT_EQ(all.size(), 6u);
}

TEST(FindSignalGroupRecord, FindsByNumberOrNull) {
  int group3 = 3, group7 = 7;
  CKeyRelationContainer<int, uint32_t> groups;
  groups.Set(3, &group3);
  groups.Set(7, &group7);
  // The result is the stored pointer itself, hence the comparison of addresses; an unknown number
  // and an empty container both give null.
  EXPECT_EQ(FindSignalGroupRecord(groups, 7u), &group7);
  EXPECT_EQ(FindSignalGroupRecord(groups, 5u), nullptr);
  EXPECT_EQ(FindSignalGroupRecord(CKeyRelationContainer<int, uint32_t>(), 3u), nullptr);
}

}  // namespace
