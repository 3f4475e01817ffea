// What the browser page shows of the program besides the drawing: the object
// lists and their edits through the edit dialog, the settings forms, the
// entries it cannot carry out, and the message pane.
#include "gui/web/object_lists.h"

#include "core/message_log.h"
#include "gui/command_ids.h"
#include "gui/gui.h"
#include "gui/web/json_text.h"
#include "gui/web/page_commands.h"
#include "gui/web/page_messages.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/simulation.h"
#include "run/run_control.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/junction_network.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <set>
#include <string>

namespace zolvan::gui::web {
namespace {

using testing::Junction;
using testing::WindowScope;

// These ids share one number space with the kCmd menu commands: the tests pass both kinds to
// ObjectListUnavailable and look both up in the map from PageUnavailableCommands.
constexpr int32_t kSignalControllerList = 140304;
constexpr int32_t kTimeIntervalList = 140115;
constexpr int32_t kEdgeList = 140206;
constexpr int32_t kVehiclesInNetworkList = 140903;

// Looks the group up anew on each call, so a test reads the current value after an edit or undo.
// Controller 1 must have the group, since the pointer is dereferenced at once; the tests use
// groups 1 and 2.
const CSignalGroup& group(const CNetwork& network, uint32_t number) {
  return *network.GetManager<CSignalController>().Get(1).GetSignalGroup(number);
}

TEST(ObjectList, ShowsTheControllerWithItsSignalGroupsAndTheSetsWithTheirIntervals) {
  WindowScope scope;
  Junction junction;
  const CNetwork& network = *GetGlobalNetwork();
  const std::optional<std::string> controllers = ObjectListJson(network, kSignalControllerList, "Signal Controllers");
  ASSERT_TRUE(controllers.has_value());
  // The checks search the raw JSON text, so the order of the fields and the absence of spaces
  // between them count as part of the format.
  EXPECT_NE(controllers->find("\"kind\":\"list\",\"id\":140304,\"title\":\"Signal Controllers\""), std::string::npos);
  EXPECT_NE(controllers->find("\"total\":1,\"owned\":false"), std::string::npos);
  EXPECT_NE(controllers->find("{\"name\":\"cycleTime\",\"unit\":\"s\",\"kind\":\"number\",\"readOnly\":false}"),
            std::string::npos);
  // The pattern ends after the name, so further columns may follow, while the opening bracket
  // before the brace pins this controller as the first row.
  EXPECT_TRUE(std::regex_search(*controllers, std::regex("\"rows\":\\[\\{\"key\":\"1\",\"values\":\\[\"1\",\"Junction\"")));
  // Below it, its signal groups: objects of their own, each keyed by the controller.
  const std::string groups = "\"title\":\"signal group\",\"typeNumber\":" + std::to_string(CSignalGroup::kTypeIdentifier);
  EXPECT_NE(controllers->find(groups), std::string::npos) << controllers->substr(0, 600);
  // The owner field repeats the key of the controller's row, and the part after the hyphen is the
  // group's own number: "1-2" is group 2 of controller 1. The value list is left open here too.
  EXPECT_NE(controllers->find("{\"owner\":\"1\",\"key\":\"1-1\",\"values\":[\"1\",\"West and east\""), std::string::npos);
  EXPECT_NE(controllers->find("{\"owner\":\"1\",\"key\":\"1-2\",\"values\":[\"2\",\"South and north\""),
            std::string::npos);

  // Time intervals are objects owned by their set, each keyed set-interval
  // and edited on its own.
  const std::optional<std::string> intervals = ObjectListJson(network, kTimeIntervalList, "Time Intervals");
  ASSERT_TRUE(intervals.has_value());
  // The text stops after "total", so the number of sets may change without breaking this check.
  EXPECT_NE(intervals->find("\"typeNumber\":" + std::to_string(CTimeInterval::kTypeIdentifier) + ",\"total\":"),
            std::string::npos)
      << intervals->substr(0, 400);
  EXPECT_NE(intervals->find("\"owned\":true"), std::string::npos);
  // Unlike the signal group rows, this one is closed right after "0": an interval shows exactly
  // one value.
  EXPECT_NE(intervals->find("\"rows\":[{\"owner\":\"1\",\"key\":\"1-1\",\"values\":[\"0\"]}"), std::string::npos)
      << intervals->substr(0, 400);
  EXPECT_TRUE(ObjectListUnavailable(network, kTimeIntervalList).empty());

  struct Row {
    const char* why;
    int32_t id;
    const char* reasonPart;  // null: the list shows
  };
  const Row rows[] = {
      {"a type the network model does not hold", kEdgeList, "holds no edge objects"},
      {"a result list", kVehiclesInNetworkList, nullptr},
      {"a list that shows", kSignalControllerList, nullptr},
      {"no list at all", kCmdSimulationContinuous, nullptr},
  };
  // A refused list must be refused twice over: ObjectListUnavailable gives the reason and
  // ObjectListJson gives no text for the same id.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string reason = ObjectListUnavailable(network, row.id);
    if (row.reasonPart) {
      EXPECT_NE(reason.find(row.reasonPart), std::string::npos) << reason;
      EXPECT_FALSE(ObjectListJson(network, row.id, "x").has_value());
    } else {
      // An empty reason means only that there is no objection. The simulation command gets one as
      // well although it is no list, so an empty reason does not promise that ObjectListJson has
      // something to show.
      EXPECT_EQ(reason, "");
    }
  }
}

// Each edit names its object by type and key and brings its values as text. A kept edit adds one
// step to the undo stack however many values it carries; a refused one leaves both the stack and
// the network as they were.
TEST(ObjectList, AnEditGoesThroughTheEditDialogAsOneUndoStep) {
  WindowScope scope;
  Junction junction;
  CNetwork& network = *GetGlobalNetwork();
  CCommandProcessor& processor = network.GetCommandProcessor();
  const int32_t groupType = CSignalGroup::kTypeIdentifier;
  const int32_t controllerType = CSignalController::kTypeIdentifier;

  struct Row {
    const char* why;
    int32_t type;
    const char* key;
    AttributeValues values;
    const char* reasonPart;  // null: kept
  };
  // The rows run in order on one network and one undo stack. The checks after the loop rely on the
  // first two being the only ones kept, with the offset edit last, so a further kept row would
  // shift what each Undo takes back.
  const Row rows[] = {
      {"two values of a signal group", groupType, "1-1", {{"amber", "4.5"}, {"name", "West, east"}}, nullptr},
      {"a value of a keyed object", controllerType, "1", {{"offset", "7"}}, nullptr},
      {"a value the dialog refuses", groupType, "1-2", {{"minGreen", "6"}, {"amber", "-1"}}, "amber"},
      {"an attribute the object lacks", groupType, "1-2", {{"colour", "1"}}, "colour"},
      {"a group the controller lacks", groupType, "1-9", {{"amber", "1"}}, "doesn't exist"},
      {"a key that is no key", groupType, "x", {{"amber", "1"}}, "doesn't exist"},
      {"a controller that does not exist", controllerType, "4", {{"offset", "1"}}, "doesn't exist"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Taken afresh for each row, because the kept rows raise the count.
    const std::size_t stepsBefore = processor.GetUndoCount();
    // Group 2 is watched in every row, also in those that name a missing object. In the row with
    // minGreen 6 and amber -1 it is the value not at fault that is compared, so a half applied
    // edit shows up.
    const double minGreenBefore = group(network, 2).minGreen;
    const PageEdit edit = EditObjectFromPage(network, row.type, row.key, row.values);
    if (row.reasonPart) {
      EXPECT_FALSE(edit.kept);
      EXPECT_NE(edit.reason.find(row.reasonPart), std::string::npos) << edit.reason;
      EXPECT_EQ(processor.GetUndoCount(), stepsBefore);
      EXPECT_EQ(group(network, 2).minGreen, minGreenBefore) << "all values or none";
    } else {
      EXPECT_TRUE(edit.kept) << edit.reason;
      EXPECT_EQ(processor.GetUndoCount(), stepsBefore + 1);
    }
  }
  // Read after all the rows, so the refused ones must not have disturbed the kept values either.
  // Exact comparison works because 4.5 and 7 have exact binary forms. The comma in the name must
  // come through as part of the value.
  EXPECT_EQ(group(network, 1).amber, 4.5);
  EXPECT_EQ(group(network, 1).name, "West, east");
  EXPECT_EQ(network.GetManager<CSignalController>().Get(1).offset, 7.0);
  // Undo takes the controller's edit back, then both values of the group at once.
  ASSERT_TRUE(processor.Undo(1));
  EXPECT_EQ(network.GetManager<CSignalController>().Get(1).offset, 0.0);
  // The name tells which step is now on top: with the offset edit gone, it is the group's, named
  // by type and key.
  EXPECT_EQ(processor.GetNextUndoCmdName(), "Edit signal group 1-1");
  ASSERT_TRUE(processor.Undo(1));
  EXPECT_EQ(group(network, 1).amber, 3.0);
  EXPECT_EQ(group(network, 1).name, "West and east");

  // While a run goes on the network is not edited.
  ASSERT_EQ(ChooseMenuCommand(kCmdSimulationSingleStep), MenuCommandOutcome::Done);
  // The same attribute of the same group took 4.5 before the run, so it is the run that gets this
  // edit refused, not the value.
  const PageEdit duringRun = EditObjectFromPage(network, groupType, "1-1", {{"amber", "4"}});
  EXPECT_FALSE(duringRun.kept);
  EXPECT_NE(duringRun.reason.find("run"), std::string::npos);
  // 3.0 is the amber that the second Undo restored.
  EXPECT_EQ(group(network, 1).amber, 3.0);
}

TEST(SettingsForm, ShowsAndEditsTheSettingsObjectAllOrNothing) {
  WindowScope scope;
  Junction junction;
  CNetwork& network = *GetGlobalNetwork();
  // A form is found by the class name of its desktop dialog, as a wide string. A dialog without a
  // form gives an empty optional, as the one for rotating the network does further down.
  const std::optional<SettingsForm> simulation = FindSettingsForm(L"CSimulationParametersDialog");
  ASSERT_TRUE(simulation.has_value());
  const std::optional<std::string> json = SettingsFormJson(network, *simulation);
  ASSERT_TRUE(json.has_value());
  EXPECT_NE(json->find("\"kind\":\"form\",\"object\":\"CSimulation\",\"title\":\"Simulation parameters\""),
            std::string::npos);
  EXPECT_NE(json->find("{\"name\":\"simPeriod\",\"unit\":\"s\""), std::string::npos);
  // The database form shows the evaluation's database switches only.
  const std::optional<std::string> database =
      SettingsFormJson(network, *FindSettingsForm(L"CEvaluationDatabaseDlg"));
  ASSERT_TRUE(database.has_value());
  EXPECT_NE(database->find("databaseActive"), std::string::npos);
  EXPECT_EQ(database->find("outputDir"), std::string::npos);
  EXPECT_FALSE(FindSettingsForm(L"CRotateNetworkDialog").has_value());

  CCommandProcessor& processor = network.GetCommandProcessor();
  const std::size_t steps = processor.GetUndoCount();
  // Object and title are the same pair that the form's JSON carries, so the page can hand back
  // what it was given.
  PageEdit edit = EditSettingsFromPage(network, "CSimulation", "Simulation parameters",
                                       {{"simPeriod", "120"}, {"simBreakAt", "30"}});
  EXPECT_TRUE(edit.kept) << edit.reason;
  EXPECT_EQ(network.GetSimulation().simPeriod, 120);
  EXPECT_EQ(network.GetSimulation().simBreakAt, 30);
  EXPECT_EQ(processor.GetUndoCount(), steps + 1);
  EXPECT_EQ(processor.GetNextUndoCmdName(), "Edit simulation parameters");
  // More steps per second than a run can take: nothing of the form is kept.
  edit = EditSettingsFromPage(network, "CSimulation", "Simulation parameters", {{"simPeriod", "60"}, {"simRes", "50"}});
  // The period of 60 came along with the refused simRes of 50, so it must not arrive: the period
  // stays at 120 from the first edit, and the undo count stays one above the start.
  EXPECT_FALSE(edit.kept);
  EXPECT_NE(edit.reason.find("simRes"), std::string::npos) << edit.reason;
  EXPECT_EQ(network.GetSimulation().simPeriod, 120);
  EXPECT_EQ(processor.GetUndoCount(), steps + 1);
  // The object name comes from the caller, so a class that is not a settings object has to be
  // refused here.
  EXPECT_FALSE(EditSettingsFromPage(network, "CLink", "Links", {{"name", "x"}}).kept);
}

TEST(PageCommands, EntriesThePageCannotCarryOutSayWhy) {
  WindowScope scope;
  Junction junction;
  // Maps a command id to the reason the page cannot carry it out; an id that is absent is one it
  // can.
  const std::map<int32_t, std::string> unavailable = PageUnavailableCommands(scope.Window(), GetGlobalNetwork());
  struct Row {
    int32_t id;
    const char* reasonPart;  // null: the page carries it out
  };
  const Row rows[] = {
      {kCmdOpenWorkingDirectory, "the page cannot open it"},
      {kCmdOnlineHelp, "browser"},
      {kEdgeList, "holds no"},
      {kCmdUserPreferences, "settings file"},
      {kCmdCreateStaticRouting, "CreateStaticRouting"},
      // Through the page's own chooser of the files of the folder served.
      {kCmdOpen, nullptr},
      {kCmdSaveAs, nullptr},
      {kCmdOpenLayout, nullptr},
      {kCmdSaveLayoutAs, nullptr},
      {kCmdReadAdditionallyListLayouts, nullptr},
      {kCmdImportAnm, nullptr},
      {kCmdExport3dsMax, nullptr},
      // Forms and windows of the page.
      {kCmdRunMacro, nullptr},
      {kCmdEditMacro, nullptr},
      {190101, nullptr},
      {190103, nullptr},
      {kVehiclesInNetworkList, nullptr},
      {140904, nullptr},
      {130001, nullptr},  // a further view of the network: the page in a new tab
      {kCmdSave, nullptr},
      {kCmdSimulationContinuous, nullptr},
      {kCmdAbout, nullptr},
      {kSignalControllerList, nullptr},
      {kCmdSimulationParameters, nullptr},
      {kCmdUndo, nullptr},
      {kCmdOptimizeSignalControllers, nullptr},  // it acts, and fails with its reason
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const auto found = unavailable.find(row.id);
    if (!row.reasonPart) {
      // The message is evaluated only if the check fails, and then found points at a real entry,
      // so the end iterator is never dereferenced.
      EXPECT_EQ(found, unavailable.end()) << found->second;
      continue;
    }
    // Stops the test instead of going on, because the next line dereferences found.
    ASSERT_NE(found, unavailable.end());
    EXPECT_NE(found->second.find(row.reasonPart), std::string::npos) << found->second;
  }
  // Nothing else: the folders of the computer that runs the program, the
  // sidebars, quick view, smart map and backgrounds, help, preferences,
  // rotating and moving the network, static routing from the assignment,
  // and the lists of types the network model does not hold.
  const std::set<int32_t> withoutPageForm = {kCmdOpenWorkingDirectory, kCmdOpenDemoDirectory, kCmdOpenTrainingDirectory,
                                             130002, 130003, 130004, 130005, 130006, kCmdOnlineHelp, kCmdUserPreferences,
                                             kCmdRotateNetwork, kCmdTranslateNetwork, kCmdCreateStaticRouting};
  // The rows above check chosen ids; this loop goes the other way and checks each entry of the
  // map, so a command that newly becomes unavailable fails here until it is listed. The set only
  // permits: an id in it need not be in the map.
  for (const auto& [id, reason] : unavailable) {
    SCOPED_TRACE(std::to_string(id) + ": " + reason);
    // Comparing the position with 0 demands that the reason starts with these words, not merely
    // contains them.
    EXPECT_TRUE(withoutPageForm.count(id) || reason.find("The network model holds no") == 0);
  }
}

TEST(JsonText, NumbersAreWholeAndValidAtAnySize) {
  struct Row {
    double value;
    int decimals;
    const char* text;
  };
  // Trailing zeros go only after the decimal point: 2.5 at three decimals loses two, while 1000
  // keeps its own. A tiny negative value rounds to zero and must lose its sign as well. JSON has
  // no spelling for NaN or infinity, so both become 0.
  const Row rows[] = {
      {2.5, 3, "2.5"},
      {1000, 3, "1000"},
      {-0.0001, 3, "0"},
      {1e20, 3, "100000000000000000000"},  // a speed the automation may set: every digit, never cut short
      {std::numeric_limits<double>::quiet_NaN(), 3, "0"},
      {std::numeric_limits<double>::infinity(), 3, "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(JsonNumber(row.value, row.decimals), row.text);
  }
  const std::string largest = JsonNumber(std::numeric_limits<double>::max(), 3);
  // The largest double is about 1.797e308, which takes 309 digits before the point and leaves no
  // fraction to print.
  EXPECT_EQ(largest.size(), 309u);
  EXPECT_EQ(largest.substr(0, 6), "179769");
}

TEST(PageMessages, KeepsWhatAUserIsToldWithItsSource) {
  PageMessages pane;
  // The source sticks to the messages logged after it, here the error and the warning, until the
  // next SetSource.
  pane.SetSource("Continuous");
  LogError(std::wstring(L"a run error"));
  LogWarning(std::wstring(L"a warning"));
  pane.SetSource("");
  LogNote(std::wstring(L"a note"));
  LogSystem(std::wstring(L"progress, not for the pane"));
  LogDebug(std::wstring(L"tracing, not for the pane"));
  EXPECT_EQ(pane.Count(), 3u);
  // The whole text is compared: messages stand in the order they were logged, and the numbering
  // starts at 1 without gaps for the system and debug lines left out.
  EXPECT_EQ(pane.Json(),
            "{\"count\":3,\"messages\":["
            "{\"n\":1,\"level\":\"error\",\"text\":\"a run error\",\"source\":\"Continuous\"},"
            "{\"n\":2,\"level\":\"warning\",\"text\":\"a warning\",\"source\":\"Continuous\"},"
            "{\"n\":3,\"level\":\"note\",\"text\":\"a note\",\"source\":\"\"}]}");
  // The oldest go beyond the limit; the count goes on.
  for (std::size_t i = 0; i < kPageMessagesKept; ++i) LogNote(std::wstring(L"more"));
  EXPECT_EQ(pane.Count(), 3 + kPageMessagesKept);
  const std::string json = pane.Json();
  EXPECT_EQ(json.find("a run error"), std::string::npos);
  // Three messages plus kPageMessagesKept more push out exactly the first three, so the oldest one
  // left is number 4. Messages keep their number when older ones go, and the comma in the pattern
  // keeps 40 and the like from matching.
  EXPECT_NE(json.find("{\"n\":4,"), std::string::npos);
}

}  // namespace
}  // namespace zolvan::gui::web
