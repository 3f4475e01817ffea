#pragma once
// Undoable insertion and removal of one static route on its routing decision.
// The route keeps its place in the decision's list across undo and redo, so
// routes drawn by position stay the same after an undone removal.

#include "platform/netfoundation/cmd_object.h"

#include <cstddef>
#include <memory>
#include <string>

class CNetworkBase;
class CVehicleRouteStatic;
class CVehicleRoutingDecisionStatic;

class CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd : public CCmdObject {
 public:
  CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd(CNetworkBase& network,
                                                              CVehicleRoutingDecisionStatic& decision,
                                                              std::unique_ptr<CVehicleRouteStatic> route);
  ~CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd() override;
  bool IsInsertCmd() const override { return true; }
  bool IsOneObjectCmd() const override { return true; }
  std::string GetDescription() const override;
  // Refuses a route whose number the decision already uses.
  bool Check(ICommandHandler&) override;
  bool Do(ICommandHandler&) override;
  void Undo() override;
  void* GetNetObject(std::size_t i) const override { return i == 0 ? route_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  CNetworkBase& network_;
  CVehicleRoutingDecisionStatic& decision_;
  std::unique_ptr<CVehicleRouteStatic> owned_;  // held while not on the decision
  CVehicleRouteStatic* route_;
};

class CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd : public CCmdObject {
 public:
  CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd(CNetworkBase& network, CVehicleRouteStatic& route);
  ~CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd() override;
  bool IsRemoveCmd() const override { return true; }
  bool IsOneObjectCmd() const override { return true; }
  std::string GetDescription() const override;
  // Refuses a route that is no longer on a decision.
  bool Check(ICommandHandler&) override;
  bool Do(ICommandHandler&) override;
  void Undo() override;
  void* GetNetObject(std::size_t i) const override { return i == 0 ? route_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  CNetworkBase& network_;
  CVehicleRoutingDecisionStatic* decision_;
  std::unique_ptr<CVehicleRouteStatic> owned_;  // held while removed
  CVehicleRouteStatic* route_;
  std::size_t position_ = 0;                    // index in the decision's list before removal
};
