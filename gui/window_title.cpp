/*
 * Builds the title afresh on each call from the program title and the current input file, and
 * passes it to the window only when there is one.
 */
#include "gui/window_title.h"

#include "services/version_texts.h"
#include "gui/main_window.h"
#include "gui/project.h"
#include "platform/msgbus/translator.h"
#include "platform/ui/main_window_ui.h"
#include "platform/zutils/shorten_filename.h"
#include "platform/zutils/text_conversion.h"

#include <cstddef>
#include <string>

namespace zolvan::gui {
namespace {
constexpr std::size_t kTitlePathLength = 64;
}

void update_window_title() {
  std::wstring title = ZUtils::Utf8ToWide(app::GetProgramTitle());
  const std::wstring path = ZUtils::ShortenFilename(GetInputFilenameWithPath(), kTitlePathLength);
  // A path equal to the translated placeholder adds nothing, so the program title stands alone.
  if (path != Translator::GetTranslated(L"(Unbenannt)"))
    title += L" - " + Translator::GetTranslated(L"Network: ") + path;
  if (CHauptfensterUI* window = CMainWindow::MainWindowUI()) window->SetTitle(title);
}

}  // namespace zolvan::gui
