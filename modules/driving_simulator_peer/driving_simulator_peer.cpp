// A stand-in driving simulator. It creates the shared block and the two
// events of the coupling, drives one vehicle in a straight line at a
// constant speed, and in every exchange reads the traffic's vehicle records.
//
//   zolvan_driving_simulator_peer --report FILE [--suffix S] [--x M] [--y M]
//       [--heading RAD] [--speed MS] [--dt S] [--timeout S] [--silent-after N]
//       [--stop-after N] [--hostile-after N --hostile FIELD=VALUE]
//
// When it has created the block it writes FILE.ready. It answers every exchange
// until the traffic side stops signalling for --timeout seconds, or, with
// --silent-after N, stops answering after N exchanges (to test the traffic
// side's time limit). With --stop-after N it asks the traffic side to stop
// (status 3) in its N-th answer. With --hostile-after N it sends, from its
// N-th answer on, VALUE (as strtod reads it: nan, inf, 1e6, ...) for FIELD
// (x, y, z, heading or speed) of its vehicle. At the end it writes FILE:
//   exchanges <count>
//   max_records <most vehicle records in one exchange>
//   seen <vehicle numbers of all records, ascending, space-separated>
//   on_link1 <records of vehicles on link 1, which runs along the x axis>
//   front_off <of them, those whose x is more than 1 m from their position
//              on the link or whose y is more than 4 m from the axis>
//   heading_off <of them, those whose heading is more than 0.3 rad off the
//                link's direction>
// and removes the shared objects it made. Exit code 0, or 1 on bad
// arguments or when the shared objects cannot be made.
//
// The layout is the coupling's (little-endian): status at 0, buffer index
// at 4, simulator vehicle count at 2020, vehicle record count of buffer b at
// 2024 + 4b, simulator vehicle records (x, y, z, heading, -, speed as
// doubles) from 2064, vehicle records of 288 bytes from 3344 + 288000b with
// the vehicle number first.

#include "platform/os/shared_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include <semaphore.h>
#include <sys/mman.h>

namespace {

constexpr std::size_t kSize = 635344;
constexpr std::size_t kBufferIndex = 4;
constexpr std::size_t kSimulatorVehicleCount = 2020;
constexpr std::size_t kVehicleRecordCount = 2024;
constexpr std::size_t kSimulatorVehicles = 2064;
constexpr std::size_t kSimX = 0, kSimY = 8, kSimZ = 16, kSimHeading = 24, kSimSpeed = 40;
constexpr std::size_t kStatus = 0;
constexpr int32_t kStatusStop = 3;
constexpr std::size_t kVehicleRecords = 3344;
constexpr std::size_t kRecX = 112, kRecY = 120, kRecHeading = 136, kRecLink = 168, kRecPosition = 272;
constexpr double kFrontTolerance = 1.0;     // m
constexpr double kAxisTolerance = 4.0;      // m, two lanes either side of the axis
constexpr double kHeadingTolerance = 0.3;   // rad
constexpr std::size_t kVehicleRecordSize = 288;
constexpr std::size_t kVehicleBufferSize = 288000;
constexpr int32_t kMaxRecords = 1000;

struct Options {
  std::string report;
  std::string suffix;
  double x = 100.0, y = 0.0, heading = 0.0, speed = 10.0, dt = 0.1, timeout = 30.0;
  long silentAfter = -1;
  long stopAfter = -1;
  long hostileAfter = -1;
  std::string hostileField;
  double hostileValue = 0.0;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--report") o.report = value;
    else if (key == "--suffix") o.suffix = value;
    else if (key == "--x") o.x = std::atof(value);
    else if (key == "--y") o.y = std::atof(value);
    else if (key == "--heading") o.heading = std::atof(value);
    else if (key == "--speed") o.speed = std::atof(value);
    else if (key == "--dt") o.dt = std::atof(value);
    else if (key == "--timeout") o.timeout = std::atof(value);
    else if (key == "--silent-after") o.silentAfter = std::atol(value);
    else if (key == "--stop-after") o.stopAfter = std::atol(value);
    else if (key == "--hostile-after") o.hostileAfter = std::atol(value);
    else if (key == "--hostile") {
      const std::string pair = value;
      const std::size_t equals = pair.find('=');
      if (equals == std::string::npos) return false;
      o.hostileField = pair.substr(0, equals);
      o.hostileValue = std::strtod(pair.c_str() + equals + 1, nullptr);
    } else return false;
  }
  return !o.report.empty() && (argc % 2) == 1;
}

int32_t readInt(const unsigned char* data, std::size_t at) {
  int32_t v = 0;
  std::memcpy(&v, data + at, sizeof v);
  return v;
}

void writeInt(unsigned char* data, std::size_t at, int32_t v) { std::memcpy(data + at, &v, sizeof v); }
void writeDouble(unsigned char* data, std::size_t at, double v) { std::memcpy(data + at, &v, sizeof v); }
double readDouble(const unsigned char* data, std::size_t at) {
  double v = 0.0;
  std::memcpy(&v, data + at, sizeof v);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: %s --report FILE [--suffix S] [--x M] [--y M] [--heading RAD] [--speed MS] "
                         "[--dt S] [--timeout S] [--silent-after N]\n", argv[0]);
    return 1;
  }
  const std::string memoryName = "ZOLVAN530_DSI_sharedMemory" + o.suffix;
  const std::string toName = "ZOLVAN530_DSI_sendToZolvan" + o.suffix;
  const std::string fromName = "ZOLVAN530_DSI_receiveFromZolvan" + o.suffix;
  // Leftovers of an earlier peer with this suffix would confuse the handshake.
  shm_unlink(("/" + memoryName).c_str());
  sem_unlink(("/" + toName).c_str());
  sem_unlink(("/" + fromName).c_str());

  ZOs::SharedMemory memory;
  ZOs::NamedEvent toZolvan, fromZolvan;
  if (!memory.Create(memoryName, kSize) || !memory.Map(kSize) || !toZolvan.CreateOrOpen(toName) ||
      !fromZolvan.CreateOrOpen(fromName)) {
    std::fprintf(stderr, "cannot create the shared objects\n");
    return 1;
  }
  unsigned char* data = memory.Data();
  double x = o.x;
  double y = o.y;
  writeInt(data, kSimulatorVehicleCount, 1);
  writeDouble(data, kSimulatorVehicles + kSimX, x);
  writeDouble(data, kSimulatorVehicles + kSimY, o.y);
  writeDouble(data, kSimulatorVehicles + kSimZ, 0.0);
  writeDouble(data, kSimulatorVehicles + kSimHeading, o.heading);
  writeDouble(data, kSimulatorVehicles + kSimSpeed, o.speed);
  std::ofstream(o.report + ".ready") << "ready\n";

  long exchanges = 0;
  int32_t maxRecords = 0;
  std::set<int32_t> seen;
  long onLink1 = 0, frontOff = 0, headingOff = 0;
  while (fromZolvan.Wait(o.timeout)) {
    ++exchanges;
    const int32_t buffer = readInt(data, kBufferIndex) != 0 ? 1 : 0;
    const int32_t count = std::clamp(readInt(data, kVehicleRecordCount + 4 * buffer), 0, kMaxRecords);
    maxRecords = std::max(maxRecords, count);
    for (int32_t i = 0; i < count; ++i) {
      const std::size_t at = kVehicleRecords + buffer * kVehicleBufferSize + i * kVehicleRecordSize;
      seen.insert(readInt(data, at));
      if (readInt(data, at + kRecLink) != 1) continue;
      ++onLink1;
      if (std::fabs(readDouble(data, at + kRecX) - readDouble(data, at + kRecPosition)) > kFrontTolerance ||
          std::fabs(readDouble(data, at + kRecY)) > kAxisTolerance)
        ++frontOff;
      if (!(std::fabs(readDouble(data, at + kRecHeading)) <= kHeadingTolerance)) ++headingOff;
    }
    if (exchanges > 1) {  // the first exchange is the start handshake
      x += o.speed * o.dt * std::cos(o.heading);
      y += o.speed * o.dt * std::sin(o.heading);
    }
    // The traffic side clears the counters when it starts.
    writeInt(data, kSimulatorVehicleCount, 1);
    writeDouble(data, kSimulatorVehicles + kSimX, x);
    writeDouble(data, kSimulatorVehicles + kSimY, y);
    writeDouble(data, kSimulatorVehicles + kSimZ, 0.0);
    writeDouble(data, kSimulatorVehicles + kSimHeading, o.heading);
    writeDouble(data, kSimulatorVehicles + kSimSpeed, o.speed);
    if (o.hostileAfter >= 0 && exchanges >= o.hostileAfter) {
      const std::size_t field = o.hostileField == "x"         ? kSimX
                                : o.hostileField == "y"       ? kSimY
                                : o.hostileField == "z"       ? kSimZ
                                : o.hostileField == "heading" ? kSimHeading
                                                              : kSimSpeed;
      writeDouble(data, kSimulatorVehicles + field, o.hostileValue);
    }
    if (o.stopAfter >= 0 && exchanges >= o.stopAfter) writeInt(data, kStatus, kStatusStop);
    if (o.silentAfter >= 0 && exchanges >= o.silentAfter) break;
    toZolvan.Signal();
  }

  std::ofstream report(o.report);
  report << "exchanges " << exchanges << "\nmax_records " << maxRecords << "\nseen";
  for (int32_t n : seen) report << ' ' << n;
  report << "\non_link1 " << onLink1 << "\nfront_off " << frontOff << "\nheading_off " << headingOff << '\n';
  toZolvan.Close(true);
  fromZolvan.Close(true);
  memory.Close();
  return 0;
}
