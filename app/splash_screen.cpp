/*
 * Keeps the start-up screen's state in one process-wide object, created on first use. Each method
 * after that takes the same mutex, so texts can be set and read from different threads. Hiding
 * clears just the shown flag; the version and progress texts stay readable.
 */
#include "app/splash_screen.h"

SplashScreenManager& SplashScreenManager::Instance() {
  static SplashScreenManager manager;
  return manager;
}

void SplashScreenManager::ShowSplashScreen(const std::wstring& version, const std::wstring& product,
                                           const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = true;
  version_ = version;
}

void SplashScreenManager::HideSplashScreen() {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = false;
}

void SplashScreenManager::UpdateProgressInformation(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  progress_ = text;
}

bool SplashScreenManager::IsShown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

// Returns a copy made under the lock; a reference could be read while another thread assigns the
// text.
std::wstring SplashScreenManager::GetVersionText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

std::wstring SplashScreenManager::GetProgressInformation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}
