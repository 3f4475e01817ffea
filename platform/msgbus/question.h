#pragma once
// Questions put to the user through the message bus. Without a user to ask
// (the program runs headless), a question takes its default answer, the first
// button, unless a caller installed an answerer on the bus or a writer
// answers it.

#include <string>
#include <vector>

#include "platform/msgbus/message.h"

namespace ZMessaging {

class MessageContext;

// The button sets of the two-way question; true from PostAsk2 means the user
// agreed (the first button).
struct Buttons {
  enum Values { OkCancel = 1, YesNo = 2, ContinueCancel = 4 };
};

struct DialogBoxIcon {
  enum Values { None = 0, Error = 1, Warning = 2, Information = 4, Question = 8 };
};

// Index of the first button, the answer a question takes when nobody answers.
inline constexpr int kDefaultAnswer = 0;

struct Question {
  const MessageContext* context = nullptr;
  std::wstring title;
  DialogBoxIcon::Values icon = DialogBoxIcon::Question;
  std::vector<std::wstring> buttons;  // two or three texts, the first is the default
  const Message* message = nullptr;   // the question's text; valid during the call only
};

// Title of a question dialog when the caller gives none.
std::wstring PostAskDefaultTitle();

// Two-way questions: true when the first button (OK, Yes, Continue, or the
// caller's first text) was chosen.
bool PostAsk2(Buttons::Values buttons, const Message& message);
bool PostAsk2(Buttons::Values buttons, DialogBoxIcon::Values icon, const Message& message);
bool PostAsk2(const std::wstring& title, DialogBoxIcon::Values icon, const std::wstring& firstButton,
              const std::wstring& secondButton, const Message& message);
// Three-way question: 0, 1 or 2 for the first, second or third button.
int PostAsk3(const std::wstring& title, DialogBoxIcon::Values icon, const std::wstring& firstButton,
             const std::wstring& secondButton, const std::wstring& thirdButton, const Message& message);

}  // namespace ZMessaging
