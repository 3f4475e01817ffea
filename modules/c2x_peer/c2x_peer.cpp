// zolvan_c2x_peer: a C2X application. It listens on the loopback address,
// takes the simulator's connection, reads the static network data, and in
// every time step reads the step data and advises speed around roadside
// units: every C2X vehicle within the radius of a roadside unit gets the
// advised speed as its desired speed and the advice colour; a vehicle that
// leaves every unit's radius gets its own desired speed back (the colour
// stays, marking the vehicles that were advised). It ends when the
// simulator's continue flag is false or the connection closes.
//
//   zolvan_c2x_peer [--port N] [--radius M] [--speed KMH] [--color RRGGBB]
//                   [--accept-timeout S]
//
// Defaults: the port the simulator names in ZOLVAN_C2X_PORT (9321 without
// it), radius 100 m, speed 30 km/h, colour ff0000 (red), 60 s to wait for
// the simulator's connection. Progress goes to standard
// output (which the simulator joins to its standard error); the exit code
// is 0 after a run that ended normally, 1 after an error, 2 for bad
// arguments.

#include "interfaces/c2x/commands.h"
#include "interfaces/c2x/frame_socket.h"
#include "interfaces/c2x/records.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace zolvan::c2x;

constexpr double kKmhPerMs = 3.6;

struct Options {
  std::uint16_t port = kC2XPort;
  double radiusM = 100.0;
  double speedKmh = 30.0;
  std::uint32_t colour = 0xFF0000;
  double acceptTimeoutS = 60.0;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "zolvan_c2x_peer: " << problem << "\n"
            << "usage: zolvan_c2x_peer [--port N] [--radius M] [--speed KMH] [--color RRGGBB] [--accept-timeout S]\n";
  std::exit(2);
}

double number(const std::string& option, const char* text, double low, double high) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value) || value < low || value > high)
    usage(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
          text + "\"");
  return value;
}

Options parse(int argc, char** argv) {
  Options o;
  // The simulator that started us says where it connects.
  if (const char* port = std::getenv("ZOLVAN_C2X_PORT"))
    o.port = static_cast<std::uint16_t>(number("ZOLVAN_C2X_PORT", port, 1, 65535));
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) usage(option == "--help" ? "help" : option + " needs a value");
    const char* value = argv[++i];
    if (option == "--port") {
      o.port = static_cast<std::uint16_t>(number(option, value, 1, 65535));
    } else if (option == "--radius") {
      o.radiusM = number(option, value, 0, 1e6);
    } else if (option == "--speed") {
      o.speedKmh = number(option, value, 0, 500);
    } else if (option == "--accept-timeout") {
      o.acceptTimeoutS = number(option, value, 0.1, 86400);
    } else if (option == "--color") {
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(value, &end, 16);
      if (end == value || *end != '\0' || rgb > 0xFFFFFF) usage("--color takes six hexadecimal digits RRGGBB");
      o.colour = static_cast<std::uint32_t>(rgb);
    } else {
      usage("unknown option " + option);
    }
  }
  return o;
}

class Session {
 public:
  Session(FrameSocket& socket, const Options& options) : socket_(socket), options_(options) {}

  // The static data, then one exchange per step until the continue flag is
  // false.
  void Run() {
    const ZOLVANData network = DecodeZOLVANData(ask(InitFromZolvanCommand{}));
    std::cout << "zolvan_c2x_peer: connected; " << network.links.size() << " links, "
              << network.signalControllers.size() << " signal controllers, " << network.drivingBehaviors.size()
              << " driving behaviours" << std::endl;
    bool goOn = true;
    while (goOn) {
      std::vector<unsigned char> stepData;
      try {
        stepData = ask(InitTimestepFromZolvanCommand{});
      } catch (const std::system_error& e) {
        // A run stopped between two steps closes the connection.
        if (e.code() != std::errc::connection_reset && e.code() != std::errc::broken_pipe) throw;
        std::cout << "zolvan_c2x_peer: the simulator closed the connection" << std::endl;
        break;
      }
      step(DecodeZOLVANTimestepData(stepData));
      goOn = DecodeBoolReply(ask(OperationsFinishedCommand{}));
      ++steps_;
    }
    std::cout << "zolvan_c2x_peer: run ended after " << steps_ << " steps; " << advisedEver_
              << " vehicles were advised " << options_.speedKmh << " km/h" << std::endl;
  }

 private:
  std::vector<unsigned char> ask(const Command& command) {
    // The simulator answers between its steps, however long a paused run
    // keeps it: no time limit here, a closed connection ends the wait.
    socket_.WriteFrame(EncodeCommand(command), Clock::time_point::max());
    return socket_.ReadFrame(Clock::time_point::max());
  }

  void expectTrue(const Command& command) {
    if (!DecodeBoolReply(ask(command)))
      throw std::runtime_error(std::string(ExportKey(command)) + " was answered false");
  }

  bool nearUnit(const ZOLVANStructs::Vehicle& v, const std::vector<ZOLVANStructs::RoadsideUnit>& units) const {
    for (const auto& unit : units)
      if (unit.vehicle != v.number && std::hypot(v.x - unit.x, v.y - unit.y) <= options_.radiusM) return true;
    return false;
  }

  void step(const ZOLVANTimestepData& data) {
    const double advised = options_.speedKmh / kKmhPerMs;
    std::map<std::int32_t, double> stillAdvised;
    for (const ZOLVANStructs::Vehicle& v : data.vehicles) {
      const auto before = advised_.find(v.number);
      if (nearUnit(v, data.roadsideUnits)) {
        const double own = before != advised_.end() ? before->second : v.desiredSpeed;
        stillAdvised[v.number] = own;
        if (before == advised_.end()) {
          ++advisedEver_;
          const auto c = options_.colour;
          expectTrue(SetColorCommand{v.number, static_cast<std::uint8_t>(c >> 16),
                                     static_cast<std::uint8_t>((c >> 8) & 0xFF), static_cast<std::uint8_t>(c & 0xFF)});
        }
        // Sent while the vehicle is near: a desired-speed decision on the
        // way would otherwise give it its own speed again.
        if (v.desiredSpeed != advised) expectTrue(SetDesiredSpeedCommand{v.number, advised});
      } else if (before != advised_.end()) {
        expectTrue(SetDesiredSpeedCommand{v.number, before->second});
      }
    }
    advised_ = std::move(stillAdvised);
  }

  FrameSocket& socket_;
  const Options& options_;
  std::map<std::int32_t, double> advised_;  // vehicle -> its own desired speed, m/s
  long steps_ = 0;
  long advisedEver_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  try {
    FrameListener listener(options.port);
    std::cout << "zolvan_c2x_peer: listening on 127.0.0.1:" << listener.Port() << std::endl;
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.acceptTimeoutS));
    std::unique_ptr<FrameSocket> socket = listener.Accept(Clock::now() + limit);
    Session(*socket, options).Run();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "zolvan_c2x_peer: " << e.what() << std::endl;
    return 1;
  }
}
