#include "evaluation/evaluation_database.h"

#include "services/runtime_warnings.h"
#include "core/message_log.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/evaluation.h"
#include "evaluation/aggregated_results.h"
#include "evaluation/result_set_runs.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation_run.h"
#include "services/run_state.h"
#include "simdata/sim_data_handler.h"
#include "simdata/simulation_clock.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_names.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr const wchar_t* kDatabaseExtension = L".db";
// The run-number column's name in every table, in every language.
constexpr const wchar_t* kSimRunIdColumnName = L"SimRunID";

// Lower-cased names of the tables the evaluations of this run have claimed,
// in claiming order.
std::vector<std::wstring>& usedTableNames() {
  static std::vector<std::wstring> names;
  return names;
}

std::wstring lowered(std::wstring text) {
  ZUtils::LowerString(text);
  return text;
}

// Sets the described column's value to the column's current one (NULL for
// a type without a value).
void setValue(ZUtils::DatabaseColumnInfo& description, const ColumnInfoT& column) {
  switch (column.type) {
    case ColumnType::Integer:
      description.SetValueLong(column.valueLong);
      break;
    case ColumnType::Real:
      description.SetValueDouble(column.valueDouble);
      break;
    case ColumnType::String:
      description.SetValueString(column.valueString);
      break;
    case ColumnType::DateTime:
      description.SetValueDateTime(column.valueDateTime);
      break;
    default:
      description.value = std::monostate{};
      break;
  }
}

// The table's columns as the database layer describes them, with the
// columns' current values.
ZUtils::DatabaseColumnList describe(const ColumnList& columns) {
  ZUtils::DatabaseColumnList descriptions;
  descriptions.reserve(columns.size());
  for (const ColumnInfoT& column : columns) {
    std::wstring name = column.databaseName;
    ZUtils::DatabaseUtils::MakeValidName(name);
    setValue(descriptions.emplace_back(name, static_cast<int32_t>(column.type)), column);
  }
  return descriptions;
}

std::wstring joined(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (const std::wstring& name : names) text += (text.empty() ? L"" : L", ") + name;
  return text;
}

bool sameName(const std::wstring& a, const ZUtils::DatabaseColumnInfo& b) {
  return ZUtils::EqualsIgnoringAsciiCase(a, b.name);
}

// Whether the names are the same, in the same order, apart from the case of
// A-Z (as SQLite compares them).
bool sameColumns(const std::vector<std::wstring>& existing, const ZUtils::DatabaseColumnList& wanted) {
  return std::equal(existing.begin(), existing.end(), wanted.begin(), wanted.end(), sameName);
}

// Whether `existing` are the first of the `wanted` columns, fewer of them: a
// table written before the evaluation gained its last columns.
bool lacksLastColumns(const std::vector<std::wstring>& existing, const ZUtils::DatabaseColumnList& wanted) {
  return !existing.empty() && existing.size() < wanted.size() &&
         std::equal(existing.begin(), existing.end(), wanted.begin(), sameName);
}

}  // namespace

DatabaseCommon& DatabaseCommon::Instance() {
  static DatabaseCommon instance;
  return instance;
}

bool DatabaseCommon::Connect() {
  if (database_.IsOpen()) return true;
  // Given up in this run: said once already.
  if (givenUp_) return false;
  if (database_.Open()) return true;
  if (database_.GetConnectionString().empty())
    LogError(std::wstring(L"Fehler beim Verbinden mit der Datenbank (keine Datenbank angegeben)!"));
  else
    GiveUp(database_.GetLastError());
  return false;
}

void DatabaseCommon::GiveUp(const std::wstring& reason) {
  if (givenUp_) return;
  givenUp_ = true;
  if (committedUpTo_ >= 0.0)
    LogError(L"The evaluation database \"%s\" cannot be written (%s). The run goes on without it; it holds this "
             L"run's rows up to simulation second %.2f, not the later ones.",
             database_.GetConnectionString(), reason, committedUpTo_);
  else
    // Said before the run has written a row, which may still be during its
    // start: whether the run goes on is not known here, and the start says
    // so itself when it does not.
    LogError(L"The evaluation database \"%s\" cannot be written (%s). This run writes no rows into it; the rows it "
             L"holds are not this run's.",
             database_.GetConnectionString(), reason);
  database_.Close();
  tables_.clear();
}

void DatabaseCommon::SetConnectionString(const std::wstring& fileName) { database_.SetConnectionString(fileName); }

void DatabaseCommon::CloseAll() {
  CommitRows();
  database_.Close();
  tables_.clear();
  replacedRuns_.clear();
  givenUp_ = false;
  rowsInBatch_ = false;
  committedUpTo_ = -1.0;
}

void DatabaseCommon::ReplaceRuns(const std::vector<uint32_t>& runs) {
  replacedRuns_.assign(runs.begin(), runs.end());
  std::sort(replacedRuns_.begin(), replacedRuns_.end());
  replacedRuns_.erase(std::unique(replacedRuns_.begin(), replacedRuns_.end()), replacedRuns_.end());
}

bool DatabaseCommon::refuseTable(const std::wstring& tableName, const wchar_t* failure) {
  if (database_.LastErrorConcernsTheFile())
    GiveUp(database_.GetLastError());
  else
    LogError(L"The table %s of the evaluation database \"%s\" %s (%s); this run writes nothing to it.", tableName,
             database_.GetConnectionString(), std::wstring(failure), database_.GetLastError());
  return false;
}

bool DatabaseCommon::holdsReplacedRowsOnly(const std::wstring& table) {
  const std::vector<int64_t> runs = database_.GetDistinctIntegers(table, kSimRunIdColumnName);
  return std::all_of(runs.begin(), runs.end(), [this](int64_t run) {
    return std::binary_search(replacedRuns_.begin(), replacedRuns_.end(), run);
  });
}

bool DatabaseCommon::deleteReplacedRows() {
  const std::vector<int64_t> runs = std::exchange(replacedRuns_, {});
  for (const std::wstring& table : database_.GetTableNames()) {
    const std::vector<std::wstring> columns = database_.GetColumnNames(table);
    if (std::none_of(columns.begin(), columns.end(), [](const std::wstring& name) {
          return ZUtils::EqualsIgnoringAsciiCase(name, kSimRunIdColumnName);
        }))
      continue;
    if (database_.DeleteRows(table, kSimRunIdColumnName, runs)) continue;
    // Rows of the new run beside those of a replaced one would read as one
    // run's: this run writes none instead.
    GiveUp(L"the rows of the runs it replaces cannot be deleted from table " + table + L": " +
           database_.GetLastError());
    return false;
  }
  return true;
}

bool DatabaseCommon::StartOutput(std::wstring& tableName, ColumnList& columns, int32_t& handle) {
  handle = 0;
  if (givenUp_) return false;
  if (!database_.IsOpen()) {
    LogError(std::wstring(L"Fehler bei Datenbankausgabe: Datenbank ist nicht offen!"));
    return false;
  }
  ZUtils::DatabaseUtils::MakeValidName(tableName);
  if (columns.empty()) return true;
  RemoveDuplicateColumns(columns, tableName);
  const ZUtils::DatabaseColumnList descriptions = describe(columns);
  bool exists = database_.TableExists(tableName);
  if (exists) {
    const std::vector<std::wstring> existing = database_.GetColumnNames(tableName);
    if (lacksLastColumns(existing, descriptions)) {
      // The earlier runs' rows keep their values and read empty in the new
      // columns.
      if (!database_.AddColumns(tableName, ZUtils::DatabaseColumnList(descriptions.begin() + existing.size(),
                                                                      descriptions.end())))
        return refuseTable(tableName, L"cannot take the columns this run writes");
    } else if (!sameColumns(existing, descriptions) && holdsReplacedRowsOnly(tableName)) {
      // A table of other columns whose rows all go with this run is made
      // anew for its columns; one holding rows of runs that are kept stays.
      if (!database_.DropTable(tableName)) return refuseTable(tableName, L"cannot be replaced");
      exists = false;
    } else if (!sameColumns(existing, descriptions)) {
      // Rows of other columns could never be written; say so once here.
      std::vector<std::wstring> wanted;
      for (const ZUtils::DatabaseColumnInfo& description : descriptions) wanted.push_back(description.name);
      LogError(L"Die Tabelle %s der Auswertungsdatenbank hat die Spalten (%s), diese Auswertung schreibt (%s): "
               L"keine Ausgabe in diese Tabelle.",
               tableName, joined(existing), joined(wanted));
      return false;
    }
  }
  if (!exists && !database_.CreateTable(tableName, descriptions)) {
    if (database_.LastErrorConcernsTheFile())
      GiveUp(database_.GetLastError());
    else
      LogError(L"Fehler beim Anlegen der Tabelle %s!", tableName);
    return false;
  }
  handle = AddTable(tableName);
  return true;
}

bool DatabaseCommon::RemoveDuplicateColumns(ColumnList& columns, const std::wstring& tableName) {
  std::vector<std::wstring> keys;
  ColumnList kept;
  kept.reserve(columns.size());
  for (ColumnInfoT& column : columns) {
    std::wstring key = lowered(column.databaseName);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      app::WriteRuntimeWarning(L"Table " + tableName + L": duplicate column " + column.databaseName + L" removed");
      continue;
    }
    keys.push_back(std::move(key));
    kept.push_back(std::move(column));
  }
  const bool removed = kept.size() != columns.size();
  columns = std::move(kept);
  return removed;
}

int32_t DatabaseCommon::AddTable(const std::wstring& tableName) {
  const auto handle = static_cast<int32_t>(tables_.size() + 1);
  tables_[handle].name = tableName;
  return handle;
}

const ZUtils::DatabaseColumnList& DatabaseCommon::describeRow(Table& table, const ColumnList& columns) {
  // An evaluation writes the same columns row after row: only the values
  // change, so the names are made valid once.
  const bool sameColumns =
      std::equal(columns.begin(), columns.end(), table.columnNames.begin(), table.columnNames.end(),
                 [](const ColumnInfoT& column, const std::wstring& name) { return column.databaseName == name; }) &&
      std::equal(columns.begin(), columns.end(), table.row.begin(), table.row.end(),
                 [](const ColumnInfoT& column, const ZUtils::DatabaseColumnInfo& description) {
                   return static_cast<int32_t>(column.type) == description.type;
                 });
  if (!sameColumns) {
    table.row = describe(columns);
    table.columnNames.clear();
    for (const ColumnInfoT& column : columns) table.columnNames.push_back(column.databaseName);
    return table.row;
  }
  for (std::size_t i = 0; i < columns.size(); ++i) setValue(table.row[i], columns[i]);
  return table.row;
}

bool DatabaseCommon::WriteRow(int32_t handle, const ColumnList& columns) {
  if (givenUp_) return false;
  if (!replacedRuns_.empty() && !deleteReplacedRows()) return false;
  bool written = false;
  if (const auto found = tables_.find(handle); found != tables_.end())
    written = database_.InsertRow(found->second.name, describeRow(found->second, columns));
  else
    written = database_.InsertRow(std::wstring(), describe(columns));
  if (written) {
    rowsInBatch_ = true;
    return true;
  }
  // The rows of other tables that went with the batch would otherwise be
  // lost without a word.
  if (const std::size_t lost = database_.GetDiscardedRowCount(); lost > 0)
    LogError(L"Auswertungsdatenbank: %s; die %u seit dem letzten Festschreiben geschriebenen Zeilen wurden verworfen.",
             database_.GetLastError(), static_cast<uint32_t>(lost));
  // A file that refuses one row (locked, full, read-only) refuses the rest:
  // one message, not one per row.
  if (database_.LastErrorConcernsTheFile()) GiveUp(database_.GetLastError());
  return false;
}

bool DatabaseCommon::CommitRows() {
  if (givenUp_) return true;
  const bool hadRows = std::exchange(rowsInBatch_, false);
  if (database_.CommitBatch()) {
    if (hadRows) committedUpTo_ = run::SimulationSecond();
    return true;
  }
  LogError(
      L"Auswertungsdatenbank: die %u seit dem letzten Festschreiben geschriebenen Zeilen konnten nicht geschrieben "
      L"werden (%s).",
      static_cast<uint32_t>(database_.GetDiscardedRowCount()), database_.GetLastError());
  if (database_.LastErrorConcernsTheFile()) GiveUp(database_.GetLastError());
  return false;
}

std::wstring EvaluationDatabaseFile(const CNetwork& network) {
  const ZUtils::FilePath input(ZUtils::FileNameToWide(ResultNetworkFileName(network)));
  if (input.GetFileName().empty()) return {};
  // The folder of the result files (see GetEvaluationFileName).
  std::wstring folder = EvaluationResultFolder(network);
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return folder + input.GetFileName() + kDatabaseExtension;
}

std::wstring GetEvaluationDatabaseFileName(const CNetwork& network) {
  return network.GetEvaluation().databaseActive ? EvaluationDatabaseFile(network) : std::wstring();
}

void ReplaceRunsInEvaluationDatabase(const std::vector<uint32_t>& runs) { DatabaseCommon::Instance().ReplaceRuns(runs); }

bool OpenEvaluationDatabase(const CNetwork& network) {
  DatabaseCommon& common = DatabaseCommon::Instance();
  if (common.IsOpen()) return true;
  usedTableNames().clear();
  common.SetConnectionString(GetEvaluationDatabaseFileName(network));
  return common.Connect();
}

void CloseEvaluationDatabase() {
  usedTableNames().clear();
  DatabaseCommon::Instance().CloseAll();
}

void AddSimRunIdColumn(ColumnList& columns) {
  ColumnInfoT column;
  column.InitTranslated(L"SimRunID", ColumnType::Integer, kSimRunIdColumnIndex, 0);
  columns.insert(columns.begin(), std::move(column));
}

bool StartEvaluationTableOutput(std::wstring& tableName, ColumnList& columns, int32_t& handle) {
  handle = 0;
  ZUtils::DatabaseUtils::MakeValidName(tableName);
  if (!CheckEvaluationTableName(tableName)) return false;
  return DatabaseCommon::Instance().StartOutput(tableName, columns, handle);
}

bool CheckEvaluationTableName(const std::wstring& tableName) {
  if (tableName.empty()) {
    LogError(std::wstring(L"Fehler bei Datenbankausgabe: kein Tabellenname angegeben!"));
    return false;
  }
  if (ReserveEvaluationTableName(tableName)) return true;
  LogError(L"Tabellenname %s in mehreren Auswertungen angegeben!", tableName);
  return false;
}

bool ReserveEvaluationTableName(const std::wstring& tableName) {
  std::vector<std::wstring>& used = usedTableNames();
  std::wstring key = lowered(tableName);
  if (std::find(used.begin(), used.end(), key) != used.end()) return false;
  used.push_back(std::move(key));
  return true;
}

bool InsertEvaluationTableRow(int32_t& handle, const std::wstring& tableName, const ColumnList& columns,
                              bool disableOnError) {
  if (handle <= 0) return false;
  if (DatabaseCommon::Instance().WriteRow(handle, columns)) return true;
  // The database has been given up with its own message.
  if (DatabaseCommon::Instance().GivenUp()) {
    handle = -1;
    return false;
  }
  if (disableOnError) {
    LogError(L"Fehler beim Einfügen in die Tabelle %s!", tableName);
    handle = -1;
  } else {
    LogError(L"Fehler beim Schreiben in die Tabelle %s!", tableName);
  }
  return false;
}

bool CommitEvaluationTableRows() { return DatabaseCommon::Instance().CommitRows(); }

bool WriteSimulationRunRow(const CNetwork& network, bool aborted) {
  const CSimulationRun* run = RunRecordInNetwork(network);
  // A test run keeps no run record and writes no results.
  if (!run || !network.GetEvaluation().databaseActive) return true;
  if (!OpenEvaluationDatabase(network)) return false;
  ColumnList columns;
  AddSimRunIdColumn(columns);
  const std::pair<const wchar_t*, ColumnType> fields[] = {
      {L"RandomSeed", ColumnType::Integer}, {L"SimPeriod", ColumnType::Integer}, {L"SimEnd", ColumnType::Real},
      {L"TimeStamp", ColumnType::String},   {L"NetFile", ColumnType::String},   {L"Completed", ColumnType::Integer},
      {L"Aborted", ColumnType::Integer},    {L"Comment", ColumnType::String}};
  for (const auto& [name, type] : fields) columns.emplace_back().Init(name, type, -1, 0);
  std::wstring tableName = kSimulationRunsTableName;
  int32_t handle = 0;
  if (!StartEvaluationTableOutput(tableName, columns, handle) || handle <= 0) return false;
  const bool completed = !aborted && run->GetSimulationEnd() >= static_cast<double>(run->simPeriod);
  columns[0].SetValueLong(run->GetNo());
  columns[1].SetValueLong(static_cast<uint32_t>(run->randSeed));
  columns[2].SetValueLong(static_cast<uint32_t>(run->simPeriod));
  columns[3].SetValueDouble(run->GetSimulationEnd());
  columns[4].SetValueString(ZUtils::Utf8ToWide(run->timeStamp));
  columns[5].SetValueString(ZUtils::Utf8ToWide(run->netFile));
  columns[6].SetValueLong(completed ? 1u : 0u);
  columns[7].SetValueLong(aborted ? 1u : 0u);
  // Tells apart the runs of two variants run with the same seeds.
  columns[8].SetValueString(ZUtils::Utf8ToWide(run->comment));
  return InsertEvaluationTableRow(handle, tableName, columns, true) && CommitEvaluationTableRows();
}

}  // namespace zolvan::evaluation
