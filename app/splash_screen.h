#pragma once
// SplashScreenManager: the start-up screen with the version, the product word
// and progress texts. Headless there is no screen; the manager keeps what it
// would show, so start-up can be checked.

#include <mutex>
#include <string>

class SplashScreenManager {
 public:
  static SplashScreenManager& Instance();

  void ShowSplashScreen(const std::wstring& version, const std::wstring& product, const std::wstring& folder);
  void HideSplashScreen();
  void UpdateProgressInformation(const std::wstring& text);

  bool IsShown() const;
  std::wstring GetVersionText() const;
  std::wstring GetProgressInformation() const;

 private:
  mutable std::mutex mutex_;
  bool shown_ = false;
  std::wstring version_;
  std::wstring progress_;
};
