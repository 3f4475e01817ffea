#pragma once
// The legacy window toolkit, headless: windows, dialogs and their controls
// exist as objects with titles, enabled states, list entries and selections,
// and every window hands its events to one handler function. Nothing is
// drawn; a test or a front end reads the objects and sends the events a
// user's clicks would send.
//
// A modal dialog (dlg_create_res) is built from a registered resource (its
// controls), gets the creation event, and is then handed to the modal
// driver, if one is installed, which plays the user: it sets control texts,
// selects list entries and sends control events. When the driver returns
// (or without one) a dialog that is still open is asked to close and then
// destroyed, as when the user closes its window; dlg_create_res returns
// after the destruction. Nested dialogs (a dialog opened by a control event
// of another) call the driver again, with their own resource id.
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LEGACYUIBRIDGE {

class CLegacyUiBridge;

// Event kinds.
inline constexpr int32_t kEventCreated = 0;
inline constexpr int32_t kEventDestroy = 1;
inline constexpr int32_t kEventCloseRequested = 5;
inline constexpr int32_t kEventKeyPressed = 14;
inline constexpr int32_t kEventCharacter = 16;
inline constexpr int32_t kEventMenuCommand = 19;
inline constexpr int32_t kEventMenuOpens = 20;
inline constexpr int32_t kEventControl = 22;
inline constexpr int32_t kEventTimer = 23;
inline constexpr int32_t kEventDestroyed = 24;
inline constexpr int32_t kEventUser = 26;
inline constexpr int32_t kEventLateInit = 28;

// Window types.
inline constexpr int32_t kWindowTypeDialog = 10;

// What a control event carries: the control and, for a list, whether the
// entry was activated (double click, Enter) rather than only selected.
struct s_ctlinfo {
  int16_t id = 0;
  bool activated = false;
};

// One event; the fields of its kind are set, the others stay 0.
struct s_event {
  int32_t type = 0;
  int32_t keyCode = 0;           // 14
  uint8_t modifiers[3] = {};     // 14: shift, control, alt
  int32_t characterCode = 0;     // 16
  int32_t commandId = 0;         // 19; 20 the menu id
  uint8_t commandFlags[2] = {};  // 19
  s_ctlinfo control;             // 22
  int32_t timerId = 0;           // 23
  int32_t userId = 0;            // 26
};

// The kinds of controls a dialog resource holds.
// A check control is also a radio button; a multi-list lets several entries
// be selected at once.
enum class ControlKind { Button, Text, List, Label, Check, MultiList };

struct ControlTemplate {
  int16_t id = 0;
  ControlKind kind = ControlKind::Text;
};

// A window, dialog or control.
struct s_vobj;

// A window's handler: 0 when it did not consume the event, 1 when it did.
using EventHandler = long (*)(s_vobj* window, s_event* event);

// Makes `resourceId` a dialog resource with these controls (replacing an
// earlier registration).
void RegisterDialogResource(int32_t resourceId, std::vector<ControlTemplate> controls);

// The user's part in modal dialogs, headless.
using ModalDialogDriver = std::function<void(s_vobj* dialog, int32_t resourceId)>;
// Installs `driver` and returns the one before; an empty driver closes every
// dialog right after its creation.
ModalDialogDriver SetModalDialogDriver(ModalDialogDriver driver);

class CLegacyUiBridge {
 public:
  explicit CLegacyUiBridge(EventHandler handler) : handler_(handler) {}
  virtual ~CLegacyUiBridge() = default;
  CLegacyUiBridge(const CLegacyUiBridge&) = delete;
  CLegacyUiBridge& operator=(const CLegacyUiBridge&) = delete;

  // Shows this object's dialog from resource `resourceId` modally and
  // returns when it is destroyed. `windowType` is kept; `parent` and
  // `applicationData` (vobj_get_data) may be null.
  void dlg_create_res(int32_t windowType, int32_t resourceId, s_vobj* parent, void* applicationData);

  // Makes a top-level window (the main window) that hands its events to
  // `handler`; nothing is delivered yet. The toolkit keeps the object until
  // it is destroyed (vobj_destroy) and a later window is made.
  static s_vobj* win_create(int32_t windowType, EventHandler handler, void* applicationData);

  // The dialog window while dlg_create_res runs, else null.
  s_vobj* Window() const { return window_; }

  // Operations on windows and controls; every one accepts null and then
  // does nothing (or answers empty).
  static s_vobj* win_get_ctl(s_vobj* window, int32_t controlId);
  static void vobj_set_title(s_vobj* object, const char* text, int32_t length = -1);  // UTF-8
  static void vobj_set_title(s_vobj* object, const wchar_t* text, int32_t length = -1);
  static std::string vobj_get_title(s_vobj* object);  // UTF-8
  // Copies at most size - 1 bytes and a terminating zero; returns the bytes copied.
  static std::size_t vobj_get_title(s_vobj* object, char* buffer, std::size_t size);
  static void vobj_set_win_title(s_vobj* window, const std::wstring& caption);
  static std::wstring vobj_get_win_title(s_vobj* window);
  static void vobj_set_enabled(s_vobj* object, bool enabled);
  static bool vobj_is_enabled(s_vobj* object);
  static void vobj_set_visible(s_vobj* object, bool visible);
  // The pressed state of a check control or radio button.
  static void ctl_set_check(s_vobj* control, bool checked);
  static bool ctl_get_check(s_vobj* control);
  static bool vobj_is_visible(s_vobj* object);
  // Destroys a window: the destroy event goes to its handler; a modal
  // dialog's run ends.
  static void vobj_destroy(s_vobj* object);
  static bool vobj_is_destroyed(s_vobj* object);
  static void vobj_focus_async(s_vobj* window);
  static s_vobj* focused_window();
  static void* vobj_get_windowhandle(s_vobj* object);
  static void* vobj_get_data(s_vobj* object);
  static int32_t vobj_get_id(s_vobj* object);  // a control's id, 0 for windows
  // A control's kind (Text for null and for windows).
  static ControlKind vobj_get_kind(s_vobj* object);
  static int32_t vobj_get_resource(s_vobj* window);

  // Delivers the events queued for later (focus requests).
  static void app_process_pending_events();
  // Hands `event` to the window's handler at once; its result.
  static long win_dispatch_event(s_vobj* window, s_event* event);

  // Lists.
  static void list_suspend(s_vobj* list);
  static void list_resume(s_vobj* list);
  static void list_clear(s_vobj* list);
  // Adds `text` at `position`: 0 the front, -1 (or past the end) the end.
  static void list_add(s_vobj* list, int32_t position, const char* text);
  static void list_set_sel(s_vobj* list, int32_t index, bool selected);
  // The selected index, -1 when none; of a multi-list the first selected.
  static int32_t list_get_sel_index(s_vobj* list);
  // Whether entry `index` is selected, and how many are.
  static bool list_is_sel(s_vobj* list, int32_t index);
  static int32_t list_count_sel(s_vobj* list);
  static int32_t list_count_all(s_vobj* list);
  static std::string list_get_entry(s_vobj* list, int32_t index);

  // The busy cursor of a window until its next event; the previous state (0 or 1).
  static short scr_set_busy_cursor(s_vobj* window);
  static bool scr_is_busy(s_vobj* window);
  static void dwin_update(s_vobj* window, bool now);
  static void ShowHelpWindow(s_vobj* window, const std::wstring& topic);

  // What a user does, for drivers: presses a control (event 22) or selects
  // list entry `index` of list `controlId`, activating it when asked.
  static long PressControl(s_vobj* window, int32_t controlId);
  static long SelectListEntry(s_vobj* window, int32_t controlId, int32_t index, bool activate);

 private:
  EventHandler handler_;
  s_vobj* window_ = nullptr;
};

// The main window's toolkit object, when there is one (null headless).
void SetMainWindowObject(s_vobj* window);
s_vobj* MainWindowObject();

}  // namespace LEGACYUIBRIDGE

// The busy cursor of the main window; its previous state, 0 without a main window.
short set_busy_cursor();
