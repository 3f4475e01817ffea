#pragma once
// The main window in a web browser: `zolvan NET.inpx -serve [PORT]` (and the
// automation command Serve) shows the headless main window on a page served
// on the loopback address. The page shows the menus and toolbars with their
// live states, draws the network, and plays the running simulation or a
// replay; a click on a menu entry chooses the command through the same
// dispatcher as the automation's MenuCommand, and a key goes to the main
// window's event handler. Each command's outcome (failed with its error,
// unavailable with the reason) and the messages a user is told show on the
// page; the list windows, settings dialogs and the about box the toolkit is
// asked for open there.
//
// The user-interface thread (the caller's) carries out what the page asks,
// runs the simulation, and between steps builds at most kFramesPerSecond
// frames a second; the server's own thread sends them. The run never waits
// for the browser.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace zolvan::gui::web {

inline constexpr int kFramesPerSecond = 10;
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

struct ServeEndpoint {
  std::string address = kLoopbackAddress;
  uint16_t port = 0;  // 0: a free port
};

// The endpoint a "-serve" word names: empty (loopback, a free port),
// "PORT", or "ADDRESS:PORT" ("[v6]:PORT" for IPv6; "localhost:PORT" is the
// loopback address). None with `error` set for anything else.
std::optional<ServeEndpoint> ParseServeEndpoint(const std::string& word, std::string& error);

// Serves the main window until it is closed (File, Exit, chosen on the
// page): the caller waits that long. Writes "Open http://...?token=... in a
// browser." to `out` once the server listens (the program and the
// automation's Serve both give standard error), and a warning to `err` when
// the address is not this computer's own. Returns 0, or 1 with the reason on
// `err` when the server cannot start or a run ended with an error.
int RunWebFrontEnd(const ServeEndpoint& endpoint, std::ostream& out, std::ostream& err);

}  // namespace zolvan::gui::web
