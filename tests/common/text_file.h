#pragma once
// The whole content of a file the code under test wrote or read, as bytes;
// empty when it cannot be opened.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zolvan::testing {

inline std::string ReadTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zolvan::testing
