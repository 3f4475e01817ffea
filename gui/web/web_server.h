#pragma once
// WebServer: the browser front end of the main window. One HTTP and
// WebSocket server (Boost.Beast) runs on its own network thread; the
// program's user-interface thread never waits for it.
//
// Every request must carry the session's token (`?token=...`): a page from
// another site cannot learn it, so it cannot drive the simulator. Only the
// page's own files and the published snapshots are served; nothing the page
// sends is a path (File, Open and Save As name a file of the folder served
// by its name alone, which the front end checks; a detector's sound is
// fetched from that folder by its plain name, and a file dropped on the page
// is sent with its plain name, which the front end checks before it keeps
// the file there).
//
// A request's body may have at most 4,096 bytes, except a dropped file's
// (POST /api/drop?name=NAME, the file as the body), which may have 64 MiB;
// only one dropped file waits to be taken at a time.
//
// The user-interface thread publishes what the page reads (the menu model,
// the network drawing, the replay files, the command states) as finished
// texts, and the live frames as finished bytes. The network thread sends
// each WebSocket client the newest state and frame when its previous write
// has finished: a slow or vanished client misses frames, it never holds
// the run up. What the page asks for (a menu command, a speed) waits in a
// queue until the user-interface thread takes it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::gui::web {

// The speed factors the page may set: the bounds of the speed keys.
inline constexpr double kPageMinSpeed = 0.1;
inline constexpr double kPageMaxSpeed = 1000.0;

// One thing the page asked the program to do.
struct PageRequest {
  enum class Kind {
    MenuCommand,   // choose the menu command `id`
    SetSpeed,      // the simulation speed factor `value`
    SetMaxSpeed,   // maximum speed on (`value` 1) or off (0)
    ChooseReplay,  // the replay file number `id` of the published list answers the next file dialog
    Key,           // a typed character `id` (`value` 1), or the key code `id` pressed with `modifiers`
    Edit,          // set `values` on object `object` of the type numbered `id` (0: the settings object named `object`)
    MenuOpens,     // the user opens the menu `id`
    ChooseFile,    // the file `object` (a name in the folder served) answers the next file dialog
    ListLayout,    // the list `id` shows the named layout `object` ("": all columns); with `values` ("column", name)
                   // the layout keeps those columns first
    DropFile,      // the file `object` (a plain name) with the bytes `data` was dropped on the page
    DialogAction,  // on control `id` of the open dialog of resource `value`: `object` ("press", "text",
                   // "select", "activate", "marks") with its value in `values` ("text", "index" or "marks")
    Select,        // the object `id` (its number) of type number `value` is selected, added to the selection
                   // when `object` is "add"; `object` "clear" empties the selection
    CloseSignalWindow,  // the signal window `object` ("times", "protocol", "changes") of controller `id` closes
  };
  Kind kind = Kind::MenuCommand;
  int32_t id = 0;
  double value = 0.0;
  // Key: shift, control, alt.
  bool modifiers[3] = {false, false, false};
  std::string object;
  std::vector<std::pair<std::string, std::string>> values;  // attribute, value, in the page's order
  std::string data;  // DropFile: the file's bytes

  static PageRequest Of(Kind kind, int32_t id, double value) {
    PageRequest request;
    request.kind = kind;
    request.id = id;
    request.value = value;
    return request;
  }
};

// Counts kept for the WebSocket clients together.
struct FrameCounts {
  uint64_t published = 0;  // frames handed over by Publish
  uint64_t sent = 0;       // frame writes finished, all clients
  uint64_t dropped = 0;    // frames replaced before a client could take them
};

class WebServer {
 public:
  WebServer();
  ~WebServer();  // stops the server and ends its thread and sockets
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens on `address` (an IP address) and `port` (0: any free port) and
  // starts the network thread. Throws std::runtime_error with a clear text
  // when the address is not one or the port cannot be bound.
  void Start(const std::string& address, uint16_t port);
  void Stop();

  // The folder whose sound files the page may fetch (GET /api/sound?name=
  // with a plain name); none before this is called. Call before Start.
  void SetServedFolder(std::filesystem::path folder);

  uint16_t Port() const;
  const std::string& Token() const { return token_; }
  // The address to open in a browser, with the token.
  std::string Url() const;

  // Snapshots the page reads; any thread, usually the user-interface thread.
  void PublishMenu(std::string json);
  void PublishNetwork(std::string json);
  void PublishReplays(std::string json);
  // The message pane's messages and the window the page shows (an object
  // list, a form, the about box); the state tells the page when to read them.
  void PublishMessages(std::string json);
  void PublishWindow(std::string json);
  // The pedestrian diagnostics drawn over the network (gui/web/diagnostics_drawing.h).
  void PublishDiagnostics(std::string json);
  // The open signal windows (gui/web/signal_windows_page.h).
  void PublishSignalWindows(std::string json);
  // The command states and status as a text message to every client; a
  // client that has not taken the previous one gets only the newest.
  void PublishState(std::string json);
  // A binary frame to every client; the same dropping rule.
  void PublishFrame(std::shared_ptr<const std::string> frame);
  FrameCounts Counts() const;

  // The next request of the page, waiting at most `wait`; none when the
  // time passed or the server stopped.
  std::optional<PageRequest> WaitRequest(std::chrono::milliseconds wait);
  std::optional<PageRequest> TakeRequest() { return WaitRequest(std::chrono::milliseconds(0)); }

  struct Impl;

 private:
  std::string token_;
  std::unique_ptr<Impl> impl_;
};

// A fresh token of 32 hexadecimal digits from the system's random source.
std::string MakeSessionToken();
// Whether `given` equals `token`, in a time that does not depend on where
// they first differ.
bool TokenMatches(const std::string& given, const std::string& token);
// The value of `name` in the query of `target` ("/path?a=1&b=2"), decoded
// from %-escapes; none when absent or badly escaped.
std::optional<std::string> QueryValue(const std::string& target, const std::string& name);
// The pairs of a form body ("a=1&b=x%20y"), decoded, in order; none when
// one is badly escaped or has no name.
std::optional<std::vector<std::pair<std::string, std::string>>> FormValues(const std::string& body);
// Whether a browser's Origin header names the page's own origin: "http://"
// followed by the Host the request was sent to. A request without an Origin
// (not sent by a browser's page) passes; the token still guards it.
bool OriginMatches(const std::string& origin, const std::string& host);
// Whether `address` (an IP address, or "localhost") is this computer's own
// loopback address.
bool IsLoopbackAddress(const std::string& address);

// Whether a request's Host header names the address served (`served` as
// `WebServer` keeps it, an IPv6 address in brackets) and, where it names a
// port, `port`: an IP address, or localhost on a loopback or every-address
// server. A host name is refused, so that a page whose name was made to
// resolve to this machine cannot reach it.
bool HostMatches(const std::string& host, const std::string& served, uint16_t port);

}  // namespace zolvan::gui::web
