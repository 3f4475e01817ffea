#include "app/program.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
// settings there too, standard input from /dev/null.
Result runProgram(const testing::TempFolder& folder, const std::string& args) {
  const std::string binary = std::string(ZOLVAN_BINARY_DIR) + "/zolvan";
  const std::string command = "cd '" + folder.Path().string() + "' && TMPDIR='" + folder.Path().string() +
                              "' XDG_CONFIG_HOME='" + folder.Path().string() + "/config' '" + binary + "' " + args +
                              " </dev/null >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::ReadFile(folder / "out.txt"),
          testing::ReadFile(folder / "err.txt")};
}

TEST(ProgramBinary, VersionPrintsTheVersionLine) {
  testing::TempFolder folder;
  const Result r = runProgram(folder, "-version");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "NTQ Zolvan 6.00.13-46181");
  EXPECT_TRUE(std::filesystem::exists(folder / "zolvan_msgs.txt") == false)
      << "the version query starts no module, so no message log";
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

TEST(ProgramBinary, MissingNetworkFileGivesTheRuntimeErrorAndFails) {
  testing::TempFolder folder;
  const std::string missing = folder / "Missing.inpx";
  const Result r = runProgram(folder, "'" + missing + "' -automation");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Runtime error:\nNetz-Datei \"" + missing + "\" nicht gefunden"), std::string::npos) << r.err;
  EXPECT_NE(testing::ReadFile(folder / "zolvan_msgs.txt").find("nicht gefunden"), std::string::npos)
      << "the message log in the temporary folder has it too";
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
  EXPECT_EQ(r.err.find("nicht gefunden"), std::string::npos) << r.err;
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
  EXPECT_EQ(r.err.find("nicht gefunden"), std::string::npos) << r.err;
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

}  // namespace
}  // namespace zolvan::app
