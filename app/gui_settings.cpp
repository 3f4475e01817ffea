/*
 * Keeps the language preference, which outlives the process in a settings file, and four switches
 * that do not. Initialize builds the settings key and loads the language, SetLanguageByCode marks
 * a change, and WriteBackChanges saves it. One mutex guards the preference with its key and change
 * mark; the switches are separate atomics that start off.
 */
#include "app/gui_settings.h"

#include "app/version_texts.h"
#include "kernel/drivermodel/driver_model.h"
#include "platform/os/settings_file.h"

#include <atomic>
#include <mutex>

namespace GuiSettings {
namespace {

constexpr const char* kDefaultLanguage = "ENG";
constexpr const char* kLanguageValue = "LanguageCode";

struct Preferences {
  std::mutex mutex;
  std::string key;  // settings key of the product, empty before Initialize
  std::string language = kDefaultLanguage;
  bool changed = false;
};

Preferences& preferences() {
  static Preferences p;
  return p;
}

std::atomic<bool> userInteractionAllowed{false};
std::atomic<bool> comClientActive{false};
std::atomic<bool> diagnosticsMenuActive{false};
std::atomic<bool> logPedestrianDetailedRoute{false};

}  // namespace

void Initialize(const std::string& productKey) {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  // The version number is part of the key, so a language saved under one version number is not
  // found under another.
  p.key = "Software\\NTQ AG\\ORVANE\\" + productKey + "\\" + std::to_string(zolvan::app::GetVersionNumber()) +
          "\\Preferences";
  p.changed = false;
  ZOs::SettingsFile file;
  if (file.Load()) {
    // A file that fails to load, or a missing or empty value, leaves the language as it was, which
    // is "ENG" at first.
    if (auto language = file.Get(p.key, kLanguageValue); language && !language->empty()) {
      p.language = *language;
    }
  }
}

void WriteBackChanges() {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  // Nothing is written while the language is unchanged, nor before Initialize has built the key.
  if (!p.changed || p.key.empty()) {
    return;
  }
  ZOs::SettingsFile file;
  if (file.Load()) {
    file.Set(p.key, kLanguageValue, p.language);
    // The mark falls only after a successful save, so a failed one is tried again at the next
    // call.
    if (file.Save()) {
      p.changed = false;
    }
  }
}

std::string LanguageCode() {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.language;
}

void SetLanguageByCode(const std::string& code) {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  // Setting the current language again does not count as a change and causes no write.
  if (p.language != code) {
    p.language = code;
    p.changed = true;
  }
}

bool IsUserInteractionAllowed() { return userInteractionAllowed.load(); }
void SetUserInteractionAllowed(bool allowed) { userInteractionAllowed.store(allowed); }

bool IsComClientActive() { return comClientActive.load(); }
void SetIsComClientActive(bool active) { comClientActive.store(active); }

namespace CDiagnostics {
bool IsDiagnosticsMenuActive() { return diagnosticsMenuActive.load(); }
void SetDiagnosticsMenuActive(bool active) {
  diagnosticsMenuActive.store(active);
  // The menu's switch also makes driver-model libraries log their calls.
  zolvan::kernel::SetDriverModelCallLog(active);
}
bool LogPedestrianDetailedRoute() { return logPedestrianDetailedRoute.load(); }
void SetLogPedestrianDetailedRoute(bool active) { logPedestrianDetailedRoute.store(active); }
}  // namespace CDiagnostics

}  // namespace GuiSettings
