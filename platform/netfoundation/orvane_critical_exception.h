#pragma once
// COrvaneCriticalException: an internal error of the network library's
// templates (a command refilled after it ran, a type number no switch knows,
// an empty iterator asked for its object). It names the header and line that
// raised it, so the report points at the broken expectation.
// CDataException: a data access that the object does not support (the value
// vectors of a one-attribute command that is not a change command).

#include <cstdint>
#include <stdexcept>
#include <string>

class COrvaneCriticalException : public std::runtime_error {
 public:
  COrvaneCriticalException(const char* source, uint32_t line)
      : std::runtime_error(std::string("Internal error in ") + (source ? source : "?") + ", line " +
                           std::to_string(line)),
        source_(source ? source : "?"),
        line_(line) {}
  const std::string& GetSource() const { return source_; }
  uint32_t GetLine() const { return line_; }

 private:
  std::string source_;
  uint32_t line_;
};

class CDataException : public std::runtime_error {
 public:
  explicit CDataException(const std::string& what) : std::runtime_error(what) {}
};
