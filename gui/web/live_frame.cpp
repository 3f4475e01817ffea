/*
 * Packs the state of a simulation, test run or replay into one binary frame and can unpack such a
 * frame again. Build picks the source, gathers vehicles, pedestrians and signal heads, sizes the
 * buffer, then writes the header and the records in sequence; DecodeFrame reads the same fields in
 * the same sequence, so the two must be changed together. Vehicle positions come from cached link
 * courses, which are rebuilt when a link's points change. The builder keeps that cache, the origin
 * and the replay's speed measurement from one frame to the next.
 */
#include "gui/web/live_frame.h"

#include "app/status_line.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "signalcontrol/cycle_time.h"
#include "simdata/lane_sim_data.h"
#include "simdata/signal_head_sim_data.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zolvan::gui::web {
namespace {

static_assert(std::endian::native == std::endian::little, "frames are written in the machine's byte order");

constexpr char kMagic[4] = {'Z', 'L', 'F', '1'};
constexpr double kMsToKmh = 3.6;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr std::chrono::seconds kSpeedPeriod{1};  // of a replay's speed measurement

// Copies the bytes because a field need not lie at an address aligned for its type. Callers name T
// explicitly, since it fixes the field's width in the frame.
template <typename T>
void put(char*& at, T value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

template <typename T>
T get(const char*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

struct Point {
  double x, y;
};

}  // namespace

void LiveFrameBuilder::SetOrigin(double x, double y) {
  originX_ = x;
  originY_ = y;
}

// Courses are cached per link and refilled when the stamp of its points differs. For the points
// (0,0), (3,4), (3,10) `along` becomes 0, 5, 11.
const LiveFrameBuilder::Course& LiveFrameBuilder::course(const CLink& link) {
  Course& c = courses_[&link];
  const CPolyLinePoints& points = link.GetPolyLineSegmentList().points;
  // A new entry has stamp 0, which the points might also have; the check for emptiness makes sure
  // it is filled.
  if (c.stamp == points.Stamp() && !c.x.empty()) return c;
  c.stamp = points.Stamp();
  c.x.clear();
  c.y.clear();
  c.along.clear();
  double along = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) along += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    c.x.push_back(points[i].x);
    c.y.push_back(points[i].y);
    c.along.push_back(along);
  }
  // pointAt reads the first point without a check, so a course must have at least one.
  if (c.x.empty()) {
    c.x.push_back(0.0);
    c.y.push_back(0.0);
    c.along.push_back(0.0);
  }
  return c;
}

// Build calls this for each frame, replay or not: a frame without a replay ends the measurement,
// so the next replay starts afresh. Going from second 10 to 25 in 1.5 s of wall time gives 10,
// which is then repeated until the next period ends.
double LiveFrameBuilder::replaySpeed(bool replaying, double second) {
  const auto now = std::chrono::steady_clock::now();
  if (!replaying) {
    replayMeasured_ = false;
    return -1.0;
  }
  if (!replayMeasured_) {
    replayMeasured_ = true;
    replayFrom_ = now;
    replayFromSecond_ = second;
    replaySpeed_ = -1.0;
    return replaySpeed_;
  }
  const std::chrono::duration<double> elapsed = now - replayFrom_;
  if (elapsed > kSpeedPeriod) {
    // A reverse replay runs at the same speed backwards.
    replaySpeed_ = std::abs(second - replayFromSecond_) / elapsed.count();
    replayFrom_ = now;
    replayFromSecond_ = second;
  }
  return replaySpeed_;
}

namespace {

// The point at distance `s` along the course, `offset` m to the left of it;
// before the start and beyond the end the end segments go on straight, as
// the link's own geometry does.
Point pointAt(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& along,
              double s, double offset) {
  const std::size_t n = xs.size();
  if (n < 2) return {xs[0], ys[0]};
  // Picks the segment whose end is the first point beyond `s`; the clamp holds on to an end
  // segment for distances outside the course. With `along` 0, 5, 11, s = 7 gives i = 2 and t =
  // 2/6, while s = 13 gives i = 3, clamped to 2, and t = 8/6.
  std::size_t i = static_cast<std::size_t>(std::upper_bound(along.begin(), along.end(), s) - along.begin());
  i = std::clamp<std::size_t>(i, 1, n - 1);
  const double length = along[i] - along[i - 1];
  const double dx = xs[i] - xs[i - 1];
  const double dy = ys[i] - ys[i - 1];
  // Coinciding points at either end of the course can give a segment of no length, by which
  // nothing can be divided.
  if (length <= 0.0) return {xs[i], ys[i]};
  const double t = (s - along[i - 1]) / length;
  const double ux = dx / length;
  const double uy = dy / length;
  // (-uy, ux) is the direction turned a quarter to the left: heading east, an offset of 2 adds 2
  // to y.
  return {xs[i - 1] + dx * t - uy * offset, ys[i - 1] + dy * t + ux * offset};
}

}  // namespace

void LiveFrameBuilder::Build(CNetwork& network, std::string& out) {
  // The cache is keyed by link address, which means nothing in another network.
  if (coursesOf_ != &network) {
    courses_.clear();
    coursesOf_ = &network;
  }
  const bool simulating = run::IsSimulationRunning();
  const bool testing = !simulating && network.GetSimulation().IsTestRunActive();
  const bool replaying = !simulating && !testing && run::IsAnimationRunning();
  const FrameSource source = simulating ? FrameSource::Simulation
                             : testing  ? FrameSource::TestRun
                             : replaying ? FrameSource::Replay
                                         : FrameSource::Nothing;

  // The vehicles the automation's VehicleNumbers names: registered, with a
  // record and in a lane.
  std::vector<kernel::TFahrzeug*> vehicles;
  // Collected before writing, because the counts set the buffer's size and stand in the header.
  // The writing loop relies on simVehicle and lane not being null.
  if (source != FrameSource::Nothing) {
    for (const int32_t number : kernel::RegisteredVehicleNumbers()) {
      kernel::TFahrzeug* vehicle = kernel::FindVehicleByNumber(number);
      if (vehicle && vehicle->simVehicle && vehicle->lane) vehicles.push_back(vehicle);
    }
  }
  const std::vector<const pedestrians::CPedestrianSimData*> walkers =
      source != FrameSource::Nothing ? pedestrians::GetPedestrianRecords(network)
                                     : std::vector<const pedestrians::CPedestrianSimData*>{};
  const auto& heads = network.GetManager<CSignalHead>();
  const std::size_t headCount = source == FrameSource::Nothing ? 0 : heads.Size();

  // Makes room for every head, though some may be left out below: 2 vehicles, 1 pedestrian and 3
  // heads take 56 + 72 + 24 + 24 = 176 bytes. The fields are written through a bare pointer, so a
  // new one must be counted in these sizes.
  out.resize(kFrameHeaderBytes + vehicles.size() * kFrameVehicleBytes + walkers.size() * kFramePedestrianBytes +
             headCount * kFrameSignalHeadBytes);
  char* at = out.data();
  const app::StatusLineDisplay status = app::GetStatusLineDisplay();
  std::memcpy(at, kMagic, sizeof kMagic);
  at += sizeof kMagic;
  put<uint8_t>(at, static_cast<uint8_t>(source));
  put<uint8_t>(at, 0);
  put<uint16_t>(at, 0);
  const double second = source == FrameSource::Nothing ? 0.0 : run::SimulationSecond();
  put<double>(at, second);
  put<double>(at, originX_);
  put<double>(at, originY_);
  // A replay has a speed of its own; the status line's is the last run's.
  const double speed = replaySpeed(replaying, second);
  put<float>(at, static_cast<float>(replaying ? speed : status.speedFactor));
  // The status line's cycle second: the first controller's, in whole seconds.
  // A replay holds the heads' states but no controller runs: it has none.
  const auto& controllers = network.GetManager<CSignalController>();
  const int32_t cycleSecond =
      (source != FrameSource::Simulation && source != FrameSource::TestRun) || controllers.begin() == controllers.end()
          ? -1
          : static_cast<int32_t>(signalcontrol::GetSCCycleSecond(*controllers.begin(), second));
  put<int32_t>(at, cycleSecond);
  put<uint32_t>(at, static_cast<uint32_t>(vehicles.size()));
  put<uint32_t>(at, static_cast<uint32_t>(walkers.size()));
  char* headCountAt = at;
  put<uint32_t>(at, static_cast<uint32_t>(headCount));
  put<uint32_t>(at, static_cast<uint32_t>(std::max(status.runNumber, 0)));

  for (kernel::TFahrzeug* vehicle : vehicles) {
    const kernel::TSimFahrzeug& record = *vehicle->simVehicle;
    const CLane* lane = vehicle->lane->GetLane();
    const CLink* link = lane ? lane->GetLink() : nullptr;
    double mx = 0.0, my = 0.0, heading = 0.0;
    if (link) {
      const Course& c = course(*link);
      // Metres to the left of the link's centre line, with lateralPosition as a fraction of the
      // lane's width from its right edge. In a 7 m link, a 3.5 m lane with right edge offset 3.5
      // and position 0.5 gives 3.5 + 1.75 - 3.5 = 1.75.
      const double fromCentre = lane->GetRightEdgeOffset() + record.lateralPosition * lane->width -
                                link->GetTotalWidth() / 2.0;
      const Point front = pointAt(c.x, c.y, c.along, vehicle->position, fromCentre);
      const Point rear = pointAt(c.x, c.y, c.along, vehicle->position - record.length, fromCentre);
      mx = (front.x + rear.x) / 2.0;
      my = (front.y + rear.y) / 2.0;
      heading = std::atan2(front.y - rear.y, front.x - rear.x);
    }
    put<int32_t>(at, vehicle->number);
    // The origin is taken off in double, before narrowing: near 4500000 a float steps by 0.5 m, so
    // 4500000.25 would lose its fraction.
    put<float>(at, static_cast<float>(mx - originX_));
    put<float>(at, static_cast<float>(my - originY_));
    put<float>(at, static_cast<float>(heading));
    put<float>(at, static_cast<float>(record.length));
    put<float>(at, static_cast<float>(record.width));
    put<uint32_t>(at, static_cast<uint32_t>(record.colours[0]) | kOpaque);
    put<float>(at, static_cast<float>(record.speed * kMsToKmh));
    put<uint32_t>(at, link ? link->no : 0u);
  }
  for (const pedestrians::CPedestrianSimData* walker : walkers) {
    const CWorldPoint& p = walker->GetPosition();
    put<uint32_t>(at, walker->GetNumber());
    put<float>(at, static_cast<float>(p.x - originX_));
    put<float>(at, static_cast<float>(p.y - originY_));
    put<float>(at, static_cast<float>(p.z));
    put<float>(at, static_cast<float>(walker->GetWidth()));
    put<uint32_t>(at, walker->GetColor1() | kOpaque);
  }
  // A head without a run-time record (outside a run, or not part of the
  // replay) is left out, as the automation answers no state for it.
  std::size_t written = 0;
  if (headCount > 0) {
    for (const CSignalHead& head : heads) {
      const auto* record = head.GetSimDataAs<simdata::CSignalHeadSimData>();
      const kernel::TFahrzeug* element = record ? record->GetElement() : nullptr;
      if (!element || !element->simVehicle) continue;
      put<uint32_t>(at, head.no);
      put<int32_t>(at, element->simVehicle->signalState);
      ++written;
    }
  }
  // Puts the number of heads really written over the provisional count, then cuts the unused tail;
  // DecodeFrame rejects a frame whose size and counts disagree.
  const auto writtenCount = static_cast<uint32_t>(written);
  std::memcpy(headCountAt, &writtenCount, sizeof writtenCount);
  out.resize(static_cast<std::size_t>(at - out.data()));
}

// A false result can also come after the header was read, when the size does not fit the counts;
// `frame` then already holds the new header values.
bool DecodeFrame(const std::string& bytes, DecodedFrame& frame) {
  if (bytes.size() < kFrameHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const char* at = bytes.data() + sizeof kMagic;
  frame.source = static_cast<FrameSource>(get<uint8_t>(at));
  at += 3;
  frame.simulationSecond = get<double>(at);
  frame.originX = get<double>(at);
  frame.originY = get<double>(at);
  frame.speedFactor = get<float>(at);
  frame.cycleSecond = get<int32_t>(at);
  // Widened to 64 bits so that the products below cannot wrap, whatever counts the bytes claim.
  const uint64_t vehicles = get<uint32_t>(at);
  const uint64_t walkers = get<uint32_t>(at);
  const uint64_t heads = get<uint32_t>(at);
  frame.runNumber = get<uint32_t>(at);
  // An exact match is required before the vectors are resized, so a wrong count causes no large
  // allocation and the reads below stay inside `bytes`.
  if (bytes.size() != kFrameHeaderBytes + vehicles * kFrameVehicleBytes + walkers * kFramePedestrianBytes +
                          heads * kFrameSignalHeadBytes)
    return false;
  frame.vehicles.resize(vehicles);
  for (FrameVehicle& v : frame.vehicles) {
    v.number = get<int32_t>(at);
    v.x = get<float>(at);
    v.y = get<float>(at);
    v.heading = get<float>(at);
    v.length = get<float>(at);
    v.width = get<float>(at);
    v.colour = get<uint32_t>(at);
    v.speedKmh = get<float>(at);
    v.link = get<uint32_t>(at);
  }
  frame.pedestrians.resize(walkers);
  for (FramePedestrian& p : frame.pedestrians) {
    p.number = get<uint32_t>(at);
    p.x = get<float>(at);
    p.y = get<float>(at);
    p.z = get<float>(at);
    p.width = get<float>(at);
    p.colour = get<uint32_t>(at);
  }
  frame.signalHeads.resize(heads);
  for (FrameSignalHead& h : frame.signalHeads) {
    h.number = get<uint32_t>(at);
    h.state = get<int32_t>(at);
  }
  return true;
}

}  // namespace zolvan::gui::web
