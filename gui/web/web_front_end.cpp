#include "gui/web/web_front_end.h"

#include "gui/command_ids.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/web/json_text.h"
#include "gui/web/live_frame.h"
#include "gui/web/menu_model.h"
#include "gui/web/network_drawing.h"
#include "gui/web/web_server.h"
#include "kernel/step/abort_flag.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/main_window_ui.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/simulati.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace zolvan::gui::web {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::milliseconds(1000 / kFramesPerSecond);
constexpr int kMaxPort = 65535;
constexpr const char* kReplayExtension = ".ani";

// The replay files the page may choose from: the ".ani" files in the
// network's folder (the working folder), by name. The page names one by its
// place in this list, never by a path.
std::vector<std::filesystem::path> replayFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(std::filesystem::current_path(error), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kindError;
    if (it->path().extension() == kReplayExtension && it->is_regular_file(kindError)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string replaysJson(const std::vector<std::filesystem::path>& files, int chosen) {
  std::string json = "{\"chosen\":" + std::to_string(chosen) + ",\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i)
    json += (i ? "," : "") + JsonString(files[i].filename().string());
  return json + "]}";
}

class FrontEnd {
 public:
  explicit FrontEnd(WebServer& server) : server_(server) {}

  void Install() {
    EnsureMainWindow();
    run::RunControlHooks runHooks = run::GetRunControlHooks();
    previousPump_ = runHooks.processPendingEvents;
    runHooks.processPendingEvents = [this] { pump(); };
    run::SetRunControlHooks(std::move(runHooks));
    run::AnimationHooks animation = run::SetAnimationHooks({});
    previousReplayPump_ = animation.processPendingEvents;
    animation.processPendingEvents = [this] { pump(); };
    run::SetAnimationHooks(std::move(animation));
    previousAnswerer_ = ZUI::HeadlessUi::Instance().SetAnswerer([this](const ZUI::UiRequest& request) {
      return answer(request);
    });
    publishModel();
  }

  void Remove() {
    run::RunControlHooks runHooks = run::GetRunControlHooks();
    runHooks.processPendingEvents = std::move(previousPump_);
    run::SetRunControlHooks(std::move(runHooks));
    run::AnimationHooks animation = run::SetAnimationHooks({});
    animation.processPendingEvents = std::move(previousReplayPump_);
    run::SetAnimationHooks(std::move(animation));
    ZUI::HeadlessUi::Instance().SetAnswerer(std::move(previousAnswerer_));
  }

  // Carries out the page's requests until the window is closed.
  void Loop() {
    while (CMainWindow::MainWindowUI()) {
      if (std::optional<PageRequest> request = server_.WaitRequest(kFrameInterval)) carryOut(*request);
      if (exitDeferred_ && !run::IsSimulationRunning() && !run::IsAnimationRunning()) {
        exitDeferred_ = false;
        choose(kCmdExit);
      }
      publish(true);
    }
  }

  bool RunFailed() const { return runFailed_; }

 private:
  // Between two steps of a run: the page's requests, then a frame when one
  // is due.
  void pump() {
    ++pumpDepth_;
    while (std::optional<PageRequest> request = server_.TakeRequest()) carryOut(*request);
    --pumpDepth_;
    publish(false);
  }

  void carryOut(const PageRequest& request) {
    switch (request.kind) {
      case PageRequest::Kind::MenuCommand:
        // The page shows no questions: Exit chosen while a run is active is
        // taken as the answer to "end the simulation?", so the run is ended
        // first. Inside a running loop the window closes once the loop has
        // returned; closing it there would pull the network away under it.
        if (request.id == kCmdExit) {
          if (pumpDepth_ > 0) {
            exitDeferred_ = true;
            if (run::IsSimulationRunning()) run::GlobalSimulationData().Stop();
            if (run::IsAnimationRunning()) run::GlobalAnimationData().Stop();
            return;
          }
          if (run::IsSimulationRunning()) run::StopSimulation();
          if (run::IsAnimationRunning()) run::GlobalAnimationData().FinishAnimation();
        }
        choose(request.id);
        return;
      case PageRequest::Kind::SetSpeed:
      case PageRequest::Kind::SetMaxSpeed: {
        CNetwork* network = GetGlobalNetwork();
        if (!network) return;
        const bool speed = request.kind == PageRequest::Kind::SetSpeed;
        const std::string value =
            speed ? JsonNumber(request.value, 3) : std::string(request.value != 0.0 ? "true" : "false");
        try {
          network->SetAttValue(network->GetSimulation(),
                               speed ? kSimulationSimulationSpeedAttr : kSimulationUseMaxSimulationSpeedAttr, value);
        } catch (const std::exception&) {
          // A value the attribute refuses leaves the speed as it was; the
          // page shows the speed the next state carries.
        }
        // The pacing starts afresh at the new speed.
        run::GlobalSimulationData().ResetPacingReference();
        stateDirty_ = true;
        return;
      }
      case PageRequest::Kind::ChooseReplay: {
        const std::vector<std::filesystem::path> files = replayFiles();
        chosenReplay_ = request.id < static_cast<int32_t>(files.size()) ? request.id : -1;
        replayPath_ = chosenReplay_ >= 0 ? files[static_cast<std::size_t>(chosenReplay_)] : std::filesystem::path();
        server_.PublishReplays(replaysJson(files, chosenReplay_));
        return;
      }
    }
  }

  void choose(int32_t id) {
    const MenuCommandOutcome outcome = ChooseMenuCommand(id);
    lastCommand_ = id;
    lastOutcome_ = outcome == MenuCommandOutcome::Done       ? "done"
                   : outcome == MenuCommandOutcome::Disabled ? "disabled"
                                                             : "unknown";
    if ((id == kCmdSimulationContinuous || id == kCmdSimulationSingleStep) &&
        run::GlobalSimulationData().WasRunAborted())
      runFailed_ = true;
    stateDirty_ = true;
    frameDirty_ = true;
  }

  // The replay's file dialog is answered with the file the page chose;
  // every other dialog as it would be without a user.
  ZUI::UiAnswer answer(const ZUI::UiRequest& request) {
    if (request.kind == ZUI::RequestKind::FileDialog && request.detail.find(L"*.ani") != std::wstring::npos &&
        !replayPath_.empty())
      return {true, ZUtils::FileNameToWide(replayPath_.string())};
    if (previousAnswerer_) return previousAnswerer_(request);
    return {};
  }

  // The menu model, the drawing and the replay list, again whenever the
  // network was replaced.
  void publishModel() {
    CNetwork* network = GetGlobalNetwork();
    publishedNetwork_ = network;
    if (const CHauptfensterUI* window = CMainWindow::MainWindowUI()) server_.PublishMenu(MenuModelJson(*window));
    if (network) {
      const DrawingOrigin origin = NetworkOrigin(*network);
      builder_.SetOrigin(origin.x, origin.y);
      server_.PublishNetwork(NetworkDrawingJson(*network));
    } else {
      server_.PublishNetwork("{}");
    }
    server_.PublishReplays(replaysJson(replayFiles(), chosenReplay_));
    ++modelVersion_;
    stateDirty_ = true;
  }

  // The state when it changed, and a frame when one is due: at most
  // kFramesPerSecond a second. `idle`: no run steps now, so a frame is sent
  // only when something changed since the last one.
  void publish(bool idle) {
    const Clock::time_point now = Clock::now();
    if (now - lastFrame_ < kFrameInterval) return;
    const CHauptfensterUI* window = CMainWindow::MainWindowUI();
    if (!window) return;
    if (GetGlobalNetwork() != publishedNetwork_) publishModel();
    if (stateDirty_ || window->GetRevision() != lastRevision_) {
      lastRevision_ = window->GetRevision();
      stateDirty_ = false;
      std::string state = MenuStateJson(*window, lastCommand_, lastOutcome_);
      state.pop_back();
      state += ",\"model\":" + std::to_string(modelVersion_) + speedJson() + "}";
      server_.PublishState(std::move(state));
    }
    const bool running = run::IsSimulationRunning() || run::IsAnimationRunning();
    if (idle && !running && !frameDirty_) return;
    frameDirty_ = running;  // the frame after a run ends shows it empty
    CNetwork* network = GetGlobalNetwork();
    if (!network) return;
    auto frame = std::make_shared<std::string>();
    builder_.Build(*network, *frame);
    server_.PublishFrame(std::move(frame));
    lastFrame_ = now;
  }

  std::string speedJson() const {
    const CNetwork* network = GetGlobalNetwork();
    if (!network) return {};
    const CSimulation& simulation = network->GetSimulation();
    return ",\"speed\":" + JsonNumber(simulation.simSpeed, 3) +
           ",\"maxSpeed\":" + (simulation.useMaxSimSpeed ? "true" : "false");
  }

  WebServer& server_;
  LiveFrameBuilder builder_;
  std::function<void()> previousPump_;
  std::function<void()> previousReplayPump_;
  ZUI::HeadlessUi::Answerer previousAnswerer_;
  const CNetwork* publishedNetwork_ = nullptr;
  uint64_t modelVersion_ = 0;
  uint64_t lastRevision_ = 0;
  bool stateDirty_ = true;
  bool frameDirty_ = true;
  int32_t lastCommand_ = 0;
  std::string lastOutcome_;
  int32_t chosenReplay_ = -1;
  std::filesystem::path replayPath_;
  Clock::time_point lastFrame_{};
  int pumpDepth_ = 0;
  bool exitDeferred_ = false;
  bool runFailed_ = false;
};

}  // namespace

std::optional<ServeEndpoint> ParseServeEndpoint(const std::string& word, std::string& error) {
  ServeEndpoint endpoint;
  if (word.empty()) return endpoint;
  std::string portText = word;
  const std::size_t colon = word.rfind(':');
  if (colon != std::string::npos) {
    std::string address = word.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    if (address.empty()) {
      error = "The address before the port is missing in \"" + word + "\".";
      return std::nullopt;
    }
    endpoint.address = address;
    portText = word.substr(colon + 1);
  }
  int port = -1;
  const auto [end, parseError] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (parseError != std::errc() || end != portText.data() + portText.size() || port < 0 || port > kMaxPort) {
    error = "The port must be a whole number from 0 to 65535, got \"" + portText + "\".";
    return std::nullopt;
  }
  endpoint.port = static_cast<uint16_t>(port);
  return endpoint;
}

int RunWebFrontEnd(const ServeEndpoint& endpoint, std::ostream& out, std::ostream& err) {
  WebServer server;
  try {
    server.Start(endpoint.address, endpoint.port);
  } catch (const std::exception& error) {
    err << "zolvan: " << error.what() << "\n";
    return 1;
  }
  if (endpoint.address != kLoopbackAddress)
    err << "zolvan: the main window is served on " << endpoint.address
        << ", not only on this computer; anyone who has the address with its token can drive the simulator.\n";
  FrontEnd frontEnd(server);
  frontEnd.Install();
  out << "Open " << server.Url() << " in a browser.\n" << std::flush;
  frontEnd.Loop();
  frontEnd.Remove();
  server.Stop();
  // A run left paused ends with its data, as at the end of an automation session.
  if (run::IsSimulationRunning()) run::StopSimulation();
  if (run::IsAnimationRunning()) run::GlobalAnimationData().FinishAnimation();
  return frontEnd.RunFailed() ? 1 : 0;
}

}  // namespace zolvan::gui::web
