#pragma once
// The controller and detector protocol: for every signal controller one row
// per controller step, one column per element of its record configuration
// (simulation second, cycle second, one character per signal group and per
// detector, separators), below column titles written vertically. The rows
// go to the controller's protocol text (the last 100 rows) and, when the
// evaluation asks for it, to a file per controller and run.

#include "platform/netmodel/signal_controller.h"

#include <cstdint>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::signalcontrol {

struct SignalControllerDisplayData;

// Whether the signal windows name groups and detectors by number (true, the
// default) or by name.
struct SignalWindowDisplayOptions {
  bool SigTimeTblDisplaySgrNr = true;
  bool SigTimeTblDisplayDetNr = true;
  bool SCDetRecordDisplaySgrNr = true;
  bool SCDetRecordDisplayDetNr = true;
};
SignalWindowDisplayOptions& GetSignalWindowDisplayOptions();

// Column kinds by the type code of their value-type configuration; any
// other code shows a value the controller returned.
inline constexpr int32_t kColumnBlank = kWTTTypeBlank;
inline constexpr int32_t kColumnSeparator = kWTTTypeBar;
inline constexpr int32_t kColumnSimulationSecond = kWTTTypeSimulationSecond;
inline constexpr int32_t kColumnCycleSecond = kWTTTypeCycleSecond;
inline constexpr int32_t kColumnSignalGroup = kWTTTypeSignalGroup;
inline constexpr int32_t kColumnDetector = kWTTTypeDetector;
inline constexpr int32_t kColumnPTCallingPoint = kWTTTypePTCallingPoint;

// One column of the record configuration.
struct ScDetColumn {
  int32_t typeCode = kColumnBlank;
  uint32_t number = 0;                 // signal group, detector port, calling point or value number
  const CSignalGroup* group = nullptr;  // of a signal-group column
  std::wstring ownText;                // a title of its own, else base (+ name or number)
  std::wstring base;
  bool numbered = false;               // the configuration has number bounds
  int32_t width = 1;                   // characters, at most 11
  WTTConfigurationCategoryType category = WTTConfigurationCategoryGeneral;
  const CWTTConfiguration* config = nullptr;  // the formats of a value column
};

// The columns of `controller`'s protocol, from its record configuration.
std::vector<ScDetColumn> GetSCDetRecordConfiguration(const CSignalController& controller, const CNetwork& network);
// The text of a value column's cell for the value the controller returned.
std::string SCDetValueText(const CWTTConfiguration* config, int32_t value);
std::wstring GetSCDetColumnTitle(const ScDetColumn& column, const CSignalController& controller,
                                 const CNetwork& network);
// The titles standing vertically, bottom-aligned, in the column widths; at most 30 lines.
std::vector<std::wstring> BuildSCDetHeaderLines(const std::vector<ScDetColumn>& columns,
                                                const CSignalController& controller, const CNetwork& network);
// The character of a signal state; Amber of a flashing group shows as flashing amber.
char SignalStateCharacter(int32_t state, bool flashingGroup);
char DetectorCharacter(bool occupied, int32_t fronts, int32_t rears);

// At a run start: the header rebuilt, the lines emptied.
void InitSCDetProtocolData(SignalControllerDisplayData& record, const CNetwork& network);
// The row of the controller's current step.
std::string ldp_text_zeile(const CSignalController& controller, const std::vector<ScDetColumn>& columns);
// After the controller was computed in its step.
void AppendSCDetProtocolRow(const CSignalController& controller);

// Opens and heads the protocol files at a run start; false abandons the start.
bool InitLSAProtokollDatei(const CNetwork& network, uint32_t run);
void CloseSCDetProtocolFiles();
// The open protocol file's name of a controller (empty when none).
std::wstring SCDetProtocolFileName(const CSignalController& controller);

}  // namespace zolvan::signalcontrol
