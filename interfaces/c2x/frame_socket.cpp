/*
 * Moves length-prefixed frames over TCP on the loopback network. Communicator::Connect makes the
 * client's socket and FrameListener::Accept the server's; both end up in a FrameSocket, which owns
 * the descriptor and does the transfers. Before each send or recv, waitReady polls against an
 * absolute deadline, so one time budget covers a whole frame however many pieces it takes.
 * Failures leave as std::system_error through fail or failWithDetail, and a Communicator can read
 * or write only after Connect has succeeded.
 */
#include "interfaces/c2x/frame_socket.h"

#include "interfaces/c2x/frame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zolvan::c2x {
namespace {

constexpr std::uint32_t kLoopbackNetMask = 0xFF000000u;
constexpr std::uint32_t kLoopbackNet = 0x7F000000u;
constexpr int kListenBacklog = 4;

[[noreturn]] void fail(const char* what, int error) { throw std::system_error(error, std::generic_category(), what); }

[[noreturn]] void failWithDetail(const char* what, const std::string& detail) {
  throw std::system_error(std::make_error_code(std::errc::protocol_error), std::string(what) + ": " + detail);
}

// A passed deadline gives 0, so poll only looks and returns. The cap of 60,000 ms keeps the value
// within int; a deadline five minutes off is waited for in several slices by waitReady's loop.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until `fd` is ready for `events`; false when `deadline` passed first.
bool waitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, millisecondsUntil(deadline));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the call that follows reports the error
    // A poll that ran out may only have used up its capped or rounded-down slice, so the clock
    // decides.
    if (n == 0 && Clock::now() >= deadline) return false;
  }
}

sockaddr_in loopbackAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address;
  return a;
}

}  // namespace

// ---- FrameSocket

FrameSocket::~FrameSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void FrameSocket::WriteFrame(const std::vector<unsigned char>& body, Clock::time_point deadline) {
  WriteBytes(EncodeFrame(body), deadline);
}

void FrameSocket::WriteBytes(const std::vector<unsigned char>& frame, Clock::time_point deadline) {
  if (fd_ < 0) fail("write", EBADF);
  std::size_t done = 0;
  // send may take only part: of 308 bytes it may accept 200, and the next round offers the 108
  // from offset 200. The deadline is not renewed between rounds.
  while (done < frame.size()) {
    if (!waitReady(fd_, POLLOUT, deadline)) fail("write", ETIMEDOUT);
    // No SIGPIPE: a peer that went away is an error of the exchange.
    const ssize_t sent = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail("write", errno);
    }
    done += static_cast<std::size_t>(sent);
  }
}

void FrameSocket::readExactly(unsigned char* data, std::size_t size, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < size) {
    if (!waitReady(fd_, POLLIN, deadline)) fail("read", ETIMEDOUT);
    const ssize_t got = ::recv(fd_, data + done, size - done, 0);
    // `size - done` is above 0 here, so 0 bytes mean that the peer closed its end, perhaps in the
    // middle of a frame.
    if (got == 0) fail("read", ECONNRESET);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail("read", errno);
    }
    done += static_cast<std::size_t>(got);
  }
}

std::vector<unsigned char> FrameSocket::ReadFrame(Clock::time_point deadline) {
  if (fd_ < 0) fail("read", EBADF);
  char header[kFrameHeaderBytes];
  readExactly(reinterpret_cast<unsigned char*>(header), sizeof header, deadline);
  std::uint32_t length = 0;
  std::string error;
  // Checked before the body is allocated. The header bytes are consumed by now, so after this
  // error the next read would not start at a frame boundary.
  if (!DecodeFrameHeader(header, length, error)) failWithDetail("read", error);
  std::vector<unsigned char> body(length);
  if (length > 0) readExactly(body.data(), length, deadline);
  return body;
}

void FrameSocket::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the close, so that after a failure the destructor does not close the same
  // number again, which may belong to another file by then.
  fd_ = -1;
  if (::close(fd) != 0) fail("close", errno);
}

// ---- Communicator

Communicator::Communicator(const std::string& host, std::uint16_t port) : port_(port) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1)
    failWithDetail("address", "\"" + host + "\" is not a numeric IPv4 address");
  if ((ntohl(parsed.s_addr) & kLoopbackNetMask) != kLoopbackNet)
    failWithDetail("address", host + " is not a loopback address; the C2X application must run on this machine");
  address_ = parsed.s_addr;
}

Communicator::~Communicator() {
  try {
    Close();
  } catch (const std::system_error&) {
    // Nothing more can be done about a socket that does not close.
  }
}

void Communicator::Connect(std::chrono::milliseconds limit) {
  if (IsConnected()) return;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) fail("connect", errno);
  // Owns the descriptor from here on, so each fail below closes it; socket_ is set only once the
  // connection stands.
  auto socket = std::make_unique<FrameSocket>(fd);
  const sockaddr_in target = loopbackAddress(address_, port_);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (errno != EINPROGRESS) fail("connect", errno);
    if (!waitReady(fd, POLLOUT, Clock::now() + limit)) fail("connect", ETIMEDOUT);
    int error = 0;
    socklen_t length = sizeof error;
    // Writable means only that the attempt has ended; SO_ERROR tells how, for instance
    // ECONNREFUSED when nobody listens.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) fail("connect", errno);
    if (error != 0) fail("connect", error);
  }
  // Small frames go out at once: the exchange is strictly one reply per command.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  socket_ = std::move(socket);
}

void Communicator::WriteFrame(const std::vector<unsigned char>& body, Clock::time_point deadline) {
  if (!socket_) fail("write", ENOTCONN);
  socket_->WriteFrame(body, deadline);
}

std::vector<unsigned char> Communicator::ReadFrame(Clock::time_point deadline) {
  if (!socket_) fail("read", ENOTCONN);
  return socket_->ReadFrame(deadline);
}

bool Communicator::WaitForData(Clock::time_point deadline) {
  if (!socket_) fail("read", ENOTCONN);
  return waitReady(socket_->NativeHandle(), POLLIN, deadline);
}

void Communicator::Close() {
  if (!socket_) return;
  // Moved out first, so the Communicator counts as disconnected even when the close throws.
  std::unique_ptr<FrameSocket> socket = std::move(socket_);
  socket->Close();
}

// ---- FrameListener

FrameListener::FrameListener(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) fail("listen", errno);
  // A run that follows at once binds again while the last connection lingers.
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = loopbackAddress(htonl(INADDR_LOOPBACK), port);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, kListenBacklog) != 0) {
    // Saved because close may overwrite errno. The destructor does not run when the constructor
    // throws, so the descriptor is closed here.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    fail("listen", error);
  }
  // With `port` 0 the system picked the number at bind, so the real one is read back.
  socklen_t length = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
}

FrameListener::~FrameListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FrameSocket> FrameListener::Accept(Clock::time_point deadline) {
  for (;;) {
    if (!waitReady(fd_, POLLIN, deadline)) fail("accept", ETIMEDOUT);
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return std::make_unique<FrameSocket>(fd);
    }
    // ECONNABORTED is a client that gave up before it was accepted; waiting goes on under the same
    // deadline.
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) fail("accept", errno);
  }
}

}  // namespace zolvan::c2x
