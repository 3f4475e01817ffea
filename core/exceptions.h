#pragma once
// ZUtils::CZExceptions, the program's own exception: a message with an
// optional error code, source file and source line, rendered together by
// GetFullMessage. Thrown by value and caught by reference to CZExceptions.
// It does not derive from std::exception.

#include "core/zstring.h"

#include <cstdint>

namespace ZUtils {

class CZExceptions {
 public:
  // `file` is narrow (UTF-8) text; a null pointer gives an empty file.
  CZExceptions(const ZString& message, std::uint32_t code, const char* file, std::uint32_t line);
  explicit CZExceptions(const ZString& message);
  CZExceptions(const CZExceptions& other) = default;
  CZExceptions& operator=(const CZExceptions& other) = default;
  virtual ~CZExceptions() = default;

  const ZString& GetMessage() const { return message_; }
  std::uint32_t GetCode() const { return code_; }
  std::uint32_t GetLine() const { return line_; }
  const ZString& GetFile() const { return file_; }

  // The message followed by the parts that are set, each on a line of its
  // own: "\r\nCode: <code>" when the code is not 0, "\r\nFile: <file>" when
  // the file is not empty, "\r\nLine: <line>" when the line is not 0.
  ZString GetFullMessage() const;

 private:
  ZString message_;
  std::uint32_t code_ = 0;
  std::uint32_t line_ = 0;
  ZString file_;
};

// The file name of a log or data file cannot be used.
class CZFileNameException : public CZExceptions {
 public:
  CZFileNameException();
};

// A run-time loaded library cannot be loaded.
class CZDllException : public CZExceptions {
 public:
  CZDllException();
};

}  // namespace ZUtils
