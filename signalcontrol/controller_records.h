#pragma once
// The records exchanged with a controller in every controller step: what the
// simulation sends (LSAPufferEinpacken: clock, cycle, program, the state and
// times of every signal group, coupling values) and what it reads back
// (LSAPufferAuspacken: switching frequency, cycle second, cycle time,
// program number, desired states, intergreen cells, further records). A
// library gets and answers them record by record; a controller program
// through its triplet buffers.

#include <cstdint>
#include <string>
#include <vector>

class CSignalController;

namespace zolvan::signalcontrol {

class CSignalControllerSimData;

// Sends one long record. The library's answer (1 for programs); a refused
// record with `report` posts the runtime error and stops the run.
int32_t SendSCRecordLong(CSignalControllerSimData& record, int32_t type, int32_t index1, int32_t value, bool report);
int32_t SendSCRecordDouble(CSignalControllerSimData& record, int32_t type, int32_t index1, double value, bool report);
int32_t SendSCRecordString(CSignalControllerSimData& record, const std::string& text, int32_t type, int32_t index1,
                           bool report);

// Sends the controller its records; `withNames` at the controller's start.
void LSAPufferEinpacken(CSignalController& controller, bool withNames);

// A library controller's records of one controller step up to its groups,
// as LSAPufferEinpacken sends them, built without calling the library: the
// records of many controllers can be built at once, the calls into their
// library then made one controller after the other.
struct LibraryRecord {
  int32_t type = 0;
  int32_t index1 = 0;
  int32_t longValue = 0;
  double doubleValue = 0.0;
  const char* text = "";  // null: the step's clock text
  bool report = false;    // a refusal posts the runtime error and stops the run
  // A group state without a record code: `longValue` holds the state, and
  // its code (with the internal assertion it posts) is taken when sent.
  bool codeWhenSent = false;
  int32_t groupType = 0;
};
struct LibraryStepRecords {
  std::string clock;
  std::vector<LibraryRecord> records;
};
// Reads only the controller, its record and the clock, and posts nothing.
void BuildLibraryStepRecords(const CSignalController& controller, bool withNames, LibraryStepRecords& step);
// Sends `step` (built for this controller in this step), then the detector
// records and the coupling values, as LSAPufferEinpacken does.
void SendLibraryStepRecords(CSignalController& controller, const LibraryStepRecords& step, bool withNames);
// Reads and applies the controller's answer. Nonzero when it ran to its end.
int32_t LSAPufferAuspacken(CSignalController& controller);

// Truncation toward zero to a 32-bit integer, saturating at its limits.
int32_t TruncToInt(double x);

}  // namespace zolvan::signalcontrol
