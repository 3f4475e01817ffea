#pragma once
// CDelayedTransaction: collects the changes a simulation run makes, step by
// step, and records them at the end as one undo step (Commit), or leaves them
// in place without an undo step (Discard, or destruction without Commit).
// Each time step opens one CDelayedScopedTransaction on it: its commands join
// the delayed transaction when the step commits, and are taken back when the
// step is left without Commit (an exception in the step).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CCmdObject;
class CCommandProcessor;

class CDelayedTransaction {
 public:
  CDelayedTransaction(CCommandProcessor& processor, std::string name);
  CDelayedTransaction(const CDelayedTransaction&) = delete;
  CDelayedTransaction& operator=(const CDelayedTransaction&) = delete;
  ~CDelayedTransaction();

  CCommandProcessor& GetCommandProcessor() const { return processor_; }
  // Runs one command now and keeps it in this transaction; false when it was
  // refused or failed (it is then destroyed).
  bool DoCommandInDelayedTransaction(std::unique_ptr<CCmdObject> cmd);
  void Add(std::vector<std::unique_ptr<CCmdObject>> cmds);
  std::size_t Size() const { return cmds_.size(); }
  // Records everything collected as one undo step under the name.
  void Commit();
  // Keeps the changes but gives up their undo.
  void Discard();

 private:
  CCommandProcessor& processor_;
  std::string name_;
  std::vector<std::unique_ptr<CCmdObject>> cmds_;
};

class CDelayedScopedTransaction {
 public:
  explicit CDelayedScopedTransaction(CDelayedTransaction& delayed);
  CDelayedScopedTransaction(const CDelayedScopedTransaction&) = delete;
  CDelayedScopedTransaction& operator=(const CDelayedScopedTransaction&) = delete;
  ~CDelayedScopedTransaction();
  // Hands the commands run in this scope to the delayed transaction.
  void Commit();

 private:
  CDelayedTransaction& delayed_;
  std::size_t group_;
  bool open_ = true;
};

// Runs cmd inside the delayed transaction (see CDelayedTransaction).
bool DoCommandInDelayedTransaction(CDelayedTransaction& delayed, std::unique_ptr<CCmdObject> cmd);
