#pragma once
// CNotUndoableScope: commands run while it lives change the network but are
// not recorded, so they cannot be undone (changes a simulation run makes,
// for example). Earlier undo steps stay.

#include <cstddef>

#include "platform/netfoundation/command_processor.h"

class CNotUndoableScope {
 public:
  explicit CNotUndoableScope(CCommandProcessor& processor)
      : processor_(processor), group_(processor.BeginGroup(CCommandProcessor::GroupKind::NotUndoable, {})) {}
  CNotUndoableScope(const CNotUndoableScope&) = delete;
  CNotUndoableScope& operator=(const CNotUndoableScope&) = delete;
  ~CNotUndoableScope() { processor_.CommitGroup(group_); }

 private:
  CCommandProcessor& processor_;
  std::size_t group_;
};
