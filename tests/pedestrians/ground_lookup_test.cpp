// The step's short cuts against what they stand in for, on every
// pedestrian after every step of the two-level example (stairs, an
// escalator, measurement sections overlapping its areas, so that
// pedestrians stand on one, two or three objects at once and step off one
// while staying on another): the geometry handler's check whether a
// pedestrian stands on exactly a given set of objects against the look-up
// itself (also where it answers for the pedestrian's own objects from what
// it remembered of the step before), and the choice of who moves beside others against the record's
// own level and model instance.

#include "pedestrians/geometry_handler.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/section.h"
#include "tests/common/matrix_files.h"
#include "tests/common/network_file_run.h"
#include "tests/common/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;
using pedestrians::NetObjectSet;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";
constexpr int32_t kPeriodS = 120;

TEST(GroundLookup, StandingOnExactlyAgreesWithTheLookUp) {
  int lookups = 0;
  int withSeveral = 0;
  int remembered = 0;
  RunNetworkFile(kExample, 1, kPeriodS, nullptr, [&](CNetwork& network) {
    const pedestrians::CPedestrianGeometrySimDataHandlerImpl* geometry = pedestrians::GetGeometryHandler(network);
    ASSERT_NE(geometry, nullptr);
    std::vector<CNetObjectRef> others;
    for (CPedestrianArea& area : network.GetManager<CPedestrianArea>()) others.emplace_back(&area);
    for (CSection& section : network.GetManager<CSection>()) others.emplace_back(&section);
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
      NetObjectSet found;
      geometry->DetermineNetObjectsAtPedestrianPosition(*p, found);
      // Its own objects, where a memo of the step before may answer.
      const CPedestrianSimData::SameObjectsMemo& memo = p->GetSameObjectsMemo();
      const CWorldPoint& at = p->GetPosition();
      if (memo.cell >= 0 && memo.cell == geometry->GetGroundIndex().CellOf(at.x, at.y) &&
          memo.level == p->GetCurrentLevel()) {
        ++remembered;
        // Objects that change in the same cell are looked up again.
        const NetObjectSet own = p->GetNetObjects();
        for (const CNetObjectRef& other : others)
          if (!own.count(other)) {
            NetObjectSet more = own;
            more.insert(other);
            p->AssignNetObjects(more);
            EXPECT_FALSE(geometry->StandsOnExactly(*p, p->GetNetObjects())) << "pedestrian " << number;
            p->AssignNetObjects(own);
            break;
          }
      }
      if (!p->GetNetObjects().empty()) {
        SCOPED_TRACE("pedestrian " + std::to_string(number) + ": its own objects");
        EXPECT_EQ(geometry->StandsOnExactly(*p, p->GetNetObjects()), p->GetNetObjects() == found);
      }
      if (found.empty()) continue;
      ++lookups;
      withSeveral += found.size() > 1 ? 1 : 0;
      // Sets near the one found: it, each of it less one object, each of it
      // plus one object of the network it does not hold (in every place of
      // the sorted set), and each with one object swapped for another.
      struct Row {
        std::string why;
        NetObjectSet objects;
        bool exactly;
      };
      std::vector<Row> rows{{"the objects found", found, true}};
      for (const CNetObjectRef& o : found) {
        NetObjectSet fewer = found;
        fewer.erase(o);
        if (!fewer.empty()) rows.push_back({"one object fewer", fewer, false});
        for (const CNetObjectRef& other : others)
          if (!found.count(other)) {
            NetObjectSet swapped = fewer;
            swapped.insert(other);
            rows.push_back({"one object swapped for another", swapped, false});
          }
      }
      for (const CNetObjectRef& other : others)
        if (!found.count(other)) {
          NetObjectSet more = found;
          more.insert(other);
          rows.push_back({"one object more", more, false});
        }
      if (!p->GetNetObjects().empty())
        rows.push_back({"the objects it stood on before the step", p->GetNetObjects(), p->GetNetObjects() == found});
      for (const Row& row : rows) {
        SCOPED_TRACE("pedestrian " + std::to_string(number) + ": " + row.why);
        EXPECT_EQ(geometry->StandsOnExactly(*p, row.objects), row.exactly);
      }
    }
  });
  // The example must have shown what the check is for.
  EXPECT_GT(lookups, 1000);
  EXPECT_GT(withSeveral, 100);
  EXPECT_GT(remembered, 1000);
}

// The step's quick choice of who moves beside others reads the level and
// the model instance off the current route vertex itself; it must answer
// what the record's own accessors answer, on the stairs, the escalator and
// beside the ramp ends of the example too.
TEST(GroundLookup, TheChoiceOfWhoMovesBesideOthersAgreesWithTheRecord) {
  int beside = 0;
  int alone = 0;
  RunNetworkFile(kExample, 1, kPeriodS, nullptr, [&](CNetwork& network) {
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
      const bool moves = !p->HasPTState() && !p->HasEscalator() && p->GetNeighbourInstances().empty() &&
                         p->GetCurrentLevel() && p->GetCurrentModel();
      SCOPED_TRACE("pedestrian " + std::to_string(number));
      EXPECT_EQ(p->ModelIfMovesAlongsideOthers(), moves ? p->GetCurrentModel() : nullptr);
      ++(moves ? beside : alone);
    }
  });
  EXPECT_GT(beside, 1000);
  EXPECT_GT(alone, 10);
}

// A measurement section counts under a pedestrian only where the
// evaluations keep a record of it: a section of a measurement area while
// the section evaluation is on. Sections of no area, and every section
// with the evaluation off, are never among a pedestrian's objects (the
// example's pedestrians cross all three sections within a minute).
TEST(GroundLookup, SectionsCountOnlyWhereTheEvaluationsKeepARecord) {
  constexpr int32_t kShortPeriodS = 60;
  struct Row {
    const char* why;
    const char* pattern;      // in the example's file
    const char* replacement;  // what it becomes
    std::set<uint32_t> sections;
  };
  const Row rows[] = {
      {"every section in an area", "", "", {1, 2, 3}},
      {"the gallery's section in no area", "<areaMeasurement no=\"4\" name=\"Gallery\" sections=\"3\"/>", "",
       {1, 2}},
      {"the section evaluation off", "sectionActive=\"true\"", "sectionActive=\"false\"", {}},
  };
  const std::string example = ReadTextFile(kExample);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TempFolder folder;
    std::string text = example;
    if (*row.pattern) {
      const std::size_t at = text.find(row.pattern);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::string(row.pattern).size(), row.replacement);
    }
    const std::string file = folder.Write("pedestrians.inpx", text);
    std::set<uint32_t> found;
    RunNetworkFile(file, 1, kShortPeriodS, nullptr, [&](CNetwork& network) {
      for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians())
        for (const CNetObjectRef& object : p->GetNetObjects())
          if (const CSection* section = object.Get<CSection>()) found.insert(section->GetNo());
    });
    EXPECT_EQ(found, row.sections);
  }
}

}  // namespace
}  // namespace zolvan::testing
