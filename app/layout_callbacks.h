#pragma once
// The layout callbacks: how the layout side (graphics parameters, layout
// files) reaches the network model's object types. Installed at start-up by
// the layout-model module; every call may come before a network exists.

#include <string>

class CAttributeIFBase;

namespace zolvan::app {

class ILayoutCallbackHandler {
 public:
  virtual ~ILayoutCallbackHandler() = default;
  // The number of the object type with this class name ("CLink" or "Link",
  // case-sensitive); 0 when unknown or without a global network.
  virtual int GetTypeNumberByName(const std::wstring& name) const = 0;
  // The attribute interface of the object type; null when unknown or without
  // a global network.
  virtual const CAttributeIFBase* GetTypeAttributeInterface(int typeNumber) const = 0;

  // The installed handler; null when none.
  static ILayoutCallbackHandler* Get();
  static void Set(ILayoutCallbackHandler* handler);
};

class CLayoutCallbackHandlerImpl : public ILayoutCallbackHandler {
 public:
  int GetTypeNumberByName(const std::wstring& name) const override;
  const CAttributeIFBase* GetTypeAttributeInterface(int typeNumber) const override;
};

}  // namespace zolvan::app
