/*
 * Writes the signal and detector log of each controller as a table of fixed-width text, to a
 * display record and, if asked, to a file. The column list comes from the controller's
 * configuration; headings and rows both walk it and clamp widths alike, which keeps them aligned.
 * InitSCDetProtocolData stores the columns and the heading in the display record, while
 * InitLSAProtokollDatei opens the files and writes their heads. AppendSCDetProtocolRow then
 * formats one row from the stored columns and gives the same text to both. The open files and the
 * write switch are shared state that lasts from the opening call to CloseSCDetProtocolFiles.
 */
#include "signalcontrol/controller_protocol.h"

#include "kernel/step/clock.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/loop_test_run.h"
#include "signalcontrol/signal_times_history.h"
#include "signalcontrol/signal_windows.h"
#include "signalcontrol/macro_replay.h"
#include "signalcontrol/text_format.h"
#include "simdata/detector_sim_data.h"
#include "simdata/signal_group_sim_data.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace zolvan::signalcontrol {
namespace {

constexpr const char* kModule = "lsaprot";
// Titles run downwards, one character per line, so this limits the height of the heading.
constexpr std::size_t kMaxTitleLines = 30;
// Upper bound of a column's width; headings and rows must use the same one or they drift apart.
constexpr int32_t kMaxCellWidth = 11;

struct ProtocolFile {
  std::FILE* file = nullptr;
  std::wstring name;
};
// Open protocol files by controller number, for the run in progress.
std::map<uint32_t, ProtocolFile>& files() {
  static std::map<uint32_t, ProtocolFile> f;
  return f;
}
// Taken from the evaluation settings at each InitLSAProtokollDatei; while false, rows go to the
// display record alone.
bool gWriteFiles = false;

std::wstring tr(const wchar_t* text) { return Translator::GetTranslated(text); }

std::string narrow(const std::wstring& text) { return ZUtils::WideToUtf8(text); }

// Several detectors can share a port; the first in the manager's order wins. Null when none
// matches.
const CDetector* firstDetectorWithPort(const CNetwork& network, uint32_t controller, uint32_t port) {
  for (const CDetector& d : network.GetManager<CDetector>())
    if (d.GetSignalControllerKey() == controller && d.GetPortNo() == port) return &d;
  return nullptr;
}

// Controller 0 stands for calling points, which are looked up without an owning controller.
std::string detectorCell(uint32_t port, uint32_t controller) {
  const simdata::TSDMDet* s = FindRunDetectorState(port, controller);
  // A port without a record shows free, as the signal-times history does.
  if (s == nullptr) return ".";
  return std::string(1, DetectorCharacter(s->occupied, s->frontEndCount, s->rearEndCount));
}

}  // namespace

// One set of options for the whole process, handed out by reference; a change shows in the titles
// built afterwards, not in headings already made.
SignalWindowDisplayOptions& GetSignalWindowDisplayOptions() {
  static SignalWindowDisplayOptions options;
  return options;
}

// Copies numbers and texts but keeps pointers to the signal group and the configuration, so the
// columns must not outlive the controller's configuration. A number range of 0 to 0 marks a column
// whose title carries no number.
std::vector<ScDetColumn> GetSCDetRecordConfiguration(const CSignalController& controller, const CNetwork&) {
  std::vector<ScDetColumn> columns;
  for (const SignalOutputElement& e : controller.GetSCDetRecordConfiguration()) {
    const CWTTConfiguration& c = *e.config;
    columns.push_back({c.typeCode, e.number, e.group, ZUtils::Utf8ToWide(e.ownText),
                       ZUtils::Utf8ToWide(controller.wttShortNames ? c.shortName : c.longName),
                       c.numberFrom != 0 || c.numberTo != 0, c.columnWidth, c.category, &c});
  }
  return columns;
}

std::string SCDetValueText(const CWTTConfiguration* config, int32_t value) {
  // A value the controller did not return shows as "*" whatever the format.
  const CWTTValueFormat* format = config != nullptr ? config->GetFormat(value) : nullptr;
  if (value == kNoScRecordValue || format == nullptr) return "*";
  // A format either prints the number itself or replaces it with its fixed text.
  return format->showValue ? FormatText("%ld", static_cast<long>(value)) : format->text;
}

// Takes the first title that applies: the column's own text, the base with the signal group's
// name, the base with the detector's name, the base with the number, the base alone. A nameless
// group or detector, or an option asking for numbers, falls through to the later forms.
std::wstring GetSCDetColumnTitle(const ScDetColumn& column, const CSignalController& controller,
                                 const CNetwork& network) {
  if (!column.ownText.empty()) return column.ownText;
  const SignalWindowDisplayOptions& options = GetSignalWindowDisplayOptions();
  if (column.category == WTTConfigurationCategorySignalGroup && !options.SCDetRecordDisplaySgrNr &&
      column.group != nullptr && !column.group->name.empty())
    return column.base + L" " + ZUtils::Utf8ToWide(column.group->name);
  if ((column.category == WTTConfigurationCategoryDetector ||
       column.category == WTTConfigurationCategoryPTCallingPoint) &&
      !options.SCDetRecordDisplayDetNr) {
    // A detector is sought by port among this controller's own; owner 0 sends calling points to
    // the second search, which goes by type and port whatever controller they belong to.
    const uint32_t owner = column.category == WTTConfigurationCategoryDetector ? controller.GetNo() : 0u;
    const CDetector* d = nullptr;
    if (owner != 0) {
      d = firstDetectorWithPort(network, owner, column.number);
    } else {
      for (const CDetector& c : network.GetManager<CDetector>())
        if (c.type == simdata::DetectorTypePTCallingPoint && c.GetPortNo() == column.number) {
          d = &c;
          break;
        }
    }
    if (d != nullptr && !d->name.empty()) return column.base + L" " + ZUtils::Utf8ToWide(d->name);
  }
  // The number is padded to two places: base "Det" gives "Det  7" for 7 and "Det 12" for 12.
  if (column.numbered) return column.base + ZUtils::Utf8ToWide(FormatText(" %2lu", static_cast<unsigned long>(column.number)));
  return column.base;
}

// Sets the titles upright and aligned at the bottom. With "Sec" and "Detec" there are five lines;
// "Sec" starts at position -2, so its first two lines are blank and its letters fill the last
// three. Without columns the result is empty.
std::vector<std::wstring> BuildSCDetHeaderLines(const std::vector<ScDetColumn>& columns,
                                                const CSignalController& controller, const CNetwork& network) {
  std::vector<std::wstring> titles;
  std::size_t n = 0;
  for (const ScDetColumn& c : columns) {
    titles.push_back(GetSCDetColumnTitle(c, controller, network));
    n = std::max(n, titles.back().size());
  }
  // A title of 34 characters then starts at position 4 and loses its first four.
  n = std::min(n, kMaxTitleLines);
  std::vector<std::wstring> lines(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::wstring& title = titles[k];
      // Longer titles than the header has lines keep their end.
      const long position = static_cast<long>(title.size()) - static_cast<long>(n) + static_cast<long>(i);
      const wchar_t c = position >= 0 ? title[static_cast<std::size_t>(position)] : L' ';
      const int32_t width = std::clamp(columns[k].width, 1, kMaxCellWidth);
      // The character stands at the right edge of the column, where the right-aligned cells end.
      lines[i] += std::wstring(static_cast<std::size_t>(width - 1), L' ') + c;
    }
  }
  return lines;
}

// State 4 depends on the group: a flashing group shows the same 'T' as state 7, others '/'. States
// without a case, such as 6, give '?'.
char SignalStateCharacter(int32_t state, bool flashingGroup) {
  switch (state) {
    case 1: return '.';
    case 2: return '=';
    case 3: return 'I';
    case 4: return flashingGroup ? 'T' : '/';
    case 5: return ' ';
    case 7: return 'T';
    case 8: return ':';
    case 9: return ';';
    case 10: return '!';
    case 11: return 'X';
    default: return '?';
  }
}

// The order of the tests decides. A front and a rear end in the same period give '+' even if the
// detector is still occupied; occupied alone gives '|'; a front end without occupancy gives '?'. A
// rear end alone on a free detector shows '.', like no event at all.
char DetectorCharacter(bool occupied, int32_t fronts, int32_t rears) {
  if (fronts > 0 && rears > 0) return '+';
  if (occupied) return '|';
  return fronts > 0 ? '?' : '.';
}

void InitSCDetProtocolData(SignalControllerDisplayData& record, const CNetwork& network) {
  // Stored because each later row is built from this list; a changed configuration reaches the
  // rows only after another call.
  record.protocolColumns = GetSCDetRecordConfiguration(*record.controller, network);
  std::vector<std::wstring> header = BuildSCDetHeaderLines(record.protocolColumns, *record.controller, network);
  // The empty line separates the heading from the first row.
  header.emplace_back();
  record.protocol.Reset(header);
  if (GetWorkspaceSignalWindows().ShowSignalControllerDetectorLogWindowForSignalController(record.controller->GetNo()))
    OpenSCDetProtocolWindow(*record.controller, false);
}

// Builds one row without line end, one cell per column in the order given. The time is read once,
// so all time cells of a row agree.
std::string ldp_text_zeile(const CSignalController& controller, const std::vector<ScDetColumn>& columns) {
  const double now = run::SimulationSecond();
  std::string row;
  for (const ScDetColumn& c : columns) {
    std::string cell;
    switch (c.typeCode) {
      case kColumnBlank: cell = " "; break;
      case kColumnSeparator: cell = "|"; break;
      case kColumnSimulationSecond: cell = FormatText("%.1f", now); break;
      case kColumnCycleSecond: cell = FormatText("%.1f", GetSCCycleSecond(controller, now)); break;
      case kColumnSignalGroup:
        if (c.group == nullptr) {
          ZUtils::PostAssert(kModule, __LINE__, "ldp_text_zeile(CSignalController&)");
          cell = "?";
        } else {
          cell = std::string(1, SignalStateCharacter(simdata::GetSignalGroupState(*c.group),
                                                     c.group->GetSignalGroupType() == SignalGroupTypeFlashing));
        }
        break;
      case kColumnDetector: cell = detectorCell(c.number, controller.GetNo()); break;
      case kColumnPTCallingPoint: cell = detectorCell(c.number, 0); break;
      default:
        // Other type codes are values asked of the controller by code and number; one it did not
        // return becomes "*".
        cell = SCDetValueText(c.config, GetSCRecordValue(controller, c.typeCode, static_cast<int32_t>(c.number)));
        break;
    }
    const int32_t width = std::clamp(c.width, 1, kMaxCellWidth);
    // Too long a cell is cut to its first characters, "12345" to "123" at width 3. The two time
    // columns are exempt, since a cut time would read as a different one; 12345.6 at width 5 takes
    // seven places and shifts the rest of the row.
    if (static_cast<int32_t>(cell.size()) > width && c.typeCode != kColumnSimulationSecond &&
        c.typeCode != kColumnCycleSecond)
      cell.resize(static_cast<std::size_t>(width));
    row += FormatText("%*s", width, cell.c_str());
  }
  return row;
}

void AppendSCDetProtocolRow(const CSignalController& controller) {
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  SignalControllerDisplayData* record = display != nullptr ? display->GetControllerData(controller) : nullptr;
  // The columns live in the display record, so without one the file gets no row either.
  if (record == nullptr) return;
  const std::string row = ldp_text_zeile(controller, record->protocolColumns);
  record->protocol.AddLine(ZUtils::Utf8ToWide(row));
  // The entry is sought for each row; a controller without a log file name has none and is passed
  // over.
  auto it = files().find(controller.GetNo());
  if (gWriteFiles && it != files().end() && it->second.file != nullptr) std::fprintf(it->second.file, "%s\n", row.c_str());
}

// Closes files of an earlier run, then opens and heads one file per controller that names one.
// False means an opening failed; files opened before that stay in the table until
// CloseSCDetProtocolFiles.
bool InitLSAProtokollDatei(const CNetwork& network, uint32_t run) {
  CloseSCDetProtocolFiles();
  const CEvaluation& evaluation = network.GetEvaluation();
  gWriteFiles = evaluation.scDetRecordWriteFile;
  if (!evaluation.scDetRecordActive) return true;
  const CSimulation& simulation = network.GetSimulation();
  for (const CSignalController& sc : network.GetManager<CSignalController>()) {
    if (sc.scDetRecordFile.empty()) continue;
    ProtocolFile pf;
    pf.name = evaluation::GetEvaluationFileNameFromPath(ZUtils::FileNameToWide(sc.scDetRecordFile), run);
    if (!evaluation::OpenEvaluationFile(pf.file, pf.name, false)) return false;
    // The user chose to go on without these files.
    if (pf.file == nullptr) return true;
    // The whole head is gathered in one string and written once, after its last part is known.
    std::string head = FormatText("%s   [%s]\n\n%s\n\n", narrow(tr(L"LSA/Detektor-Protokoll")).c_str(),
                              narrow(evaluation::GetDateTimeText()).c_str(), simulation.comment.c_str());
    head += FormatText("%s %lu;  ", narrow(tr(L"LSA")).c_str(), static_cast<unsigned long>(sc.GetNo()));
    head += FormatText("%s: %s;  ", narrow(tr(L"Programmdatei")).c_str(), sc.programFile.c_str());
    // The last supply file named decides how many are listed and whether the label is plural.
    if (!sc.supplyFile3.empty())
      head += FormatText("%s: %s, %s, %s;  ", narrow(tr(L"Importdateien")).c_str(), sc.supplyFile1.c_str(),
                     sc.supplyFile2.c_str(), sc.supplyFile3.c_str());
    else if (!sc.supplyFile2.empty())
      head += FormatText("%s: %s, %s;  ", narrow(tr(L"Importdateien")).c_str(), sc.supplyFile1.c_str(),
                     sc.supplyFile2.c_str());
    else
      head += FormatText("%s: %s;  ", narrow(tr(L"Importdatei")).c_str(), sc.supplyFile1.c_str());
    head += FormatText("%s %u;  ", narrow(tr(L"Programm Nr.")).c_str(), static_cast<unsigned>(sc.progNo));
    const MakroState& macro = GetMakroState();
    // The first kind of run that applies is named; if none does, an assertion is posted and the
    // file is still written.
    if (simulation.IsSimulationActive()) {
      head += FormatText("%s\n\n", narrow(tr(L"Simulationslauf")).c_str());
    } else if (is_loop_test_active()) {
      head += FormatText("%s: %s; ", narrow(tr(L"Makrodatei")).c_str(), narrow(GetSchleifenTest().fileName).c_str());
    } else if (is_macro_replay_active()) {
      head += FormatText("%s: %s; ", narrow(tr(L"Makrodatei")).c_str(), narrow(macro.fileName).c_str());
      head += FormatText("%s: %s\n\n", narrow(tr(L"Kommentar")).c_str(), narrow(macro.macro.comment).c_str());
    } else if (simulation.IsTestRunActive()) {
      head += FormatText("%s\n\n", narrow(tr(L"Testlauf")).c_str());
    } else {
      ZUtils::PostAssert(kModule, __LINE__, "InitLSAProtokollDatei(CNetwork&, unsigned)");
    }
    // Built by the same function as the window's heading, so both have the same columns.
    for (const std::wstring& line : BuildSCDetHeaderLines(GetSCDetRecordConfiguration(sc, network), sc, network))
      head += narrow(line) + "\n";
    head += "\n";
    // fputs takes the text as it is; a percent sign in a comment or file name is not read as a
    // format.
    std::fputs(head.c_str(), pf.file);
    // From here the table owns the open file, and CloseSCDetProtocolFiles closes it.
    files()[sc.GetNo()] = std::move(pf);
  }
  return true;
}

void CloseSCDetProtocolFiles() {
  for (auto& [controller, pf] : files()) evaluation::CloseEvaluationFile(pf.file, pf.name);
  // Emptied after closing, so a later row finds no entry and cannot write to a closed file.
  files().clear();
}

// Empty when the controller has no open log file, which includes the time after closing.
std::wstring SCDetProtocolFileName(const CSignalController& controller) {
  auto it = files().find(controller.GetNo());
  return it != files().end() ? it->second.name : std::wstring();
}

}  // namespace zolvan::signalcontrol
