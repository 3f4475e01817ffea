/*
 * Checks the run-time record of a vehicle door and the door area that takes such records over. The
 * first test changes passenger counts, choice bounds and alighting on one record; the second looks
 * at the link between area and record, the width and the outline.
 */
#include "simdata/pt_door_sim_data.h"

#include "platform/netmodel/door.h"

#include <gtest/gtest.h>

#include <memory>

namespace zolvan::simdata {
namespace {

// Stand-ins for the pedestrian model's records: only their addresses count.
const auto* kPlatform = reinterpret_cast<const CPedestrianArea*>(0x10);
const auto* kZoneA = reinterpret_cast<const pedestrians::CPTInternalArea*>(0x20);
const auto* kZoneB = reinterpret_cast<const pedestrians::CPTInternalArea*>(0x30);

TEST(PTDoorSimData, CountsChoiceBoundsAndAlighting) {
  PTDoorSimData door(kZoneA, kZoneB, nullptr, kPlatform, true, true);
  EXPECT_EQ(door.GetPlatformEdge(), kPlatform);
  EXPECT_EQ(door.GetEntryArea(), kZoneA);
  EXPECT_EQ(door.GetFrontQueueingArea(), kZoneB);
  EXPECT_EQ(door.GetRearQueueingArea(), nullptr);
  EXPECT_TRUE(door.IsIdle());
  // Either counter alone keeps the door busy: it is idle only when nobody is left to alight and
  // nobody stands in the door.
  door.SetPassengersToAlight(3);
  EXPECT_FALSE(door.IsIdle());
  door.SetPassengersToAlight(0);
  door.SetPassengersInDoor(1);
  EXPECT_FALSE(door.IsIdle());
  door.SetPassengersInDoor(0);
  EXPECT_TRUE(door.IsIdle());

  EXPECT_FALSE(door.HasChoiceBound(4));
  door.SetChoiceBound(4, 0.5);
  door.SetChoiceBound(4, 0.75);
  EXPECT_DOUBLE_EQ(door.GetChoiceBound(4), 0.75) << "a second bound for a key replaces the first";

  EXPECT_TRUE(door.IsReleased());
  // Ending the alighting takes back the release, while boarding stays allowed.
  door.DisableAlighting();
  EXPECT_FALSE(door.IsReleased());
  EXPECT_TRUE(door.IsBoardingAllowed());
}

TEST(PTDoorArea, TakesTheRecordsItIsGivenAndAddsThePartnersWidth) {
  CDoor front;
  front.width = 1.2;
  CDoor partner;
  partner.width = 0.8;
  auto right = std::make_unique<PTDoorSimData>(kZoneA, nullptr, nullptr, kPlatform, true, false);
  // The area becomes the owner of the record, so its address is kept for the comparisons below.
  PTDoorSimData* rightRaw = right.get();
  const PTDoorArea area({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 5, &front, &partner, nullptr, std::move(right), 1.5);
  EXPECT_EQ(area.GetFirstDoor(), nullptr) << "no record for the left-hand side";
  EXPECT_EQ(area.GetSecondDoor(), rightRaw);
  EXPECT_EQ(rightRaw->GetDoorArea(), &area);
  EXPECT_DOUBLE_EQ(area.GetWidth(), 2.0);
  EXPECT_TRUE(area.Contains({1.0, 0.5}));
  EXPECT_FALSE(area.Contains({3.0, 0.5}));

  // Without an outline the width is still 1.2, so it comes from the doors: 1.2 + 0.8 = 2.0 above,
  // and the front door alone here.
  const PTDoorArea single({}, 6, &front, nullptr, nullptr, nullptr, 0.0);
  EXPECT_DOUBLE_EQ(single.GetWidth(), 1.2);
}

}  // namespace
}  // namespace zolvan::simdata
