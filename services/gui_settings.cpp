/*
 * Keeps two kinds of process-wide settings. The preferences sit in one object behind a mutex:
 * Initialize fills them from the settings file, setters mark them changed, and WriteBackChanges
 * stores them. The interaction and diagnostics switches are separate atomics that never reach the
 * file.
 */
#include "services/gui_settings.h"

#include "services/version_texts.h"
#include "platform/os/settings_file.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace GuiSettings {
namespace {

constexpr const char* kDefaultLanguage = "ENG";
constexpr const char* kLanguageValue = "LanguageCode";
constexpr const char* kAfterObjectCreationValue = "AfterObjectCreationAction";
constexpr const char* kLayoutSaveOnNetworkSaveValue = "LayoutSaveOnNetworkSave";

struct Preferences {
  std::mutex mutex;
  std::string key;  // settings key of the product, empty before Initialize
  std::string language = kDefaultLanguage;
  int afterObjectCreationAction = 0;
  bool layoutSaveOnNetworkSave = false;
  // One flag covers all three values, and it stays set until a save succeeds or Initialize runs
  // again.
  bool changed = false;
};

// Built on first use, so calls made during static initialization also find a constructed object.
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
  // Held while the file is read, so a getter called meanwhile waits until the values are in.
  std::lock_guard<std::mutex> lock(p.mutex);
  // The version number is part of the key, so each version keeps its own preferences: "ZOLVAN"
  // with version 7 ends in \ZOLVAN\7\Preferences.
  p.key = "Software\\NTQ AG\\ORVANE\\" + productKey + "\\" + std::to_string(zolvan::app::GetVersionNumber()) +
          "\\Preferences";
  p.changed = false;
  ZOs::SettingsFile file;
  if (file.Load()) {
    if (auto language = file.Get(p.key, kLanguageValue); language && !language->empty()) {
      p.language = *language;
    }
    if (auto action = file.Get(p.key, kAfterObjectCreationValue); action && !action->empty()) {
      // A value that is no number keeps the default.
      try {
        // Takes the leading number, so "2x" gives 2; text without one and a number too large for
        // int both throw and leave the field alone.
        p.afterObjectCreationAction = std::stoi(*action);
      } catch (const std::exception&) {
      }
    }
    // The match is exact: "TRUE" or "yes" switches the preference off, while a missing or empty
    // entry leaves it as it was.
    if (auto layout = file.Get(p.key, kLayoutSaveOnNetworkSaveValue); layout && !layout->empty())
      p.layoutSaveOnNetworkSave = *layout == "1" || *layout == "true";
  }
}

void WriteBackChanges() {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  // Before Initialize there is no key to write under.
  if (!p.changed || p.key.empty()) {
    return;
  }
  ZOs::SettingsFile file;
  if (file.Load()) {
    file.Set(p.key, kLanguageValue, p.language);
    file.Set(p.key, kAfterObjectCreationValue, std::to_string(p.afterObjectCreationAction));
    file.Set(p.key, kLayoutSaveOnNetworkSaveValue, p.layoutSaveOnNetworkSave ? "1" : "0");
    // When loading or saving fails the flag stays set, so a later call tries again.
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
  // Setting the current value again causes no write, but going from "ENG" to another code and back
  // still leaves the flag set.
  if (p.language != code) {
    p.language = code;
    p.changed = true;
  }
}

AfterObjectCreationActions GetAfterObjectCreationAction() {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.afterObjectCreationAction;
}

// Stores any integer as given; the getter returns it unmapped.
void SetAfterObjectCreationAction(AfterObjectCreationActions action) {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.afterObjectCreationAction != action) {
    p.afterObjectCreationAction = action;
    p.changed = true;
  }
}

bool IsLayoutSaveOnNetworkSaveActive() {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.layoutSaveOnNetworkSave;
}

void SetLayoutSaveOnNetworkSaveActive(bool active) {
  Preferences& p = preferences();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.layoutSaveOnNetworkSave != active) {
    p.layoutSaveOnNetworkSave = active;
    p.changed = true;
  }
}

// The switches bypass the preferences mutex, so reading one never waits for file access.
bool IsUserInteractionAllowed() { return userInteractionAllowed.load(); }
void SetUserInteractionAllowed(bool allowed) { userInteractionAllowed.store(allowed); }

bool IsComClientActive() { return comClientActive.load(); }
void SetIsComClientActive(bool active) { comClientActive.store(active); }

namespace CDiagnostics {
bool IsDiagnosticsMenuActive() { return diagnosticsMenuActive.load(); }
// The driver-model libraries log their calls while it is on; the kernel
// reads the switch (kernel::DriverModelCallLog).
void SetDiagnosticsMenuActive(bool active) { diagnosticsMenuActive.store(active); }
bool LogPedestrianDetailedRoute() { return logPedestrianDetailedRoute.load(); }
void SetLogPedestrianDetailedRoute(bool active) { logPedestrianDetailedRoute.store(active); }
}  // namespace CDiagnostics

}  // namespace GuiSettings
