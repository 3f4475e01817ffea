/*
 * Checks time intervals in seconds: how they compare, how they are created and freed, and how a
 * sorted list holds them. The list relies on the comparison both for its order and for its search,
 * so the tolerance applies there too.
 */
#include "demand/matrix_time_interval.h"

#include "simdata/records/generic_list.h"
#include "platform/zutils/post_assert.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zolvan::assignment {
namespace {

TEST(ZeitIntervall, ComparisonOrdersByStartThenEndWithTolerance) {
  struct Case {
    const char* name;
    TZeitIntervall a;
    TZeitIntervall b;
    int expected;
  };
  // The tolerance applies only if both ends are close: 0.005 and 0.009 apart is equal. If one end
  // differs, the exact start decides first, so 0 comes before 0.005 although its interval ends
  // later.
  const Case cases[] = {
      {"ends within 0.01 s are equal", {0, 3600}, {0.005, 3600.009}, 0},
      {"later start comes second although it ends earlier", {0, 3600}, {0.005, 1800}, -1},
      {"same start, shorter first", {0, 1800}, {0, 3600}, -1},
      {"same start, longer second", {0, 3600}, {0, 1800}, 1},
      {"earlier start first", {3600, 7200}, {0, 3600}, 1},
      {"0.01 s apart is not equal", {0, 3600}, {0, 3600.01}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZeitIntervalleComp(&c.a, &c.b), c.expected);
  }
}

TEST(ZeitIntervall, NewFreeAndMissingElement) {
  TZeitIntervall* interval = ZeitIntervallNeu(3600, 7200);
  ASSERT_NE(interval, nullptr);
  EXPECT_EQ(interval->from, 3600);
  EXPECT_EQ(interval->to, 7200);
  ZeitIntervallFrei(interval);
  EXPECT_EQ(interval, nullptr);
  ZeitIntervallFrei(interval);  // none: nothing happens

  const std::uint64_t before = ZUtils::GetAssertReportCount();
  const TZeitIntervall other{0, 1};
  // A missing element compares as equal and posts one report.
  EXPECT_EQ(ZeitIntervalleComp(nullptr, &other), 0);
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 1);
}

TEST(ZeitIntervall, TheListKeepsIntervalsInOrderAndFreesThem) {
  kernel::TListe* list = ZeitIntervallListeNeu();
  ASSERT_NE(list, nullptr);
  // Inserted in nearly reverse order, so the sorted result must come from the list.
  for (auto [from, to] : {std::pair{3600.0, 7200.0}, {0.0, 3600.0}, {0.0, 1800.0}}) {
    kernel::ListeElementEinfuegen(list, ZeitIntervallNeu(from, to));
  }
  std::vector<std::pair<double, double>> order;
  for (auto* i = static_cast<TZeitIntervall*>(kernel::ListeErstes(list)); i != nullptr;
       i = static_cast<TZeitIntervall*>(kernel::ListeNaechstes(list))) {
    order.emplace_back(i->from, i->to);
  }
  EXPECT_EQ(order, (std::vector<std::pair<double, double>>{{0, 1800}, {0, 3600}, {3600, 7200}}));
  // The search finds 0 to 3600 because both ends are within 0.01 s.
  const TZeitIntervall almost{0.004, 3600.003};
  auto* found = static_cast<TZeitIntervall*>(kernel::ListeElementSuchen(list, &almost));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->to, 3600);
  // The intervals belong to the list by now and go with it; the pointer is set to null.
  kernel::ListeFreigeben(&list);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace zolvan::assignment
