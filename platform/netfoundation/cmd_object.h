#pragma once
// CCmdObject: the base of every undoable change of the network. The command
// processor runs a command once with Do, and later Undo and Redo as the user
// asks; it owns the command from DoCommand on and destroys it through the
// virtual destructor.

#include <cstddef>
#include <string>
#include <vector>

class CCmdObject;

// Receives the commands of a composite command (the multi-attribute command
// hands its parts to the handler instead of running them itself). The
// command processor is the handler in practice.
class ICommandHandler {
 public:
  virtual ~ICommandHandler() = default;
  // Runs the given commands in order (undo = false) or undoes them in reverse
  // order (undo = true); failures are recorded and reported by HasErrors.
  virtual void operator()(const std::vector<CCmdObject*>& commands, bool undo) = 0;
  virtual bool HasErrors() const = 0;
};

class CCmdObject {
 public:
  virtual ~CCmdObject() = default;

  // Event hooks: whether listeners hear of the command before, during and
  // after it runs. The processor asks; commands that change network objects
  // answer true where their listeners need it.
  virtual bool BroadcastEventBeforeDo() const { return false; }
  virtual bool BroadcastEventDuringDo() const { return false; }
  virtual bool BroadcastEventAfterDo() const { return true; }
  virtual bool BroadcastEventAfterCheck() const { return false; }

  virtual bool IsOneObjectCmd() const { return false; }
  virtual bool IsOneAttrCmd() const { return false; }
  virtual bool IsInsertCmd() const { return false; }
  virtual bool IsUpdateCmd() const { return false; }
  virtual bool IsReplaceElementsCmd() const { return false; }
  virtual bool IsRemoveCmd() const { return false; }
  virtual bool IsInternalCmd() const { return false; }
  virtual bool ChangesNetObjects() const { return true; }
  virtual int GetFileModificationMask() const { return 1; }
  virtual bool IsUndoable() const { return true; }
  virtual bool IsTracedCmd() const { return false; }
  // A short text naming what the command changes (empty for a command without
  // objects); the undo text shown to the user is given to DoCommand instead.
  virtual std::string GetDescription() const { return {}; }
  virtual std::string GetRefObjectKeyString() const { return {}; }

  // Checks before Do. Returning false refuses the command: it is not run and
  // not recorded.
  virtual bool PreCheck(ICommandHandler& handler) { return true; }
  virtual bool Check(ICommandHandler& handler) { return true; }
  virtual bool CompleteCheck(ICommandHandler& handler) { return true; }

  // Carries the change out; false when it could not be made, in which case
  // the command must have left everything unchanged.
  virtual bool Do(ICommandHandler& handler) = 0;
  virtual bool DoSecondPart(ICommandHandler& handler) { return true; }
  virtual void Undo() = 0;
  // Repeats an undone change. The default runs the change again.
  virtual void Redo();

  virtual void* GetNetObject(std::size_t index) const { return nullptr; }
  virtual std::size_t GetNetObjectCount() const { return 0; }
};
