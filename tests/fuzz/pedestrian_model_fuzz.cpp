// Fuzzes the entry points of the pedestrian-model library: the input is a
// sequence of calls (set-up values, walls, areas, queuing areas, walking
// behaviours, pedestrians, advances, queries) with values that include NaN,
// infinities and absurd magnitudes. The library must answer each call, never
// crash or hang, and keep its pedestrians on walkable ground.
//
// Every input starts a fresh instance. Sizes are bounded (pedestrians,
// points, advances) so that one input stays fast, and so is the ground: the
// library lays a floor field of 0.2 m cells over everything it is given and
// searches it from every destination at the start, so coordinates stay
// within 7.5 m of the origin (a ground of at most 19 m by 19 m with the
// library's margin, 9,000 cells, where coordinates of 30 m and more made
// up to 225,000 and most of the target's time).

#include "modules/pedestrian_model/exports.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr double kSpecial[16] = {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 1e300,
                                 -1e300,
                                 1e-300,
                                 0.0,
                                 -0.0,
                                 // The edges of the ground (see above).
                                 7.5,
                                 -7.25,
                                 0.1,
                                 0.45,
                                 1.34,
                                 2.72,
                                 std::numeric_limits<double>::denorm_min(),
                                 -1.0};

constexpr int32_t kCodes[] = {
    PEDESTRIAN_DATA_PATH,          PEDESTRIAN_DATA_BEHAVIOR_FILE, PEDESTRIAN_DATA_TIMESTEP,
    PEDESTRIAN_DATA_TIME,          PEDESTRIAN_DATA_SEED,          PEDESTRIAN_DATA_THREADS,
    PEDESTRIAN_DATA_NETPARA_REAL1, PEDESTRIAN_DATA_NETPARA_FLAG1, PEDESTRIAN_DATA_STARTUP_VALUE,
    PEDESTRIAN_DATA_AREA_X,        PEDESTRIAN_DATA_AREA_Y,        PEDESTRIAN_DATA_AREA_Z,
    PEDESTRIAN_DATA_AREA_NAME,     PEDESTRIAN_DATA_AREA_DESTINATION, PEDESTRIAN_DATA_AREA_PT_WAITING,
    PEDESTRIAN_DATA_SELECT,        PEDESTRIAN_DATA_TYPE,          PEDESTRIAN_DATA_LENGTH,
    PEDESTRIAN_DATA_WIDTH,         PEDESTRIAN_DATA_HEIGHT,        PEDESTRIAN_DATA_COLOR,
    PEDESTRIAN_DATA_DESIRED_SPEED, PEDESTRIAN_DATA_STEERING,      PEDESTRIAN_DATA_INITIAL_SPEED,
    PEDESTRIAN_DATA_WAITING_TIME,  PEDESTRIAN_DATA_LEAVES,        PEDESTRIAN_DATA_FRONT_X,
    PEDESTRIAN_DATA_FRONT_Y,       PEDESTRIAN_DATA_SPEED,         PEDESTRIAN_DATA_BEHAVIOR,
    PEDESTRIAN_DATA_IN_QUEUE,      PEDESTRIAN_DATA_LOCKED,        PEDESTRIAN_DATA_POS_X,
    PEDESTRIAN_DATA_POS_Y,         PEDESTRIAN_DATA_POS_Z,         PEDESTRIAN_DATA_ORIENT_X,
    PEDESTRIAN_DATA_CUT_START_X,   PEDESTRIAN_DATA_CUT_START_Y,   PEDESTRIAN_DATA_CUT_END_X,
    PEDESTRIAN_DATA_CUT_END_Y,     PEDESTRIAN_DATA_MEMBRANE_OPEN, PEDESTRIAN_DATA_MEMBRANE_MIN_SPEED,
    PEDESTRIAN_DATA_QUEUE_AREA,    PEDESTRIAN_DATA_QUEUE_END_X,   PEDESTRIAN_DATA_QUEUE_END_Y,
    PEDESTRIAN_DATA_QUEUE_START_X, PEDESTRIAN_DATA_QUEUE_START_Y, PEDESTRIAN_DATA_QUEUE_VALUE1,
    PEDESTRIAN_DATA_QUEUE_VALUE2,  0,                             9999};

constexpr double kStepM = 0.05;

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ >= end_; }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  // Mostly plain metres (-6 to 5.95 in steps of 5 cm), sometimes a value
  // meant to break things.
  double real() {
    const uint8_t b = byte();
    return b < 240 ? (static_cast<int>(b) - 120) * kStepM : kSpecial[b - 240];
  }
  int32_t small() { return static_cast<int32_t>(byte()) - 8; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

constexpr int kMaxCalls = 120;
constexpr int kMaxAdvances = 12;
constexpr int kMaxPoints = 48;
// Each area costs a floor field over the ground at the start.
constexpr int kMaxAreas = 4;
constexpr int kMaxStarts = 2;
constexpr int kMaxWalls = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zolvan::pedestrian_model::resetInstance();
  Reader in(data, size);
  double time = 0.0;
  int advances = 0;
  int areas = 0;
  int starts = 0;
  int walls = 0;
  std::vector<PedestrianModelPoint> points;
  std::vector<double> xs;
  std::vector<double> ys;
  for (int call = 0; call < kMaxCalls && !in.done(); ++call) {
    switch (in.byte() % 15) {
      case 0: {
        const int32_t code = kCodes[in.byte() % (sizeof(kCodes) / sizeof(kCodes[0]))];
        int32_t i1 = in.small();
        // Areas by value codes: a few numbers only (see kMaxAreas).
        if (code >= PEDESTRIAN_DATA_AREA_X && code <= PEDESTRIAN_DATA_AREA_PT_WAITING) i1 &= 3;
        if (code >= PEDESTRIAN_DATA_QUEUE_AREA) i1 &= 3;
        const int32_t i2 = in.small();
        const int32_t value = in.small();
        const double real = in.real();
        const bool withText = in.byte() & 1;
        PedestrianModelSetValue(code, 0, i1, i2, value, real, withText ? "name" : nullptr);
        break;
      }
      case 1: {
        const int32_t code = kCodes[in.byte() % (sizeof(kCodes) / sizeof(kCodes[0]))];
        int32_t i = 0;
        double r = 0.0;
        const char* t = nullptr;
        const int32_t i1 = in.small();
        const int32_t i2 = in.small();
        const bool withInt = in.byte() & 1;
        PedestrianModelGetValue(code, 0, i1, i2, withInt ? &i : nullptr, &r, &t);
        break;
      }
      case 2: {
        const int32_t command = in.byte() % 5;
        if (command != PEDESTRIAN_COMMAND_START || starts++ < kMaxStarts) PedestrianModelExecuteCommand(command, 0);
        break;
      }
      case 3: {
        // Walls changed after the start rebuild every floor field.
        if (walls++ >= kMaxWalls) break;
        points.clear();
        const int n = in.byte() % kMaxPoints;
        for (int k = 0; k < n; ++k) {
          const double x = in.real();
          const double y = in.real();
          points.push_back({x, y});
        }
        if (!points.empty() && (in.byte() & 1)) points.push_back(points.front());
        const PedestrianModelPointSequence s{points.data(), points.data() + points.size(),
                                             points.data() + points.size()};
        PedestrianModelAddWalls(&s);
        break;
      }
      case 4: {
        const int32_t number = in.small();
        const double tau = in.real();
        const int32_t reactToN = in.small();
        double p[7];
        for (double& v : p) v = in.real();
        const int32_t side = in.small();
        PedestrianModelAddWalkingBehavior(number, tau, reactToN, p[0], p[1], p[2], p[3], p[4], p[5], p[6], side);
        break;
      }
      case 5: {
        const int32_t current = in.small();
        const int32_t next = in.small();
        double r[7];
        for (double& v : r) v = in.real();
        const int32_t flag = in.small();
        PedestrianModelSendRouteParameters(current, next, r[0], r[1], flag, r[2], r[3], r[4], r[5], r[6]);
        break;
      }
      case 6:
      case 7: {
        xs.clear();
        ys.clear();
        const int n = in.byte() % kMaxPoints;
        for (int k = 0; k < n; ++k) {
          xs.push_back(in.real());
          ys.push_back(in.real());
        }
        if (in.byte() & 1) ys.push_back(1.0);  // a length mismatch
        const PedestrianModelRealSequence x{xs.data(), xs.data() + xs.size(), xs.data() + xs.size()};
        const PedestrianModelRealSequence y{ys.data(), ys.data() + ys.size(), ys.data() + ys.size()};
        const int32_t area = in.small();
        const PedestrianModelPoint start{in.real(), in.real()};  // braces: read in order
        const PedestrianModelPoint direction{in.real(), in.real()};
        const PedestrianModelTypeValue values[2] = {{1, in.real()}, {2, in.real()}};
        const PedestrianModelTypeTable table{values, 2};
        if (areas++ >= kMaxAreas) break;
        if (in.byte() & 1) {
          PedestrianModelAddArea(area, &x, &y, 0.3, 0);
        } else {
          PedestrianModelAddQueuingArea(area, &x, &y, 0.3, 0, &start, &direction, &table, &table);
        }
        break;
      }
      case 8: {
        const int32_t area = in.small();
        const int32_t* numbers = nullptr;
        uint32_t count = 0;
        int32_t signedCount = 0;
        int32_t first = 0;
        PedestrianModelGetNewlyQueuedPedestrians(area, &numbers, &count);
        for (uint32_t k = 0; k < count; ++k) (void)numbers[k];
        PedestrianModelGetNoMoreQueuedPedestrians(area, &numbers, &count);
        for (uint32_t k = 0; k < count; ++k) (void)numbers[k];
        PedestrianModelGetQueuedPedestrians(area, &numbers, &signedCount);
        for (int32_t k = 0; k < signedCount; ++k) (void)numbers[k];
        PedestrianModelGetNewlyFirstInTheQueue(area, &first);
        const int32_t pedestrian = in.small();
        PedestrianModelGetIsPedestrianInQueue(area, pedestrian);
        break;
      }
      case 9:
        PedestrianModelDoErasePedestrian(in.small(), 0);
        break;
      case 10: {
        float distance = 0.0f;
        double dx = 0.0;
        double dy = 0.0;
        PedestrianModelGetDistanceAndDirection(in.small(), &distance, &dx, &dy);
        break;
      }
      case 11: {
        const int32_t n = in.small();
        const double dx = in.real();
        const double dy = in.real();
        PedestrianModelMovePedestrianByOffset(n, dx, dy);
        break;
      }
      case 12: {
        // A pedestrian as the simulator creates one.
        const int32_t n = in.byte() % 64 + 1;
        PedestrianModelSetValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, n, 0.0, nullptr);
        PedestrianModelSetValue(PEDESTRIAN_DATA_WIDTH, 0, n, 0, 0, in.real(), nullptr);
        const double x = in.real();
        const double y = in.real();
        PedestrianModelSetValue(PEDESTRIAN_DATA_POS_X, 0, n, 0, 0, x, nullptr);
        PedestrianModelSetValue(PEDESTRIAN_DATA_POS_Y, 0, n, 0, 0, y, nullptr);
        PedestrianModelSetValue(PEDESTRIAN_DATA_DESIRED_SPEED, 0, n, 0, 0, in.real(), nullptr);
        const int32_t current = in.small();
        const int32_t next = in.small();
        const double waiting = in.real();
        PedestrianModelSendRouteParameters(current, next, 0, 0, 0, waiting, 0, 0, 0, 0);
        PedestrianModelSetValue(PEDESTRIAN_DATA_STEERING, 0, n, 0, in.byte() & 1, 0.0, nullptr);
        PedestrianModelExecuteCommand(PEDESTRIAN_COMMAND_CREATE, 0);
        break;
      }
      case 13:
        if (advances++ < kMaxAdvances) {
          time += in.byte() * 0.05;
          PedestrianModelSetValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, time, nullptr);
        }
        break;
      default: {
        int32_t leaves = 0;
        double x = 0.0;
        const int32_t n = in.small();
        PedestrianModelSetValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, n, 0.0, nullptr);
        PedestrianModelExecuteCommand(PEDESTRIAN_COMMAND_FETCH, 0);
        PedestrianModelGetValue(PEDESTRIAN_DATA_POS_X, 0, n, 0, nullptr, &x, nullptr);
        PedestrianModelGetValue(PEDESTRIAN_DATA_LEAVES, 0, n, 0, &leaves, nullptr, nullptr);
        break;
      }
    }
  }
  return 0;
}
