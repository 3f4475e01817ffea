#pragma once
// Older dialog helpers, headless: the file chooser, checked number fields,
// error notes in a dialog and the text formatting the old dialogs use.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace LEGACYUIBRIDGE {
struct s_vobj;
}

namespace Graveyard {

// What the file chooser is asked.
struct FileRequest {
  std::wstring title;
  std::wstring filter;  // "Description (*.ext)|*.ext", may be empty
  int mode = 0;         // kept; the old dialogs pass 4 (open) and 12 (open, must exist)
};

// The user's answer to a file chooser: true with the chosen file's full
// name, false when the user cancelled.
using FileChooser = std::function<bool(const FileRequest& request, std::wstring& fileName)>;
// Installs `chooser` and returns the one before; without one every request
// is cancelled, which is what a headless program can answer.
FileChooser SetFileChooser(FileChooser chooser);

// Asks for a file. True with `fileName` set when one was chosen.
bool FilenameDlg(const std::wstring& title, const std::wstring& filter, int mode, std::wstring& fileName);

// Reads the text of `control` as a real from `lowest` to `highest` into
// `value`. False, with a note naming the range, when the text is not such a
// number; `value` is then unchanged.
bool REAL_okay(LEGACYUIBRIDGE::s_vobj* control, double lowest, double highest, double& value);

// The same for a whole number from `lowest` to `highest` (no sign, no
// point, no exponent).
bool CARDINAL_okay(LEGACYUIBRIDGE::s_vobj* control, uint32_t lowest, uint32_t highest, uint32_t& value);

// Presses radio button `control` of the group `first` to `last` of
// `dialog`: it becomes the only pressed one of the group.
void DrueckeRadioknopf(LEGACYUIBRIDGE::s_vobj* dialog, int control, int first, int last);

// Shows `text` (translated) as an error of `dialog`, pointing at control
// `controlId`; the dialog stays open.
void zeigeFehler(LEGACYUIBRIDGE::s_vobj* dialog, const std::wstring& text, int controlId);
// The last error shown in `dialog` and the control it pointed at (tests,
// front ends); empty when none.
std::wstring LastDialogError(LEGACYUIBRIDGE::s_vobj* dialog, int* controlId = nullptr);

// `value` with `decimals` decimals and a point.
std::string dtoa(double value, int decimals);
// `text` filled up with blanks to `width` characters (not bytes); a longer
// text stays whole.
std::string Auffuellen(const std::string& text, std::size_t width);

}  // namespace Graveyard
