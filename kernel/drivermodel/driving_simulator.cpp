/*
 * Couples the traffic simulation to a driving simulator through a shared memory block and two
 * events. Initialize opens them, hands over once and places the first vehicles; ExchangeTimeStep
 * then writes one buffer, signals, waits and applies the answer. The answer is copied out of the
 * block, checked, matched to a link and lane, and turned into moves of the vehicles held in
 * slots_. The coupling must be made active, by ReadSettings or SetActive, before Initialize, which
 * otherwise does nothing. A timeout in handOver closes the shared objects, so its callers return
 * at once when it fails.
 */
#include "kernel/drivermodel/driving_simulator.h"

#include "core/message_log.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/rear_end.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/poly_line_segment_list.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/detector_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/signal_group_sim_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace zolvan::kernel {
namespace {

using namespace dsi;

constexpr int32_t kExternalControlDrivingSimulator = 4;
constexpr double kLengthTolerance = 0.1;       // m, a candidate may be this much longer than the vehicle
constexpr double kHeightTolerance = 1.0;       // m between the simulator's z and the candidate link
// Stands in for a signal state that is missing or outside kStateFirst to kStateLast.
constexpr int32_t kStateUndefined = 6;
constexpr int32_t kStateFirst = 1;
constexpr int32_t kStateLast = 11;
constexpr int32_t kLateralPreferenceLeft = 2;
constexpr int32_t kLateralPreferenceRight = 3;
constexpr char kActiveVariable[] = "ZOLVAN_DRIVING_SIMULATOR";
constexpr char kTypeVariable[] = "ZOLVAN_DRIVING_SIMULATOR_VEHICLE_TYPE";
constexpr char kSuffixVariable[] = "ZOLVAN_DRIVING_SIMULATOR_SUFFIX";
constexpr char kTimeoutVariable[] = "ZOLVAN_DRIVING_SIMULATOR_TIMEOUT";
constexpr double kMaxTimeoutSeconds = 3600.0;

// An unset variable and an empty one give the same result, so callers test only for empty.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Where a point lies on a link: position along it, lane and lateral share.
struct LinkPlace {
  double position = 0.0;
  uint32_t lane = 0;
  double lateral = 0.5;
};

// Whether `p` lies on `link` (between its ends and within its lanes);
// fills `place`.
bool placeOnLink(const CLink& link, const CWorldPoint& p, LinkPlace& place) {
  const CPolyLineSegmentList& line = link.GetPolyLineSegmentList();
  // A direction needs two points, and without lanes there is no width to lie in; GetLanes().back()
  // below also relies on there being a lane.
  if (line.points.size() < 2 || link.GetNumLanes() == 0) return false;
  const double x = line.LinkPositionOfPoint2D(p);
  if (x < 0.0 || x > line.GetLength2D()) return false;
  const CWorldPoint foot = line.GoForward2D(x);
  const CWorldPoint dir = line.DirectionAt(x);
  // Cross product of the link direction and the vector from the foot point to `p`. With direction
  // (1, 0), foot (0, 0) and p (5, 2) it is 1 * 2 - 0 * 5 = 2, so the point is 2 m to the left.
  const double left = dir.x * (p.y - foot.y) - dir.y * (p.x - foot.x);  // + left of the centre line
  double total = 0.0;
  for (const auto& lane : link.GetLanes()) total += lane->GetWidthAt(x);
  // Shifts the offset so that 0 is the right edge of the lanes, with the centre line in the middle
  // of their total width. Two lanes of 3.5 m and left = 1 give 1 + 3.5 = 4.5.
  const double fromRight = left + total / 2.0;
  if (fromRight < 0.0 || fromRight > total) return false;
  double start = 0.0;
  for (const auto& lane : link.GetLanes()) {
    const double w = lane->GetWidthAt(x);
    // Lanes are walked from the right edge. For 4.5 m and two lanes of 3.5 m the first is passed
    // and the second gives (4.5 - 3.5) / 3.5, about 0.29. The last lane takes whatever is left, so
    // rounding in the sums cannot lose a point already found to be within the total width.
    if (fromRight <= start + w || lane == link.GetLanes().back()) {
      place.position = x;
      place.lane = lane->GetNumber();
      place.lateral = w > 0.0 ? (fromRight - start) / w : 0.5;
      return true;
    }
    start += w;
  }
  return false;
}

// The signal control's detector states of the run, null without.
simdata::IDetectorStates* detectorStatesOf(CNetwork& network) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (!registry) return nullptr;
  for (ISimDataHandler* handler : registry->GetHandlers())
    if (auto* s = dynamic_cast<simdata::IDetectorStates*>(handler)) return s;
  return nullptr;
}

// Gives -1 for right, 1 for left and 0 for none. The right side is tested first and wins when the
// sources disagree, for example a left lane change with a turning indicator of -1.
int32_t indicatorOf(const TFahrzeug& vehicle) {
  if (vehicle.kind == kKindPedestrian) return 0;
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const int32_t lc = r.laneChange;
  // The wish is asked for only while no lane change is under way; a running change decides by its
  // own direction.
  const int32_t wish = lc != 0 ? kNoLaneChangeWish : WunschSpwRichtung(vehicle, true);
  if (lc == -1 || (lc == 0 && wish == kLaneChangeWishRight) || r.lateralPreference == kLateralPreferenceRight ||
      r.turningIndicator == -1)
    return -1;
  if (lc == 1 || (lc == 0 && wish == kLaneChangeWishLeft) || r.lateralPreference == kLateralPreferenceLeft ||
      r.turningIndicator == 1)
    return 1;
  return 0;
}

// A value that does not fit wholly into the block reads as 0. The bytes are copied rather than
// read through a cast pointer, so the offset needs no alignment.
int32_t intAt(const unsigned char* block, std::size_t size, std::size_t offset) {
  int32_t value = 0;
  if (offset + sizeof value <= size) std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// Same rule as intAt, for eight bytes: with size 2100, offset 2092 is still read and offset 2096
// gives 0.
double doubleAt(const unsigned char* block, std::size_t size, std::size_t offset) {
  double value = 0.0;
  if (offset + sizeof value <= size) std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// Short form for messages. Widening char by char is enough because %g yields plain ASCII here,
// also for "inf" and "nan".
std::wstring number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return std::wstring(text, text + std::strlen(text));
}

}  // namespace

SimulatorAnswer ReadSimulatorAnswer(const unsigned char* block, std::size_t size) {
  SimulatorAnswer answer;
  answer.status = intAt(block, size, kStatus);
  // The counts come from the other process: only the slots that exist are read.
  const int32_t vehicles = std::clamp(intAt(block, size, kSimulatorVehicleCount), 0, kMaxSimulatorVehicles);
  // A count of 25 is cut to 10 and a negative one to 0. Slot i starts at 2064 + 48 * i, so the
  // third vehicle is read from byte 2160.
  for (int32_t i = 0; i < vehicles; ++i) {
    const std::size_t at = kSimulatorVehicles + static_cast<std::size_t>(i) * kSimulatorVehicleSize;
    answer.vehicles.push_back({doubleAt(block, size, at + kSimX), doubleAt(block, size, at + kSimY),
                               doubleAt(block, size, at + kSimZ), doubleAt(block, size, at + kSimHeading),
                               doubleAt(block, size, at + kSimSpeed)});
  }
  const int32_t calls = std::clamp(intAt(block, size, kDetectorCallCount), 0, kMaxDetectorCalls);
  for (int32_t i = 0; i < calls; ++i) {
    const std::size_t at = kDetectorCalls + static_cast<std::size_t>(i) * kDetectorCallSize;
    // The detector number comes first in a call and the controller number four bytes after it.
    answer.detectorCalls.push_back({intAt(block, size, at), intAt(block, size, at + 4)});
  }
  return answer;
}

// Coordinates are checked first, then heading, then speed, and the first failure is returned.
// reportSlot compares the text before the first '=', so each message must name the slot and the
// quantity before that sign and put the changing value after it.
std::wstring CheckSimulatorVehicle(int32_t slot, const SimulatorVehicleState& state) {
  const std::wstring vehicle = L"The driving simulator's vehicle " + std::to_wstring(slot + 1);
  const std::pair<const wchar_t*, double> coordinates[] = {{L"x", state.x}, {L"y", state.y}, {L"z", state.z}};
  for (const auto& [name, value] : coordinates)
    if (!std::isfinite(value) || std::fabs(value) > kMaxSimulatorCoordinateM)
      return vehicle + L" has the coordinate " + name + L" = " + number(value) +
             L" m, which is not a position (at most 1e7 m from the origin); its values are not used.";
  // Finiteness is tested separately because every comparison with NaN is false, so the range test
  // alone would let NaN pass.
  if (!std::isfinite(state.heading) || std::fabs(state.heading) > kMaxSimulatorHeadingRad)
    return vehicle + L" has the heading = " + number(state.heading) +
           L" rad, which is not a direction; its values are not used.";
  if (!std::isfinite(state.speed) || state.speed < 0.0 || state.speed > kMaxSimulatorSpeedMs)
    return vehicle + L" has the speed = " + number(state.speed) +
           L" m/s, which is not a speed from 0 to 150 m/s; its values are not used.";
  return {};
}

bool PlaceSimulatorVehicle(const CNetwork& network, const SimulatorVehicleState& state, double length,
                           SimulatorPlace& place) {
  const CWorldPoint p(state.x, state.y, state.z);
  // The rear point lies `length` behind the front, against the heading. A front at (100, 0),
  // heading 0 and length 4.5 give (95.5, 0).
  const CWorldPoint q(p.x - length * std::cos(state.heading), p.y - length * std::sin(state.heading), p.z);
  double best = std::numeric_limits<double>::lowest();
  bool found = false;
  for (const CLink& link : network.GetLinkManager()) {
    LinkPlace candidate;
    if (!placeOnLink(link, p, candidate)) continue;
    const double a = candidate.position;
    const double b = link.GetPolyLineSegmentList().LinkPositionOfPoint2D(q);
    // How far the vehicle reaches along this link. For a length of 4 m on a straight link it is 4
    // when the heading follows the link, 2 at an angle of 60 degrees and -4 when it points the
    // other way, so the largest value picks the link best aligned with the vehicle.
    const double d = a - b;
    // The height is that of the candidate link at the point, so a bridge
    // above or below the vehicle is not taken for its road.
    const double z = link.GetPolyLineSegmentList().GoForward2D(a).z;
    if (d > best && (b != 1.0 || d <= length + kLengthTolerance) && std::fabs(z - p.z) < kHeightTolerance) {
      // The comparison above is strict, so among links with equal values the first one in the link
      // manager's order stays.
      best = d;
      found = true;
      place = {&link, candidate.lane, candidate.position, candidate.lateral};
    }
  }
  return found;
}

// One instance serves the whole process, created at the first call; settings and slots therefore
// outlive a run until they are set again.
DrivingSimulatorInterface& DrivingSimulatorInterface::GetInstance() {
  static DrivingSimulatorInterface instance;
  return instance;
}

bool DrivingSimulatorInterface::ReadSettings() {
  // Switched off first, so each early return below leaves the coupling inactive.
  active_ = false;
  if (variable(kActiveVariable) != "1") return true;
  const std::string type = variable(kTypeVariable);
  const std::string suffix = variable(kSuffixVariable);
  const std::string timeout = variable(kTimeoutVariable);
  char* end = nullptr;
  if (!type.empty()) {
    const unsigned long number = std::strtoul(type.c_str(), &end, 10);
    // The whole text must be a number: for "100a" the parser stops at the 'a' and the value is
    // refused. An empty variable never gets here and keeps the type set before.
    if (*end != '\0' || number == 0 || number > std::numeric_limits<uint32_t>::max()) {
      LogError(L"The driving simulator's vehicle type \"%s\" is not a vehicle type number.", type);
      return false;
    }
    driverVehicleType_ = static_cast<uint32_t>(number);
  }
  // The suffix becomes part of the shared names: nothing but letters, digits and '_'.
  if (!suffix.empty() && !ZOs::IsValidSharedObjectName(suffix)) {
    LogError(L"The driving simulator's name suffix \"%s\" may hold only letters, digits and '_'.", suffix);
    return false;
  }
  // Stored even when empty, unlike type and time limit, so a suffix from an earlier run does not
  // linger.
  nameSuffix_ = suffix;
  if (!timeout.empty()) {
    const double seconds = std::strtod(timeout.c_str(), &end);
    // Written as !(seconds > 0.0) so that NaN is refused as well; 3600 itself is still accepted.
    if (*end != '\0' || !(seconds > 0.0) || seconds > kMaxTimeoutSeconds) {
      LogError(L"The driving simulator's time limit \"%s\" is not a number of seconds from 0 to 3600.", timeout);
      return false;
    }
    timeoutSeconds_ = seconds;
  }
  // Reached only when all values were accepted.
  active_ = true;
  return true;
}

bool DrivingSimulatorInterface::Initialize(CNetwork& network, std::function<void()> stop) {
  if (!active_) return true;
  network_ = &network;
  stop_ = std::move(stop);
  // Vehicles and reported problems of an earlier run must not carry over: the old pointers belong
  // to that run, and an old problem text would silence the same message now.
  slots_.fill(nullptr);
  slotProblems_ = {};
  CVehicleType* type = network.GetVehicleTypeManager().GetNoThrow(driverVehicleType_);
  driverType_ = type;
  if (!type) {
    LogError(L"Vehicle type %lu for driver not found.", static_cast<unsigned long>(driverVehicleType_));
    return false;
  }
  CLink* first = nullptr;
  for (CLink& link : network.GetLinkManager()) {
    // The loop only finds out whether the network has a link at all; `first` is not used for
    // placing vehicles.
    first = &link;
    break;
  }
  if (!first) {
    LogWithPriority<ZMessaging::MessagePriority::Error>(L"At least one link is required.");
    return false;
  }
  // The suffix goes to all three names, so the simulator must use the same one. The first failure
  // skips the remaining calls, and Close then releases what was opened.
  if (!toZolvan_.CreateOrOpen(kEventToZolvan + nameSuffix_) ||
      !fromZolvan_.CreateOrOpen(kEventFromZolvan + nameSuffix_) ||
      !memory_.Open(kSharedMemoryName + nameSuffix_)) {
    const int error = memory_.LastError() ? memory_.LastError() : toZolvan_.LastError() | fromZolvan_.LastError();
    LogError(L"Initialization of shared memory has failed. (Error code %d)", error);
    Close();
    return false;
  }
  if (!memory_.Map(kSharedMemorySize)) {
    LogError(L"Could not retrieve shared object. (Error Code %d)", memory_.LastError());
    Close();
    return false;
  }
  // The first time step toggles this to 1. Clearing the twelve counters from byte 2016 up to 2064
  // also resets the simulator's own two counts, so old vehicles or detector calls in the block are
  // not taken for its first answer.
  writeInt(kBufferIndex, 0);
  for (std::size_t offset = kDetectorCallCount; offset < kCountersEnd; offset += sizeof(int32_t)) writeInt(offset, 0);
  // No Close is needed here, as handOver has already done it when it fails.
  if (!handOver()) return false;
  const SimulatorAnswer answer = ReadSimulatorAnswer(memory_.Data(), kSharedMemorySize);
  // The vehicles the simulator drives are those it has at the start.
  startVehicles_ = answer.vehicles.size();
  moveSimulatorVehicles(answer);
  return true;
}

void DrivingSimulatorInterface::reportSlot(int32_t slot, const std::wstring& problem) {
  // The kind of problem is what the text says before its first value; a
  // vehicle off the network is one problem wherever it goes.
  const std::wstring kind = problem.substr(0, problem.find(L'='));
  std::wstring& last = slotProblems_[static_cast<std::size_t>(slot)];
  if (kind == last) return;
  last = kind;
  if (!problem.empty()) LogError(problem);
}

bool DrivingSimulatorInterface::handOver() {
  // Everything meant for the simulator must be in the block before this signal, and nothing of its
  // answer may be read before the wait succeeds.
  fromZolvan_.Signal();
  if (toZolvan_.Wait(timeoutSeconds_)) return true;
  LogCritical(L"The driving simulator did not answer within %.0f s; the simulation stops.", timeoutSeconds_);
  run::SetAbortFlag(run::kAbortRun);
  // The run ends; no further run of a multi-run waits for it again.
  if (stop_) stop_();
  // From here the block is no longer available, so a caller that gets false must not read an
  // answer. With active_ off, later time steps return at once.
  Close();
  active_ = false;
  return false;
}

void DrivingSimulatorInterface::ExchangeTimeStep() {
  if (!active_ || !memory_.Data()) return;
  // Any nonzero index becomes 0, and 0 becomes 1. The buffer filled in the previous step stays
  // untouched while the other one is written.
  const int32_t buffer = readInt(kBufferIndex) != 0 ? 0 : 1;
  writeInt(kBufferIndex, buffer);
  writeSignalStates(buffer);
  UpdateZOLVANVehiclesData(buffer);
  // Both writers must have finished by now, since the simulator may read as soon as it is
  // signalled.
  if (!handOver()) return;
  const SimulatorAnswer answer = ReadSimulatorAnswer(memory_.Data(), kSharedMemorySize);
  if (answer.status == kStatusStop) {
    LogSystem(L"The driving simulator asked to stop the simulation.");
    if (stop_) stop_();
    // Signals once more without waiting for a reply. The detector calls and vehicle positions of
    // this last answer are still applied below, because the stop takes effect after the step.
    fromZolvan_.Signal();
  }
  applyDetectorCalls(answer);
  moveSimulatorVehicles(answer);
}

void DrivingSimulatorInterface::writeSignalStates(int32_t buffer) {
  int32_t count = 0;
  // Each buffer has its own block of records. For buffer 1 the third group goes to 579344 + 12000
  // + 2 * 12 = 591368.
  const std::size_t base = kSignalGroupRecords + buffer * kSignalGroupBufferSize;
  for (CSignalController& controller : network_->GetManager<CSignalController>()) {
    for (const auto& group : controller.GetSignalGroups()) {
      // Leaves only the inner loop; for later controllers the same test ends the loop at their
      // first group, so nothing is written past the 1000 records.
      if (count >= kMaxRecords) break;
      const auto* record = group->GetSimDataAs<simdata::CSignalGroupSimData>();
      int32_t state = record ? record->currentState : kStateUndefined;
      // A state such as 0 or 12 goes out as undefined, so the simulator receives values from 1 to
      // 11.
      if (state < kStateFirst || state > kStateLast) state = kStateUndefined;
      const std::size_t at = base + count * kSignalGroupRecordSize;
      writeInt(at, static_cast<int32_t>(controller.GetNo()));
      writeInt(at + 4, static_cast<int32_t>(group->GetNo()));
      writeInt(at + 8, state);
      ++count;
    }
  }
  writeInt(kSignalGroupCount + 4 * buffer, count);
}

void DrivingSimulatorInterface::UpdateZOLVANVehiclesData(int32_t buffer) {
  // Four separate counts, as a vehicle can be in the records and also in the lists of new and
  // moved vehicles. Each is capped at 1000, the number of entries a buffer holds.
  int32_t records = 0, created = 0, moved = 0, removed = 0;
  const double now = run::SimulationSecond();
  // The walk ends when the records are full, so vehicles on the lanes after that appear in none of
  // the lists.
  for (ActiveLaneNode* node = activeLanesHead(); node && records < kMaxRecords; node = node->next) {
    if (!node->lane || !node->lane->GetLane()) continue;
    const CLink* link = node->lane->GetLane()->GetLink();
    // The list head is no vehicle, so the walk starts behind it and stops at the closing sentinel.
    for (TFahrzeug* e = node->lane->head()->next; e && !e->isSentinel() && records < kMaxRecords; e = e->next) {
      if (!e->isVehicle() || !e->simVehicle) continue;
      const TSimFahrzeug& r = *e->simVehicle;
      if (e->position <= link->GetLength()) {
        // The simulator's own vehicles are not sent back to it, neither as records nor as moved or
        // new.
        if (r.externalControl == kExternalControlDrivingSimulator) continue;
        const std::size_t at = kVehicleRecords + buffer * kVehicleBufferSize + records * kVehicleRecordSize;
        // The slot still holds a vehicle from an earlier use of this buffer. Clearing it keeps an
        // old model file name from showing up where the new vehicle has none.
        std::memset(memory_.Data() + at, 0, kVehicleRecordSize);
        writeInt(at + kRecNumber, e->number);
        writeInt(at + kRecType, r.vehicleType ? static_cast<int32_t>(r.vehicleType->GetNo()) : 0);
        if (r.model && r.model->GetSegmentCount() > 0) writeText(at + kRecModelFile, r.model->GetSegments()[0].file3D);
        writeInt(at + kRecColour, static_cast<int32_t>(r.colours[0]));
        const std::vector<SegmentPosition>& segments = CurrentSegmentPositions(*e);
        // Without segment positions, both points are zero: x and y go out as 0 and the heading as
        // atan2(0, 0) = 0.
        const bool placed = !segments.empty();
        const auto& front = placed ? segments[0].points[3] : std::array<double, 3>{};
        const auto& rear = placed ? segments[0].points[4] : std::array<double, 3>{};
        writeDouble(at + kRecX, front[0]);
        writeDouble(at + kRecY, front[1]);
        // The height is taken from the link at the vehicle's position, the same source
        // PlaceSimulatorVehicle compares against.
        writeDouble(at + kRecZ, link->GetPolyLineSegmentList().GoForward2D(e->position).z);
        // Direction from the rear point to the front point, in radians from the x axis: a front 3
        // m further in y at equal x gives about 1.571.
        writeDouble(at + kRecHeading, std::atan2(front[1] - rear[1], front[0] - rear[0]));
        writeDouble(at + kRecGradient, link->GetSegmentGradientAtX(e->position));
        writeDouble(at + kRecSpeed, r.speed);
        writeInt(at + kRecTarget, r.targetNumber);
        writeInt(at + kRecFollower, r.followerNumber);
        writeInt(at + kRecLink, static_cast<int32_t>(link->GetNo()));
        writeText(at + kRecLinkName, link->name);
        writeDouble(at + kRecPosition, e->position);
        // Lanes are sent counted from 0, so lane 1 goes out as 0.
        writeInt(at + kRecLane, e->laneNumber - 1);
        writeInt(at + kRecIndicator, indicatorOf(*e));
        ++records;
        if (e->position != r.previousPosition && moved < kMaxRecords)
          writeInt(kMovedVehicles + buffer * kListBufferSize + 4 * moved++, e->number);
        if (r.creationTime >= now && created < kMaxRecords) {
          // Number and type share one index, which is why `created` is advanced only in the second
          // write. Entry 5 of one list belongs to entry 5 of the other.
          writeInt(kNewVehicles + buffer * kListBufferSize + 4 * created, e->number);
          writeInt(kNewVehicleTypes + buffer * kListBufferSize + 4 * created++,
                   r.vehicleType ? static_cast<int32_t>(r.vehicleType->GetNo()) : 0);
        }
      } else if (!e->object.IsValid() && removed < kMaxRecords) {
        // Reached by vehicles beyond the end of their link; those that still have a valid object
        // are not listed.
        writeInt(kRemovedVehicles + buffer * kListBufferSize + 4 * removed++, e->number);
      }
    }
  }
  // Written also when 0, since the buffer still holds the counts from its last use.
  writeInt(kVehicleRecordCount + 4 * buffer, records);
  writeInt(kNewVehicleCount + 4 * buffer, created);
  writeInt(kMovedVehicleCount + 4 * buffer, moved);
  writeInt(kRemovedVehicleCount + 4 * buffer, removed);
}

void DrivingSimulatorInterface::applyDetectorCalls(const SimulatorAnswer& answer) {
  simdata::IDetectorStates* signalization = detectorStatesOf(*network_);
  for (const SimulatorDetectorCall& call : answer.detectorCalls) {
    // Without a signal control that keeps detector states there is nothing to set, and the calls
    // are dropped.
    if (!signalization) break;
    const int32_t detector = call.detector;
    const int32_t controller = call.controller;
    // Must come before the casts below: -1 would turn into 4294967295 and be looked up as a real
    // number. A pair that is not found is passed over.
    if (detector < 0 || controller < 0) continue;
    if (simdata::TSDMDet* state =
            signalization->FindDetectorSimData(static_cast<uint32_t>(detector), static_cast<uint32_t>(controller)))
      state->SetTplAnfForDetectors(simdata::kTplAnfOccupyNow);
  }
}

void DrivingSimulatorInterface::moveSimulatorVehicles(const SimulatorAnswer& answer) {
  // The index fits slots_ because ReadSimulatorAnswer returns at most ten vehicles. A problem with
  // one vehicle skips that one and the others still move.
  for (std::size_t i = 0; i < answer.vehicles.size(); ++i) {
    const auto slot = static_cast<int32_t>(i);
    const SimulatorVehicleState& state = answer.vehicles[i];
    // Refused values move nothing: the vehicle stays as it was.
    if (const std::wstring problem = CheckSimulatorVehicle(slot, state); !problem.empty()) {
      reportSlot(slot, problem);
      continue;
    }
    TFahrzeug* e = slots_[i];
    // A vehicle already in the traffic uses its own length, a new one that of the driver type.
    const double length = e && e->simVehicle ? e->simVehicle->length : driverType_ ? driverType_->GetLength() : 0.0;
    SimulatorPlace place;
    simdata::CLaneSimData* lane = nullptr;
    if (PlaceSimulatorVehicle(*network_, state, length, place) && place.link->GetLane(place.lane))
      lane = place.link->GetLane(place.lane)->GetSimDataAs<simdata::CLaneSimData>();
    // Covers both a point that fits no link and a lane without simulation data.
    if (!lane) {
      reportSlot(slot, L"The driving simulator's vehicle " + std::to_wstring(slot + 1) + L" at x = " +
                           number(state.x) + L" m, y = " + number(state.y) + L" m, z = " + number(state.z) +
                           L" m lies on no link; it stays where it was.");
      continue;
    }
    // Usable values clear the slot's last problem, so the same trouble is reported anew if it
    // comes back later.
    reportSlot(slot, {});
    // A vehicle of the start comes into the traffic at the first place the
    // network has for it.
    if (!e) {
      // A simulator that began with two vehicles and later sends three gets no third one. A
      // vehicle of the start whose insertion failed is tried again at the next exchange, as its
      // slot is still null.
      if (!driverType_ || i >= startVehicles_) continue;
      slots_[i] = InsertNonInteractingVehicleAtLink(*driverType_, state.speed, *lane, place.position);
      if (slots_[i] && slots_[i]->simVehicle) slots_[i]->simVehicle->lateralPosition = place.lateral;
      continue;
    }
    if (!e->simVehicle) continue;
    TSimFahrzeug& r = *e->simVehicle;
    // Old position and, further down, old speed are saved before they are overwritten; swapping
    // the lines would make old and new equal.
    r.previousPosition = e->position;
    e->position = place.position;
    r.lateralPosition = place.lateral;
    // Into the lane found, in position order: also on the same lane the
    // jump may pass a neighbour.
    e->Unlink();
    lane->InsertSorted(e);
    r.previousSpeed = r.speed;
    r.speed = state.speed;
    // The body segments were computed for the old place and have to be worked out again.
    r.segmentsOutOfDate = true;
  }
}

// Also called after a partly failed start. The vehicles are only forgotten here, not deleted; they
// remain elements of their lanes.
void DrivingSimulatorInterface::Close() {
  toZolvan_.Close();
  fromZolvan_.Close();
  memory_.Close();
  slots_.fill(nullptr);
}

// An index out of range and a slot without a vehicle both give null.
TFahrzeug* DrivingSimulatorInterface::GetSimulatorVehicle(int32_t i) const {
  return i >= 0 && i < kMaxSimulatorVehicles ? slots_[i] : nullptr;
}

// Reads 0 while no block is mapped. The offset is not checked against the block size, so callers
// must pass offsets from the layout in dsi; this holds for the write methods too.
int32_t DrivingSimulatorInterface::readInt(std::size_t offset) const {
  int32_t value = 0;
  if (memory_.Data()) std::memcpy(&value, memory_.Data() + offset, sizeof value);
  return value;
}

void DrivingSimulatorInterface::writeInt(std::size_t offset, int32_t value) {
  if (memory_.Data()) std::memcpy(memory_.Data() + offset, &value, sizeof value);
}

void DrivingSimulatorInterface::writeDouble(std::size_t offset, double value) {
  if (memory_.Data()) std::memcpy(memory_.Data() + offset, &value, sizeof value);
}

void DrivingSimulatorInterface::writeText(std::size_t offset, const std::string& text) {
  if (!memory_.Data()) return;
  // Leaves room for the terminating zero: at most 98 bytes are copied, so a name of 120 bytes
  // loses its last 22 and does not run into the next field.
  const std::size_t n = std::min(text.size(), kTextSize - 1);
  std::memcpy(memory_.Data() + offset, text.data(), n);
  memory_.Data()[offset + n] = 0;
}

TFahrzeug* InsertNonInteractingVehicleAtLink(CVehicleType& type, double speed, simdata::CLaneSimData& lane,
                                             double position) {
  TFahrzeug* vehicle = CreateSimulationVehicle(&type, static_cast<int32_t>(type.GetCategory()), 0);
  if (!vehicle || !vehicle->simVehicle) return nullptr;
  TSimFahrzeug& r = *vehicle->simVehicle;
  const double dt = run::TimeStepLength();
  vehicle->position = position;
  // Desired, target, current and previous speed are all the same and the accelerations are 0, so
  // the vehicle starts in steady motion.
  r.desiredSpeed = speed;
  r.desiredSpeedOutsideAreas = speed;
  r.targetSpeed = speed;
  r.speed = speed;
  r.acceleration = 0.0;
  r.previousSpeed = speed;
  r.previousAcceleration = 0.0;
  // As if it had already driven one step at this speed: position 50 m, 10 m/s and a step of 0.1 s
  // give 49 m.
  r.previousPosition = position - speed * dt;
  r.creationTime = run::SimulationSecond();
  // This mark keeps the vehicle out of the records written for the simulator.
  r.externalControl = kExternalControlDrivingSimulator;
  // Fixed middle values instead of random ones, so these vehicles are alike in every run.
  r.driverRandomValues = {0.5, 0.5, 0.5, 0.5};
  r.desiredSpeedQuantile = 0.5;
  // A colour from the vehicle class takes precedence; the type's distributions are used only when
  // there is none.
  if (!GetVehicleClassColor(vehicle, &type)) {
    // Each colour from the first element of its distribution; a type without
    // a distribution for colours 2 to 4 uses colour 1 there.
    auto firstOf = [](const CColorDistribution* d, int32_t otherwise) {
      return d && !d->elements.empty() ? static_cast<int32_t>(d->elements.front().color) : otherwise;
    };
    // Colour 1 has to be set first because the other three fall back to it; without a distribution
    // of its own it becomes 0.
    r.colours[0] = firstOf(type.color1Distr.get(), 0);
    r.colours[1] = firstOf(type.color2Distr.get(), r.colours[0]);
    r.colours[2] = firstOf(type.color3Distr.get(), r.colours[0]);
    r.colours[3] = firstOf(type.color4Distr.get(), r.colours[0]);
  }
  if (const CModel2D3DDistribution* models = type.GetModel2D3DDistribution())
    SetModel2D3D(r, models->GetFirstModel());
  if (CNetwork* network = GetGlobalNetwork()) vehicle->AddVehicleToNetwork(*network, true);
  // Position is set above, as the sorted insertion needs it. The lateral position is left to the
  // caller.
  lane.InsertSorted(vehicle);
  EnterInNumberMap(*vehicle);
  // The callback is optional and is skipped when none is set; it runs last, when the vehicle
  // already has its model and its place in the lane.
  if (GetVehicleCalls().positionModelSegments) GetVehicleCalls().positionModelSegments(*vehicle);
  return vehicle;
}

}  // namespace zolvan::kernel
