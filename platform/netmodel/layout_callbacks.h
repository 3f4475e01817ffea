#pragma once
// How the layout side (graphics parameters, layout files, list and network
// editor layouts) reaches the network model: object types by name and by
// number, the default attributes of a network editor's sidebar and the
// number formats of the network parameters. The program installs one
// handler at start-up; every call may come before a network exists.

#include <string>

class CAttributeIFBase;
class CStringFormat;
class CViewSettings;
// A network editor layout: one named view of the network editor.
using CNetworkEditorLayout = CViewSettings;

class ILayoutCallbackHandler {
 public:
  virtual ~ILayoutCallbackHandler() = default;
  // The number of the object type with this class name ("CLink" or "Link",
  // case-sensitive); 0 when unknown or without a global network.
  virtual int GetTypeNumberByName(const std::wstring& name) const = 0;
  // The attribute interface of the object type; null when unknown or without
  // a global network.
  virtual const CAttributeIFBase* GetTypeAttributeInterface(int typeNumber) const = 0;
  // Switches on the default attributes of the sidebar of `layout`.
  virtual void EnableDefaultAttributes(CNetworkEditorLayout& layout) const = 0;
  // Completes `format` with the network's display units; unchanged without
  // a global network.
  virtual void UpdateStringFormat(CStringFormat& format) const = 0;

  // The installed handler; null when none.
  static ILayoutCallbackHandler* Get();
  static void Set(ILayoutCallbackHandler* handler);
};
