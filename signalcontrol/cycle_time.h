#pragma once
// Cycle second and controller time arithmetic: small questions about a
// signal controller answered from its run-time record and the clock.

#include <cstdint>
#include <string>

class CNetwork;
class CSignalController;
class CSignalGroup;
class CWTTValueFormat;

namespace zolvan::signalcontrol {

inline constexpr int32_t kNoScRecordValue = -999999999;

// The cycle second of `controller` at simulation second `t`, in (0, C]: the
// cycle is counted from the start of the day (simulation start time `s`)
// shifted by the offset o: x = s + t - o, r = x mod C, r when r >= 0.001,
// else C. 0 without a run-time record or a cycle time; the program's value
// for a controller with variable cycle.
double GetSCCycleSecond(const CSignalController& controller, double t);
// The same with an explicit start time (s since midnight).
double GetSCCycleSecond(const CSignalController& controller, double t, double startTimeS);
// The current simulation second minus one controller interval 1/f.
double GetSCIntervalStart(uint32_t frequency);
// Variable-cycle flag set or cycle time 0.
bool SCHasNoFixedCycle(const CSignalController& controller);
// The group's time in state at the current simulation second, between two
// controller steps.
double GetTimeInSignalState(const CSignalGroup& group);
// 1 without a fixed cycle; else ceil((s + t - o) / C) - floor(s / C).
int32_t GetSCCycleNumber(const CSignalController& controller, double t, double startTimeS);
// The newest record (type, number) the program returned; kNoScRecordValue
// when there is none.
int32_t GetSCRecordValue(const CSignalController& controller, int32_t type, int32_t number);
// The value the program returned for entry `number` of the controller's
// signal-times configuration `configuration` (the newest record of the
// configuration's type code and that number), and the first of the
// configuration's formats whose range holds it. False, with no format and
// kNoScRecordValue, when the configuration, the record or such a format is
// missing.
bool FindWTTValueFormat(const CSignalController& controller, const std::wstring& configuration, int32_t number,
                        const CWTTValueFormat*& format, int32_t& value);
// The 1-based position of the group with `number` in the controller's list;
// 0 when there is none.
int32_t GetSignalGroupIndex(const CSignalController& controller, uint32_t number);
// The group `groupNo` of controller `scNo`, or null.
CSignalGroup* FindSignalGroupOfSC(const CNetwork& network, uint32_t scNo, uint32_t groupNo);

}  // namespace zolvan::signalcontrol
