#pragma once
// CDriverModelLogger: the call log of one loaded driver-model library. When
// the diagnostics menu is on, every value set, every value read and every
// command sent to the library becomes one line:
//
//   24;03;07;14;05;09;Set;206;DRIVER_DATA_VEH_VELOCITY;0;0;d;13.8889
//
// local date and time ("%y;%m;%d;%H;%M;%S"), the call kind ("Set", "Get",
// "Cmd"), the code, then by the code's value kind: a command its name; a
// value its name, index 1, index 2, the kind letter (l, d, s) and the value
// (doubles with 6 significant digits). "Set" and "Cmd" lines are written
// before the library is called (what was sent), "Get" lines after it (what
// came back).
//
// The interaction pass calls one library from several threads at once, so
// every line is written and flushed under the logger's lock: lines never mix.
//
// Also holds the table of all codes of the library interface, with the name
// and the value kind of each.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace zolvan::kernel {

enum class DriverModelValueKind { Command, Integer, Double, Text };

struct DriverModelCodeInfo {
  const char* name;
  DriverModelValueKind kind;
};

// The name and value kind of a data code; null for a code the interface
// does not know.
const DriverModelCodeInfo* FindDriverModelDataCode(int32_t code);
// The name of a command; null for an unknown command number.
const DriverModelCodeInfo* FindDriverModelCommand(int32_t number);

}  // namespace zolvan::kernel

class CDriverModelLogger {
 public:
  // Opens `fileName` for writing and empties it. An empty name makes a new
  // temporary file "ZDM" + six unique characters in the temporary folder,
  // created exclusively (mkstemp), so no other process can have placed it.
  // Throws ZUtils::CZFileNameException when the file cannot be opened.
  explicit CDriverModelLogger(const std::filesystem::path& fileName);
  virtual ~CDriverModelLogger();
  CDriverModelLogger(const CDriverModelLogger&) = delete;
  CDriverModelLogger& operator=(const CDriverModelLogger&) = delete;

  // The file the log goes to.
  const std::filesystem::path& GetFileName() const { return fileName_; }

  void LogSetValue(int32_t type, int32_t index1, int32_t index2, int32_t longValue, double doubleValue,
                   const char* stringValue);
  // After the call: the values the library filled in (a null pointer or
  // text reads as 0 or empty).
  void LogGetValue(int32_t type, int32_t index1, int32_t index2, const int32_t* longValue,
                   const double* doubleValue, const char* const* stringValue);
  void LogCommand(int32_t number);

 private:
  void writeLine(const std::string& line);

  std::filesystem::path fileName_;
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};
