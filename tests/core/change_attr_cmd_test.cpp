/*
 * Checks that attribute changes made through a command can be applied, undone and redone, and that
 * a refused value leaves the network as it was. A typical test fills a command with AddObject,
 * which records object, old value and new value as one row at the same index, and then hands the
 * raw pointer to the command processor of the fixture's network. DoCommand takes over the command:
 * an accepted one is kept for undo, a refused one is destroyed, so its rows and findings have to
 * be read beforehand. The later tests group several such commands into one.
 */
#include "core/change_attr_cmd.h"
#include "core/change_multi_attr_cmd.h"

#include "platform/netfoundation/orvane_critical_exception.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives each test its own network whose simulation starts at speed 1.0 and seed 42. Those are the
// values the tests expect back after an undo or a refusal.
class ChangeAttrCmdTest : public ::testing::Test {
 protected:
  ChangeAttrCmdTest() : sim_(net_.GetSimulation()) {
    sim_.simSpeed = 1.0;
    sim_.randSeed = 42;
  }

  // The caller owns the result and must pass it to DoCommand, to a multi command or to a
  // unique_ptr.
  CChangeAttrCmd<CSimulation>* newSimCmd(const char* attr) {
    return new CChangeAttrCmd<CSimulation>(net_, net_.GetSimulationAttrIF().Bind(attr), true, 0, CStringFormat());
  }
  CLink& addLink(uint32_t no, const std::string& name) {
    auto link = net_.GetLinkManager().New(no);
    link->name = name;
    // Taken before the move, because link no longer holds the object after Insert.
    CLink& ref = *link;
    // EXPECT_TRUE and not ASSERT_TRUE: a fatal assertion returns without a value and does not
    // compile in a function that has a result.
    EXPECT_TRUE(net_.GetLinkManager().Insert(std::move(link)));
    return ref;
  }
  CCommandProcessor& processor() { return net_.GetCommandProcessor(); }

  // Must stay declared before sim_, which the constructor binds to an object inside this network.
  CNetwork net_;
  CSimulation& sim_;
};

TEST_F(ChangeAttrCmdTest, DoUndoRedoSwitchBetweenNewAndOldValue) {
  auto* cmd = newSimCmd(kSimulationSimulationSpeedAttr);
  ASSERT_TRUE(cmd->AddObject(&sim_, 2.5));
  // The old value is read when the object is added, before the command has run.
  EXPECT_EQ(cmd->GetOldValues()[0].Get<double>(), 1.0);

  ASSERT_TRUE(processor().DoCommand(cmd, "Set simulation speed."));
  EXPECT_EQ(sim_.simSpeed, 2.5);
  EXPECT_EQ(processor().GetNextUndoCmdName(), "Set simulation speed.");
  EXPECT_TRUE(cmd->IsOk());

  ASSERT_TRUE(processor().Undo());
  EXPECT_EQ(sim_.simSpeed, 1.0);
  ASSERT_TRUE(processor().Redo());
  EXPECT_EQ(sim_.simSpeed, 2.5);
  ASSERT_TRUE(processor().Undo());
  EXPECT_EQ(sim_.simSpeed, 1.0);
}

TEST_F(ChangeAttrCmdTest, AddObjectAfterDoThrowsAndChangesNothing) {
  auto* cmd = newSimCmd(kSimulationRandomSeedAttr);
  ASSERT_TRUE(cmd->AddObject(&sim_, 7));
  ASSERT_TRUE(processor().DoCommand(cmd, "Set random seed."));
  // The processor keeps the command for undo; it must not be refilled, also
  // not after it was undone.
  for (bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "after Undo" : "after Do");
    if (undone) {
      ASSERT_TRUE(processor().Undo());
    }
    // A try block instead of EXPECT_THROW, because the source and line stored in the exception are
    // checked as well.
    try {
      cmd->AddObject(&sim_, 9);
      FAIL() << "AddObject after Do did not throw";
    } catch (const COrvaneCriticalException& e) {
      EXPECT_EQ(e.GetSource(), "OneAttrCmd");
      // A fixed expectation: if the line number that the command reports changes, this value has
      // to change with it.
      EXPECT_EQ(e.GetLine(), 274u);
    }
    // The rejected call must not leave half a row behind. If only one of the three lists grew, an
    // index would no longer mean the same object in all of them.
    EXPECT_EQ(cmd->GetObjectCount(), 1u);
    EXPECT_EQ(cmd->GetNewValues().Size(), 1u);
    EXPECT_EQ(cmd->GetOldValues().Size(), 1u);
  }
  // The second pass ended with the command undone, so the seed is back at 42 and one redo is still
  // available to set it to 7.
  EXPECT_EQ(sim_.randSeed, 42);
  ASSERT_TRUE(processor().Redo());
  EXPECT_EQ(sim_.randSeed, 7);
}

TEST_F(ChangeAttrCmdTest, RefusedValueKeepsVectorsAlignedAndRefusesTheCommand) {
  auto* cmd = newSimCmd(kSimulationSimulationSpeedAttr);
  ASSERT_TRUE(cmd->AddObject(&sim_, 3.0));
  EXPECT_FALSE(cmd->AddObject(&sim_, -1.0));  // the speed factor must be above 0
  // Text that is not a number is refused in the same way as a number out of range.
  EXPECT_FALSE(cmd->AddObject(&sim_, std::string("fast")));

  // Fatal assertions, because the checks below index the rows up to 2.
  ASSERT_EQ(cmd->GetObjectCount(), 3u);
  ASSERT_EQ(cmd->GetNewValues().Size(), 3u);
  ASSERT_EQ(cmd->GetOldValues().Size(), 3u);
  EXPECT_EQ(cmd->GetNewValues()[0].Get<double>(), 3.0);
  // A refused row keeps its object and old value. Only its new value is empty, and the reason is
  // stored under the same index.
  for (std::size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cmd->GetObject(i), &sim_);
    EXPECT_TRUE(cmd->GetNewValues()[i].IsEmpty());
    EXPECT_EQ(cmd->GetOldValues()[i].Get<double>(), 1.0);
    EXPECT_FALSE(cmd->GetNotPermittedReason(i).empty());
  }
  EXPECT_TRUE(cmd->GetNotPermittedReason(0).empty());

  // A command with a refused row is refused as a whole: nothing changes and
  // nothing can be undone.
  EXPECT_FALSE(processor().DoCommand(cmd, "Set simulation speed."));
  EXPECT_EQ(sim_.simSpeed, 1.0);
  EXPECT_FALSE(processor().CanUndo());
}

TEST_F(ChangeAttrCmdTest, SameObjectTwiceHasTwoEntriesAndUndoRestoresTheOriginal) {
  CLink& link = addLink(3, "main");
  auto* cmd = new CChangeAttrCmd<CLink>(net_, CLink::GetAttrIF().Bind("name"), true, 0, CStringFormat());
  ASSERT_TRUE(cmd->AddObject(&link, std::string("first")));
  ASSERT_TRUE(cmd->AddObject(&link, std::string("second")));
  EXPECT_EQ(cmd->GetNetObjectCount(), 2u);
  // The first row has not been applied yet, so the second one also records "main" and not "first"
  // as its old value.
  EXPECT_EQ(cmd->GetOldValues()[1].Get<std::string>(), "main");
  EXPECT_EQ(cmd->GetDescription(), "CLink 3: name \"main\" -> \"first\"; CLink 3: name \"main\" -> \"second\"");

  ASSERT_TRUE(processor().DoCommand(cmd, "Rename link."));
  // Rows are applied in the order they were added, so the last one wins.
  EXPECT_EQ(link.name, "second");
  ASSERT_TRUE(processor().Undo());
  // Both rows hold "main" as old value, so the result does not depend on the order in which undo
  // restores them.
  EXPECT_EQ(link.name, "main");
}

TEST_F(ChangeAttrCmdTest, ValueTheNetworkFileWouldRefuseIsRefusedWithTheReadersText) {
  CLink& link = addLink(1, "");
  // The two points lie 100 apart, which gives the length of 100 m quoted in the messages. The
  // single lane added below makes 1 the only valid lane number.
  link.polyline.points = {{0.0, 0.0, 0.0}, {100.0, 0.0, 0.0}};
  link.AddLane(3.5);
  auto point = net_.GetManager<CDataCollectionPoint>().New(1);
  point->link.Set(&link);
  point->lane = 1;
  point->pos = 50.0;
  CDataCollectionPoint& p = *point;
  ASSERT_TRUE(net_.GetManager<CDataCollectionPoint>().Insert(std::move(point)));
  struct Row {
    const char* why;
    const char* attribute;
    std::string value;
    std::string message;  // empty: accepted
  };
  // The accepted row has to stay last, since it moves the point from 50 to 100. The refused rows
  // before it rely on lane 1 and the original link still being set.
  const Row rows[] = {
      {"beyond the end of the link", "pos", "150",
       "dataCollectionPoint 1: attribute \"pos\": expected a position on link 1 (length 100 m), got 150"},
      {"a lane the link lacks", "lane", "2",
       "dataCollectionPoint 1: attribute \"lane\": expected a lane of link 1 (1 to 1), got 2"},
      {"a missing link", "link", "9",
       "dataCollectionPoint 1: attribute \"link\": expected an existing link, got 9"},
      {"on the link", "pos", "100", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const double before = p.pos;
    auto* cmd =
        new CChangeAttrCmd<CDataCollectionPoint>(net_, CDataCollectionPoint::GetAttrIF().Bind(r.attribute), true, 0, {});
    // AddObject accepts even the bad values, because each is well formed on its own. Whether it
    // fits the link is found out by CheckValues.
    ASSERT_TRUE(cmd->AddObject(&p, r.value));
    // Ignores the objects it is given and reports no errors, so the result of CheckValues depends
    // on the values alone.
    struct Handler : ICommandHandler {
      void operator()(const std::vector<CCmdObject*>&, bool) override {}
      bool HasErrors() const override { return false; }
    } handler;
    // The processor destroys a refused command: its findings are read first.
    EXPECT_EQ(cmd->CheckValues(handler), r.message.empty());
    const std::vector<std::string> messages = cmd->GetCheckResult().messages;
    const bool done = processor().DoCommand(cmd, "Move the point.");
    EXPECT_EQ(done, r.message.empty());
    if (!done) {
      EXPECT_EQ(messages, std::vector<std::string>{r.message});
      EXPECT_EQ(p.pos, before);
      EXPECT_EQ(p.lane, 1u);
      EXPECT_EQ(p.link.get(), &link);
    }
  }
  // The position equals the link length, so the permitted range includes the end of the link.
  EXPECT_EQ(p.pos, 100.0);
}

TEST_F(ChangeAttrCmdTest, KeyAttributeCannotBeChanged) {
  CLink& link = addLink(4, "");
  auto* cmd = new CChangeAttrCmd<CLink>(net_, CLink::GetAttrIF().Bind("no"), true, 0, CStringFormat());
  // The row itself is accepted; the refusal comes from DoCommand.
  ASSERT_TRUE(cmd->AddObject(&link, 9u));
  EXPECT_FALSE(processor().DoCommand(cmd, "Renumber link."));
  EXPECT_EQ(link.GetNo(), 4u);
}

TEST_F(ChangeAttrCmdTest, CommandWithoutObjectsHasEmptyDescription) {
  // This command is not passed to the processor, so the test has to delete it.
  std::unique_ptr<CChangeAttrCmd<CSimulation>> cmd(newSimCmd(kSimulationSimulationSpeedAttr));
  EXPECT_EQ(cmd->GetDescription(), "");
  EXPECT_TRUE(cmd->IsUpdateCmd());
  EXPECT_FALSE(cmd->IsInternalCmd());
}

TEST_F(ChangeAttrCmdTest, MultiAttrCommandIsOneUndoStep) {
  auto* multi = new CChangeMultiAttrCmd<CSimulation>(net_);
  // An empty holder is skipped and not stored as a null part.
  std::unique_ptr<CCmdObject> empty;
  multi->AddCommand(empty);
  EXPECT_TRUE(multi->GetCommands().empty());

  auto* speed = newSimCmd(kSimulationSimulationSpeedAttr);
  ASSERT_TRUE(speed->AddObject(&sim_, 4.0));
  auto* seed = newSimCmd(kSimulationRandomSeedAttr);
  ASSERT_TRUE(seed->AddObject(&sim_, 5));
  // AddCommand takes the part out of the holder and leaves it null. The raw pointers stay usable
  // afterwards because multi keeps the parts alive.
  for (CCmdObject* part : {static_cast<CCmdObject*>(speed), static_cast<CCmdObject*>(seed)}) {
    std::unique_ptr<CCmdObject> holder(part);
    multi->AddCommand(holder);
    EXPECT_EQ(holder, nullptr);
  }
  EXPECT_EQ(speed->GetOwner(), multi);
  // Both parts change the same simulation, and it is counted once, not twice.
  EXPECT_EQ(multi->GetNetObjectCount(), 1u);
  EXPECT_EQ(multi->GetNetObject(0), &sim_);
  EXPECT_TRUE(multi->BroadcastEventAfterDo());
  EXPECT_FALSE(multi->BroadcastEventBeforeDo());

  ASSERT_TRUE(processor().DoCommand(multi, "Edit simulation parameters."));
  EXPECT_EQ(sim_.simSpeed, 4.0);
  EXPECT_EQ(sim_.randSeed, 5);
  EXPECT_EQ(processor().GetUndoCount(), 1u);
  ASSERT_TRUE(processor().Undo());
  EXPECT_EQ(sim_.simSpeed, 1.0);
  EXPECT_EQ(sim_.randSeed, 42);
  ASSERT_TRUE(processor().Redo());
  EXPECT_EQ(sim_.simSpeed, 4.0);
  EXPECT_EQ(sim_.randSeed, 5);
}

TEST_F(ChangeAttrCmdTest, MultiAttrCommandWithARefusedPartChangesNothing) {
  auto* multi = new CChangeMultiAttrCmd<CSimulation>(net_);
  // The valid part goes first on purpose: if parts were applied one by one without checking all of
  // them beforehand, the seed would end up as 5.
  auto* seed = newSimCmd(kSimulationRandomSeedAttr);
  ASSERT_TRUE(seed->AddObject(&sim_, 5));
  auto* speed = newSimCmd(kSimulationSimulationSpeedAttr);
  // Zero is the boundary and is itself refused, since the factor must be above 0.
  EXPECT_FALSE(speed->AddObject(&sim_, 0.0));
  for (CCmdObject* part : {static_cast<CCmdObject*>(seed), static_cast<CCmdObject*>(speed)}) {
    std::unique_ptr<CCmdObject> holder(part);
    multi->AddCommand(holder);
  }
  EXPECT_FALSE(processor().DoCommand(multi, "Edit simulation parameters."));
  EXPECT_EQ(sim_.randSeed, 42);
  EXPECT_EQ(sim_.simSpeed, 1.0);
}

TEST_F(ChangeAttrCmdTest, EmptyMultiAttrCommandAnswersForNoObject) {
  CChangeMultiAttrCmd<CSimulation> multi(net_);
  // Starts with one entry to show that CopyNetObjects neither clears the vector nor appends to it
  // when there are no parts.
  std::vector<void*> out{&sim_};
  multi.CopyNetObjects(out);
  EXPECT_EQ(out, std::vector<void*>{&sim_});
  EXPECT_EQ(multi.GetNetObject(0), nullptr);
  EXPECT_EQ(multi.GetNetObjectCount(), 0u);
  EXPECT_FALSE(multi.BroadcastEventBeforeDo());
  EXPECT_FALSE(multi.BroadcastEventDuringDo());
  EXPECT_FALSE(multi.BroadcastEventAfterDo());
  EXPECT_FALSE(multi.BroadcastEventAfterCheck());
}

}  // namespace
