#pragma once
// The about box (Help, About): the program's name and full version, the
// maker's address and web link as the installation's settings hold them,
// and a credits text that a button switches to the development team and the
// scientific advisers. A modal dialog of the window toolkit.

#include "platform/ui/legacy_ui_bridge.h"

#include <string>

namespace zolvan::gui {

// The dialog resource and its controls.
inline constexpr int32_t kAboutResource = 101;
inline constexpr int32_t kAboutClose = 1;
inline constexpr int32_t kAboutClose2 = 2;
inline constexpr int32_t kAboutCredits = 3;
inline constexpr int32_t kAboutProgramLine = 4;
inline constexpr int32_t kAboutAddressLine = 5;
inline constexpr int32_t kAboutCreditText1 = 9;
inline constexpr int32_t kAboutCreditText2 = 10;
inline constexpr int32_t kAboutWebLink = 21;

// The machine-wide settings key whose values the box shows: Company,
// Street, City, Country and Web.
inline constexpr const char* kAboutSettingsKey = "Software\\NTQ_Orvane\\ZOLVAN\\About";

class CAboutUI : public LEGACYUIBRIDGE::CLegacyUiBridge {
 public:
  explicit CAboutUI(LEGACYUIBRIDGE::EventHandler handler) : CLegacyUiBridge(handler) {}
  // Makes the text of control 21 the box's link.
  void set_www_link(const std::string& link) { link_ = link; }
  const std::string& GetWwwLink() const { return link_; }

 private:
  std::string link_;
};

// Opens the about box and returns when it is closed.
void about_ini();
// The about box's event handler.
long about_dlg_eh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event);
// The open box, null while none is open (for the modal driver and tests).
CAboutUI* GetOpenAboutBox();

}  // namespace zolvan::gui
