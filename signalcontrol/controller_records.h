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
// Reads and applies the controller's answer. Nonzero when it ran to its end.
int32_t LSAPufferAuspacken(CSignalController& controller);

// Truncation toward zero to a 32-bit integer, saturating at its limits.
int32_t TruncToInt(double x);

}  // namespace zolvan::signalcontrol
