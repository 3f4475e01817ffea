#pragma once
// CScopedTransaction: groups the commands run while it lives into one undo
// step under its name ("Insert link"). Commit records them; without Commit
// the destructor takes every one of them back, creations included, so an
// operation that fails half-way leaves the network as it was.
// CScopedTransactionFamily is the same with the name given later (Rename).

#include <cstddef>
#include <string>

class CCommandProcessor;

class CScopedTransaction {
 public:
  CScopedTransaction(CCommandProcessor& processor, std::string name, bool flag = true);
  CScopedTransaction(const CScopedTransaction&) = delete;
  CScopedTransaction& operator=(const CScopedTransaction&) = delete;
  ~CScopedTransaction();

  void Rename(std::string name);
  // Records the commands as one undo step (or into an enclosing transaction).
  // Further calls do nothing.
  void Commit();
  // Takes the commands back now; further calls and the destructor do nothing.
  void Rollback();
  bool IsOpen() const;

 private:
  CCommandProcessor& processor_;
  std::size_t group_;
  bool open_ = true;
};

using CScopedTransactionFamily = CScopedTransaction;
