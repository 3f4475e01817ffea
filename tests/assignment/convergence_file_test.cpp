/*
 * Checks the convergence tables, which sort the differences between old and new counts and values
 * of edges and paths into classes and write one row per evaluation interval. The class functions
 * are tested on their own first, then the table heads, then the tables on a small graph. Written()
 * hands a writer a temporary file and returns its text, so layouts are compared character by
 * character. A GermanTexts object is in scope where German output is compared.
 */
#include "assignment/convergence_file.h"

#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/simulation.h"
#include "tests/assignment/path_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace zolvan::assignment {
namespace {

TEST(ConvergenceClassesTest, DifferencesFallIntoTheirClasses) {
  struct Case {
    const char* name;
    uint32_t difference;
    std::size_t volumeClass;  // 0-based
  };
  // An upper bound belongs to its class: 2 is still in class 0, 3 opens class 1, and 500 is the
  // end of class 7, so 501 falls into the open class 8.
  for (const Case& c : std::vector<Case>{{"unchanged", 0, 0}, {"one", 1, 0}, {"two", 2, 0}, {"three", 3, 1},
                                         {"exactly 500", 500, 7}, {"above 500", 501, 8}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VolumeClassOf(c.difference), c.volumeClass);
  }
  struct TtCase {
    const char* name;
    double percent;
    int travelTimeClass;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity lies above 200 and lands in the open class 11. NaN compares false with every bound,
  // so it needs an answer of its own, -1 for no class.
  for (const TtCase& c : std::vector<TtCase>{{"unchanged", 0.0, 0},
                                             {"exactly 10 %", 10.0, 0},
                                             {"10.5 %", 10.5, 1},
                                             {"exactly 200 %", 200.0, 10},
                                             {"250 %", 250.0, 11},
                                             {"from 0 to something", inf, 11},
                                             {"0 to 0", std::nan(""), -1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TravelTimeClassOf(c.percent), c.travelTimeClass);
  }
}

// std::rewind also makes the switch from writing to reading legal on one stream. The byte is held
// as an int so that EOF differs from a byte of value 255. std::fclose deletes the temporary file.
std::string Written(const std::function<void(std::FILE*)>& write) {
  std::FILE* file = std::tmpfile();
  write(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

TEST(ConvergenceFileTest, ClassHeadsHaveOneBoundFewerInTheirSecondLine) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // The ~ marks the open upper end of the last class: above 500 here, above 200% in the travel
  // time head.
  EXPECT_EQ(Written(write_vol_header),
            "   VonZeit;    BisZeit; Belastungsdifferenz; \n"
            "(Klasse von)         ;;     0;      2;      5;     10;     25;     50;    100;    250;    500; \n"
            "(Klasse bis)         ;;     2;      5;     10;     25;     50;    100;    250;    500;      ~;\n");
  EXPECT_EQ(Written(write_tt_header),
            "   VonZeit;    BisZeit; Reisezeitdifferenz; \n"
            "(Klasse von)         ;;     0%;     10%;     20%;     30%;     40%;     50%;     60%;     70%;     80%;     "
            "90%;    100%;    200%; \n"
            "(Klasse bis)         ;;    10%;     20%;     30%;     40%;     50%;     60%;     70%;     80%;     90%;    "
            "100%;    200%;       ~;\n");
}

// Three evaluation intervals of 600 s; edge 1 (100 m) keeps its count and
// changes its value by 10 % then 10.5 %, edge 2 (5 m, below the length
// threshold) gains 3 vehicles in the first interval.
class ConvergenceTablesTest : public zolvan::testing::PathFixture {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    net.GetSimulation().simPeriod = 1800;
    net.GetDynamicAssignment().evalInt = 600;
    e1 = edge(1, 2, 100.0);
    e2 = edge(2, 3, 5.0);
    // The order is old value, new value, old count, new count; three records match 1800 s / 600 s.
    for (TLink* e : {e1, e2}) e->intervalRecords.assign(3, TEdgeIntervalRecord{10.0, 10.0, 4, 4});
    e1->intervalRecords[0].newValue = 11.0;
    e1->intervalRecords[1].newValue = 11.05;
    e1->intervalRecords[2] = {0.0, 0.0, 4, 4};
    e2->intervalRecords[0].newCount = 7;
  }
  ConvergenceData Data() { return ConvergenceData{net, graph, pathSets(), 10.0}; }

  TLink* e1 = nullptr;
  TLink* e2 = nullptr;
};

TEST_F(ConvergenceTablesTest, EachRowCountsItsOwnInterval) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // In the first row edge 1 is unchanged at 4 and edge 2 goes from 4 to 7, a difference of 3 in
  // the second class; afterwards both are unchanged.
  EXPECT_EQ(Written([&](std::FILE* f) { write_vol_edges_convergence(f, Data()); }),
            "Kanten:\n"
            "       0.0;      600.0;     1;      1;      0;      0;      0;      0;      0;      0;      0; \n"
            "     600.0;     1200.0;     2;      0;      0;      0;      0;      0;      0;      0;      0; \n"
            "    1200.0;     1800.0;     2;      0;      0;      0;      0;      0;      0;      0;      0; \n");
  const std::string tt = Written([&](std::FILE* f) { write_tt_edges_convergence(f, Data()); });
  // The caption and its line feed take 8 characters, so the search from 8 ends at the first row.
  EXPECT_EQ(tt.substr(0, tt.find('\n', 8) + 1),
            "Kanten:\n       0.0;      600.0;      1;       0;       0;       0;       0;       0;       0;       0;"
            "       0;       0;       0;       0; \n")
      << "edge 2 is too short; exactly 10 % is class 1";
  EXPECT_NE(tt.find("     600.0;     1200.0;      0;       1;"), std::string::npos) << tt;
  EXPECT_NE(tt.find("    1200.0;     1800.0;      0;       0;"), std::string::npos) << "0 to 0 counts nowhere";
}

TEST_F(ConvergenceTablesTest, PathTablesCountLotPathsAndTheGapOfNoVehicleIsLeftEmpty) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  TWeg* p = add({e1, e2});
  p->intervals.assign(3, TWegIntervall{});
  // The volume differs by 600, which is above 500, so the path is counted in the last column.
  p->intervals[0].volume = 600.0;
  const std::string volumes = Written([&](std::FILE* f) { write_vol_paths_convergence(f, Data()); });
  EXPECT_NE(volumes.find("Wege:\n       0.0;      600.0;     0;      0;      0;      0;      0;      0;      0;      0;      1; \n"),
            std::string::npos)
      << volumes;
  // A path adds up its edges, the short edge 2 included: old 10 + 10, new 11 + 10.
  const std::string times = Written([&](std::FILE* f) { write_tt_paths_convergence(f, Data()); });
  EXPECT_NE(times.find("       0.0;      600.0;      1;"), std::string::npos) << "20 -> 21 is 5 %: " << times;
  const std::string gap = Written([&](std::FILE* f) { write_dualitygap_paths_convergence(f, Data()); });
  EXPECT_EQ(gap.substr(0, gap.find('\n') + 1), "   VonZeit;    BisZeit; Duality gap;\n");
  EXPECT_EQ(gap.find("nan"), std::string::npos) << gap;
  EXPECT_NE(gap.find("       0.0;      600.0;            ;\n"), std::string::npos)
      << "no vehicle counted: no gap, the field at its width: " << gap;
}

TEST_F(ConvergenceTablesTest, NoFileAskedForWritesNothingAndSucceeds) {
  net.GetEvaluation().convergenceWriteFile = false;
  EXPECT_TRUE(write_convergence_evaluation(net, graph, pathSets(), 1));
  EXPECT_TRUE(Written([&](std::FILE*) { write_vol_header(nullptr); }).empty());
  EXPECT_FALSE(reports_.empty()) << "a writer given no file is an internal error";
}

}  // namespace
}  // namespace zolvan::assignment
