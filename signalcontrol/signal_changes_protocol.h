#pragma once
// The signal-changes protocol: every change of a signal group's state in a
// run, as a text result file ("lsa") and as rows of the "SignalChanges"
// table of the evaluation database, as the evaluation configuration asks.
// The file starts with the common result-file header and the list of the
// network's signal heads.

#include "services/result_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CNetwork;
class CSignalHead;

namespace zolvan::signalcontrol {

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
  bool HasTable() const { return outputNo_ >= 1; }
  const std::wstring& FileName() const { return fileName_; }
  // The table's columns ("SimRunID" first) while the table is written.
  const evaluation::ColumnList& Columns() const { return columns_; }

 private:
  bool writeFile_;
  bool writeDatabase_;
  uint32_t run_;
  std::FILE* file_ = nullptr;
  std::wstring fileName_;
  std::wstring tableName_;
  evaluation::ColumnList columns_;
  int32_t outputNo_ = -1;  // the table's handle in the evaluation database; -1 when none is written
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
