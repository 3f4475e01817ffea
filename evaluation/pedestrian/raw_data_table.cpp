#include "evaluation/pedestrian/raw_data_table.h"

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
  std::multiset<std::wstring> names;
  for (const ColumnInfoT& c : fileColumns) names.insert(c.name);
  for (const ColumnInfoT& c : fileColumns) {
    ColumnInfoT column = c;
    if (names.count(c.name) > 1 && functionName) column.name += functionName(c.secondIndex);
    columns_.push_back(column);
  }
  AddSimRunIdColumn(columns_);
  // The first run of the network starts the table afresh.
  if (!StartEvaluationTableOutput(name_, columns_, handle_, run <= 1)) handle_ = -1;
  return handle_ > 0;
}

void PedestrianRawDataTable::Write(const ColumnList& fileColumns) {
  if (handle_ <= 0 || columns_.size() != fileColumns.size() + 1) return;
  columns_[0].SetValueLong(run_);
  for (std::size_t i = 0; i < fileColumns.size(); ++i) {
    columns_[i + 1].valueLong = fileColumns[i].valueLong;
    columns_[i + 1].valueDouble = fileColumns[i].valueDouble;
    columns_[i + 1].valueString = fileColumns[i].valueString;
  }
  InsertEvaluationTableRow(handle_, name_, columns_, true);
}

}  // namespace zolvan::evaluation
