#pragma once
// The network editor's context actions: CAction (one action of one object
// type), CActionSet (the actions of a type, in menu order) and the one
// CActionManager that holds the sets. Registrations hand the action over;
// the manager owns it from then on.
//
// Headless an action does nothing when raised: it is the record of a class
// with its constructor arguments and its object type. The manager also keeps
// the log of every registration in order, which is what a test of the
// start-up reads.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The object type an action belongs to: a network-object type number (or a
// type index of the attribute library for types without one); 0 for actions
// of the editor itself, which act on no one type.
using TypeIdentifierT = int32_t;

// The kind of an action inside its type's set.
enum NetObjActionsT : int32_t {
  kActionCustom = 0,     // added by a module, no standard slot
  kActionEdit = 1,       // open the object's dialog
  kActionInsert = 2,     // add a new object of the type
  kActionDelete = 3,
  kActionDuplicate = 4,
};

// The object types the network editor shows and edits: the type numbers of
// its objects, in their numeric order.
const std::vector<TypeIdentifierT>& NetEditorObjectTypes();

class CAction {
 public:
  CAction(std::string className, TypeIdentifierT type, std::vector<std::string> arguments = {},
          NetObjActionsT kind = kActionCustom);
  virtual ~CAction() = default;
  CAction(const CAction&) = delete;
  CAction& operator=(const CAction&) = delete;

  NetObjActionsT GetActionType() const { return kind_; }
  TypeIdentifierT GetTypeIdentifier() const { return type_; }
  const std::string& GetClassName() const { return className_; }
  const std::vector<std::string>& GetArguments() const { return arguments_; }

 private:
  std::string className_;
  TypeIdentifierT type_;
  std::vector<std::string> arguments_;
  NetObjActionsT kind_;
};

class CActionSet {
 public:
  explicit CActionSet(TypeIdentifierT type) : type_(type) {}
  TypeIdentifierT GetType() const { return type_; }
  void AddAction(std::unique_ptr<CAction> action);
  // The set's first action of that kind; null when it has none.
  CAction* GetAction(NetObjActionsT kind) const;
  // Puts `replacement` in the place of `old`; false (and `replacement`
  // dropped) when `old` is not in the set.
  bool ReplaceAction(const CAction* old, std::unique_ptr<CAction> replacement);
  const std::vector<std::unique_ptr<CAction>>& GetActions() const { return actions_; }

 private:
  TypeIdentifierT type_;
  std::vector<std::unique_ptr<CAction>> actions_;
};

// One registration as the manager saw it.
struct ActionRegistration {
  enum class Operation { Add, Replace, RegisterSet };
  Operation operation = Operation::Add;
  std::string className;  // the new action's class; for RegisterSet the first action of the set
  std::vector<std::string> arguments;
  TypeIdentifierT type = 0;
};

class CActionManager {
 public:
  static CActionManager& GetActionManager();

  // Files the action under the type it reports, making the type's set when
  // it has none.
  static void AddAction(std::unique_ptr<CAction> action);
  static bool HasActionsForType(TypeIdentifierT type);
  // The type's set; null when it has none.
  CActionSet* GetActionsForType(TypeIdentifierT type);
  // Adds a whole set; a set the type already has is replaced.
  void RegisterActionSet(std::unique_ptr<CActionSet> set);
  // Replaces an action of a type's set, logging the replacement.
  bool ReplaceAction(TypeIdentifierT type, const CAction* old, std::unique_ptr<CAction> replacement);

  // The network editor's standard set of a type: edit, insert, delete and
  // duplicate, in that order.
  void RegisterStandardActionSet(TypeIdentifierT type);
  // What the network editor sets up when it starts: the standard set of each
  // of its object types and of the time and occupancy distributions.
  void InitializeStandardActionSets();

  const std::vector<ActionRegistration>& GetRegistrations() const { return registrations_; }
  // Drops every set and the log (start-up again, and tests).
  void Reset();

 private:
  std::map<TypeIdentifierT, std::unique_ptr<CActionSet>> sets_;
  std::vector<ActionRegistration> registrations_;
};
