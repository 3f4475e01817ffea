#pragma once
// CScopedProfileTime: measures the wall time of a stage (a part of a run's
// set-up) from its construction to the end of its scope, and logs it then
// at debug priority as "LABEL: 12.3 ms". The message log file always holds
// these lines; the console shows them when the program runs with -output.

#include <chrono>
#include <string>

class CScopedProfileTime {
 public:
  explicit CScopedProfileTime(std::wstring label);
  CScopedProfileTime(const CScopedProfileTime&) = delete;
  CScopedProfileTime& operator=(const CScopedProfileTime&) = delete;
  ~CScopedProfileTime();

 private:
  std::wstring label_;
  std::chrono::steady_clock::time_point start_;
};
