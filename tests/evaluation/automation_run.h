#pragma once
// Evaluation results read the way a user reads them: a network loaded and
// run to its end through the automation interface, then the questions.

#include "app/automation.h"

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
// answers of the script's lines.
inline std::vector<std::string> RunToEndThen(const std::string& network, const std::string& script) {
  std::istringstream in("LoadNet " + network + "\nRunContinuous\n" + script);
  std::ostringstream out;
  app::RunAutomation(in, out);
  std::vector<std::string> answers = TextLines(out.str());
  EXPECT_GE(answers.size(), 2u);
  EXPECT_EQ(answers.at(1), "OK") << "the run";
  answers.erase(answers.begin(), answers.begin() + 2);
  return answers;
}

}  // namespace zolvan::testing
