#pragma once
// The errors a command of the main window posts while it runs. A command
// that posts an error (or one more severe) has failed, and that message says
// why: the client that chose it (the automation's MenuCommand, the browser
// page) answers failed with the reason instead of done.
//
// A scope collects from its construction to its destruction. Scopes nest: a
// command chosen while another runs (Stop during a run, a key) collects its
// own messages, and the outer command sees none of them. Messages posted by
// worker threads of a run go to the innermost scope open at that moment.

#include <string>

namespace zolvan::gui {

class CommandErrorScope {
 public:
  CommandErrorScope();
  ~CommandErrorScope();
  CommandErrorScope(const CommandErrorScope&) = delete;
  CommandErrorScope& operator=(const CommandErrorScope&) = delete;

  // Why the command failed: the first message that ends a run (exception or
  // critical) if there was one, else the first error; UTF-8 in the user's
  // language. Empty when the command posted no error.
  std::string Reason() const;

 private:
  std::size_t depth_;
};

// A command that posted no error but did not do its job (no file chosen,
// nothing to open, a function this program lacks) says why: the client that
// chose it answers failed with `reason` (UTF-8). An error the command posted
// stays the reason. Outside any scope nothing happens.
void ReportCommandNotDone(const std::string& reason);

}  // namespace zolvan::gui
