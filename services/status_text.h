#pragma once
// The three text fields of the status line. Any part of the program may show
// a text in them or clear them; the program's status line (app/status_line.h)
// shows them beside the simulation part (run, second, speed), which needs the
// run in progress and so stays above.

#include <array>
#include <string>

namespace ZMessaging {
class Message;
}

namespace zolvan::app {

inline constexpr int kStatusLineFieldCount = 3;

// Clears field 1, 2 or 3; returns the field number. Other numbers change nothing.
int statusln_clear(int field);
// Shows the message's text in field 1, 2 or 3. A field outside that range is
// reported as a broken invariant, and nothing is shown.
void statusln_text(const ZMessaging::Message& message, int alignment, int field);
// Shows `text` as a message without arguments in field 1, 2 or 3.
void statusln_show_message(const std::wstring& text, int field);

// What the three fields show now.
std::array<std::wstring, kStatusLineFieldCount> StatusLineFields();

}  // namespace zolvan::app
