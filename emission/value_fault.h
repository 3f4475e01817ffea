#pragma once
// A number in an emission file that its reader refuses although it reads
// as a number: a negative emission, a coefficient so large that the values
// computed from it overflow, a drag exponent that makes a lorry's frontal
// area vanish. The reader names the line, the number as it stands and the
// range it must lie in, and the caller reports them with the file's name
// (ReportValueFault, emission_messages.h).

#include <cstdint>
#include <string>

namespace zolvan::emission {

struct ValueFault {
  int32_t line = 0;   // 1-based line of the file
  std::string what;   // what the number stands for: "the value", "the drag exponent (column 17)"
  std::string value;  // the number as the file writes it
  std::string range;  // where it must lie: "0 to 1e+06"
};

}  // namespace zolvan::emission
