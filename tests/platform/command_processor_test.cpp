/*
 * Drives the command processor with commands that set one int, so that every do, undo and rollback
 * can be read off plain variables. Single commands come first, then the scopes that change how
 * commands are recorded: a scoped transaction joins them into one step or takes them back, a
 * not-undoable scope keeps them out of the undo list, and a delayed transaction gathers steps
 * until its own commit. These scopes act through their destructors, so the inner blocks in the
 * tests decide when a change is kept or undone. The last test covers the links between event
 * sources and listeners.
 */
#include "platform/netfoundation/command_processor.h"
#include "platform/netfoundation/delayed_transaction.h"
#include "platform/netfoundation/event_listener.h"
#include "platform/netfoundation/not_undoable_scope.h"
#include "platform/netfoundation/scoped_transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Sets one int and remembers the old value; can be told to fail or throw.
class SetIntCmd : public CCmdObject {
 public:
  // Refuse stops at Check, Fail returns false from Do, and Throw leaves Do by an exception; none
  // of the three touches the target.
  enum class Mode { Ok, Refuse, Fail, Throw };
  SetIntCmd(int& target, int value, Mode mode = Mode::Ok) : target_(target), value_(value), mode_(mode) {}
  bool Check(ICommandHandler&) override { return mode_ != Mode::Refuse; }
  bool Do(ICommandHandler&) override {
    if (mode_ == Mode::Fail) return false;
    if (mode_ == Mode::Throw) throw std::runtime_error("boom");
    // Read at each Do and not in the constructor, so Undo restores the value found just before
    // this run, also after a redo or when several commands on one int are queued.
    old_ = target_;
    target_ = value_;
    return true;
  }
  void Undo() override { target_ = old_; }

 private:
  // A reference, so the int has to outlive every later Do or Undo of the command.
  int& target_;
  int value_;
  int old_ = 0;
  Mode mode_;
};

std::unique_ptr<CCmdObject> set(int& target, int value, SetIntCmd::Mode mode = SetIntCmd::Mode::Ok) {
  return std::make_unique<SetIntCmd>(target, value, mode);
}

TEST(CommandProcessor, DoUndoRedoKeepsTextsInOrder) {
  CCommandProcessor cp;
  int x = 0;
  EXPECT_FALSE(cp.CanUndo());
  EXPECT_TRUE(cp.DoCommand(set(x, 1), "Set one"));
  EXPECT_TRUE(cp.DoCommand(set(x, 2), "Set two"));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(cp.GetNextUndoCmdName(), "Set two");

  EXPECT_TRUE(cp.Undo());
  EXPECT_EQ(x, 1);
  EXPECT_EQ(cp.GetNextUndoCmdName(), "Set one");
  EXPECT_EQ(cp.GetNextRedoCmdName(), "Set two");

  EXPECT_TRUE(cp.Undo());
  EXPECT_EQ(x, 0);
  EXPECT_FALSE(cp.CanUndo());
  EXPECT_FALSE(cp.Undo());

  EXPECT_TRUE(cp.Redo(2));
  EXPECT_EQ(x, 2);
  EXPECT_FALSE(cp.CanRedo());

  // A new command after an undo drops what could have been redone.
  cp.Undo();
  cp.DoCommand(set(x, 7), "Set seven");
  EXPECT_FALSE(cp.CanRedo());
  // The undo left only "Set one", and "Set seven" went on top of it, which makes two steps.
  EXPECT_EQ(cp.GetUndoCount(), 2u);
}

TEST(CommandProcessor, UndoWithDiscardForgetsTheStep) {
  CCommandProcessor cp;
  int x = 0;
  cp.DoCommand(set(x, 5), "Set");
  EXPECT_TRUE(cp.Undo(1, true));
  EXPECT_EQ(x, 0);
  EXPECT_FALSE(cp.CanRedo());
}

TEST(CommandProcessor, RefusedFailedAndThrowingCommandsAreNotRecorded) {
  CCommandProcessor cp;
  int x = 3;
  EXPECT_FALSE(cp.DoCommand(set(x, 1, SetIntCmd::Mode::Refuse), "Refused"));
  EXPECT_FALSE(cp.DoCommand(set(x, 1, SetIntCmd::Mode::Fail), "Failed"));
  // The exception reaches the caller, unlike a refusal or failure, which only gives false.
  EXPECT_THROW(cp.DoCommand(set(x, 1, SetIntCmd::Mode::Throw), "Throws"), std::runtime_error);
  EXPECT_FALSE(cp.DoCommand(std::unique_ptr<CCmdObject>(), "Null"));
  EXPECT_EQ(x, 3);
  EXPECT_FALSE(cp.CanUndo());
}

TEST(CommandProcessor, StateChangesWithEveryChangeAndCanBeRestored) {
  CCommandProcessor cp;
  int x = 0;
  uint64_t saved = cp.GetState();
  cp.DoCommand(set(x, 1), "a");
  EXPECT_NE(cp.GetState(), saved);
  cp.SetState(saved);
  EXPECT_EQ(cp.GetState(), saved);
  cp.Undo();
  // x is 0 again as it was when the state was saved, yet the state differs: an undo counts as a
  // change of its own.
  EXPECT_NE(cp.GetState(), saved);
}

TEST(CommandProcessor, IndependentCommandsFormOneStepAndSkipFailures) {
  CCommandProcessor cp;
  int a = 0, b = 0, c = 0;
  std::vector<std::unique_ptr<CCmdObject>> cmds;
  cmds.push_back(set(a, 1));
  cmds.push_back(set(b, 2, SetIntCmd::Mode::Throw));
  cmds.push_back(set(c, 3));
  // The exception of the second command does not get out; it only turns the result to false, while
  // the commands before and after it stay done.
  EXPECT_FALSE(cp.DoIndependentCommandsSilently(std::move(cmds), "Delete previous simulation runs"));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(cp.GetUndoCount(), 1u);
  EXPECT_EQ(cp.GetNextUndoCmdName(), "Delete previous simulation runs");
  cp.Undo();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 0);
}

TEST(ScopedTransaction, CommitMakesOneStepUnderItsName) {
  CCommandProcessor cp;
  int a = 0, b = 0;
  {
    CScopedTransaction t(cp, "Insert link");
    cp.DoCommand(set(a, 1), "inner a");
    cp.DoCommand(set(b, 2), "inner b");
    EXPECT_FALSE(cp.CanUndo()) << "no undo while a transaction is open";
    t.Rename("Insert connector");
    t.Commit();
  }
  EXPECT_EQ(cp.GetUndoCount(), 1u);
  EXPECT_EQ(cp.GetNextUndoCmdName(), "Insert connector");
  cp.Undo();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  cp.Redo();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

TEST(ScopedTransaction, DestructionWithoutCommitRollsBackInReverseOrder) {
  CCommandProcessor cp;
  int x = 0;
  cp.DoCommand(set(x, 1), "before");
  try {
    CScopedTransaction t(cp, "Change");
    cp.DoCommand(set(x, 2), "");
    cp.DoCommand(set(x, 3), "");
    // Unwinding destroys t before the handler runs, so the rollback is complete by the checks. The
    // order matters: undoing 3 gives 2, then undoing 2 gives 1; the other way round x would end at
    // 2.
    throw std::runtime_error("half-way failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(x, 1);
  EXPECT_EQ(cp.GetUndoCount(), 1u);
  EXPECT_EQ(cp.GetNextUndoCmdName(), "before");
}

TEST(ScopedTransaction, NestedCommitJoinsOuterAndOuterRollbackTakesAllBack) {
  CCommandProcessor cp;
  int a = 0, b = 0;
  {
    CScopedTransaction outer(cp, "Outer");
    cp.DoCommand(set(a, 1), "");
    {
      CScopedTransaction inner(cp, "Inner");
      cp.DoCommand(set(b, 2), "");
      // The inner commit only hands its commands to the outer transaction, which is never
      // committed and so takes back both a and b.
      inner.Commit();
    }
    EXPECT_EQ(b, 2);
  }
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(cp.CanUndo());
}

TEST(ScopedTransaction, EmptyCommitAddsNoStep) {
  CCommandProcessor cp;
  CScopedTransaction t(cp, "Nothing");
  t.Commit();
  EXPECT_FALSE(cp.CanUndo());
}

TEST(NotUndoableScope, ChangesStayButCannotBeUndone) {
  CCommandProcessor cp;
  int x = 0, y = 0;
  cp.DoCommand(set(y, 9), "earlier");
  {
    CNotUndoableScope scope(cp);
    EXPECT_TRUE(cp.IsNotUndoable());
    cp.DoCommand(set(x, 5), "hidden");
  }
  EXPECT_EQ(x, 5);
  EXPECT_EQ(cp.GetUndoCount(), 1u);
  EXPECT_EQ(cp.GetNextUndoCmdName(), "earlier");
  // Inside a transaction the not-undoable change survives a rollback.
  {
    CScopedTransaction t(cp, "t");
    // Declared after t, so it is destroyed first, and the not-undoable mode has ended before t
    // rolls back.
    CNotUndoableScope scope(cp);
    cp.DoCommand(set(x, 6), "");
  }
  EXPECT_EQ(x, 6);
}

TEST(DelayedTransaction, StepsJoinAndCommitAsOneUndoStep) {
  CCommandProcessor cp;
  int x = 0, y = 0;
  {
    CDelayedTransaction run(cp, "Simulation run");
    {
      CDelayedScopedTransaction step(run);
      cp.DoCommand(set(x, 1), "");
      step.Commit();
    }
    {
      CDelayedScopedTransaction step(run);
      cp.DoCommand(set(y, 2), "");
      // left without Commit: taken back
    }
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(DoCommandInDelayedTransaction(run, set(y, 3)));
    // The step setting x and the command setting y to 3 count; the step that was rolled back left
    // nothing behind.
    EXPECT_EQ(run.Size(), 2u);
    EXPECT_FALSE(cp.CanUndo());
    run.Commit();
  }
  EXPECT_EQ(cp.GetNextUndoCmdName(), "Simulation run");
  cp.Undo();
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(DelayedTransaction, DestructionWithoutCommitKeepsChangesWithoutUndo) {
  CCommandProcessor cp;
  int x = 0;
  {
    CDelayedTransaction run(cp, "Run");
    // Without a commit the run drops its undo information but not the change, whereas a scoped
    // transaction would roll back.
    DoCommandInDelayedTransaction(run, set(x, 4));
  }
  EXPECT_EQ(x, 4);
  EXPECT_FALSE(cp.CanUndo());
}

struct Ev {
  int kind;
};
struct Recorder : CEventListener<Ev> {
  std::vector<int> kinds;
  void HandleEvent(const Ev& e) override { kinds.push_back(e.kind); }
};

TEST(EventListener, RegistrationIsMutualAndDestructionDetaches) {
  CEventSource<Ev> a, b;
  {
    Recorder r;
    a.RegisterHandler(&r);
    a.RegisterHandler(&r);  // twice links once
    b.RegisterHandler(&r);
    a.Broadcast({1});
    b.Broadcast({2});
    EXPECT_EQ(r.kinds, (std::vector<int>{1, 2}));
    EXPECT_EQ(a.GetListenerCount(), 1u);
    // Only the link to a is cut; b remains as the one source and is detached by the listener's
    // destructor.
    r.Detach(&a);
    r.Detach(&a);  // not held any more: nothing happens
    a.Broadcast({3});
    EXPECT_EQ(r.kinds.size(), 2u);
    EXPECT_EQ(r.GetSources().size(), 1u);
  }
  EXPECT_EQ(b.GetListenerCount(), 0u);
  b.Broadcast({4});  // must not touch the destroyed listener
}

}  // namespace
