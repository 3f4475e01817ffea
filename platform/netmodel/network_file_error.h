#pragma once
// Errors of reading and writing network and layout files. Each names the
// file, the line (0 when none applies), the attribute (empty when none) and
// what was expected.

#include <stdexcept>
#include <string>
#include <vector>

class NetworkFileError : public std::runtime_error {
 public:
  NetworkFileError(std::string file, int line, std::string attribute, std::string expectation);
  const std::string& GetFile() const { return file_; }
  int GetLine() const { return line_; }
  const std::string& GetAttribute() const { return attribute_; }
  const std::string& GetExpectation() const { return expectation_; }

 private:
  std::string file_;
  int line_;
  std::string attribute_;
  std::string expectation_;
};

// Every error found in one file, reported together; what() lists them one
// per line.
class NetworkFileErrors : public std::runtime_error {
 public:
  explicit NetworkFileErrors(std::vector<NetworkFileError> errors);
  const std::vector<NetworkFileError>& GetErrors() const { return errors_; }

 private:
  std::vector<NetworkFileError> errors_;
};
