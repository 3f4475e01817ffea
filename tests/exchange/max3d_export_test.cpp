/*
 * Writes small networks with the 3D export and compares the whole file text, so the order of
 * sections, the separators and the number of decimals are all pinned down. Each test fills the
 * fixture's network, and write() exports it into a temporary folder and reads it back. The last
 * test covers a file that cannot be opened.
 */
#include "exchange/max3d_export.h"

#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/exchange/exchange_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::exchange {
namespace {

class Export3D : public ::testing::Test {
 protected:
  // The single lane of 4 m puts the two sides 2 m from the centre line, which the expected
  // coordinates rely on. The returned reference lets a test change the link after it was inserted.
  CLink& link(uint32_t number, const std::string& name, std::vector<CWorldPoint> points) {
    auto l = net_.GetLinkManager().New(number);
    l->name = name;
    l->polyline.points = std::move(points);
    l->AddLane(4.0);
    CLink& raw = *l;
    net_.GetLinkManager().Insert(std::move(l));
    return raw;
  }
  std::string write() {
    const std::string path = (folder_.Path() / "net.txt").string();
    C3dsMaxExportWriter writer(ZUtils::Utf8ToWide(path));
    writer.WriteNetwork(net_);
    // The writer is closed before the file is read, so that buffered text has reached it.
    EXPECT_EQ(writer.Close(), 0);
    return testing::ReadWholeFile(path);
  }
  CNetwork net_;
  testing::TempFolder folder_;
};

TEST_F(Export3D, WithoutLinksOrPedestrians) {
  // Both sections appear even when empty, each with its start and end line.
  EXPECT_EQ(write(), "[0.00000,0.00000,0.0]\nLinks\nEndLinks\nPedestrianAreas\nEndPedestrianAreas\n");
}

// A link of n points gives 2n points: along its right side, back along its
// left; "g" between links, after every pedestrian record; a record without
// a name has its number alone.
TEST_F(Export3D, RecordsAndSeparators) {
  link(1, "Main", {CWorldPoint(0, 0, 1), CWorldPoint(10, 0, 1)});
  // At the bend the sides move 2 m along the diagonal, 2 / sqrt(2) = 1.41421 in x and in y: (10,
  // 10) gives (11.41421, 8.58579) on the right and (8.58579, 11.41421) on the left. With isPedArea
  // set, the link is written in both sections.
  link(2, "", {CWorldPoint(0, 10), CWorldPoint(10, 10), CWorldPoint(10, 20)}).isPedArea = true;
  auto level = net_.GetManager<CLevel>().New(1);
  level->zCoord = 3.0;
  net_.GetManager<CLevel>().Insert(std::move(level));
  auto area = net_.GetManager<CPedestrianArea>().New(5);
  area->points = {CWorldPoint(0, 0), CWorldPoint(1, 0), CWorldPoint(1, 1)};
  area->level.Set(&net_.GetManager<CLevel>().Get(1));
  // The offset adds to the height of the level: 3.0 + 0.5 = 3.5 for every point of the area.
  area->zOffset = 0.5;
  net_.GetManager<CPedestrianArea>().Insert(std::move(area));
  auto obstacle = net_.GetManager<CPedestrianObstacle>().New(6);
  obstacle->name = "Pillar";
  obstacle->points = {CWorldPoint(0, 0), CWorldPoint(1, 0), CWorldPoint(1, 1)};
  net_.GetManager<CPedestrianObstacle>().Insert(std::move(obstacle));
  auto ramp = net_.GetManager<CPedestrianRamp>().New(7);
  // The ramp runs from the origin to x = 10, and its width of 2 gives y = -1 and 1. Only the
  // destination has a level, so the height goes from 0 to 3.
  ramp->destX = 10.0;
  ramp->width = 2.0;
  ramp->destLevel.Set(&net_.GetManager<CLevel>().Get(1));
  net_.GetManager<CPedestrianRamp>().Insert(std::move(ramp));
  const std::string text = write();
  // Pedestrian records are grouped by kind, areas, ramps, obstacles and then links, not by order
  // of insertion: the ramp was inserted after the obstacle but is written before it.
  EXPECT_EQ(text,
            "[0.00000,0.00000,0.0]\n"
            "Links\n"
            "\"1:Main\",[0.00000,-2.00000,1.00000],[10.00000,-2.00000,1.00000],[10.00000,2.00000,1.00000],"
            "[0.00000,2.00000,1.00000]\n"
            "g\n" +
                std::string("\"2\",[0.00000,8.00000,0.00000],[11.41421,8.58579,0.00000],[12.00000,20.00000,0.00000],"
                            "[8.00000,20.00000,0.00000],[8.58579,11.41421,0.00000],[0.00000,12.00000,0.00000]\n") +
                "EndLinks\n"
                "PedestrianAreas\n"
                "\"5\",[0.00000,0.00000,3.50000],[1.00000,0.00000,3.50000],[1.00000,1.00000,3.50000]\n"
                "g\n"
                "\"7\",[0.00000,-1.00000,0.00000],[10.00000,-1.00000,3.00000],[10.00000,1.00000,3.00000],"
                "[0.00000,1.00000,0.00000]\n"
                "g\n"
                "\"6:Pillar\",[0.00000,0.00000,0.00000],[1.00000,0.00000,0.00000],[1.00000,1.00000,0.00000]\n"
                "g\n"
                "\"2\",[0.00000,8.00000,0.00000],[11.41421,8.58579,0.00000],[12.00000,20.00000,0.00000],"
                "[8.00000,20.00000,0.00000],[8.58579,11.41421,0.00000],[0.00000,12.00000,0.00000]\n"
                "g\n"
                "EndPedestrianAreas\n");
}

TEST_F(Export3D, FileThatCannotBeWritten) {
  testing::MessageCapture messages;
  // The folder "no" does not exist, so opening fails. Writing and closing must still be possible
  // afterwards, and Close still returns 0, so the message is the only sign of the failure seen
  // here.
  C3dsMaxExportWriter writer(ZUtils::Utf8ToWide((folder_.Path() / "no" / "net.txt").string()));
  writer.WriteNetwork(net_);
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_TRUE(messages.Has(L"Error opening file"));
}

}  // namespace
}  // namespace zolvan::exchange
