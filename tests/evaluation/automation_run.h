#pragma once
// Evaluation results read the way a user reads them: a network loaded and
// run to its end through the automation interface, then the questions.

#include "entry/automation.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "tests/common/scheduler_threads.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zolvan::testing {

// The lines of `text`.
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Loads `network`, runs it to its end and then the lines of `script`; the
// answers of the script's lines. The run must have had as many threads as
// the network asks for.
inline std::vector<std::string> RunToEndThen(const std::string& network, const std::string& script) {
  std::istringstream in("LoadNet " + network + "\nRunContinuous\n" + script);
  std::ostringstream out;
  CNetwork asked;
  ReadNetworkFile(network, asked);
  const SchedulerThreadsSeen threads;
  app::RunAutomation(in, out);
  EXPECT_EQ(threads.Last(), kernel::GetNumberOfThreads(asked)) << "threads of the run";
  std::vector<std::string> answers = TextLines(out.str());
  EXPECT_GE(answers.size(), 2u);
  EXPECT_EQ(answers.at(1), "OK") << "the run";
  answers.erase(answers.begin(), answers.begin() + 2);
  return answers;
}

}  // namespace zolvan::testing
