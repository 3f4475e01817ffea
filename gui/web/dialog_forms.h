#pragma once
// The modal dialogs of the legacy window toolkit that the browser page shows
// as forms of their controls while they are open: the macro editor and its
// PT telegram dialog, the end of a macro's test run, and the choice of the
// signal windows. The dialog's own logic runs as it does for any user: the
// page shows each control's text, entries, selection and enabled state as
// the dialog set them, and what the user does on the page (a text typed, an
// entry chosen, a button pressed) reaches the dialog as that control's
// event. The layout (which controls, in which order, with which captions)
// is what the dialog's resource would draw.

#include <cstdint>
#include <string>
#include <vector>

namespace LEGACYUIBRIDGE {
struct s_vobj;
}

namespace zolvan::gui::web {

struct DialogControlLayout {
  int16_t id;
  const char* caption;       // beside the control, or on a button; a label's text when the dialog set none
  const char* group = "";    // radio buttons of one group share it
  const char* saveFile = "";  // a button that saves under a new name: the extension the page asks a name with
};

struct DialogFormLayout {
  int32_t resource;
  const char* title;  // when the dialog sets no caption of its own
  int16_t cancel;     // the control that closes the dialog without keeping anything
  std::vector<DialogControlLayout> controls;
};

// The page's layout of a dialog resource; null for one the page does not show.
const DialogFormLayout* FindDialogForm(int32_t resource);

// {"kind":"dialog","resource":R,"depth":D,"title":...,"cancel":ID,"controls":[{"id":ID,"type":"button"|"text"|
//  "list"|"label"|"check"|"multilist","caption":...,"group":...,"saveFile":...,"text":...,"enabled":B,
//  "visible":B,"checked":B,"entries":[...],"selected":[index...]}...]}
// `depth` counts the dialogs open below it (0: opened by a command).
std::string DialogFormJson(LEGACYUIBRIDGE::s_vobj* dialog, const DialogFormLayout& layout, int depth);

// What the page did on one control: "press" a button or radio button; set
// the "text" of a box; "select" (or "activate", a double click) entry
// `index` of a list; "marks" the entries of a multi-list `marks` lists.
struct DialogAction {
  int16_t control = 0;
  std::string what;
  std::string text;
  int32_t index = -1;
  std::vector<int32_t> marks;
};

// Hands the action to the dialog as the user's; the reason when the control
// is not one of the layout's, cannot take that action or is disabled
// (nothing happens then), else empty.
std::string ApplyDialogAction(LEGACYUIBRIDGE::s_vobj* dialog, const DialogFormLayout& layout,
                              const DialogAction& action);

}  // namespace zolvan::gui::web
