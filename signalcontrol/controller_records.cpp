/*
 * Exchanges one controller step's data between the simulation and a signal controller.
 * LSAPufferEinpacken sends the clock, cycle, group, detector and coupling values, and
 * LSAPufferAuspacken takes in the answer. A library controller gets and answers each record by a
 * direct setValue or getValue call, while a program has its records written as triplets to
 * sendBuffer and its answer read from receiveBuffer. Both unpacking paths hand the record types
 * they do not treat themselves to applyGeneralRecord. The record's switchingFrequency converts
 * between seconds and controller steps in both directions, so it has to be in force before a cycle
 * second is converted. The abort flag is checked between records, so a stopped run ends the
 * exchange early.
 */
#include "signalcontrol/controller_records.h"

#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/controller_interventions.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_exchange.h"
#include "signalcontrol/sc_messages.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_states.h"
#include "simdata/sc_communication_sim_data.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zolvan::signalcontrol {
namespace {

// Example: a product of 7.9999999 becomes 8.0009999 and truncates to step 8, where it would
// otherwise give step 7.
constexpr double kTickRound = 0.001;    // lifts t * f over a binary rounding below the whole tick
constexpr int32_t kMaxFurtherRecords = 1 << 16;  // more further records than this are not believed
constexpr int32_t kIntergreenUnset = -127;       // a controller's "no intergreen"
constexpr int32_t kKeepDesiredState = 99;        // a library's desired state: keep the one the group has
// The longest text the general format of timeOfDay can give is "-23:-59:-59", 11 characters plus
// the terminator.
constexpr std::size_t kTimeOfDayCapacity = 20;
constexpr const char* kUnpackSender = "LSASTEUE.LSAPufferAuspacken";
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
constexpr int kDateYearFactor = 10000;
constexpr int kDateMonthFactor = 100;

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

std::wstring programName(const CSignalControllerSimData& record) { return ZUtils::Utf8ToWide(record.programPath); }

// The Send functions know their record just by its type code, so the message carries that number
// in place of a name.
void refusedSend(const CSignalControllerSimData& record, int32_t type) {
  const std::wstring what = FormatSc(L"type code %ld", type);
  PostRuntimeError(FormatSc(L"Datensatz %s ließ sich nicht an die Signalsteuerungs-DLL %s übertragen.", what,
                            programName(record)));
}

void failedRead(const CSignalControllerSimData& record, const wchar_t* name) {
  PostRuntimeError(FormatSc(L"Datensatz %s ließ sich nicht von der Signalsteuerungs-DLL %s übertragen.",
                            std::wstring(name), programName(record)));
}

// Calls `f` for every coupling of the controller's network that has its
// run-time record, in the order of their manager.
template <class F>
void forEachCoupling(const CSignalController& controller, F f) {
  // Without a network, `f` is not called at all, so a caller's result flags keep their initial
  // values.
  CNetworkBase* network = controller.GetNetwork();
  if (network == nullptr) return;
  for (CSCCommunication& coupling : network->GetManager<CSCCommunication>())
    if (auto* value = coupling.GetSimDataAs<simdata::CSCCommunicationSimData>()) f(coupling, *value);
}

int32_t scNumber(const CSignalControllerSimData& record) {
  return static_cast<int32_t>(record.GetController().GetNo());
}

// A direct library call whose answer is not looked at.
void setDirect(CSignalControllerSimData& record, int32_t type, int32_t index1, int32_t longValue, double doubleValue,
               const char* text) {
  // Does nothing for a program controller, so a value sent this way reaches a program just when
  // the caller also writes a triplet for it.
  if (record.IsLibraryController()) record.setValue(type, scNumber(record), index1, 0, longValue, doubleValue, text);
}

// "hh:mm:ss" of the second of the day. Every controller of every second
// gets it, so a second within the day is written digit by digit; only a
// negative one (a start time before midnight) takes the general format.
std::string timeOfDay(double secondsOfDay) {
  // floor, not truncation, so that -0.5 counts as second -1 and not as 0. The remainder then drops
  // whole days: 90000 s becomes 3600 and shows as "01:00:00".
  const auto whole = static_cast<int64_t>(std::floor(secondsOfDay));
  const int s = static_cast<int>(whole % 86400);
  std::array<char, kTimeOfDayCapacity> text{};
  if (s >= 0) {
    // 45296 s splits into 12, 34 and 56. Each part is below 100, so two digits are enough.
    const int parts[] = {s / kSecondsPerHour, (s / kSecondsPerMinute) % 60, s % kSecondsPerMinute};
    std::size_t at = 0;
    for (int part : parts) {
      if (at != 0) text[at++] = ':';
      text[at++] = static_cast<char>('0' + part / 10);
      text[at++] = static_cast<char>('0' + part % 10);
    }
    return std::string(text.data(), at);
  }
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", s / kSecondsPerHour, (s / kSecondsPerMinute) % 60,
                s % kSecondsPerMinute);
  return text.data();
}

// Packs year, month and day into one decimal number, so month 3 and day 5 add 305 to the year
// times 10000. A text without three numbers joined by hyphens gives 0. The ranges of month and day
// are not checked.
int32_t parseDate(const std::string& date) {
  int year = 0, month = 0, day = 0;
  if (std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return 0;
  return year * kDateYearFactor + month * kDateMonthFactor + day;
}

// The start date is the same for every controller of a run: it is parsed
// again only when it differs from the last one this thread parsed.
int32_t dateValue(const std::string& date) {
  thread_local std::string lastDate;
  thread_local int32_t lastValue = 0;
  thread_local bool known = false;
  if (!known || date != lastDate) {
    // A text that does not parse is kept as 0 like any other result, so it is not parsed again for
    // the next controller either.
    lastValue = parseDate(date);
    lastDate = date;
    known = true;
  }
  return lastValue;
}

// Reads one long record of a library; false (after the error for `name`,
// when given) when the library does not deliver it.
bool getLong(CSignalControllerSimData& record, int32_t type, int32_t index1, int32_t& value, const wchar_t* name) {
  // The answer goes to a local first, so the caller's `value` stays as it was when the library
  // refuses.
  int32_t v = 0;
  if (record.getValue(type, scNumber(record), index1, 0, &v, nullptr, nullptr) == 0) {
    if (name != nullptr) failedRead(record, name);
    return false;
  }
  value = v;
  return true;
}

// Posts no error on refusal, unlike getLong with a name: it serves the optional records, where a
// library that does not answer leaves the present value in force.
bool getDouble(CSignalControllerSimData& record, int32_t type, int32_t index1, double& value) {
  double v = 0.0;
  if (record.getValue(type, scNumber(record), index1, 0, nullptr, &v, nullptr) == 0) return false;
  value = v;
  return true;
}

// The cycle second from a count of controller steps.
void setCycleTicks(CSignalControllerSimData& record, int32_t ticks) {
  // 25 steps at 10 steps per second give 2.5 s. The divisor is the frequency in force at this
  // moment, so a new frequency has to be taken before the cycle second that is counted in it.
  record.cycleSecond = static_cast<double>(ticks) / static_cast<double>(record.switchingFrequency);
}

// The frequency a controller reports must be a positive count of steps.
bool setFrequency(CSignalControllerSimData& record, int32_t value) {
  // Keeps zero out of the divisor in setCycleTicks and negative values out of the unsigned
  // conversion below. The old frequency stays when the value is refused.
  if (value < 1) {
    failedRead(record, L"SCHALTFREQUENZ");
    return false;
  }
  record.switchingFrequency = static_cast<uint32_t>(value);
  return true;
}

// The state of the general rules that lasts one unpacking.
struct UnpackState {
  // Position of the row named by the last record 2101. Positions count from 1, so 0 means that no
  // valid row is set.
  int32_t intergreenRow = 0;
  InterventionState interventions;
};

// Position of `number` among the controller's groups for an intergreen
// record; 0 (after the error) when unknown or beyond the matrix.
int32_t intergreenPosition(const CSignalController& controller, int32_t number) {
  // A negative number would turn into a large unsigned one in the cast, so it is treated as
  // unknown before the lookup.
  const int32_t position = number < 0 ? 0 : GetSignalGroupIndex(controller, static_cast<uint32_t>(number));
  if (position == 0) {
    PostGeneralError(kUnpackSender, FormatSc(L"%s: %ld", FormatSc(L"Unbekannte Signalgruppen-Nummer"), number));
    return 0;
  }
  // The highest usable position is kIntergreenUsed - 1, because index 0 is not used for a group.
  // Without this check Set would be called with an index outside that range.
  if (position >= kIntergreenUsed) {
    PostGeneralError(kUnpackSender, FormatSc(L"LSA %lu: Zwischenzeitmatrix zu groß (mehr als %lu Signalgruppen)!",
                                             controller.GetNo(), static_cast<uint32_t>(kIntergreenUsed - 1)));
    return 0;
  }
  return position;
}

// Takes the state a controller asks for a group with `code`; a code that
// names no state stops the run with a message that names the controller,
// the group and the code. False then.
bool takeStateCode(CSignalControllerSimData& record, SignalGroupControl& g, int32_t code) {
  // Checked before zolvan_bild, so a code that names no state never reaches the mapping and the
  // group keeps its desired state.
  if (!IsStateCode(code)) {
    const auto group = static_cast<unsigned long>(g.group->GetNo());
    const auto controller = static_cast<unsigned long>(record.GetController().GetNo());
    PostRunStopping(FormatSc(record.IsLibraryController()
                                 ? L"The signal controller library %s asked for state code %ld for signal group %lu "
                                   L"of signal controller %lu: no state has that code (0 to 10, or 99 for undefined)."
                                 : L"The signal controller program %s asked for state code %ld for signal group %lu "
                                   L"of signal controller %lu: no state has that code (0 to 10, or 99 for undefined).",
                             programName(record), static_cast<long>(code), group, controller));
    return false;
  }
  g.desiredState = zolvan_bild(g.group->GetSignalGroupType(), code);
  return true;
}

// Handles the records whose meaning may depend on earlier ones, so they must be applied in the
// order they were sent and with one UnpackState for the whole answer. It returns nothing: callers
// learn of a stop from the abort flag.
void applyGeneralRecord(CSignalControllerSimData& record, UnpackState& state, int32_t type, int32_t number,
                        int32_t value) {
  const CSignalController& controller = record.GetController();
  switch (type) {
    case 2101:
      // The row stays in force for all following 2102 records until the next 2101. With 2101 for
      // group 3, then 2102 for group 5 with value 4, the cell in the row of group 3 and the column
      // of group 5 becomes 4 s.
      state.intergreenRow = intergreenPosition(controller, number);
      return;
    case 2102: {
      if (state.intergreenRow == 0) {
        // The row comes first: a value without one belongs nowhere.
        PostRunStopping(FormatSc(
            record.IsLibraryController()
                ? L"The signal controller library %s sent an intergreen (record 2102) for signal group %ld of signal "
                  L"controller %lu without naming its row first (record 2101)."
                : L"The signal controller program %s sent an intergreen (record 2102) for signal group %ld of signal "
                  L"controller %lu without naming its row first (record 2101).",
            programName(record), static_cast<long>(number), static_cast<unsigned long>(controller.GetNo())));
        return;
      }
      const int32_t column = intergreenPosition(controller, number);
      // An unknown column drops just this one cell, after the error was posted. The row stays set
      // for the next record.
      if (column == 0) return;
      // The marker -127 must not be stored as a number of seconds, so it is replaced by the
      // matrix's own value for no intergreen.
      const double seconds = value == kIntergreenUnset ? kNoIntergreen : static_cast<double>(value);
      record.intergreen.Set(static_cast<std::size_t>(state.intergreenRow), static_cast<std::size_t>(column), seconds);
      return;
    }
    default:
      if (IsInterventionRecord(type)) {
        // The intervention state is shared by all such records of one answer, so a later record
        // can build on an earlier one. Without a network the record is dropped.
        if (CNetworkBase* network = controller.GetNetwork())
          ApplyInterventionRecord(*network, state.interventions, kUnpackSender, type, number, value);
        return;
      }
      // Inserted at the front, so the latest record comes first when the list is walked.
      record.records.push_front(ScRecord{type, number, value});
  }
}

// Returns null for a negative or unknown number, and the caller decides whether that ends the
// unpacking. The sign is tested before the cast, which would otherwise turn the number into a
// large positive one.
SignalGroupControl* groupByNumber(CSignalControllerSimData& record, int32_t number) {
  for (SignalGroupControl& g : record.groups)
    if (number >= 0 && g.group->GetNo() == static_cast<uint32_t>(number)) return &g;
  return nullptr;
}

// Asks for the records in a fixed order and returns 0 at the first required one that fails. Values
// taken up to that point stay applied, so a 0 does not mean that the record is unchanged.
int32_t unpackLibrary(CSignalControllerSimData& record) {
  int32_t value = 0;
  // The frequency comes first because setCycleTicks below divides by it.
  if (!getLong(record, 1000, 0, value, L"SCHALTFREQUENZ") || !setFrequency(record, value)) return 0;
  double cycle = 0.0;
  // Record 102 is optional: a library without it keeps the present cycle time. A value that is
  // delivered but rejected ends the unpacking.
  if (getDouble(record, 102, 0, cycle) && !record.TakeReportedCycleTime(cycle)) return 0;
  if (!getLong(record, 1002, 0, value, L"UMLAUFSEKUNDE")) return 0;
  setCycleTicks(record, value);
  if (!getLong(record, 1011, 0, value, L"PROGRAMMNUMMER")) return 0;
  record.SetProgramNumber(value);
  for (SignalGroupControl& g : record.groups) {
    const auto number = static_cast<int32_t>(g.group->GetNo());
    if (!getLong(record, 201, number, value, L"SC_DLL_DATA_SG_TRANSITION")) return 0;
    g.transition = value != 0;
    if (!getLong(record, 2002, number, value, L"SOLL_BILD")) return 0;
    // 99 leaves desiredState untouched. This exception applies to libraries alone: unpackProgram
    // passes a 99 on to takeStateCode.
    if (value != kKeepDesiredState && !takeStateCode(record, g, value)) return 0;
    // Records 207 to 210 go to the group's four values in the order 208, 207, 210, 209.
    constexpr std::array<int32_t, 4> kValueRecords{208, 207, 210, 209};
    // The index ties record and value together: record 208 fills programValues[0] and record 209
    // programValues[3]. A record that the library does not deliver leaves its value as it is.
    for (std::size_t i = 0; i < kValueRecords.size(); ++i) {
      double reported = 0.0;
      if (getDouble(record, kValueRecords[i], number, reported) &&
          !record.TakeReportedGroupValue(g.group->GetNo(), kValueRecords[i], reported, g.programValues[i]))
        return 0;
    }
  }
  if (!ReadDetectorRecordsFromLibrary(record)) return 0;
  // forEachCoupling cannot be left early, so after the first failure this flag turns the remaining
  // calls into no-ops and carries the failure out of the lambda.
  bool couplingsRead = true;
  forEachCoupling(record.GetController(), [&](const CSCCommunication& coupling, simdata::CSCCommunicationSimData& v) {
    if (!couplingsRead || coupling.GetSendingController() != &record.GetController()) return;
    couplingsRead = getLong(record, 1021, static_cast<int32_t>(coupling.fromOutput), value, L"LSAKOPPLUNG");
    if (couplingsRead) v.SetReceivedValue(value);
  });
  if (!couplingsRead) return 0;
  int32_t count = 0;
  if (!getLong(record, 301, 0, count, L"SC_DLL_DATA_NO_OF_RECORD_DATA")) return 0;
  // Bounds the loop below, which makes three library calls per record. 65536 records still pass,
  // and a count of zero or less runs no loop.
  if (count > kMaxFurtherRecords) {
    failedRead(record, L"SC_DLL_DATA_NO_OF_RECORD_DATA");
    return 0;
  }
  // Lives outside the loop, so that a row named by one record is still known when the intergreens
  // after it arrive.
  UnpackState state;
  for (int32_t i = 1; i <= count; ++i) {
    int32_t type = 0, number = 0;
    if (!getLong(record, 302, i, type, L"SC_DLL_DATA_RECORD_DATA_TYPE")) return 0;
    if (!getLong(record, 303, i, number, L"SC_DLL_DATA_RECORD_DATA_NUMBER")) return 0;
    if (!getLong(record, 304, i, value, L"SC_DLL_DATA_RECORD_DATA_VALUE")) return 0;
    applyGeneralRecord(record, state, type, number, value);
    // applyGeneralRecord has no result, so the flag is the one sign that a record stopped the run.
    if (aborted()) return 0;
  }
  return 1;
}

// Reads triplets until the end record, which is the one way to a result of 1. The program decides
// the order, and each triplet takes effect at once, so an error further on leaves the earlier ones
// applied.
int32_t unpackProgram(CSignalControllerSimData& record) {
  UnpackState state;
  TripletBuffer& buffer = record.receiveBuffer;
  for (;;) {
    int32_t type = 0, number = 0, value = 0;
    // A buffer that runs out before the end record counts as a broken answer and not as a short
    // one.
    if (LeseTripel(buffer, type, number, value) == 0) {
      PostRuntimeError(FormatSc(L"Unerwartetes Pufferende!"));
      return 0;
    }
    switch (type) {
      case kEndRecord:
        return 1;
      case 1000:
        if (!setFrequency(record, value)) return 0;
        break;
      case 1002:
        // Uses the frequency known at this point: a record 1000 that comes after this one no
        // longer changes the cycle second.
        setCycleTicks(record, value);
        break;
      case 1011:
        record.SetProgramNumber(value);
        break;
      case 1021:
        // One output may feed several couplings, so each coupling that leaves this controller at
        // the output `number` gets the value. An output without a coupling is ignored.
        forEachCoupling(record.GetController(), [&](const CSCCommunication& coupling,
                                                    simdata::CSCCommunicationSimData& v) {
          if (coupling.GetSendingController() == &record.GetController() && number >= 0 &&
              coupling.fromOutput == static_cast<uint32_t>(number))
            v.SetReceivedValue(value);
        });
        break;
      case 2002:
      case 2003: {
        // Both types carry a state code and differ in the transition flag alone, which 2002 sets
        // and 2003 clears.
        SignalGroupControl* g = groupByNumber(record, number);
        if (g == nullptr) {
          PostGeneralError(kUnpackSender, FormatSc(L"%s: %ld", FormatSc(L"Unbekannte Signalgruppen-Nummer"), number));
          return 0;
        }
        if (!takeStateCode(record, *g, value)) return 0;
        g->transition = type == 2002;
        break;
      }
      case 3011:
        if (!ApplyProgramImpulseMemory(record, number, value)) return 0;
        break;
      default:
        applyGeneralRecord(record, state, type, number, value);
    }
    if (aborted()) return 0;
  }
}

}  // namespace

// NaN gives 0, since it is the one value that differs from itself. The limits are tested before
// the cast because converting an out-of-range double to an integer is undefined in C++. 2.9 gives
// 2, -2.9 gives -2 and 1e12 gives 2147483647.
int32_t TruncToInt(double x) {
  if (!(x == x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (x <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// For a program the record is just appended to sendBuffer, and `report` has no effect there.
int32_t SendSCRecordLong(CSignalControllerSimData& record, int32_t type, int32_t index1, int32_t value, bool report) {
  if (!record.IsLibraryController()) return SchreibeTripel(record.sendBuffer, type, index1, value);
  const int32_t result = record.setValue(type, scNumber(record), index1, 0, value, 0.0, "");
  if (result == 0 && report) refusedSend(record, type);
  return result;
}

// A triplet holds whole numbers, so for a program nothing is sent and the call counts as
// successful. What a program needs has to go out as a long record too.
int32_t SendSCRecordDouble(CSignalControllerSimData& record, int32_t type, int32_t index1, double value, bool report) {
  if (!record.IsLibraryController()) return 1;
  const int32_t result = record.setValue(type, scNumber(record), index1, 0, 0, value, "");
  if (result == 0 && report) refusedSend(record, type);
  return result;
}

// Like the double record, a text has no place in a triplet, so a program does not get it and the
// answer is 1.
int32_t SendSCRecordString(CSignalControllerSimData& record, const std::string& text, int32_t type, int32_t index1,
                           bool report) {
  if (!record.IsLibraryController()) return 1;
  const int32_t result = record.setValue(type, scNumber(record), index1, 0, 0, 0.0, text.c_str());
  if (result == 0 && report) refusedSend(record, type);
  return result;
}

void LSAPufferEinpacken(CSignalController& controller, bool withNames) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return;
  CSignalControllerSimData& r = *record;
  const bool library = r.IsLibraryController();
  // Starts from an empty buffer, so records of the previous step are not sent again.
  if (!library) r.sendBuffer = TripletBuffer();
  const double t = run::SimulationSecond();
  const double f = static_cast<double>(r.switchingFrequency);
  const double c = GetSCCycleSecond(controller, t);
  const auto no = static_cast<int32_t>(controller.GetNo());
  const CNetwork* network = GetGlobalNetwork();
  const CSimulation* simulation = network != nullptr ? &network->GetSimulation() : nullptr;

  // Time travels as a count of controller steps: 12.3 s at 10 steps per second is sent as 123.
  // Libraries also get the plain seconds, in record 2.
  SendSCRecordLong(r, 9101, 0, TruncToInt(t * f + kTickRound), true);
  if (aborted()) return;
  setDirect(r, 2, 0, 0, t, "");
  if (aborted()) return;
  const std::string clock = timeOfDay((simulation != nullptr ? simulation->startTm : 0.0) + t);
  setDirect(r, 5, 0, 0, 0.0, clock.c_str());
  if (aborted()) return;
  const int32_t date = simulation != nullptr ? dateValue(simulation->startDate) : 0;
  // Sent by hand because the two ways differ in their handling: the library's answer is ignored,
  // while a program needs a triplet, which setDirect would not write.
  if (library) setDirect(r, 6, 0, date, 0.0, "");
  else SchreibeTripel(r.sendBuffer, 6, 0, date);
  if (aborted()) return;
  // The long record carries whole seconds and record 102 the full value: a cycle time of 72.5 s
  // goes out as 72 and as 72.5.
  SendSCRecordLong(r, 1001, no, TruncToInt(r.GetCycleTime()), true);
  if (aborted()) return;
  setDirect(r, 102, no, 0, r.GetCycleTime(), "");
  if (aborted()) return;
  // Counted in steps of the frequency `f`, the same unit that setCycleTicks turns back into
  // seconds when the answer is read.
  SendSCRecordLong(r, 1002, no, TruncToInt(c * f + kTickRound), true);
  if (aborted()) return;
  setDirect(r, 103, no, 0, c, "");
  if (aborted()) return;
  SendSCRecordLong(r, 1011, no, r.GetProgramNumber(), true);
  if (aborted()) return;
  // The controller's yes/no option: whether it reports its own cycle second.
  SendSCRecordLong(r, 1031, no, controller.variableCycle ? 1 : 0, true);
  if (aborted()) return;
  // Sent without a report, so a library that does not take this record does not stop the run.
  SendSCRecordLong(r, 104, no, r.ddeInstance, false);
  if (aborted()) return;

  for (SignalGroupControl& g : r.groups) {
    const CSignalGroup& group = *g.group;
    const auto number = static_cast<int32_t>(group.GetNo());
    int32_t code = puffer_bild(group.GetSignalGroupType(), g.actualState);
    // For this controller type flashing green goes out with the code that plain green has in a
    // normal group, whatever the group's own type is.
    if (controller.GetType() == SignalControllerTypeQuill && g.actualState == kStateFlashingGreen)
      code = puffer_bild(SignalGroupTypeNormal, kStateGreen);
    SendSCRecordLong(r, 2001, number, code, true);
    if (aborted()) return;
    double timeInState = g.timeInState;
    // For this controller type the time in flashing green runs on from the state before it: 20 s
    // there and 3 s of flashing are sent as 23 s.
    if (controller.GetType() == SignalControllerTypeLISA && g.actualState == kStateFlashingGreen)
      timeInState += g.previousDuration;
    // Each pair names the long and the double record for the value at the same index in `values`,
    // so the two arrays must keep the same order. Note that red-amber goes with 205 and amber with
    // 204.
    const std::array<std::array<int32_t, 2>, 5> pairs{{{2011, 202}, {2012, 203}, {2013, 205}, {2014, 204}, {2021, 206}}};
    const std::array<double, 5> values{group.minGreen, group.minRed, group.redAmber, group.amber, timeInState};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      SendSCRecordLong(r, pairs[i][0], number, TruncToInt(values[i]), true);
      if (aborted()) return;
      // The long record has already delivered the value in whole seconds, so a library may refuse
      // the exact one without an error.
      SendSCRecordDouble(r, pairs[i][1], number, values[i], false);
      if (aborted()) return;
    }
    if (withNames) {
      SendSCRecordString(r, group.name, 3104, number, false);
      if (aborted()) return;
    }
  }
  SendDetectorRecords(r, withNames);
  if (aborted()) return;
  // Set inside the lambda and tested after the loop, since a return in the lambda leaves just that
  // one coupling.
  bool stopped = false;
  forEachCoupling(controller, [&](const CSCCommunication& coupling, const simdata::CSCCommunicationSimData& v) {
    if (stopped || coupling.GetReceivingController() != &controller) return;
    SendSCRecordLong(r, 1021, static_cast<int32_t>(coupling.toInput), v.GetCurrentValue(), true);
    stopped = aborted();
  });
  if (stopped) return;
  // Uses the same record type as the couplings and follows them, so for a port that has both, the
  // extra input is the later record.
  for (const auto& [port, value] : r.GetExtraInputs()) {
    SendSCRecordLong(r, 1021, port, value, true);
    if (aborted()) return;
  }
  // Closes the buffer so that its reader can tell a full set of records from a cut-off one. An
  // exchange that was aborted above leaves without it.
  if (!library) SchreibeTripel(r.sendBuffer, kEndRecord, 0, 0);
}

int32_t LSAPufferAuspacken(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return 0;
  // Sets the simulation's own cycle second as the default. It stays in force when a program sends
  // no record 1002.
  record->cycleSecond = GetSCCycleSecond(controller, run::SimulationSecond());
  return record->IsLibraryController() ? unpackLibrary(*record) : unpackProgram(*record);
}

}  // namespace zolvan::signalcontrol
