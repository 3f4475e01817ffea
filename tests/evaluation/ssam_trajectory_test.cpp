/*
 * Runs the corridor with the trajectory file switched on, takes the kernel's vehicles after the
 * start and after each step, and compares them with the binary file read back once the run has
 * stopped. The two are matched by position alone, so the snapshots must visit links, lanes and
 * vehicles in the order of the file's records. The other tests open the file without stepping to
 * check the rounded network box, and cap the size of files to make writes fail.
 */
#include "evaluation/ssam_trajectory.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "simdata/lane_sim_data.h"
#include "tests/evaluation/evaluation_run.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

using testing::EvaluationRun;

// What a vehicle record must hold, taken from the kernel after a step.
struct VehicleSnapshot {
  int32_t number = 0;
  int32_t link = 0;
  uint8_t lane = 0;
  // Narrowed to float like the fields of the file, which is what allows exact comparison instead
  // of a tolerance.
  float frontX = 0, frontY = 0, rearX = 0, rearY = 0;
  float length = 0, width = 0, speed = 0, acceleration = 0;
};

struct StepSnapshot {
  float time = 0;
  std::vector<VehicleSnapshot> vehicles;
};

// Every vehicle on the lanes of `net`, link by link and lane by lane.
StepSnapshot snapshot(const CNetwork& net) {
  StepSnapshot step;
  step.time = static_cast<float>(run::SimulationSecond());
  for (const CLink& link : net.GetLinkManager())
    for (const auto& lane : link.GetLanes())
      for (const kernel::TFahrzeug* e : testing::LaneVehicles(lane->GetSimDataAs<simdata::CLaneSimData>())) {
        const kernel::TSimFahrzeug& r = *e->simVehicle;
        // The front comes from the first segment and the rear from the last, so the pair spans a
        // vehicle of several segments. At least one segment is needed, as front() and back()
        // require an element.
        const auto& front = r.segmentPositions.front().points[3];
        const auto& rear = r.segmentPositions.back().points[4];
        step.vehicles.push_back({e->number, static_cast<int32_t>(link.GetNo()), static_cast<uint8_t>(lane->GetNumber()),
                                 static_cast<float>(front[0]), static_cast<float>(front[1]),
                                 static_cast<float>(rear[0]), static_cast<float>(rear[1]),
                                 static_cast<float>(r.length), static_cast<float>(r.width),
                                 static_cast<float>(r.speed), static_cast<float>(r.acceleration)});
      }
  return step;
}

// Reads the fields of a trajectory file in order, little-endian.
class Reader {
 public:
  explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
  bool AtEnd() const { return at_ >= bytes_.size(); }
  std::size_t Left() const { return bytes_.size() - at_; }
  // Past the end it yields 0xFF, which is none of the record types tested, so a short file fails a
  // check instead of being read out of bounds.
  uint8_t Byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0xFF; }
  uint32_t Word() {
    uint32_t value = 0;
    // Lowest byte first: 01 02 00 00 gives 0x0201, that is 513. Shifting keeps the result
    // independent of the host's own byte order.
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(Byte()) << shift;
    return value;
  }
  int32_t Int() { return static_cast<int32_t>(Word()); }
  float Float() { return std::bit_cast<float>(Word()); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The corridor with the trajectory file on. Its models get their rear
// reference point a body length behind the front, so front and rear differ.
std::unique_ptr<CNetwork> corridorWithTrajectories() {
  auto net = testing::LoadCorridor();
  net->GetEvaluation().ssamWriteFile = true;
  for (CModel2D3D& model : net->GetManager<CModel2D3D>())
    for (CModel2D3DSegment& segment : model.segments) segment.distA = segment.length;
  return net;
}

TEST(SsamTrajectory, CorridorRunReadsBackFieldByField) {
  constexpr int kSteps = 150;  // 15 s: a handful of vehicles on link 1
  EvaluationRun run(corridorWithTrajectories());
  std::vector<StepSnapshot> expected;
  ASSERT_TRUE(run.Start());
  expected.push_back(snapshot(*run.network));
  // Counts from 1 because Start() already accounts for one time-step record: its snapshot and
  // those of 149 Step() calls make the 150 in the size check.
  for (int i = 1; i < kSteps; ++i) {
    ASSERT_TRUE(run.Step());
    expected.push_back(snapshot(*run.network));
  }
  run.Stop();

  const auto files = run.Files(".trj");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "net_001.trj");
  const std::string bytes = testing::ReadBytes(files[0]);
  std::size_t vehicleRecords = 0;
  for (const StepSnapshot& step : expected) vehicleRecords += step.vehicles.size();
  ASSERT_GT(vehicleRecords, 0u) << "vehicles entered the corridor";
  // By the reads below: 6 and 22 bytes of header, 5 for a time step and 42 for a vehicle.
  EXPECT_EQ(bytes.size(), kSsamFormatRecordBytes + kSsamDimensionsRecordBytes +
                              kSteps * kSsamTimeStepRecordBytes + vehicleRecords * kSsamVehicleRecordBytes);

  Reader in(bytes);
  EXPECT_EQ(in.Byte(), 0) << "format record";
  EXPECT_EQ(in.Byte(), 'L');
  EXPECT_EQ(in.Float(), 1.04f);
  EXPECT_EQ(in.Byte(), 1) << "dimensions record";
  EXPECT_EQ(in.Byte(), 1) << "metric";
  EXPECT_EQ(in.Float(), 1.0f);
  // Link 1 (7 m wide) from (0, 0) to (1500, 0), link 2 (3.5 m) to (2010, -1.75):
  // x from -3.5 to 2011.75, y from -3.5 to 3.5, rounded outwards.
  EXPECT_EQ(in.Int(), -4);
  EXPECT_EQ(in.Int(), -4);
  EXPECT_EQ(in.Int(), 2012);
  EXPECT_EQ(in.Int(), 4);

  for (const StepSnapshot& step : expected) {
    SCOPED_TRACE(step.time);
    // Fatal, unlike the field checks: after a wrong record type the reader is out of step with the
    // file, and every later comparison would be noise.
    ASSERT_EQ(in.Byte(), 2) << "time-step record";
    EXPECT_EQ(in.Float(), step.time);
    for (const VehicleSnapshot& v : step.vehicles) {
      SCOPED_TRACE(v.number);
      ASSERT_EQ(in.Byte(), 3) << "vehicle record";
      EXPECT_EQ(in.Int(), v.number);
      EXPECT_EQ(in.Int(), v.link);
      EXPECT_EQ(in.Byte(), v.lane);
      const float frontX = in.Float(), frontY = in.Float(), rearX = in.Float(), rearY = in.Float();
      EXPECT_EQ(frontX, v.frontX);
      EXPECT_EQ(frontY, v.frontY);
      EXPECT_EQ(rearX, v.rearX);
      EXPECT_EQ(rearY, v.rearY);
      const float length = in.Float();
      EXPECT_EQ(length, v.length);
      // Holds only because corridorWithTrajectories() set distA to the segment length. The
      // tolerance absorbs float rounding: near x = 1500 neighbouring floats lie about 0.00012
      // apart.
      EXPECT_NEAR(std::hypot(frontX - rearX, frontY - rearY), length, 1e-3) << "front and rear of one body";
      EXPECT_EQ(in.Float(), v.width);
      EXPECT_EQ(in.Float(), v.speed);
      EXPECT_EQ(in.Float(), v.acceleration);
    }
  }
  EXPECT_TRUE(in.AtEnd());
}

// Opens the file of a network with one link, reads the dimensions record.
std::vector<int32_t> dimensionsOf(std::unique_ptr<CNetwork> net) {
  net->GetEvaluation().ssamWriteFile = true;
  EvaluationRun run(std::move(net));
  // Opened and closed without a simulation step, so the file ends after the dimensions. EXPECT is
  // used because ASSERT cannot return from a function that has a result.
  EXPECT_TRUE(OpenSSAMTrajectoryFile(*run.network, 1));
  CloseSSAMTrajectoryFile();
  Reader in(testing::ReadBytes(run.folder / "net_001.trj"));
  // Skips the format record, then type, unit and scale of the dimensions record (1 + 1 + 4 bytes),
  // which leaves the reader at min x.
  for (std::size_t i = 0; i < kSsamFormatRecordBytes + 6; ++i) in.Byte();
  std::vector<int32_t> box;
  for (int i = 0; i < 4; ++i) box.push_back(in.Int());
  EXPECT_TRUE(in.AtEnd()) << "nothing after the dimensions before the first step";
  return box;
}

TEST(SsamTrajectory, DimensionsRoundTheNetworkOutwards) {
  struct Row {
    const char* why;
    double x0, y0, x1, y1, laneWidth;
    std::vector<int32_t> expected;  // min x, min y, max x, max y
  };
  // Half the lane width goes on in x and y alike, whatever the link's direction. In the second row
  // 0 .. 100 and y = 10 widened by 2 give -2 .. 102 and 8 .. 12, with no further metre for values
  // already whole.
  const Row rows[] = {
      {"x -12.4 .. 1033.2, y 0.0 .. 250.01 (the link widened by half its width)", -11.4, 1.0, 1032.2, 249.01, 2.0,
       {-13, 0, 1034, 251}},
      {"whole metres stay", 0.0, 10.0, 100.0, 10.0, 4.0, {-2, 8, 102, 12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto net = std::make_unique<CNetwork>();
    CLink* link = testing::AddStraightLink(*net, 1, 0.0);
    link->polyline.points = {{row.x0, row.y0, 0.0}, {row.x1, row.y1, 0.0}};
    link->GetLane(1)->width = row.laneWidth;
    EXPECT_EQ(dimensionsOf(std::move(net)), row.expected);
  }
}

// Lets files of the process grow to `bytes` at most while it lives: a write
// beyond fails as on a full disk (EFBIG instead of the signal).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Ignored before the limit is lowered: the default action of SIGXFSZ ends the process, and the
    // test could not see the failed write.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered; with the hard limit untouched, the destructor may raise it
    // again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(SsamTrajectory, FailedWriteIsAnErrorAndLeavesNoTruncatedFile) {
  struct Row {
    const char* why;
    rlim_t limitBytes;
    bool runStarts;
  };
  // 10 bytes are fewer than the 28 of the header. 2000 would hold the header and 150 time-step
  // records (28 + 750), so it is the vehicle records that pass the limit.
  const Row rows[] = {
      {"the header cannot be written: the run does not start", 10, false},
      {"a step meets the full disk: the run goes on without the file", 2000, true},
  };
  constexpr int kSteps = 150;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EvaluationRun run(corridorWithTrajectories());
    ZMessaging::ScopedRecordingWriter messages;
    bool started = false;
    int steps = 0;
    {
      // Covers Stop() too, since closing can still write buffered data. The limit holds for every
      // file of the process, so it ends with this block, before the checks report anything.
      FileSizeLimit limit(row.limitBytes);
      started = run.Start();
      // `steps` counts the start as 1 and grows only after a successful Step(), so an undisturbed
      // run ends at 150; without a start no step is tried.
      for (steps = 1; started && steps < kSteps && run.Step();) ++steps;
      run.Stop();
    }
    EXPECT_EQ(started, row.runStarts);
    if (row.runStarts) {
      EXPECT_EQ(steps, kSteps) << "the run went on to its end";
    }
    const std::vector<std::wstring> errors = messages->Texts(ZMessaging::MessagePriority::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"net_001.trj"), std::wstring::npos) << "the error names the file";
    std::vector<std::string> left;
    // Searched as a part of the name, so that a leftover with something added before or after it
    // is found as well.
    for (const auto& entry : std::filesystem::directory_iterator(run.folder))
      if (entry.path().filename().string().find("net_001.trj") != std::string::npos)
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << "no incomplete trajectory file is left: " << (left.empty() ? "" : left[0]);
  }
}

}  // namespace
}  // namespace zolvan::evaluation
