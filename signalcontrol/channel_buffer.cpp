/*
 * Sends and receives framed messages over a socket, coping with partial transfers and interrupted
 * calls. Writing and reading loop over the remaining bytes and wait with poll before each
 * transfer. The deadline is one absolute time for the whole message, so a slow peer cannot extend
 * it by sending single bytes. After a failure the stream may stand in the middle of a frame, so
 * the next read need not begin at a header.
 */
#include "signalcontrol/channel_buffer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zolvan::signalcontrol {
namespace {

using Clock = std::chrono::steady_clock;

// Lowest byte first, whatever the host's byte order: 500 (0x1F4) is written as F4 01 00 00.
void appendInt(std::vector<unsigned char>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>((value >> shift) & 0xFFu));
}

uint32_t intAt(const unsigned char* bytes) {
  uint32_t value = 0;
  // The cast comes before the shift because a byte of 0x80 or more, shifted by 24 as a signed int,
  // would not fit.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

// Milliseconds left before `deadline`, at least 0.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A negative timeout would make poll wait without limit, so a deadline already past becomes 0
  // and poll only looks once. The upper bound keeps the value inside an int.
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits until `fd` is ready for `events`; false with `error` on timeout.
bool waitFor(int fd, short events, Clock::time_point deadline, std::string& error) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is computed anew on each pass, so a signal that interrupts the wait does not
    // restart the full timeout.
    const int ready = ::poll(&p, 1, msLeft(deadline));
    // Also true when poll reports only a hang-up or an error; the recv or send that follows then
    // finds out which.
    if (ready > 0) return true;
    if (ready == 0) {
      error = "the controller program did not answer in time";
      return false;
    }
    if (errno != EINTR) {
      error = std::string("waiting for the controller program failed: ") + std::strerror(errno);
      return false;
    }
  }
}

bool readExactly(int fd, unsigned char* into, std::size_t size, Clock::time_point deadline, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    if (!waitFor(fd, POLLIN, deadline, error)) return false;
    const ssize_t got = ::recv(fd, into + done, size - done, 0);
    // At least one byte is requested here, so 0 can only mean that the peer shut down its side.
    if (got == 0) {
      error = "the controller program closed its channel";
      return false;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = std::string("reading from the controller program failed: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool knownItem(uint32_t item) {
  // A range test is enough because the items are numbered 1 to 5 without a gap. An item added
  // after Wunschbild has to become the new upper bound.
  return item >= static_cast<uint32_t>(ChannelItem::Hello) && item <= static_cast<uint32_t>(ChannelItem::Wunschbild);
}

}  // namespace

std::vector<unsigned char> EncodeChannelMessage(ChannelItem item, const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> bytes;
  bytes.reserve(kChannelHeaderBytes + payload.size());
  appendInt(bytes, static_cast<uint32_t>(item));
  appendInt(bytes, static_cast<uint32_t>(payload.size()));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

bool WriteChannelBytes(int fd, const std::vector<unsigned char>& bytes, Clock::time_point deadline,
                       std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!waitFor(fd, POLLOUT, deadline, error)) return false;
    // No SIGPIPE: a program that closed its end is an error of this run.
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = errno == EPIPE || errno == ECONNRESET
                  ? std::string("the controller program closed its channel")
                  : std::string("writing to the controller program failed: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

bool ReadChannelMessage(int fd, Clock::time_point deadline, ChannelItem& item, std::vector<unsigned char>& payload,
                        std::string& error) {
  unsigned char header[kChannelHeaderBytes];
  if (!readExactly(fd, header, sizeof header, deadline, error)) return false;
  const uint32_t code = intAt(header);
  const uint32_t length = intAt(header + 4);
  if (!knownItem(code)) {
    error = "the controller program sent an unknown message (item " + std::to_string(code) + ")";
    return false;
  }
  // Checked before the buffer is sized, so a corrupt length cannot cause a huge allocation.
  // Exactly 1048576 bytes still pass.
  if (length > kMaxChannelPayloadBytes) {
    error = "the controller program sent a message of " + std::to_string(length) + " bytes, more than " +
            std::to_string(kMaxChannelPayloadBytes);
    return false;
  }
  payload.assign(length, 0);
  if (length > 0 && !readExactly(fd, payload.data(), length, deadline, error)) return false;
  // Set only after the whole payload has arrived; on a failure `item` keeps its old value, while
  // `payload` may already be overwritten.
  item = static_cast<ChannelItem>(code);
  return true;
}

}  // namespace zolvan::signalcontrol
