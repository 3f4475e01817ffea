/*
 * Exercises the link table by adding directed node pairs, numbering them, and reading back
 * numbers, order, stored data and neighbours; link naming is checked separately. Numbers and
 * sorted order are read only after NumberLinks, which rearranges the entries.
 */
#include "exchange/zolvan2mervo_links.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/link.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zolvan::exchange {
namespace {

using Pair = std::pair<uint32_t, uint32_t>;

// Both results follow the table's order after numbering, not the order of adding, so the number at
// an index belongs to the sorted pair at that index.
std::vector<uint32_t> numbersOf(const std::vector<Pair>& pairs, std::vector<Pair>* sorted = nullptr) {
  CMervoLinks links;
  for (const auto& [from, to] : pairs) links.AddLink(from, to, nullptr);
  links.NumberLinks();
  std::vector<uint32_t> numbers;
  for (const CMervoLinks::LinkEntry& e : links.GetEntries()) {
    numbers.push_back(e.number);
    if (sorted) sorted->emplace_back(e.fromNode, e.toNode);
  }
  return numbers;
}

// Both directions of a node pair share a number, pairs are numbered in the
// order of (smaller node, larger node, from node).
TEST(MervoLinks, NumbersPairsWithTheirReverse) {
  struct Row {
    const char* why;
    std::vector<Pair> added;
    std::vector<uint32_t> numbers;
  };
  // In the worked example (2,3) sorts first and gets 1, (3,7) and (7,3) share 2, and (3,9) gets 3.
  const Row rows[] = {
      {"worked example", {{7, 3}, {3, 7}, {3, 9}, {2, 3}}, {1, 2, 2, 3}},
      {"empty table", {}, {}},
      {"one one-way pair", {{5, 1}}, {1}},
      {"two two-way pairs", {{1, 2}, {2, 1}, {1, 3}, {3, 1}}, {1, 1, 2, 2}},
      {"one-way then two-way", {{1, 2}, {2, 3}, {3, 2}}, {1, 2, 2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(numbersOf(r.added), r.numbers);
  }
  std::vector<Pair> sorted;
  numbersOf({{7, 3}, {3, 7}, {3, 9}, {2, 3}}, &sorted);
  EXPECT_EQ(sorted, (std::vector<Pair>{{2, 3}, {3, 7}, {7, 3}, {3, 9}}));
}

TEST(MervoLinks, RefusesASecondEntryAndAnswersLookups) {
  CMervoLinks links;
  int first = 1;
  int second = 2;
  EXPECT_TRUE(links.AddLink(4, 6, &first));
  EXPECT_FALSE(links.AddLink(4, 6, &second));
  EXPECT_EQ(links.GetEntries().size(), 1u);
  // The refused second entry must not replace the data pointer of the first.
  EXPECT_EQ(links.GetData(4, 6), &first);
  EXPECT_EQ(links.GetData(6, 4), nullptr);
  links.NumberLinks();
  EXPECT_EQ(links.GetNumber(4, 6), 1u);
  // The reverse direction was never added, so it answers 0, although numbering would give both
  // directions the same number.
  EXPECT_EQ(links.GetNumber(6, 4), 0u);
}

TEST(MervoLinks, NeighboursInTheOrderOfTheNumberedTable) {
  CMervoLinks links;
  for (const auto& [from, to] : std::vector<Pair>{{7, 3}, {3, 7}, {3, 9}, {2, 3}}) links.AddLink(from, to, nullptr);
  links.NumberLinks();
  // Node 7 is linked with 3 in both directions but appears once, and 2 counts although its link
  // only leads into 3.
  EXPECT_EQ(links.GetNeighbourNodes(3), (std::vector<uint32_t>{2, 7, 9}));
  EXPECT_TRUE(links.GetNeighbourNodes(8).empty());
}

TEST(MervoLinks, LinkNames) {
  // Translations are shared state, and the names expected below hold only with none loaded.
  Translator::ClearTranslations();
  CLink named;
  named.no = 12;
  named.name = "Main";
  EXPECT_EQ(MakeMervoLinkName(named), L"Main (12)");
  CLink connector;
  connector.no = 40;
  connector.isConn = true;
  EXPECT_EQ(MakeMervoLinkName(connector), L"ZOLVAN Verbindungsstrecke 40");
  CLink link;
  link.no = 3;
  EXPECT_EQ(MakeMervoLinkName(link), L"ZOLVAN Strecke 3");
}

}  // namespace
}  // namespace zolvan::exchange
