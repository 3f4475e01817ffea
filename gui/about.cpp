/*
 * Shows the about box and fills it with the program name and version, credits, and an address and
 * web link read from the settings file. about_ini creates the box and runs its dialog, whose
 * events go to about_dlg_eh; the creation event fills the labels and the buttons close the box or
 * switch the credits. A static pointer gives the handler and other callers access to the box and
 * is set only while the dialog call runs.
 */
#include "gui/about.h"

#include "services/version_texts.h"
#include "gui/caught_exception.h"
#include "core/exceptions.h"
#include "core/message.h"
#include "platform/msgbus/translator.h"
#include "platform/os/settings_file.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <exception>
#include <memory>
#include <optional>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::ControlKind;

constexpr const char* kModule = "about";
// Counted in bytes of the joined address, separators included.
constexpr std::size_t kMaxAddressLength = 1000;

// What the program is built on, credited in the box.
constexpr const char* kComponentCredits =
    "Built with Boost, oneTBB, SQLite and libxml2; the views' bitmaps are decoded by the program itself.";
constexpr const char* kDevelopmentTeam = "the ZOLVAN developers";
constexpr const char* kScientificAdvisers = "the traffic engineers and researchers who work with ZOLVAN";

// Returned by reference so that about_ini can set and clear it. The pointer does not own the box.
CAboutUI*& openBox() {
  static CAboutUI* box = nullptr;
  return box;
}

void registerResource() {
  LEGACYUIBRIDGE::RegisterDialogResource(
      kAboutResource, {{kAboutClose, ControlKind::Button}, {kAboutClose2, ControlKind::Button},
                       {kAboutCredits, ControlKind::Button}, {kAboutProgramLine, ControlKind::Label},
                       {kAboutAddressLine, ControlKind::Label}, {kAboutCreditText1, ControlKind::Label},
                       {kAboutCreditText2, ControlKind::Label}, {kAboutWebLink, ControlKind::Label}});
}

void setText(LEGACYUIBRIDGE::s_vobj* window, int32_t control, const std::wstring& text) {
  CLegacyUiBridge::vobj_set_title(CLegacyUiBridge::win_get_ctl(window, control), text.c_str());
}

// Leaves the labels as they are when the settings cannot be loaded or have no such key.
void fillAddress(LEGACYUIBRIDGE::s_vobj* window) {
  ZOs::SettingsFile settings;
  if (!settings.Load() || !settings.HasKey(kAboutSettingsKey)) return;
  // An empty entry counts as missing, so no stray separator appears for it.
  auto value = [&](const char* name) -> std::optional<std::string> {
    std::optional<std::string> v = settings.Get(kAboutSettingsKey, name);
    return v && !v->empty() ? v : std::nullopt;
  };
  // The address shows only when the country can be read; then with every
  // part that can.
  if (const std::optional<std::string> country = value("Country")) {
    std::string address;
    // Missing parts are skipped: with street and city but no company the text reads "street, city,
    // country".
    for (const char* name : {"Company", "Street", "City"})
      if (const std::optional<std::string> part = value(name)) address += *part + ", ";
    address += *country;
    if (address.size() > kMaxAddressLength) address.resize(kMaxAddressLength);
    CLegacyUiBridge::vobj_set_title(CLegacyUiBridge::win_get_ctl(window, kAboutAddressLine), address.c_str());
  }
  // Independent of the address: the web link is shown even if the country is missing.
  if (const std::optional<std::string> web = value("Web"))
    CLegacyUiBridge::vobj_set_title(CLegacyUiBridge::win_get_ctl(window, kAboutWebLink), web->c_str());
}

void created(LEGACYUIBRIDGE::s_vobj* window) {
  const ZMessaging::Message2<std::wstring, std::wstring> program(
      false, L"%s %s", Translator::GetTranslated(ZUtils::Utf8ToWide(app::GetProgramName())),
      ZUtils::Utf8ToWide(app::FormatVersionText()));
  setText(window, kAboutProgramLine, program.Get());
  setText(window, kAboutCreditText1, ZUtils::Utf8ToWide(kComponentCredits));
  fillAddress(window);
  // The link is read back from the label, so the box gets the text actually shown. This must
  // follow fillAddress, which may replace that text.
  if (CAboutUI* box = openBox())
    box->set_www_link(CLegacyUiBridge::vobj_get_title(CLegacyUiBridge::win_get_ctl(window, kAboutWebLink)));
}

// Takes over the label that held the component credits and fills the second one, so the components
// are no longer shown afterwards.
void showTeam(LEGACYUIBRIDGE::s_vobj* window) {
  setText(window, kAboutCreditText1, L" ");
  setText(window, kAboutCreditText2, L" ");
  setText(window, kAboutCreditText1,
          Translator::GetTranslated(std::wstring(L"Entwicklungsteam: ")) + ZUtils::Utf8ToWide(kDevelopmentTeam));
  setText(window, kAboutCreditText2, Translator::GetTranslated(std::wstring(L"Wissenschaftliche Berater: ")) +
                                         ZUtils::Utf8ToWide(kScientificAdvisers));
}

}  // namespace

CAboutUI* GetOpenAboutBox() { return openBox(); }

// The local unique_ptr owns the box, so it lives no longer than the try block. The shared pointer
// is set before the dialog is created, because the creation event already uses it.
void about_ini() {
  try {
    registerResource();
    auto box = std::make_unique<CAboutUI>(&about_dlg_eh);
    openBox() = box.get();
    box->dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kAboutResource, nullptr, nullptr);
    openBox() = nullptr;
  } catch (...) {
    // By now the box has been destroyed, so the pointer must be cleared or GetOpenAboutBox would
    // hand out a dead object.
    openBox() = nullptr;
    ReportCaughtException(kModule, __LINE__, "void about_ini(void)");
  }
}

// Exceptions are reported here and do not travel into the window code that called the handler. The
// result is 0 in all cases, also without an event.
long about_dlg_eh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event) {
  constexpr const char* kSignature = "long dlg_eh(void *, LEGACYUIBRIDGE::s_event *)";
  try {
    if (!event) return 0;
    if (event->type == LEGACYUIBRIDGE::kEventCreated) {
      created(window);
    } else if (event->type == LEGACYUIBRIDGE::kEventControl) {
      const int32_t control = event->control.id;
      if (control == kAboutClose || control == kAboutClose2) CLegacyUiBridge::vobj_destroy(window);
      if (control == kAboutCredits) showTeam(window);
    }
  } catch (...) {
    ReportCaughtException(kModule, __LINE__, kSignature);
  }
  return 0;
}

}  // namespace zolvan::gui
