#pragma once
// The live frame: what the browser draws of a running simulation or replay
// at one moment, in a compact binary form (little-endian, no padding):
//
//   header   "ZLF1", u8 source (0 nothing runs, 1 simulation, 2 replay),
//            3 bytes 0, f64 simulation second, f64 origin x, f64 origin y,
//            f32 speed factor (-1 not measured), i32 cycle second of the
//            first controller (-1 none), u32 vehicles, u32 pedestrians,
//            u32 signal heads, u32 run number                      (56 bytes)
//   vehicle  i32 number, f32 x, f32 y (m from the origin, middle of the
//            body), f32 heading (rad, 0 east, counter-clockwise), f32
//            length, f32 width (m), u32 colour 0xAARRGGBB, f32 speed
//            (km/h), u32 link number                                (36 bytes)
//   pedestrian u32 number, f32 x, f32 y, f32 z (m), f32 width (m),
//            u32 colour                                              (24 bytes)
//   signal head u32 number, i32 state (1 red, 2 red-amber, 3 green, 4
//            amber, 5 off, ... as the automation's state names count)  (8 bytes)
//
// Positions are sent relative to an origin near the network, so that the
// four-byte numbers keep centimetres even in large projected coordinates.

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CLink;
class CNetwork;

namespace zolvan::gui::web {

inline constexpr std::size_t kFrameHeaderBytes = 56;
inline constexpr std::size_t kFrameVehicleBytes = 36;
inline constexpr std::size_t kFramePedestrianBytes = 24;
inline constexpr std::size_t kFrameSignalHeadBytes = 8;

// TestRun: a test run of the signal controllers, which has no traffic.
enum class FrameSource : uint8_t { Nothing = 0, Simulation = 1, Replay = 2, TestRun = 3 };

// One vehicle as the frame carries it (used by the builder and by tests
// that read a frame back).
struct FrameVehicle {
  int32_t number = 0;
  float x = 0, y = 0, heading = 0, length = 0, width = 0;
  uint32_t colour = 0;
  float speedKmh = 0;
  uint32_t link = 0;
};
struct FramePedestrian {
  uint32_t number = 0;
  float x = 0, y = 0, z = 0, width = 0;
  uint32_t colour = 0;
};
struct FrameSignalHead {
  uint32_t number = 0;
  int32_t state = 0;
};
struct DecodedFrame {
  FrameSource source = FrameSource::Nothing;
  double simulationSecond = 0, originX = 0, originY = 0;
  float speedFactor = -1;
  int32_t cycleSecond = -1;
  uint32_t runNumber = 0;
  std::vector<FrameVehicle> vehicles;
  std::vector<FramePedestrian> pedestrians;
  std::vector<FrameSignalHead> signalHeads;
};

// Reads a frame back; false for bytes that are not a whole frame.
bool DecodeFrame(const std::string& bytes, DecodedFrame& frame);

class LiveFrameBuilder {
 public:
  // Positions are sent relative to (x, y), m.
  void SetOrigin(double x, double y);
  // Writes the frame of the network's current state into `out` (its
  // previous contents go; its capacity is reused). Runs on the thread that
  // steps the network, between two steps.
  void Build(CNetwork& network, std::string& out);

 private:
  // A link's course prepared once: its points and the distance along it
  // of each point, so that a vehicle's position needs no allocation.
  struct Course {
    uint64_t stamp = 0;  // of the points it was made from
    std::vector<double> x, y, along;
  };
  const Course& course(const CLink& link);
  // The speed of a replay: recorded seconds per wall second, measured over
  // periods of more than a second as the status line measures a run; -1
  // until the first period ends.
  double replaySpeed(bool replaying, double second);

  double originX_ = 0.0;
  bool replayMeasured_ = false;
  std::chrono::steady_clock::time_point replayFrom_{};
  double replayFromSecond_ = 0.0;
  double replaySpeed_ = -1.0;
  double originY_ = 0.0;
  std::unordered_map<const CLink*, Course> courses_;
  const CNetwork* coursesOf_ = nullptr;
};

}  // namespace zolvan::gui::web
