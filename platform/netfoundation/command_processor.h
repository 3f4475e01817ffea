#pragma once
// CCommandProcessor: runs the undoable commands of one network and keeps the
// undo and redo stacks. Each stack entry is one undo step with the text shown
// to the user ("Insert link", "Set simulation random seed."); an entry may
// hold several commands when a transaction grouped them.
//
// Transactions and the not-undoable scope open groups on a stack inside the
// processor: while a group is open, executed commands go into it instead of
// onto the undo stack. Use the scope classes (CScopedTransaction,
// CNotUndoableScope, CDelayedScopedTransaction) rather than the group calls.

#include "platform/netfoundation/cmd_object.h"
#include "platform/netfoundation/event_listener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A change of the processor's undo state, told to the listeners of
// CCommandProcessor::GetTransactionStateEvents after it happened.
struct CTransactionStateEvent {
  enum State : int {
    kCommandDone = 4,   // a command ran (inside a transaction or as its own undo step)
    kUndone = 6,        // undo steps were taken back
    kRedone = 8,        // undone steps were done again
    kCommitted = 10,    // the outermost transaction ended and became an undo step
    kRolledBack = 11,   // a transaction was taken back
    kCleared = 12,      // the undo and redo steps were forgotten
  };
  int state = kCommandDone;
};

class CCommandProcessor : public ICommandHandler {
 public:
  using CmdPtr = std::unique_ptr<CCmdObject>;

  // When the processor tells its observer about a command.
  enum class Phase { AfterDo, AfterUndo, AfterRedo };
  using Observer = std::function<void(CCmdObject&, Phase)>;

  CCommandProcessor() = default;
  CCommandProcessor(const CCommandProcessor&) = delete;
  CCommandProcessor& operator=(const CCommandProcessor&) = delete;
  ~CCommandProcessor() override;

  // Runs the command (checks, then Do) and records it under undoText. Takes
  // the command over in every case: a refused or failed command is destroyed.
  // Returns false when the command was refused or failed. An exception from
  // the command passes to the caller after the command is destroyed.
  bool DoCommand(CmdPtr cmd, const std::string& undoText);
  bool DoCommand(CCmdObject* cmd, const std::string& undoText) { return DoCommand(CmdPtr(cmd), undoText); }

  // Runs each command on its own; one that is refused or fails is dropped
  // without stopping the others and without a report. The commands that ran
  // form one undo step under undoText. Returns true when all of them ran.
  bool DoIndependentCommandsSilently(std::vector<CmdPtr> cmds, const std::string& undoText);

  bool CanUndo() const { return groups_.empty() && !undo_.empty(); }
  bool CanRedo() const { return groups_.empty() && !redo_.empty(); }
  // The text of the step that Undo or Redo would take back; empty when none.
  std::string GetNextUndoCmdName() const { return undo_.empty() ? std::string() : undo_.back().text; }
  std::string GetNextRedoCmdName() const { return redo_.empty() ? std::string() : redo_.back().text; }
  std::size_t GetUndoCount() const { return undo_.size(); }
  std::size_t GetRedoCount() const { return redo_.size(); }

  // Takes back up to count steps. With discard set, the undone steps are
  // dropped instead of being kept for Redo. Refused (false) while a
  // transaction is open, since it would undo work under the transaction.
  bool Undo(int count = 1, bool discard = false);
  bool Redo(int count = 1);
  // Forgets every undo and redo step (after reading a network, for example).
  void ClearUndoRedo();

  // One state value that changes with every executed, undone or redone
  // command; the network compares it with the value at the last save to tell
  // whether it changed. A caller that makes a change that must not count
  // (the seed of the next run) saves it before and restores it afterwards.
  uint64_t GetState() const { return state_; }
  void SetState(uint64_t state) { state_ = state; }

  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  // Where the processor tells of changes of its undo state (what Undo and
  // Redo would do next); menus follow them.
  CEventSource<CTransactionStateEvent>& GetTransactionStateEvents() { return stateEvents_; }

  // Group stack, for the scope classes. BeginGroup returns the group's id;
  // groups must be ended innermost first (an outer end also ends the inner
  // ones: committing them into it, or rolling them back with it).
  enum class GroupKind { Transaction, NotUndoable };
  std::size_t BeginGroup(GroupKind kind, std::string name);
  void RenameGroup(std::size_t id, std::string name);
  // Records the group's commands: into the enclosing group, or as one undo
  // step named after the group (nothing when the group is empty).
  void CommitGroup(std::size_t id);
  // Undoes the group's commands in reverse order and destroys them.
  void RollbackGroup(std::size_t id);
  // Ends the group and hands its commands to the caller, already executed.
  std::vector<CmdPtr> TakeGroup(std::size_t id);
  bool IsGroupOpen(std::size_t id) const;
  bool IsInTransaction() const;
  bool IsNotUndoable() const;

  // Adds executed commands as one undo step (used by the delayed
  // transaction); clears the redo stack.
  void PushUndoStep(std::string text, std::vector<CmdPtr> cmds);

  // ICommandHandler: runs or undoes the given commands for a composite.
  void operator()(const std::vector<CCmdObject*>& commands, bool undo) override;
  bool HasErrors() const override { return handlerErrors_; }

 private:
  struct Step {
    std::string text;
    std::vector<CmdPtr> cmds;
  };
  struct Group {
    std::size_t id;
    GroupKind kind;
    std::string name;
    std::vector<CmdPtr> cmds;
  };

  bool runChecked(CCmdObject& cmd);
  void record(CmdPtr cmd, const std::string& undoText);
  void notify(CCmdObject& cmd, Phase phase);
  void raiseState(int state) { stateEvents_.Broadcast(CTransactionStateEvent{state}); }
  std::size_t indexOfGroup(std::size_t id) const;

  std::vector<Step> undo_;
  std::vector<Step> redo_;
  std::vector<Group> groups_;
  std::size_t nextGroupId_ = 1;
  uint64_t state_ = 0;
  bool handlerErrors_ = false;
  Observer observer_;
  CEventSource<CTransactionStateEvent> stateEvents_;
};
