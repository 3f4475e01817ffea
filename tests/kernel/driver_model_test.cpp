/*
 * Drives the driver-model collection with real shared libraries from the build's module folder: a
 * complete sample model and one that lacks an entry point. A test adds an entry per vehicle type,
 * names its library and perhaps a log, and calls LoadAll; after that, values are set, commands run
 * and answers fetched through the entry. The collection, the diagnostics switch and the abort flag
 * belong to the whole process, so the base fixture resets them before and after a test. The
 * derived fixture adds a global network and goes through InitializeDriverModels, where failure
 * shows as an abort flag and critical messages. Outcomes are judged by return codes, recorded
 * messages and written files.
 */
#include "kernel/drivermodel/driver_model.h"

#include "services/gui_settings.h"
#include "app/service_hooks.h"
#include "services/runtime_warnings.h"
#include "kernel/following/interaction_entry.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "interfaces/driver_model_interface.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zolvan::kernel {
namespace {

namespace fs = std::filesystem;
using ZMessaging::MessagePriority;

// The build must define ZOLVAN_BINARY_DIR as a string literal, and both libraries have to be built
// before these tests can pass.
const fs::path kModules = fs::path(ZOLVAN_BINARY_DIR) / "modules";
const fs::path kSample = kModules / "libzolvan_sample_driver_model.so";
// Lacks DriverModelExecuteCommand, so it can be opened as a shared library but must still be
// refused.
const fs::path kIncomplete = kModules / "libzolvan_incomplete_driver_model.so";

std::wstring wide(const fs::path& p) { return p.wstring(); }

// Looks for a part of a text, so a test pins down only the telling words of a message and not its
// full wording. An empty list gives false.
bool anyContains(const std::vector<std::wstring>& texts, const std::wstring& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& t) { return t.find(part) != std::wstring::npos; });
}

// A file that cannot be opened gives an empty list and no error of its own, so callers notice it
// by comparing the lines or their number.
std::vector<std::string> readLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fresh collection, diagnostics off, a clean abort flag and a folder of
// its own for parameter files and logs, for every test.
class DriverModelTest : public ::testing::Test {
 protected:
  DriverModelTest() {
    // Process id and test name together keep the folder apart from those of other tests and of
    // test processes running at the same time. The test info is already set while the fixture is
    // being constructed.
    folder_ = fs::temp_directory_path() / ("zolvan_dm_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    collection().Clear();
    GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(false);
    run::SetAbortFlag(run::kAbortNone);
  }
  ~DriverModelTest() override {
    // The collection is emptied before the folder is deleted, since a library's call log may lie
    // in that folder.
    collection().Clear();
    GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(false);
    run::SetAbortFlag(run::kAbortNone);
    // With an error code, remove_all reports a failure without throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static CDriverModelCollection& collection() { return CDriverModelCollection::GetInstance(); }

  fs::path writeParameters(const std::string& name, const std::string& text) {
    const fs::path file = folder_ / name;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file. The text is therefore on disk before the path is handed to a library. An existing file
    // of that name is replaced.
    std::ofstream(file) << text;
    return file;
  }

  // Loads the sample library for vehicle type 1 and gives it `parameters`.
  CDriverModelEntry& loadSample(const std::string& parameters = "") {
    // The entry stays in the collection after UnloadAll, which the release test relies on, but the
    // returned reference must not be used after Clear. A test that loads more than once clears the
    // collection first, because the type number here is fixed.
    CDriverModelEntry* entry = collection().Add(1);
    entry->SetDllFileName(wide(kSample));
    // ASSERT_TRUE cannot be used here: it returns without a value, and this function returns a
    // reference.
    EXPECT_TRUE(collection().LoadAll(folder_));
    // The string is kept in a variable so that the pointer from c_str() stays valid during the
    // call. The file is written and passed on even when the parameters are empty, and the call-log
    // test counts that call as its first line.
    const std::string file = writeParameters("sample.par", parameters).string();
    DriverModelSetValue(*entry, DRIVER_DATA_PARAMETERFILE, 0, 0, 0, 0.0, file.c_str());
    return *entry;
  }

  fs::path folder_;
};

// Each row follows the order of one exchange: the own vehicle, then the neighbour cell, then the
// move command, and only then the question for the acceleration. Except for the case of rest only
// the sign is checked, so the sample's constants may be tuned without touching the rows.
TEST_F(DriverModelTest, SampleLibraryFollowsItsLeaderAndApproachesItsDesiredSpeed) {
  CDriverModelEntry& entry = loadSample("time_gap 1.5\nstandstill_gap 2.0\n");
  ASSERT_TRUE(entry.HasDllInstance());
  ASSERT_EQ(DriverModelExecuteCommand(entry, DRIVER_COMMAND_INIT), 1);

  // 20 m/s and a 5 m leader: the desired bumper gap is 2 + 20 * 1.5 = 32 m
  // when both drive alike.
  struct Row {
    const char* why;
    double desiredSpeedMs;
    bool leader;
    double distanceM;    // front to front
    double relSpeedMs;   // own minus leader
    double expectSign;   // of the decided acceleration
  };
  // Distances run from front to front, so the leader's 5 m come off first. 500 m leaves a gap of
  // 495 m, far above 32 m; 20 m leaves 15 m, which is too close; 37 m leaves exactly 32 m, so in
  // the last row only the closing speed of 5 m/s can cause the braking.
  const Row rows[] = {
      {"no leader, at its desired speed: keeps its speed", 20.0, false, 0.0, 0.0, 0.0},
      {"no leader, below its desired speed: accelerates", 25.0, false, 0.0, 0.0, 1.0},
      {"far behind a leader of its speed: accelerates", 25.0, true, 500.0, 0.0, 1.0},
      {"closer than the time gap: brakes", 25.0, true, 20.0, 0.0, -1.0},
      {"closing in on a slower leader at the desired gap: brakes", 25.0, true, 37.0, 5.0, -1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ASSERT_EQ(DriverModelSetValue(entry, DRIVER_DATA_VEH_ID, 0, 0, 7, 0.0, nullptr), 1);
    DriverModelSetValue(entry, DRIVER_DATA_VEH_VELOCITY, 0, 0, 0, 20.0, nullptr);
    DriverModelSetValue(entry, DRIVER_DATA_VEH_DESIRED_VELOCITY, 0, 0, 0, r.desiredSpeedMs, nullptr);
    // The exchange first marks every neighbour cell empty.
    DriverModelSetValue(entry, DRIVER_DATA_NVEH_ID, 0, 1, -1, 0.0, nullptr);
    // The leader goes into the same cell that was just marked empty, as vehicle 8 behind whose
    // front the own vehicle 7 drives. Rows without a leader leave the -1 in place.
    if (r.leader) {
      DriverModelSetValue(entry, DRIVER_DATA_NVEH_ID, 0, 1, 8, 0.0, nullptr);
      DriverModelSetValue(entry, DRIVER_DATA_NVEH_DISTANCE, 0, 1, 0, r.distanceM, nullptr);
      DriverModelSetValue(entry, DRIVER_DATA_NVEH_REL_VELOCITY, 0, 1, 0, r.relSpeedMs, nullptr);
      DriverModelSetValue(entry, DRIVER_DATA_NVEH_LENGTH, 0, 1, 0, 5.0, nullptr);
    }
    ASSERT_EQ(DriverModelExecuteCommand(entry, DRIVER_COMMAND_MOVE_DRIVER), 1);
    // Starts at a value no row expects near zero or below, so a call that reports success without
    // writing an answer fails the first row and the braking rows.
    double acceleration = 99.0;
    ASSERT_EQ(DriverModelGetValue(entry, DRIVER_DATA_DESIRED_ACCELERATION, 0, 0, nullptr, &acceleration, nullptr), 1);
    // A sign of 0 needs its own branch, because a product with 0 can never be greater than 0.
    if (r.expectSign == 0.0) {
      EXPECT_NEAR(acceleration, 0.0, 1e-9);
    } else {
      EXPECT_GT(acceleration * r.expectSign, 0.0) << acceleration;
    }
  }
  int32_t unused = 0;
  EXPECT_EQ(DriverModelGetValue(entry, DRIVER_DATA_VEH_ODOMETER, 0, 0, &unused, nullptr, nullptr), 0)
      << "a value the library does not answer is a failure, passed through";
}

// The rows sit on the limits: 1 and 3 are the ends of the warning range, 4 and -1 the nearest
// values outside it on the fatal side. CheckStatus returns whether the run may go on and fills in
// the library's text, while warnings also go to the runtime warnings file, which is compared once
// after the loop.
TEST_F(DriverModelTest, StatusZeroPassesOneToThreeWarnOthersFail) {
  const fs::path warnings = folder_ / "warnings";
  // Name and routing of the warnings file are global and are undone at the end of the test, so
  // later tests do not write into a folder that is gone. The checks in between are EXPECTs, so a
  // failed one does not skip the undoing.
  app::SetRuntimeWarningsFileName(wide(warnings));
  app::RouteKernelWarningsToFile(true);
  struct Row {
    const char* why;
    std::string parameters;
    bool passes;
    bool warns;
  };
  const Row rows[] = {
      {"status 0 is fine", "status 0\ndetails ignored\n", true, false},
      {"status 1 is a warning", "status 1\ndetails low fuel\n", true, true},
      {"status 3 is a warning", "status 3\ndetails low fuel\n", true, true},
      {"status 4 is fatal", "status 4\ndetails broken model\n", false, false},
      {"a negative status is fatal", "status -1\ndetails broken model\n", false, false},
      {"an unreadable parameter line is the library's fatal status", "time_gap fast\n", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    collection().Clear();
    loadSample(r.parameters);
    // A new string per row, so a text left by the row before cannot pass as the reason for this
    // one.
    std::wstring text;
    EXPECT_EQ(collection().CheckStatus(text), r.passes);
    if (r.warns) {
      EXPECT_EQ(text, L"low fuel");
    }
    if (!r.passes) {
      EXPECT_FALSE(text.empty()) << "a fatal status says why";
    }
  }
  // Lines still held in a buffer would be missing from the comparison below, so the file is
  // flushed before it is read.
  app::FlushRuntimeWarningsFile();
  const std::vector<std::string> lines = readLines(app::GetRuntimeWarningsFileName());
  // Of the six rows only those with status 1 and 3 may write. The details given along with status
  // 0 and the texts of the fatal rows must not appear here.
  EXPECT_EQ(lines, (std::vector<std::string>{"low fuel", "low fuel"})) << "one warning line per status 1 to 3";
  app::CloseRuntimeWarningsFile();
  app::RouteKernelWarningsToFile(false);
  app::SetRuntimeWarningsFileName(L"");
}

// Type 1 always gets the good library and type 2 the unusable one, which shows that LoadAll is all
// or nothing: one refusal leaves no library loaded, though the entries themselves remain and can
// still be found.
TEST_F(DriverModelTest, UnusableLibraryIsRefusedWithAClearMessage) {
  struct Row {
    const char* why;
    std::wstring library;
    fs::path networkFolder;
    std::wstring message;
  };
  const Row rows[] = {
      {"missing file", wide(kModules / "no_such_driver_model.so"), kModules, L"could not be loaded"},
      {"not a shared object", wide(fs::path(ZOLVAN_SOURCE_DIR) / "CMakeLists.txt"), kModules, L"could not be loaded"},
      {"missing entry point", wide(kIncomplete), kModules, L"lacks the entry point \"DriverModelExecuteCommand\""},
      // A bare name is looked up in the module folders only, never by the
      // loader's own search: one that none holds is refused.
      {"a bare name no module folder holds, without a network folder", L"no_such_driver_model.so", {},
       L"is not a full path"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Created anew for each row, so an error recorded for an earlier row cannot satisfy the check
    // of this one.
    ZMessaging::ScopedRecordingWriter log;
    collection().Clear();
    collection().Add(1)->SetDllFileName(wide(kSample));
    collection().Add(2)->SetDllFileName(r.library);
    EXPECT_FALSE(collection().LoadAll(r.networkFolder));
    EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Error), r.message));
    EXPECT_FALSE(collection().IsLoaded());
    EXPECT_TRUE(collection().GetInstances().empty()) << "the library loaded before is freed again";
    EXPECT_FALSE(collection().Find(1)->HasDllInstance());
  }
}

// Joined with the folder, the name reads modules/networks/./../libzolvan_sample_driver_model.so;
// with the dots resolved this is the sample in modules. Paths are compared by their text, so the
// library must report the cleaned form and not the joined one.
TEST_F(DriverModelTest, RelativeNameIsResolvedAgainstTheNetworkFolderAndLogged) {
  ZMessaging::ScopedRecordingWriter log;
  CDriverModelEntry* entry = collection().Add(3);
  entry->SetDllFileName(L"./../libzolvan_sample_driver_model.so");
  ASSERT_TRUE(collection().LoadAll(kModules / "networks"));
  ASSERT_TRUE(entry->HasDllInstance());
  // The first call gives the instance that several types may share, the second the loaded library
  // inside it, which knows its path.
  EXPECT_EQ(entry->GetDllInstance()->GetDllInstance()->GetPath(), kSample.lexically_normal());
  EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Debug), L"\"" + wide(kSample.lexically_normal()) + L"\""))
      << "the file actually loaded is named in the log";
}

TEST_F(DriverModelTest, TypesNamingOneFileShareOneLibrary) {
  collection().Add(1)->SetDllFileName(wide(kSample));
  collection().Add(2)->SetDllFileName(wide(kSample));
  // The extra "." makes a different text for the same file. Types 1 and 2 share one instance and
  // type 3 gets its own, hence two instances for three types.
  collection().Add(3)->SetDllFileName(wide(kModules / "." / "libzolvan_sample_driver_model.so"));
  ASSERT_TRUE(collection().LoadAll({}));
  EXPECT_EQ(collection().GetInstances().size(), 2u) << "names are compared as given";
  EXPECT_EQ(collection().Find(1)->GetDllInstance(), collection().Find(2)->GetDllInstance());

  // Recording starts only after loading, so just the messages of the unloading are counted. Three
  // are expected although there are two instances.
  ZMessaging::ScopedRecordingWriter log;
  collection().UnloadAll();
  const auto debug = log->Texts(MessagePriority::Debug);
  // std::count compares whole texts, so this message must match to the letter, unlike those
  // checked with anyContains.
  EXPECT_EQ(std::count(debug.begin(), debug.end(), L"Driver model dll unloaded successfully."), 3)
      << "once per vehicle type";
  EXPECT_TRUE(collection().GetInstances().empty());
  EXPECT_FALSE(collection().IsLoaded());
}

TEST_F(DriverModelTest, CallsAfterReleaseReportAndFailInsteadOfCrashing) {
  CDriverModelEntry& entry = loadSample();
  collection().UnloadAll();
  ASSERT_FALSE(entry.HasDllInstance());
  // The count runs on through the whole process, so only its growth is checked: one report for
  // each of the two calls.
  const uint64_t reports = ZUtils::GetAssertReportCount();
  // An empty hook stands in while the two expected reports are made. It is global, so the previous
  // one is put back right after the calls, and no ASSERT stands in between that could leave the
  // test early.
  const ZUtils::AssertReportHook previous = ZUtils::SetAssertReportHook([](const ZUtils::AssertReport&) {});
  EXPECT_EQ(DriverModelSetValue(entry, DRIVER_DATA_VEH_ID, 0, 0, 1, 0.0, nullptr), 0);
  EXPECT_EQ(DriverModelExecuteCommand(entry, DRIVER_COMMAND_MOVE_DRIVER), 0);
  ZUtils::SetAssertReportHook(previous);
  EXPECT_EQ(ZUtils::GetAssertReportCount(), reports + 2);
}

TEST_F(DriverModelTest, CallLogWritesOneWholeLinePerCallFromManyThreads) {
  // Switched on before loading, so that the library is logged from the start, including the
  // parameter-file call made by loadSample.
  GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(true);
  CDriverModelEntry& entry = loadSample();
  CDriverModelLogger* logger = entry.GetDllInstance()->GetLogger();
  ASSERT_NE(logger, nullptr);
  // The path is copied now because the logger belongs to the instance that UnloadAll releases
  // below. No log name was set, so the file is a temporary one.
  const fs::path file = logger->GetFileName();
  EXPECT_EQ(file.parent_path(), fs::path(ZUtils::GetTempDirectory()));
  EXPECT_EQ(file.filename().string().substr(0, 3), "ZDM") << "a new temporary file";

  constexpr int kThreads = 8;
  constexpr int kCallsPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&entry, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        // The ids differ across all threads, for instance 3 * 200 + 5 = 605 for the sixth call of
        // thread 3. The threads share one entry, so the accelerations they read depend on timing,
        // and only the form of the log is checked.
        DriverModelSetValue(entry, DRIVER_DATA_VEH_ID, 0, 0, t * kCallsPerThread + i, 0.0, nullptr);
        DriverModelSetValue(entry, DRIVER_DATA_VEH_VELOCITY, 0, 0, 0, 13.8888888, nullptr);
        DriverModelExecuteCommand(entry, DRIVER_COMMAND_MOVE_DRIVER);
        double a = 0.0;
        DriverModelGetValue(entry, DRIVER_DATA_DESIRED_ACCELERATION, 0, 0, nullptr, &a, nullptr);
      }
    });
  }
  // All threads must have ended before the library is released, or a call could still be running
  // in it.
  for (std::thread& t : threads) t.join();
  collection().UnloadAll();  // closes the log

  const std::vector<std::string> lines = readLines(file);
  // The log lies in the temporary directory and not in the test's folder, so the fixture would not
  // remove it. It is deleted before the first ASSERT that could end the test.
  fs::remove(file);
  // The parameter file set by loadSample comes first.
  ASSERT_EQ(lines.size(), 1u + 4u * kThreads * kCallsPerThread);
  const std::regex stamp(R"(^\d\d;\d\d;\d\d;\d\d;\d\d;\d\d;)");
  // Six time fields of two digits and a semicolon come first, then exactly one of five call forms.
  // regex_match demands the whole line, so pieces of two threads' calls mixed into one line fail.
  // 13.8888888 is expected as 13.8889, with six significant digits, while the acceleration may be
  // any number.
  const std::regex whole(
      R"(^\d\d;\d\d;\d\d;\d\d;\d\d;\d\d;()"
      R"(Set;104;DRIVER_DATA_PARAMETERFILE;0;0;s;.*sample\.par|)"
      R"(Set;201;DRIVER_DATA_VEH_ID;0;0;l;\d+|)"
      R"(Set;206;DRIVER_DATA_VEH_VELOCITY;0;0;d;13\.8889|)"
      R"(Cmd;3;DRIVER_COMMAND_MOVE_DRIVER|)"
      R"(Get;802;DRIVER_DATA_DESIRED_ACCELERATION;0;0;d;[-0-9.e+]+))");
  for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(DriverModelTest, CallLogGoesToTheNamedFileAndUnknownFolderIsAnError) {
  GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(true);
  CDriverModelEntry* entry = collection().Add(1);
  entry->SetDllFileName(wide(kSample));
  // A log name without a folder lands in the folder passed to LoadAll. The entry is set up by hand
  // and not by loadSample, so no parameter-file line precedes the two calls below.
  entry->SetLogFileName(L"calls.log");
  ASSERT_TRUE(collection().LoadAll(folder_));
  DriverModelExecuteCommand(*entry, DRIVER_COMMAND_INIT);
  // Starts at -1 so that the 0 at the end of the logged line can only come from the library's
  // answer.
  int32_t status = -1;
  DriverModelGetValue(*entry, DRIVER_DATA_STATUS, 0, 0, &status, nullptr, nullptr);
  collection().UnloadAll();
  const std::vector<std::string> lines = readLines(folder_ / "calls.log");
  ASSERT_EQ(lines.size(), 2u);
  // The time stamp is six fields of three characters, 18 in all, and is cut off because it changes
  // with each run.
  EXPECT_EQ(lines[0].substr(18), "Cmd;0;DRIVER_COMMAND_INIT");
  EXPECT_EQ(lines[1].substr(18), "Get;105;DRIVER_DATA_STATUS;0;0;l;0");

  ZMessaging::ScopedRecordingWriter log;
  // The same entry is loaded again with a log that cannot be created. That alone must fail the
  // load, although the library itself is the good one.
  entry->SetLogFileName(wide(folder_ / "no_such_folder" / "calls.log"));
  EXPECT_FALSE(collection().LoadAll(folder_));
  EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Error), L"call log"));
  EXPECT_TRUE(collection().GetInstances().empty());
}

// The start of a run with the global network's vehicle types.
class DriverModelStartTest : public DriverModelTest {
 protected:
  DriverModelStartTest() {
    // The libraries' data folder lives beside the program.
    fs::create_directories(fs::path(ZUtils::GetExecutableDirectory()) / kDriverModelDataFolder);
    // The network is global, so the one found here is kept and handed back by the destructor.
    previous_ = SetGlobalNetwork(std::make_unique<CNetwork>());
    run::InitSimulationClock(10);
  }
  // The network made for the test comes back as the ignored return value and is destroyed at once.
  // This happens before the base destructor clears the collection, so unloading an entry must not
  // depend on the network.
  ~DriverModelStartTest() override { SetGlobalNetwork(std::move(previous_)); }

  // Vehicle type `no` driven by the sample library with these parameters;
  // its entry is made as the vehicle-type record does at run start.
  CDriverModelEntry* addType(uint32_t no, const std::string& parameterFile) {
    CNetwork& net = *GetGlobalNetwork();
    auto type = net.GetVehicleTypeManager().New(no);
    type->extDriverModel = true;
    type->driverModelDll = kSample.string();
    type->driverModelParamFile = parameterFile;
    net.GetVehicleTypeManager().Insert(std::move(type));
    // The network's vehicle type and the collection's entry are linked by their number alone. The
    // library name is stored in both, and a test that changes it on the returned entry leaves the
    // type's copy as it was.
    CDriverModelEntry* entry = collection().Add(no);
    entry->SetDllFileName(wide(kSample));
    return entry;
  }

  std::unique_ptr<CNetwork> previous_;
};

TEST_F(DriverModelStartTest, StartsLibrariesAndStoresTheirAnswers) {
  ZMessaging::ScopedRecordingWriter log;
  CDriverModelEntry* entry =
      addType(4, writeParameters("type4.par", "wants_suggestion 1\nsimple_lane_change 0\n").string());
  InitializeDriverModels();
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  EXPECT_TRUE(log->Texts(MessagePriority::Critical).empty());
  ASSERT_TRUE(collection().IsLoaded());
  EXPECT_TRUE(entry->WantsSuggestions());
  EXPECT_FALSE(entry->UsesSimpleLaneChange());
}

// Covers a library that starts but reports a fatal status, and a parameter file that is refused
// for its name. Both must end alike: abort flag set, the reason in a critical message, and nothing
// left loaded.
TEST_F(DriverModelStartTest, FailedStartAbortsAndUnloads) {
  struct Row {
    const char* why;
    std::string parameters;
    std::string parameterFileName;
    bool writeFile;  // a name too long for the file system cannot be written
    std::wstring message;
  };
  const Row rows[] = {
      {"fatal status after initialisation", "status 4\ndetails model crashed\n", "bad.par", true, L"model crashed"},
      {"a parameter-file name over 255 characters is refused, not cut", "time_gap 1.0\n", std::string(260, 'p'), false,
       L"longer than 255 characters"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    collection().Clear();
    // addType inserts type 1 again in each row, so the types are cleared along with the
    // collection, and the abort flag is lowered so that the row before cannot satisfy the check.
    GetGlobalNetwork()->GetVehicleTypeManager().Clear();
    run::SetAbortFlag(run::kAbortNone);
    ZMessaging::ScopedRecordingWriter log;
    const fs::path name = folder_ / r.parameterFileName;
    // The 260 letters alone exceed the limit of 255, before the folder is even counted, so only
    // the path is passed on in that row.
    if (r.writeFile) writeParameters(r.parameterFileName, r.parameters);
    addType(1, name.string());
    InitializeDriverModels();
    EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
    EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Critical), r.message));
    EXPECT_FALSE(collection().IsLoaded()) << "no half-started library stays loaded";
    EXPECT_TRUE(collection().GetInstances().empty());
  }
}

TEST_F(DriverModelStartTest, WarningStatusLetsTheStartGoOn) {
  app::SetRuntimeWarningsFileName(wide(folder_ / "warnings"));
  app::RouteKernelWarningsToFile(true);
  // Status 2 lies inside the warning range of 1 to 3. The details line must reach the warnings
  // file as its only line, and the abort flag must stay untouched.
  addType(1, writeParameters("warn.par", "status 2\ndetails calibration is rough\n").string());
  InitializeDriverModels();
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  EXPECT_TRUE(collection().IsLoaded());
  app::FlushRuntimeWarningsFile();
  EXPECT_EQ(readLines(app::GetRuntimeWarningsFileName()), std::vector<std::string>{"calibration is rough"});
  app::CloseRuntimeWarningsFile();
  app::RouteKernelWarningsToFile(false);
  app::SetRuntimeWarningsFileName(L"");
}

// Two messages are expected per failure: a general critical one that the start failed, and an
// error with the cause, which is the file name for a missing library and the function name for an
// incomplete one.
TEST_F(DriverModelStartTest, MissingLibraryOrEntryPointAbortsTheStart) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    fs::path library;
    std::wstring reason;  // in the error naming the file
  };
  const Row rows[] = {
      {"no such file", kModules / "gone.so", L"gone.so"},
      {"a library without DriverModelExecuteCommand", kIncomplete, L"DriverModelExecuteCommand"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    collection().Clear();
    GetGlobalNetwork()->GetVehicleTypeManager().Clear();
    run::SetAbortFlag(run::kAbortNone);
    ZMessaging::ScopedRecordingWriter log;
    // addType first enters the sample library; the entry is then pointed at the unusable one, so
    // it is the entry's name that decides what is loaded.
    addType(1, "")->SetDllFileName(wide(r.library));
    InitializeDriverModels();
    EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
    EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Critical), L"PELOPS-Initialisierung fehlgeschlagen!"));
    EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Error), r.reason));
    EXPECT_TRUE(collection().GetInstances().empty()) << "nothing stays loaded";
  }
}

// The type is inserted without setting extDriverModel and without an entry in the collection. The
// start must then stay silent: no message recorded, no abort, nothing loaded.
TEST_F(DriverModelStartTest, NetworkWithoutDriverModelsDoesNothing) {
  ZMessaging::ScopedRecordingWriter log;
  auto type = GetGlobalNetwork()->GetVehicleTypeManager().New(1);
  GetGlobalNetwork()->GetVehicleTypeManager().Insert(std::move(type));
  InitializeDriverModels();
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  EXPECT_EQ(log->Count(), 0u);
  EXPECT_FALSE(collection().IsLoaded());
}

}  // namespace
}  // namespace zolvan::kernel
