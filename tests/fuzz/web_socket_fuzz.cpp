// Fuzz target of the browser page's live connection: after a good handshake
// (with the session's token) anything a client can send reaches the server's
// reader: text and binary messages, messages in two fragments, pings,
// messages beyond the size limit, bytes that are no WebSocket frames, a close
// or a connection dropped in the middle. The server never crashes or hangs,
// queues only menu commands with a positive id, and still takes a command
// from a good client afterwards.
//
// Input: the first byte chooses how the connection goes on, the rest is the
// messages, one per line:
//   bit 0  after the messages, the bytes after a line "RAW" go out as they
//          are, not framed
//   bit 1  the client ends with a close frame (else it drops the connection)
//   bit 2  each message is sent in two fragments
// A line "B:..." is a binary message, "P:..." a ping, "L:N" a text message of
// N thousand bytes; any other line a text message ("command 180002").

#include "gui/web/web_front_end.h"
#include "gui/web/web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zolvan::gui::web;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The good client's command, which no input can be confused with in the
// queue: the checks look for it by this id.
constexpr int32_t kSentinel = std::numeric_limits<int32_t>::max();
constexpr int kAttempts = 10;
constexpr std::size_t kMaxPing = 125;     // the longest control frame payload
constexpr std::size_t kMaxLongKb = 64;    // "L:N" lines: at most this many thousand bytes
constexpr auto kQuiet = 1ms;              // a queue that stays empty this long is drained
constexpr auto kSentinelWait = 5s;

WebServer& server() {
  static WebServer* instance = [] {
    auto* s = new WebServer();
    s->Start(kLoopbackAddress, 0);
    return s;
  }();
  return *instance;
}

// The client's sockets block without a timeout, so libFuzzer's timer
// signal restarts them; a server that does not answer is then found by
// libFuzzer's own timeout. A call interrupted all the same is made again.
bool interrupted(const beast::error_code& error) { return error == asio::error::interrupted; }

// A client of the live connection after a good handshake; false when the
// server would not take one.
bool open(websocket::stream<tcp::socket>& ws) {
  beast::error_code error;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ws.next_layer().close(error);
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server().Port()), error);
    if (!error) ws.handshake("127.0.0.1", "/ws?token=" + server().Token(), error);
    if (!error) return true;
    if (!interrupted(error)) return false;
  }
  return false;
}

// Every request the server queued is a menu command with a positive id;
// true when the good client's command was among them.
bool drain() {
  bool sentinel = false;
  while (std::optional<PageRequest> request = server().WaitRequest(std::chrono::duration_cast<std::chrono::milliseconds>(kQuiet))) {
    if (request->kind != PageRequest::Kind::MenuCommand || request->id <= 0) std::abort();
    sentinel = sentinel || request->id == kSentinel;
  }
  return sentinel;
}

void sendMessage(websocket::stream<tcp::socket>& ws, std::string_view line, bool fragmented) {
  beast::error_code error;
  if (line.rfind("P:", 0) == 0) {
    const std::string_view payload = line.substr(2, kMaxPing);
    ws.ping(websocket::ping_data(payload.data(), payload.size()), error);
    return;
  }
  std::string message(line);
  bool binary = false;
  if (line.rfind("B:", 0) == 0) {
    message = line.substr(2);
    binary = true;
  } else if (line.rfind("L:", 0) == 0) {
    // Beyond the server's message limit, which it must refuse unread.
    const std::size_t kb = std::min<std::size_t>(std::strtoul(std::string(line.substr(2)).c_str(), nullptr, 10), kMaxLongKb);
    message = "command " + std::string(kb * 1000, '1');
  }
  ws.binary(binary);
  if (fragmented && message.size() > 1) {
    const std::size_t half = message.size() / 2;
    ws.write_some(false, asio::buffer(message.data(), half), error);
    if (!error) ws.write_some(true, asio::buffer(message.data() + half, message.size() - half), error);
  } else {
    ws.write(asio::buffer(message), error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    if (!open(ws)) std::abort();  // the server must keep accepting
    std::size_t at = 0;
    bool raw = false;
    while (at <= input.size()) {
      std::size_t end = input.find('\n', at);
      if (end == std::string_view::npos) end = input.size();
      const std::string_view line = input.substr(at, end - at);
      at = end + 1;
      if ((flags & 1) && line == "RAW") {
        raw = true;
        break;
      }
      sendMessage(ws, line, (flags & 4) != 0);
    }
    beast::error_code error;
    if (raw && at < input.size()) asio::write(ws.next_layer(), asio::buffer(input.substr(at)), error);
    if (flags & 2)
      ws.close(websocket::close_code::normal, error);
    else
      ws.next_layer().close(error);
  }
  // What the input left in the queue, then a good client's command.
  drain();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    asio::io_context io;
    websocket::stream<tcp::socket> good(io);
    if (!open(good)) std::abort();
    beast::error_code error;
    good.text(true);
    good.write(asio::buffer("command " + std::to_string(kSentinel)), error);
    if (interrupted(error)) continue;
    if (error) std::abort();
    const auto deadline = std::chrono::steady_clock::now() + kSentinelWait;
    while (std::chrono::steady_clock::now() < deadline)
      if (drain()) return 0;
    std::abort();  // the server took the connection but not its command
  }
  std::abort();
}
