/*
 * Checks how trips from demand matrices become volumes per origin zone, time window and vehicle
 * type. The handler first reads the network's matrices and is then asked for any window; a stored
 * interval contributes the share of it that the window covers. The trips are split by the relative
 * flows of the matrix's vehicle composition. VolumeNetwork supplies zones, types and compositions,
 * and the tests write the matrix files they need.
 */
#include "assignment/matrix_volumes.h"

#include "platform/msgbus/recording_writer.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

TEST(ZoneVolumeStorage, OverlapFactor) {
  // The factor is the overlap divided by the length of the stored interval, not of the window:
  // 6300 to 9000 covers 900 of its 3600 s, hence 0.25.
  const ZoneVolumeStorage storage(3600, 7200);
  struct Row {
    const char* why;
    uint32_t from, to;
    bool overlaps;
    double factor;
  };
  const Row rows[] = {
      {"a window over half the interval", 3600, 5400, true, 0.5},
      {"a window over the whole interval", 0, 10800, true, 1.0},
      {"the interval itself", 3600, 7200, true, 1.0},
      {"a window reaching into its end", 6300, 9000, true, 0.25},
      {"touching its start", 0, 3600, false, 0.0},
      {"touching its end", 7200, 9000, false, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    double factor = -1.0;
    ASSERT_EQ(storage.GetOverlapFactor(row.from, row.to, factor), row.overlaps);
    // Without an overlap the factor is not checked, so callers should go by the return value.
    if (row.overlaps) {
      EXPECT_EQ(factor, row.factor);
    }
  }
}

// Zones 10 and 20; composition 7 holds type 100 (relative flow 1) and
// type 200 (relative flow 3); composition 8 holds type 100 with flow 0.
struct VolumeNetwork {
  VolumeNetwork() {
    // This creates composition 7, which is fetched below to add the second type, so it has to come
    // first.
    testing::AddMatrixZonesAndComposition(net, {10, 20});
    auto type = net.GetVehicleTypeManager().New(200);
    // The pointer is taken before the move into the manager and is used afterwards for both
    // compositions.
    CVehicleType* second = type.get();
    net.GetVehicleTypeManager().Insert(std::move(type));
    net.GetManager<CVehicleComposition>().Get(testing::kMatrixComposition).AddRelFlow(second, nullptr, 3.0);
    auto zero = net.GetManager<CVehicleComposition>().New(8);
    zero->AddRelFlow(&net.GetVehicleTypeManager().Get(testing::kMatrixVehicleType), nullptr, 0.0);
    zero->AddRelFlow(second, nullptr, 0.0);
    net.GetManager<CVehicleComposition>().Insert(std::move(zero));
  }
  testing::TempFolder folder;
  CNetwork net;
};

TEST(MatrixVolumes, ZonesIntervalsAndVehicleTypes) {
  VolumeNetwork n;
  // Two matrices for 7:00-8:00 add up; one for 8:00-9:00 stays apart.
  testing::AddMatrixDemand(n.net, 1, n.folder.Write("a.fma", "7 8\n1\n2\n10 20\n0 30\n0 0\n"));
  // The number after the times is a factor, so the 5 trips here count as 10 and make 40 with the
  // 30 of the first file.
  testing::AddMatrixDemand(n.net, 2, n.folder.Write("b.fma", "7 8\n2\n2\n10 20\n5 0\n0 0\n"));
  testing::AddMatrixDemand(n.net, 3, n.folder.Write("c.fma", "8 9\n1\n2\n10 20\n0 8\n0 0\n"));
  ZMessaging::ScopedRecordingWriter messages;
  MatrixVolumeHandler handler(n.net);
  ASSERT_TRUE(handler.ReadMatrixVolumes());
  EXPECT_TRUE(messages->Texts(ZMessaging::MessagePriority::Warning).empty());

  VehicleTypeVolumes volumes;
  handler.GetVehTypeVolumes(10, 25200, 28800, volumes);
  EXPECT_EQ(volumes, (VehicleTypeVolumes{{100, 10.0}, {200, 30.0}})) << "40 trips split 1:3";
  // The window from 7:30 to 8:30 takes half of 40 and half of 8, which is 20 + 4 = 24 trips; split
  // 1:3 they give 6 and 18.
  handler.GetVehTypeVolumes(10, 27000, 30600, volumes);
  EXPECT_EQ(volumes, (VehicleTypeVolumes{{100, 6.0}, {200, 18.0}})) << "half of each interval";
  EXPECT_DOUBLE_EQ(handler.GetZoneVolume(10, 0, 86400), 48.0);
  EXPECT_DOUBLE_EQ(handler.GetZoneVolume(10, 32400, 36000), 0.0) << "touching the end gives nothing";
  EXPECT_DOUBLE_EQ(handler.GetZoneVolume(20, 0, 86400), 0.0) << "a zone without trips";
  // `volumes` still holds the previous result, so the empty map shows that the call replaces it.
  handler.GetVehTypeVolumes(20, 0, 86400, volumes);
  EXPECT_TRUE(volumes.empty());
}

TEST(MatrixVolumes, WarningsAndFailures) {
  VolumeNetwork n;
  const std::string empty = n.folder.Write("empty.fma", "7 8\n1\n2\n10 20\n0 0\n0 0\n");
  const std::string zeroFlows = n.folder.Write("zero.fma", "7 8\n1\n2\n10 20\n0 4\n0 0\n");
  testing::AddMatrixDemand(n.net, 1, empty);
  CDynAssignDemand& withZeroFlows = testing::AddMatrixDemand(n.net, 2, zeroFlows);
  withZeroFlows.vehComp.Set(&n.net.GetManager<CVehicleComposition>().Get(8));
  MatrixVolumeHandler handler(n.net);
  {
    // The recording ends with this block, so the failing read further down is outside it.
    ZMessaging::ScopedRecordingWriter messages;
    ASSERT_TRUE(handler.ReadMatrixVolumes());
    const std::vector<std::wstring> expected = {
        L"Matrix " + ZUtils::Utf8ToWide(empty) + L": all values in file are zero.",
        L"Matrix " + ZUtils::Utf8ToWide(zeroFlows) + L" traffic composition 8: all relative volumes are zero.",
    };
    EXPECT_EQ(messages->Texts(ZMessaging::MessagePriority::Warning), expected);
  }
  VehicleTypeVolumes volumes;
  // With relative flows that add up to 0 there is no ratio to split by. Both types then get all 4
  // trips, so the types together show 8 for 4 trips.
  handler.GetVehTypeVolumes(10, 0, 86400, volumes);
  EXPECT_EQ(volumes, (VehicleTypeVolumes{{100, 4.0}, {200, 4.0}})) << "every type gets the full volume";

  // The new demand names a file that was not written, and the same handler then fails its second
  // read.
  testing::AddMatrixDemand(n.net, 3, (n.folder.Path() / "missing.fma").string());
  EXPECT_FALSE(handler.ReadMatrixVolumes());
}

}  // namespace
}  // namespace zolvan::assignment
