#pragma once
// The TCP ends of the C2X connection, on the loopback interface only. The
// simulator is the client (Communicator); the C2X application listens
// (FrameListener) and talks through the FrameSocket it accepts. Every wait
// has a deadline; a peer that closes, stalls past it or sends a frame
// header that is not one of ours is a std::system_error whose text says
// what failed ("read", "write", "connect", "close") and why.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::c2x {

using Clock = std::chrono::steady_clock;

// The simulator's port on the C2X application.
inline constexpr std::uint16_t kC2XPort = 9321;

// One connected socket.
class FrameSocket {
 public:
  explicit FrameSocket(int fd) : fd_(fd) {}
  ~FrameSocket();
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  // Writes header and body; "write" error when the peer is gone or does not
  // take the bytes before `deadline`.
  void WriteFrame(const std::vector<unsigned char>& body, Clock::time_point deadline);
  // Writes `bytes` as they stand (a frame already made), under the same
  // rules as WriteFrame.
  void WriteBytes(const std::vector<unsigned char>& bytes, Clock::time_point deadline);
  // Reads one frame's body; "read" error when the peer closed, nothing came
  // before `deadline`, or the header is not a length (up to kMaxFrameBodyBytes).
  std::vector<unsigned char> ReadFrame(Clock::time_point deadline);
  // Closes the socket; "close" error when that fails. Nothing when closed.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The socket's descriptor (-1 when closed), to ask the system about it.
  int NativeHandle() const { return fd_; }

 private:
  void readExactly(unsigned char* data, std::size_t size, Clock::time_point deadline);
  int fd_;
};

// The simulator's client. The address must be a numeric IPv4 address of
// the loopback network (127.x.x.x); anything else is refused at
// construction.
class Communicator {
 public:
  Communicator(const std::string& host, std::uint16_t port);
  ~Communicator();
  Communicator(const Communicator&) = delete;
  Communicator& operator=(const Communicator&) = delete;

  // One connection attempt, waiting at most `limit`; "connect" error when
  // nobody listens or it fails otherwise.
  void Connect(std::chrono::milliseconds limit);
  bool IsConnected() const { return socket_ != nullptr && socket_->IsOpen(); }
  // The connected socket's descriptor; -1 without a connection.
  int NativeHandle() const { return socket_ ? socket_->NativeHandle() : -1; }
  void WriteFrame(const std::vector<unsigned char>& body, Clock::time_point deadline);
  std::vector<unsigned char> ReadFrame(Clock::time_point deadline);
  // True once the connection has bytes to read (or has been closed, which
  // the read then reports); false when `deadline` passed first.
  bool WaitForData(Clock::time_point deadline);
  void Close();

 private:
  std::uint32_t address_ = 0;  // network byte order
  std::uint16_t port_;
  std::unique_ptr<FrameSocket> socket_;
};

// The application's end: listens on the loopback address.
class FrameListener {
 public:
  // Binds 127.0.0.1:`port` (0: a free port of the system's choice) and
  // listens; std::system_error "listen" when it cannot.
  explicit FrameListener(std::uint16_t port);
  ~FrameListener();
  FrameListener(const FrameListener&) = delete;
  FrameListener& operator=(const FrameListener&) = delete;

  std::uint16_t Port() const { return port_; }
  // The next connection; "accept" error when none comes before `deadline`.
  std::unique_ptr<FrameSocket> Accept(Clock::time_point deadline);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace zolvan::c2x
