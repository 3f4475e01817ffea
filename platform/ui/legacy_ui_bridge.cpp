/*
 * Keeps windows, dialogs and controls as plain s_vobj records and routes events to their handler
 * functions. A modal dialog is built from a registered resource, receives its creation event, is
 * played by the driver and is then closed, destroyed and freed before dlg_create_res returns; a
 * top-level window stays in a list until a later win_create. Destroying only sets a flag, sends
 * the destroy event and drops focus references, so the memory outlives the event. Registered
 * resources, the driver, the focus queue and the main window are process-wide statics without
 * locking, which ties them to one thread.
 */
#include "platform/ui/legacy_ui_bridge.h"

#include "platform/ui/timer_ui.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace LEGACYUIBRIDGE {

// Serves for windows and controls alike. A window owns its controls through `controls`, whose
// unique_ptrs keep addresses steady, while `parent` is a plain back pointer. Controls built from a
// resource get no handler of their own; their events go to the window.
struct s_vobj {
  int32_t windowType = 0;
  int32_t resourceId = 0;
  int32_t id = 0;  // of a control
  ControlKind kind = ControlKind::Text;
  EventHandler handler = nullptr;
  s_vobj* parent = nullptr;
  void* data = nullptr;
  std::string title;      // UTF-8
  std::wstring caption;   // of a window
  bool enabled = true;
  bool visible = true;
  // Set once and never cleared; win_dispatch_event refuses a flagged object, which stays readable
  // until its owner frees it.
  bool destroyed = false;
  bool busy = false;
  bool checked = false;
  std::vector<std::string> entries;  // of a list
  // Index into `entries`, -1 for none; in a multi-list it mirrors the first true element of
  // `marks`.
  int32_t selection = -1;
  std::vector<bool> marks;  // of a multi-list, one per entry
  int32_t suspended = 0;
  std::map<int32_t, std::unique_ptr<s_vobj>> controls;
};

namespace {

std::map<int32_t, std::vector<ControlTemplate>>& resources() {
  static std::map<int32_t, std::vector<ControlTemplate>> r;
  return r;
}

ModalDialogDriver& driver() {
  static ModalDialogDriver d;
  return d;
}

std::deque<s_vobj*>& pendingFocus() {
  static std::deque<s_vobj*> q;
  return q;
}

s_vobj*& focused() {
  static s_vobj* f = nullptr;
  return f;
}

s_vobj*& mainWindow() {
  static s_vobj* w = nullptr;
  return w;
}

std::string cut(std::string text, int32_t length) {
  if (length >= 0 && static_cast<std::size_t>(length) < text.size()) text.resize(static_cast<std::size_t>(length));
  return text;
}

// Removes every bare pointer the focus state holds to `window`; left in the queue, it would be
// dereferenced by app_process_pending_events after the window is freed.
void forget(s_vobj* window) {
  auto& queue = pendingFocus();
  queue.erase(std::remove(queue.begin(), queue.end(), window), queue.end());
  if (focused() == window) focused() = nullptr;
}

}  // namespace

void RegisterDialogResource(int32_t resourceId, std::vector<ControlTemplate> controls) {
  resources()[resourceId] = std::move(controls);
}

ModalDialogDriver SetModalDialogDriver(ModalDialogDriver d) { return std::exchange(driver(), std::move(d)); }

void CLegacyUiBridge::dlg_create_res(int32_t windowType, int32_t resourceId, s_vobj* parent, void* applicationData) {
  auto window = std::make_unique<s_vobj>();
  window->windowType = windowType;
  window->resourceId = resourceId;
  window->handler = handler_;
  window->parent = parent;
  window->data = applicationData;
  if (const auto found = resources().find(resourceId); found != resources().end()) {
    for (const ControlTemplate& control : found->second) {
      auto object = std::make_unique<s_vobj>();
      object->id = control.id;
      object->kind = control.kind;
      object->parent = window.get();
      window->controls[control.id] = std::move(object);
    }
  }
  // Saved so that a dialog opened through the same object while this one runs gives Window() back
  // its outer dialog at the end.
  s_vobj* const previous = window_;
  window_ = window.get();
  s_event created;
  created.type = kEventCreated;
  win_dispatch_event(window.get(), &created);
  // Copied: a driver may install another driver for a nested dialog.
  if (ModalDialogDriver play = driver(); play && !window->destroyed) play(window.get(), resourceId);
  // The handler or driver may already have destroyed the dialog. If not, the handler sees the
  // close request first; should it destroy the window there, vobj_destroy below returns early and
  // no second destroy event is sent.
  if (!window->destroyed) {
    s_event close;
    close.type = kEventCloseRequested;
    win_dispatch_event(window.get(), &close);
    vobj_destroy(window.get());
  }
  // Focus may have been requested again after the destroy event, and the record is freed on
  // return, so its pointers are cleared once more.
  forget(window.get());
  window_ = previous;
}

s_vobj* CLegacyUiBridge::win_create(int32_t windowType, EventHandler handler, void* applicationData) {
  static std::vector<std::unique_ptr<s_vobj>> windows;
  // Destroyed windows go now: nobody may hold them after their destroy event.
  std::erase_if(windows, [](const std::unique_ptr<s_vobj>& w) { return w->destroyed; });
  auto window = std::make_unique<s_vobj>();
  window->windowType = windowType;
  window->handler = handler;
  window->data = applicationData;
  // The list holds unique_ptrs, so growing it moves only the pointers and the s_vobj addresses
  // handed out stay valid.
  windows.push_back(std::move(window));
  return windows.back().get();
}

s_vobj* CLegacyUiBridge::win_get_ctl(s_vobj* window, int32_t controlId) {
  if (!window) return nullptr;
  const auto found = window->controls.find(controlId);
  return found == window->controls.end() ? nullptr : found->second.get();
}

void CLegacyUiBridge::vobj_set_title(s_vobj* object, const char* text, int32_t length) {
  if (object) object->title = cut(text ? std::string(text) : std::string(), length);
}

void CLegacyUiBridge::vobj_set_title(s_vobj* object, const wchar_t* text, int32_t length) {
  if (!object) return;
  std::wstring wide = text ? std::wstring(text) : std::wstring();
  // Here `length` counts wide characters, cut before conversion; the char version counts UTF-8
  // bytes.
  if (length >= 0 && static_cast<std::size_t>(length) < wide.size()) wide.resize(static_cast<std::size_t>(length));
  object->title = ZUtils::WideToUtf8(wide);
}

std::string CLegacyUiBridge::vobj_get_title(s_vobj* object) { return object ? object->title : std::string(); }

std::size_t CLegacyUiBridge::vobj_get_title(s_vobj* object, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  const std::string text = vobj_get_title(object);
  // One byte is kept for the terminating zero: "abcdef" with size 4 copies "abc" and returns 3.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

void CLegacyUiBridge::vobj_set_win_title(s_vobj* window, const std::wstring& caption) {
  if (window) window->caption = caption;
}

std::wstring CLegacyUiBridge::vobj_get_win_title(s_vobj* window) { return window ? window->caption : std::wstring(); }

void CLegacyUiBridge::vobj_set_enabled(s_vobj* object, bool enabled) {
  if (object) object->enabled = enabled;
}

bool CLegacyUiBridge::vobj_is_enabled(s_vobj* object) { return object && object->enabled; }

void CLegacyUiBridge::vobj_set_visible(s_vobj* object, bool visible) {
  if (object) object->visible = visible;
}

bool CLegacyUiBridge::vobj_is_visible(s_vobj* object) { return object && object->visible; }

void CLegacyUiBridge::ctl_set_check(s_vobj* control, bool checked) {
  if (control) control->checked = checked;
}

bool CLegacyUiBridge::ctl_get_check(s_vobj* control) { return control && control->checked; }

void CLegacyUiBridge::vobj_destroy(s_vobj* object) {
  if (!object || object->destroyed) return;
  // Set before the handler runs, so a handler that destroys the same object again returns at the
  // check above. The handler is called directly because win_dispatch_event refuses destroyed
  // windows.
  object->destroyed = true;
  s_event destroy;
  destroy.type = kEventDestroy;
  if (object->handler) object->handler(object, &destroy);
  forget(object);
}

bool CLegacyUiBridge::vobj_is_destroyed(s_vobj* object) { return !object || object->destroyed; }

void CLegacyUiBridge::vobj_focus_async(s_vobj* window) {
  if (window) pendingFocus().push_back(window);
}

s_vobj* CLegacyUiBridge::focused_window() { return focused(); }

void* CLegacyUiBridge::vobj_get_windowhandle(s_vobj* object) { return object; }
void* CLegacyUiBridge::vobj_get_data(s_vobj* object) { return object ? object->data : nullptr; }
int32_t CLegacyUiBridge::vobj_get_id(s_vobj* object) { return object ? object->id : 0; }
ControlKind CLegacyUiBridge::vobj_get_kind(s_vobj* object) { return object ? object->kind : ControlKind::Text; }
int32_t CLegacyUiBridge::vobj_get_resource(s_vobj* window) { return window ? window->resourceId : 0; }

void CLegacyUiBridge::app_process_pending_events() {
  auto& queue = pendingFocus();
  while (!queue.empty()) {
    s_vobj* window = queue.front();
    queue.pop_front();
    // Requests are served in order, so the last live window queued ends up focused; destroyed ones
    // are passed over.
    if (!window->destroyed) focused() = window;
  }
  CZTimerUI::DeliverDueTimers();
}

long CLegacyUiBridge::win_dispatch_event(s_vobj* window, s_event* event) {
  if (!window || !event || window->destroyed || !window->handler) return 0;
  // Cleared before the handler, which may set it again; the busy state then lasts until the next
  // event.
  window->busy = false;
  return window->handler(window, event);
}

void CLegacyUiBridge::list_suspend(s_vobj* list) {
  if (list) ++list->suspended;
}

void CLegacyUiBridge::list_resume(s_vobj* list) {
  // Suspends may nest; a surplus resume is ignored so the count stays at zero or above.
  if (list && list->suspended > 0) --list->suspended;
}

void CLegacyUiBridge::list_clear(s_vobj* list) {
  if (!list) return;
  list->entries.clear();
  list->marks.clear();
  list->selection = -1;
}

void CLegacyUiBridge::list_add(s_vobj* list, int32_t position, const char* text) {
  if (!list) return;
  const std::string entry = text ? std::string(text) : std::string();
  if (position < 0 || static_cast<std::size_t>(position) >= list->entries.size()) {
    list->entries.push_back(entry);
    list->marks.push_back(false);
    return;
  }
  list->entries.insert(list->entries.begin() + position, entry);
  list->marks.insert(list->marks.begin() + position, false);
  // Keeps the selection on the same entry: with 2 selected, an insert at 1 moves it to 3. The -1
  // of no selection is below any valid position and stays.
  if (list->selection >= position) ++list->selection;
}

void CLegacyUiBridge::list_set_sel(s_vobj* list, int32_t index, bool selected) {
  if (!list) return;
  if (list->kind == ControlKind::MultiList) {
    if (index < 0 || static_cast<std::size_t>(index) >= list->marks.size()) return;
    list->marks[static_cast<std::size_t>(index)] = selected;
    const auto first = std::find(list->marks.begin(), list->marks.end(), true);
    // Marks of {false, true, false, true} give 1; clearing entry 1 then gives 3, and clearing both
    // gives -1.
    list->selection = first == list->marks.end() ? -1 : static_cast<int32_t>(first - list->marks.begin());
    return;
  }
  if (!selected) {
    if (list->selection == index) list->selection = -1;
    return;
  }
  if (index >= 0 && static_cast<std::size_t>(index) < list->entries.size()) list->selection = index;
}

int32_t CLegacyUiBridge::list_get_sel_index(s_vobj* list) { return list ? list->selection : -1; }

bool CLegacyUiBridge::list_is_sel(s_vobj* list, int32_t index) {
  // Negative indexes leave here, or -1 would match a list with nothing selected.
  if (!list || index < 0) return false;
  if (list->kind != ControlKind::MultiList) return list->selection == index;
  return static_cast<std::size_t>(index) < list->marks.size() && list->marks[static_cast<std::size_t>(index)];
}

int32_t CLegacyUiBridge::list_count_sel(s_vobj* list) {
  if (!list) return 0;
  if (list->kind != ControlKind::MultiList) return list->selection >= 0 ? 1 : 0;
  return static_cast<int32_t>(std::count(list->marks.begin(), list->marks.end(), true));
}
int32_t CLegacyUiBridge::list_count_all(s_vobj* list) {
  return list ? static_cast<int32_t>(list->entries.size()) : 0;
}

std::string CLegacyUiBridge::list_get_entry(s_vobj* list, int32_t index) {
  if (!list || index < 0 || static_cast<std::size_t>(index) >= list->entries.size()) return {};
  return list->entries[static_cast<std::size_t>(index)];
}

short CLegacyUiBridge::scr_set_busy_cursor(s_vobj* window) {
  if (!window) return 0;
  const short previous = window->busy ? 1 : 0;
  window->busy = true;
  return previous;
}

bool CLegacyUiBridge::scr_is_busy(s_vobj* window) { return window && window->busy; }

void CLegacyUiBridge::dwin_update(s_vobj*, bool) {}
void CLegacyUiBridge::ShowHelpWindow(s_vobj*, const std::wstring&) {}

long CLegacyUiBridge::PressControl(s_vobj* window, int32_t controlId) {
  s_event event;
  event.type = kEventControl;
  event.control.id = static_cast<int16_t>(controlId);
  return win_dispatch_event(window, &event);
}

long CLegacyUiBridge::SelectListEntry(s_vobj* window, int32_t controlId, int32_t index, bool activate) {
  // Selected before the event goes out, so the handler reads the new selection; an index out of
  // range leaves the selection alone but the event is still sent.
  list_set_sel(win_get_ctl(window, controlId), index, true);
  s_event event;
  event.type = kEventControl;
  event.control.id = static_cast<int16_t>(controlId);
  event.control.activated = activate;
  return win_dispatch_event(window, &event);
}

// Keeps a bare pointer; ownership stays where the window was made.
void SetMainWindowObject(s_vobj* window) { mainWindow() = window; }
s_vobj* MainWindowObject() { return mainWindow(); }

}  // namespace LEGACYUIBRIDGE

short set_busy_cursor() {
  return LEGACYUIBRIDGE::CLegacyUiBridge::scr_set_busy_cursor(LEGACYUIBRIDGE::MainWindowObject());
}
