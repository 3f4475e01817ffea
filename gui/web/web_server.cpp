/*
 * Serves the page over HTTP and WebSocket on one network thread and passes what the page asks to
 * another thread through a queue. An accepted connection becomes an HttpSession, which checks
 * host, token and origin, then answers from the published snapshots, queues a PageRequest, or
 * hands its socket to a WsSession for live state and frames. The snapshots, the queue and the
 * counters each have their own mutex; the sessions and the newest state and frame belong to the
 * network thread, so publishers reach them by posting to the io context. The served folder must be
 * set before Start.
 */
#include "gui/web/web_server.h"

#include "gui/web/served_files.h"
#include "gui/web/web_files.h"
#include "platform/zutils/hex_digit.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace zolvan::gui::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A request of the page is a short line; anything larger is refused
// before it is read.
constexpr std::size_t kBodyLimitBytes = 4096;
// An idle HTTP connection is closed after this long.
constexpr std::chrono::seconds kHttpIdleTimeout{30};
// A dropped file (up to 64 MiB) must have arrived within this time.
constexpr std::chrono::seconds kDroppedFileTimeout{300};
// onHeader compares with this path to allow the larger body, and answer compares with it to queue
// the file, so both have to use the same constant.
constexpr const char* kDropPath = "/api/drop";
// Requests the page has not had carried out yet; the oldest beyond this are
// refused so that a flood cannot grow memory.
constexpr std::size_t kRequestQueueLimit = 256;
// A page message larger than this is not one of ours.
constexpr std::size_t kWebSocketMessageLimitBytes = 4096;
// Each byte is written as two hexadecimal digits, so the token is 32 characters long.
constexpr int kTokenBytes = 16;
// The characters a key request may carry (Enter, Escape, Space and the
// printable ASCII characters) and the largest key code.
constexpr int32_t kEnterCharacter = 13;
constexpr int32_t kEscapeCharacter = 27;
constexpr int32_t kFirstPrintable = 32;
constexpr int32_t kLastPrintable = 126;
constexpr int32_t kMaxKeyCode = 255;
// The attributes one edit request may set.
constexpr std::size_t kMaxEditValues = 256;
// A request line and headers larger than this are refused (431, or 414
// when the request line alone does not fit).
constexpr std::uint32_t kHeaderLimitBytes = 8192;
// When the process is out of file descriptors, this many idle connections
// are closed at a time (those without the token first), and with none to
// close the next accept waits, growing from the first wait to the last.
constexpr std::size_t kIdleClosedPerShortage = 16;
constexpr std::chrono::milliseconds kFirstAcceptWait{20};
constexpr std::chrono::milliseconds kLongestAcceptWait{1000};

// Impl holds pointers to both session types, while their own code needs Impl to be complete, so
// they are declared ahead of it.
class WsSession;
class HttpSession;

}  // namespace

// Shared by the server object, the network thread and every session; the
// sessions hold it, so it lives until the last of them is gone.
struct WebServer::Impl {
  // The hint of 1 tells Asio that one thread runs the context. Start creates just that thread, and
  // the session state without locks relies on it: a second thread calling run would let posted
  // publications race with the sessions' handlers.
  asio::io_context io{1};
  // Empty until Start and again after a failed Start, which is why the accept handlers test it
  // before they go on.
  std::optional<tcp::acceptor> acceptor;
  std::thread thread;
  std::string token;
  uint16_t port = 0;
  // An IPv6 address is kept here in its brackets, as a URL needs it; HostMatches takes them off
  // again before it compares.
  std::string host;
  std::filesystem::path servedFolder;  // set before the thread starts, then only read

  // Guards the JSON texts below, which the Publish methods replace and the network thread reads.
  // Each starts as valid JSON, so a page that asks before the first publication still gets
  // something it can parse.
  std::mutex snapshotMutex;
  std::string menuJson = "{}";
  std::string networkJson = "{}";
  std::string replaysJson = "[]";
  std::string messagesJson = "{\"messages\":[]}";
  std::string windowJson = "{}";
  std::string diagnosticsJson = "{}";
  std::string signalWindowsJson = "{\"windows\":[]}";

  // Guards the queue and the stopped flag: sessions push on the network thread while WaitRequest
  // takes on its caller's thread.
  std::mutex requestMutex;
  std::condition_variable requestReady;
  std::deque<PageRequest> requests;
  // Set by Stop and not set back, so from then on WaitRequest returns at once, even with an empty
  // queue.
  bool stopped = false;

  // Read and written on the network thread only.
  std::set<std::shared_ptr<WsSession>> sockets;
  // Weak, so that the list does not keep a finished session alive: an HTTP session is held by the
  // operation it waits for and is freed when it starts no other. The order matters to
  // closeIdleConnections, which closes from the front.
  std::list<std::weak_ptr<HttpSession>> connections;  // oldest first
  std::optional<asio::steady_timer> acceptWait;
  std::chrono::milliseconds nextAcceptWait = kFirstAcceptWait;
  // Kept for clients that join later, who would otherwise see nothing until the next publication.
  // The string is shared and const, so one copy serves all clients.
  std::shared_ptr<const std::string> latestState;
  std::shared_ptr<const std::string> latestFrame;

  // Needed because frames are counted as published on the publisher's thread but as sent and
  // dropped on the network thread.
  std::mutex countMutex;
  FrameCounts counts;

  void accept();
  // Out of descriptors: frees some by closing idle connections and accepts
  // again, at once when any was closed and after a growing wait otherwise,
  // so that a shortage never turns into a loop that only fails.
  void acceptAfterShortage();
  std::size_t closeIdleConnections(std::size_t most);
  void pushRequest(PageRequest request) {
    {
      // The lock ends with the inner block, before the notification, so that the woken thread does
      // not run straight into a mutex still held here.
      std::lock_guard lock(requestMutex);
      if (requests.size() >= kRequestQueueLimit) return;
      requests.push_back(std::move(request));
    }
    requestReady.notify_one();
  }
  // A dropped file waits alone: a second one while the first is not taken
  // is refused (false), so that files cannot pile up in memory.
  bool pushDroppedFile(PageRequest request) {
    {
      // The search and the push share one lock, so the answer holds until the file is in the
      // queue. A file counts as waiting until WaitRequest takes it out, not until it has been
      // opened.
      std::lock_guard lock(requestMutex);
      for (const PageRequest& waiting : requests)
        if (waiting.kind == PageRequest::Kind::DropFile) return false;
      if (requests.size() >= kRequestQueueLimit) return false;
      requests.push_back(std::move(request));
    }
    requestReady.notify_one();
    return true;
  }
  void countSent() {
    std::lock_guard lock(countMutex);
    ++counts.sent;
  }
  void countDropped() {
    std::lock_guard lock(countMutex);
    ++counts.dropped;
  }
};

namespace {

// Without a query find gives npos and substr takes the whole target: "/api/key?code=13" gives
// "/api/key", and "/ws" stays as it is.
std::string pathOf(std::string_view target) {
  const std::size_t query = target.find('?');
  return std::string(target.substr(0, query));
}

// A client of the live view. Writes go one at a time; while one is under
// way, newer state and frames replace the ones waiting, which are dropped.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket&& socket, WebServer::Impl* server)
      : ws_(std::move(socket)), server_(server) {}

  // Takes the upgrade request that HttpSession has already read. Its bytes are gone from the
  // socket, so an accept without it would wait for a second handshake that does not come.
  void Run(http::request<http::string_body> request) {
    // A longer message makes the read fail, and onRead then takes the client out of the set.
    ws_.read_message_max(kWebSocketMessageLimitBytes);
    // With Beast's suggested server settings a client that has gone silent is timed out, while
    // pings keep a quiet but live one connected.
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept(request, beast::bind_front_handler(&WsSession::onAccept, shared_from_this()));
  }

  // A state that was still waiting is replaced without being counted; the counters are for frames
  // alone.
  void OfferState(std::shared_ptr<const std::string> state) {
    pendingState_ = std::move(state);
    writeNext();
  }
  void OfferFrame(std::shared_ptr<const std::string> frame) {
    // The frame being written has already moved to current_, so just a waiting one can be dropped.
    // With one client, if frames 2 and 3 arrive while 1 is written, 3 replaces 2: three published,
    // two sent, one dropped.
    if (pendingFrame_) server_->countDropped();
    pendingFrame_ = std::move(frame);
    writeNext();
  }
  // Closes the socket directly, without the WebSocket closing handshake. Stop calls this after the
  // io context has stopped, when no asynchronous handshake could run any more.
  void Close() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  // The session joins the set only here, so publications made during the handshake pass it by;
  // that is why the newest state and frame are fetched from the server. After a failed handshake
  // nothing holds the session and it is freed.
  void onAccept(beast::error_code error) {
    if (error) return;
    accepted_ = true;
    server_->sockets.insert(shared_from_this());
    // A new client starts from the newest state and frame.
    if (server_->latestState) pendingState_ = server_->latestState;
    if (server_->latestFrame) pendingFrame_ = server_->latestFrame;
    writeNext();
    read();
  }

  // A read stays pending while the client is connected, even if the page sends nothing: Beast
  // handles pings and close frames only while a read is running.
  void read() {
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::onRead, shared_from_this()));
  }

  // The page speaks only "command ID" over the socket.
  void onRead(beast::error_code error, std::size_t) {
    if (error) {
      // The set holds the session alive, so this lets it go once its last handler has returned. A
      // failed write may have erased it already; erasing it twice does nothing.
      server_->sockets.erase(shared_from_this());
      return;
    }
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    constexpr std::string_view kCommand = "command ";
    if (ws_.got_text() && text.rfind(kCommand, 0) == 0) {
      int32_t id = 0;
      const char* begin = text.data() + kCommand.size();
      const char* end = text.data() + text.size();
      // The number must fill the rest of the message: "command 12" queues 12, while "command 12x",
      // "command 0" and a number beyond 32 bits are ignored and the connection stays open.
      const auto [stop, parseError] = std::from_chars(begin, end, id);
      if (parseError == std::errc() && stop == end && id > 0)
        server_->pushRequest(PageRequest::Of(PageRequest::Kind::MenuCommand, id, 0.0));
    }
    read();
  }

  // Starts the next write if none is running. It is called after each offer, after the handshake
  // and after each finished write, so something that waits goes out as soon as the line is free.
  // Beast allows one write at a time on a stream, which writing_ ensures.
  void writeNext() {
    if (!accepted_ || writing_) return;
    // A waiting state goes before a waiting frame, so a fast stream of frames cannot hold it back.
    // The page can tell them apart by message type: state is text, a frame is binary.
    if (pendingState_) {
      current_ = std::move(pendingState_);
      pendingState_.reset();
      ws_.text(true);
      currentIsFrame_ = false;
    } else if (pendingFrame_) {
      current_ = std::move(pendingFrame_);
      pendingFrame_.reset();
      ws_.binary(true);
      currentIsFrame_ = true;
    } else {
      return;
    }
    writing_ = true;
    // The buffer merely points at the bytes, so current_ must hold them until onWrite. Asio does
    // not call onWrite from inside this call, so the loops in PublishState and PublishFrame can
    // offer to each session without the set changing under them.
    ws_.async_write(asio::buffer(*current_), beast::bind_front_handler(&WsSession::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code error, std::size_t) {
    writing_ = false;
    current_.reset();
    if (error) {
      server_->sockets.erase(shared_from_this());
      return;
    }
    // Counted once the whole message has been written, and once for each client, so with two
    // clients one published frame may count as two sent.
    if (currentIsFrame_) server_->countSent();
    writeNext();
  }

  websocket::stream<beast::tcp_stream> ws_;
  WebServer::Impl* server_;  // outlives every session: it owns the context that runs them
  beast::flat_buffer buffer_;
  std::shared_ptr<const std::string> pendingState_;
  std::shared_ptr<const std::string> pendingFrame_;
  std::shared_ptr<const std::string> current_;
  bool currentIsFrame_ = false;
  bool writing_ = false;
  bool accepted_ = false;
};

// One HTTP connection, which may carry several requests in turn: read, onHeader, onRead, answer,
// send, and read again while the connection is kept alive. The shared pointer bound into each
// pending operation keeps the session alive; a path that starts no further operation ends it.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, WebServer::Impl* server)
      : stream_(std::move(socket)), server_(server) {}

  void Run() { read(); }

  // Waiting for the next request, with nothing of it read yet.
  bool Idle() const { return idle_; }
  // Has shown the token at least once.
  bool Trusted() const { return trusted_; }
  // Closing cancels the pending read, whose handler then returns with an error and lets the
  // session go.
  void Close() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

 private:
  // The header first: only a dropped file of a page that shows the token
  // may have a body larger than the page's other requests.
  void read() {
    droppedFile_ = false;
    // A Beast parser takes a single message, so each request gets a new one. buffer_ is kept,
    // since it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kDroppedFileLimitBytes);
    parser_->header_limit(kHeaderLimitBytes);
    stream_.expires_after(kHttpIdleTimeout);
    // Bytes left over from the last read belong to a request the client has already sent, so such
    // a connection must not be closed as idle.
    idle_ = buffer_.size() == 0;
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
  }

  // Decides between header and body how much body to accept and how long to wait for it. The token
  // is checked here for that choice alone; onRead checks it again for the request itself.
  void onHeader(beast::error_code error, std::size_t) {
    idle_ = false;
    // A body over the larger limit is refused with the header complete,
    // which tells whether it was a dropped file.
    if (error && error != http::error::body_limit) {
      onRead(error, 0);
      return;
    }
    const http::request<http::string_body>& header = parser_->get();
    const std::string target(header.target());
    const std::optional<std::string> token = QueryValue(target, "token");
    const bool droppedFile = header.method() == http::verb::post && pathOf(target) == kDropPath && token &&
                             TokenMatches(*token, server_->token);
    droppedFile_ = droppedFile;
    if (error) {
      onRead(error, 0);
      return;
    }
    if (!droppedFile) {
      // Beast compares a declared length with the limit when the header ends, and the larger limit
      // was in force then, so the smaller one is applied by hand. A length of 4096 passes; 4097 is
      // refused before the body is read.
      const boost::optional<std::uint64_t> length = parser_->content_length();
      if (length && *length > kBodyLimitBytes) {
        refuseOversized(true);
        return;
      }
      parser_->body_limit(kBodyLimitBytes);  // a chunked body is counted against it as it comes
    } else {
      stream_.expires_after(kDroppedFileTimeout);
    }
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
  }

  // Takes the finished request through the checks in order: host, token, origin. Each failed check
  // sends its own answer and returns, so answer and the WebSocket get only requests that passed
  // all three. onHeader also comes here with its errors, so that they are handled in one place.
  void onRead(beast::error_code error, std::size_t) {
    idle_ = false;
    if (error == http::error::end_of_stream) {
      // The client has ended its side between two requests, so this side is ended too, and the
      // session goes with the return.
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    if (error == http::error::body_limit || error == http::error::header_limit) {
      refuseOversized(error == http::error::body_limit);
      return;
    }
    if (error) return;
    http::request<http::string_body> request = parser_->release();
    const std::string target(request.target());
    // A page of a host name that merely resolves to this machine (DNS
    // rebinding) names that host, not the address served here.
    if (!HostMatches(std::string(request[http::field::host]), server_->host, server_->port)) {
      // Makes send shut the connection down after the answer, whatever the client asked for.
      request.keep_alive(false);
      send(text(request, http::status::misdirected_request, "This server answers only requests for the address it serves.\n"));
      return;
    }
    const std::optional<std::string> token = QueryValue(target, "token");
    if (!token || !TokenMatches(*token, server_->token)) {
      send(text(request, http::status::forbidden, "This page needs the token that the program printed at start.\n"));
      return;
    }
    // Stays set for the life of the connection. closeIdleConnections reads it, and closes
    // connections without it first.
    trusted_ = true;
    // A page of another site that learnt the token still may not drive the
    // program: a browser names the page's origin, which must be this one.
    if (!OriginMatches(std::string(request[http::field::origin]), std::string(request[http::field::host]))) {
      send(text(request, http::status::forbidden, "Requests from pages of other sites are refused.\n"));
      return;
    }
    if (websocket::is_upgrade(request)) {
      if (pathOf(target) != "/ws") {
        send(text(request, http::status::not_found, "Not found.\n"));
        return;
      }
      // The HTTP deadline ends here; the WebSocket stream has its own timeouts. After
      // release_socket this session owns no socket, so it must return without reading or writing
      // again.
      stream_.expires_never();
      std::make_shared<WsSession>(stream_.release_socket(), server_)->Run(std::move(request));
      return;
    }
    send(answer(request, target));
  }

  // A detector's sound, from the folder served, by its plain name.
  http::response<http::string_body> sound(const http::request<http::string_body>& request, const std::string& target) {
    const std::optional<std::string> name = QueryValue(target, "name");
    std::string why = "No folder is served.";
    std::optional<std::string> bytes;
    // A failed read leaves its reason in why, which becomes the text of the 404 answer. The name
    // goes to ReadServedSound as the page sent it, with its escapes decoded.
    if (name && !server_->servedFolder.empty()) bytes = ReadServedSound(server_->servedFolder, *name, why);
    if (!bytes) return text(request, http::status::not_found, why + "\n");
    // Bytes are there only if a name was given, so the name can be read here without another test.
    return text(request, http::status::ok, std::move(*bytes), SoundContentType(*name));
  }

  // Builds the answers of this session, errors and files alike, so that they all carry the same
  // headers. Despite its name it serves other types too, through the last parameter.
  http::response<http::string_body> text(const http::request<http::string_body>& request, http::status status,
                                         std::string body, const char* type = "text/plain; charset=utf-8") {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-store");
    // The token is in the address: no other site may see it in a referrer.
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Content-Security-Policy",
                 "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    // Follows the request's wish, which send reads back to decide whether to wait for another
    // request. prepare_payload sets the length from the body, so it has to come after the body is
    // filled.
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
  }

  // Reads a query value as a finite number, with the whole word used up: "1e3" gives 1000, while
  // "12x", "nan" and an empty value give none. An absent value also gives none, so callers cannot
  // tell the two apart.
  std::optional<double> number(const std::string& target, const char* name) {
    const std::optional<std::string> word = QueryValue(target, name);
    if (!word) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), value);
    if (error != std::errc() || end != word->data() + word->size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  // 0 or 1 for a flag of the query; absent is 0.
  std::optional<bool> flag(const std::string& target, const char* name) {
    // Looked up first because number gives none for both an absent and a malformed value, and just
    // the second is an error here: without shift the flag is false, with shift=2 or shift=x there
    // is none.
    if (!QueryValue(target, name)) return false;
    const std::optional<double> value = number(target, name);
    if (!value || (*value != 0.0 && *value != 1.0)) return std::nullopt;
    return *value == 1.0;
  }

  std::optional<PageRequest> keyRequest(const std::string& target) {
    PageRequest page;
    page.kind = PageRequest::Kind::Key;
    const std::optional<double> character = number(target, "char");
    const std::optional<double> code = number(target, "code");
    // Exactly one of the two must be given: both or neither is refused. A malformed number counts
    // as not given.
    if (character.has_value() == code.has_value()) return std::nullopt;
    if (character) {
      const double c = *character;
      const bool allowed = c == kEnterCharacter || c == kEscapeCharacter || (c >= kFirstPrintable && c <= kLastPrintable);
      if (!allowed || c != std::floor(c)) return std::nullopt;
      page.id = static_cast<int32_t>(c);
      // Marks id as a character rather than a key code: char=65 gives id 65 with value 1.
      // Modifiers are not read for a character.
      page.value = 1.0;
      return page;
    }
    if (*code < 0 || *code > kMaxKeyCode || *code != std::floor(*code)) return std::nullopt;
    page.id = static_cast<int32_t>(*code);
    // The order fixes which place in modifiers each key has: 0 is shift, 1 is ctrl, 2 is alt.
    const char* names[] = {"shift", "ctrl", "alt"};
    for (int i = 0; i < 3; ++i) {
      const std::optional<bool> on = flag(target, names[i]);
      if (!on) return std::nullopt;
      page.modifiers[i] = *on;
    }
    return page;
  }

  std::optional<PageRequest> editRequest(const std::string& target, const std::string& body) {
    PageRequest page;
    page.kind = PageRequest::Kind::Edit;
    const std::optional<double> type = number(target, "type");
    const std::optional<std::string> key = QueryValue(target, "key");
    const std::optional<std::string> object = QueryValue(target, "object");
    if (type) {
      // Either type with key, or object alone; a mixture is refused. The range is tested before
      // the cast, because converting a double that does not fit into int32_t is undefined in C++;
      // the other numbers of the page are tested first for the same reason.
      if (*type < 1 || *type > std::numeric_limits<int32_t>::max() || *type != std::floor(*type) || !key || object)
        return std::nullopt;
      page.id = static_cast<int32_t>(*type);
      page.object = *key;
    } else {
      if (!object || key || object->empty()) return std::nullopt;
      page.object = *object;
    }
    std::optional<std::vector<std::pair<std::string, std::string>>> values = FormValues(body);
    // At least one value is needed, as an edit without values would change nothing.
    if (!values || values->empty() || values->size() > kMaxEditValues) return std::nullopt;
    page.values = std::move(*values);
    return page;
  }

  // A named list layout for the list `list`: choose `name` (empty: all
  // columns), or with `column=` values in the body keep those columns under
  // `name` and choose it.
  std::optional<PageRequest> listLayoutRequest(const std::string& target, const std::string& body) {
    PageRequest page;
    page.kind = PageRequest::Kind::ListLayout;
    const std::optional<double> list = number(target, "list");
    const std::optional<std::string> name = QueryValue(target, "name");
    if (!list || *list < 1 || *list > std::numeric_limits<int32_t>::max() || *list != std::floor(*list) || !name)
      return std::nullopt;
    page.id = static_cast<int32_t>(*list);
    page.object = *name;
    // Without a body the name just chooses a layout and may be empty. With columns an empty name
    // is refused below, since there would be nothing to keep them under.
    if (body.empty()) return page;
    std::optional<std::vector<std::pair<std::string, std::string>>> values = FormValues(body);
    if (!values || values->size() > kMaxEditValues || name->empty()) return std::nullopt;
    // One value with another name refuses the whole request, rather than keeping a layout with
    // part of what was sent.
    for (const auto& [key, value] : *values)
      if (key != "column") return std::nullopt;
    page.values = std::move(*values);
    return page;
  }

  // An action on a control of the open dialog; the text of a box comes in
  // the body as value=TEXT.
  std::optional<PageRequest> dialogRequest(const std::string& target, const std::string& body) {
    const std::optional<double> resource = number(target, "resource");
    const std::optional<double> control = number(target, "control");
    const std::optional<std::string> what = QueryValue(target, "do");
    auto whole = [](const std::optional<double>& value, double highest) {
      return value && *value >= 0 && *value <= highest && *value == std::floor(*value);
    };
    if (!whole(resource, std::numeric_limits<int32_t>::max()) || !whole(control, std::numeric_limits<int16_t>::max()) ||
        !what)
      return std::nullopt;
    // The control travels as the request's whole number and the resource as its double, which
    // holds a 32-bit whole number exactly.
    PageRequest page = PageRequest::Of(PageRequest::Kind::DialogAction, static_cast<int32_t>(*control), *resource);
    page.object = *what;
    if (*what == "press") return page;
    if (*what == "text") {
      std::optional<std::vector<std::pair<std::string, std::string>>> values = FormValues(body);
      if (!values || values->size() != 1 || values->front().first != "value") return std::nullopt;
      // The form calls the text "value", but it is passed on under "text"; the entries made below
      // are called "index" and "marks", so the receiver can find each by its name.
      page.values = {{"text", values->front().second}};
      return page;
    }
    if (*what == "select" || *what == "activate") {
      const std::optional<double> index = number(target, "index");
      if (!whole(index, std::numeric_limits<int32_t>::max())) return std::nullopt;
      page.values = {{"index", std::to_string(static_cast<int32_t>(*index))}};
      return page;
    }
    if (*what == "marks") {
      const std::optional<std::string> marks = QueryValue(target, "marks");
      // Just the characters are checked: "1,4" passes, and so does an empty list. Splitting the
      // list is left to whoever carries out the request.
      if (!marks || marks->find_first_not_of("0123456789,") != std::string::npos) return std::nullopt;
      page.values = {{"marks", *marks}};
      return page;
    }
    return std::nullopt;
  }

  std::optional<PageRequest> selectRequest(const std::string& target) {
    // clear=1 wins over the other parameters, which are then not looked at. A missing, zero or
    // malformed clear goes on to the ordinary selection.
    if (const std::optional<bool> clear = flag(target, "clear"); clear && *clear) {
      PageRequest page = PageRequest::Of(PageRequest::Kind::Select, 0, 0.0);
      page.object = "clear";
      return page;
    }
    const std::optional<double> type = number(target, "type");
    const std::optional<double> object = number(target, "number");
    const std::optional<bool> add = flag(target, "add");
    if (!type || !object || !add || *type < 1 || *type > std::numeric_limits<int32_t>::max() ||
        *type != std::floor(*type) || *object < 1 || *object > std::numeric_limits<int32_t>::max() ||
        *object != std::floor(*object))
      return std::nullopt;
    // The object's number is the request's whole number and its type the double: type=3 with
    // number=7 gives 7 and 3.0. Without add=1 the object replaces the selection as "set".
    PageRequest page = PageRequest::Of(PageRequest::Kind::Select, static_cast<int32_t>(*object), *type);
    page.object = *add ? "add" : "set";
    return page;
  }

  // Answers a request that has passed onRead's checks. GET is answered at once from the snapshots,
  // the sounds and the page's files. POST checks its parameters and queues a PageRequest; 202 says
  // that it was handed on, not that it was carried out, and the outcome reaches the page by other
  // ways.
  http::response<http::string_body> answer(http::request<http::string_body>& request, const std::string& target) {
    const std::string path = pathOf(target);
    constexpr const char* kJson = "application/json; charset=utf-8";
    if (request.method() == http::verb::get) {
      if (path == "/api/menu" || path == "/api/network" || path == "/api/replays" || path == "/api/messages" ||
          path == "/api/window" || path == "/api/diagnostics" || path == "/api/signalwindows") {
        // Held until the return, because body refers to the shared string and text copies it while
        // the lock still keeps a publisher from replacing it.
        std::lock_guard lock(server_->snapshotMutex);
        const std::string& body = path == "/api/menu"            ? server_->menuJson
                                  : path == "/api/network"       ? server_->networkJson
                                  : path == "/api/replays"       ? server_->replaysJson
                                  : path == "/api/messages"      ? server_->messagesJson
                                  : path == "/api/diagnostics"   ? server_->diagnosticsJson
                                  : path == "/api/signalwindows" ? server_->signalWindowsJson
                                                                 : server_->windowJson;
        return text(request, http::status::ok, body, kJson);
      }
      if (path == "/api/sound") return sound(request, target);
      if (const WebFile* file = FindWebFile(path)) {
        std::string body(file->body);
        // The page's own references carry the token too; it is hexadecimal,
        // so it cannot change what the page says.
        constexpr std::string_view kMark = "{{TOKEN}}";
        // The search goes on from the place just replaced. The token holds only hexadecimal
        // digits, so it cannot form a new mark and the loop ends.
        for (std::size_t at = body.find(kMark); at != std::string::npos; at = body.find(kMark, at))
          body.replace(at, kMark.size(), server_->token);
        return text(request, http::status::ok, std::move(body), file->contentType);
      }
      return text(request, http::status::not_found, "Not found.\n");
    }
    if (request.method() == http::verb::post) {
      PageRequest page;
      if (path == "/api/command") {
        const std::optional<double> id = number(target, "id");
        if (!id || *id < 1 || *id > std::numeric_limits<int32_t>::max() || *id != std::floor(*id))
          return text(request, http::status::bad_request, "{\"error\":\"The command id must be a positive whole number.\"}", kJson);
        page = PageRequest::Of(PageRequest::Kind::MenuCommand, static_cast<int32_t>(*id), 0.0);
      } else if (path == "/api/speed") {
        const std::optional<double> value = number(target, "value");
        if (!value || *value < kPageMinSpeed || *value > kPageMaxSpeed)
          return text(request, http::status::bad_request, "{\"error\":\"The speed must be from 0.1 to 1000.\"}", kJson);
        page = PageRequest::Of(PageRequest::Kind::SetSpeed, 0, *value);
      } else if (path == "/api/maxspeed") {
        const std::optional<double> value = number(target, "on");
        if (!value || (*value != 0.0 && *value != 1.0))
          return text(request, http::status::bad_request, "{\"error\":\"Maximum speed is on=1 or on=0.\"}", kJson);
        page = PageRequest::Of(PageRequest::Kind::SetMaxSpeed, 0, *value);
      } else if (path == "/api/replay") {
        const std::optional<double> index = number(target, "file");
        if (!index || *index < 0 || *index > std::numeric_limits<int32_t>::max() || *index != std::floor(*index))
          return text(request, http::status::bad_request, "{\"error\":\"The replay file is a number of the list.\"}", kJson);
        page = PageRequest::Of(PageRequest::Kind::ChooseReplay, static_cast<int32_t>(*index), 0.0);
      } else if (path == "/api/key") {
        std::optional<PageRequest> key = keyRequest(target);
        if (!key)
          return text(request, http::status::bad_request,
                      "{\"error\":\"A key is char=Enter, Escape, Space or a printable character, or code=0 to 255 "
                      "with shift, ctrl and alt 0 or 1.\"}",
                      kJson);
        page = std::move(*key);
      } else if (path == "/api/edit") {
        std::optional<PageRequest> edit = editRequest(target, request.body());
        if (!edit)
          return text(request, http::status::bad_request,
                      "{\"error\":\"An edit names type=NUMBER with key=KEY, or object=NAME, and sends its values as a "
                      "form.\"}",
                      kJson);
        page = std::move(*edit);
      } else if (path == "/api/file") {
        const std::optional<std::string> name = QueryValue(target, "name");
        if (!name || name->empty())
          return text(request, http::status::bad_request, "{\"error\":\"A file is chosen as name=NAME.\"}", kJson);
        page = PageRequest::Of(PageRequest::Kind::ChooseFile, 0, 0.0);
        page.object = *name;
      } else if (path == kDropPath) {
        const std::optional<std::string> name = QueryValue(target, "name");
        if (!name || name->empty())
          return text(request, http::status::bad_request,
                      "{\"error\":\"A dropped file is sent as name=NAME with the file as the body.\"}", kJson);
        PageRequest dropped = PageRequest::Of(PageRequest::Kind::DropFile, 0, 0.0);
        dropped.object = *name;
        dropped.data = std::move(request.body());
        // Goes through its own push and returns here, past the common one below, because the page
        // must learn when an earlier file is still waiting.
        if (!server_->pushDroppedFile(std::move(dropped)))
          return text(request, http::status::service_unavailable,
                      "{\"error\":\"The file dropped before is still being opened; drop this one after it.\"}",
                      kJson);
        return text(request, http::status::accepted, "{\"queued\":true}", kJson);
      } else if (path == "/api/menuopen") {
        const std::optional<double> id = number(target, "id");
        if (!id || *id < 1 || *id > std::numeric_limits<int32_t>::max() || *id != std::floor(*id))
          return text(request, http::status::bad_request, "{\"error\":\"The menu id must be a positive whole number.\"}", kJson);
        page = PageRequest::Of(PageRequest::Kind::MenuOpens, static_cast<int32_t>(*id), 0.0);
      } else if (path == "/api/dialog") {
        std::optional<PageRequest> action = dialogRequest(target, request.body());
        if (!action)
          return text(request, http::status::bad_request,
                      "{\"error\":\"A dialog action names resource=NUMBER, control=NUMBER and do=press, text (the "
                      "text as value= in a form), select or activate with index=N, or marks=N,N,...\"}",
                      kJson);
        page = std::move(*action);
      } else if (path == "/api/select") {
        std::optional<PageRequest> selection = selectRequest(target);
        if (!selection)
          return text(request, http::status::bad_request,
                      "{\"error\":\"A selection names type=NUMBER and number=NUMBER (add=1 to add it), or clear=1.\"}",
                      kJson);
        page = std::move(*selection);
      } else if (path == "/api/signalwindow") {
        const std::optional<std::string> kind = QueryValue(target, "close");
        const std::optional<double> controller = number(target, "controller");
        // The controller may be left out and is then passed on as 0, but one that is given must be
        // a whole number that is not negative.
        if (!kind || (*kind != "times" && *kind != "protocol" && *kind != "changes") ||
            (controller && (*controller < 0 || *controller > std::numeric_limits<int32_t>::max() ||
                            *controller != std::floor(*controller))))
          return text(request, http::status::bad_request,
                      "{\"error\":\"A signal window closes as close=times, protocol or changes with "
                      "controller=NUMBER.\"}",
                      kJson);
        page = PageRequest::Of(PageRequest::Kind::CloseSignalWindow, controller ? static_cast<int32_t>(*controller) : 0,
                               0.0);
        page.object = *kind;
      } else if (path == "/api/listlayout") {
        std::optional<PageRequest> layout = listLayoutRequest(target, request.body());
        if (!layout)
          return text(request, http::status::bad_request,
                      "{\"error\":\"A list layout names list=ID and name=NAME, and sends the columns it keeps as "
                      "column=NAME in a form.\"}",
                      kJson);
        page = std::move(*layout);
      } else {
        return text(request, http::status::not_found, "Not found.\n");
      }
      server_->pushRequest(page);
      return text(request, http::status::accepted, "{\"queued\":true}", kJson);
    }
    return text(request, http::status::method_not_allowed, "Only GET and POST are served.\n");
  }

  // Writes one answer and then either reads the next request or ends the connection. Beast takes
  // the message by reference, so the handler holds it in a shared pointer until the write is over.
  void send(http::response<http::string_body> response) {
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(stream_, *shared,
                      [self = shared_from_this(), shared](beast::error_code error, std::size_t) {
                        if (error) return;
                        if (!shared->keep_alive()) {
                          beast::error_code ignored;
                          // Ends just the sending side, so the client can still receive the answer
                          // to its end. With no further read the session is then freed.
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->read();
                      });
  }

  // A request too large to read is answered with its status and the
  // connection closed, rather than reset without a word: what is left of
  // it on the line cannot be told from the next request.
  void refuseOversized(bool body) {
    // Starts from the answer for a large body; droppedFile_, set in onHeader, picks the message
    // that fits what was sent.
    http::status status = http::status::payload_too_large;
    const char* why = droppedFile_ ? "A file dropped on the page may have at most 64 MiB; this one has more.\n"
                                   : "The request's body is larger than this server takes.\n";
    if (!body) {
      // The parser takes the request line before the headers: a target it
      // has already taken means the line fitted.
      const bool lineFits = !parser_->get().target().empty();
      status = lineFits ? http::status::request_header_fields_too_large : http::status::uri_too_long;
      why = lineFits ? "The request's headers are larger than this server takes.\n"
                     : "The request's address is longer than this server takes.\n";
    }
    // The request may be only half read, so the answer is built for a made-up HTTP/1.1 request.
    // Turning its keep-alive off is what makes send close the connection.
    http::request<http::string_body> none{http::verb::get, "/", 11};
    none.keep_alive(false);
    send(text(none, status, why));
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  WebServer::Impl* server_;  // outlives every session: it owns the context that runs them
  bool idle_ = true;
  bool trusted_ = false;
  bool droppedFile_ = false;  // the request read is a dropped file of a page with the token
};

// Two limits look alike to the caller: the first error is the process's own limit, the second that
// of the whole system.
bool isDescriptorShortage(const beast::error_code& error) {
  return error == asio::error::no_descriptors || error == boost::system::errc::too_many_files_open_in_system;
}

}  // namespace

// Keeps one accept pending: each handler starts the next, directly or through acceptAfterShortage,
// until the acceptor is closed. This also gives the io context work, without which run would
// return and the thread end.
void WebServer::Impl::accept() {
  acceptor->async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor || !acceptor->is_open()) return;
    if (isDescriptorShortage(error)) {
      acceptAfterShortage();
      return;
    }
    // Back to the shortest wait as soon as an accept ends with something other than a shortage.
    nextAcceptWait = kFirstAcceptWait;
    if (!error) {
      auto session = std::make_shared<HttpSession>(std::move(socket), this);
      // Clears out ended sessions at each new connection, so the list does not grow with the
      // number of connections ever made.
      connections.remove_if([](const std::weak_ptr<HttpSession>& weak) { return weak.expired(); });
      connections.push_back(session);
      session->Run();
    }
    accept();
  });
}

std::size_t WebServer::Impl::closeIdleConnections(std::size_t most) {
  std::size_t closed = 0;
  // Those that never showed the token go first, the oldest of each kind first.
  for (const bool trusted : {false, true}) {
    // closed runs on through both passes, so connections that showed the token are closed only if
    // the first pass found fewer than most. Busy connections are passed over in both.
    for (auto it = connections.begin(); it != connections.end() && closed < most;) {
      const std::shared_ptr<HttpSession> session = it->lock();
      if (!session) {
        it = connections.erase(it);
        continue;
      }
      if (session->Idle() && session->Trusted() == trusted) {
        session->Close();
        it = connections.erase(it);
        ++closed;
        continue;
      }
      ++it;
    }
  }
  return closed;
}

void WebServer::Impl::acceptAfterShortage() {
  if (closeIdleConnections(kIdleClosedPerShortage) > 0) {
    // The closed sockets are freed once their pending reads have ended,
    // which happens before a handler posted now runs.
    asio::post(io, [this] { accept(); });
    return;
  }
  // Replacing the timer is fine here, since the wait before it has already ended: this runs again
  // only after a further accept has failed.
  acceptWait.emplace(io, nextAcceptWait);
  // Successive waits are 20, 40, 80, 160, 320, 640 and then 1000 ms, as 1280 is cut to the
  // longest.
  nextAcceptWait = std::min(nextAcceptWait * 2, kLongestAcceptWait);
  acceptWait->async_wait([this](beast::error_code error) {
    if (error || !acceptor || !acceptor->is_open()) return;
    accept();
  });
}

std::string MakeSessionToken() {
  std::random_device source;
  std::string token;
  constexpr const char* kHex = "0123456789abcdef";
  for (int i = 0; i < kTokenBytes; ++i) {
    // Takes the low eight bits of each draw and writes the high half first: 0xA7 gives "a7".
    // Hexadecimal needs no escaping in a URL or in the page's text.
    const unsigned byte = source() & 0xFFu;
    token += kHex[byte >> 4];
    token += kHex[byte & 0xFu];
  }
  return token;
}

// The loop collects the differing bits of all characters instead of stopping at the first one, so
// the time it takes does not tell how far a guess was right. An empty token matches nothing.
bool TokenMatches(const std::string& given, const std::string& token) {
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

namespace {

// A query or form value without its %-escapes; none when an escape is
// cut short or not hexadecimal.
std::optional<std::string> decodeFormText(const std::string& raw) {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%') {
      // Both digits must lie within the text: "%4" has size 2 and is refused, while "%41" has size
      // 3 and passes.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int high = ZUtils::HexDigitValue(raw[i + 1]);
      const int low = ZUtils::HexDigitValue(raw[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For "%41" this is 4 * 16 + 1 = 65, the letter A, so "%41+b" becomes "A b". A plus sign
      // itself has to come as %2B.
      value += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      value += raw[i] == '+' ? ' ' : raw[i];
    }
  }
  return value;
}

// Changes ASCII letters alone and does not depend on the locale, unlike std::tower's relatives in
// the C library, so comparisons give the same result on each computer.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Finds the first pair of that name. The name is compared as it stands in the target, and just the
// value is decoded: in "/api/key?code=65&shift=1" shift gives "1". A name without an equals sign
// gives an empty text, an absent one none, and so does a broken escape.
std::optional<std::string> QueryValue(const std::string& target, const std::string& name) {
  const std::size_t question = target.find('?');
  if (question == std::string::npos) return std::nullopt;
  std::size_t from = question + 1;
  while (from <= target.size()) {
    std::size_t end = target.find('&', from);
    if (end == std::string::npos) end = target.size();
    const std::string pair = target.substr(from, end - from);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name)
      return decodeFormText(equals == std::string::npos ? std::string() : pair.substr(equals + 1));
    from = end + 1;
  }
  return std::nullopt;
}

// Unlike QueryValue it decodes the names too and keeps all pairs in order, repeated names
// included, which the column lists need: "a=1&&b=x+y" gives a with "1" and b with "x y". One
// broken escape or empty name refuses the whole body; an empty body gives an empty list.
std::optional<std::vector<std::pair<std::string, std::string>>> FormValues(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> values;
  std::size_t from = 0;
  while (from < body.size()) {
    std::size_t end = body.find('&', from);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(from, end - from);
    from = end + 1;
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    std::optional<std::string> name = decodeFormText(pair.substr(0, equals));
    std::optional<std::string> value =
        decodeFormText(equals == std::string::npos ? std::string() : pair.substr(equals + 1));
    if (!name || !value || name->empty()) return std::nullopt;
    values.emplace_back(std::move(*name), std::move(*value));
  }
  return values;
}

bool OriginMatches(const std::string& origin, const std::string& host) {
  if (origin.empty()) return true;
  const std::string own = "http://" + host;
  if (host.empty() || origin.size() != own.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i)
    if (lowerAscii(origin[i]) != lowerAscii(own[i])) return false;
  return true;
}

bool HostMatches(const std::string& host, const std::string& served, uint16_t port) {
  if (host.empty()) return false;
  std::string name = host;
  std::string portText;
  const std::size_t colon = host.rfind(':');
  const std::size_t bracket = host.rfind(']');
  // A colon counts as the port's only after the closing bracket: "[::1]:8080" splits into "[::1]"
  // and "8080", while in "[::1]" the last colon is part of the address.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    name = host.substr(0, colon);
    portText = host.substr(colon + 1);
  }
  // The name is what guards against rebinding; a port, where one is
  // named, must be ours, and a client that names none is not refused.
  if (!portText.empty()) {
    // from_chars refuses what does not fit 16 bits, so "70000" fails here instead of wrapping
    // round to another port.
    uint16_t named = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), named);
    if (error != std::errc() || end != portText.data() + portText.size() || named != port) return false;
  }
  std::string lower;
  for (const char c : name) lower += lowerAscii(c);
  beast::error_code error;
  // Both sides are parsed into addresses after their brackets are off, so two spellings of one
  // IPv6 address compare as equal.
  const std::string servedBare = served.size() > 2 && served.front() == '[' ? served.substr(1, served.size() - 2) : served;
  const asio::ip::address servedIp = asio::ip::make_address(servedBare, error);
  if (error) return false;
  // localhost is the one name accepted, and only where the server listens on a loopback address or
  // on every address.
  if (lower == "localhost") return servedIp.is_loopback() || servedIp.is_unspecified();
  const std::string bare = lower.size() > 2 && lower.front() == '[' && lower.back() == ']' ? lower.substr(1, lower.size() - 2) : lower;
  const asio::ip::address namedIp = asio::ip::make_address(bare, error);
  if (error) return false;  // a host name: only addresses and localhost are ours
  // Listening on every address, any address of the machine may be named.
  return servedIp.is_unspecified() || namedIp == servedIp;
}

// Expects an address without brackets. A text that is no address, such as another host name,
// counts as not loopback.
bool IsLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  beast::error_code error;
  const asio::ip::address ip = asio::ip::make_address(address, error);
  return !error && ip.is_loopback();
}

// The token is made once here, so it stays the same for the life of the server. Impl gets its own
// copy because the sessions see just Impl.
WebServer::WebServer() : token_(MakeSessionToken()), impl_(std::make_unique<Impl>()) { impl_->token = token_; }

WebServer::~WebServer() { Stop(); }

// Opens the listening socket and starts the network thread, or throws std::runtime_error with the
// reason. Each step runs only if the one before succeeded, so the message names the first error;
// the acceptor is then removed and no thread has been started.
void WebServer::Start(const std::string& address, uint16_t port) {
  beast::error_code error;
  const asio::ip::address ip = asio::ip::make_address(address, error);
  if (error) throw std::runtime_error("\"" + address + "\" is not an IP address to listen on.");
  const tcp::endpoint endpoint{ip, port};
  impl_->acceptor.emplace(impl_->io);
  impl_->acceptor->open(endpoint.protocol(), error);
  // Set before bind, where it takes effect. On POSIX systems it lets a new run take the port while
  // old connections of the last one are still winding down.
  if (!error) impl_->acceptor->set_option(asio::socket_base::reuse_address(true), error);
  if (!error) impl_->acceptor->bind(endpoint, error);
  if (!error) impl_->acceptor->listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    impl_->acceptor.reset();
    throw std::runtime_error("Cannot listen on " + address + " port " + std::to_string(port) + ": " +
                             error.message() + ".");
  }
  // Asked of the socket because port 0 lets the system choose; Url and the host check need the
  // port it really got.
  const tcp::endpoint bound = impl_->acceptor->local_endpoint(error);
  impl_->port = bound.port();
  impl_->host = ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string();
  // The first accept is queued before the thread starts, because run returns at once when the
  // context has no work.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// May be called more than once: after the first call the thread is not joinable and only the flag
// and the notification are repeated. The destructor calls it too. It must not run on the network
// thread, which cannot join itself.
void WebServer::Stop() {
  if (impl_->thread.joinable()) {
    impl_->io.stop();
    impl_->thread.join();
    // The network thread has ended: nothing else touches the sockets now.
    beast::error_code ignored;
    if (impl_->acceptor) impl_->acceptor->close(ignored);
    for (const std::shared_ptr<WsSession>& session : impl_->sockets) session->Close();
    impl_->sockets.clear();
  }
  {
    std::lock_guard lock(impl_->requestMutex);
    impl_->stopped = true;
  }
  // Wakes a WaitRequest that is still waiting, so its caller need not sit out the rest of its
  // time.
  impl_->requestReady.notify_all();
}

// Not locked, so it must be called before Start: the network thread reads the folder without a
// mutex.
void WebServer::SetServedFolder(std::filesystem::path folder) { impl_->servedFolder = std::move(folder); }

uint16_t WebServer::Port() const { return impl_->port; }

// Holds the token, so whoever has this text can open the page. The port is right only after Start.
std::string WebServer::Url() const {
  return "http://" + impl_->host + ":" + std::to_string(impl_->port) + "/?token=" + token_;
}

// Like the Publish methods that follow up to PublishSignalWindows, it replaces the whole text
// under the lock; a page sees it at its next GET. Nothing is pushed to the clients from here.
void WebServer::PublishMenu(std::string json) {
  std::lock_guard lock(impl_->snapshotMutex);
  impl_->menuJson = std::move(json);
}

void WebServer::PublishNetwork(std::string json) {
  std::lock_guard lock(impl_->snapshotMutex);
  impl_->networkJson = std::move(json);
}

void WebServer::PublishReplays(std::string json) {
  std::lock_guard lock(impl_->snapshotMutex);
  impl_->replaysJson = std::move(json);
}

void WebServer::PublishMessages(std::string json) {
  std::lock_guard lock(impl_->snapshotMutex);
  impl_->messagesJson = std::move(json);
}

void WebServer::PublishWindow(std::string json) {
  std::lock_guard lock(impl_->snapshotMutex);
  impl_->windowJson = std::move(json);
}

void WebServer::PublishDiagnostics(std::string json) {
  std::lock_guard lock(impl_->snapshotMutex);
  impl_->diagnosticsJson = std::move(json);
}

void WebServer::PublishSignalWindows(std::string json) {
  std::lock_guard lock(impl_->snapshotMutex);
  impl_->signalWindowsJson = std::move(json);
}

// Hands the state to the network thread, which alone may touch latestState and the sockets, so the
// caller never waits for a client. The newest state is stored first for clients still in their
// handshake.
void WebServer::PublishState(std::string json) {
  auto state = std::make_shared<const std::string>(std::move(json));
  asio::post(impl_->io, [impl = impl_.get(), state] {
    impl->latestState = state;
    for (const std::shared_ptr<WsSession>& session : impl->sockets) session->OfferState(state);
  });
}

// Counts the frame once, however many clients there are, and even if there are none. The string is
// shared, not copied, so it must not change after this call.
void WebServer::PublishFrame(std::shared_ptr<const std::string> frame) {
  {
    std::lock_guard lock(impl_->countMutex);
    ++impl_->counts.published;
  }
  asio::post(impl_->io, [impl = impl_.get(), frame = std::move(frame)] {
    impl->latestFrame = frame;
    for (const std::shared_ptr<WsSession>& session : impl->sockets) session->OfferFrame(frame);
  });
}

FrameCounts WebServer::Counts() const {
  std::lock_guard lock(impl_->countMutex);
  return impl_->counts;
}

// Gives the oldest request, or none after the wait or once the server has stopped. Requests still
// queued at Stop are given out first, so a caller that treats none as the end misses nothing.
std::optional<PageRequest> WebServer::WaitRequest(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->requestMutex);
  // The condition is tested before waiting and after each wake-up, so a request queued earlier is
  // taken at once and a wake-up without cause goes back to waiting.
  impl_->requestReady.wait_for(lock, wait, [this] { return impl_->stopped || !impl_->requests.empty(); });
  if (impl_->requests.empty()) return std::nullopt;
  PageRequest request = impl_->requests.front();
  impl_->requests.pop_front();
  return request;
}

}  // namespace zolvan::gui::web
