/*
 * Turns user-interface calls into UiRequest records, logs them in the single HeadlessUi instance
 * and takes the reply from the installed answerer. The free functions only fill in the fields for
 * their kind and pick out the part of the answer they need; window, shell and help calls drop it.
 */
#include "platform/ui/headless_requests.h"

#include <utility>

namespace ZUI {

HeadlessUi& HeadlessUi::Instance() {
  static HeadlessUi ui;
  return ui;
}

UiAnswer HeadlessUi::Request(const UiRequest& request) {
  // A long session must not grow without bound: the oldest requests go.
  if (requests_.size() >= kRequestLogSize) requests_.erase(requests_.begin());
  // Logged before the answerer runs, so a request raised from inside it lands after this one.
  requests_.push_back(request);
  return answerer_ ? answerer_(request) : UiAnswer{};
}

HeadlessUi::Answerer HeadlessUi::SetAnswerer(Answerer answerer) { return std::exchange(answerer_, std::move(answerer)); }

bool ShowDialog(const std::wstring& dialogClass) {
  UiRequest request;
  request.kind = RequestKind::Dialog;
  request.name = dialogClass;
  return HeadlessUi::Instance().Request(request).confirmed;
}

std::optional<std::wstring> ChooseFile(const std::wstring& title, const std::wstring& folder,
                                       const std::wstring& filter, int flags) {
  UiRequest request;
  request.kind = RequestKind::FileDialog;
  request.name = title;
  request.argument = folder;
  request.detail = filter;
  request.flags = flags;
  const UiAnswer answer = HeadlessUi::Instance().Request(request);
  // The file name alone decides; `confirmed` is not consulted, and an empty name means none was
  // chosen.
  if (answer.file.empty()) return std::nullopt;
  return answer.file;
}

void ShowWindow(const std::wstring& windowClass) {
  UiRequest request;
  request.kind = RequestKind::Window;
  request.name = windowClass;
  HeadlessUi::Instance().Request(request);
}

void ShellExecute(const std::wstring& verb, const std::wstring& target) {
  UiRequest request;
  request.kind = RequestKind::Shell;
  request.name = verb;
  request.argument = target;
  HeadlessUi::Instance().Request(request);
}

void ShowHelpWindow(const std::wstring& file) {
  UiRequest request;
  request.kind = RequestKind::Help;
  request.argument = file;
  HeadlessUi::Instance().Request(request);
}

}  // namespace ZUI
