/*
 * Turns the two-way and three-way calls into one question, puts it to the process-wide bus and
 * waits for the index of the chosen button. Two-way calls reduce the index to a bool, the
 * three-way call returns it unchanged. The standard button sets are translated here, while a
 * caller's own title and button texts are passed on as given.
 */
#include "platform/msgbus/question.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/translator.h"

namespace ZMessaging {
namespace {

// The agreeing text must stay first in each set, since index 0 is what PostAsk2 reports as true.
std::vector<std::wstring> ButtonTexts(Buttons::Values buttons) {
  switch (buttons) {
    case Buttons::YesNo:
      return {Translator::GetTranslated(L"Yes"), Translator::GetTranslated(L"No")};
    case Buttons::ContinueCancel:
      return {Translator::GetTranslated(L"Continue"), Translator::GetTranslated(L"Cancel")};
    case Buttons::OkCancel:
    // A value outside the enum also gets two buttons, OK and Cancel.
    default:
      return {Translator::GetTranslated(L"OK"), Translator::GetTranslated(L"Cancel")};
  }
}

int Ask(const std::wstring& title, DialogBoxIcon::Values icon, std::vector<std::wstring> buttons,
        const Message& message) {
  Question question;
  question.title = title;
  question.icon = icon;
  question.buttons = std::move(buttons);
  // Points at the caller's message, which outlives the question because the bus answers before
  // returning. The context stays null, so no writer is passed over as disabled.
  question.message = &message;
  return MessageBus::Instance().Ask(question);
}

}  // namespace

std::wstring PostAskDefaultTitle() { return L"ZOLVAN"; }

bool PostAsk2(Buttons::Values buttons, const Message& message) {
  return PostAsk2(buttons, DialogBoxIcon::Question, message);
}

bool PostAsk2(Buttons::Values buttons, DialogBoxIcon::Values icon, const Message& message) {
  return Ask(PostAskDefaultTitle(), icon, ButtonTexts(buttons), message) == kDefaultAnswer;
}

bool PostAsk2(const std::wstring& title, DialogBoxIcon::Values icon, const std::wstring& firstButton,
              const std::wstring& secondButton, const Message& message) {
  return Ask(title, icon, {firstButton, secondButton}, message) == kDefaultAnswer;
}

int PostAsk3(const std::wstring& title, DialogBoxIcon::Values icon, const std::wstring& firstButton,
             const std::wstring& secondButton, const std::wstring& thirdButton, const Message& message) {
  return Ask(title, icon, {firstButton, secondButton, thirdButton}, message);
}

}  // namespace ZMessaging
