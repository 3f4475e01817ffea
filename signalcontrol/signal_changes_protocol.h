#pragma once
// The signal-changes protocol: every change of a signal group's state in a
// run, as a text result file ("lsa") and as rows of the "SignalChanges"
// table of the evaluation database, as the evaluation configuration asks.
// The file starts with the common result-file header and the list of the
// network's signal heads.

#include "evaluation/result_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CNetwork;
class CSignalHead;

namespace zolvan::signalcontrol {

// One row of the "SignalChanges" table.
struct SignalChangeRow {
  uint32_t runNo = 0;
  double simSecond = 0.0;
  double cycleSecond = 0.0;
  uint32_t scNo = 0;
  uint32_t groupNo = 0;
  std::wstring state;    // name of the new state
  double duration = 0.0;  // s the ended state lasted
  std::wstring cause;
  uint32_t causeGroup = 0;
};

class SignalChangesProtocolWriter {
 public:
  SignalChangesProtocolWriter(bool writeFile, bool writeDatabase, uint32_t run);
  ~SignalChangesProtocolWriter() { Close(); }
  SignalChangesProtocolWriter(const SignalChangesProtocolWriter&) = delete;
  SignalChangesProtocolWriter& operator=(const SignalChangesProtocolWriter&) = delete;

  // Opens the file and/or the table; false only when the file was to be
  // written and could not be opened.
  bool Open(const CNetwork& network);
  void WriteRow(double simSecond, double cycleSecond, uint32_t scNo, uint32_t groupNo, const std::wstring& state,
                double duration, const std::wstring& cause, uint32_t causeGroup);
  // Closes the file (putting it in place) and drops the table's columns.
  void Close();

  bool HasFile() const { return file_ != nullptr; }
  bool HasTable() const { return tableOpen_; }
  const std::wstring& FileName() const { return fileName_; }
  // The table's columns ("SimRunID" first) and the rows of this run.
  const evaluation::ColumnList& Columns() const { return columns_; }
  const std::vector<SignalChangeRow>& Rows() const { return rows_; }

 private:
  bool writeFile_;
  bool writeDatabase_;
  uint32_t run_;
  std::FILE* file_ = nullptr;
  std::wstring fileName_;
  bool tableOpen_ = false;
  evaluation::ColumnList columns_;
  std::vector<SignalChangeRow> rows_;
};

// True when `a` comes before `b` in the protocol's head list: heads with a
// group by controller, group and head number, then those without one.
bool CompareSignalHeadsForProtocol(const CSignalHead& a, const CSignalHead& b);
std::vector<const CSignalHead*> CollectSortedSignalHeads(const CNetwork& network);
// The head list and the empty line after it.
void WriteSignalHeadList(const CNetwork& network, std::FILE* file);

// The display text of a controller type, the cause of its signal changes.
std::wstring ControllerTypeText(int32_t type);

// `text` in UTF-8, padded with blanks to `width` characters (never cut).
std::string PaddedUtf8(const std::wstring& text, std::size_t width);

}  // namespace zolvan::signalcontrol
