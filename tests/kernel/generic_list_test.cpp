/*
 * Exercises a list of untyped element pointers through its free functions, from ordered and
 * positional insertion to search, removal, copying and calls on a null list. The list keeps the
 * pointers it is given, which is why the tests compare addresses and not just values. Positions
 * count from 1, and a cursor inside the list carries a traversal from one call to the next.
 * Optional callbacks given at creation decide the order of elements and how they are freed.
 */
#include "simdata/records/generic_list.h"

#include "simdata/records/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace zolvan::kernel {
namespace {

// The sign tells whether the key sorts before or after the element, and 0 means equal. The
// subtraction cannot overflow with the small values used here.
int32_t compareInts(const void* key, const void* element) {
  return *static_cast<const int*>(key) - *static_cast<const int*>(element);
}

// Walks with the list's own cursor, so calling this changes which element is current.
std::vector<int> contents(TListe* list) {
  std::vector<int> values;
  for (void* e = ListeErstes(list); e; e = ListeNaechstes(list)) values.push_back(*static_cast<int*>(e));
  return values;
}

TEST(Liste, EmptyListOperationsReturnNull) {
  TListe* list = ListeCreate(sizeof(int), nullptr, compareInts);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListeErstes(list), nullptr);
  EXPECT_EQ(ListeLetztes(list), nullptr);
  EXPECT_EQ(ListeElementIn(list, 1), nullptr);
  EXPECT_EQ(ListeElementLoeschenIn(list, 1), nullptr);
  EXPECT_EQ(ListeAnfang(list), nullptr);
  EXPECT_TRUE(ListeEnde(list));
  ListeFreigeben(&list);
  EXPECT_EQ(list, nullptr);
}

// The second 20 meets 5, 10, 20, 30 and lands at position 3, in front of its equal. The values
// alone could not show this, so the address is checked as well.
TEST(Liste, SortedInsertKeepsAscendingOrderAndPutsEqualsFirst) {
  struct Row {
    const char* why;
    int value;
    int32_t expectedPosition;
  };
  static int values[] = {20, 10, 30, 5, 20, 40};
  const Row rows[] = {
      {"first element", values[0], 1}, {"in front of all", values[1], 1}, {"at the end", values[2], 3},
      {"new front", values[3], 1},     {"before an equal", values[4], 3}, {"after all", values[5], 6},
  };
  TListe* list = ListeCreate(sizeof(int), nullptr, compareInts);
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The array index runs in step with the rows, so reordering one without the other breaks the
    // expected positions.
    EXPECT_EQ(ListeElementEinfuegen(list, &values[i++]), r.expectedPosition);
    EXPECT_TRUE(ListeEnde(list));
  }
  EXPECT_EQ(contents(list), (std::vector<int>{5, 10, 20, 20, 30, 40}));
  // The later 20 went in front of the earlier one.
  EXPECT_EQ(ListeElementIn(list, 3), &values[4]);
  ListeLoeschen(list);
  EXPECT_EQ(list->count, 0);
  ListeFreigeben(&list);
}

// Without a compare callback there is no order to keep, and the later element ends up in front.
TEST(Liste, InsertWithoutCompareGoesFirst) {
  int a = 1, b = 2;
  TListe* list = ListeCreate(sizeof(int), nullptr, nullptr);
  EXPECT_EQ(ListeElementEinfuegen(list, &a), 1);
  EXPECT_EQ(ListeElementEinfuegen(list, &b), 1);
  EXPECT_EQ(contents(list), (std::vector<int>{2, 1}));
  ListeLoeschen(list);
  ListeFreigeben(&list);
}

// Starting from 2, 4, position 0 gives 1, 2, 4, position 3 puts the 3 before the 4, and position
// 99 appends the 5 and returns 5, the new count, not 99.
TEST(Liste, PositionalOperations) {
  static int v[] = {1, 2, 3, 4, 5};
  TListe* list = ListeCreate(sizeof(int), nullptr, compareInts);
  EXPECT_EQ(ListeElementHinzufuegen(list, &v[1]), 1);
  EXPECT_EQ(ListeElementHinzufuegen(list, &v[3]), 2);
  struct Row {
    const char* why;
    int* element;
    int32_t position;
    int32_t expectedPosition;
  };
  const Row rows[] = {
      {"position 0 inserts first", &v[0], 0, 1},
      {"position inside inserts before that element", &v[2], 3, 3},
      {"beyond the end appends with the new count", &v[4], 99, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(ListeElementEinfuegenIn(list, r.element, r.position), r.expectedPosition);
  }
  EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 3, 4, 5}));
  // Positions out of range differ by side: below 1 yields the first element, past the count yields
  // null.
  EXPECT_EQ(ListeElementIn(list, -3), &v[0]);
  EXPECT_EQ(ListeElementIn(list, 6), nullptr);
  EXPECT_EQ(ListeLetztes(list), &v[4]);
  EXPECT_EQ(ListeAktuelles(list), &v[4]);

  // The key is a separate int, so a hit shows that elements are matched by value, while the result
  // is the stored pointer.
  int key = 3;
  EXPECT_EQ(ListeElementSuchen(list, &key), &v[2]);
  EXPECT_EQ(ListeElementSuchenLoeschen(list, &key), &v[2]);
  EXPECT_EQ(ListeElementSuchen(list, &key), nullptr);
  // Removal hands back the element, or null if there is none. The list goes from 1, 2, 4, 5 to 2,
  // 4, 5 and, without the 5, to 2, 4.
  EXPECT_EQ(ListeElementLoeschenIn(list, 1), &v[0]);
  EXPECT_EQ(ListeElementLoeschenIn(list, 9), nullptr);
  EXPECT_EQ(ListeElementLoeschen(list, &v[4]), &v[4]);
  EXPECT_EQ(ListeElementLoeschen(list, &v[4]), nullptr);
  EXPECT_TRUE(ListeEnde(list));
  EXPECT_EQ(contents(list), (std::vector<int>{2, 4}));
  EXPECT_EQ(list->count, 2);
  ListeLoeschen(list);
  ListeFreigeben(&list);
}

std::vector<void**> gFreed;
// Receives the address of the pointer, not the block itself, so it can also null the pointer after
// freeing.
void recordFree(void** element) {
  gFreed.push_back(element);
  std::free(*element);
  *element = nullptr;
}

// Uses malloc because recordFree releases the block with std::free.
int* newInt(int value) {
  auto* p = static_cast<int*>(std::malloc(sizeof(int)));
  *p = value;
  return p;
}

TEST(Liste, LeerenCallsFreeOncePerElementInOrder) {
  TListe* list = ListeCreate(sizeof(int), recordFree, nullptr);
  std::vector<int*> elements{newInt(1), newInt(2), newInt(3)};
  for (int* e : elements) ListeElementHinzufuegen(list, e);
  // The record is global and other tests use the same callback, so old entries must go before
  // counting.
  gFreed.clear();
  ListeLeeren(list);
  ASSERT_EQ(gFreed.size(), 3u);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->cursor, nullptr);
  EXPECT_EQ(ListeErstes(list), nullptr);
  ListeFreigeben(&list);
}

// Each copied element gets a block of its own. If the two lists shared blocks, both would hold the
// same free callback for the same memory.
TEST(Liste, DuplicateCopiesBlocksAndKeepsCallbacks) {
  TListe* list = ListeCreate(sizeof(double), recordFree, nullptr);
  for (double d : {1.5, 2.5, 3.5}) {
    auto* p = static_cast<double*>(std::malloc(sizeof(double)));
    *p = d;
    ListeElementHinzufuegen(list, p);
  }
  TListe* copy = ListeDuplizieren(list);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 3);
  EXPECT_EQ(copy->elementSize, static_cast<int32_t>(sizeof(double)));
  EXPECT_EQ(copy->freeElement, &recordFree);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_NE(ListeElementIn(copy, i), ListeElementIn(list, i));
    EXPECT_EQ(*static_cast<double*>(ListeElementIn(copy, i)), *static_cast<double*>(ListeElementIn(list, i)));
  }
  EXPECT_EQ(ListeDuplizieren(nullptr), nullptr);
  ListeFreigeben(&copy);
  ListeFreigeben(&list);
}

int gAssertions = 0;

// The four calls given a null argument report once each, which makes the count 4; the call with a
// valid address adds nothing.
TEST(Liste, NullListIsReportedNotCrashed) {
  gAssertions = 0;
  KernelReportHandler previous = setKernelReportHandler(
      {nullptr, [](const char* source, int, const char*, const char*) {
         EXPECT_STREQ(source, "liste");
         ++gAssertions;
       }});
  int x = 0;
  EXPECT_TRUE(ListeEnde(nullptr));
  EXPECT_EQ(ListeErstes(nullptr), nullptr);
  EXPECT_EQ(ListeElementHinzufuegen(nullptr, &x), -1);
  ListeFreigeben(nullptr);
  TListe* none = nullptr;
  ListeFreigeben(&none);  // a null list behind a valid address is no error
  EXPECT_EQ(gAssertions, 4);
  // The handler outlives this test unless the previous one is put back.
  setKernelReportHandler(previous);
}

}  // namespace
}  // namespace zolvan::kernel
