// What the browser page is sent: the frame of a running simulation agrees
// with the automation's vehicles and signal states and puts each vehicle on
// its lane; the network drawing and the menu model carry what the page
// draws; and the front end's loop carries out the page's commands while a
// run goes on, whether or not anybody reads the frames.
#include "gui/web/live_frame.h"

#include "entry/automation.h"
#include "app/com_vehicle_handler.h"
#include "app/file_tasks.h"
#include "app/status_line.h"
#include "emission/emission_layers.h"
#include "emission/gearing.h"
#include "gui/command_ids.h"
#include "gui/gui.h"
#include "gui/web/json_text.h"
#include "gui/web/menu_model.h"
#include "gui/web/network_drawing.h"
#include "gui/web/web_front_end.h"
#include "gui/web/web_server.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/zutils/file_path.h"
#include "signalcontrol/cycle_time.h"
#include "simdata/signal_group_sim_data.h"
#include "tests/common/junction_copy.h"
#include "tests/emission/emission_fixture.h"
#include "platform/netmodel/layout.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/junction_network.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <streambuf>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>

namespace zolvan::gui::web {
namespace {

namespace fs = std::filesystem;
using testing::Junction;
using testing::WindowScope;

void runToBreak() {
  ASSERT_EQ(ChooseMenuCommand(kCmdSimulationContinuous), MenuCommandOutcome::Done);
  ASSERT_TRUE(run::IsSimulationRunning());
}

TEST(LiveFrame, AgreesWithTheAutomationAndPutsVehiclesOnTheirLanes) {
  WindowScope scope;
  constexpr int32_t kSecond = 60;
  Junction junction({{"simBreakAt", std::to_string(kSecond)}, {"useMaxSimSpeed", "true"}});
  CNetwork& network = *GetGlobalNetwork();
  runToBreak();

  LiveFrameBuilder builder;
  const DrawingOrigin origin = NetworkOrigin(network);
  builder.SetOrigin(origin.x, origin.y);
  std::string bytes;
  builder.Build(network, bytes);
  DecodedFrame frame;
  ASSERT_TRUE(DecodeFrame(bytes, frame));
  EXPECT_EQ(frame.source, FrameSource::Simulation);
  EXPECT_DOUBLE_EQ(frame.simulationSecond, kSecond);
  const CSignalController& controller = *network.GetManager<CSignalController>().begin();
  EXPECT_EQ(frame.cycleSecond, static_cast<int32_t>(signalcontrol::GetSCCycleSecond(controller, kSecond)));
  EXPECT_EQ(frame.originX, origin.x);

  // The same vehicles as VehicleNumbers.
  std::vector<int32_t> numbers;
  for (const FrameVehicle& v : frame.vehicles) numbers.push_back(v.number);
  std::sort(numbers.begin(), numbers.end());
  const std::vector<int32_t> expected = app::VehicleNumbersInNetwork();
  ASSERT_GT(expected.size(), 5u);
  EXPECT_EQ(numbers, expected);

  // Each vehicle's middle is where its lane puts the middle of its body.
  int checked = 0;
  for (const FrameVehicle& v : frame.vehicles) {
    const kernel::TFahrzeug* vehicle = kernel::FindVehicleByNumber(v.number);
    ASSERT_NE(vehicle, nullptr);
    const kernel::TSimFahrzeug& record = *vehicle->simVehicle;
    const CLane* lane = vehicle->lane->GetLane();
    EXPECT_EQ(v.link, lane->GetLink()->no);
    EXPECT_FLOAT_EQ(v.length, static_cast<float>(record.length));
    EXPECT_FLOAT_EQ(v.width, static_cast<float>(record.width));
    EXPECT_NEAR(v.speedKmh, record.speed * 3.6, 1e-3);
    if (lane->GetLink()->IsConnector() || vehicle->position < record.length) continue;  // straight links only
    const CWorldPoint middle = lane->GoForward(vehicle->position - record.length / 2.0, record.lateralPosition);
    EXPECT_NEAR(v.x + frame.originX, middle.x, 0.01) << "vehicle " << v.number;
    EXPECT_NEAR(v.y + frame.originY, middle.y, 0.01) << "vehicle " << v.number;
    const CWorldPoint direction = lane->GetLink()->GetPolyLineSegmentList().DirectionAt(vehicle->position);
    EXPECT_NEAR(v.heading, std::atan2(direction.y, direction.x), 1e-4);
    ++checked;
  }
  EXPECT_GT(checked, 0);

  // Every head's state, and it is the state of the head's signal group.
  std::set<int32_t> states;
  ASSERT_EQ(frame.signalHeads.size(), network.GetManager<CSignalHead>().Size());
  for (const FrameSignalHead& h : frame.signalHeads) {
    const CSignalHead* head = network.GetManager<CSignalHead>().GetNoThrow(h.number);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->GetSignalGroup(), nullptr);
    EXPECT_EQ(h.state, simdata::GetSignalGroupState(*head->GetSignalGroup())) << "head " << h.number;
    EXPECT_FALSE(simdata::SignalizationStateName(h.state).empty());
    states.insert(h.state);
  }
  EXPECT_GT(states.size(), 1u) << "a signalised junction shows more than one colour";

  // After the run the frame is empty.
  ASSERT_EQ(ChooseMenuCommand(kCmdSimulationStop), MenuCommandOutcome::Done);
  builder.Build(network, bytes);
  ASSERT_TRUE(DecodeFrame(bytes, frame));
  EXPECT_EQ(frame.source, FrameSource::Nothing);
  EXPECT_TRUE(frame.vehicles.empty());
  EXPECT_TRUE(frame.signalHeads.empty());
}

TEST(LiveFrame, DecodingRefusesWhatIsNoWholeFrame) {
  WindowScope scope;
  std::string bytes;
  LiveFrameBuilder().Build(*GetGlobalNetwork(), bytes);
  ASSERT_EQ(bytes.size(), kFrameHeaderBytes);
  DecodedFrame frame;
  EXPECT_TRUE(DecodeFrame(bytes, frame));
  std::string oneVehicleTooMany = bytes;
  oneVehicleTooMany[40] = 1;
  std::string wrongMagic = bytes;
  wrongMagic[0] = 'X';
  struct Row {
    const char* why;
    std::string bytes;
  };
  const Row rows[] = {
      {"empty", ""},
      {"header cut short", bytes.substr(0, kFrameHeaderBytes - 1)},
      {"count without its vehicle", oneVehicleTooMany},
      {"bytes beyond the counts", bytes + "x"},
      {"not a frame", wrongMagic},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_FALSE(DecodeFrame(row.bytes, frame));
  }
}

TEST(NetworkDrawing, CarriesLanesHeadsAndConflictAreasToScale) {
  WindowScope scope;
  EXPECT_NE(NetworkDrawingJson(*GetGlobalNetwork()).find("\"bounds\":[0,0,100,100],\"links\":[]"), std::string::npos);
  Junction junction;
  const CNetwork& network = *GetGlobalNetwork();
  const std::string json = NetworkDrawingJson(network);
  // Link 1 runs from x -210 to -10 at y 0 with one 3.5 m lane: its lane's
  // centre line is the link's.
  EXPECT_NE(json.find("{\"no\":1,\"name\":\"West approach\",\"conn\":false,\"lanes\":[{\"w\":3.5,\"pts\":[-210,-1.75,"
                      "-10,-1.75]}]}"),
            std::string::npos)
      << json.substr(0, 400);
  EXPECT_NE(json.find("\"origin\":[-210,-210],\"bounds\":[-210,-210,210,210]"), std::string::npos);
  const CSignalHead& head = *network.GetManager<CSignalHead>().begin();
  const CWorldPoint at = head.GetLane()->GoForward(head.GetPosition(), 0.5);
  EXPECT_NE(json.find("{\"no\":" + std::to_string(head.no) + ",\"link\":" + std::to_string(head.GetLink()->no)),
            std::string::npos);
  EXPECT_NE(json.find("\"x\":" + JsonNumber(at.x, 2) + ",\"y\":" + JsonNumber(at.y, 2)), std::string::npos);
  const std::regex conflict("\\{\"no\":\\d+,\"status\":\\d,\"a\":\\[[-0-9.,]+\\],\"b\":\\[[-0-9.,]+\\]\\}");
  EXPECT_TRUE(std::regex_search(json, conflict)) << "no conflict area drawn";
}

TEST(MenuModel, TextsStatesAndAliases) {
  struct Row {
    const wchar_t* text;
    const char* shown;
  };
  const Row rows[] = {{L"&File", "File"}, {L"Save &As...", "Save As..."}, {L"Fish && Chips", "Fish & Chips"},
                      {L"End&", "End"},   {L"", ""}};
  for (const Row& row : rows) EXPECT_EQ(MenuText(row.text), row.shown);
  // The access keys that Alt and a letter open a menu with.
  for (const auto& [text, key] : {std::pair{L"&File", "f"}, std::pair{L"Save &As...", "a"},
                                  std::pair{L"Fish && &Chips", "c"}, std::pair{L"Fish && Chips", ""},
                                  std::pair{L"End&", ""}})
    EXPECT_EQ(MenuAccessKey(text), key) << ZUtils::WideToUtf8(text);

  WindowScope scope;
  CHauptfensterUI& window = scope.Window();
  const std::string model = MenuModelJson(window);
  EXPECT_NE(model.find("{\"kind\":\"menu\",\"id\":110000,\"parent\":0,\"text\":\"File\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(model, std::regex(R"(\{"kind":"menu","id":230000,[^}]*"key":"h"\})"))) << "Help";
  // Every alias carries its command's text.
  for (const MenuItem& item : window.GetItems()) {
    if (item.kind != MenuItemKind::Alias) continue;
    const std::string text = MenuText(window.FindItem(item.id)->text);
    EXPECT_NE(model.find("{\"kind\":\"alias\",\"id\":" + std::to_string(item.id) + ",\"parent\":" +
                         std::to_string(item.parentId) + ",\"text\":" + JsonString(text)),
              std::string::npos)
        << item.id;
  }
  window.SetToolEnabled(kCmdSimulationContinuous, false);
  window.SetItemChecked(kCmdSimulationContinuous, true);
  EXPECT_NE(MenuStateJson(window, 0, "").find("\"180002\":[false,true,true]"), std::string::npos);
  window.SetToolEnabled(kCmdSimulationContinuous, true);
  const std::string state = MenuStateJson(window, 180002, "disabled");
  EXPECT_NE(state.find("\"180002\":[true,true,true]"), std::string::npos);
  EXPECT_NE(state.find("\"lastCommand\":{\"id\":180002,\"outcome\":\"disabled\"}"), std::string::npos);
}

// A stream the front end writes its address to while the test waits for it.
class AddressSink : public std::streambuf {
 public:
  std::string WaitForLine() {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(30), [this] { return text_.find('\n') != std::string::npos; });
    return text_;
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    {
      std::lock_guard lock(mutex_);
      text_ += static_cast<char>(c);
    }
    ready_.notify_all();
    return c;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string text_;
};

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

http::response<http::string_body> exchange(uint16_t port, http::verb verb, const std::string& target,
                                           const std::string& body = {}) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1");
  req.body() = body;
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  return res;
}

int post(uint16_t port, const std::string& target, const std::string& body = {}) {
  return static_cast<int>(exchange(port, http::verb::post, target, body).result_int());
}

// The front end served on a thread of its own, as `-serve` runs it, with the
// port and token of the address it prints (port 0 when it printed none). The
// page's Exit ends it; for a test that stopped early, the destructor sends it.
struct ServedPage {
  ServedPage() : ui([this] { exitCode = RunWebFrontEnd(ServeEndpoint{}, out, err); }) {
    address = sink.WaitForLine();
    std::smatch match;
    if (std::regex_search(address, match, std::regex("http://127\\.0\\.0\\.1:(\\d+)/\\?token=([0-9a-f]{32})"))) {
      port = static_cast<uint16_t>(std::stoi(match[1]));
      token = match[2];
    }
  }
  ~ServedPage() {
    if (!ui.joinable()) return;
    try {
      if (port != 0) post(port, "/api/command?id=110009&token=" + token);
    } catch (const std::exception&) {
      // It no longer answers; the test's time limit ends a front end that hangs.
    }
    ui.join();
  }
  // The front end's exit code, once the page's Exit has ended it.
  int WaitForExit() {
    ui.join();
    return exitCode;
  }

  AddressSink sink;
  std::ostream out{&sink};
  std::ostringstream err;
  int exitCode = -1;
  std::thread ui;
  std::string address;
  uint16_t port = 0;
  std::string token;
};

TEST(WebFrontEnd, RunsThePagesCommandsWhileARunGoesOnAndEndsOnExit) {
  WindowScope scope;
  Junction junction({{"useMaxSimSpeed", "true"}, {"simPeriod", "3600"}});

  ServedPage served;
  ASSERT_NE(served.port, 0) << served.address;
  const uint16_t port = served.port;
  const std::string& token = served.token;

  // One client reads, one never does.
  asio::io_context io;
  websocket::stream<beast::tcp_stream> reader(io);
  websocket::stream<beast::tcp_stream> stalled(io);
  for (auto* ws : {&reader, &stalled}) {
    beast::get_lowest_layer(*ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws->handshake("127.0.0.1", "/ws?token=" + token);
  }
  EXPECT_EQ(post(port, "/api/command?id=180002&token=" + token), 202);
  // Frames of the running simulation arrive, their clock moving on, while
  // the stalled client takes nothing.
  double firstSecond = -1.0;
  double lastSecond = -1.0;
  for (int reads = 0; reads < 2000 && lastSecond <= firstSecond + 5.0; ++reads) {
    beast::flat_buffer buffer;
    reader.read(buffer);
    if (reader.got_text()) continue;
    DecodedFrame frame;
    ASSERT_TRUE(DecodeFrame(beast::buffers_to_string(buffer.data()), frame));
    if (frame.source != FrameSource::Simulation) continue;
    if (firstSecond < 0.0) firstSecond = frame.simulationSecond;
    lastSecond = frame.simulationSecond;
  }
  EXPECT_GT(lastSecond, firstSecond + 5.0);

  // Exit during the run stops it, then closes the window and ends the loop.
  EXPECT_EQ(post(port, "/api/command?id=110009&token=" + token), 202);
  EXPECT_EQ(served.WaitForExit(), 0) << served.err.str();
  EXPECT_FALSE(run::IsSimulationRunning());
  EXPECT_EQ(CMainWindow::MainWindowUI(), nullptr);
  // The server went with the loop.
  tcp::socket socket(io);
  beast::error_code error;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  EXPECT_TRUE(error);
}

// A client of the page's live connection that reads the state until it
// shows what a test waits for; it gives up after a time, never hangs.
class StateReader {
 public:
  StateReader(uint16_t port, const std::string& token) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    timeval limit{kReadLimitSeconds, 0};
    ::setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ws_.handshake("127.0.0.1", "/ws?token=" + token);
  }
  // The first state that holds every one of `parts`; empty when none came.
  std::string WaitFor(const std::vector<std::string>& parts) {
    for (int reads = 0; reads < kMaxReads; ++reads) {
      beast::flat_buffer buffer;
      beast::error_code error;
      ws_.read(buffer, error);
      if (error) return {};
      if (!ws_.got_text()) continue;
      std::string state = beast::buffers_to_string(buffer.data());
      if (std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return state.find(p) != std::string::npos; }))
        return state;
    }
    return {};
  }

 private:
  static constexpr int kReadLimitSeconds = 20;
  static constexpr int kMaxReads = 5000;
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
};

// The page's requests as a user makes them, the front end on its own
// thread: each command answers its outcome, failures with their reason,
// the message pane holds the errors, lists open and follow edits and undo.
TEST(WebFrontEnd, EveryCommandAnswersItsOutcomeAndTheMessagePaneItsErrors) {
  WindowScope scope;
  Junction junction({{"simBreakAt", "5"}, {"useMaxSimSpeed", "true"}});
  fs::remove(junction.Folder() / "junction.sig");
  ServedPage served;
  ASSERT_NE(served.port, 0) << served.address;
  const uint16_t port = served.port;
  const std::string token = "token=" + served.token;
  StateReader page(port, served.token);
  auto get = [&](const std::string& path) { return exchange(port, http::verb::get, path + "?" + token).body(); };
  auto command = [&](int32_t id) { return post(port, "/api/command?id=" + std::to_string(id) + "&" + token); };

  // The run cannot start: failed, with the reason, and the error in the pane.
  EXPECT_EQ(command(kCmdSimulationContinuous), 202);
  const std::string failed = page.WaitFor({"\"what\":\"Continuous\"", "\"result\":\"failed\""});
  EXPECT_NE(failed.find("junction.sig"), std::string::npos) << failed;
  const std::string messages = get("/api/messages");
  EXPECT_TRUE(std::regex_search(messages, std::regex("\"level\":\"error\",\"text\":\"[^\"]*junction\\.sig[^\"]*\","
                                                     "\"source\":\"Continuous\"")))
      << messages;

  // An entry the page cannot carry out is refused with its reason; so is a
  // key that does nothing while nothing runs.
  EXPECT_NE(get("/api/menu").find("\"110008\":\"The folder is on the computer that runs the program"),
            std::string::npos);
  EXPECT_EQ(command(kCmdOpenWorkingDirectory), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Open Working Directory\"", "\"result\":\"unavailable\""}), "");
  EXPECT_EQ(post(port, "/api/key?char=43&" + token), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Key +\"", "\"result\":\"ignored\""}), "");

  // File, Save As and Open name a file of the folder served, by name only:
  // no path, no link to another place.
  EXPECT_EQ(post(port, "/api/file?name=..%2Fout.inpx&" + token), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Choose file ../out.inpx\"", "\"result\":\"failed\""}), "");
  fs::create_symlink(junction.Folder() / "junction.inpx", junction.Folder() / "link.inpx");
  EXPECT_EQ(post(port, "/api/file?name=link.inpx&" + token), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Choose file link.inpx\"", "\"result\":\"failed\"", "link to another"}), "");
  EXPECT_EQ(post(port, "/api/file?name=copy.inpx&" + token), 202);
  EXPECT_EQ(command(kCmdSaveAs), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Save As...\"", "\"result\":\"done\""}), "");
  EXPECT_TRUE(fs::exists(junction.Folder() / "copy.inpx"));
  EXPECT_FALSE(fs::exists(junction.Folder().parent_path() / "out.inpx"));
  EXPECT_NE(get("/api/replays").find("\"networks\":[\"copy.inpx\",\"junction.inpx\"]"), std::string::npos)
      << get("/api/replays");
  EXPECT_EQ(post(port, "/api/file?name=junction.inpx&" + token), 202);
  EXPECT_EQ(command(kCmdOpen), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Open...\"", "\"result\":\"done\""}), "");

  // Lists, Signal Controllers opens the table; an edit and Undo show in it.
  EXPECT_EQ(command(140304), 202);
  ASSERT_NE(page.WaitFor({"\"what\":\"Signal Controllers\"", "\"result\":\"done\""}), "");
  const std::regex amber("\"key\":\"1-1\",\"values\":\\[\"1\",\"West and east\",\"1\",\"5\",\"0\",\"([0-9.]+)\"");
  auto amberShown = [&] {
    const std::string window = get("/api/window");
    std::smatch value;
    return std::regex_search(window, value, amber) ? value[1].str() : window.substr(0, 300);
  };
  EXPECT_EQ(amberShown(), "3");
  const std::string edit = "/api/edit?type=" + std::to_string(CSignalGroup::kTypeIdentifier) + "&key=1-1&" + token;
  EXPECT_EQ(post(port, edit, "amber=4.5"), 202);
  EXPECT_NE(page.WaitFor({"\"undo\":\"Edit signal group 1-1\"", "\"result\":\"done\""}), "");
  EXPECT_EQ(amberShown(), "4.5");
  EXPECT_EQ(command(kCmdUndo), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Undo\"", "\"redo\":\"Edit signal group 1-1\""}), "");
  EXPECT_EQ(amberShown(), "3");
  EXPECT_EQ(post(port, edit, "amber=-2"), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Edit 1-1\"", "\"result\":\"failed\"", "amber"}), "");
  // The refusal stays in the message pane too.
  const std::string refused = get("/api/messages");
  EXPECT_NE(refused.find("\"level\":\"error\",\"text\":\"Edit 1-1: The dialog did not accept attribute \\\"amber\\\""),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find("nothing was changed.\",\"source\":\"Edit 1-1\""), std::string::npos) << refused;

  // Opening the Help menu brings its examples entries in line with their
  // folders (none beside the test program).
  ASSERT_FALSE(fs::exists(fs::path(ZUtils::WideToFileName(ZUtils::GetExecutableDirectory())) / "examples"));
  EXPECT_EQ(post(port, "/api/menuopen?id=230000&" + token), 202);
  EXPECT_NE(page.WaitFor({"\"230101\":[false,"}), "");

  // Columns kept as a named list layout show at once, and the layout keeps them.
  const std::string layout = "/api/listlayout?list=140304&name=";
  EXPECT_EQ(post(port, layout + "short&" + token, "column=cycleTime&column=no"), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"List layout short\"", "\"result\":\"done\""}), "");
  EXPECT_NE(get("/api/window").find("\"layouts\":[\"short\"],\"layout\":\"short\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(get("/api/window"), std::regex("\"columns\":\\[\\{\"name\":\"cycleTime\"[^\\]]*\\},\\{\"name\":\"no\"[^\\]]*\\}\\],\"allColumns\"")))
      << get("/api/window").substr(0, 400);
  EXPECT_EQ(post(port, layout + "wide&" + token), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"List layout wide\"", "\"result\":\"failed\"", "no layout called"}), "");
  EXPECT_EQ(post(port, layout + "&" + token), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"List layout (all columns)\"", "\"result\":\"done\""}), "");
  EXPECT_NE(get("/api/window").find("\"layout\":\"\""), std::string::npos);

  // Help, About shows the about box with the program's version.
  EXPECT_EQ(command(kCmdAbout), 202);
  ASSERT_NE(page.WaitFor({"\"what\":\"About...\""}), "");
  const std::string about = get("/api/window");
  EXPECT_TRUE(std::regex_search(about, std::regex("\"kind\":\"about\".*\"lines\":\\[\"[^\"]*[0-9]+\\.[0-9]+")))
      << about;
  EXPECT_NE(about.find("Built with Boost"), std::string::npos) << about;

  EXPECT_EQ(command(kCmdExit), 202);
  EXPECT_EQ(served.WaitForExit(), 0) << served.err.str();
  const CListLayout* kept = app::GetGlobalLayout().FindListLayout("CSignalController", "short");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->columns, "cycleTime;no");
}

// A run chosen on the page that comes to its end is announced in the
// message pane, not only left for the status line to show.
TEST(WebFrontEnd, TheEndOfARunIsAnnouncedInTheMessagePane) {
  WindowScope scope;
  Junction junction({{"useMaxSimSpeed", "true"}, {"simPeriod", "20"}});
  ServedPage served;
  ASSERT_NE(served.port, 0) << served.address;
  const uint16_t port = served.port;
  const std::string token = "token=" + served.token;
  StateReader page(port, served.token);
  EXPECT_EQ(post(port, "/api/command?id=180002&" + token), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Continuous\"", "\"result\":\"done\""}), "");
  const std::string messages = exchange(port, http::verb::get, "/api/messages?" + token).body();
  EXPECT_NE(messages.find("\"level\":\"note\",\"text\":\"The simulation run has ended.\",\"source\":\"Continuous\""),
            std::string::npos)
      << messages;
  EXPECT_EQ(post(port, "/api/command?id=110009&" + token), 202);
  EXPECT_EQ(served.WaitForExit(), 0) << served.err.str();
}

TEST(WebFrontEnd, ServesLoopbackAddressesWithoutAWarning) {
  WindowScope scope;
  for (const char* word : {"localhost:0", "[::1]:0"}) {
    SCOPED_TRACE(word);
    std::string error;
    const std::optional<ServeEndpoint> endpoint = ParseServeEndpoint(word, error);
    ASSERT_TRUE(endpoint.has_value()) << error;
    {
      WebServer probe;
      try {
        probe.Start(endpoint->address, 0);
      } catch (const std::runtime_error&) {
        continue;  // no such address on this machine
      }
    }
    AddressSink sink;
    std::ostream out(&sink);
    std::ostringstream err;
    std::thread ui([&] { RunWebFrontEnd(*endpoint, out, err); });
    const std::string line = sink.WaitForLine();
    std::smatch match;
    const bool found = std::regex_search(line, match, std::regex("http://(\\[?[0-9a-f:.]+\\]?):(\\d+)/\\?(token=[0-9a-f]{32})"));
    if (found) {
      std::string host = match[1];
      if (host.front() == '[') host = host.substr(1, host.size() - 2);
      asio::io_context io;
      beast::tcp_stream stream(io);
      stream.connect(tcp::endpoint(asio::ip::make_address(host), static_cast<uint16_t>(std::stoi(match[2]))));
      http::request<http::string_body> req{http::verb::post, "/api/command?id=110009&" + match[3].str(), 11};
      req.set(http::field::host, match[1].str() + ":" + match[2].str());
      req.prepare_payload();
      http::write(stream, req);
      beast::flat_buffer buffer;
      http::response<http::string_body> res;
      http::read(stream, buffer, res);
    }
    ui.join();
    ASSERT_TRUE(found) << line;
    EXPECT_EQ(err.str(), "") << "a loopback address is only on this computer";
  }
}

TEST(WebFrontEnd, TheAutomationsServeCommandServesUntilThePageExits) {
  WindowScope scope(false);
  AddressSink sink;
  std::streambuf* const errors = std::cerr.rdbuf(&sink);
  std::istringstream in("SetTitle \"Study A\"\nServe 70000\nServe\nVehicleNumbers\n");
  std::ostringstream out;
  std::thread ui([&] { app::RunAutomation(in, out); });
  const std::string line = sink.WaitForLine();
  std::smatch match;
  const bool found = std::regex_search(line, match, std::regex(":(\\d+)/\\?token=([0-9a-f]{32})"));
  if (found) {
    // The title the client set shows in the page, not the window's own.
    const auto port = static_cast<uint16_t>(std::stoi(match[1]));
    StateReader page(port, match[2]);
    EXPECT_NE(page.WaitFor({"\"title\":\"Study A\""}), "");
    EXPECT_EQ(post(port, "/api/command?id=110009&token=" + match[2].str()), 202);
  }
  ui.join();
  std::cerr.rdbuf(errors);
  ASSERT_TRUE(found) << line;
  // The bad port is refused and the session goes on; Exit on the page ends it.
  EXPECT_EQ(out.str(), "OK\nERROR The port must be a whole number from 0 to 65535, got \"70000\".\nOK\n");
}

// Evaluation, Emissions shows the emission dialog as a form of the page with
// the layer files of the emission folder; its OK plays the fields changed
// into the dialog, and a refused field says why and changes nothing.
TEST(WebFrontEnd, TheEmissionDialogIsAFormWhoseOkPlaysTheDialog) {
  WindowScope scope;
  zolvan::testing::EmissionFolder folder;
  folder.CopyExampleMaps();
  emission::SetCurrentLayerFileName(L"");
  ServedPage served;
  ASSERT_NE(served.port, 0) << served.address;
  const uint16_t port = served.port;
  const std::string token = "token=" + served.token;
  StateReader page(port, served.token);
  auto get = [&](const std::string& path) { return exchange(port, http::verb::get, path + "?" + token).body(); };
  auto command = [&](int32_t id) { return post(port, "/api/command?id=" + std::to_string(id) + "&" + token); };
  const std::string edit = "/api/edit?object=EmissionDialog&" + token;

  EXPECT_EQ(command(kCmdEmissions), 202);
  ASSERT_NE(page.WaitFor({"\"what\":\"Emissions...\"", "\"result\":\"done\""}), "");
  const std::string empty = get("/api/window");
  EXPECT_NE(empty.find("\"kind\":\"emission\""), std::string::npos) << empty;
  EXPECT_NE(empty.find("\"airDensity\":\"1.202\",\"temperature\":\"20.0\",\"layerFile\":\"\""), std::string::npos)
      << empty;
  EXPECT_NE(empty.find("\"layerFiles\":[\"zolvan_example.sch\"]"), std::string::npos) << empty;
  EXPECT_EQ(post(port, edit, "layerFile=zolvan_example.sch&airDensity=1.5"), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Emissions\"", "\"result\":\"done\""}), "");
  EXPECT_EQ(command(kCmdEmissions), 202);
  ASSERT_NE(page.WaitFor({"\"what\":\"Emissions...\"", "\"result\":\"done\""}), "");
  const std::string loaded = get("/api/window");
  EXPECT_NE(loaded.find("\"airDensity\":\"1.500\""), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("\"layerFile\":\"zolvan_example.sch\""), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("{\"number\":2,"), std::string::npos) << loaded;
  EXPECT_EQ(post(port, edit, "airDensity=9"), 202);
  EXPECT_NE(page.WaitFor({"\"what\":\"Emissions\"", "\"result\":\"failed\"", "airDensity must be"}), "");

  EXPECT_EQ(command(kCmdExit), 202);
  EXPECT_EQ(served.WaitForExit(), 0) << served.err.str();
  EXPECT_DOUBLE_EQ(emission::AirDensity(), 1.5);
  emission::SetAirDensity(emission::kDefaultAirDensity);
  emission::FreeEmissionLayers();
  emission::SetCurrentLayerFileName(L"");
}

}  // namespace
}  // namespace zolvan::gui::web
