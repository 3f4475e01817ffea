/*
 * Decides whether the current network may be left, and carries out saving, resetting, creating and
 * loading. Exits, imports, recent files and simulation starts go through frag_den_dau, whose
 * result says whether the caller may go on; saving itself runs through save_network. Loading hands
 * the file to the application layer and falls back to new_project when the old network is already
 * lost. The functions share the global network, the input prefix and the process's working
 * directory, which together form the name a later save uses, so a step that fails must put them
 * back.
 */
#include "gui/project.h"

#include "app/file_tasks.h"
#include "services/gui_settings.h"
#include "app/gui_view_settings.h"
#include "services/runtime_warnings.h"
#include "app/status_line.h"
#include "services/version_texts.h"
#include "core/message.h"
#include "core/message_log.h"
#include "gui/command_states.h"
#include "gui/main_window.h"
#include "gui/recent_files_menu.h"
#include "gui/test_bench_commands.h"
#include "gui/toolbar_engine.h"
#include "gui/window_title.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/render_engine.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/shorten_filename.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "signalcontrol/controller_start.h"

#include <tbb/info.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace zolvan::gui {
namespace {

// The longest path a question or a menu label shows.
constexpr std::size_t kQuestionPathLength = 30;
constexpr int kStatusFieldRunSpeed = 2;
constexpr int kStatusFieldActivity = 3;
constexpr int kStatusAlignLeft = 0;
constexpr const wchar_t* kNetworkExtension = L".inpx";
constexpr const wchar_t* kSaveTitle = L"Datei speichern unter";
// Answers of the three-way question.
constexpr int kAnswerYes = 0;
// Any answer other than these two falls into the default branch of frag_den_dau and counts as
// Cancel.
constexpr int kAnswerNo = 1;

std::wstring inputPrefix() { return ZUtils::FileNameToWide(app::GetInputPrefix()); }
std::wstring shortenedInputFile() { return ZUtils::ShortenFilename(GetInputFilenameWithPath(), kQuestionPathLength); }

// The three-way save question; 0 Yes, 1 No, 2 Cancel.
int askSaveChanges() {
  const std::wstring prefix = inputPrefix();
  const std::wstring yes = Translator::GetTranslated(L"Yes");
  const std::wstring no = Translator::GetTranslated(L"No");
  const std::wstring cancel = Translator::GetTranslated(L"Cancel");
  // Without a prefix there is no path to quote, so this question names no file.
  if (prefix.empty()) {
    const ZMessaging::Message0 question(true, L"Die aktuelle Datei wurde geändert.\n\nMöchten Sie die Änderungen speichern?");
    return ZMessaging::PostAsk3(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Question, yes, no,
                                cancel, question);
  }
  const ZMessaging::Message1<std::wstring> question(
      true, L"%s\nwurde geändert.\n\nMöchten Sie die Änderungen speichern?", shortenedInputFile());
  return ZMessaging::PostAsk3(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Question, yes, no, cancel,
                              question);
}

// The layout file beside the network, never the user's default layout.
void writeLayoutBesideNetwork() { app::WriteLayoutFile(L"", false, true); }

// The seconds of a steady clock, for the load time.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::wstring GetInputFilenameWithPath() {
  const std::wstring prefix = inputPrefix();
  if (prefix.empty()) return Translator::GetTranslated(L"(Unbenannt)");
  std::wstring folder = ZUtils::GetWorkingDirectory();
  // The separator is added only when needed: folder "/data/net" and prefix "town" give
  // "/data/net/town.inpx", and so does "/data/net/".
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return folder + prefix + kNetworkExtension;
}

bool frag_den_dau(bool writeLayout, bool requireSaved) {
  bool result = true;
  bool saveLayout = GuiSettings::IsLayoutSaveOnNetworkDiscardActive();
  // These cases go on at once with true, so neither a question nor the layout write below happens.
  if (run::AutomationRunFlag() || run::RunIndex() != 0 || !GuiSettings::IsUserInteractionAllowed()) return true;
  const CNetwork* network = GetGlobalNetwork();
  bool ask = network && network->IsChanged();
  // An unnamed network is asked about even when unchanged if the caller needs a saved one.
  if (!ask) ask = requireSaved && inputPrefix().empty();
  if (ask) {
    switch (askSaveChanges()) {
      case kAnswerYes:
        // An empty prefix makes save_network open its file dialog; cancelling there returns false
        // and stops the caller just as Cancel does here.
        result = save_network(inputPrefix());
        saveLayout = false;
        break;
      case kAnswerNo:
        break;
      default:
        result = false;
        saveLayout = false;
        break;
    }
    if (!result) return false;
  }
  network = GetGlobalNetwork();
  // This catches a network that has a prefix and no changes but no last file name. Because `!ask`
  // is part of the test, a user who answered No above is not asked a second time, and the caller
  // goes on with the unsaved changes.
  if (!ask && requireSaved && network && network->GetLastFileName().empty()) {
    const ZMessaging::Message1<std::wstring> question(
        true, L"%s\nwurde noch nicht gespeichert.\n\nUm fortzufahren müssen Sie nun speichern.", shortenedInputFile());
    if (ZMessaging::PostAsk2(ZMessaging::Buttons::OkCancel, question)) {
      result = save_network(inputPrefix());
    } else {
      result = false;
      saveLayout = false;
    }
    if (!result) return false;
  }
  // Not reached after a cancel or a failed save. A Yes in the first question has cleared
  // `saveLayout`, so of its answers only No still leads to this write.
  if (writeLayout && saveLayout) writeLayoutBesideNetwork();
  return result;
}

bool ask_save_changes() { return frag_den_dau(false, false); }

bool save_network(const std::wstring& name) {
  std::wstring target = name;
  if (target.empty()) {
    const std::optional<std::wstring> chosen =
        ZUI::ChooseFile(Translator::GetTranslated(kSaveTitle), ZUtils::GetWorkingDirectory(),
                        ZUtils::Utf8ToWide(app::GetNetworkFileFilter()), 0);
    if (!chosen) return false;
    target = *chosen;
  }
  // A failed save returns before the follow-up, so the title and the network's changed state stay
  // as they were.
  if (!app::SaveNetworkFileAs(target, true)) return false;
  update_window_title();
  // The changed state is what frag_den_dau asks about; clearing it keeps the next exit or load
  // from asking again about saved work.
  if (CNetwork* network = GetGlobalNetwork()) network->SetUnchanged();
  app::statusln_clear(kStatusFieldRunSpeed);
  app::statusln_clear(kStatusFieldActivity);
  // The prefix is read again after the save instead of being derived from `name`, which may be
  // empty.
  app::SetRuntimeWarningsFileName(inputPrefix());
  return true;
}

bool save_network_before_simulation() {
  if (!inputPrefix().empty()) return frag_den_dau(false, true);
  // The empty name forces the save dialog; when it is cancelled or the save fails, the start is
  // refused with the message below.
  if (save_network(L"")) return true;
  LogCritical(L"The network must have a valid file name in order to start the simulation.");
  return false;
}

bool confirm_exit() {
  const CNetwork* network = GetGlobalNetwork();
  if (network && network->GetSimulation().IsAnyRunActive()) {
    // A test run is stopped without a question; any other active run needs the user's consent.
    if (is_test_run_active()) {
      stop_test_run();
    } else {
      const ZMessaging::Message0 question(true, L"Simulation wirklich beenden?");
      if (!ZMessaging::PostAsk2(ZMessaging::Buttons::YesNo, question)) return false;
    }
    // The run ends before the save question, so a user who cancels that question keeps the window
    // open but no longer has a run.
    run::StopSimulation();
  }
  return frag_den_dau(true, false);
}

void reset_for_network_load() {
  // The headless program keeps no message window to clear: the messages
  // stay in the message log file.
  CHauptfensterUI* window = CMainWindow::MainWindowUI();
  // Without a main window the reset still does all its other work; with one, this call is paired
  // with EndUpdate at the end, so no return may be added in between.
  if (window) window->BeginUpdate();
  set_network_editing_enabled(true);
  refresh_check_marks();
  // Only what this machine offers: a platform without 3D keeps the 3D
  // commands disabled through every reset.
  update_3d_tool_state(CGLRenderEngine::IsOpenGLAvailable());
  // A test run, a paused one too, holds run-time records of the network that goes now.
  if (is_test_run_active()) stop_test_run();
  run::StopSimulation();
  // A replay holds run-time data of the network that goes now.
  if (run::IsAnimationRunning()) run::GlobalAnimationData().FinishAnimation();
  // The kernel data goes after the run has stopped using it and before the network it belongs to
  // is replaced.
  run::FreeNetworkData();
  // Cleared after the stop, so that an abort of the old run does not carry over to the next one.
  run::SetAbortFlag(run::kAbortNone);
  // The run index is 0 again once a stopped run has released its run set.
  GuiSettings::SetMaxNumberOfCores(static_cast<uint32_t>(tbb::info::default_concurrency()));
  // Ownership passes to the global network here. Pointers to the previous network must not be used
  // afterwards, which is why new_project fetches its pointer after the reset.
  SetGlobalNetwork(std::make_unique<CNetwork>());
  // Has to follow the replacement, since the run commands are set from the network passed in.
  update_run_commands(GetGlobalNetwork());
  if (window) window->EndUpdate();
}

void new_project() {
  LogDebug(Translator::GetTranslated(L"Ein neues Projekt wird erzeugt."));
  reset_for_network_load();
  signalcontrol::SetCommonSwitchingFrequency(1);
  // The empty prefix makes the project unnamed: GetInputFilenameWithPath then answers with the
  // placeholder, and a save asks for a file.
  app::SetInputPrefix("");
  update_window_title();
  app::statusln_text(ZMessaging::Message0(true, L"System wurde initialisiert!"), kStatusAlignLeft, kStatusFieldActivity);
  const std::wstring defaults = app::GetDefaultNetworkFileName();
  LogDebug(L"Read default file: %s.", defaults);
  CNetwork* network = GetGlobalNetwork();
  // A missing defaults file is no error; the project then simply stays without default objects.
  if (network && !defaults.empty() && ZUtils::FileExists(defaults)) {
    // A read failure ends here with a warning, so creating a project does not fail because of a
    // bad defaults file.
    try {
      network->Read(ZUtils::WideToFileName(defaults));
      // The defaults fill the network; they are not its file.
      network->ForgetFileName();
      LogDebug(L"Defaults successfully read: %s.", defaults);
    } catch (const std::exception&) {
      LogWarning(L"File %s could not be read. No default network objects will be loaded.\nIn order to have default "
                 L"network objects available in a newly created network, you can delete this file, and Zolvan will "
                 L"load the original defaults after the next start.",
                 defaults);
    }
  }
  LogDebug(Translator::GetTranslated(L"Ein neues Projekt wurde erzeugt."));
}

void new_project_in_main_window() { new_project(); }

bool load_network_file(const std::wstring& title, const std::wstring& name) {
  const double start = nowSeconds();
  std::wstring file = name;
  if (file.empty()) {
    const std::optional<std::wstring> chosen = ZUI::ChooseFile(title, ZUtils::GetWorkingDirectory(),
                                                               ZUtils::Utf8ToWide(app::GetNetworkFileFilter()), 0);
    if (!chosen) return false;
    file = *chosen;
  }
  // A file in another folder makes that folder the working directory, as
  // the open dialog does; a load that fails puts the old one back, so that
  // the current network is not saved into the wrong folder later.
  const std::wstring previousFolder = ZUtils::GetWorkingDirectory();
  const std::string previousPrefix = app::GetInputPrefix();
  const ZUtils::FilePath path(file);
  const std::wstring folder = path.GetFullPath(false);
  // An empty folder means a name without a path, which is loaded from the current working
  // directory. When the change fails, nothing has been altered yet, so there is nothing to put
  // back.
  if (!folder.empty() && !ZUtils::SetWorkingDirectory(folder)) {
    LogError(L"Directory \"%s\"\nnot found.", folder);
    return false;
  }
  bool discarded = false;
  // Only the bare file name is passed on, so the working directory must have been set before this
  // call.
  if (!app::OpenNetworkFile(title, path.GetFileNameWithExtension(), discarded)) {
    ZUtils::SetWorkingDirectory(previousFolder);
    app::SetInputPrefix(previousPrefix);
    // With the old network gone there is nothing to return to, so an empty project takes its
    // place; this also clears the prefix restored just above.
    if (discarded) new_project();
    return false;
  }
  if (CHauptfensterUI* window = CMainWindow::MainWindowUI()) window->Redraw();
  update_window_title();
  // Built from the working directory and the prefix, so it is valid only after a successful load.
  // The extension is fixed, hence the check that such a file exists before it enters the recent
  // files.
  const std::wstring input = GetInputFilenameWithPath();
  if (ZUtils::FileExists(input)) add_recent_file(input);
  app::SetRuntimeWarningsFileName(inputPrefix());
  update_import_commands(true);
  LogWithPriority<ZMessaging::MessagePriority::System>(L"%s loaded in %f seconds", input, nowSeconds() - start);
  return true;
}

}  // namespace zolvan::gui
