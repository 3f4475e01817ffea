// Fuzz target of the browser front end's server: any bytes sent to it as a
// request (with or without the session's token spliced in) get an answer or
// a closed connection, never a crash or a hang, and the server still answers
// a good request afterwards. The same bytes also go through the query and
// "-serve" word readers.

#include "gui/web/web_front_end.h"
#include "gui/web/web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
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

WebServer& server() {
  static WebServer* instance = [] {
    auto* s = new WebServer();
    s->Start(kLoopbackAddress, 0);
    s->PublishMenu("{}");
    return s;
  }();
  return *instance;
}

// Sends `bytes`, ends the sending side and reads until the server closes or
// goes quiet; what it read.
std::string exchange(const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server().Port()), error);
  if (error) std::abort();  // the server must keep accepting
  timeval limit{kAnswerLimitSeconds, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  asio::write(socket, asio::buffer(bytes), error);
  socket.shutdown(tcp::socket::shutdown_send, error);
  std::string answer;
  char chunk[4096];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(chunk), error);
    if (error) break;
    answer.append(chunk, n);
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  QueryValue(text, "token");
  std::string error;
  ParseServeEndpoint(text, error);
  // "TOKEN" in the input becomes the real token, so that the fuzzer reaches
  // the handlers behind the check.
  for (std::size_t at = text.find("TOKEN"); at != std::string::npos; at = text.find("TOKEN", at))
    text.replace(at, 5, server().Token());
  exchange(text);
  const std::string good = exchange("GET /api/menu?token=" + server().Token() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  if (good.rfind("HTTP/1.1 200", 0) != 0) std::abort();
  return 0;
}
