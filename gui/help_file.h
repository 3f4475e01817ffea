#pragma once
// The help file: "ZOLVAN" + the user's language code + ".CHM" in the
// program's folder, else the English "ZOLVANENG.CHM" there. Headless the
// help viewer is a request of the window toolkit (ZUI::ShowHelpWindow).

namespace zolvan::gui {

// Opens the help file; a missing one is reported at error level with the
// name of the language's file.
void show_help();

}  // namespace zolvan::gui
