#pragma once
// The layout callbacks: the program's answers to the layout side (graphics
// parameters, layout files) about the network model. Installed at start-up
// by the layout-model module; every call may come before a network exists.

#include "platform/netmodel/layout_callbacks.h"

#include <string>

namespace zolvan::app {

class CLayoutCallbackHandlerImpl : public ILayoutCallbackHandler {
 public:
  int GetTypeNumberByName(const std::wstring& name) const override;
  const CAttributeIFBase* GetTypeAttributeInterface(int typeNumber) const override;
  // The sidebar configuration's defaults for the layout.
  void EnableDefaultAttributes(CNetworkEditorLayout& layout) const override;
  // The global network's parameters fill in their display units.
  void UpdateStringFormat(CStringFormat& format) const override;
};

}  // namespace zolvan::app
