// zolvan_c2x_test_relay: the C2X application the C2X tests start, so that a
// test can play the application on a thread of its own while the simulator
// talks, as in any run, to the program it started. It listens on the port
// the simulator names (ZOLVAN_C2X_PORT), takes the simulator's connection,
// connects to the test on 127.0.0.1:TO and passes the bytes both ways
// unchanged until either side closes; then it closes the other and ends.
//
//   zolvan_c2x_test_relay TO
//
// Exit code 0 after a relayed session, 1 when a socket fails, 2 for bad
// arguments. It is built with the tests and is no application of its own.

#include "interfaces/c2x/frame_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using namespace zolvan::c2x;

constexpr auto kAcceptLimit = std::chrono::seconds(60);
constexpr std::size_t kChunkBytes = 64 * 1024;

std::uint16_t portOf(const char* text) {
  char* end = nullptr;
  const unsigned long value = text ? std::strtoul(text, &end, 10) : 0;
  if (!text || *end != '\0' || value < 1 || value > 65535) {
    std::cerr << "zolvan_c2x_test_relay: \"" << (text ? text : "") << "\" is no port\n";
    std::exit(2);
  }
  return static_cast<std::uint16_t>(value);
}

void makeBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return -1;
  return fd;
}

// Copies what `from` has to `to`; false once `from` closed or either failed.
bool pass(int from, int to) {
  char buffer[kChunkBytes];
  const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  for (ssize_t done = 0; done < got;) {
    const ssize_t sent = ::send(to, buffer + done, static_cast<std::size_t>(got - done), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += sent;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zolvan_c2x_test_relay TO (the simulator's port in ZOLVAN_C2X_PORT)\n";
    return 2;
  }
  const std::uint16_t to = portOf(argv[1]);
  const std::uint16_t own = portOf(std::getenv("ZOLVAN_C2X_PORT"));
  try {
    FrameListener listener(own);
    std::unique_ptr<FrameSocket> simulator = listener.Accept(Clock::now() + kAcceptLimit);
    const int a = simulator->NativeHandle();
    makeBlocking(a);
    const int b = connectTo(to);
    if (b < 0) {
      std::cerr << "zolvan_c2x_test_relay: cannot connect to 127.0.0.1:" << to << ": " << std::strerror(errno) << '\n';
      return 1;
    }
    pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (bool open = true; open;) {
      if (::poll(ends, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (ends[0].revents) open = pass(a, b);
      if (open && ends[1].revents) open = pass(b, a);
    }
    ::close(b);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "zolvan_c2x_test_relay: " << e.what() << '\n';
    return 1;
  }
}
