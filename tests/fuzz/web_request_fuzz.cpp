// Fuzz target of the browser front end's server: any bytes sent to it as a
// request (with or without the session's token spliced in) get an answer or
// a closed connection, never a crash or a hang, and the server still answers
// a good request afterwards. The same bytes also go through the query, form,
// origin and "-serve" word readers.

#include "gui/web/web_front_end.h"
#include "gui/web/web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace zolvan::gui::web;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr int kAnswerLimitSeconds = 5;
constexpr int kConnectAttempts = 10;

WebServer& server() {
  static WebServer* instance = [] {
    auto* s = new WebServer();
    s->Start(kLoopbackAddress, 0);
    s->PublishMenu("{}");
    return s;
  }();
  return *instance;
}

// libFuzzer's timer signal interrupts a call that waits on a socket with a
// receive timeout, and such a call is not restarted: an interrupted call is
// made again, never taken for the server's answer.
bool interrupted(const boost::system::error_code& error) { return error == asio::error::interrupted; }

// A connected socket that gives up waiting after the answer limit; the
// server must keep accepting, so failing to connect is a finding.
void connect(tcp::socket& socket) {
  boost::system::error_code error;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    // After an interrupted connect the socket is in an unknown state: a new one.
    socket.close(error);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server().Port()), error);
    if (!interrupted(error)) break;
  }
  if (error) std::abort();
  timeval limit{kAnswerLimitSeconds, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Sends `bytes`, ends the sending side and reads until the server closes or
// goes quiet; what it read.
std::string exchange(const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  connect(socket);
  boost::system::error_code error;
  for (std::size_t sent = 0; sent < bytes.size();) {
    sent += socket.write_some(asio::buffer(bytes.data() + sent, bytes.size() - sent), error);
    if (error && !interrupted(error)) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, error);
  std::string answer;
  char chunk[4096];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(chunk), error);
    if (interrupted(error)) continue;
    if (error) break;
    answer.append(chunk, n);
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  QueryValue(text, "token");
  FormValues(text);
  OriginMatches(text, "127.0.0.1:80");
  IsLoopbackAddress(text);
  std::string error;
  ParseServeEndpoint(text, error);
  // "TOKEN" in the input becomes the real token and the host "x" the
  // server's own address, so that the fuzzer reaches the handlers behind
  // both checks.
  for (std::size_t at = text.find("TOKEN"); at != std::string::npos; at = text.find("TOKEN", at))
    text.replace(at, 5, server().Token());
  const std::string host = "127.0.0.1:" + std::to_string(server().Port());
  for (std::size_t at = text.find("Host: x\r"); at != std::string::npos; at = text.find("Host: x\r", at + 1))
    text.replace(at + 6, 1, host);
  exchange(text);
  const std::string good =
      exchange("GET /api/menu?token=" + server().Token() + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  if (good.rfind("HTTP/1.1 200", 0) != 0) std::abort();
  return 0;
}
