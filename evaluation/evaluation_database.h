#pragma once
// The evaluation database: raw-data evaluations write their rows into tables
// of one SQLite file as well as into text result files. The file lies in the
// evaluation output folder (else the network file's folder) and is named
// after the network file: "<network name>.db". Every table begins with the
// run-number column "SimRunID", so the runs share the tables: every run
// appends its rows, and the database keeps the rows of every earlier run, of
// earlier starts too. Only the rows of the runs a start discards, and of a
// run number taken again, go, with the first rows of the run that replaces
// them (DatabaseCommon::ReplaceRuns).
//
// One process-wide DatabaseCommon owns the connection and the tables started
// in the current run. An evaluation, at run start: OpenEvaluationDatabase,
// AddSimRunIdColumn, its own columns, StartEvaluationTableOutput; per row
// InsertEvaluationTableRow. Once per simulation second the time step commits
// the rows written since the last commit together
// (CommitEvaluationTableRows); at run end CloseEvaluationDatabase commits
// the rest and closes the file.
//
// Calls come from one thread at a time: the simulation thread, or the one
// thread of the pedestrian step's put-off work that writes the sections'
// rows while the step waits for it.

#include "platform/zutils/sqlite_database.h"
#include "services/result_file.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::evaluation {

class DatabaseCommon {
 public:
  // The one process-wide object.
  static DatabaseCommon& Instance();

  // Opens the file of the connection string unless it is open. Without a
  // file name logs "Fehler beim Verbinden mit der Datenbank (keine Datenbank
  // angegeben)!"; a file that cannot be opened or written is given up (see
  // GiveUp). False then.
  bool Connect();
  // Says once, naming the file and `reason`, that the database cannot be
  // written and the run goes on without it, and which of its rows are this
  // run's (those up to the second of the last commit, or none); then closes
  // it. Until CloseAll (the run's end) every
  // connect and output fails without a further message.
  void GiveUp(const std::wstring& reason);
  bool GivenUp() const { return givenUp_; }
  bool IsOpen() const { return database_.IsOpen(); }
  // The database file's name; takes effect at the next Connect.
  void SetConnectionString(const std::wstring& fileName);
  const std::wstring& GetConnectionString() const { return database_.GetConnectionString(); }
  // Commits the open rows, closes the file and forgets every table handle.
  void CloseAll();

  // Prepares the table `tableName` (made a valid name in place) with
  // `columns` and gives its handle (1, 2, ... in the order of the run; 0 when
  // no table is registered). Duplicate columns are removed from `columns`.
  // An existing table is used as it is when its columns are the same names
  // in the same order; one of other columns is made anew when it holds rows
  // of replaced runs only (see ReplaceRuns), else it is refused with an
  // error message, so that no earlier run loses its rows. An empty column
  // list registers nothing and succeeds. False, with an error message, when
  // the database is not open or the table cannot be created or dropped; a
  // file that cannot be written gives the database up.
  bool StartOutput(std::wstring& tableName, ColumnList& columns, int32_t& handle);
  // The runs whose rows this run replaces: the runs its start discards and
  // its own number (rows an earlier start left under it). They are deleted
  // from every table with a "SimRunID" column together with the run's first
  // row, in the same transaction, so that a start that is refused before it
  // writes a row deletes nothing. CloseAll forgets them.
  void ReplaceRuns(const std::vector<uint32_t>& runs);
  // Keeps the first of the columns whose names are equal apart from the case
  // of A-Z and drops the others, each reported as a runtime warning "Table
  // <table>: duplicate column <name> removed". True when one was dropped.
  bool RemoveDuplicateColumns(ColumnList& columns, const std::wstring& tableName);
  // Registers `tableName` and returns its new handle.
  int32_t AddTable(const std::wstring& tableName);
  // Adds a row with the columns' current values to the table of `handle`, in
  // the open batch (the rows since the last commit). On failure the batch
  // is rolled back; when it held earlier rows that loss is logged as an
  // error, and a file that cannot be written is given up. False then.
  bool WriteRow(int32_t handle, const ColumnList& columns);
  // Commits the rows written since the last commit in one transaction. A
  // failure is logged as an error naming the rows lost, and a file that
  // cannot be written is given up; false then.
  bool CommitRows();

 private:
  DatabaseCommon() = default;

  // A started table: its name and the row last written to it, whose names
  // (made valid) and types are kept for the next row of the same columns.
  struct Table {
    std::wstring name;
    std::vector<std::wstring> columnNames;  // as the evaluation gave them
    ZUtils::DatabaseColumnList row;
  };
  // The described row of `columns` for `table`, its values set.
  const ZUtils::DatabaseColumnList& describeRow(Table& table, const ColumnList& columns);

  // Deletes the rows of the replaced runs in the open batch; false, with an
  // error message and the database given up, when they cannot be deleted.
  bool deleteReplacedRows();
  // Whether every row of `table` is one of a replaced run.
  bool holdsReplacedRowsOnly(const std::wstring& table);
  // Says that `tableName` `failure` ("cannot be replaced") and why: a file
  // that cannot be written gives the database up, anything else concerns
  // this table alone. False.
  bool refuseTable(const std::wstring& tableName, const wchar_t* failure);

  std::map<int32_t, Table> tables_;  // by handle
  std::vector<int64_t> replacedRuns_;  // their rows go before the run's first row
  ZUtils::SqliteDatabase database_;
  bool givenUp_ = false;
  bool rowsInBatch_ = false;     // rows written since the last commit
  double committedUpTo_ = -1.0;  // s, the second of this run's last commit of rows; -1: none
};

// The evaluation database's file name for `network`: empty when the
// network's evaluation settings do not switch the database on or the network
// has no file name.
std::wstring GetEvaluationDatabaseFileName(const CNetwork& network);
// The same whether the database is switched on or not.
std::wstring EvaluationDatabaseFile(const CNetwork& network);
// The runs whose rows the next run replaces (DatabaseCommon::ReplaceRuns):
// run control names them before the run starts.
void ReplaceRunsInEvaluationDatabase(const std::vector<uint32_t>& runs);

// True when the database is open, connecting at the first call of a run
// (which also frees every table name claimed in the previous run).
bool OpenEvaluationDatabase(const CNetwork& network);
// Frees the claimed table names and closes the database (DatabaseCommon::CloseAll).
void CloseEvaluationDatabase();
// Inserts the integer column "SimRunID" before the first column (its database
// name untranslated, as every column's).
void AddSimRunIdColumn(ColumnList& columns);
// Makes `tableName` valid in place, claims it for this run and starts the
// table (DatabaseCommon::StartOutput). False, handle 0, when the name is
// empty, already claimed by another evaluation of this run (case of A-Z
// ignored), or the table cannot be started.
bool StartEvaluationTableOutput(std::wstring& tableName, ColumnList& columns, int32_t& handle);
// Refuses an empty name and one claimed already, each with an error message;
// else claims it.
bool CheckEvaluationTableName(const std::wstring& tableName);
// Claims the name (lower-cased A-Z) for this run; false when it was claimed.
bool ReserveEvaluationTableName(const std::wstring& tableName);
// Writes one row to the table of `handle`. A handle of 0 or less writes
// nothing and returns false. A failed write is logged: with `disableOnError`
// "Fehler beim Einfügen in die Tabelle %s!" and the handle becomes -1 (no
// further rows this run), else "Fehler beim Schreiben in die Tabelle %s!".
bool InsertEvaluationTableRow(int32_t& handle, const std::wstring& tableName, const ColumnList& columns,
                              bool disableOnError);
// Commits the rows written since the last commit (DatabaseCommon::CommitRows).
bool CommitEvaluationTableRows();

}  // namespace zolvan::evaluation
