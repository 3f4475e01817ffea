#pragma once
// CLayout: the view settings kept beside a network in its layout file: the
// named views with their centre, scale and rotation, and the named list
// layouts (the columns a list of objects shows).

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

// A named set of columns of one list: the list of the objects of class
// `listType` ("CLink") shows `columns` (attribute names separated by ";",
// in the order shown) while it is the current layout of that list.
class CListLayout : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CListLayout)

 public:
  CListLayout();
  CListLayout(const CListLayout& o) = default;
  CListLayout& operator=(const CListLayout& o) = default;

  std::string name;
  std::string listType;
  std::string columns;
  bool current = false;  // the list of `listType` opens with this layout; at most one per list

  // The attribute names of `columns`, blanks around them dropped.
  std::vector<std::string> ColumnNames() const;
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
  std::vector<CListLayout> listLayouts;
  StatusBarMode statusBar = StatusBarSimulationSecond;

  // Changes the status-bar mode and announces it to the layout's
  // root-class listeners (kind kAttributeChanged, layout_events.h).
  void SetStatusBar(StatusBarMode mode);

  // The named layout `name` of the list of `listType`; null when none.
  CListLayout* FindListLayout(const std::string& listType, const std::string& name);
  // The layout the list of `listType` opens with; null: all columns.
  const CListLayout* CurrentListLayout(const std::string& listType) const;
  // Makes `name` the layout the list of `listType` opens with; an empty
  // name: all columns. False when the list has no layout of that name.
  bool ChooseListLayout(const std::string& listType, const std::string& name);
};
