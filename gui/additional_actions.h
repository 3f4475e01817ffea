#pragma once
// The simulator's own context actions of the network editor. The editor's
// action manager holds every type's standard actions once the network-editor
// module has started; this module, the last one to start, adds the further
// actions (checking routes, splitting links, adding objects here, editing
// time intervals and many more), replaces the "insert" action of time and
// occupancy distributions, and registers one set for the evaluation graph.
// RegisterResetLabelActions gives every type of the network editor its
// reset-label action; it is called with the network it is for.
//
// Registrations hand the actions over to the manager, which owns them; this
// module keeps no pointer. What an action does when raised belongs to the
// editor library.

#include "app/initializer.h"
#include "platform/ui/action_manager.h"

#include <functional>
#include <string_view>

class CNetworkBase;

namespace zolvan::gui {

class CAdditionalActionInitializer : public app::IModuleInitializer {
 public:
  // Registers the actions in their fixed order; always true. The
  // command-line arguments are not read.
  bool Initialize(const ZUtils::CommandLineArguments& arguments) override;
  // The actions stay with the manager; true.
  bool Deinitialize() override { return true; }
  const char* Name() const override { return "CAdditionalActionInitializer"; }

  // A reset-label action for each type of the network whose network-editor
  // type has one, in the type manager's order; only for a type that has an
  // action set (the vehicle travel-time measurement gets one regardless).
  void RegisterResetLabelActions(CNetworkBase& network);
};

// The network-editor object types: the type numbers that the editor shows.
bool IsNetEditorObjectType(int32_t value);
// Calls `visit` with the class name and the type index of the class that a
// network-editor object type stands for; nothing for the types without a
// reset-label class. Any other value is an internal error:
// COrvaneCriticalException ("NetEditorObjectType", 152).
void VisitNetEditorObjectType(int32_t value,
                              const std::function<void(std::string_view className, TypeIdentifierT type)>& visit);
// The type index of an object class named by the editor's actions: its
// network-object type number, or a number of its own for classes of the
// editor library.
TypeIdentifierT TypeIdentifierOfClass(std::string_view className);

}  // namespace zolvan::gui
