#include "app/program.h"

#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "test_support.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zolvan::app {
namespace {

TEST(Program, StartupFilesFromTheCommandLine) {
  struct Row {
    const char* why;
    std::vector<std::wstring> words;
    const wchar_t* network;
    const wchar_t* layout;
  };
  const Row rows[] = {
      {"no words", {L"zolvan"}, L"", L""},
      {"network and layout keep their case; the layout takes the network's folder",
       {L"zolvan", L"/Data/Net.INPX", L"-bMy.Layx"}, L"/Data/Net.INPX", L"/Data/My.Layx"},
      {"a layout with its own folder keeps it", {L"zolvan", L"/d/n.inpx", L"-b/e/L.layx"}, L"/d/n.inpx",
       L"/e/L.layx"},
      {"a -b word alone: no network file, the layout stays set", {L"zolvan", L"-b/x/l.layx"}, L"", L"/x/l.layx"},
      {"an option first: the file after it is not the network", {L"zolvan", L"-automation", L"/d/n.inpx"}, L"", L""},
      {"a slash option first too", {L"zolvan", L"/Automation", L"/d/n.inpx"}, L"", L""},
      {"the last -b wins", {L"zolvan", L"/d/n.inpx", L"-ba.layx", L"-bb.layx"}, L"/d/n.inpx", L"/d/b.layx"},
      {"a bare -b names nothing", {L"zolvan", L"/d/n.inpx", L"-b"}, L"/d/n.inpx", L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    GetStartupNetworkFile().Reset();
    GetStartupLayoutFile().Reset();
    ReadStartupFiles(r.words);
    EXPECT_EQ(GetStartupNetworkFile().GetFullFileName(), r.network);
    EXPECT_EQ(GetStartupLayoutFile().GetFullFileName(), r.layout);
  }
  GetStartupNetworkFile().Reset();
  GetStartupLayoutFile().Reset();
}

struct Result {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the program binary in a fresh folder, with its temporary folder and
// settings there too, standard input from `input` (a file in that folder).
Result runProgram(const testing::TempFolder& folder, const std::string& args,
                  const std::string& input = "/dev/null", const std::string& prefix = "") {
  const std::string binary = std::string(ZOLVAN_BINARY_DIR) + "/zolvan";
  const std::string command = "cd '" + folder.Path().string() + "' && TMPDIR='" + folder.Path().string() +
                              "' XDG_CONFIG_HOME='" + folder.Path().string() + "/config' " + prefix + "'" + binary +
                              "' " + args +
                              " <'" + input + "' >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::ReadFile(folder / "out.txt"),
          testing::ReadFile(folder / "err.txt")};
}

// The message log the program wrote into the folder (its temporary folder):
// one per process, named after it; empty when there is none.
std::string messageLog(const testing::TempFolder& folder) {
  std::string text;
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zolvan_msgs_", 0) == 0 && name.size() > 16 && name.substr(name.size() - 4) == ".txt") {
      text = testing::ReadFile(entry.path());
      ++logs;
    }
  }
  EXPECT_LE(logs, 1) << "one process, one message log";
  EXPECT_FALSE(std::filesystem::exists(folder / "zolvan_msgs.txt")) << "no log shared by all processes";
  return text;
}

TEST(ProgramBinary, VersionPrintsTheVersionLine) {
  testing::TempFolder folder;
  const Result r = runProgram(folder, "-version");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "NTQ Zolvan 6.00.13-46181");
  EXPECT_EQ(messageLog(folder), "") << "the version query starts no module, so no message log";
}

TEST(ProgramBinary, UnknownOptionPrintsTheOptionsWithTheirDescriptions) {
  testing::TempFolder folder;
  const Result r = runProgram(folder, "-nosuchoption");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("unknown option \"-nosuchoption\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Gets version information."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("COM initialization mode."), std::string::npos);
}

TEST(ProgramBinary, RegistrationIsReportedUnavailable) {
  testing::TempFolder folder;
  const Result r = runProgram(folder, "-regserver");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("-regserver is not available"), std::string::npos) << r.err;
}

TEST(ProgramBinary, WithoutAutomationPrintsHowToRunHeadless) {
  testing::TempFolder folder;
  const Result r = runProgram(folder, "");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("usage: zolvan NETWORK.inpx [-bLAYOUT.layx] -automation"), std::string::npos) << r.err;
}

TEST(ProgramBinary, ABadServePortIsAUsageError) {
  testing::TempFolder folder;
  const Result r = runProgram(folder, "-serve 99999");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("-serve: The port must be a whole number from 0 to 65535, got \"99999\"."), std::string::npos)
      << r.err;
}

TEST(ProgramBinary, MissingNetworkFileGivesTheRuntimeErrorAndFails) {
  testing::TempFolder folder;
  const std::string missing = folder / "Missing.inpx";
  const Result r = runProgram(folder, "'" + missing + "' -automation");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Runtime error:\nNetwork file \"" + missing + "\" not found"), std::string::npos) << r.err;
  EXPECT_NE(messageLog(folder).find("not found"), std::string::npos)
      << "the message log in the temporary folder has it too";
}

// The shipped junction names its controller libraries bare: run where it
// stands, from another working folder, they come from the program's modules
// folder (no search path set), and its controller switches the signals.
TEST(ProgramBinary, JunctionRunsWhereItStandsWithTheProgramsModules) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "nets");
  for (const char* name : {"junction.inpx", "junction.sig"})
    std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/junction/" + name,
                               std::filesystem::path(folder / "nets") / name);
  {
    std::ofstream input(folder / "input.txt");
    input << "AttValue simulation 0 simPeriod 120\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\n"
             "SimulationSecond\nExit\n";
  }
  const Result r = runProgram(folder, "nets/junction.inpx -automation", "input.txt", "env -u ZOLVAN_MODULE_PATH ");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  const std::string changes = testing::ReadFile(folder / "nets/junction_001.lsa");
  EXPECT_NE(changes.find("green"), std::string::npos) << "the signal changes are written beside the network";
}

TEST(ProgramBinary, UnreadableNetworkFileFails) {
  testing::TempFolder folder;
  {
    std::ofstream bad(folder / "bad.inpx");
    bad << "<network version=\"1\"><links><link no=\"x\"/></links></network>";
  }
  const Result r = runProgram(folder, "bad.inpx -automation");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("bad.inpx could not be read"), std::string::npos) << r.err;
}

TEST(ProgramBinary, NetworkNamedRelativeToTheStartFolderIsFound) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "nets");
  std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx",
                             std::filesystem::path(folder / "nets") / "corridor.inpx");
  // The program moves to the network's folder before it checks the file, so
  // a relative name must have been made absolute first.
  const Result r = runProgram(folder, "nets/corridor.inpx -automation");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
}

// "-b FILE" with a space names the layout as "-bFILE" does, instead of
// ending the start with "unknown option" and the list of options.
TEST(ProgramBinary, ALayoutNamedAfterASpaceIsTaken) {
  testing::TempFolder folder;
  for (const char* name : {"corridor.inpx", "corridor.layx"})
    std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/" + name,
                               std::filesystem::path(folder.Path()) / name);
  for (const char* layout : {"-b corridor.layx", "-bcorridor.layx"}) {
    SCOPED_TRACE(layout);
    const Result r = runProgram(folder, std::string("corridor.inpx ") + layout + " -automation");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
  }
}

// Any name the system accepts opens, whatever the locale: letters outside
// ASCII and bytes that are not UTF-8 alike.
TEST(ProgramBinary, NetworkFileNamesOutsideAsciiOpen) {
  const std::string names[] = {"stra\xC3\x9F" "e.inpx", "stra\xDF" "e.inpx"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testing::TempFolder folder;
    std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", folder / name);
    const Result r = runProgram(folder, "'" + name + "' -automation");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Cannot convert"), std::string::npos) << r.err;
  }
}

// A folder where the network file should be is named as such, once.
TEST(ProgramBinary, AFolderGivenAsTheNetworkFileIsNamedAsAFolder) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder / "net.inpx");
  const Result r = runProgram(folder, "net.inpx -automation");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
  const std::size_t first = r.err.find("a file, got a directory");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("a file, got a directory", first + 1), std::string::npos) << r.err;
}

TEST(ProgramBinary, ExitAfterARunEndsWithoutACrash) {
  testing::TempFolder folder;
  std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx",
                             std::filesystem::path(folder.Path()) / "corridor.inpx");
  {
    std::ofstream commands(std::filesystem::path(folder.Path()) / "commands.txt");
    commands << "AttValue simulation 0 simPeriod 2\nRunContinuous\nExit\n";
  }
  // The task scheduler made for the run is released while the process
  // exits and still posts a message then; the bus must outlive it.
  const std::string binary = std::string(ZOLVAN_BINARY_DIR) + "/zolvan";
  const std::string command = "cd '" + folder.Path().string() + "' && TMPDIR='" + folder.Path().string() +
                              "' XDG_CONFIG_HOME='" + folder.Path().string() + "/config' '" + binary +
                              "' corridor.inpx -automation <commands.txt >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "the program died from a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing::ReadFile(folder / "err.txt");
}

TEST(ProgramBinary, StartUpLogsItsStepsInOrder) {
  testing::TempFolder folder;
  std::filesystem::copy_file(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx",
                             std::filesystem::path(folder.Path()) / "corridor.inpx");
  // -output widens the message log to debug messages.
  const Result r = runProgram(folder, "corridor.inpx -automation -output");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = messageLog(folder);
  // The lines logged before the initializer opens the message log do not
  // reach the file.
  const char* const steps[] = {
      "Reading command line arguments...",
      "*** Command line ***",
      "Initializing ZOLVAN...",
      "*** initializing System ***",
      "Start ZOLVAN...",
      "Read settings...",
      "*** Global settings ***",
      "Loading input file...",
      "Initialization completed.",
      "*** Show Window ***",
  };
  std::size_t from = 0;
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    const std::size_t at = log.find(step, from);
    ASSERT_NE(at, std::string::npos) << log;
    from = at + 1;
  }
}

// The corridor's vehicle types and inputs on a chain of 0.25 m links and
// connectors (1 -> 1000 -> 2 -> 1001 -> ... -> 11 -> 1010 -> 100): every
// vehicle stands over more than eleven links at once, the most its record
// keeps, so the transfer onto the next link warns.
std::string shortLinkChainNetwork() {
  const std::string corridor = testing::ReadFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx");
  const std::string head = corridor.substr(0, corridor.find("  <links>"));
  const std::size_t inputsFrom = corridor.find("  <vehicleCompositions>");
  const std::string inputs = corridor.substr(inputsFrom, corridor.find("  <desSpeedDecisions>") - inputsFrom);
  constexpr double kStepM = 0.25;
  constexpr int kShortLinks = 10;
  std::ostringstream links;
  auto link = [&](int no, double from, double to, std::string connection) {
    if (connection.empty())
      connection = "isConn=\"false\" fromLink=\"\" fromLane=\"0\" fromPos=\"0\" toLink=\"\" toLane=\"0\" toPos=\"0\"";
    links << "<link no=\"" << no << "\" name=\"\" linkBehavType=\"1\" gradient=\"0\" costPerKm=\"0\" surcharge1=\"0\" "
          << "surcharge2=\"0\" vehRecActive=\"true\" lnChgEvalActive=\"true\" linkEvalActive=\"true\" "
          << "isPedArea=\"false\" " << connection << " conDir=\"1\" lnChgDist=\"200\" lnChgDistIsPerLn=\"false\">"
          << "<lanes><lane width=\"3.5\" blockedVehClasses=\"\" noLnChLVehClasses=\"\" noLnChRVehClasses=\"\"/></lanes>"
          << "<points><point x=\"" << from << "\" y=\"0\" z=\"0\"/><point x=\"" << to << "\" y=\"0\" z=\"0\"/></points>"
          << "</link>\n";
  };
  auto connector = [](int from, double fromPos, int to) {
    std::ostringstream c;
    c << "isConn=\"true\" fromLink=\"" << from << "\" fromLane=\"1\" fromPos=\"" << fromPos << "\" toLink=\"" << to
      << "\" toLane=\"1\" toPos=\"0\"";
    return c.str();
  };
  double x = 200.0;
  link(1, 0.0, x, "");
  int previous = 1;
  double previousLength = x;
  for (int k = 0; k <= kShortLinks; ++k) {
    const int next = k < kShortLinks ? 2 + k : 100;
    link(1000 + k, x, x + kStepM, connector(previous, previousLength, next));
    x += kStepM;
    const double length = k < kShortLinks ? kStepM : 300.0;
    link(next, x, x + length, "");
    x += length;
    previous = next;
    previousLength = length;
  }
  return head + "  <links>\n" + links.str() + "  </links>\n" + inputs + "</network>\n";
}

TEST(ProgramBinary, TransferWarningReachesTheRuntimeWarningsFile) {
  testing::TempFolder folder;
  {
    std::ofstream network(folder / "chain.inpx");
    network << shortLinkChainNetwork();
    std::ofstream commands(folder / "commands.txt");
    commands << "AttValue simulation 0 simPeriod 30\nRunContinuous\nExit\n";
  }
  const Result r = runProgram(folder, "chain.inpx -automation", "commands.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string warnings = testing::ReadFile(folder / "chain.err");
  // In English, the program's language by default.
  const std::string prefix = "Simulation time ";
  ASSERT_EQ(warnings.compare(0, prefix.size(), prefix), 0) << warnings;
  EXPECT_GT(std::stod(warnings.substr(prefix.size())), 0.0) << "the text carries the clock's time";
  EXPECT_NE(warnings.find("was on more\n  than 11 links at once:"), std::string::npos) << warnings;
  EXPECT_EQ(r.err.find("at once"), std::string::npos) << "the warning goes to the file, not to standard error";
}

// The corridor as `name` in `folder`, every vehicle type driven by the
// driver-model library `library` (a file of the build's modules folder), on
// one thread (driver-model libraries run on one) and at maximum speed, with
// the vehicle record written to a file; the commands run it and exit.
std::string writeDriverModelCorridor(const testing::TempFolder& folder, const std::string& name,
                                     const std::string& library) {
  const std::string path = std::string(ZOLVAN_BINARY_DIR) + "/modules/" + library;
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  CNetwork net;
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", net);
  for (CVehicleType& type : net.GetVehicleTypeManager()) {
    type.extDriverModel = true;
    type.driverModelDll = path;
  }
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = 1;
  net.GetEvaluation().vehRecActive = true;
  net.GetEvaluation().vehRecWriteFile = true;
  net.Write(folder / name);
  std::ofstream commands(folder / "commands.txt");
  commands << "AttValue simulation 0 useMaxSimSpeed true\nAttValue simulation 0 simPeriod 60\nRunContinuous\nExit\n";
  return path;
}

// A driver-model library that dereferences a null pointer ends the program
// with a failing exit, and leaves "<net>_exception.err" naming the signal,
// the library and the simulation second it crashed in (it used to leave
// nothing but the shell's "Segmentation fault").
TEST(ProgramBinary, ACrashInADriverModelLibraryLeavesAReportNamingIt) {
  if (zolvan::testing::kSanitizedBuild) GTEST_SKIP() << "the sanitizers catch the fault before the program does";
  testing::TempFolder folder;
  const std::string library = writeDriverModelCorridor(folder, "crash.inpx", "libzolvan_crashing_driver_model.so");
  const Result r = runProgram(folder, "crash.inpx -automation", "commands.txt");
  EXPECT_NE(r.exitCode, 0) << r.out << r.err;
  const std::string report = testing::ReadFile(folder / "crash_exception.err");
  EXPECT_NE(report.find("Signal = SIGSEGV"), std::string::npos) << report;
  EXPECT_NE(report.find("Library = " + library + " (DriverModelExecuteCommand)"), std::string::npos) << report;
  // The first vehicle enters after the run's first step.
  const std::string second = "Simulation second = ";
  const std::size_t at = report.find(second);
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_GT(std::stod(report.substr(at + second.size())), 0.0) << report;
  EXPECT_NE(r.err.find("Signal = SIGSEGV"), std::string::npos) << "the report goes to standard error too";
}

// The names of the folder's files, for a failure's message.
std::string fileList(const testing::TempFolder& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names += entry.path().filename().string() + " ";
  return names;
}

// A driver-model library that never returns from moving a driver from
// second 20 on: past the limit of library calls (here 1 s) the program ends
// with a message naming the library, the call and the second, exit code 1,
// and the vehicle record in place with the rows up to that second (it used
// to hang for ever, without a word).
TEST(ProgramBinary, ALibraryCallPastTheLimitEndsTheProgramWithItsResults) {
  testing::TempFolder folder;
  const std::string library = writeDriverModelCorridor(folder, "hang.inpx", "libzolvan_misbehaving_driver_model.so");
  // Without the watchdog the program would wait for ever (a hung step does not
  // end at SIGTERM): `timeout` kills it.
  const Result r = runProgram(folder, "hang.inpx -automation", "commands.txt",
                              "ZOLVAN_TEST_DRIVER_MODEL=hang=20 ZOLVAN_LIBRARY_CALL_LIMIT=1 timeout -s KILL 60 ");
  EXPECT_EQ(r.exitCode, kExitFailure) << r.out << r.err;
  EXPECT_NE(r.err.find("The library \"" + library + "\" did not return from DriverModelExecuteCommand within 1 s"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("(simulation second 20.00)"), std::string::npos) << r.err;
  ASSERT_TRUE(std::filesystem::exists(folder / "hang_001.vrec")) << fileList(folder);
  EXPECT_FALSE(std::filesystem::exists(folder / "hang_001.vrec.tmp"));
  // After the column line, one row per vehicle and second, "<second>;...".
  std::istringstream record(testing::ReadFile(folder / "hang_001.vrec"));
  std::string line;
  while (std::getline(record, line) && line.rfind("simSec;", 0) != 0) {
  }
  double last = 0.0;
  int rows = 0;
  while (std::getline(record, line) && !line.empty()) {
    last = std::stod(line);
    ++rows;
  }
  EXPECT_GT(rows, 0) << "the rows of the steps before the hung one are written";
  EXPECT_GT(last, 15.0);
  EXPECT_LT(last, 20.0);
}

// A driver-model library that calls exit(0) in the middle of a run: the
// program says which library did it, in which call and second, ends with
// exit code 1, and the result files of the run before stay as they were
// (it used to crash in its own clean-up, exit code 139, after a message
// about a file with a garbage name).
TEST(ProgramBinary, ALibraryCallingExitLeavesAReportAndTheOlderResults) {
  testing::TempFolder folder;
  const std::string library = writeDriverModelCorridor(folder, "quit.inpx", "libzolvan_misbehaving_driver_model.so");
  const Result first = runProgram(folder, "quit.inpx -automation", "commands.txt");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string record = testing::ReadFile(folder / "quit_001.vrec");
  ASSERT_FALSE(record.empty());
  const Result r = runProgram(folder, "quit.inpx -automation", "commands.txt", "ZOLVAN_TEST_DRIVER_MODEL=exit=5 ");
  EXPECT_EQ(r.exitCode, kExitFailure) << r.out << r.err;
  EXPECT_NE(r.err.find("Exit status = 0\nLibrary = " + library + " (DriverModelExecuteCommand)\nSimulation second = "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("could not be written"), std::string::npos) << r.err;
  EXPECT_NE(testing::ReadFile(folder / "quit_exception.err").find("Exit status = 0"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(folder / "quit_001.vrec"), record) << "the older result file stays whole";
}

// A driver-model library that answers a finite but absurd acceleration: the
// run stops at once with the value named and the program exits with 1 (it
// used to take 1e300 m/s² as the vehicle's wish and end with 0).
TEST(ProgramBinary, AnAbsurdAccelerationOfADriverModelLibraryStopsTheRun) {
  testing::TempFolder folder;
  writeDriverModelCorridor(folder, "fast.inpx", "libzolvan_misbehaving_driver_model.so");
  const Result r =
      runProgram(folder, "fast.inpx -automation", "commands.txt", "ZOLVAN_TEST_DRIVER_MODEL=acceleration=1e300 ");
  EXPECT_EQ(r.exitCode, kExitFailure) << r.out << r.err;
  EXPECT_NE(r.out.find("ERROR The simulation run ended with an error"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DRIVER_DATA_DESIRED_ACCELERATION = 1e+300"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zolvan::app
