/*
 * Runs commands and keeps their undo history. A command passes runChecked, then record puts it
 * into the innermost open group or makes it an undo step of its own. Closing a group moves its
 * commands into the enclosing one, and the outermost group becomes one step through PushUndoStep.
 * A new step clears the redo stack, while Undo and Redo move whole steps between the two stacks
 * and refuse to work while a group is open.
 */
#include "platform/netfoundation/command_processor.h"

#include <stdexcept>
#include <utility>

namespace {
constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
}

CCommandProcessor::~CCommandProcessor() = default;

// The processor passes itself as the handler, so a composite command can run its parts through
// operator(). state_ and the observer are touched only once both parts have succeeded; a failed
// second part takes the first one back.
bool CCommandProcessor::runChecked(CCmdObject& cmd) {
  if (!cmd.PreCheck(*this) || !cmd.Check(*this) || !cmd.CompleteCheck(*this)) return false;
  if (!cmd.Do(*this)) return false;
  if (!cmd.DoSecondPart(*this)) {
    cmd.Undo();
    return false;
  }
  ++state_;
  notify(cmd, Phase::AfterDo);
  return true;
}

void CCommandProcessor::notify(CCmdObject& cmd, Phase phase) {
  // BroadcastEventAfterDo decides for the undo and redo phases as well.
  if (observer_ && cmd.BroadcastEventAfterDo()) observer_(cmd, phase);
}

void CCommandProcessor::record(CmdPtr cmd, const std::string& undoText) {
  if (!groups_.empty()) {
    Group& top = groups_.back();
    // Inside a not-undoable scope the change stays but cannot be taken back.
    if (top.kind == GroupKind::NotUndoable) return;
    // undoText is not used here: the step will carry the name of the outermost group.
    top.cmds.push_back(std::move(cmd));
    return;
  }
  if (!cmd->IsUndoable()) return;
  redo_.clear();
  Step step{undoText, {}};
  step.cmds.push_back(std::move(cmd));
  undo_.push_back(std::move(step));
}

bool CCommandProcessor::DoCommand(CmdPtr cmd, const std::string& undoText) {
  if (!cmd) return false;
  if (!runChecked(*cmd)) return false;
  record(std::move(cmd), undoText);
  raiseState(CTransactionStateEvent::kCommandDone);
  return true;
}

bool CCommandProcessor::DoIndependentCommandsSilently(std::vector<CmdPtr> cmds, const std::string& undoText) {
  std::size_t id = BeginGroup(GroupKind::Transaction, undoText);
  bool all = true;
  for (CmdPtr& c : cmds) {
    // Null entries are skipped and do not turn the result to false.
    if (!c) continue;
    bool ok = false;
    // An exception counts as a failure of this command alone, so the remaining ones still run.
    try {
      ok = runChecked(*c);
    } catch (...) {
      ok = false;
    }
    if (ok)
      record(std::move(c), undoText);
    else
      all = false;
    c.reset();
  }
  CommitGroup(id);
  return all;
}

bool CCommandProcessor::Undo(int count, bool discard) {
  if (!groups_.empty()) return false;
  bool any = false;
  // A count above the number of steps stops at the empty stack: Undo(5) with two steps takes back
  // two and returns true.
  for (int i = 0; i < count && !undo_.empty(); ++i) {
    Step step = std::move(undo_.back());
    undo_.pop_back();
    // The newest command goes first, so each one finds the network as it left it.
    for (auto it = step.cmds.rbegin(); it != step.cmds.rend(); ++it) {
      (*it)->Undo();
      ++state_;
      notify(**it, Phase::AfterUndo);
    }
    if (!discard) redo_.push_back(std::move(step));
    any = true;
  }
  if (any) raiseState(CTransactionStateEvent::kUndone);
  return any;
}

bool CCommandProcessor::Redo(int count) {
  if (!groups_.empty()) return false;
  bool any = false;
  for (int i = 0; i < count && !redo_.empty(); ++i) {
    Step step = std::move(redo_.back());
    redo_.pop_back();
    for (CmdPtr& c : step.cmds) {
      c->Redo();
      ++state_;
      notify(*c, Phase::AfterRedo);
    }
    // Pushed directly, because PushUndoStep would clear the redo steps still waiting.
    undo_.push_back(std::move(step));
    any = true;
  }
  if (any) raiseState(CTransactionStateEvent::kRedone);
  return any;
}

void CCommandProcessor::ClearUndoRedo() {
  undo_.clear();
  redo_.clear();
  raiseState(CTransactionStateEvent::kCleared);
}

std::size_t CCommandProcessor::BeginGroup(GroupKind kind, std::string name) {
  // Ids count upwards, so a late call with the id of an ended group finds nothing and has no
  // effect.
  std::size_t id = nextGroupId_++;
  groups_.push_back(Group{id, kind, std::move(name), {}});
  return id;
}

std::size_t CCommandProcessor::indexOfGroup(std::size_t id) const {
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].id == id) return i;
  return kNoGroup;
}

bool CCommandProcessor::IsGroupOpen(std::size_t id) const { return indexOfGroup(id) != kNoGroup; }

void CCommandProcessor::RenameGroup(std::size_t id, std::string name) {
  std::size_t i = indexOfGroup(id);
  if (i != kNoGroup) groups_[i].name = std::move(name);
}

bool CCommandProcessor::IsInTransaction() const {
  for (const Group& g : groups_)
    if (g.kind == GroupKind::Transaction) return true;
  return false;
}

// Only the innermost group counts here, whereas IsInTransaction looks through the whole stack.
bool CCommandProcessor::IsNotUndoable() const {
  return !groups_.empty() && groups_.back().kind == GroupKind::NotUndoable;
}

void CCommandProcessor::CommitGroup(std::size_t id) {
  std::size_t i = indexOfGroup(id);
  if (i == kNoGroup) return;
  while (groups_.size() > i + 1) CommitGroup(groups_.back().id);
  // The inner groups are closed by now, so the wanted group is the last one.
  Group g = std::move(groups_.back());
  groups_.pop_back();
  if (!groups_.empty()) {
    if (g.kind == GroupKind::NotUndoable || g.cmds.empty()) return;
    Group& parent = groups_.back();
    if (parent.kind == GroupKind::NotUndoable) return;
    // Appending keeps the order of execution, which a later undo or rollback walks backwards.
    for (CmdPtr& c : g.cmds) parent.cmds.push_back(std::move(c));
    return;
  }
  // The outermost group is closed: Undo and Redo are possible again, which
  // PushUndoStep announces with the new step.
  if (g.kind != GroupKind::NotUndoable && !g.cmds.empty()) {
    PushUndoStep(std::move(g.name), std::move(g.cmds));
    return;
  }
  // Raised even though no step was added, since CanUndo and CanRedo may change once no group is
  // open.
  raiseState(CTransactionStateEvent::kCommitted);
}

void CCommandProcessor::RollbackGroup(std::size_t id) {
  std::size_t i = indexOfGroup(id);
  if (i == kNoGroup) return;
  while (groups_.size() > i + 1) RollbackGroup(groups_.back().id);
  Group g = std::move(groups_.back());
  groups_.pop_back();
  for (auto it = g.cmds.rbegin(); it != g.cmds.rend(); ++it) {
    (*it)->Undo();
    // Rolling back counts on and does not return to the old value: from 5, two commands run and
    // rolled back give 9.
    ++state_;
    notify(**it, Phase::AfterUndo);
  }
  raiseState(CTransactionStateEvent::kRolledBack);
}

// Inner groups are committed into this one first, so their commands are handed over too. No undo
// step is made and no event is raised.
std::vector<CCommandProcessor::CmdPtr> CCommandProcessor::TakeGroup(std::size_t id) {
  std::size_t i = indexOfGroup(id);
  if (i == kNoGroup) return {};
  while (groups_.size() > i + 1) CommitGroup(groups_.back().id);
  std::vector<CmdPtr> cmds = std::move(groups_.back().cmds);
  groups_.pop_back();
  return cmds;
}

void CCommandProcessor::PushUndoStep(std::string text, std::vector<CmdPtr> cmds) {
  if (cmds.empty()) return;
  if (!groups_.empty()) {
    Group& top = groups_.back();
    if (top.kind == GroupKind::NotUndoable) return;
    for (CmdPtr& c : cmds) top.cmds.push_back(std::move(c));
    return;
  }
  redo_.clear();
  undo_.push_back(Step{std::move(text), std::move(cmds)});
  raiseState(CTransactionStateEvent::kCommitted);
}

void CCommandProcessor::operator()(const std::vector<CCmdObject*>& commands, bool undo) {
  if (undo) {
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) (*it)->Undo();
    return;
  }
  // HasErrors speaks of the latest forward run; undoing leaves the flag alone.
  handlerErrors_ = false;
  for (CCmdObject* c : commands) {
    // A refused or failed part sets the flag but does not stop the parts after it.
    if (!c->PreCheck(*this) || !c->Check(*this) || !c->Do(*this)) handlerErrors_ = true;
  }
}
