/*
 * Holds the view and diagnostics settings in one plain struct that starts with its defaults and is
 * never saved here. The getters and setters go straight to that struct, without a lock. One
 * diagnostics flag is the exception: it is forwarded to the atomic switch that simulation threads
 * can read.
 */
#include "app/gui_view_settings.h"

#include "services/gui_settings.h"

#include <array>
#include <cstddef>

namespace GuiSettings {
namespace {

struct ViewSettings {
  bool layoutSaveOnDiscard = false;
  bool antiAliasing = false;
  bool threeDDisabled = false;
  uint32_t maxCores = 1;
  // One slot for each flag, sized by the closing Count value, so a flag added before Count gets
  // its slot by itself. The slot of the detailed route log stays unused.
  std::array<bool, static_cast<std::size_t>(CDiagnostics::Flag::Count)> flags{};
  int32_t gridType = 0;
  int32_t debugStyle = 0;
};

// Read and written on the user-interface thread only.
ViewSettings& settings() {
  static ViewSettings s;
  return s;
}

}  // namespace

bool IsLayoutSaveOnNetworkDiscardActive() { return settings().layoutSaveOnDiscard; }
void SetLayoutSaveOnNetworkDiscardActive(bool active) { settings().layoutSaveOnDiscard = active; }
bool IsAntiAliasingActive() { return settings().antiAliasing; }
void SetAntiAliasingActive(bool active) { settings().antiAliasing = active; }
bool Is3DCurrentlyDisabled() { return settings().threeDDisabled; }
void Set3DCurrentlyDisabled(bool disabled) { settings().threeDDisabled = disabled; }
uint32_t GetMaxNumberOfCores() { return settings().maxCores; }
void SetMaxNumberOfCores(uint32_t cores) { settings().maxCores = cores; }

namespace CDiagnostics {

bool Get(Flag flag) {
  // The pedestrian diagnostics of a run read their switch where the run's
  // threads reach it: it is kept there, not in a copy of its own here.
  if (flag == Flag::PedestrianDetailedRouteLog) return LogPedestrianDetailedRoute();
  // The enum value is the index. Count or a value beyond it reads as false here and is ignored by
  // Set, so neither reaches past the array.
  const auto index = static_cast<std::size_t>(flag);
  return index < settings().flags.size() && settings().flags[index];
}

void Set(Flag flag, bool on) {
  if (flag == Flag::PedestrianDetailedRouteLog) {
    SetLogPedestrianDetailedRoute(on);
    return;
  }
  const auto index = static_cast<std::size_t>(flag);
  if (index < settings().flags.size()) settings().flags[index] = on;
}

int32_t ShowPedestrianModelGridType() { return settings().gridType; }
void SetShowPedestrianModelGridType(int32_t type) { settings().gridType = type; }
int32_t ShowPedestrianDebugStyle() { return settings().debugStyle; }
void SetShowPedestrianDebugStyle(int32_t style) { settings().debugStyle = style; }

}  // namespace CDiagnostics

void ResetViewSettings() {
  // A fresh struct brings back the defaults, one core included; the route log lives outside it and
  // needs its own reset.
  settings() = ViewSettings{};
  CDiagnostics::SetLogPedestrianDetailedRoute(false);
}

}  // namespace GuiSettings
