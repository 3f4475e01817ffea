// The assignment example run headless by an automation client as a
// multi-run: each run reads what the one before left and writes the cost
// and path files again.

#include "app/automation.h"
#include "run/run_init.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(AssignmentExample, AMultiRunWritesTheCostAndPathFiles) {
  const fs::path folder = fs::temp_directory_path() / ("zolvan_assignment_example_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* extension : {".inpx", ".layx", ".fma"})
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment" / (std::string("assignment") + extension),
                  folder / (std::string("assignment") + extension));
  const fs::path previous = fs::current_path();

  std::istringstream in("LoadNet " + (folder / "assignment.inpx").string() +
                        "\nAttValue simulation 0 useMaxSimSpeed true\nRunContinuous\nExit\n");
  std::ostringstream out;
  zolvan::app::RunAutomation(in, out);
  fs::current_path(previous);
  // What the program does once the session ends: the reserves, which hold
  // every record the runs released, go with the network data.
  zolvan::run::FreeNetworkData();

  std::istringstream answers(out.str());
  std::string line;
  for (const char* command : {"LoadNet", "AttValue", "RunContinuous"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(std::getline(answers, line));
    EXPECT_EQ(line, "OK");
  }
  EXPECT_TRUE(fs::exists(folder / "assignment.bew"));
  // The path file, named after the network, carries the run's parking-lot
  // paths to the next run.
  std::ifstream pathFile(folder / "assignment.weg");
  ASSERT_TRUE(pathFile.is_open());
  bool inLotSection = false;
  std::size_t lotPaths = 0;
  while (std::getline(pathFile, line)) {
    if (line == "Routenentscheidungswege") break;
    if (inLotSection && !line.empty()) ++lotPaths;
    if (line == "Parkplatzwege") inLotSection = true;
  }
  EXPECT_TRUE(inLotSection);
  EXPECT_GT(lotPaths, 0u);
  fs::remove_all(folder);
}

}  // namespace
