#pragma once
// The channel buffer between the simulator and a controller program: the
// messages that travel over the program's socket. A message is a frame of
// 32-bit little-endian integers: the item, the payload length in bytes, then
// the payload, which is the flat sequence of triplets of a send buffer or of
// an answer. The receiver finds the end of the meaningful data by the end
// record 999, not by the length.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {

// What a message asks for or answers.
enum class ChannelItem : uint32_t {
  Hello = 1,       // the program is ready (program to simulator, no payload)
  DateiLesen = 2,  // read the supply files (a poke with the send buffer)
  Init = 3,        // initialise (a poke with the send buffer)
  Rechnen = 4,     // compute one step (a poke with the send buffer)
  Wunschbild = 5,  // the desired states (a request; the answer carries them)
};

// An answer longer than this is not believed.
inline constexpr uint32_t kMaxChannelPayloadBytes = 1u << 20;
inline constexpr std::size_t kChannelHeaderBytes = 8;

// The frame of `item` with `payload`.
std::vector<unsigned char> EncodeChannelMessage(ChannelItem item, const std::vector<unsigned char>& payload);

// Writes all of `bytes` to descriptor `fd`; false with `error` set when the
// peer closed or nothing could be written before `deadline`.
bool WriteChannelBytes(int fd, const std::vector<unsigned char>& bytes,
                       std::chrono::steady_clock::time_point deadline, std::string& error);
// Reads one message from `fd` before `deadline`. False with `error` set when
// the peer closed, the time ran out, or the frame is not one of ours (an
// unknown item, a payload beyond kMaxChannelPayloadBytes).
bool ReadChannelMessage(int fd, std::chrono::steady_clock::time_point deadline, ChannelItem& item,
                        std::vector<unsigned char>& payload, std::string& error);

}  // namespace zolvan::signalcontrol
