/*
 * Checks how evaluation rows reach an SQLite file: tables are created, extended, remade or
 * refused, rows are committed, rolled back or replaced, and failures are reported to the user. The
 * tests follow one sequence: open the database for a network, start a table to get a handle,
 * insert rows under that handle, commit, close. SQL queries on the file come only after the close,
 * so they see what is really stored. The open database, the translator and the simulation clock
 * are shared by the whole process, so a test has to put back what it changes.
 */
#include "evaluation/evaluation_database.h"

#include "services/runtime_warnings.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/simulation_clock.h"
#include "tests/common/sqlite_query.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

namespace fs = std::filesystem;
using testing::QuerySqliteFile;
using testing::SqlRows;
using ZMessaging::MessagePriority;

ColumnInfoT column(const wchar_t* name, ColumnType type) {
  ColumnInfoT c;
  c.Init(name, type, -1, 0);
  return c;
}

// The columns of a travel-time raw table as its evaluation builds them.
ColumnList travelTimeColumns() {
  ColumnList columns = {column(L"Zeit", ColumnType::Real), column(L"Nr.", ColumnType::Integer),
                        column(L"FzTyp", ColumnType::String), column(L"Start", ColumnType::DateTime)};
  // Puts SimRunID in front, so every other column moves up by one: Zeit goes from index 0 to 1.
  AddSimRunIdColumn(columns);
  return columns;
}

// Fills the list that also describes the table; the same ColumnList serves as row buffer and is
// overwritten for each row. It must have all five columns of travelTimeColumns(), with SimRunID at
// index 0.
void setRow(ColumnList& columns, uint32_t run, double time, uint32_t number, const wchar_t* type) {
  columns[0].SetValueLong(run);
  columns[1].SetValueDouble(time);
  columns[2].SetValueLong(number);
  columns[3].SetValueString(type);
  // Derived from the row number so that a row can be recognised in a query: row 2 gets 1002.
  columns[4].valueDateTime = 1000 + number;
}

// A network saved as <test folder>/junction.inpx with the database switched
// on and the result files in out/. Every test ends with the database closed.
class EvaluationDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZOLVAN_BINARY_DIR) / "evaluation_database_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Rows outlive the close of the database, so a file left by an earlier execution of the test
    // would add to the counts.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    network_.GetEvaluation().outputDir = (dir_ / "out").string();
    network_.GetEvaluation().databaseActive = true;
    // The database takes its name from the saved network and its folder from outputDir:
    // junction.inpx gives out/junction.db.
    network_.Write((dir_ / "junction.inpx").string());
    file_ = dir_ / "out" / "junction.db";
  }
  void TearDown() override {
    // Also reached when an ASSERT ends a test early. A database left open would be found open by
    // the next test, with its table names still taken.
    CloseEvaluationDatabase();
    Translator::ClearTranslations();
  }
  // Only messages of error priority, in the order they were reported; tests clear the log between
  // cases to see just the latest ones.
  std::vector<std::wstring> errors() const { return log_->Texts(MessagePriority::Error); }

  fs::path dir_;
  fs::path file_;
  CNetwork network_;
  ZMessaging::ScopedRecordingWriter log_;
};

// Every run appends its rows; a later start keeps the rows of the runs
// before. Only the runs run control names as replaced (those its start
// discards, and its own number) lose their rows, and only once the new run
// writes its first row: a start refused before that deletes nothing.
TEST_F(EvaluationDatabase, EveryRunKeepsItsRowsUntilARunReplacesThem) {
  struct Run {
    const char* why;
    uint32_t number;
    std::vector<uint32_t> replaced;  // as run control names them
    uint32_t rows;
    SqlRows expected;  // SimRunID, row count after the run
  };
  // The cases build on one file. The counts grow to 2, 3 and 4 rows for runs 1 to 3; the last case
  // removes the 2 rows of run 1 and the 4 of run 3, then writes one new row for run 1.
  const Run runs[] = {
      {"run 1 creates the table", 1, {1}, 2, {{"1", "2"}}},
      {"run 2 appends to it", 2, {2}, 3, {{"1", "2"}, {"2", "3"}}},
      {"the run of a later start keeps the rows before", 3, {3}, 4, {{"1", "2"}, {"2", "3"}, {"3", "4"}}},
      {"a start refused before its first row deletes nothing", 1, {1, 2, 3}, 0,
       {{"1", "2"}, {"2", "3"}, {"3", "4"}}},
      {"a start discarding runs 1 and 3 replaces their rows", 1, {1, 3}, 1, {{"1", "1"}, {"2", "3"}}},
  };
  EXPECT_EQ(GetEvaluationDatabaseFileName(network_), ZUtils::Utf8ToWide(file_.string()));
  for (const Run& run : runs) {
    SCOPED_TRACE(run.why);
    // Named before the database is opened and acted on later. A list that was never used does not
    // carry over: if {1, 2, 3} from the fourth case still held in the fifth, the rows of run 2
    // would be gone too.
    ReplaceRunsInEvaluationDatabase(run.replaced);
    ASSERT_TRUE(OpenEvaluationDatabase(network_));
    ColumnList columns = travelTimeColumns();
    std::wstring table = L"VehicleTravelTimeRawData";
    // A value no table can have, so that the 1 below must come from the call. It is 1 in each case
    // because handles are counted anew after every close.
    int32_t handle = -5;
    ASSERT_TRUE(StartEvaluationTableOutput(table, columns, handle));
    EXPECT_EQ(handle, 1);
    for (uint32_t n = 1; n <= run.rows; ++n) {
      setRow(columns, run.number, 10.0 * n + 0.5, n, L"Pkw \u00e4");
      EXPECT_TRUE(InsertEvaluationTableRow(handle, table, columns, false));
      // Only the first row is committed here. The later rows are still pending when the database
      // is closed, so the expected counts also show that closing commits them.
      if (n == 1) {
        EXPECT_TRUE(CommitEvaluationTableRows()) << "one time step";
      }
    }
    CloseEvaluationDatabase();
    EXPECT_EQ(QuerySqliteFile(file_, "SELECT SimRunID, count(*) FROM VehicleTravelTimeRawData GROUP BY SimRunID"),
              run.expected);
  }
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT name FROM pragma_table_info('VehicleTravelTimeRawData')"),
            (SqlRows{{"SimRunID"}, {"Zeit"}, {"Nr."}, {"FzTyp"}, {"Start"}}))
      << "SimRunID leads";
  // Run 1 was replaced by the last case and has one row, with time 10.0 * 1 + 0.5 = 10.5 and start
  // 1000 + 1. The two bytes C3 A4 are the UTF-8 form of the wide character U+00E4.
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT * FROM VehicleTravelTimeRawData WHERE SimRunID = 1"),
            (SqlRows{{"1", "10.5", "1", "Pkw \xC3\xA4", "1001"}}));

  // As a user looks at it: with the database's own shell (scripts/setup installs it).
  if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
    // The column name Nr. contains a dot and has to be quoted in SQL. Error output is merged into
    // the normal output, so a failing shell shows its reason in the message of the checks below.
    std::FILE* shell = popen(("sqlite3 -readonly '" + file_.string() +
                              "' 'SELECT SimRunID, Zeit, \"Nr.\", FzTyp FROM VehicleTravelTimeRawData WHERE SimRunID = 1' 2>&1")
                                 .c_str(),
                             "r");
    ASSERT_NE(shell, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), shell)) output += buffer.data();
    EXPECT_EQ(pclose(shell), 0) << output;
    EXPECT_EQ(output, "1|10.5|1|Pkw \xC3\xA4\n");
  }
}

TEST_F(EvaluationDatabase, TableNamesAreCheckedPerRun) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    std::wstring name;
    bool accepted;
    std::wstring nameAfter;  // as the caller sees it
    std::vector<std::wstring> errors;
  };
  // The order matters: the second name is refused only because the first case has already taken it
  // in this run.
  const Row rows[] = {
      {"a name", L"NodeRawData", true, L"NodeRawData", {}},
      {"the same name in other letter case",
       L"NODERAWDATA",
       false,
       L"NODERAWDATA",
       {L"Tabellenname NODERAWDATA in mehreren Auswertungen angegeben!"}},
      {"no name", L"", false, L"", {L"Fehler bei Datenbankausgabe: kein Tabellenname angegeben!"}},
      {"control characters become '_'", L"Signal\tChanges", true, L"Signal_Changes", {}},
  };
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    log_->Clear();
    ColumnList columns = travelTimeColumns();
    std::wstring name = row.name;
    int32_t handle = 7;
    EXPECT_EQ(StartEvaluationTableOutput(name, columns, handle), row.accepted);
    EXPECT_EQ(handle > 0, row.accepted);
    // The name is passed in and out: an accepted name may come back changed, and the caller has to
    // go on with that form.
    EXPECT_EQ(name, row.nameAfter);
    EXPECT_EQ(errors(), row.errors);
  }
  EXPECT_TRUE(OpenEvaluationDatabase(network_)) << "a second evaluation finds it open and the names kept";
  std::wstring again = L"noderawdata";
  ColumnList columns = travelTimeColumns();
  int32_t handle = 0;
  EXPECT_FALSE(StartEvaluationTableOutput(again, columns, handle));

  // Closing is what frees the names: the same spelling that was refused just above is accepted
  // after the next open.
  CloseEvaluationDatabase();
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  EXPECT_TRUE(StartEvaluationTableOutput(again, columns, handle)) << "free again in the next run";
  EXPECT_EQ(handle, 1) << "handles start again at 1";
}

TEST_F(EvaluationDatabase, DuplicateColumnsAreDroppedWithARuntimeWarning) {
  const fs::path warnings = dir_ / "junction";
  // Given without extension; the warnings end up in a file with ".err" added, which is the name
  // read below.
  app::SetRuntimeWarningsFileName(ZUtils::Utf8ToWide(warnings.string()));
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  // SQLite does not tell column names apart by letter case, so these three spellings cannot share
  // a table. The first one stays; SPEED is dropped even though its type differs.
  ColumnList columns = {column(L"Speed", ColumnType::Real), column(L"speed", ColumnType::Real),
                        column(L"Nr", ColumnType::Integer), column(L"SPEED", ColumnType::Integer)};
  AddSimRunIdColumn(columns);
  std::wstring table = L"Raw";
  int32_t handle = 0;
  ASSERT_TRUE(StartEvaluationTableOutput(table, columns, handle));
  // Closed before the test reads it, so that the warnings are completely in the file.
  app::CloseRuntimeWarningsFile();
  app::SetRuntimeWarningsFileName(L"");
  // The caller's own list is shortened, from five columns with SimRunID to three. Indexes move
  // with it: Nr goes from 3 to 2, so values must be set by the positions after the start of the
  // table.
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[1].name, L"Speed");
  EXPECT_EQ(columns[2].name, L"Nr");
  std::ifstream in(warnings.string() + ".err");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "Table Raw: duplicate column speed removed\nTable Raw: duplicate column SPEED removed\n");
  CloseEvaluationDatabase();
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT name FROM pragma_table_info('Raw')"),
            (SqlRows{{"SimRunID"}, {"Speed"}, {"Nr"}}));
}

// A user's queries name the columns; they must keep working when the
// language changes, while the result files' column lines follow it.
TEST_F(EvaluationDatabase, TableColumnsKeepTheirNamesInEveryLanguage) {
  struct Row {
    const char* language;
    std::vector<std::wstring> shown;  // the column line of a result file
  };
  const Row rows[] = {
      {"ENG", {L"Run", L"Time", L"No."}},
      {"DEU", {L"SimRunID", L"Zeit", L"Nr."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    ASSERT_TRUE(Translator::SetLanguage(row.language));
    // Gives the run column a shown name that differs from its table name, so that this column too
    // would reveal a table that follows the language.
    if (std::string(row.language) == "ENG") Translator::AddTranslation(L"SimRunID", L"Run");
    ColumnList columns(2);
    columns[0].InitTranslated(L"Zeit", ColumnType::Real, 1, 1);
    columns[1].InitTranslated(L"Nr.", ColumnType::Integer, 2, 0);
    AddSimRunIdColumn(columns);
    std::vector<std::wstring> shown;
    // name is the text shown to the user and follows the language; the table is built from
    // databaseName, which does not.
    for (const ColumnInfoT& c : columns) shown.push_back(c.name);
    EXPECT_EQ(shown, row.shown);

    ASSERT_TRUE(OpenEvaluationDatabase(network_));
    std::wstring table = L"Raw";
    int32_t handle = 0;
    // The second pass meets the table made by the English one. If its columns were named by
    // language, the German start would be refused as a table with other columns.
    ASSERT_TRUE(StartEvaluationTableOutput(table, columns, handle)) << "the same columns as the last run";
    columns[0].SetValueLong(1);
    EXPECT_TRUE(InsertEvaluationTableRow(handle, table, columns, true));
    CloseEvaluationDatabase();
  }
  // TearDown clears added translations but does not set the language, and other tests expect
  // English texts.
  Translator::SetLanguage("ENG");
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT name FROM pragma_table_info('Raw')"),
            (SqlRows{{"SimRunID"}, {"Zeit"}, {"Nr."}}));
  // Both passes write as run 1 and no run was named as replaced, so the second row is added to the
  // first.
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT count(*) FROM Raw"), (SqlRows{{"2"}}));
}

TEST_F(EvaluationDatabase, NamesWithSqlInThemStayNames) {
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  // A second table that the hostile names and the value below try to drop or empty.
  ColumnList keep = travelTimeColumns();
  std::wstring keepName = L"Keep";
  int32_t keepHandle = 0;
  ASSERT_TRUE(StartEvaluationTableOutput(keepName, keep, keepHandle));

  ColumnList columns = {column(L"it's \"quoted\"); DROP TABLE Keep; --", ColumnType::String)};
  AddSimRunIdColumn(columns);
  // The quote and bracket would end a quoted table name early and start a statement of their own
  // if the name were put into the SQL unchanged.
  std::wstring table = L"Raw\"); CREATE TABLE Evil (x); --";
  int32_t handle = 0;
  ASSERT_TRUE(StartEvaluationTableOutput(table, columns, handle));
  columns[0].SetValueLong(1);
  columns[1].SetValueString(L"'); DELETE FROM Keep; --");
  EXPECT_TRUE(InsertEvaluationTableRow(handle, table, columns, true));
  setRow(keep, 1, 1.0, 1, L"Lkw");
  EXPECT_TRUE(InsertEvaluationTableRow(keepHandle, keepName, keep, true));
  CloseEvaluationDatabase();

  // Exactly two entries: Keep was not dropped, no table Evil was made, and the odd name was stored
  // character for character.
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT name FROM sqlite_master ORDER BY name"),
            (SqlRows{{"Keep"}, {"Raw\"); CREATE TABLE Evil (x); --"}}));
  // Inside a quoted SQL name a double quote is written twice, so this addresses the table with the
  // single quote in its name.
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT * FROM \"Raw\"\"); CREATE TABLE Evil (x); --\""),
            (SqlRows{{"1", "'); DELETE FROM Keep; --"}}));
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT count(*) FROM Keep"), (SqlRows{{"1"}}));
}

TEST_F(EvaluationDatabase, AFailedRowRollsItsBatchBackAndIsReported) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    bool disableOnError;
    int32_t handleAfter;
    std::wstring error;
  };
  // disableOnError decides what happens to the handle: true sets it to -1 and ends output to this
  // table, false leaves it at 2, the second handle given out. The wording of the error differs as
  // well.
  const Row rows[] = {
      {"node raw data stop writing", true, -1, L"Fehler beim Einf\u00fcgen in die Tabelle Broken!"},
      {"travel times keep their table", false, 2, L"Fehler beim Schreiben in die Tabelle Broken!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    log_->Clear();
    // Each row's run on a database of its own: the runs before keep their rows.
    fs::remove(file_);
    ASSERT_TRUE(OpenEvaluationDatabase(network_));
    ColumnList columns = travelTimeColumns();
    std::wstring good = L"Good";
    std::wstring broken = L"Broken";
    int32_t goodHandle = 0;
    int32_t brokenHandle = 0;
    ASSERT_TRUE(StartEvaluationTableOutput(good, columns, goodHandle));
    ASSERT_TRUE(StartEvaluationTableOutput(broken, columns, brokenHandle));
    setRow(columns, 1, 1.0, 1, L"Pkw");
    ASSERT_TRUE(InsertEvaluationTableRow(goodHandle, good, columns, false));
    // Makes row 1 permanent, and it ends the open transaction: SQLite allows one writer at a time,
    // so the second connection below could not drop the table otherwise.
    ASSERT_TRUE(CommitEvaluationTableRows());
    // Someone else removes a table while the run goes on.
    {
      ZUtils::SqliteDatabase other;
      other.SetConnectionString(ZUtils::Utf8ToWide(file_.string()));
      ASSERT_TRUE(other.Open());
      ASSERT_TRUE(other.DropTable(L"Broken"));
    }
    setRow(columns, 1, 2.0, 2, L"Pkw");
    // Accepted at first, but it shares the batch with the failing insert that follows. The
    // rollback takes it away too, although its own table is intact.
    EXPECT_TRUE(InsertEvaluationTableRow(goodHandle, good, columns, false));
    EXPECT_FALSE(InsertEvaluationTableRow(brokenHandle, broken, columns, row.disableOnError));
    EXPECT_EQ(brokenHandle, row.handleAfter);
    const std::vector<std::wstring> reported = errors();
    // One failure gives two messages: first the rollback with the number of lost rows, here 1,
    // then the one that names the table.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[0].find(L"die 1 seit dem letzten Festschreiben geschriebenen Zeilen wurden verworfen"),
              std::wstring::npos)
        << ZUtils::WideToUtf8(reported[0]);
    EXPECT_EQ(reported[1], row.error);
    log_->Clear();
    EXPECT_FALSE(InsertEvaluationTableRow(brokenHandle, broken, columns, row.disableOnError));
    // With the handle at -1 the call returns false silently. With the handle kept, the insert is
    // tried and fails again; there are no pending rows to lose this time, so only the table's own
    // message comes.
    EXPECT_EQ(errors().size(), row.disableOnError ? 0u : 1u) << "a disabled table is not tried again";
    // A rolled-back batch does not block later ones: committing with nothing pending succeeds.
    EXPECT_TRUE(CommitEvaluationTableRows());
    CloseEvaluationDatabase();
    EXPECT_EQ(QuerySqliteFile(file_, "SELECT \"Nr.\" FROM Good"), (SqlRows{{"1"}}))
        << "the rolled-back batch wrote nothing";
  }
}

TEST_F(EvaluationDatabase, AnExistingTableWithOtherColumnsIsRefusedAndKept) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  ColumnList columns = travelTimeColumns();
  std::wstring table = L"NodeRawData";
  int32_t handle = 0;
  ASSERT_TRUE(StartEvaluationTableOutput(table, columns, handle));
  setRow(columns, 1, 1.0, 1, L"Pkw");
  ASSERT_TRUE(InsertEvaluationTableRow(handle, table, columns, true));
  CloseEvaluationDatabase();

  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  ColumnList other = {column(L"Knoten", ColumnType::Integer)};
  AddSimRunIdColumn(other);
  // The stored row belongs to run 1, which nobody has named as replaced, so the table may not be
  // altered to fit. The handle falls from 1 back to 0.
  EXPECT_FALSE(StartEvaluationTableOutput(table, other, handle));
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(errors(), std::vector<std::wstring>{L"Die Tabelle NodeRawData der Auswertungsdatenbank hat die Spalten "
                                                L"(SimRunID, Zeit, Nr., FzTyp, Start), diese Auswertung schreibt "
                                                L"(SimRunID, Knoten): keine Ausgabe in diese Tabelle."});
  CloseEvaluationDatabase();

  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  ColumnList same = travelTimeColumns();
  // Index 1 is Zeit, after the leading SimRunID. Column and table names are both given in other
  // letter case, and the existing table is still recognised.
  same[1].databaseName = L"ZEIT";
  table = L"noderawDATA";
  EXPECT_TRUE(StartEvaluationTableOutput(table, same, handle)) << "names match in either case";
  EXPECT_EQ(handle, 1);
  CloseEvaluationDatabase();
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT count(*) FROM NodeRawData"), (SqlRows{{"1"}})) << "the earlier rows stay";

  // A table whose rows all belong to runs the next run replaces holds no
  // run's rows that are kept: it is made anew with the new columns.
  ReplaceRunsInEvaluationDatabase({1});
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  table = L"NodeRawData";
  // The same columns that were refused before are now accepted, because the only row belonged to
  // run 1. No row is inserted here, so this change of the table does not wait for one.
  EXPECT_TRUE(StartEvaluationTableOutput(table, other, handle));
  EXPECT_EQ(handle, 1);
  CloseEvaluationDatabase();
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT name FROM pragma_table_info('NodeRawData')"),
            (SqlRows{{"SimRunID"}, {"Knoten"}}));
}

// A table an earlier version wrote without the columns the evaluation has
// gained since at its end (SimulationRuns without its Comment) takes them:
// the earlier rows stay and read empty there.
TEST_F(EvaluationDatabase, ATableWrittenBeforeItsLastColumnsGainsThem) {
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  ColumnList older = travelTimeColumns();
  // Removes Start, the last column, so the stored table has the same columns as the new list up to
  // its end.
  older.pop_back();
  std::wstring table = L"Raw";
  int32_t handle = 0;
  ASSERT_TRUE(StartEvaluationTableOutput(table, older, handle));
  // Set one by one because setRow writes to index 4, which this shorter list does not have.
  older[0].SetValueLong(1);
  older[1].SetValueDouble(1.0);
  older[2].SetValueLong(1);
  older[3].SetValueString(L"Pkw");
  ASSERT_TRUE(InsertEvaluationTableRow(handle, table, older, true));
  CloseEvaluationDatabase();

  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  ColumnList columns = travelTimeColumns();
  ASSERT_TRUE(StartEvaluationTableOutput(table, columns, handle));
  setRow(columns, 2, 2.0, 2, L"Lkw");
  EXPECT_TRUE(InsertEvaluationTableRow(handle, table, columns, true));
  CloseEvaluationDatabase();
  EXPECT_TRUE(errors().empty());
  // The added column is NULL in the earlier row; coalesce turns that into a visible text. The new
  // row holds 1000 + 2.
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT SimRunID, coalesce(Start, 'empty') FROM Raw ORDER BY SimRunID"),
            (SqlRows{{"1", "empty"}, {"2", "1002"}}));
}

// A database that fails in the middle of a run (a full disk) holds the
// run's rows up to its last commit: the message says so, rather than that
// its rows are not this run's, which is said only when none are.
TEST_F(EvaluationDatabase, GivingUpSaysWhichRowsAreThisRuns) {
  const std::wstring start = L"The evaluation database \"" + ZUtils::Utf8ToWide(file_.string()) +
                             L"\" cannot be written (disk I/O error). ";
  struct Row {
    const char* why;
    bool committed;
    std::wstring error;
  };
  const Row rows[] = {
      {"given up before a row of the run", false,
       start + L"This run writes no rows into it; the rows it holds are not this run's."},
      {"given up after rows were committed at second 256", true,
       start + L"The run goes on without it; it holds this run's rows up to simulation second 256.00, not the later "
                   L"ones."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    log_->Clear();
    // The second case opens the same file again: giving up lasts only until the database is
    // closed.
    ASSERT_TRUE(OpenEvaluationDatabase(network_));
    ColumnList columns = travelTimeColumns();
    std::wstring table = L"VehicleTravelTimeRawData";
    int32_t handle = 0;
    ASSERT_TRUE(StartEvaluationTableOutput(table, columns, handle));
    if (row.committed) {
      setRow(columns, 1, 255.5, 1, L"Pkw");
      ASSERT_TRUE(InsertEvaluationTableRow(handle, table, columns, false));
      // The commit takes its time from the simulation clock. The row inserted at second 257 is
      // never committed, so the message has to name 256.00 and not the current second.
      run::SetSimulationSecond(256.0);
      ASSERT_TRUE(CommitEvaluationTableRows());
      run::SetSimulationSecond(257.0);
      ASSERT_TRUE(InsertEvaluationTableRow(handle, table, columns, false));
    }
    // Stands in for a real write failure; the text passed here appears in brackets in the message.
    DatabaseCommon::Instance().GiveUp(L"disk I/O error");
    EXPECT_EQ(errors(), std::vector<std::wstring>{row.error});
    CloseEvaluationDatabase();
  }
  // The clock is global and would otherwise still show second 257 to later tests.
  run::SetSimulationSecond(0.0);
}

TEST_F(EvaluationDatabase, WithoutADatabaseNothingIsWrittenAndTheUserIsTold) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    bool active;
    const char* existingFile;  // written as junction.db before the run; null: none
    std::wstring error;
  };
  // A file that cannot be used is said once, with its name and why; the
  // tables then say nothing more.
  const std::wstring unusable = L"The evaluation database \"" + ZUtils::Utf8ToWide(file_.string()) +
                                L"\" cannot be written (file is not a database). This run writes no rows into it; "
                                L"the rows it holds are not this run's.";
  const Row rows[] = {
      {"switched off", false, nullptr, L"Fehler beim Verbinden mit der Datenbank (keine Datenbank angegeben)!"},
      {"a file that is no database", true, "notes\n", unusable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    log_->Clear();
    network_.GetEvaluation().databaseActive = row.active;
    // Placed at the very path where the database would be, so opening meets a file it cannot read
    // as SQLite.
    if (row.existingFile) std::ofstream(file_) << row.existingFile;
    EXPECT_FALSE(OpenEvaluationDatabase(network_));
    EXPECT_EQ(errors(), std::vector<std::wstring>{row.error});
    ColumnList columns = travelTimeColumns();
    std::wstring table = L"T";
    int32_t handle = 3;
    EXPECT_FALSE(StartEvaluationTableOutput(table, columns, handle));
    EXPECT_EQ(handle, 0);
    // Switched off, starting a table adds a message of its own. With the unusable file nothing is
    // added, so the last error is still the one from opening.
    EXPECT_EQ(errors().back(), row.existingFile ? unusable : L"Fehler bei Datenbankausgabe: Datenbank ist nicht offen!");
    if (row.existingFile) {
      std::ifstream in(file_);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.existingFile) << "the file is left alone";
    }
    CloseEvaluationDatabase();
  }

  // An evaluation without columns gets no table and writes nothing, silently.
  fs::remove(file_);
  network_.GetEvaluation().databaseActive = true;
  ASSERT_TRUE(OpenEvaluationDatabase(network_));
  log_->Clear();
  ColumnList none;
  std::wstring table = L"Empty";
  int32_t handle = 9;
  // No columns counts as success, not as an error, but there is no table behind it: the handle
  // becomes 0, and an insert with it returns false without a message.
  EXPECT_TRUE(StartEvaluationTableOutput(table, none, handle));
  EXPECT_EQ(handle, 0);
  EXPECT_FALSE(InsertEvaluationTableRow(handle, table, none, true));
  EXPECT_EQ(log_->Count(), 0u);
}

}  // namespace
}  // namespace zolvan::evaluation
