#pragma once
// CLayout: the view settings kept beside a network in its layout file: the
// named views with their centre, scale and rotation.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <string>
#include <vector>

class CViewSettings : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CViewSettings)

 public:
  CViewSettings();
  CViewSettings(const CViewSettings& o) = default;
  CViewSettings& operator=(const CViewSettings& o) = default;

  std::string name;
  double centerX = 0.0;   // m
  double centerY = 0.0;   // m
  double scale = 0.0;     // m of the network per screen pixel
  double rotation = 0.0;  // degrees, counter-clockwise
  bool showGrid = false;
};

// What the status line shows of the run's time.
enum StatusBarMode : int32_t {
  StatusBarSimulationSecond = 1,  // the simulation second
  StatusBarTimeOfDay = 2,         // the time of day (start time + simulation second)
};

class CLayout : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CLayout)

 public:
  CLayout();
  std::string currentView;  // name of the view shown
  std::vector<CViewSettings> views;
  StatusBarMode statusBar = StatusBarSimulationSecond;

  // Changes the status-bar mode and announces it to the layout's
  // root-class listeners (kind kAttributeChanged, layout_events.h).
  void SetStatusBar(StatusBarMode mode);
};
