#include "platform/netfoundation/scoped_transaction.h"

#include "platform/netfoundation/command_processor.h"

#include <utility>

CScopedTransaction::CScopedTransaction(CCommandProcessor& processor, std::string name, bool /*flag*/)
    : processor_(processor), group_(processor.BeginGroup(CCommandProcessor::GroupKind::Transaction, std::move(name))) {}

CScopedTransaction::~CScopedTransaction() {
  try {
    Rollback();
  } catch (...) {
    // An undo that throws while unwinding must not end the program; the
    // commands already undone stay undone.
  }
}

void CScopedTransaction::Rename(std::string name) { processor_.RenameGroup(group_, std::move(name)); }

void CScopedTransaction::Commit() {
  if (!open_) return;
  open_ = false;
  processor_.CommitGroup(group_);
}

void CScopedTransaction::Rollback() {
  if (!open_) return;
  open_ = false;
  processor_.RollbackGroup(group_);
}

bool CScopedTransaction::IsOpen() const { return open_ && processor_.IsGroupOpen(group_); }
