// A controller program for the tests of the controller-program channel.
//
// Started by the simulator as
//   PROGRAM INSTANCE CONTROLLER C SUPPLY1 [SUPPLY2 [SUPPLY3]]
// in the network's folder, with its channel on descriptor 3. Messages are
// 32-bit little-endian integers: item, payload length in bytes, payload.
// It says hello (item 1), acknowledges every poke (items 2 to 4) with an
// empty message of the same item, and answers a request for the desired
// states (item 5) with triplets: switching frequency 1 (record 1000), per
// signal group the code wanted with transitions by the simulator (2002:
// 4 green, 2 red), then the end record 999.
//
// Its groups (those the simulator reports with record 2001, in that order)
// are green one after the other, each for the period of its supply file:
//   period SECONDS       green time of each group, 10 by default
//   die-at SECOND        ends without an answer at the first step at or after it
//   garbage-at SECOND    answers that step with bytes that are no message
//   silent-at SECOND     stops answering from that step on
// Lines it does not know are skipped.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kChannelFd = 3;
constexpr uint32_t kHello = 1;
constexpr uint32_t kRechnen = 4;
constexpr uint32_t kWunschbild = 5;
constexpr int32_t kEnd = 999;
constexpr int32_t kSimTicks = 9101;
constexpr int32_t kGroupState = 2001;
constexpr int32_t kFrequency = 1000;
constexpr int32_t kDesiredWithTransitions = 2002;
constexpr int32_t kCodeGreen = 4;
constexpr int32_t kCodeRed = 2;
constexpr int32_t kNever = -1;

struct Settings {
  int32_t period = 10;
  int32_t dieAt = kNever;
  int32_t garbageAt = kNever;
  int32_t silentAt = kNever;
};

Settings readSupply(const char* name) {
  Settings s;
  std::ifstream in(name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    int32_t value = 0;
    if (!(words >> key >> value)) continue;
    if (key == "period" && value > 0) s.period = value;
    if (key == "die-at") s.dieAt = value;
    if (key == "garbage-at") s.garbageAt = value;
    if (key == "silent-at") s.silentAt = value;
  }
  return s;
}

bool readAll(unsigned char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(kChannelFd, into + done, size - done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void writeAll(const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = ::write(kChannelFd, bytes.data() + done, bytes.size() - done);
    if (sent <= 0) std::exit(1);
    done += static_cast<std::size_t>(sent);
  }
}

void put(std::vector<unsigned char>& bytes, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>((u >> shift) & 0xFFu));
}

int32_t at(const std::vector<unsigned char>& bytes, std::size_t offset) {
  uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<int32_t>(u);
}

void send(uint32_t item, const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> bytes;
  put(bytes, static_cast<int32_t>(item));
  put(bytes, static_cast<int32_t>(payload.size()));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  writeAll(bytes);
}

struct State {
  int32_t second = 0;
  std::vector<int32_t> groups;
};

// Takes the clock and the group numbers out of a send buffer.
void readBuffer(const std::vector<unsigned char>& payload, State& state) {
  std::vector<int32_t> groups;
  std::size_t pos = 0;
  while (pos + 4 <= payload.size()) {
    const int32_t type = at(payload, pos);
    pos += 4;
    if (type == kEnd || pos + 8 > payload.size()) break;
    const int32_t number = at(payload, pos);
    const int32_t value = at(payload, pos + 4);
    pos += 8;
    if (type == kSimTicks) state.second = value;
    if (type == kGroupState) groups.push_back(number);
  }
  if (!groups.empty()) state.groups = groups;
}

std::vector<unsigned char> desiredStates(const State& state, const Settings& settings) {
  std::vector<unsigned char> bytes;
  put(bytes, kFrequency);
  put(bytes, 0);
  put(bytes, 1);
  const auto n = static_cast<int32_t>(state.groups.size());
  const int32_t greenIndex = n > 0 ? (state.second / settings.period) % n : -1;
  for (int32_t i = 0; i < n; ++i) {
    put(bytes, kDesiredWithTransitions);
    put(bytes, state.groups[static_cast<std::size_t>(i)]);
    put(bytes, i == greenIndex ? kCodeGreen : kCodeRed);
  }
  put(bytes, kEnd);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kFirstSupplyArgument = 5;
  const Settings settings = argc >= kFirstSupplyArgument ? readSupply(argv[kFirstSupplyArgument - 1]) : Settings{};
  State state;
  send(kHello, {});
  for (;;) {
    unsigned char header[8];
    if (!readAll(header, sizeof header)) return 0;  // the simulator closed the channel: the run is over
    std::vector<unsigned char> h(header, header + sizeof header);
    const auto item = static_cast<uint32_t>(at(h, 0));
    const auto length = static_cast<uint32_t>(at(h, 4));
    std::vector<unsigned char> payload(length);
    if (length > 0 && !readAll(payload.data(), length)) return 1;
    if (item == kWunschbild) {
      send(kWunschbild, desiredStates(state, settings));
      continue;
    }
    readBuffer(payload, state);
    if (item == kRechnen && settings.dieAt != kNever && state.second >= settings.dieAt) return 1;
    if (settings.silentAt != kNever && state.second >= settings.silentAt) continue;
    if (item == kRechnen && settings.garbageAt != kNever && state.second >= settings.garbageAt) {
      writeAll(std::vector<unsigned char>(16, 0xEE));
      continue;
    }
    send(item, {});
  }
}
