#pragma once
// What the headless window toolkit is asked to show: modal dialogs, file
// dialogs, list windows, tool windows, the help viewer and documents handed
// to the desktop shell. Nothing is drawn; each request is recorded (the
// latest kRequestLogSize of them) and answered.
//
// Without a user a dialog takes its default answer: cancelled, no file
// chosen. A caller (a test, a scripted session, a front end that shows the
// dialog) installs an answerer to answer otherwise.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ZUI {

enum class RequestKind {
  Dialog,      // a modal dialog; name: its class
  FileDialog,  // a file chooser; name: its title, argument: the folder, detail: the filter
  ListWindow,  // a list window; name: the object type, detail: "coupled" or "plain"
  Window,      // a tool window or sidebar; name: its class
  Shell,       // a document or folder for the desktop; name: the verb, argument: the target
  Help,        // the help viewer; argument: the help file
};

struct UiRequest {
  RequestKind kind = RequestKind::Dialog;
  std::wstring name;
  std::wstring argument;
  std::wstring detail;
  int flags = 0;  // the file dialog's mode flags
};

struct UiAnswer {
  bool confirmed = false;  // OK pressed
  std::wstring file;       // the chosen file of a file dialog, empty when none
};

inline constexpr std::size_t kRequestLogSize = 1024;

class HeadlessUi {
 public:
  using Answerer = std::function<UiAnswer(const UiRequest&)>;

  static HeadlessUi& Instance();

  // Records the request and returns the answerer's answer, or the default
  // one (cancelled, no file) without an answerer.
  UiAnswer Request(const UiRequest& request);
  // Installs an answerer (empty: none) and returns the one before.
  Answerer SetAnswerer(Answerer answerer);

  // The recorded requests, oldest first.
  const std::vector<UiRequest>& Requests() const { return requests_; }
  void ClearRequests() { requests_.clear(); }

 private:
  Answerer answerer_;
  std::vector<UiRequest> requests_;
};

// A modal dialog of the given class; true when it was confirmed.
bool ShowDialog(const std::wstring& dialogClass);
// A file dialog; the chosen file, or none when cancelled.
std::optional<std::wstring> ChooseFile(const std::wstring& title, const std::wstring& folder,
                                       const std::wstring& filter, int flags);
// A tool window or sidebar of the given class.
void ShowWindow(const std::wstring& windowClass);
// Hands `target` (a folder, a web page, a file) to the desktop with `verb`.
void ShellExecute(const std::wstring& verb, const std::wstring& target);
// Opens `file` in the help viewer.
void ShowHelpWindow(const std::wstring& file);

}  // namespace ZUI
