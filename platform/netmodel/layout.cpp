#include "platform/netmodel/layout.h"

#include "platform/netmodel/layout_events.h"

namespace {
constexpr double kDefaultScaleMPerPixel = 1.0;
}

CViewSettings::CViewSettings() { GetAttrIF().ApplyDefaults(this); }
CLayout::CLayout() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CViewSettings, "view", "views") {
  t.Attr("name", &CViewSettings::name, std::string());
  t.Attr("centerX", &CViewSettings::centerX, 0.0, "m");
  t.Attr("centerY", &CViewSettings::centerY, 0.0, "m");
  t.Attr("scale", &CViewSettings::scale, kDefaultScaleMPerPixel, "m/px").Min(0.0, true);
  t.Attr("rotation", &CViewSettings::rotation, 0.0, "deg");
  t.Attr("showGrid", &CViewSettings::showGrid, false);
}

ZOLVAN_DEFINE_ATTR_TABLE(CLayout, "layout", "") {
  t.Attr("currentView", &CLayout::currentView, std::string());
  t.Children("views", "view", &CLayout::views);
  t.Enum("statusBar", &CLayout::statusBar, StatusBarSimulationSecond,
         {{StatusBarSimulationSecond, "simulationSecond"}, {StatusBarTimeOfDay, "timeOfDay"}});
}

void CLayout::SetStatusBar(StatusBarMode mode) {
  if (statusBar == mode) return;
  statusBar = mode;
  CRootClassEvents::Raise(this, CRootClassEvent::kAttributeChanged);
}
