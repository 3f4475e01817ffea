#pragma once
// The control library's list-window creators: a short-lived object that
// shows the list window of one object type and is gone again, while the
// window lives on with the library. CoupledListWindowCreator's window
// follows the network editor's selection; ListWindowCreator's stands alone.
//
// Headless, Show records the request (ZUI::HeadlessUi, kind ListWindow, the
// type's class name and "coupled" or "plain"); nothing is drawn.

#include <string>
#include <utility>

class CNetworkBase;

class CListWindowCreatorBase {
 public:
  CListWindowCreatorBase(const CListWindowCreatorBase&) = delete;
  CListWindowCreatorBase& operator=(const CListWindowCreatorBase&) = delete;
  void Show();

 protected:
  CListWindowCreatorBase(CNetworkBase& network, std::wstring typeName, bool coupled)
      : network_(network), typeName_(std::move(typeName)), coupled_(coupled) {}
  ~CListWindowCreatorBase() = default;

 private:
  CNetworkBase& network_;
  std::wstring typeName_;
  bool coupled_;
};

class CoupledListWindowCreator : public CListWindowCreatorBase {
 public:
  CoupledListWindowCreator(CNetworkBase& network, std::wstring typeName)
      : CListWindowCreatorBase(network, std::move(typeName), true) {}
};

class ListWindowCreator : public CListWindowCreatorBase {
 public:
  ListWindowCreator(CNetworkBase& network, std::wstring typeName)
      : CListWindowCreatorBase(network, std::move(typeName), false) {}
};
