// The browser front end's server: the token on every request and on the
// WebSocket, only its own files, the page's requests queued for the
// user-interface thread, and frames that a slow client misses instead of
// holding anyone up.
#include "gui/web/web_server.h"

#include "gui/web/web_front_end.h"
#include "tests/app/test_support.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Checks the server's text helpers against tables of inputs, and a running WebServer on a loopback
// port against blocking Boost.Beast clients. HTTP requests go out through request(), which builds
// a proper message, or rawStatus(), which sends bytes exactly as given. What the server accepted
// is then taken from its queue with TakeRequest or WaitRequest, so a test sees both the answer and
// the request it left behind. Published states and frames come back through a WebSocket Client.
// The descriptor test starts this same program again as a child process, and learns its port and
// token through a pipe.
extern char** environ;

namespace zolvan::gui::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The parts of a response that the tests compare, held as copies so that they outlive the Beast
// message they came from.
struct Answer {
  int status = 0;
  std::string body;
  std::string contentType;
};

// `origin`: the Origin header a browser's page would send; empty for none.
Answer request(uint16_t port, http::verb verb, const std::string& target, const std::string& body = {},
               const std::string& origin = {}) {
  // Nothing runs this context: each call below blocks until it is done, and a failure throws and
  // so fails the calling test.
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // 11 is Beast's way of writing HTTP/1.1.
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!origin.empty()) req.set(http::field::origin, origin);
  req.body() = body;
  // Derives Content-Length from the body, so it must come after the body is set. A POST with an
  // empty body still announces a length of 0.
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  // The field lookup gives a view into res, which ends with this function, hence the string built
  // from it. A response without a Content-Type gives an empty one.
  return {static_cast<int>(res.result_int()), res.body(), std::string(res[http::field::content_type])};
}

// Joins the token with the separator the path needs: "/ws" becomes "/ws?token=...", while
// "/api/speed?value=2.5" becomes "/api/speed?value=2.5&token=...".
std::string withToken(const WebServer& server, const std::string& path) {
  return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + server.Token();
}

// GoogleTest builds a new fixture object for every test, so each one has its own server, token and
// request queue, and no request left by one test can be taken in another.
class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide. Tests must ask Port() for the real one.
    server.Start(kLoopbackAddress, 0);
    // The token test expects 200 from /api/menu and /api/network, and the file test compares the
    // network text exactly, so both are published before a test begins.
    server.PublishMenu("{\"items\":[]}");
    server.PublishNetwork("{\"links\":[]}");
  }
  WebServer server;
};

// Covers the token helpers and QueryValue without starting a server.
TEST(WebServerText, TokensAndQueryValues) {
  const std::string a = MakeSessionToken();
  const std::string b = MakeSessionToken();
  EXPECT_EQ(a.size(), 32u);
  // Finding no character outside the set means that the whole token is lower-case hexadecimal,
  // which goes into a URL without escaping.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(TokenMatches(a, a));
  EXPECT_FALSE(TokenMatches(b, a));
  // The first 31 of 32 characters: a comparison that stopped at the shorter length would take this
  // for a match.
  EXPECT_FALSE(TokenMatches(a.substr(0, 31), a));
  // Two empty strings are equal, yet must not match, or an unset token would admit a request that
  // carries none.
  EXPECT_FALSE(TokenMatches("", ""));

  struct Row {
    const char* why;
    const char* target;
    const char* name;
    const char* value;  // null: none
  };
  const Row rows[] = {
      {"plain", "/api/command?id=5&token=ab", "token", "ab"},
      {"first of several", "/x?token=1&id=2", "token", "1"},
      {"escaped", "/x?file=a%20b%2F", "file", "a b/"},
      {"plus is a blank", "/x?q=a+b", "q", "a b"},
      {"absent", "/x?id=2", "token", nullptr},
      {"no query", "/x", "token", nullptr},
      {"name only", "/x?token", "token", ""},
      {"prefix of another name", "/x?tokens=1", "token", nullptr},
      {"truncated escape", "/x?token=ab%2", "token", nullptr},
      {"bad escape", "/x?token=%zz", "token", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::optional<std::string> value = QueryValue(row.target, row.name);
    // A null value means that the name is absent or its escape is broken, while "" means that the
    // name is there without a value, as in "/x?token". The two must stay apart.
    if (row.value) {
      // ASSERT leaves the test here, so the optional is not dereferenced when it is empty.
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, row.value);
    } else {
      EXPECT_FALSE(value.has_value());
    }
  }
}

TEST(WebServerText, ServeEndpoints) {
  struct Row {
    const char* word;
    bool ok;
    const char* address;
    int port;
  };
  const Row rows[] = {
      {"", true, "127.0.0.1", 0},          {"8080", true, "127.0.0.1", 8080},
      {"0.0.0.0:81", true, "0.0.0.0", 81}, {"[::1]:9000", true, "::1", 9000},
      {"localhost:9001", true, "127.0.0.1", 9001},
      {"65536", false, "", 0},             {"-1", false, "", 0},
      {"http", false, "", 0},              {":80", false, "", 0},
      {"80x", false, "", 0},               {"1e3", false, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    // Declared inside the loop so that the message of an earlier refused row cannot pass for this
    // row's.
    std::string error;
    const std::optional<ServeEndpoint> endpoint = ParseServeEndpoint(row.word, error);
    ASSERT_EQ(endpoint.has_value(), row.ok) << error;
    if (row.ok) {
      EXPECT_EQ(endpoint->address, row.address);
      EXPECT_EQ(endpoint->port, row.port);
    } else {
      // A refusal has to come with a reason to show the user.
      EXPECT_FALSE(error.empty());
    }
  }
}

// FormValues keeps the pairs in order, skips the empty piece in "a=1&&b=2" and takes an empty body
// as a valid form without values. A single empty name or broken escape refuses the whole body
// instead of dropping that one pair.
TEST(WebServerText, FormValuesOriginsAndLoopbackAddresses) {
  struct FormRow {
    const char* body;
    bool ok;
    std::vector<std::pair<std::string, std::string>> values;
  };
  const FormRow forms[] = {
      {"amber=4.5", true, {{"amber", "4.5"}}},
      {"name=West+and%20east&minGreen=5", true, {{"name", "West and east"}, {"minGreen", "5"}}},
      {"flag&x=", true, {{"flag", ""}, {"x", ""}}},
      {"a=1&&b=2", true, {{"a", "1"}, {"b", "2"}}},
      {"", true, {}},
      {"=5", false, {}},
      {"a=%4", false, {}},
      {"%zz=1", false, {}},
  };
  for (const FormRow& row : forms) {
    SCOPED_TRACE(row.body);
    const auto values = FormValues(row.body);
    ASSERT_EQ(values.has_value(), row.ok);
    if (row.ok) {
      EXPECT_EQ(*values, row.values);
    }
  }

  // An origin matches when its scheme is http and the rest equals the Host header, port included
  // and letter case ignored. "null", which browsers send for pages without an origin of their own,
  // matches nothing, and a present origin cannot match an empty host.
  struct OriginRow {
    const char* origin;
    const char* host;
    bool matches;
  };
  const OriginRow origins[] = {
      {"", "127.0.0.1:80", true},  // not sent by a browser's page: the token guards it
      {"http://127.0.0.1:80", "127.0.0.1:80", true},
      {"http://LOCALHOST:80", "localhost:80", true},
      {"http://[::1]:80", "[::1]:80", true},
      {"http://evil.example", "127.0.0.1:80", false},
      {"http://127.0.0.1:81", "127.0.0.1:80", false},
      {"https://127.0.0.1:80", "127.0.0.1:80", false},
      {"null", "127.0.0.1:80", false},
      {"http://127.0.0.1:80", "", false},
  };
  for (const OriginRow& row : origins) {
    SCOPED_TRACE(std::string(row.origin) + " to " + row.host);
    EXPECT_EQ(OriginMatches(row.origin, row.host), row.matches);
  }

  for (const char* loopback : {"127.0.0.1", "127.8.9.1", "::1", "localhost"}) EXPECT_TRUE(IsLoopbackAddress(loopback));
  for (const char* other : {"0.0.0.0", "::", "192.168.1.2", "example.org", ""}) EXPECT_FALSE(IsLoopbackAddress(other));
}

// The first server is started again after its failed start, so a Start that throws must leave the
// object fit for another try.
TEST(WebServerStart, ABadAddressOrABusyPortIsAClearError) {
  WebServer first;
  EXPECT_THROW(first.Start("not-an-address", 0), std::runtime_error);
  first.Start(kLoopbackAddress, 0);
  WebServer second;
  try {
    // The port is the one the first server holds at this moment, which makes the clash certain
    // without a fixed number.
    second.Start(kLoopbackAddress, first.Port());
    FAIL() << "the port was bound twice";
  } catch (const std::runtime_error& error) {
    // The message must name the port, so that the user can tell which one is taken.
    EXPECT_NE(std::string(error.what()).find(std::to_string(first.Port())), std::string::npos) << error.what();
  }
}

// Each path is tried without a token, with a wrong one and with the right one. The last try shows
// that the path exists, so the 403 answers before it come from the token and not from the path.
TEST_F(Server, EveryRequestNeedsTheToken) {
  EXPECT_EQ(server.Url(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/?token=" + server.Token());
  for (const char* path : {"/", "/index.html", "/page.js", "/api/menu", "/api/network", "/api/replays"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(request(server.Port(), http::verb::get, path).status, 403);
    // Has the length of a real token, so the refusal cannot rest on the length alone.
    EXPECT_EQ(request(server.Port(), http::verb::get, std::string(path) + "?token=" + std::string(32, '0')).status,
              403);
    EXPECT_EQ(request(server.Port(), http::verb::get, withToken(server, path)).status, 200);
  }
  EXPECT_EQ(request(server.Port(), http::verb::post, "/api/command?id=180002").status, 403);
  // A refused command must not have reached the queue before the token was checked.
  EXPECT_FALSE(server.TakeRequest().has_value());

  // The WebSocket handshake without the token is refused as well.
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
  // Beast throws when the server answers the upgrade with anything but its acceptance. Client
  // gives the same host and succeeds with the token, so the missing token is what fails here.
  EXPECT_THROW(ws.handshake("127.0.0.1", "/ws"), beast::system_error);
}

// The page's script and other requests need the token as well, so the server writes it into the
// page in place of a placeholder.
TEST_F(Server, ServesOnlyItsOwnFilesWithTheTokenInTheirReferences) {
  const Answer page = request(server.Port(), http::verb::get, withToken(server, "/"));
  EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
  EXPECT_NE(page.body.find("page.js?token=" + server.Token()), std::string::npos);
  // A placeholder left anywhere would be a reference whose request is refused.
  EXPECT_EQ(page.body.find("{{TOKEN}}"), std::string::npos);
  EXPECT_EQ(request(server.Port(), http::verb::get, withToken(server, "/api/network")).body, "{\"links\":[]}");
  // These carry the token, so the answer is 404 and not 403: the path itself is unknown, whether
  // the dots are plain or escaped as %2e.
  for (const char* path : {"/../CMakeLists.txt", "/etc/passwd", "/page.js/..", "/%2e%2e/x", "/api/menu/x"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(request(server.Port(), http::verb::get, withToken(server, path)).status, 404);
  }
  // The path exists but not for this method, which is told apart from an unknown path.
  EXPECT_EQ(request(server.Port(), http::verb::put, withToken(server, "/api/menu")).status, 405);
}

// An edit names its object either by type and key or by object name; both together, or neither, is
// refused. The request then carries the type in id, 0 when the object was named, and the key or
// name in object.
TEST_F(Server, EditsNameTheirObjectAndCarryTheirValuesInTheBody) {
  struct Row {
    const char* target;
    const char* body;
    int status;
    int32_t type;
    const char* object;
  };
  const Row rows[] = {
      {"/api/edit?type=15&key=1-2", "amber=4&name=West%20and%20east", 202, 15, "1-2"},
      {"/api/edit?object=CSimulation", "simPeriod=60", 202, 0, "CSimulation"},
      {"/api/edit?type=15&key=1", "", 400, 0, ""},            // nothing to set
      {"/api/edit?type=15", "amber=4", 400, 0, ""},           // no object
      {"/api/edit?type=0&key=1", "amber=4", 400, 0, ""},      // no type
      {"/api/edit?type=15&key=1&object=x", "a=1", 400, 0, ""},
      {"/api/edit?object=", "a=1", 400, 0, ""},
      {"/api/edit?type=15&key=1", "=4", 400, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target + std::string(" ") + row.body);
    EXPECT_EQ(request(server.Port(), http::verb::post, withToken(server, row.target), row.body).status, row.status);
    // Taken without waiting, straight after the answer, so the server must have queued the request
    // before it sends 202.
    const std::optional<PageRequest> taken = server.TakeRequest();
    // Checked in both directions: a 202 without a queued request fails, and so does a refused
    // request that was queued all the same.
    ASSERT_EQ(taken.has_value(), row.status == 202);
    if (!taken) continue;
    EXPECT_EQ(taken->kind, PageRequest::Kind::Edit);
    EXPECT_EQ(taken->id, row.type);
    EXPECT_EQ(taken->object, row.object);
    ASSERT_FALSE(taken->values.empty());
  }
  // Values in the order the page sent them, decoded.
  request(server.Port(), http::verb::post, withToken(server, "/api/edit?type=15&key=1-2"), "name=A+%26+B&amber=4");
  const std::optional<PageRequest> taken = server.TakeRequest();
  ASSERT_TRUE(taken.has_value());
  // The body is split at plain "&" before the escapes are decoded, so "A+%26+B" stays one value
  // and becomes "A & B".
  EXPECT_EQ(taken->values, (std::vector<std::pair<std::string, std::string>>{{"name", "A & B"}, {"amber", "4"}}));
  // A list layout: chosen by name, or kept with its columns in the body.
  struct LayoutRow {
    // An empty name may be chosen but cannot be given columns, and a missing name is refused even
    // without a body. Every field of the body must be called "column".
    const char* target;
    const char* body;
    int status;
    std::size_t columns;
  };
  for (const LayoutRow& row : {LayoutRow{"/api/listlayout?list=140304&name=short", "", 202, 0},
                               LayoutRow{"/api/listlayout?list=140304&name=", "", 202, 0},
                               LayoutRow{"/api/listlayout?list=140304&name=short", "column=no&column=name", 202, 2},
                               LayoutRow{"/api/listlayout?list=140304&name=", "column=no", 400, 0},
                               LayoutRow{"/api/listlayout?list=140304&name=s", "no=1", 400, 0},
                               LayoutRow{"/api/listlayout?list=0&name=s", "", 400, 0},
                               LayoutRow{"/api/listlayout?name=s", "", 400, 0},
                               LayoutRow{"/api/listlayout?list=140304", "", 400, 0}}) {
    SCOPED_TRACE(row.target + std::string(" ") + row.body);
    EXPECT_EQ(request(server.Port(), http::verb::post, withToken(server, row.target), row.body).status, row.status);
    const std::optional<PageRequest> layout = server.TakeRequest();
    ASSERT_EQ(layout.has_value(), row.status == 202);
    if (!layout) continue;
    EXPECT_EQ(layout->kind, PageRequest::Kind::ListLayout);
    EXPECT_EQ(layout->id, 140304);
    // One pair for each column: "column=no&column=name" gives 2, so a repeated name must not
    // overwrite the earlier one.
    EXPECT_EQ(layout->values.size(), row.columns);
  }
  // A body beyond the limit is refused before it is read, with its status.
  EXPECT_EQ(request(server.Port(), http::verb::post, withToken(server, "/api/edit?type=15&key=1"),
                    "name=" + std::string(5000, 'x'))
                .status,
            413);
  EXPECT_FALSE(server.TakeRequest().has_value());
}

// Here the token is right each time and only the Origin header differs, so the refusals come from
// the origin check.
TEST_F(Server, PagesOfOtherSitesAreRefused) {
  const std::string own = "http://127.0.0.1:" + std::to_string(server.Port());
  EXPECT_EQ(request(server.Port(), http::verb::post, withToken(server, "/api/command?id=180002"), {}, own).status, 202);
  ASSERT_TRUE(server.TakeRequest().has_value());
  EXPECT_EQ(request(server.Port(), http::verb::post, withToken(server, "/api/command?id=180002"), {}, "http://evil.example")
                .status,
            403);
  EXPECT_FALSE(server.TakeRequest().has_value());
  // The WebSocket: with the token but from another site's page, refused;
  // from the page's own origin, taken.
  for (const std::string& origin : {std::string("http://evil.example"), own}) {
    SCOPED_TRACE(origin);
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws(io);
    beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
    // The decorator edits the upgrade request before it is sent, so it has to be set before the
    // handshake.
    ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    if (origin == own) {
      EXPECT_NO_THROW(ws.handshake(host, withToken(server, "/ws")));
    } else {
      EXPECT_THROW(ws.handshake(host, withToken(server, "/ws")), beast::system_error);
    }
  }
}

TEST_F(Server, ThePagesRequestsWaitForTheUserInterfaceThread) {
  struct Row {
    const char* target;
    int status;
    // Refused rows leave this as {}, which is not compared, since the loop goes on to the next row
    // first.
    PageRequest::Kind kind;
    int32_t id;
    double value;
  };
  const Row rows[] = {
      {"/api/command?id=180002", 202, PageRequest::Kind::MenuCommand, 180002, 0},
      {"/api/speed?value=2.5", 202, PageRequest::Kind::SetSpeed, 0, 2.5},
      {"/api/maxspeed?on=1", 202, PageRequest::Kind::SetMaxSpeed, 0, 1},
      {"/api/replay?file=3", 202, PageRequest::Kind::ChooseReplay, 3, 0},
      {"/api/speed?value=1000", 202, PageRequest::Kind::SetSpeed, 0, 1000},
      {"/api/speed?value=0.1", 202, PageRequest::Kind::SetSpeed, 0, 0.1},
      {"/api/key?char=43", 202, PageRequest::Kind::Key, 43, 1},
      {"/api/key?char=27", 202, PageRequest::Kind::Key, 27, 1},
      {"/api/key?code=33&ctrl=1", 202, PageRequest::Kind::Key, 33, 0},
      {"/api/command?id=-4", 400, {}, 0, 0},
      {"/api/speed?value=1e308", 400, {}, 0, 0},  // bounded as the speed keys bound it
      {"/api/speed?value=1000.5", 400, {}, 0, 0},
      {"/api/speed?value=0.05", 400, {}, 0, 0},
      {"/api/key?char=7", 400, {}, 0, 0},
      {"/api/key?char=127", 400, {}, 0, 0},
      {"/api/key?char=43&code=33", 400, {}, 0, 0},
      {"/api/key?code=256", 400, {}, 0, 0},
      {"/api/key?code=33&ctrl=2", 400, {}, 0, 0},
      {"/api/key", 400, {}, 0, 0},
      {"/api/command?id=1.5", 400, {}, 0, 0},
      {"/api/command?id=99999999999", 400, {}, 0, 0},
      {"/api/speed?value=nan", 400, {}, 0, 0},
      {"/api/speed?value=0", 400, {}, 0, 0},
      {"/api/maxspeed?on=2", 400, {}, 0, 0},
      {"/api/replay?file=../x.ani", 400, {}, 0, 0},
      // What the page does on the open dialog: the control and the dialog's resource.
      {"/api/dialog?resource=2100060&control=6&do=press", 202, PageRequest::Kind::DialogAction, 6, 2100060},
      {"/api/dialog?resource=2100060&control=12&do=select&index=1", 202, PageRequest::Kind::DialogAction, 12, 2100060},
      {"/api/dialog?resource=1211301&control=3&do=marks&marks=0,2", 202, PageRequest::Kind::DialogAction, 3, 1211301},
      {"/api/dialog?resource=2100060&control=8&do=text", 400, {}, 0, 0},  // the text comes as the body
      {"/api/dialog?resource=2100060&control=99999&do=press", 400, {}, 0, 0},
      {"/api/dialog?resource=2100060&control=12&do=select&index=-1", 400, {}, 0, 0},
      {"/api/dialog?resource=1211301&control=3&do=marks&marks=0;1", 400, {}, 0, 0},
      {"/api/dialog?resource=2100060&control=6&do=drop", 400, {}, 0, 0},
      {"/api/dialog?control=6&do=press", 400, {}, 0, 0},
      // A click's selection: the object and its type.
      {"/api/select?type=11700&number=5", 202, PageRequest::Kind::Select, 5, 11700},
      {"/api/select?clear=1", 202, PageRequest::Kind::Select, 0, 0},
      {"/api/select?type=11700", 400, {}, 0, 0},
      {"/api/select?type=11700&number=0", 400, {}, 0, 0},
      {"/api/select?type=11700&number=5&add=2", 400, {}, 0, 0},
      {"/api/signalwindow?close=times&controller=1", 202, PageRequest::Kind::CloseSignalWindow, 1, 0},
      {"/api/signalwindow?close=chart&controller=1", 400, {}, 0, 0},
      {"/api/other", 404, {}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(request(server.Port(), http::verb::post, withToken(server, row.target)).status, row.status);
    const std::optional<PageRequest> taken = server.TakeRequest();
    ASSERT_EQ(taken.has_value(), row.status == 202);
    if (!taken) continue;
    EXPECT_EQ(taken->kind, row.kind);
    EXPECT_EQ(taken->id, row.id);
    // An exact comparison of doubles: the text "0.1" must be parsed to the same nearest double as
    // the literal in the row.
    EXPECT_EQ(taken->value, row.value);
  }
}

// A WebSocket client of the test.
struct Client {
  // Connects and shakes hands in one step, so a refused handshake throws out of the constructor
  // and the test ends there.
  explicit Client(const WebServer& server) : ws(io) {
    beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
    ws.handshake("127.0.0.1", withToken(server, "/ws"));
  }
  // Blocks until one whole message has arrived and returns only that one. got_text() and
  // got_binary() then tell which sort it was.
  std::string read() {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }
  // Must stay before ws: members are built in the order they are declared and destroyed in
  // reverse, and the stream needs its context throughout.
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws;
};

TEST_F(Server, TheSocketCarriesStateFramesAndCommands) {
  Client client(server);
  server.PublishState("{\"type\":\"state\"}");
  EXPECT_EQ(client.read(), "{\"type\":\"state\"}");
  // States travel as text and frames as binary messages, which lets the receiver tell them apart
  // without looking inside.
  EXPECT_TRUE(client.ws.got_text());
  server.PublishFrame(std::make_shared<const std::string>("frame-1"));
  EXPECT_EQ(client.read(), "frame-1");
  EXPECT_TRUE(client.ws.got_binary());

  // Makes the messages written from here on text messages; it has to be set before the first
  // write.
  client.ws.text(true);
  client.ws.write(asio::buffer(std::string("command 180003")));
  // Sent between two good commands to show that a malformed one neither closes the connection nor
  // holds up the next.
  client.ws.write(asio::buffer(std::string("command x")));
  client.ws.write(asio::buffer(std::string("command 180004")));
  // A socket command gets no answer to wait for, unlike a POST, so the server may not have read it
  // yet. Hence the wait of up to 5 seconds in place of TakeRequest.
  const std::optional<PageRequest> first = server.WaitRequest(std::chrono::seconds(5));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->id, 180003);
  const std::optional<PageRequest> second = server.WaitRequest(std::chrono::seconds(5));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->id, 180004);  // the word that is no number was dropped

  // A client that comes later starts from the newest state and frame.
  Client late(server);
  // The order is part of the check: a newcomer gets the state first and then the frame.
  EXPECT_EQ(late.read(), "{\"type\":\"state\"}");
  EXPECT_EQ(late.read(), "frame-1");
}

// Publishes 40 frames of 1 MiB to one client that reads and one that does not. Publishing has to
// return although the stalled client takes nothing, and the reader must still end with the newest
// frame.
TEST_F(Server, ASlowClientMissesFramesAndHoldsNobodyUp) {
  Client stalled(server);  // never reads: its socket buffers fill up
  Client reader(server);
  // Large frames, so that the stalled client's writes stay under way.
  constexpr int kFrames = 40;
  constexpr std::size_t kFrameBytes = 1 << 20;
  for (int i = 0; i < kFrames; ++i) {
    auto frame = std::make_shared<std::string>(kFrameBytes, static_cast<char>('a' + i % 26));
    // "frame" and a three-digit number make exactly the 8 characters replaced, so the frame keeps
    // its size. The numbers run from frame100 to frame139.
    frame->replace(0, 8, "frame" + std::to_string(100 + i));
    server.PublishFrame(std::move(frame));
  }
  // The reading client ends with the newest frame, whatever it missed.
  const std::string newest = "frame" + std::to_string(100 + kFrames - 1);
  std::string got;
  // The reader may miss frames too, so the number of reads is not known beforehand. The loop stops
  // at the frame that begins with the newest name, since a further read would block, and at 40
  // reads at the latest because no more were published.
  for (int reads = 0; reads < kFrames && got.rfind(newest, 0) != 0; ++reads) got = reader.read();
  EXPECT_EQ(got.substr(0, newest.size()), newest);
  const FrameCounts counts = server.Counts();
  // Frames are counted once when published, not once for each client.
  EXPECT_EQ(counts.published, static_cast<uint64_t>(kFrames));
  EXPECT_GT(counts.dropped, 0u);

  // A client that vanishes changes nothing for the others.
  stalled.ws.next_layer().socket().close();
  server.PublishFrame(std::make_shared<const std::string>("after"));
  // The reader has already taken the newest large frame, so this one must be its very next
  // message.
  EXPECT_EQ(reader.read(), "after");
}

TEST_F(Server, StopEndsTheThreadAndTheSockets) {
  Client client(server);
  server.PublishState("{}");
  // Reading one message first shows that the session was fully under way when the server stops.
  EXPECT_EQ(client.read(), "{}");
  server.Stop();
  // The read must end with an error instead of blocking on a connection that nobody serves.
  EXPECT_THROW(client.read(), beast::system_error);
  asio::io_context io;
  tcp::socket socket(io);
  beast::error_code error;
  // Port() must still give the old number after Stop; connecting to it fails because nothing
  // listens there. The overload with an error code keeps the expected failure from throwing.
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()), error);
  EXPECT_TRUE(error);
  // Nothing was queued, so a stopped server has to give an empty result here and not wait for
  // ever.
  EXPECT_FALSE(server.WaitRequest(std::chrono::seconds(5)).has_value());
}

TEST(WebServerText, TheHostMustNameTheAddressServed) {
  struct Row {
    const char* host;
    const char* served;
    bool matches;
  };
  const Row rows[] = {
      {"127.0.0.1:8080", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.1", true},  // no port named: the name still guards
      {"LocalHost:8080", "127.0.0.1", true},
      {"[::1]:8080", "[::1]", true},
      {"localhost:8080", "[::1]", true},
      {"192.168.1.5:8080", "0.0.0.0", true},  // every address served: any address of the machine
      {"localhost:8080", "0.0.0.0", true},
      {"rebound.example:8080", "127.0.0.1", false},  // a name made to resolve to this machine
      {"rebound.example:8080", "0.0.0.0", false},
      {"127.0.0.1:8081", "127.0.0.1", false},
      {"127.0.0.2:8080", "127.0.0.1", false},
      {"localhost:8080", "192.168.1.5", false},
      {"127.0.0.1:80x", "127.0.0.1", false},
      {"127.0.0.1:99999", "127.0.0.1", false},
      {"", "127.0.0.1", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.host) + " served on " + row.served);
    EXPECT_EQ(HostMatches(row.host, row.served, 8080), row.matches);
  }
}

// Sends `raw` as it stands and reads the answer's status; 0 when the server
// closed the connection without one.
int rawStatus(uint16_t port, const std::string& raw, std::string* body = nullptr) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::error_code error;
  // A write error is set aside on purpose: the server may answer and close before it has taken the
  // whole request, and its answer can still be read. The read below overwrites the error.
  asio::write(stream, asio::buffer(raw), error);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res, error);
  if (body) *body = res.body();
  // 0 is no HTTP status, so it cannot be mistaken for an answer.
  return error ? 0 : static_cast<int>(res.result_int());
}

// Each raw request is wrong in one part only: the target, a header field, the body or the host.
// The client must receive a status that names the part, not just a broken connection.
TEST_F(Server, OversizedRequestsAndOtherHostsAreAnsweredNotReset) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
  const std::string token = "token=" + server.Token();
  EXPECT_EQ(rawStatus(server.Port(), "GET /?" + token + "&x=" + std::string(20000, 'a') + " HTTP/1.1\r\n" + host + "\r\n"),
            414);
  EXPECT_EQ(rawStatus(server.Port(),
                      "GET /?" + token + " HTTP/1.1\r\n" + host + "X-Filler: " + std::string(20000, 'b') + "\r\n\r\n"),
            431);
  // Announces 100000 bytes but sends 5000, so the server has to answer without waiting for the
  // rest.
  EXPECT_EQ(rawStatus(server.Port(), "POST /api/edit?" + token + "&object=x HTTP/1.1\r\n" + host +
                                         "Content-Length: 100000\r\n\r\n" + std::string(5000, 'c')),
            413);
  EXPECT_EQ(rawStatus(server.Port(), "GET /api/menu?" + token + " HTTP/1.1\r\nHost: rebound.example:" +
                                         std::to_string(server.Port()) + "\r\n\r\n"),
            421);
  // The same raw form without a fault is accepted, which shows that the refusals above come from
  // the part that was changed.
  EXPECT_EQ(rawStatus(server.Port(), "GET /api/menu?" + token + " HTTP/1.1\r\n" + host + "\r\n"), 200);
  EXPECT_FALSE(server.TakeRequest().has_value());
}

// A detector's sound comes from the folder served, by its plain name only:
// no folder, no hidden file, no link out of it, no file that is not a sound.
TEST(WebServerFiles, SoundsComeOnlyFromTheServedFolderByPlainName) {
  const app::testing::TempFolder outside;
  const app::testing::TempFolder served;
  std::ofstream(served / "beep.wav", std::ios::binary) << "RIFF-beep";
  std::ofstream(served / "net.inpx", std::ios::binary) << "<network/>";
  std::ofstream(served / ".hidden.wav", std::ios::binary) << "RIFF-hidden";
  std::ofstream(outside / "secret.wav", std::ios::binary) << "RIFF-secret";
  // The link has a plain name and ends in .wav, so the name alone gives no ground for refusal;
  // only where it leads does.
  std::filesystem::create_symlink(outside / "secret.wav", served / "link.wav");
  WebServer server;
  // The folder is set before the start, so it is in place when the first request arrives.
  server.SetServedFolder(served.Path());
  server.Start(kLoopbackAddress, 0);
  const Answer beep = request(server.Port(), http::verb::get, withToken(server, "/api/sound?name=beep.wav"));
  EXPECT_EQ(beep.status, 200);
  EXPECT_EQ(beep.body, "RIFF-beep");
  EXPECT_EQ(beep.contentType, "audio/wav");
  struct Row {
    const char* why;
    // A string and not a char pointer as in the other tables, because the first row is put
    // together from the temporary folder's name at run time.
    std::string name;
  };
  const Row refused[] = {
      {"a folder before the name", "..%2F" + outside.Path().filename().string() + "%2Fsecret.wav"},
      {"an absolute path", "%2Fetc%2Fpasswd"},
      {"a link to a file elsewhere", "link.wav"},
      {"a hidden file", ".hidden.wav"},
      {"not a sound", "net.inpx"},
      {"missing", "gone.wav"},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.why);
    const Answer answer = request(server.Port(), http::verb::get, withToken(server, "/api/sound?name=" + row.name));
    // One status for all the reasons, so the answer does not tell a missing file from one that
    // exists but is not served.
    EXPECT_EQ(answer.status, 404);
    // The sound files written above all begin with RIFF, so its absence shows that no content
    // slipped into the error answer.
    EXPECT_EQ(answer.body.find("RIFF"), std::string::npos);
  }
  EXPECT_EQ(request(server.Port(), http::verb::get, "/api/sound?name=beep.wav").status, 403) << "the token";
}

// A dropped file may be far larger than the page's other requests, up to
// 64 MiB, but only with the token, and only one waits at a time.
TEST_F(Server, ADroppedFileMayBeLargeButOnlyOneWaits) {
  const std::string big(100000, 'x');  // more than any other request may carry
  const Answer dropped =
      request(server.Port(), http::verb::post, withToken(server, "/api/drop?name=big%20net.inpx"), big);
  EXPECT_EQ(dropped.status, 202);
  const Answer second = request(server.Port(), http::verb::post, withToken(server, "/api/drop?name=b.inpx"), "b");
  // The first file is still in the queue, so the second is turned away with 503, meaning try
  // later, instead of being held in memory beside it.
  EXPECT_EQ(second.status, 503) << second.body;
  std::optional<PageRequest> taken = server.WaitRequest(std::chrono::seconds(5));
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->kind, PageRequest::Kind::DropFile);
  // The name arrives decoded in object, and the content unchanged in data.
  EXPECT_EQ(taken->object, "big net.inpx");
  EXPECT_EQ(taken->data, big);
  // The refused second file must not have been queued behind the first.
  EXPECT_FALSE(server.TakeRequest().has_value());

  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
  const std::string token = "token=" + server.Token();
  std::string why;
  // Announces 67108865 bytes, one more than 64 MiB, and sends only three, so the answer must rest
  // on the announced length.
  EXPECT_EQ(rawStatus(server.Port(), "POST /api/drop?" + token + "&name=a.inpx HTTP/1.1\r\n" + host +
                                         "Content-Length: " + std::to_string((64u << 20) + 1) + "\r\n\r\nabc",
                      &why),
            413)
      << "more than 64 MiB is refused before it is read";
  EXPECT_NE(why.find("at most 64 MiB"), std::string::npos) << why;
  EXPECT_EQ(rawStatus(server.Port(),
                      "POST /api/drop?name=a.inpx HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n" +
                          std::string(5000, 'c'),
                      &why),
            413)
      << "without the token only the small limit holds";
  // The status is 413 in both cases, so only the text shows which limit applied. Without the token
  // it must not be the large one.
  EXPECT_EQ(why.find("64 MiB"), std::string::npos) << why;
  // A chunked body announces no total length, so the limit has to be applied while reading. The
  // chunk size is hexadecimal: 2000 means 8192 bytes, the same as 0x2000.
  EXPECT_EQ(rawStatus(server.Port(), "POST /api/command?" + token + "&id=1 HTTP/1.1\r\n" + host +
                                         "Transfer-Encoding: chunked\r\n\r\n2000\r\n" + std::string(0x2000, 'd') +
                                         "\r\n0\r\n\r\n"),
            413)
      << "a chunked body of another request is held to the small limit";
  EXPECT_EQ(request(server.Port(), http::verb::post, withToken(server, "/api/drop"), "x").status, 400);
  EXPECT_FALSE(server.TakeRequest().has_value());
}

// The server side of the descriptor test below: this same test program,
// started again with a low descriptor limit, serves until its input closes.
constexpr const char* kServeWithFewDescriptors = "ZOLVAN_TEST_SERVE_WITH_FEW_DESCRIPTORS";
// Also sets how many idle connections the parent opens, so that these outnumber the child's
// descriptors whatever the value.
constexpr rlim_t kChildDescriptorLimit = 64;

TEST(WebServerChild, ServeWithFewDescriptors) {
  // In an ordinary run the variable is not set and the test is skipped; only the descriptor test
  // sets it, for its child.
  if (!std::getenv(kServeWithFewDescriptors)) GTEST_SKIP() << "only run as the server of another test";
  // Sets the soft and the hard limit alike, before the server starts, so that its listening socket
  // and connections all count against it.
  const rlimit limit{kChildDescriptorLimit, kChildDescriptorLimit};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  WebServer server;
  server.Start(kLoopbackAddress, 0);
  server.PublishMenu("{\"items\":[]}");
  // The parent looks for this line and reads the port and then the token from it, so the word and
  // the order must match on both sides.
  std::printf("serving %u %s\n", static_cast<unsigned>(server.Port()), server.Token().c_str());
  // Standard output is a pipe here and so is buffered in blocks; without the flush the parent
  // would wait for a line still held in this process.
  std::fflush(stdout);
  char byte = 0;
  // Blocks until the parent closes its end of the pipe, when read returns 0. The server keeps
  // answering on its own thread meanwhile.
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
}

// Processor time (user and system, in clock ticks) that process `pid` used so far.
long processorTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program's name stands in parentheses and may itself hold blanks or a ")", so counting
  // starts after the last one. From "12 (a b) S 1" this leaves "S 1", which makes the state the
  // first field read.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long user = 0;
  long system = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) user = std::stol(field);
    if (index == 15) system = std::stol(field);
  }
  return user + system;
}

// Fills the child with more connections than it has descriptors, then measures its processor time
// while it can accept no more, and at last asks it for the menu. Pipes carry the child's port and
// token out, and its signal to end in.
TEST(WebServerDescriptors, OutOfDescriptorsItNeitherSpinsNorStopsAnswering) {
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads its input from one pipe and writes its output to the other. In each pair,
  // index 0 is the end for reading and 1 the end for writing.
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  // The child must not keep the writing end of its own input, or it would never see that input
  // close and the waitpid below would not return.
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  std::string exe(4096, '\0');
  // readlink writes no terminator and returns the length, or -1 on failure. The resize cuts the
  // string to the path, or to nothing on failure, in which case the spawn below fails its check.
  exe.resize(static_cast<std::size_t>(std::max<ssize_t>(0, readlink("/proc/self/exe", exe.data(), exe.size()))));
  std::string filter = "--gtest_filter=WebServerChild.ServeWithFewDescriptors";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  // Without this test's share of a sharded run: under it, the child would
  // take its own share of the one test its filter leaves, often none.
  std::vector<std::string> environment{std::string(kServeWithFewDescriptors) + "=1"};
  for (char** e = environ; *e; ++e) {
    const std::string_view variable = *e;
    if (!variable.starts_with("GTEST_TOTAL_SHARDS=") && !variable.starts_with("GTEST_SHARD_INDEX=")) {
      environment.emplace_back(variable);
    }
  }
  // The pointers are taken only once the list is complete, because a growing vector moves its
  // strings and could leave them dangling.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns the error number itself, with 0 for success.
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // If the parent kept this end open, the read below would block for ever after a child that died
  // early, instead of reporting the end of its output.
  close(fromChild[1]);

  std::string output;
  char chunk[256];
  // GoogleTest prints lines of its own first, and a read may stop in the middle of a line. The
  // loop therefore goes on until the text after "serving " contains a line end, so the token is
  // not cut short.
  while (output.find("serving ") == std::string::npos || output.find('\n', output.find("serving ")) == std::string::npos) {
    const ssize_t got = ::read(fromChild[0], chunk, sizeof chunk);
    ASSERT_GT(got, 0) << output;
    output.append(chunk, static_cast<std::size_t>(got));
  }
  // 8 is the length of "serving ", so the stream starts at the port.
  std::istringstream serving(output.substr(output.find("serving ") + 8));
  unsigned port = 0;
  std::string token;
  serving >> port >> token;

  // Twice the child's descriptors in idle connections that never show the token.
  asio::io_context io;
  std::vector<tcp::socket> idle;
  // With a limit of 64 this opens 128 connections. Connecting works even for those the child
  // cannot accept yet, since the system completes them in the listening socket's backlog.
  for (rlim_t i = 0; i < 2 * kChildDescriptorLimit; ++i) {
    idle.emplace_back(io);
    idle.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  }
  // Gives the child time to reach its limit, so that the work of accepting is not counted as
  // waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long before = processorTicks(child);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long spent = processorTicks(child) - before;
  // A server that re-arms its accept at once burns the whole second.
  EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 2) << "ticks of processor time in one second of waiting";

  // The idle sockets are still open here, so the server has to free or regain a descriptor by
  // itself to answer this request.
  EXPECT_EQ(request(static_cast<uint16_t>(port), http::verb::get, "/api/menu?token=" + token).status, 200);

  // Ends the child's reading loop. It must come before waitpid, which would otherwise wait for a
  // child that is still serving.
  close(toChild[1]);
  int status = 0;
  waitpid(child, &status, 0);
  // Closed only after the child has ended, because its closing GoogleTest lines still go into this
  // pipe and writing without a reader would kill it with SIGPIPE.
  close(fromChild[0]);
  // An exit status of 0 also means that the child's own assertions held, since GoogleTest reports
  // failed tests through it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

}  // namespace
}  // namespace zolvan::gui::web
