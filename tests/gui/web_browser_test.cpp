// The main window in a real browser: the program is started with -serve on
// an example, headless Chromium opens the page (driven through its DevTools
// protocol), Run is clicked in the Simulation menu, and once the run pauses
// at its break time the page must draw as many vehicles (or pedestrians) as
// the automation's VehicleNumbers (PedestrianNumbers) answers at that
// second, with each signal head in the colour of its state. The page is
// saved as a screenshot beside the test program. Without a browser the test
// says so and is skipped.
#include "entry/automation.h"
#include "gui/command_ids.h"
#include "tests/app/test_support.h"
#include "tests/common/junction_copy.h"
#include "tests/common/scenario_checks.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zolvan::gui::web {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
#define ZOLVAN_BROWSER_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOLVAN_BROWSER_TEST_SANITIZED 1
#endif
#endif
#ifdef ZOLVAN_BROWSER_TEST_SANITIZED
// The sanitizers slow the program several times over, past the waits of a
// real browser session; the plain build runs these tests.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The browser's own folder: its profile and its temporary folder, where it
// keeps its singleton socket. A socket's path may not pass 108 bytes, so both
// lie in a short folder of their own in /tmp, not below the build folder
// (whose path may be long, as a checkout deep in a home folder has), and go
// with the test.
class BrowserFolder {
 public:
  BrowserFolder() {
    std::string pattern = "/tmp/zolvan_browser_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::error_code ignored;
    fs::create_directory(Profile(), ignored);
    fs::create_directory(Temporary(), ignored);
  }
  ~BrowserFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  BrowserFolder(const BrowserFolder&) = delete;
  BrowserFolder& operator=(const BrowserFolder&) = delete;

  fs::path Profile() const { return path_ / "profile"; }
  fs::path Temporary() const { return path_ / "tmp"; }
  // The browser's environment beside the inherited one.
  std::vector<std::string> Environment() const { return {"TMPDIR=" + Temporary().string()}; }

 private:
  fs::path path_;
};

constexpr auto kWaitLimit = 60s;  // for the page to reach the break; a failing page fails, never hangs
constexpr int kAnswerLimitSeconds = 30;  // for one answer of the browser

// A program of the test with its standard output or error on a pipe.
class Child {
 public:
  Child(const std::vector<std::string>& words, bool readErrors, const std::vector<std::string>& extraEnvironment = {}) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], readErrors ? STDERR_FILENO : STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // A variable given again replaces the inherited one: the first of two
    // entries of one name is the one a program reads.
    const auto named = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (std::none_of(extraEnvironment.begin(), extraEnvironment.end(),
                       [&](const std::string& extra) { return named(extra) == named(entry); }))
        environment.push_back(entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    fd_ = pipeFds[0];
  }
  ~Child() {
    if (pid_ > 0 && !Wait(5s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // The first line of its output that matches `pattern`; none at the end
  // of its output or after `limit`.
  std::optional<std::smatch> WaitFor(const std::regex& pattern, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        lines_.push_back(buffer_.substr(0, nl));
        buffer_.erase(0, nl + 1);
        std::smatch match;
        if (std::regex_search(lines_.back(), match, pattern)) return match;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Whether it ended within `limit`; its exit code in `code`.
  bool Wait(std::chrono::seconds limit, int* code = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  void Terminate() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  std::string Output() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all + buffer_;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
};

// Skips the calling test where no browser is installed, and in the
// sanitizer build (the browser tests run in the build without sanitizers).
#define ZOLVAN_SKIP_WITHOUT_BROWSER(browser)                                                                    \
  do {                                                                                                         \
    if ((browser).empty())                                                                                     \
      GTEST_SKIP() << "No browser: install Debian's chromium (scripts/setup) to run the browser test.";       \
    if (kSanitized) GTEST_SKIP() << "The browser test runs in the build without sanitizers.";                 \
  } while (false)

std::string browserProgram() {
  for (const char* path : {"/usr/lib/chromium/chromium", "/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

std::pair<int, std::string> httpExchange(uint16_t port, http::verb verb, const std::string& target) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1");
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  return {static_cast<int>(res.result_int()), res.body()};
}

std::pair<int, std::string> httpGet(uint16_t port, const std::string& target) {
  return httpExchange(port, http::verb::get, target);
}

std::string decodeBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string::npos) continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The page of the browser, driven through the DevTools protocol.
class DevTools {
 public:
  DevTools(uint16_t port) : ws_(io_) {
    // The first page target of the fresh browser.
    const std::string list = httpGet(port, "/json/list").second;
    std::smatch match;
    const std::regex pageSocket("\"type\": \"page\"[^}]*\"webSocketDebuggerUrl\": \"ws://[^/]+(/devtools/page/[^\"]+)\"");
    const std::regex socketFirst("\"webSocketDebuggerUrl\": \"ws://[^/]+(/devtools/page/[^\"]+)\"");
    if (!std::regex_search(list, match, pageSocket) && !std::regex_search(list, match, socketFirst))
      throw std::runtime_error("no page in the browser: " + list);
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // A browser that stops answering fails the test instead of hanging it.
    timeval limit{kAnswerLimitSeconds, 0};
    ::setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ws_.read_message_max(64 << 20);
    ws_.handshake("127.0.0.1:" + std::to_string(port), match[1].str());
  }

  // Sends a command and returns the text of its answer.
  std::string Call(const std::string& method, const std::string& params) {
    const int id = ++lastId_;
    ws_.text(true);
    ws_.write(asio::buffer("{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params + "}"));
    const std::string mark = "\"id\":" + std::to_string(id) + ",";
    for (;;) {
      beast::flat_buffer buffer;
      ws_.read(buffer);
      std::string message = beast::buffers_to_string(buffer.data());
      if (message.find(mark) != std::string::npos) return message;
    }
  }
  // A key pressed and released on the page, as the keyboard sends it:
  // `text` is what it types (empty for Escape).
  // `modifiers`: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift.
  void Key(const std::string& key, const std::string& text, int virtualKeyCode, int modifiers = 0) {
    const std::string common = "\"key\":\"" + key + "\",\"windowsVirtualKeyCode\":" + std::to_string(virtualKeyCode) +
                               ",\"modifiers\":" + std::to_string(modifiers);
    Call("Input.dispatchKeyEvent", "{\"type\":\"" + std::string(text.empty() ? "rawKeyDown" : "keyDown") + "\"," + common +
                                       (text.empty() ? "" : ",\"text\":\"" + text + "\"") + "}");
    Call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"," + common + "}");
  }
  // The value of a script that answers a plain text without quotes or
  // backslashes.
  std::string Evaluate(const std::string& expression) {
    std::string escaped;
    for (char c : expression) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    const std::string answer =
        Call("Runtime.evaluate", "{\"expression\":\"" + escaped + "\",\"returnByValue\":true}");
    std::smatch match;
    if (std::regex_search(answer, match, std::regex("\"value\":\"([^\"\\\\]*)\""))) return match[1];
    return {};
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
  int lastId_ = 0;
};

// The page as a PNG file of that name beside the test program.
void saveScreenshot(DevTools& page, const std::string& name) {
  const std::string shot = page.Call("Page.captureScreenshot", "{\"format\":\"png\"}");
  // Found by hand: the standard regex recurses per character and would
  // overflow the stack on an image's worth of text.
  const std::size_t from = shot.find("\"data\":\"");
  ASSERT_NE(from, std::string::npos) << shot.substr(0, 200);
  const std::size_t begin = from + 8;
  const std::size_t end = shot.find('"', begin);
  ASSERT_NE(end, std::string::npos);
  const fs::path png = fs::path(ZOLVAN_BINARY_DIR) / name;
  std::ofstream(png, std::ios::binary) << decodeBase64(shot.substr(begin, end - begin));
  EXPECT_GT(fs::file_size(png), 1000u);
}

struct Example {
  const char* name;
  bool signals;      // check the heads' colours
  bool pedestrians;  // count pedestrians rather than vehicles
  int breakSecond;
};

// The example copied beside the modules with a break at `breakSecond` and
// maximum speed, so the run pauses where the reference pauses.
fs::path prepare(const Example& example) {
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("web-browser-" + std::string(example.name) + "-" +
                                                         std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / example.name))
    fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
  const fs::path file = folder / (std::string(example.name) + ".inpx");
  std::string text = app::testing::ReadFile(file.string());
  text = std::regex_replace(text, std::regex(" simBreakAt=\"[^\"]*\""), " simBreakAt=\"" + std::to_string(example.breakSecond) + "\"");
  text = std::regex_replace(text, std::regex(" useMaxSimSpeed=\"[^\"]*\""), " useMaxSimSpeed=\"true\"");
  std::ofstream(file, std::ios::binary) << text;
  return folder;
}

// What the automation answers at the break: the numbers and, per head, the
// state name.
struct Reference {
  std::size_t count = 0;
  std::map<int, std::string> headStates;
};

Reference reference(const fs::path& network, const Example& example, const std::vector<int>& heads) {
  std::string script = "LoadNet \"" + network.string() + "\"\nRunContinuous\nSimulationSecond\n" +
                       (example.pedestrians ? "PedestrianNumbers\n" : "VehicleNumbers\n");
  for (int head : heads) script += "AttValue signalHead " + std::to_string(head) + " state\n";
  const std::vector<std::string> lines = app::testing::AutomationAnswers(script);
  Reference r;
  EXPECT_GE(lines.size(), 4u + heads.size());
  if (lines.size() < 4 + heads.size()) return r;
  EXPECT_EQ(lines[2], "OK " + std::to_string(example.breakSecond)) << lines[1];
  std::istringstream numbers(lines[3].substr(2));
  for (std::string word; numbers >> word;) ++r.count;
  for (std::size_t i = 0; i < heads.size(); ++i) r.headStates[heads[i]] = lines[4 + i].substr(3);
  return r;
}

// The colours the page gives the states (page.js).
const std::map<std::string, std::string> kStateColours = {
    {"Red", "#e02020"}, {"RedAmber", "#ff8c00"}, {"Green", "#20b020"}, {"Amber", "#ffc000"}, {"Off", "#808080"}};

class BrowserTest : public ::testing::TestWithParam<Example> {};

TEST_P(BrowserTest, ThePageDrawsWhatTheRunHasAtItsBreak) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  const Example& example = GetParam();
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);

  const fs::path folder = prepare(example);
  const fs::path network = folder / (std::string(example.name) + ".inpx");
  const std::string modules = "ZOLVAN_MODULE_PATH=" + (fs::path(ZOLVAN_BINARY_DIR) / "modules").string();

  // The heads of the network, for the reference.
  std::vector<int> heads;
  if (example.signals) {
    const std::string text = app::testing::ReadFile(network.string());
    const std::size_t from = text.find("<signalHeads>");
    const std::size_t to = text.find("</signalHeads>");
    const std::string block = from == std::string::npos ? "" : text.substr(from, to - from);
    const std::regex head("<signalHead no=\"(\\d+)\"");
    for (std::sregex_iterator it(block.begin(), block.end(), head), end; it != end; ++it) heads.push_back(std::stoi((*it)[1]));
    ASSERT_FALSE(heads.empty());
  }
  const Reference expected = reference(network, example, heads);
  ASSERT_GT(expected.count, 0u);

  // The page's address comes on standard error.
  Child program({(fs::path(ZOLVAN_BINARY_DIR) / "zolvan").string(), network.string(), "-serve", "0"}, true, {modules});
  ASSERT_TRUE(program.Started());
  const std::optional<std::smatch> address =
      program.WaitFor(std::regex("(http://127\\.0\\.0\\.1:(\\d+)/\\?token=([0-9a-f]{32}))"), 30s);
  ASSERT_TRUE(address.has_value()) << program.Output();
  const std::string url = (*address)[1];
  const auto port = static_cast<uint16_t>(std::stoi((*address)[2]));
  const std::string token = (*address)[3];

  // A request without the token is refused.
  EXPECT_EQ(httpGet(port, "/").first, 403);
  EXPECT_EQ(httpGet(port, "/api/network").first, 403);

  const BrowserFolder browserFolder;
  Child chromium({browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                  "--remote-debugging-port=0", "--user-data-dir=" + browserFolder.Profile().string(),
                  "--window-size=1280,800", "about:blank"},
                 true, browserFolder.Environment());
  ASSERT_TRUE(chromium.Started());
  const std::optional<std::smatch> devtools = chromium.WaitFor(std::regex("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/"), 30s);
  ASSERT_TRUE(devtools.has_value()) << chromium.Output();
  DevTools page(static_cast<uint16_t>(std::stoi((*devtools)[1])));
  page.Call("Page.navigate", "{\"url\":\"" + url + "\"}");

  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  auto waitUntil = [&](const std::string& expression, const std::string& wanted) {
    std::string value;
    while (std::chrono::steady_clock::now() < deadline) {
      value = page.Evaluate(expression);
      if (value == wanted) return value;
      std::this_thread::sleep_for(100ms);
    }
    return value;
  };
  // The menu is built from the model: open Simulation and click Continuous.
  ASSERT_EQ(waitUntil("document.querySelector('.entry[data-id=\"180002\"]:not(.disabled)') ? 'ready' : 'waiting'", "ready"),
            "ready");
  ASSERT_EQ(page.Evaluate("(() => { const entry = document.querySelector('.entry[data-id=\"180002\"]');"
                          " entry.closest('.menu').querySelector('.title').click(); entry.click(); return 'clicked'; })()"),
            "clicked");
  // The run pauses at its break; the page has drawn the frame of that second.
  const std::string second = std::to_string(example.breakSecond);
  const std::string drawn = waitUntil(
      "(() => { const c = document.getElementById('view'); return c.dataset.second === '" + second +
          "' && zolvanView.running === 'simulation' && !document.querySelector('.entry[data-id=\"180002\"]').classList.contains('disabled')"
          " ? 'paused' : 'second ' + c.dataset.second + ' ' + zolvanView.running; })()",
      "paused");
  ASSERT_EQ(drawn, "paused");
  const std::string count = page.Evaluate(std::string("String(document.getElementById('view').dataset.") +
                                          (example.pedestrians ? "pedestrians" : "vehicles") + ")");
  EXPECT_EQ(count, std::to_string(expected.count));
  for (const auto& [head, state] : expected.headStates) {
    SCOPED_TRACE("signal head " + std::to_string(head) + " " + state);
    ASSERT_TRUE(kStateColours.count(state));
    EXPECT_EQ(page.Evaluate("String(zolvanView.signalColours[" + std::to_string(head) + "])"), kStateColours.at(state));
  }

  // The screenshot, beside the test program.
  saveScreenshot(page, "web-" + std::string(example.name) + ".png");

  // File, Exit on the page ends the program, the paused run with it.
  page.Evaluate("(() => { fetch('/api/command?id=110009&token=" + token + "', {method: 'POST'}); return 'sent'; })()");
  int exitCode = -1;
  EXPECT_TRUE(program.Wait(30s, &exitCode)) << program.Output();
  EXPECT_EQ(exitCode, 0);
  chromium.Terminate();
  chromium.Wait(10s);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The program started with -serve prints the page's address on standard
// error, where the automation's Serve prints it (standard output carries a
// session's answers), so a script that starts the page finds it in one
// place; it used to go to standard output. No browser is needed.
TEST(BrowserPage, TheProgramPrintsThePageAddressOnStandardError) {
  const fs::path folder = prepare(Example{"junction", true, false, 60});
  Child program({(fs::path(ZOLVAN_BINARY_DIR) / "zolvan").string(), (folder / "junction.inpx").string(), "-serve", "0"},
                true, {"ZOLVAN_MODULE_PATH=" + (fs::path(ZOLVAN_BINARY_DIR) / "modules").string()});
  ASSERT_TRUE(program.Started());
  const std::optional<std::smatch> address =
      program.WaitFor(std::regex("^Open http://127\\.0\\.0\\.1:(\\d+)/\\?token=([0-9a-f]{32}) in a browser\\.$"), 30s);
  ASSERT_TRUE(address.has_value()) << "standard error: " << program.Output();
  const auto port = static_cast<uint16_t>(std::stoi((*address)[1]));
  EXPECT_EQ(httpExchange(port, http::verb::post, "/api/command?id=110009&token=" + (*address)[2].str()).first, 202);
  int exitCode = -1;
  EXPECT_TRUE(program.Wait(30s, &exitCode));
  EXPECT_EQ(exitCode, 0);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Examples, BrowserTest,
                         ::testing::Values(Example{"junction", true, false, 60}, Example{"pedestrians", false, true, 30}),
                         [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

// The program with -serve on `network` and a headless browser on its page.
class PageSession {
 public:
  // `options`: further words of the program's command line; `browserFlags`:
  // more words for the browser's command line.
  PageSession(const std::string& browser, const fs::path& network, const std::vector<std::string>& options = {},
              const std::vector<std::string>& browserFlags = {})
      : program_(programWords(network, options), true,
                 {"ZOLVAN_MODULE_PATH=" + (fs::path(ZOLVAN_BINARY_DIR) / "modules").string()}),
        chromium_(browserWords(browser, browserFolder_.Profile(), browserFlags), true, browserFolder_.Environment()) {}

  static std::vector<std::string> browserWords(const std::string& browser, const fs::path& profile,
                                               const std::vector<std::string>& flags) {
    std::vector<std::string> words = {browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                      "--no-default-browser-check", "--remote-debugging-port=0",
                                      "--user-data-dir=" + profile.string(), "--window-size=1280,800"};
    words.insert(words.end(), flags.begin(), flags.end());
    words.push_back("about:blank");
    return words;
  }

  // Empty when the page is open, else why not.
  std::string Open() {
    if (!program_.Started() || !chromium_.Started()) return "a program did not start";
    const std::optional<std::smatch> address =
        program_.WaitFor(std::regex("(http://127\\.0\\.0\\.1:\\d+/\\?token=[0-9a-f]{32})"), 30s);
    if (!address) return "no address: " + program_.Output();
    const std::optional<std::smatch> devtools =
        chromium_.WaitFor(std::regex("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/"), 30s);
    if (!devtools) return "no browser: " + chromium_.Output();
    page_.emplace(static_cast<uint16_t>(std::stoi((*devtools)[1])));
    page_->Call("Page.navigate", "{\"url\":\"" + (*address)[1].str() + "\"}");
    return {};
  }
  DevTools& Page() { return *page_; }

  // Waits until `expression` answers `wanted` and returns its last answer.
  std::string WaitUntil(const std::string& expression, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    std::string value;
    while (std::chrono::steady_clock::now() < deadline) {
      value = page_->Evaluate(expression);
      if (value == wanted) return value;
      std::this_thread::sleep_for(100ms);
    }
    return value;
  }
  // Clicks the first element `selector` finds; false when there is none.
  bool Click(const std::string& selector) {
    return page_->Evaluate("(() => { const e = document.querySelector('" + selector +
                           "'); if (!e) return 'none'; e.click(); return 'clicked'; })()") == "clicked";
  }
  // Ends the program through File, Exit on the page; its exit code.
  int Exit() {
    page_->Evaluate("(() => { fetch(withToken('/api/command?id=110009'), {method: 'POST'}); return 'sent'; })()");
    int code = -1;
    EXPECT_TRUE(program_.Wait(30s, &code)) << program_.Output();
    chromium_.Terminate();
    chromium_.Wait(10s);
    return code;
  }

 private:
  static std::vector<std::string> programWords(const fs::path& network, const std::vector<std::string>& options) {
    std::vector<std::string> words = {(fs::path(ZOLVAN_BINARY_DIR) / "zolvan").string(), network.string(), "-serve",
                                      "0"};
    words.insert(words.end(), options.begin(), options.end());
    return words;
  }

  Child program_;  // its standard error, which carries the page's address
  // Made before the browser that uses it.
  BrowserFolder browserFolder_;
  Child chromium_;
  std::optional<DevTools> page_;
};

// Pedestrians, OD matrix on the transit example: the main window's command
// opens the matrix as a form on the page. A volume the matrix refuses says
// why and changes nothing; a destination added there and cells changed are
// kept in the network, which File, Save writes, so the next run walks them.
TEST(BrowserPage, EditsThePedestrianODMatrixInItsForm) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"transit", false, true, 30});
  const fs::path network = folder / "transit.inpx";
  PageSession session(browser, network);
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"160001\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");
  ASSERT_TRUE(session.Click(".entry[data-id=\"160001\"]"));
  auto cell = [](const std::string& relation) {
    return "document.querySelector('#window-body input[data-cell=\"" + relation + "\"]')";
  };
  auto valueOf = [&](const std::string& relation) {
    return "(() => { const c = " + cell(relation) + "; return c ? c.value : 'none'; })()";
  };
  // Types `value` into a field and presses Enter.
  auto enter = [&](const std::string& field, const std::string& value) {
    page.Evaluate("(() => { const c = " + field + "; c.value = '" + value +
                  "'; c.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return 'typed'; })()");
  };
  ASSERT_EQ(session.WaitUntil(valueOf("23-22"), "240"), "240") << "the sidewalk's passengers to the waiting area";

  enter(cell("23-22"), "-5");
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.result", "failed"), "failed");
  EXPECT_EQ(page.Evaluate("String(zolvanView.outcome.reason.includes('volume'))"), "true")
      << page.Evaluate("zolvanView.outcome.reason");
  EXPECT_EQ(session.WaitUntil(valueOf("23-22"), "240"), "240");

  enter("document.querySelector('#window-body input.od-add-addDestination')", "25");
  ASSERT_EQ(session.WaitUntil(valueOf("23-25"), ""), "") << "a column for the east sidewalk";
  enter(cell("23-25"), "720");
  EXPECT_EQ(session.WaitUntil(valueOf("23-25"), "720"), "720");
  enter(cell("23-22"), "0");
  EXPECT_EQ(session.WaitUntil(valueOf("23-22"), "0"), "0");

  ASSERT_TRUE(session.Click(".entry[data-id=\"110003\"]"));  // File, Save
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.id + ' ' + zolvanView.outcome.result", "110003 done"), "110003 done");
  EXPECT_EQ(session.Exit(), 0);

  // The file saved holds the matrix as edited.
  const std::vector<std::string> reread =
      app::testing::AutomationAnswers("LoadNet \"" + network.string() + "\"\nPedODMatrix show\n");
  ASSERT_EQ(reread.size(), 2u);
  EXPECT_EQ(reread[1], "OK interval=1/1 origins=23 destinations=22,25 23-22=0 23-25=720");
  fs::remove_all(folder);
}

// The pedestrian diagnostics on the pedestrians example (two levels joined
// by stairs and an escalator), with the Diagnostics menu of -o: before a run
// the chosen entries say they show a run's data; at the run's break the page
// draws every level partition and both ramps' own partitions, the labelled
// ramp parts (the escalator's halves too), the route graph with its ramp
// vertices' labels and edges, and the walking model's potential grid.
TEST(BrowserPage, DrawsThePedestrianDiagnosticsOfARun) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"pedestrians", false, true, 30});
  PageSession session(browser, folder / "pedestrians.inpx", {"-o"});
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"990002\"]') ? 'ready' : 'waiting'", "ready"),
            "ready");
  // Level and ramp partitions, route graph, internal ramp overlaps, the
  // potential grid.
  for (const char* id : {"990002", "990003", "990004", "990102", "990203"}) {
    ASSERT_TRUE(session.Click(".entry[data-id=\"" + std::string(id) + "\"]")) << id;
    EXPECT_EQ(session.WaitUntil("zolvanView.outcome ? zolvanView.outcome.id + ' ' + zolvanView.outcome.result : ''",
                                std::string(id) + " done"),
              std::string(id) + " done");
  }
  EXPECT_EQ(session.WaitUntil("String(!!(zolvanView.diagnosticsDrawn && zolvanView.diagnosticsDrawn.note.includes("
                              "'data of a run')))",
                              "true"),
            "true");

  ASSERT_TRUE(session.Click(".entry[data-id=\"180002\"]"));  // Run, to the break
  const std::string drawn = "(() => { const d = zolvanView.diagnosticsDrawn; return [d.levelPartitions, "
                            "d.rampPartitions, d.rampParts, d.routeVertices > 0, d.routeEdges > 0, d.gridCells > 0, "
                            "d.note].join(' '); })()";
  // The ground and the gallery are one partition each; the stairs and the
  // escalator have one each; each ramp has its five labelled parts and the
  // escalator (with its side rule) its eight halves.
  EXPECT_EQ(session.WaitUntil(drawn, "2 2 18 true true true "), "2 2 18 true true true ")
      << page.Evaluate("JSON.stringify([zolvanView.states[990002], zolvanView.states[990203], "
                       "!!window.zolvanDiagnostics, zolvanView.diagnosticsVersion, zolvanView.diagnosticsDrawn])"
                       ".split(String.fromCharCode(34)).join('`')");
  const std::string labels = page.Evaluate("zolvanView.diagnosticsDrawn.routeLabels.join('|')");
  EXPECT_NE(labels.find("[BSL]"), std::string::npos) << labels;
  EXPECT_NE(labels.find("[BDR]"), std::string::npos) << labels;
  // No backslash in a script sent to the browser: it would make the call's
  // JSON invalid and the browser would never answer it.
  EXPECT_EQ(page.Evaluate("String(zolvanView.diagnostics.rampParts.every((p) => /^Lvl [0-9]+ [/] Ramp [0-9]+$/.test(p.label)))"),
            "true");
  // The potential falls to 0 in the areas pedestrians walk to.
  EXPECT_EQ(page.Evaluate("String(zolvanView.diagnostics.grids.some((g) => g.min === 0 && g.max > 5))"), "true")
      << page.Evaluate("JSON.stringify(zolvanView.diagnostics.grids.map((g) => [g.min, g.max, g.columns, g.rows]))");

  // A grid the walking model does not give says so.
  ASSERT_TRUE(session.Click(".entry[data-id=\"990205\"]"));  // Potential Cell Cost
  EXPECT_EQ(session.WaitUntil("String(zolvanView.diagnosticsDrawn.gridCells + ' ' + "
                              "zolvanView.diagnosticsDrawn.note.includes('no grid of this kind'))",
                              "0 true"),
            "0 true");
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(folder);
}

// The page's answers to what a user does: entries it cannot carry out say
// why, an object list shows the junction's signal groups and edits them
// through the edit dialog (undone by Undo), keys reach the running
// simulation, a replay at speed 1 shows one recorded second per wall second,
// and a run that cannot start says why in the outcome and the message pane.
TEST(BrowserPage, ActsOnListsKeysReplaysAndFailures) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const Example junction{"junction", true, false, 60};
  const fs::path workingFolder = fs::current_path();  // LoadNet moves into the network's folder
  const fs::path folder = prepare(junction);
  const fs::path network = folder / "junction.inpx";
  // A recording of the run to its break, for the replay.
  const std::vector<std::string> recorded =
      app::testing::AutomationAnswers("LoadNet \"" + network.string() + "\"\nSetANIRecording true\nRunContinuous\n");
  ASSERT_EQ(recorded, std::vector<std::string>(3, "OK"));
  ASSERT_TRUE(fs::exists(folder / "junction.ani"));

  PageSession session(browser, network);
  const std::string opened = session.Open();
  ASSERT_EQ(opened, "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"180002\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");

  // The junction's conflict areas where one side yields (its left turns
  // against the opposing traffic) in two colours: the side with the right of
  // way green, the one that yields red. The areas between the phases, which
  // the signals decide, are undetermined and drawn otherwise.
  EXPECT_EQ(session.WaitUntil("(() => { const drawn = zolvanView.conflictColoursDrawn || {};"
                              " const yielding = ((zolvanView.network || {}).conflictAreas || [])"
                              ".filter(c => c.status === 1 || c.status === 2);"
                              " return yielding.length > 0 && yielding.every(c => { const [a, b] = drawn[c.no] || ['', ''];"
                              " const [priority, yields] = c.status === 1 ? [a, b] : [b, a];"
                              " return priority.startsWith('rgba(0,170,0') && yields.startsWith('rgba(230,0,0'); })"
                              " ? 'two colours' : JSON.stringify(drawn); })()",
                              "two colours"),
            "two colours");

  // File, Open Working Directory cannot act in a browser: shown disabled, the reason its tooltip.
  EXPECT_EQ(page.Evaluate("(() => { const e = document.querySelector('.entry[data-id=\"110008\"]');"
                          " return e.classList.contains('disabled') + ' ' + e.title; })()")
                .rfind("true The folder is on the computer that runs the program", 0),
            0u);
  ASSERT_TRUE(session.Click(".entry[data-id=\"110008\"]"));
  EXPECT_EQ(page.Evaluate("zolvanView.outcome.result"), "unavailable");

  // Lists, Signal Controllers: the controller, and below it its signal groups.
  ASSERT_TRUE(session.Click(".entry[data-id=\"140304\"]"));
  const std::string groupRow = "#window-body table[data-type] tr[data-key=\"1-1\"]";
  ASSERT_EQ(session.WaitUntil("(() => { const r = document.querySelector('" + groupRow + " td[data-attr=\"name\"]');"
                              " return r ? r.textContent : 'none'; })()",
                              "West and east"),
            "West and east");
  EXPECT_EQ(page.Evaluate("document.querySelector('#window-body tr[data-key=\"1-2\"] td[data-attr=\"name\"]').textContent"),
            "South and north");
  // The amber of group 1-1 edited in its cell: the list, built anew from the
  // network, shows the new value, and Undo names the step and takes it back.
  const std::string amber = "document.querySelector('" + groupRow + " td[data-attr=\"amber\"]')";
  ASSERT_EQ(page.Evaluate(amber + ".textContent"), "3");
  page.Evaluate("(() => { const c = " + amber + "; c.dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));"
                " const i = c.querySelector('input'); i.value = '4.5';"
                " i.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return 'edited'; })()");
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.what + ' ' + zolvanView.outcome.result", "Edit 1-1 done"),
            "Edit 1-1 done");
  EXPECT_EQ(session.WaitUntil(amber + ".textContent", "4.5"), "4.5");
  EXPECT_EQ(page.Evaluate("document.querySelector('.toolbar button[data-id=\"120001\"]').title"),
            "Undo: Edit signal group 1-1");
  ASSERT_TRUE(session.Click(".toolbar button[data-id=\"120001\"]"));
  EXPECT_EQ(session.WaitUntil(amber + ".textContent", "3"), "3");
  // A value the dialog refuses changes nothing and says why.
  page.Evaluate("(() => { zolvanEdit(" + page.Evaluate("document.querySelector('" + groupRow + "').closest('table').dataset.type") +
                ", '1-1', [['amber', '-1']]); return 'sent'; })()");
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.result", "failed"), "failed");
  EXPECT_EQ(page.Evaluate("String(zolvanView.outcome.reason.includes('amber'))"), "true");
  ASSERT_TRUE(session.Click("#window-close"));

  // The menus answer the keyboard: Alt+H opens Help, the arrows move, Escape closes.
  constexpr int kAlt = 1;
  page.Evaluate("(() => { document.activeElement.blur(); return 'blurred'; })()");
  page.Key("h", "", 72, kAlt);
  EXPECT_EQ(session.WaitUntil("document.querySelector('.menu[data-id=\"230000\"]').classList.contains('open') ? 'open' : 'shut'",
                              "open"),
            "open");
  page.Key("ArrowDown", "", 40);
  EXPECT_EQ(page.Evaluate("String(document.activeElement.classList.contains('entry'))"), "true");
  page.Key("Escape", "", 27);
  EXPECT_EQ(page.Evaluate("String(document.querySelectorAll('.menu.open').length)"), "0");
  // A form names the attributes in words.
  ASSERT_TRUE(session.Click(".entry[data-id=\"180001\"]"));
  EXPECT_EQ(session.WaitUntil("(() => { const l = document.querySelector('#window-body label[for=\"field-simPeriod\"]');"
                              " return l ? l.textContent : 'none'; })()",
                              "Simulation period [s]"),
            "Simulation period [s]");
  ASSERT_TRUE(session.Click("#window-close"));

  // The run to its break, then keys: '/' ends maximum speed, '-' halves 10.
  ASSERT_TRUE(session.Click("#controls button[data-id=\"180002\"]"));
  ASSERT_EQ(session.WaitUntil("(() => { const c = document.getElementById('view'); return c.dataset.second === '60' &&"
                              " zolvanView.running === 'simulation' ? 'paused' : c.dataset.second; })()",
                              "paused"),
            "paused");
  // The list again, during the run, beside the network dragged aside: the
  // picture of the README.
  ASSERT_TRUE(session.Click(".entry[data-id=\"140304\"]"));
  ASSERT_NE(session.WaitUntil("document.querySelector('" + groupRow + "') ? 'shown' : 'not yet'", "shown"), "not yet");
  page.Evaluate("(() => { const c = document.getElementById('view'); const r = c.getBoundingClientRect();"
                " const at = (x) => ({clientX: r.left + x, clientY: r.top + 200, bubbles: true});"
                " c.dispatchEvent(new MouseEvent('mousedown', at(600))); c.dispatchEvent(new MouseEvent('mousemove', at(330)));"
                " window.dispatchEvent(new MouseEvent('mouseup', at(330))); return 'dragged'; })()");
  std::this_thread::sleep_for(300ms);
  saveScreenshot(page, "web-object-list.png");
  ASSERT_TRUE(session.Click("#window-close"));
  page.Evaluate("(() => { document.activeElement.blur(); return 'blurred'; })()");
  page.Key("/", "/", 191);
  EXPECT_EQ(session.WaitUntil("String(zolvanView.maxSpeed)", "false"), "false");
  page.Key("-", "-", 189);
  EXPECT_EQ(session.WaitUntil("String(zolvanView.speed)", "5"), "5");
  page.Key("Escape", "", 27);
  EXPECT_EQ(session.WaitUntil("zolvanView.running", ""), "");

  // The replay at speed 1: about one recorded second per wall second.
  page.Evaluate("(() => { const s = document.getElementById('speed'); s.value = '1';"
                " s.dispatchEvent(new Event('change')); return 'set'; })()");
  ASSERT_EQ(session.WaitUntil("String(zolvanView.speed)", "1"), "1");
  page.Evaluate("(() => { const r = document.getElementById('replay');"
                " r.value = [...r.options].find((o) => o.textContent === 'junction.ani').value;"
                " r.dispatchEvent(new Event('change')); return 'chosen'; })()");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(session.Click("#controls button[data-id=\"200007\"]"));
  ASSERT_EQ(session.WaitUntil("(() => { const c = document.getElementById('view');"
                              " return c.dataset.source === '2' && Number(c.dataset.second) >= 3 ? 'replaying' : c.dataset.second; })()",
                              "replaying"),
            "replaying");
  auto sample = [&] {
    std::istringstream words(page.Evaluate("performance.now() / 1000 + ' ' + document.getElementById('view').dataset.second"));
    double wall = 0, second = 0;
    words >> wall >> second;
    return std::pair{wall, second};
  };
  const auto [wall0, second0] = sample();
  std::this_thread::sleep_for(4s);
  const auto [wall1, second1] = sample();
  const double rate = (second1 - second0) / (wall1 - wall0);
  EXPECT_NEAR(rate, 1.0, 0.35) << second0 << " at " << wall0 << ", " << second1 << " at " << wall1;
  ASSERT_TRUE(session.Click("#controls button[data-id=\"200011\"]"));
  ASSERT_EQ(session.WaitUntil("zolvanView.running", ""), "");

  // Without its signal program the run cannot start: the outcome and the
  // message pane say why.
  fs::remove(folder / "junction.sig");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"180002\"]"));
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.what + ' ' + zolvanView.outcome.result", "Continuous failed"),
            "Continuous failed");
  EXPECT_EQ(page.Evaluate("String(document.getElementById('st-outcome').textContent.includes('junction.sig'))"), "true");
  EXPECT_EQ(session.WaitUntil("(() => { const pane = document.getElementById('messages');"
                              " const error = [...pane.querySelectorAll('li.error')].find((e) => e.textContent.includes('junction.sig'));"
                              " return !pane.hidden && error ? 'shown' : 'not yet'; })()",
                              "shown"),
            "shown");
  saveScreenshot(page, "web-messages.png");

  // File, Exit on the page ends the program; the page says so and takes no more input.
  ASSERT_TRUE(session.Click(".entry[data-id=\"110009\"]"));
  EXPECT_EQ(session.WaitUntil("document.getElementById('ended') ? 'ended' : 'running'", "ended"), "ended");
  EXPECT_EQ(page.Evaluate("String(document.querySelector('#controls button').disabled)"), "true");

  session.Exit();
  fs::current_path(workingFolder);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The page shows the program's state, not an older one: requests of one
// page are carried out in the order given, a refused cell edit does not
// stay in the list, a recording made on the page can be replayed at once
// and the status line shows the replay's own speed and no cycle second, a
// test run of the signal controllers shows as a run does, commands that did
// nothing say so, and File, New leaves nothing of the old network on the
// page, also after a reload.
TEST(BrowserPage, ShowsTheProgramsStateNotAnOlderOne) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path workingFolder = fs::current_path();
  const fs::path folder = prepare(Example{"junction", true, false, 60});
  const fs::path network = folder / "junction.inpx";
  ASSERT_FALSE(fs::exists(folder / "junction.ani"));

  PageSession session(browser, network);
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"180002\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");
  auto outcome = [&](const std::string& wanted) {
    return session.WaitUntil("zolvanView.outcome ? zolvanView.outcome.what + ' ' + zolvanView.outcome.result : ''", wanted);
  };

  // Forty speeds typed one after the other: the last one typed holds.
  page.Evaluate("(() => { const s = document.getElementById('speed'); for (let i = 1; i <= 40; ++i) {"
                " s.value = String(i); s.dispatchEvent(new Event('change')); } return 'typed'; })()");
  EXPECT_EQ(session.WaitUntil("zolvanView.requestsWaiting === 0 && zolvanView.speed === 40 ? 'in order' : "
                              "zolvanView.requestsWaiting + ' ' + zolvanView.speed",
                              "in order"),
            "in order");

  // A speed below 0.1 is refused visibly, and the box shows the one in force.
  page.Evaluate("(() => { const s = document.getElementById('speed'); s.value = '-5';"
                " s.dispatchEvent(new Event('change')); return 'typed'; })()");
  EXPECT_EQ(page.Evaluate("zolvanView.outcome.what + ' ' + zolvanView.outcome.result + ' ' +"
                          " document.getElementById('speed').value"),
            "Speed -5 failed 40");

  // A value the edit dialog refuses, typed into a cell: the cell shows the
  // value the network still holds.
  ASSERT_TRUE(session.Click(".entry[data-id=\"140304\"]"));
  const std::string amber = "document.querySelector('#window-body tr[data-key=\"1-1\"] td[data-attr=\"amber\"]')";
  ASSERT_EQ(session.WaitUntil("(() => { const c = " + amber + "; return c ? c.textContent : 'none'; })()", "3"), "3");
  page.Evaluate("(() => { const c = " + amber + "; c.dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));"
                " const i = c.querySelector('input'); i.value = '-2';"
                " i.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return 'edited'; })()");
  EXPECT_EQ(outcome("Edit 1-1 failed"), "Edit 1-1 failed");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(page.Evaluate(amber + ".textContent"), "3");
  ASSERT_TRUE(session.Click("#window-close"));

  // Commands that did nothing do not answer done.
  ASSERT_TRUE(session.Click(".entry[data-id=\"220001\"]"));
  EXPECT_EQ(outcome("Run Script File... failed"), "Run Script File... failed");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"200009\"]"));
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.result + ' ' + zolvanView.outcome.reason",
                              "failed No animation file was chosen; the replay did not start."),
            "failed No animation file was chosen; the replay did not start.");

  // Record the run to its break and stop it: the recording is offered for a
  // replay at once.
  ASSERT_TRUE(session.Click(".entry[data-id=\"200005\"]"));
  ASSERT_EQ(session.WaitUntil("String(zolvanView.states[200005][2])", "true"), "true");
  ASSERT_TRUE(session.Click(".entry[data-id=\"180002\"]"));
  ASSERT_EQ(session.WaitUntil("document.getElementById('view').dataset.second === '60' && zolvanView.running === 'simulation'"
                              " ? 'paused' : 'not yet'",
                              "paused"),
            "paused");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"180004\"]"));
  ASSERT_EQ(session.WaitUntil("zolvanView.running", ""), "");
  ASSERT_EQ(session.WaitUntil("[...document.getElementById('replay').options].map((o) => o.textContent).join(',')",
                              "(none),junction.ani"),
            "(none),junction.ani");

  // The replay at speed 1: its own speed in the status line, and no cycle
  // second, since no controller runs in a replay.
  page.Evaluate("(() => { const s = document.getElementById('speed'); s.value = '1';"
                " s.dispatchEvent(new Event('change')); const m = document.getElementById('maxspeed'); m.checked = false;"
                " m.dispatchEvent(new Event('change')); const r = document.getElementById('replay');"
                " r.value = [...r.options].find((o) => o.textContent === 'junction.ani').value;"
                " r.dispatchEvent(new Event('change')); return 'chosen'; })()");
  ASSERT_EQ(session.WaitUntil("String(zolvanView.requestsWaiting === 0 && zolvanView.speed === 1 && zolvanView.maxSpeed === false)",
                              "true"),
            "true");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"200007\"]"));
  const std::string replayStatus = session.WaitUntil(
      "(() => { const speed = document.getElementById('st-speed').textContent;"
      " const factor = parseFloat(speed.slice(6));"
      " return document.getElementById('view').dataset.source === '2' && factor > 0.8 && factor < 1.2"
      " ? 'replaying ' + document.getElementById('st-cycle').textContent"
      " : speed + ' at ' + document.getElementById('view').dataset.second + ' ' + zolvanView.running; })()",
      "replaying Cycle second -");
  EXPECT_EQ(replayStatus, "replaying Cycle second -");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"200011\"]"));
  ASSERT_EQ(session.WaitUntil("zolvanView.running", ""), "");

  // The test run of the signal controllers to the break: its time and its
  // signal colours show, and its outcome once it pauses.
  page.Evaluate("(() => { const m = document.getElementById('maxspeed'); m.checked = true;"
                " m.dispatchEvent(new Event('change')); return 'set'; })()");
  ASSERT_EQ(session.WaitUntil("String(zolvanView.maxSpeed)", "true"), "true");
  ASSERT_TRUE(session.Click(".entry[data-id=\"210001\"]"));
  EXPECT_EQ(session.WaitUntil("(() => { const c = document.getElementById('view');"
                              " const coloured = Object.values(zolvanView.signalColours).filter((colour) => colour).length;"
                              " return zolvanView.running === 'test' && c.dataset.source === '3' && c.dataset.second === '60'"
                              " && coloured > 0 && document.getElementById('st-time').textContent === 'Time 60.0 s'"
                              " ? 'shown' : zolvanView.running + ' ' + c.dataset.source + ' ' + c.dataset.second; })()",
                              "shown"),
            "shown");
  EXPECT_EQ(outcome("Continuous done"), "Continuous done");
  ASSERT_TRUE(session.Click(".entry[data-id=\"210003\"]"));
  ASSERT_EQ(session.WaitUntil("zolvanView.running", ""), "");

  // File, New: nothing of the junction stays on the page, nor after a reload.
  ASSERT_TRUE(session.Click(".entry[data-id=\"110001\"]"));
  const std::string empty =
      "(() => { const n = zolvanView.network || {}; return (n.links || []).length === 0 && (n.signalHeads || []).length === 0"
      " && document.getElementById('view').dataset.vehicles === '0' ? 'empty' : 'links ' + (n.links || []).length; })()";
  EXPECT_EQ(session.WaitUntil(empty, "empty"), "empty");
  page.Call("Page.reload", "{}");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(session.WaitUntil("zolvanView.network ? 'loaded' : 'not yet'", "loaded"), "loaded");
  EXPECT_EQ(session.WaitUntil(empty, "empty"), "empty");

  session.Exit();
  fs::current_path(workingFolder);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Evaluation, Emissions opens the emission dialog as a form of the page,
// with the layer file the network names; its OK sends the fields changed,
// and the form opened again shows what the dialog took, with each layer's
// engine maps.
TEST(BrowserPage, ShowsTheEmissionDialogAsAForm) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  // The network alone: the program finds the layers and maps in its own
  // emission folder.
  const fs::path folder = fs::temp_directory_path() / ("zolvan-emission-form-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/emissions/emissions.inpx", folder / "emissions.inpx",
                fs::copy_options::overwrite_existing);
  PageSession session(browser, folder / "emissions.inpx");
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  const std::string entry = ".entry[data-id=\"" + std::to_string(kCmdEmissions) + "\"]";
  ASSERT_EQ(session.WaitUntil("document.querySelector('" + entry + ":not(.disabled)') ? 'ready' : 'waiting'", "ready"),
            "ready");
  const std::string airDensity =
      "(() => { const i = document.getElementById('field-airDensity'); return i ? i.value : 'none'; })()";
  ASSERT_TRUE(session.Click(entry));
  ASSERT_EQ(session.WaitUntil(airDensity, "1.202"), "1.202");
  EXPECT_EQ(page.Evaluate("document.getElementById('field-layerFile').value"), "zolvan_example.sch");
  page.Evaluate("(() => { document.getElementById('field-airDensity').value = '1.5';"
                " document.querySelector('#window-body button[type=submit]').click(); return 'sent'; })()");
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.what + ' ' + zolvanView.outcome.result", "Emissions done"),
            "Emissions done");
  ASSERT_TRUE(session.Click(entry));
  EXPECT_EQ(session.WaitUntil(airDensity, "1.500"), "1.500");
  EXPECT_EQ(page.Evaluate("document.getElementById('field-layerFile').value"), "zolvan_example.sch");
  EXPECT_EQ(page.Evaluate("String(document.querySelectorAll('#window-body .maps table').length)"), "2");
  EXPECT_EQ(page.Evaluate("document.getElementById('field-map1-3').value"), "car_co2.pkw");
  // A value the dialog refuses says why.
  page.Evaluate("(() => { document.getElementById('field-temperature').value = '99';"
                " document.querySelector('#window-body button[type=submit]').click(); return 'sent'; })()");
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.what + ' ' + zolvanView.outcome.result", "Emissions failed"),
            "Emissions failed");
  EXPECT_EQ(page.Evaluate("String(zolvanView.outcome.reason.includes('temperature must be'))"), "true");
  EXPECT_EQ(session.Exit(), 0);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace zolvan::gui::web

namespace zolvan::gui::web {
namespace {

std::string encodeBase64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (two ? uint8_t(bytes[i + 1]) << 8 : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += two ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A short tone as a wave file: 16-bit mono PCM.
std::string toneWave() {
  constexpr uint32_t kRate = 8000;        // samples per s
  constexpr uint32_t kSamples = 1600;     // 0.2 s
  constexpr double kPitch = 440.0;        // Hz
  constexpr double kAmplitude = 8000.0;
  std::string wave;
  auto put = [&](uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) wave += static_cast<char>((value >> (8 * b)) & 0xFF);
  };
  wave += "RIFF";
  put(36 + kSamples * 2, 4);
  wave += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  wave += "data";
  put(kSamples * 2, 4);
  for (uint32_t k = 0; k < kSamples; ++k)
    put(static_cast<uint16_t>(static_cast<int16_t>(kAmplitude * std::sin(2.0 * M_PI * kPitch * k / kRate))), 2);
  return wave;
}

// Drops a file of that name and content on the page's view, as the
// browser does when a file is dragged onto it.
std::string dropOnPage(DevTools& page, const std::string& name, const std::string& bytes) {
  return page.Evaluate("(() => { const b = atob('" + encodeBase64(bytes) +
                       "'); const dt = new DataTransfer(); dt.items.add(new File([Uint8Array.from(b, (c) => "
                       "c.charCodeAt(0))], '" + name +
                       "')); document.getElementById('view').dispatchEvent(new DragEvent('drop', {dataTransfer: dt, "
                       "bubbles: true, cancelable: true})); return 'dropped'; })()");
}

// A detector that names a sound file beside the network is heard on the
// page while the run goes on: the page fetches the file from the folder
// served and plays it, and names it in the status line; a sound file
// elsewhere is named in the message pane. A network file dropped on the
// page is kept beside it and opened, never over another file of that name,
// and not during a run.
TEST(BrowserPage, PlaysDetectorSoundsAndOpensDroppedFiles) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"junction", true, false, 40});
  const fs::path network = folder / "junction.inpx";
  std::string text = app::testing::ReadFile(network.string());
  const std::string original = text;
  text = std::regex_replace(text, std::regex("(<detector no=\"1\"[^>]*) soundFile=\"\""), "$1 soundFile=\"beep.wav\"");
  text = std::regex_replace(text, std::regex("(<detector no=\"2\"[^>]*) soundFile=\"\""),
                            "$1 soundFile=\"/usr/share/elsewhere.wav\"");
  ASSERT_NE(text.find("soundFile=\"beep.wav\""), std::string::npos);
  std::ofstream(network, std::ios::binary) << text;
  std::ofstream(folder / "beep.wav", std::ios::binary) << toneWave();

  PageSession session(browser, network, {}, {"--autoplay-policy=no-user-gesture-required", "--mute-audio"});
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"180002\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");
  ASSERT_TRUE(session.Click(".entry[data-id=\"180002\"]"));
  EXPECT_EQ(session.WaitUntil("(() => { const a = document.querySelector('#sounds audio'); return a ? a.dataset.file + "
                              "' ' + a.dataset.detector : 'none'; })()",
                              "beep.wav 1"),
            "beep.wav 1");
  EXPECT_EQ(session.WaitUntil("(() => { const a = [...document.querySelectorAll('#sounds audio')]; return a.some((x) => "
                              "x.dataset.state === 'playing' || x.dataset.state === 'ended') ? 'heard' : "
                              "a.map((x) => x.dataset.state).join(); })()",
                              "heard"),
            "heard");
  EXPECT_EQ(page.Evaluate("String(document.getElementById('st-sound').textContent.includes('beep.wav (detector 1)'))"),
            "true");
  EXPECT_EQ(session.WaitUntil("String(zolvanView.messages.some((m) => m.text.includes('elsewhere.wav') && "
                              "m.text.includes('detector 2')))",
                              "true"),
            "true");
  // Paused at the break: a drop is refused on the page itself.
  ASSERT_EQ(session.WaitUntil("zolvanView.running + ' ' + document.getElementById('view').dataset.second",
                              "simulation 40"),
            "simulation 40");
  dropOnPage(page, "dropped.inpx", original);
  EXPECT_EQ(session.WaitUntil("zolvanView.outcome.what + ': ' + zolvanView.outcome.result", "Drop dropped.inpx: failed"),
            "Drop dropped.inpx: failed");
  EXPECT_EQ(page.Evaluate("String(zolvanView.outcome.reason.includes('during a run'))"), "true");
  EXPECT_FALSE(fs::exists(folder / "dropped.inpx"));

  ASSERT_TRUE(session.Click("#controls button[data-id=\"180004\"]"));  // Stop
  ASSERT_EQ(session.WaitUntil("zolvanView.running", ""), "");
  struct Drop {
    const char* why;
    std::string name, bytes, result, reason;
  };
  const std::string changed = std::regex_replace(original, std::regex("Signalised four-arm junction"), "Changed");
  const Drop drops[] = {
      {"a network is kept beside the other and opened", "dropped.inpx", changed, "done", ""},
      {"the same file again is opened as it is", "dropped.inpx", changed, "done", ""},
      {"another file of that name is left alone", "dropped.inpx", original, "failed", "Another file named"},
      {"a name with a folder is refused", "..\\/escaped.inpx", original, "failed", "letters, digits"},
      {"a file of another kind is refused on the page", "notes.txt", "text", "failed", "network (.inpx"},
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.why);
    const std::string before = page.Evaluate("String(zolvanView.outcome.n || 0) + zolvanView.outcome.what");
    dropOnPage(page, drop.name, drop.bytes);
    const std::string outcome = session.WaitUntil(
        "(() => { const o = zolvanView.outcome; return o.result === 'sending' || String(o.n || 0) + o.what === '" +
            before + "' ? 'waiting' : o.result; })()",
        drop.result);
    EXPECT_EQ(outcome, drop.result) << page.Evaluate("zolvanView.outcome.reason");
    if (!drop.reason.empty())
      EXPECT_EQ(page.Evaluate("String(zolvanView.outcome.reason.includes('" + drop.reason + "'))"), "true")
          << page.Evaluate("zolvanView.outcome.reason");
  }
  EXPECT_TRUE(app::testing::ReadFile((folder / "dropped.inpx").string()) == changed) << "kept, and never overwritten";
  EXPECT_FALSE(fs::exists(folder.parent_path() / "escaped.inpx"));
  EXPECT_EQ(session.WaitUntil("String(document.title.includes('dropped'))", "true"), "true") << "the dropped network is open";
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zolvan::gui::web

namespace zolvan::gui::web {
namespace {

// The page's chooser for the command `id`: the menu entry clicked, the
// file named (typed, or chosen from the files listed), the form sent.
// On a loaded machine a window the program sends late (the refresh of one
// just closed) may still take the chooser's place before the file is
// chosen; the entry is then chosen again, as a user would, at most thrice.
bool chooseOnPage(PageSession& session, int32_t id, const std::string& name) {
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!session.Click(".entry[data-id=\"" + std::to_string(id) + "\"]")) return false;
    if (session.WaitUntil("document.getElementById('chooser-name') ? 'shown' : 'not yet'", "shown") != "shown") continue;
    const std::string sent = session.Page().Evaluate(
        "(() => { const i = document.getElementById('chooser-name'); if (!i) return 'gone'; i.value = '" + name +
        "'; if (i.value !== '" + name + "') return 'not listed'; i.closest('form').requestSubmit(); return 'sent'; })()");
    if (sent == "sent") return true;
    if (sent == "not listed") return false;
  }
  return false;
}

std::string outcomeOf(PageSession& session, const std::string& wanted) {
  return session.WaitUntil("zolvanView.outcome ? zolvanView.outcome.what + ': ' + zolvanView.outcome.result : ''", wanted);
}

// File, Save Layout As, Open Layout, Read Additionally Named List Layouts,
// the 3D export and the ANM import each take a file of the folder served,
// chosen on the page by its plain name: the layout is written and read
// again, the named list layouts of another layout file join the lists, the
// export is written, and the ANM import, which this program cannot do, says
// so. A name with a folder in it reaches no file.
TEST(BrowserPage, ChoosesTheFilesOfTheFolderServedForTheFileCommands) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"junction", true, false, 60});
  std::ofstream(folder / "network.anm", std::ios::binary) << "<NETWORK/>\n";
  PageSession session(browser, folder / "junction.inpx");
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"110012\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");

  // A named list layout kept on the page, the layout saved as a file of the folder.
  ASSERT_TRUE(session.Click(".entry[data-id=\"140304\"]"));
  ASSERT_EQ(session.WaitUntil("document.getElementById('list-layout-keep') ? 'shown' : 'not yet'", "shown"), "shown");
  page.Evaluate("(() => { document.getElementById('list-layout-keep').click(); document.getElementById('list-layout-name')"
                ".value = 'Short'; document.querySelector('.list-layout-form').requestSubmit(); return 'kept'; })()");
  ASSERT_EQ(session.WaitUntil("[...document.getElementById('list-layout').options].map((o) => o.value).join()", ",Short"),
            ",Short");
  ASSERT_TRUE(chooseOnPage(session, 110012, "saved"));
  EXPECT_EQ(outcomeOf(session, "Save Layout As...: done"), "Save Layout As...: done");
  ASSERT_TRUE(fs::exists(folder / "saved.layx"));
  EXPECT_NE(app::testing::ReadFile((folder / "saved.layx").string()).find("Short"), std::string::npos);

  // Another layout file holding the layout under another name: its named
  // list layouts join the list's.
  std::string other = app::testing::ReadFile((folder / "saved.layx").string());
  other = std::regex_replace(other, std::regex("\"Short\""), "\"Other\"");
  std::ofstream(folder / "other.layx", std::ios::binary) << other;
  // The chooser lists the file once the page heard of it: any change does.
  page.Evaluate("(() => { post('/api/menuopen?id=110000'); return 'sent'; })()");
  EXPECT_EQ(session.WaitUntil("String(zolvanView.choosable.includes('other.layx'))", "true"), "true");
  ASSERT_TRUE(chooseOnPage(session, 110103, "other.layx"));
  EXPECT_EQ(outcomeOf(session, "Named List Layouts...: done"), "Named List Layouts...: done");
  EXPECT_EQ(session.WaitUntil("String(zolvanView.messages.some((m) => m.text === 'Added 1 named list layouts.'))", "true"),
            "true");
  ASSERT_TRUE(session.Click(".entry[data-id=\"140304\"]"));
  EXPECT_EQ(session.WaitUntil("[...document.getElementById('list-layout').options].map((o) => o.value).join()",
                              ",Short,Other"),
            ",Short,Other");
  ASSERT_TRUE(session.Click("#window-close"));

  ASSERT_TRUE(chooseOnPage(session, 110010, "saved.layx"));
  EXPECT_EQ(outcomeOf(session, "Open Layout...: done"), "Open Layout...: done");
  ASSERT_TRUE(chooseOnPage(session, 110302, "model"));
  EXPECT_EQ(outcomeOf(session, "3ds Max...: done"), "3ds Max...: done");
  EXPECT_GT(fs::file_size(folder / "model.txt"), 100u);
  // The ANM import takes the file and says why it cannot import it.
  ASSERT_TRUE(chooseOnPage(session, 110201, "network.anm"));
  EXPECT_EQ(outcomeOf(session, "ANM...: failed"), "ANM...: failed");
  EXPECT_EQ(page.Evaluate("String(zolvanView.outcome.reason.includes('ANM'))"), "true")
      << page.Evaluate("zolvanView.outcome.reason");

  // A name with a folder reaches nothing: the file is refused, and the
  // command's dialog then finds no file chosen.
  page.Evaluate("(() => { post('/api/file?name=' + encodeURIComponent('../escaped.txt')); return 'sent'; })()");
  EXPECT_EQ(outcomeOf(session, "Choose file ../escaped.txt: failed"), "Choose file ../escaped.txt: failed");
  page.Evaluate("(() => { choose(110302); return 'sent'; })()");
  EXPECT_EQ(session.WaitUntil("String(zolvanView.messages.some((m) => m.text.startsWith('No file was chosen on the page')))",
                              "true"),
            "true");
  EXPECT_FALSE(fs::exists(folder.parent_path() / "escaped.txt"));
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zolvan::gui::web

namespace zolvan::gui::web {
namespace {

// A control of the dialog form the page shows (its id in the dialog).
std::string dialogControl(int32_t resource, int32_t control) {
  return "document.getElementById('dialog-" + std::to_string(resource) + "-" + std::to_string(control) + "')";
}

// Test, Edit Macro opens the macro editor as a form on the page, on a macro
// file of the folder chosen there: a request typed in and inserted shows in
// its list, an overlapping one is refused, and Save writes the file. Test,
// Run Macro asks for the macro and the end of its test run in the run
// macro dialog, and the test run it starts goes on to the break.
TEST(BrowserPage, EditsAndRunsADetectorMacroInItsForms) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"junction", true, false, 20});
  std::ofstream(folder / "peak.m_i", std::ios::binary)
      << "KOMMENTAR \"west\"\n"
         "LSA     1 DETEKTOR       1 VON UMLAUF  2 ZEIT 10.000000 BIS UMLAUF  2 ZEIT 30.000000 STEHEND\n"
         "DAUER 120\n";
  PageSession session(browser, folder / "junction.inpx");
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"210006\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");
  constexpr int32_t kEditor = 2100060;
  ASSERT_TRUE(chooseOnPage(session, 210006, "peak.m_i"));
  const std::string requests = dialogControl(kEditor, 12);
  const std::string rows = "(() => { const l = " + requests + "; return l ? String(l.options.length) : 'none'; })()";
  ASSERT_EQ(session.WaitUntil(rows, "2"), "2") << "the request and the end line";
  EXPECT_EQ(page.Evaluate("document.getElementById('window-title').textContent.startsWith('Macro editor - ') ? 'titled' : "
                          "document.getElementById('window-title').textContent"),
            "titled");

  // A single request of detector 1 in cycle 2 at second 30 overlaps the
  // standing one; at second 31 it is inserted.
  auto insertSingle = [&](const std::string& second) {
    page.Evaluate("(() => { const set = (c, v) => { const i = document.getElementById('dialog-" + std::to_string(kEditor) +
                  "-' + c); i.value = v; i.dispatchEvent(new Event('change')); }; set(25, '2'); set(26, '" + second +
                  "'); return 'typed'; })()");
    return page.Evaluate("(() => { const b = [...document.querySelectorAll('#window-body .buttons button')]"
                         ".find((x) => x.textContent === 'Insert'); if (!b || b.disabled) return 'no button'; b.click();"
                         " return 'pressed'; })()");
  };
  ASSERT_EQ(insertSingle("30"), "pressed");
  EXPECT_EQ(session.WaitUntil("String(zolvanView.messages.some((m) => m.text.includes('overlaps')))", "true"), "true");
  EXPECT_EQ(page.Evaluate(rows), "2");
  ASSERT_EQ(insertSingle("31"), "pressed");
  ASSERT_EQ(session.WaitUntil(rows, "3"), "3");
  EXPECT_EQ(page.Evaluate("String([..." + requests + ".options].some((o) => o.textContent.replace(/ /g, '') === "
                          "'1\u25021\u2502Single\u2502\u2502\u25022\u250231.000000'))"),
            "true")
      << page.Evaluate("[..." + requests + ".options].map((o) => o.textContent).join('/')");
  page.Evaluate("(() => { const i = " + dialogControl(kEditor, 8) +
                "; i.value = 'evening'; i.dispatchEvent(new Event('change')); return 'typed'; })()");
  ASSERT_EQ(page.Evaluate("(() => { const b = [...document.querySelectorAll('#window-body .buttons button')]"
                          ".find((x) => x.textContent === 'Save'); b.click(); return 'saved'; })()"),
            "saved");
  EXPECT_EQ(outcomeOf(session, "Edit Macro: done"), "Edit Macro: done");
  EXPECT_EQ(session.WaitUntil("String(document.getElementById('window').hidden)", "true"), "true");
  const std::string saved = app::testing::ReadFile((folder / "peak.m_i").string());
  EXPECT_NE(saved.find("KOMMENTAR \"evening\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("UMLAUF  2 ZEIT 31.000000 EINZELN"), std::string::npos) << saved;

  // Run Macro: the macro chosen, its end typed into the run macro dialog;
  // the test run stops at the network's break.
  ASSERT_TRUE(chooseOnPage(session, 210005, "peak.m_i"));
  const std::string endBox = dialogControl(2100051, 4);
  ASSERT_EQ(session.WaitUntil("(() => { const i = " + endBox + "; return i ? 'shown' : 'none'; })()", "shown"), "shown");
  page.Evaluate("(() => { const i = " + endBox +
                "; i.value = '60'; i.dispatchEvent(new Event('change')); [...document.querySelectorAll('#window-body "
                ".buttons button')].find((x) => x.textContent === 'OK').click(); return 'sent'; })()");
  EXPECT_EQ(session.WaitUntil("zolvanView.running + ' ' + document.getElementById('view').dataset.second", "test 20"),
            "test 20");
  ASSERT_TRUE(session.Click(".entry[data-id=\"210003\"]"));  // stop the test run
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(folder);
}

// Evaluation, Windows: the signal times table and the SC detector record
// are chosen in their selection dialog, shown as a form of the page, and
// the signal changes window opens at once. During the run the page shows
// them beside the network as the program draws and writes them, and a
// window closed on the page is closed in the program.
TEST(BrowserPage, ShowsTheSignalWindowsDuringTheRun) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"junction", true, false, 40});
  PageSession session(browser, folder / "junction.inpx");
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"190101\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");
  constexpr int32_t kSelection = 1211301;
  for (const char* id : {"190101", "190102"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(session.Click(".entry[data-id=\"" + std::string(id) + "\"]"));
    // Every controller is chosen when it opens; OK keeps the choice.
    ASSERT_EQ(session.WaitUntil("(() => { const l = " + dialogControl(kSelection, 3) +
                                    "; return l ? [...l.selectedOptions].map((o) => o.textContent.trim()).join() : 'none'; })()",
                                "1     Junction"),
              "1     Junction");
    page.Evaluate("(() => { [...document.querySelectorAll('#window-body .buttons button')].find((x) => x.textContent === "
                  "'OK').click(); return 'pressed'; })()");
    EXPECT_EQ(session.WaitUntil("String(document.getElementById('window').hidden)", "true"), "true");
  }
  ASSERT_TRUE(session.Click(".entry[data-id=\"190103\"]"));
  const std::string kinds = "zolvanView.signalWindows.map((w) => w.kind + w.controller).join()";
  EXPECT_EQ(session.WaitUntil(kinds, "times1,protocol1,changes0"), "times1,protocol1,changes0");

  ASSERT_TRUE(session.Click("#controls button[data-id=\"180002\"]"));
  ASSERT_EQ(session.WaitUntil("zolvanView.running + ' ' + document.getElementById('view').dataset.second",
                              "simulation 40"),
            "simulation 40");
  // The run's state, once the windows showed it.
  const std::string shown =
      "(() => { const w = zolvanView.signalWindows; const by = (k) => w.find((x) => x.kind === k) || {};"
      " return [by('times').ops ? by('times').ops.length > 50 : false, (by('protocol').lines || []).length > 20,"
      " (by('changes').lines || []).length >= 2, document.querySelectorAll('#signal-windows .signal-window').length,"
      " !!document.querySelector('#signal-windows canvas')].join(); })()";
  EXPECT_EQ(session.WaitUntil(shown, "true,true,true,3,true"), "true,true,true,3,true");
  EXPECT_EQ(page.Evaluate("zolvanView.signalWindows.find((w) => w.kind === 'changes').header[0]"),
            "SimSec CycSec    SC   SG State          old  Crit    bcSG");
  EXPECT_EQ(page.Evaluate("String(document.querySelector('#signal-windows .signal-window[data-kind=\"changes\"] pre')"
                          ".textContent.includes('SimSec CycSec'))"),
            "true");
  saveScreenshot(page, "web-signal-windows.png");
  ASSERT_TRUE(session.Click("#signal-windows .signal-window[data-kind=\"protocol\"] .signal-window-close"));
  EXPECT_EQ(session.WaitUntil(kinds, "times1,changes0"), "times1,changes0");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"180004\"]"));
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(folder);
}

// Lists, Results, Data Collection during a run: the rows of the run's
// intervals, each value the one the automation reads for the same run of
// the same seed.
TEST(BrowserPage, ShowsTheResultListsOfTheRun) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"junction", true, false, 330});
  // The reference runs in a copy of its own, so that the page's run, too,
  // is the folder's run 1: a run takes the number after the runs whose
  // results a folder already holds.
  const fs::path referenceFolder = folder / "reference";
  fs::create_directories(referenceFolder);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), referenceFolder / entry.path().filename());
  const std::vector<std::string> reference = app::testing::AutomationAnswers(
      "LoadNet \"" + (referenceFolder / "junction.inpx").string() +
      "\"\nRunContinuous\nAttValue dataCollectionMeasurement 1 Vehicles(1,1,All)\n"
      "AttValue dataCollectionMeasurement 2 Vehicles(1,2,10)\n");
  ASSERT_EQ(reference.size(), 4u);
  ASSERT_EQ(reference[2].rfind("OK ", 0), 0u) << reference[2];
  PageSession session(browser, folder / "junction.inpx");
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"140904\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");
  ASSERT_TRUE(session.Click(".entry[data-id=\"140904\"]"));
  EXPECT_EQ(session.WaitUntil("(() => { const n = document.querySelector('#window-body .note'); return n ? "
                              "String(n.textContent.startsWith('No run has results')) : 'none'; })()",
                              "true"),
            "true");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"180002\"]"));
  ASSERT_EQ(session.WaitUntil("zolvanView.running + ' ' + document.getElementById('view').dataset.second",
                              "simulation 330"),
            "simulation 330");
  // The list follows the run and shows it once it paused.
  const auto cell = [](const std::string& key, const std::string& column) {
    return "(() => { const c = document.querySelector('#window-body tr[data-key=\"" + key + "\"] td[data-attr=\"" +
           column + "\"]'); return c ? c.textContent : 'none'; })()";
  };
  EXPECT_EQ(session.WaitUntil(cell("1/1/1", "Vehicles(All)"), reference[2].substr(3)), reference[2].substr(3));
  // The first interval ended before the break, the second runs into it:
  // its count is the run's at the break only once the list showed the break.
  EXPECT_EQ(session.WaitUntil(cell("1/2/2", "Vehicles(10)"), reference[3].substr(3)), reference[3].substr(3));
  EXPECT_EQ(page.Evaluate("document.querySelector('#window-body tr[data-key=\"1/1/1\"] td[data-attr=\"TimeInt\"]')"
                          ".textContent"),
            "0-300");
  ASSERT_TRUE(session.Click("#controls button[data-id=\"180004\"]"));
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(folder);
}

// Where a pedestrian walks in the run's frame, in the page's pixels.
std::pair<double, double> pedestrianOnPage(DevTools& page) {
  std::istringstream at(page.Evaluate(
      "(() => { const p = pedestrianAt(zolvanView.frame, 0); const r = document.getElementById('view')"
      ".getBoundingClientRect(); return (r.left + sx(p.x)) + ' ' + (r.top + sy(p.y)); })()"));
  double x = 0, y = 0;
  at >> x >> y;
  return {x, y};
}

// The view zoomed in about tenfold around a point of the page.
void zoomAt(DevTools& page, double x, double y) {
  page.Evaluate("(() => { document.getElementById('view').dispatchEvent(new WheelEvent('wheel', {deltaY: -1500, clientX: " +
                std::to_string(x) + ", clientY: " + std::to_string(y) + ", bubbles: true, cancelable: true}));"
                " return 'zoomed'; })()");
}

// Where the world point (x, y) shows on the page.
std::pair<double, double> worldOnPage(DevTools& page, double x, double y) {
  std::istringstream at(page.Evaluate("(() => { const r = document.getElementById('view').getBoundingClientRect();"
                                      " return (r.left + sx(" + std::to_string(x) + ")) + ' ' + (r.top + sy(" +
                                      std::to_string(y) + ")); })()"));
  double px = 0, py = 0;
  at >> px >> py;
  return {px, py};
}

void clickOnView(DevTools& page, double x, double y) {
  page.Evaluate("(() => { const c = document.getElementById('view'); const at = {clientX: " + std::to_string(x) +
                ", clientY: " + std::to_string(y) + ", bubbles: true}; c.dispatchEvent(new MouseEvent('mousedown', at));"
                " c.dispatchEvent(new MouseEvent('mouseup', at)); return 'clicked'; })()");
}

// A pedestrian clicked on the page is selected in the program: with the
// Diagnostics menu's detailed route log the run then logs its route events
// and no other pedestrian's. A connector clicked is the one Remove
// Redundant Connector Points works on.
TEST(BrowserPage, SelectsWhatIsClickedForTheCommandsAndDiagnostics) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = prepare(Example{"pedestrians", false, true, 20});
  {
    PageSession session(browser, folder / "pedestrians.inpx", {"-o"});
    ASSERT_EQ(session.Open(), "");
    DevTools& page = session.Page();
    ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"990006\"]') ? 'ready' : 'waiting'", "ready"),
              "ready");
    ASSERT_TRUE(session.Click(".entry[data-id=\"990006\"]"));
    ASSERT_EQ(outcomeOf(session, "Log Pedestrian detailed route: done"), "Log Pedestrian detailed route: done");
    ASSERT_TRUE(session.Click("#controls button[data-id=\"180002\"]"));
    ASSERT_EQ(session.WaitUntil("zolvanView.running + ' ' + document.getElementById('view').dataset.second",
                                "simulation 20"),
              "simulation 20");
    const std::string number = page.Evaluate("String(pedestrianAt(zolvanView.frame, 0).number)");
    // Zoomed in, so that a pixel is a few centimetres.
    const auto [zoomX, zoomY] = pedestrianOnPage(page);
    zoomAt(page, zoomX, zoomY);
    const auto [x, y] = pedestrianOnPage(page);
    clickOnView(page, x, y);
    EXPECT_EQ(session.WaitUntil("JSON.stringify(zolvanView.selection)", "[[11700," + number + "]]"),
              "[[11700," + number + "]]");
    EXPECT_EQ(session.WaitUntil("String(zolvanView.selectionDrawn)", "1"), "1");
    // On to the end of the run.
    ASSERT_TRUE(session.Click("#controls button[data-id=\"180002\"]"));
    EXPECT_EQ(session.WaitUntil("zolvanView.running", ""), "");
    EXPECT_EQ(session.Exit(), 0);
    // The message log (in the program's temporary folder, this test's)
    // holds the selected pedestrian's route events, and only its.
    std::set<std::string> logged;
    const std::regex event("Pedestrian ([0-9]+) (left|entered|got|started|finished|skipped)");
    for (const fs::directory_entry& file : fs::directory_iterator(fs::temp_directory_path())) {
      if (file.path().filename().string().rfind("zolvan_msgs_", 0) != 0) continue;
      const std::string text = app::testing::ReadFile(file.path().string());
      for (std::sregex_iterator it(text.begin(), text.end(), event), end; it != end; ++it) logged.insert((*it)[1]);
    }
    EXPECT_EQ(logged, std::set<std::string>{number});
  }
  fs::remove_all(folder);

  // The junction with a point on the line of two straight connectors.
  const fs::path junction = prepare(Example{"junction", true, false, 60});
  std::string text = app::testing::ReadFile((junction / "junction.inpx").string());
  text = std::regex_replace(text, std::regex("(<point x=\"-10\" y=\"-1.75\" z=\"0\"/>\\s*)(<point x=\"10\" y=\"-1.75\")"),
                            "$1<point x=\"0\" y=\"-1.75\" z=\"0\"/>$2");
  text = std::regex_replace(text, std::regex("(<point x=\"1.75\" y=\"-10\" z=\"0\"/>\\s*)(<point x=\"1.75\" y=\"10\")"),
                            "$1<point x=\"1.75\" y=\"0\" z=\"0\"/>$2");
  std::ofstream(junction / "junction.inpx", std::ios::binary) << text;
  PageSession session(browser, junction / "junction.inpx", {"-o"});
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"990920\"]') ? 'ready' : 'waiting'", "ready"),
            "ready");
  // Connector 10002 ("West straight") halfway between the west approach
  // and the junction's middle, where the left turn has just left it.
  const auto [zoomX, zoomY] = worldOnPage(page, -6, -1.75);
  zoomAt(page, zoomX, zoomY);
  const auto [x, y] = worldOnPage(page, -6, -1.75);
  clickOnView(page, x, y);
  ASSERT_EQ(session.WaitUntil("JSON.stringify(zolvanView.selection)", "[[10390,10002]]"), "[[10390,10002]]");
  ASSERT_TRUE(session.Click(".entry[data-id=\"990920\"]"));
  EXPECT_EQ(session.WaitUntil("String(zolvanView.messages.some((m) => m.text === "
                              "'Removed 1 redundant points from 1 connectors.'))",
                              "true"),
            "true");
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(junction);
}

}  // namespace
}  // namespace zolvan::gui::web

namespace zolvan::gui::web {
namespace {

// File, Import, CAD for Pedestrian Areas on the page: the drawing chosen
// there, its layers shown as a form, each imported as the form says; the
// Synchro import, which this program cannot do, says so for the file chosen.
TEST(BrowserPage, ImportsADrawingThroughItsLayersForm) {
  const std::string browser = browserProgram();
  ZOLVAN_SKIP_WITHOUT_BROWSER(browser);
  const fs::path folder = fs::path(ZOLVAN_BINARY_DIR) / ("web-browser-cad-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"station.inpx", "station.dxf"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/cad" / name, folder / name, fs::copy_options::overwrite_existing);
  std::ofstream(folder / "plan.csv", std::ios::binary) << "[Network]\n";
  PageSession session(browser, folder / "station.inpx");
  ASSERT_EQ(session.Open(), "");
  DevTools& page = session.Page();
  ASSERT_EQ(session.WaitUntil("document.querySelector('.entry[data-id=\"110206\"]:not(.disabled)') ? 'ready' : 'waiting'",
                              "ready"),
            "ready");
  ASSERT_TRUE(chooseOnPage(session, 110206, "station.dxf"));
  const std::string layers = "[...document.querySelectorAll('#window-body .cad-import tr[data-layer]')].map((r) => "
                             "r.dataset.layer).join()";
  const std::string shown = session.WaitUntil("(() => { const l = " + layers + "; return l.includes('Walkway') ? "
                                              "'shown' : l; })()",
                                              "shown");
  ASSERT_EQ(shown, "shown");
  page.Evaluate("(() => { const kind = (layer, value) => { document.querySelector('#window-body tr[data-layer=\"' + layer"
                " + '\"] .cad-kind').value = value; }; kind('Walkway', 'area'); kind('Columns', 'obstacle');"
                " document.querySelector('#window-body form.cad-import').requestSubmit(); return 'sent'; })()");
  EXPECT_EQ(outcomeOf(session, "CAD for Pedestrian Areas...: done"), "CAD for Pedestrian Areas...: done");
  ASSERT_TRUE(session.Click(".entry[data-id=\"140207\"]"));  // the pedestrian areas made
  EXPECT_EQ(session.WaitUntil("(() => { const n = document.querySelector('#window-body .note'); return n && "
                              "!n.textContent.startsWith('0 ') ? 'listed' : (n ? n.textContent : 'none'); })()",
                              "listed"),
            "listed");
  ASSERT_TRUE(session.Click("#window-close"));

  ASSERT_TRUE(chooseOnPage(session, 110203, "plan.csv"));
  EXPECT_EQ(outcomeOf(session, "Synchro 7...: failed"), "Synchro 7...: failed");
  EXPECT_EQ(page.Evaluate("zolvanView.outcome.reason"), "The Synchro import is not available in this program.");
  EXPECT_EQ(session.Exit(), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zolvan::gui::web
