/*
 * Gathers commands that have already run and turns them into one undo step at the end. They run
 * inside an ordinary transaction group of the processor, and TakeGroup pulls them out before they
 * reach the undo stack. Commit passes the collected list to PushUndoStep.
 */
#include "platform/netfoundation/delayed_transaction.h"

#include "platform/netfoundation/command_processor.h"

#include <utility>

CDelayedTransaction::CDelayedTransaction(CCommandProcessor& processor, std::string name)
    : processor_(processor), name_(std::move(name)) {}

CDelayedTransaction::~CDelayedTransaction() = default;

bool CDelayedTransaction::DoCommandInDelayedTransaction(std::unique_ptr<CCmdObject> cmd) {
  std::size_t group = processor_.BeginGroup(CCommandProcessor::GroupKind::Transaction, name_);
  bool ok = false;
  try {
    ok = processor_.DoCommand(std::move(cmd), name_);
  } catch (...) {
    // Closes the group before the exception goes on; left open, it would block Undo and Redo.
    processor_.RollbackGroup(group);
    throw;
  }
  // After a refused command the group is empty and nothing is added.
  Add(processor_.TakeGroup(group));
  return ok;
}

void CDelayedTransaction::Add(std::vector<std::unique_ptr<CCmdObject>> cmds) {
  for (auto& c : cmds) cmds_.push_back(std::move(c));
}

void CDelayedTransaction::Commit() { processor_.PushUndoStep(name_, std::move(cmds_)); cmds_.clear(); }

// Destroys the commands without calling their Undo, so the changes stay.
void CDelayedTransaction::Discard() { cmds_.clear(); }

CDelayedScopedTransaction::CDelayedScopedTransaction(CDelayedTransaction& delayed)
    : delayed_(delayed),
      group_(delayed.GetCommandProcessor().BeginGroup(CCommandProcessor::GroupKind::Transaction, {})) {}

CDelayedScopedTransaction::~CDelayedScopedTransaction() {
  if (!open_) return;
  try {
    delayed_.GetCommandProcessor().RollbackGroup(group_);
  } catch (...) {
    // Unwinding already; the undone part stays undone.
  }
}

void CDelayedScopedTransaction::Commit() {
  if (!open_) return;
  // Keeps the destructor from rolling back.
  open_ = false;
  delayed_.Add(delayed_.GetCommandProcessor().TakeGroup(group_));
}

bool DoCommandInDelayedTransaction(CDelayedTransaction& delayed, std::unique_ptr<CCmdObject> cmd) {
  return delayed.DoCommandInDelayedTransaction(std::move(cmd));
}
