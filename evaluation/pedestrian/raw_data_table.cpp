#include "evaluation/pedestrian/raw_data_table.h"

#include "core/message_log.h"
#include "evaluation/evaluation_database.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"

#include <set>

namespace zolvan::evaluation {

bool PedestrianRawDataTable::Open(const CNetwork& network, uint32_t run, const std::wstring& tableName,
                                  const ColumnList& fileColumns, std::wstring (*functionName)(int32_t)) {
  handle_ = -1;
  if (!network.GetEvaluation().databaseActive || !OpenEvaluationDatabase(network)) return false;
  run_ = run;
  name_ = tableName;
  columns_.clear();
  // A table's columns are told apart by their database names (the file's
  // column line repeats a name over its aggregation line instead), so the
  // repeated database names get the function appended: "vDesMean".
  std::multiset<std::wstring> names;
  for (const ColumnInfoT& c : fileColumns) names.insert(c.databaseName);
  for (const ColumnInfoT& c : fileColumns) {
    ColumnInfoT column = c;
    if (names.count(c.databaseName) > 1 && functionName) {
      const std::wstring function = functionName(c.secondIndex);
      column.name += function;
      column.databaseName += function;
    }
    columns_.push_back(column);
  }
  AddSimRunIdColumn(columns_);
  if (!StartEvaluationTableOutput(name_, columns_, handle_)) handle_ = -1;
  return handle_ > 0;
}

void PedestrianRawDataTable::Write(const ColumnList& fileColumns) {
  if (handle_ <= 0) return;
  // The table was opened with these columns; other ones are a fault of the
  // caller, not something to drop rows over without a word.
  if (columns_.size() != fileColumns.size() + 1) {
    LogError(L"The table %s of the evaluation database does not match its result file's %u columns; no rows are "
             L"written to it.",
             name_, static_cast<uint32_t>(fileColumns.size()));
    handle_ = -1;
    return;
  }
  columns_[0].SetValueLong(run_);
  for (std::size_t i = 0; i < fileColumns.size(); ++i) {
    columns_[i + 1].valueLong = fileColumns[i].valueLong;
    columns_[i + 1].valueDouble = fileColumns[i].valueDouble;
    columns_[i + 1].valueString = fileColumns[i].valueString;
  }
  InsertEvaluationTableRow(handle_, name_, columns_, true);
}

}  // namespace zolvan::evaluation
