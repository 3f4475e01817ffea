#pragma once
// Green-time distribution and the signal-control outputs of a run: every
// ended green and red phase of every signal group is counted in a histogram
// (classes of whole seconds), and at the end of the run one text file
// ("lzv") lists per controller and group the mean green and red times and
// the full distributions. The signal-changes protocol is opened and closed
// here with the run (OpenSignalChangesProtocol and CloseSignalControlOutputs
// in signalcontrol.h).

#include <array>
#include <cstdint>

class CNetwork;
class CSignalController;
class CSignalGroup;

namespace zolvan::signalcontrol {

class SignalChangesProtocolWriter;

inline constexpr int32_t kGreenClasses = 121;  // 0 to 120 s
inline constexpr int32_t kRedClasses = 301;    // 0 to 300 s

// Counts of one group's phases by their whole seconds; counters wrap at 65535.
struct GreenTimeHistograms {
  std::array<uint16_t, kGreenClasses> green{};
  std::array<uint16_t, kRedClasses> red{};
};

// The open protocol of the run, or null.
SignalChangesProtocolWriter* GetSignalChangesProtocol();

// Counts a phase of `oldState` that lasted `duration` s, when the
// distribution is written and the clock lies in its time span.
void AccumulateGreenTimeDistribution(const CSignalController& controller, const CSignalGroup& group,
                                     int32_t oldState, double duration);
// The histograms of `group` in this run, or null when it has none.
const GreenTimeHistograms* GetGreenTimeHistograms(const CSignalGroup& group);
void WriteGreenTimeDistribution(const CNetwork& network);

}  // namespace zolvan::signalcontrol
