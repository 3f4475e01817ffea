#pragma once
// The automation application handler: the application-level operations of
// the automation interface (new network, load and save network and layout,
// imports, exit, settings and texts) and access to the sub-handlers. One
// object per process. Each operation checks first, then makes one call into
// the application; failures are thrown as CCOMException with fixed English
// texts.

#include "app/com_presentation_handler.h"
#include "app/com_simulation_handler.h"

#include <string>

namespace zolvan::app {

// The menu command the "New" operation dispatches.
inline constexpr int kMenuCommandNew = 110001;

class ICOMZolvanHandler {
 public:
  virtual ~ICOMZolvanHandler() = default;
  virtual void New() = 0;
  virtual void LoadNet(const std::wstring& path, bool additive) = 0;
  virtual void SaveNet() = 0;
  virtual void SaveNetAs(const std::wstring& path) = 0;
  virtual void LoadLayout(const std::wstring& path) = 0;
  virtual void SaveLayout(const std::wstring& path) = 0;
  virtual void ImportANM(const std::wstring& networkFile, const std::wstring& routesFile, const std::wstring& inputFile,
                         int importType, int options, int evaluationInterval) = 0;
  virtual void ImportSynchro(const std::wstring& synchroFile, const std::wstring& workingDirectory, bool adaptive) = 0;
  virtual void BringToFront() = 0;
  virtual void Exit() = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  virtual void SetPreviewMode() = 0;
  virtual std::wstring GetLanguage() const = 0;
  virtual void SetLanguage(const std::wstring& code) = 0;
  virtual std::wstring GetRevision() const = 0;
  virtual bool GetShowMessagesWhenStartedFromCom() const = 0;
  virtual void SetShowMessagesWhenStartedFromCom(bool show) = 0;
  virtual std::wstring GetProgramTitle() const = 0;
  virtual std::wstring GetLastFile() const = 0;
  virtual std::wstring GetWorkingDirectory() const = 0;
  virtual std::wstring GetExecutableDirectory() const = 0;
  virtual ICOMSimulationHandler& GetSimulationHandler() = 0;
  virtual ICOMVehicleHandler& GetVehicleHandler() = 0;
  virtual ICOMPedestrianHandler& GetPedestrianHandler() = 0;
  virtual ICOMPresentationHandler& GetPresentationHandler() = 0;
};

class CCOMZolvanHandlerImpl : public ICOMZolvanHandler {
 public:
  // The File menu's New: a new project from the user's default network.
  void New() override;
  // Makes the file's folder the working directory, then loads the network
  // (and the layout beside it). Reading a network additionally into the
  // current one is not supported yet and fails as a failed load.
  void LoadNet(const std::wstring& path, bool additive) override;
  // Saves under the current input name; "The file could not be saved." when that fails.
  void SaveNet() override;
  void SaveNetAs(const std::wstring& path) override;
  void LoadLayout(const std::wstring& path) override;
  void SaveLayout(const std::wstring& path) override;
  // The imports check their files; the importers are not part of this
  // program yet, which the message log then says.
  void ImportANM(const std::wstring& networkFile, const std::wstring& routesFile, const std::wstring& inputFile,
                 int importType, int options, int evaluationInterval) override;
  void ImportSynchro(const std::wstring& synchroFile, const std::wstring& workingDirectory, bool adaptive) override;
  // Without a window there is nothing to bring to the front.
  void BringToFront() override {}
  // Requests the end of the program; the caller sees it with IsExitRequested.
  void Exit() override { exitRequested_ = true; }
  // The main window's title, when there is a window; kept for the window
  // made later.
  void SetTitle(const std::wstring& title) override;
  void SetPreviewMode() override { previewMode_ = true; }
  std::wstring GetLanguage() const override;
  void SetLanguage(const std::wstring& code) override;
  std::wstring GetRevision() const override;
  bool GetShowMessagesWhenStartedFromCom() const override { return showMessages_; }
  void SetShowMessagesWhenStartedFromCom(bool show) override { showMessages_ = show; }
  std::wstring GetProgramTitle() const override;
  // The file name with extension of the network's last file; empty without one.
  std::wstring GetLastFile() const override;
  std::wstring GetWorkingDirectory() const override;
  std::wstring GetExecutableDirectory() const override;
  ICOMSimulationHandler& GetSimulationHandler() override { return simulation_; }
  ICOMVehicleHandler& GetVehicleHandler() override { return vehicle_; }
  ICOMPedestrianHandler& GetPedestrianHandler() override { return pedestrian_; }
  ICOMPresentationHandler& GetPresentationHandler() override { return presentation_; }

  bool IsExitRequested() const { return exitRequested_; }
  const std::wstring& GetTitle() const { return title_; }
  bool IsPreviewMode() const { return previewMode_; }

 private:
  CCOMSimulationHandlerImpl simulation_;
  CCOMVehicleHandlerImpl vehicle_;
  CCOMPedestrianHandlerImpl pedestrian_;
  CCOMPresentationHandlerImpl presentation_;
  bool exitRequested_ = false;
  bool previewMode_ = false;
  bool showMessages_ = false;
  std::wstring title_;
};

}  // namespace zolvan::app
