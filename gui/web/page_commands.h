#pragma once
// The menu entries the browser page cannot carry out, and why. Every other
// entry acts on the page: it runs, switches, opens its list or form, or
// shows what it did and any error in the message pane. These are shown
// disabled, with the reason as their tooltip, and the page refuses them
// with that reason: a file chooser of the computer that runs the program, a
// folder or document for its desktop, a window the page has no view of.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CHauptfensterUI;
class CNetwork;

namespace zolvan::gui::web {

// Why the page cannot carry out the command `id`; empty when it can.
std::string PageUnavailableReason(int32_t id, const CNetwork* network);

// The reason for every command of the window's menus and toolbars that the
// page cannot carry out.
std::map<int32_t, std::string> PageUnavailableCommands(const CHauptfensterUI& window, const CNetwork* network);

// A command whose file dialog the page answers with a file of the folder it
// was served from, chosen by its plain name before the command is sent.
struct PageFileChooser {
  int32_t id;
  const char* title;
  const char* extension;    // of the files it takes, ".layx"
  bool save;                // a new name may be given
  const char* option = "";  // a choice the command's dialog asks besides the file ("" none)
};
const std::vector<PageFileChooser>& PageFileChoosers();
// Whether `name` is a plain name (gui/web/served_files.h) of a file one of
// the choosers, or a dialog's save button, takes.
bool IsChoosableFileName(const std::string& name);
// {"ID":{"title":...,"extension":...,"save":B,"option":...},...} and
// ["NAME"...], the plain names of the choosable files of `folder` that are
// no links, sorted.
std::string PageFileChoosersJson();
std::vector<std::string> ChoosableFiles(const std::string& folder);

}  // namespace zolvan::gui::web
