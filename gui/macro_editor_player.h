#pragma once
// The macro editor (Test, Edit Macro) played as its user: the macro file
// is chosen in its file dialog, then the comment and duration are typed,
// requests inserted after the others (the end line, controller, detector
// or PT calling point, kind and times chosen in the editor's lists, radio
// buttons and boxes, Insert pressed; a PT request's telegram in the
// telegram dialog) and deleted (the row chosen, Delete pressed), and the
// editor closed with Save, Save As or Close, in the order given. The editor refuses what it refuses for
// any user (an overlapping request, a time out of range, a duration below
// 1 s), and the play stops there, closing the editor without saving.

#include "signalcontrol/detector_macro_file.h"

#include <optional>
#include <string>
#include <vector>

namespace zolvan::gui {

struct MacroEditorAction {
  enum class Kind { Comment, Duration, Insert, Delete, Save, SaveAs };
  Kind kind = Kind::Comment;
  std::string text;  // the comment, the duration, the file of SaveAs
  signalcontrol::MakroAnf request;  // Insert: controller, detector (or calling point), kind and times
  bool telegram = false;  // Insert of a PT request: `request.telegram` is typed into the telegram dialog
  std::size_t row = 0;    // Delete: the row, from 1
};

struct MacroEditorOutcome {
  bool done = false;              // every action was taken
  std::string reason;             // why not, when not
  std::vector<std::string> rows;  // the editor's request rows at the end, as it shows them
};

// Opens the editor on the macro file `file` and plays `actions`. Refused
// before anything is opened when a run or test run is active, the network
// has no detector, or the file does not exist or cannot be read.
MacroEditorOutcome PlayMacroEditor(const std::wstring& file, const std::vector<MacroEditorAction>& actions);

}  // namespace zolvan::gui
