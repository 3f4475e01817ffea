/*
 * Opens the help file by language, with English as the fallback.
 */
#include "gui/help_file.h"

#include "services/gui_settings.h"
#include "core/message_log.h"
#include "platform/ui/headless_requests.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <string>

namespace zolvan::gui {

void show_help() {
  const std::wstring folder = ZUtils::GetExecutableDirectory();
  const std::wstring candidate = folder + L"/ZOLVAN" + ZUtils::Utf8ToWide(GuiSettings::LanguageCode()) + L".CHM";
  // The English path is taken without a look, so the test below is needed for it. The error names
  // the language's file even when both are missing.
  const std::wstring file = ZUtils::FileExists(candidate) ? candidate : folder + L"/ZOLVANENG.CHM";
  LogDebug(L"%s", file);
  if (ZUtils::FileExists(file)) {
    ZUI::ShowHelpWindow(file);
    return;
  }
  LogError(L"Help file \"%s\" not found.", candidate);
}

}  // namespace zolvan::gui
