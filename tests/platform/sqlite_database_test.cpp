/*
 * Checks a SQLite wrapper against real files on disk. Rows go in through the wrapper's own
 * connection and come back through QuerySqliteFile, which gets only the file path and so sees
 * committed data alone. The fixture gives each test a fresh folder and a db_ that knows its file
 * but is not yet open. A typical run is Open, CreateTable, values set in a column list, InsertRow,
 * CommitBatch, Close. Rows gather in a batch until CommitBatch or the creation of a table commits
 * them, and a refused row rolls the open batch back.
 */
#include "platform/zutils/sqlite_database.h"

#include "platform/zutils/text_conversion.h"
#include "tests/common/sqlite_query.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ZUtils {
namespace {

namespace fs = std::filesystem;
using zolvan::testing::QuerySqliteFile;
using zolvan::testing::SqlRows;

// Builds columns with a name and a type code but no value yet. The same list then serves as the
// table's layout in CreateTable and as the row in InsertRow, so tests set values by position.
DatabaseColumnList columnsOf(std::initializer_list<std::pair<const wchar_t*, DatabaseColumnType>> list) {
  DatabaseColumnList columns;
  for (const auto& [name, type] : list) columns.emplace_back(name, static_cast<int32_t>(type));
  return columns;
}

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZOLVAN_BINARY_DIR) / "sqlite_database_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files stay behind after a test, so they must go before the next run: a table left in
    // results.db would make the first CreateTable of that name fail.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "results.db";
    // Only names the file. Each test opens db_ itself, which lets the test that forks do so before
    // this process has any connection.
    db_.SetConnectionString(Utf8ToWide(file_.string()));
  }

  fs::path dir_;
  fs::path file_;
  SqliteDatabase db_;
};

TEST_F(SqliteDatabaseTest, RowsOfEveryColumnTypeReadBackAsWritten) {
  ASSERT_TRUE(db_.Open()) << WideToUtf8(db_.GetLastError());
  DatabaseColumnList row = columnsOf({{L"No", DatabaseColumnType::Long},
                                      {L"Speed", DatabaseColumnType::Double},
                                      {L"Lane", DatabaseColumnType::String},
                                      {L"At", DatabaseColumnType::DateTime}});
  row.emplace_back(L"Other", 0);  // no known type: no declared type, NULL
  ASSERT_TRUE(db_.CreateTable(L"Raw", row)) << WideToUtf8(db_.GetLastError());
  EXPECT_FALSE(db_.CreateTable(L"RAW", row)) << "a table is created once; names match in either case";
  EXPECT_TRUE(db_.TableExists(L"raw"));
  EXPECT_EQ(db_.GetColumnNames(L"Raw"), (std::vector<std::wstring>{L"No", L"Speed", L"Lane", L"At", L"Other"}));

  // The largest 32-bit unsigned value; if it passed through a signed 32-bit integer on the way, it
  // would read back as -1.
  row[0].SetValueLong(4294967295u);
  row[1].SetValueDouble(13.25);
  // The text holds a letter outside ASCII, doubled single quotes and double quotes. Pasted into an
  // SQL literal, the two single quotes would shrink to one, so reading back both shows that the
  // value was kept as data.
  row[2].SetValueString(L"Stra\u00dfe 'it''s' \"1\"");
  row[3].SetValueDateTime(1700000000123);
  ASSERT_TRUE(db_.InsertRow(L"Raw", row));
  // Only the first column changes. The others keep their values from the row before, which is why
  // both expected rows below differ in No alone.
  row[0].SetValueLong(7);
  ASSERT_TRUE(db_.InsertRow(L"Raw", row));
  EXPECT_EQ(db_.GetBatchRowCount(), 2u);
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT count(*) FROM Raw"), (SqlRows{{"0"}})) << "nothing before the commit";
  ASSERT_TRUE(db_.CommitBatch());
  db_.Close();

  // typeof shows how SQLite stored each value, which the text of the value alone would not. The
  // expected text is split after \x9F because the following e would otherwise be read as another
  // hex digit.
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT No, typeof(No), Speed, typeof(Speed), Lane, At, typeof(At), Other "
                                   "FROM Raw ORDER BY rowid"),
            (SqlRows{{"4294967295", "integer", "13.25", "real", "Stra\xC3\x9F" "e 'it''s' \"1\"", "1700000000123",
                      "integer", "NULL"},
                     {"7", "integer", "13.25", "real", "Stra\xC3\x9F" "e 'it''s' \"1\"", "1700000000123", "integer",
                      "NULL"}}));
  EXPECT_EQ(QuerySqliteFile(file_, "PRAGMA integrity_check"), (SqlRows{{"ok"}}));
}

// A batch's BEGIN and COMMIT are prepared once and made anew after the
// tables change (which drops the prepared statements) and after a reopen.
TEST_F(SqliteDatabaseTest, BatchesGoOnAcrossTablesMadeOrDroppedAndAReopen) {
  ASSERT_TRUE(db_.Open()) << WideToUtf8(db_.GetLastError());
  DatabaseColumnList row = columnsOf({{L"No", DatabaseColumnType::Long}});
  ASSERT_TRUE(db_.CreateTable(L"A", row));
  // An ASSERT inside the lambda leaves only the lambda, so after a failed insert the test itself
  // goes on to its next statement.
  const auto insert = [&](const wchar_t* table, uint32_t no) {
    row[0].SetValueLong(no);
    ASSERT_TRUE(db_.InsertRow(table, row)) << WideToUtf8(db_.GetLastError());
  };
  insert(L"A", 1);
  ASSERT_TRUE(db_.CommitBatch());
  // This row is still uncommitted when table B is created. Rows 3 and 4 then share a new batch
  // across both tables, so A ends with 1, 2, 4 and B starts with 3.
  insert(L"A", 2);
  ASSERT_TRUE(db_.CreateTable(L"B", row)) << "commits the open batch first";
  insert(L"B", 3);
  insert(L"A", 4);
  ASSERT_TRUE(db_.CommitBatch());
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT No FROM A ORDER BY rowid"), (SqlRows{{"1"}, {"2"}, {"4"}}));
  ASSERT_TRUE(db_.DropTable(L"A"));
  insert(L"B", 5);
  ASSERT_TRUE(db_.CommitBatch());
  db_.Close();
  ASSERT_TRUE(db_.Open());
  insert(L"B", 6);
  ASSERT_TRUE(db_.CommitBatch());
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT No FROM B ORDER BY rowid"), (SqlRows{{"3"}, {"5"}, {"6"}}));
  EXPECT_FALSE(db_.TableExists(L"A"));
  db_.Close();
  EXPECT_EQ(QuerySqliteFile(file_, "PRAGMA integrity_check"), (SqlRows{{"ok"}}));
}

TEST_F(SqliteDatabaseTest, NamesWithQuotesBlanksOrSqlStayNames) {
  // Each name serves as table name, column name and value. The third would end a quoted identifier
  // at its inner quote and drop Victim if that quote were not escaped; the fourth tries the same
  // with a single quote.
  const wchar_t* const names[] = {
      L"with blank",
      L"quote\"inside",
      L"x\" (a); DROP TABLE \"Victim\"; --",
      L"y'); CREATE TABLE Evil (z); --",
      L"[bracket]",
  };
  ASSERT_TRUE(db_.Open());
  ASSERT_TRUE(db_.CreateTable(L"Victim", columnsOf({{L"a", DatabaseColumnType::Long}})));
  for (const wchar_t* name : names) {
    SCOPED_TRACE(WideToUtf8(name));
    DatabaseColumnList row = columnsOf({{name, DatabaseColumnType::String}});
    ASSERT_TRUE(db_.CreateTable(name, row)) << WideToUtf8(db_.GetLastError());
    row[0].SetValueString(name);
    ASSERT_TRUE(db_.InsertRow(name, row)) << WideToUtf8(db_.GetLastError());
    EXPECT_EQ(db_.GetColumnNames(name), std::vector<std::wstring>{name});
  }
  ASSERT_TRUE(db_.CommitBatch());
  db_.Close();
  // Ordering sqlite_master by rowid gives the tables in the order they were made, so Victim comes
  // first.
  SqlRows expected = {{"Victim"}};
  for (const wchar_t* name : names) expected.push_back({WideToUtf8(name)});
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"), expected)
      << "exactly one table per name, none dropped and none made by the text";
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT * FROM \"y'); CREATE TABLE Evil (z); --\""),
            (SqlRows{{"y'); CREATE TABLE Evil (z); --"}}));

  // Tab, line feed and DEL are control characters; each becomes one underscore, so the length
  // stays at 13.
  std::wstring name = L"tab\tnew\nline\x7f";
  DatabaseUtils::MakeValidName(name);
  EXPECT_EQ(name, L"tab_new_line_");
}

TEST_F(SqliteDatabaseTest, ARefusedRowRollsItsBatchBack) {
  ASSERT_TRUE(db_.Open());
  DatabaseColumnList row = columnsOf({{L"n", DatabaseColumnType::Long}});
  ASSERT_TRUE(db_.CreateTable(L"A", row));
  row[0].SetValueLong(1);
  ASSERT_TRUE(db_.InsertRow(L"A", row));
  ASSERT_TRUE(db_.CommitBatch());

  // Row 1 is already committed and must survive. The two rows with 2 wait in the open batch when
  // the insert into Missing fails; the count of 2 covers just these, not the refused row itself.
  row[0].SetValueLong(2);
  ASSERT_TRUE(db_.InsertRow(L"A", row));
  ASSERT_TRUE(db_.InsertRow(L"A", row));
  EXPECT_FALSE(db_.InsertRow(L"Missing", row)) << "no such table";
  EXPECT_NE(WideToUtf8(db_.GetLastError()).find("no such table"), std::string::npos) << WideToUtf8(db_.GetLastError());
  EXPECT_EQ(db_.GetDiscardedRowCount(), 2u);
  EXPECT_EQ(db_.GetBatchRowCount(), 0u);
  EXPECT_FALSE(db_.InsertRow(L"A", columnsOf({{L"nope", DatabaseColumnType::Long}}))) << "no such column";
  EXPECT_EQ(db_.GetDiscardedRowCount(), 0u) << "a new batch began with the refused row";

  row[0].SetValueLong(3);
  ASSERT_TRUE(db_.InsertRow(L"A", row)) << "the next batch is written again";
  ASSERT_TRUE(db_.CommitBatch());
  db_.Close();
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT n FROM A ORDER BY rowid"), (SqlRows{{"1"}, {"3"}}));
}

// A run appends a step's rows at a time and never reads them back: the
// connection's page cache stays small however many rows it has written,
// instead of filling SQLite's default 2 MB with pages already written.
TEST_F(SqliteDatabaseTest, AppendingManyBatchesKeepsThePageCacheSmall) {
  ASSERT_TRUE(db_.Open());
  // 37 doubles of 8 bytes make 296 bytes a row, so 150 batches of 100 rows come to about 4.4 MB
  // before SQLite's own overhead, well over its default cache.
  constexpr int kColumns = 37;  // as the measurement areas' raw table
  DatabaseColumnList row;
  for (int c = 0; c < kColumns; ++c)
    row.emplace_back(L"c" + std::to_wstring(c), static_cast<int32_t>(DatabaseColumnType::Double));
  for (const wchar_t* table : {L"A", L"B", L"C"}) ASSERT_TRUE(db_.CreateTable(table, row));
  sqlite3_int64 current = 0;
  sqlite3_int64 highest = 0;
  // The last argument, 1, resets the high-water mark to the present use. SQLite keeps this figure
  // for the whole process, so without the reset the peak of an earlier test could decide the
  // result.
  ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 1), SQLITE_OK);
  constexpr int kBatches = 150;
  constexpr int kRowsPerBatch = 100;  // about 5 MB of rows in all
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int r = 0; r < kRowsPerBatch; ++r) {
      // Values differ between rows and columns: batch 2, row 5, column 32 gives 2005.5. Dividing
      // by 64 keeps the fractions exact in binary.
      for (int c = 0; c < kColumns; ++c) row[c].SetValueDouble(batch * 1000.0 + r + c / 64.0);
      // Of each 100 rows A gets 34 and B and C get 33 each, so one batch always touches the pages
      // of three tables.
      ASSERT_TRUE(db_.InsertRow(r % 3 == 0 ? L"A" : r % 3 == 1 ? L"B" : L"C", row));
    }
    ASSERT_TRUE(db_.CommitBatch());
  }
  ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0), SQLITE_OK);
  EXPECT_LT(highest, sqlite3_int64{640} * 1024) << "SQLite's heap at its highest";
  db_.Close();
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT (SELECT count(*) FROM A) + (SELECT count(*) FROM B) + "
                                   "(SELECT count(*) FROM C)"),
            (SqlRows{{std::to_string(kBatches * kRowsPerBatch)}}));
}

TEST_F(SqliteDatabaseTest, AKilledProcessLeavesEveryCommittedBatchAndNoMore) {
  // db_ is still closed here, as it has to be: a SQLite connection must not be carried across a
  // fork. The child makes its own.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    SqliteDatabase db;
    db.SetConnectionString(Utf8ToWide(file_.string()));
    DatabaseColumnList row = columnsOf({{L"n", DatabaseColumnType::Long}});
    // The child leaves by _exit and uses no ASSERT, since a return would let it carry on with the
    // test run it inherited. Exit code 1 then shows up in the parent as a process not ended by a
    // signal.
    if (!db.Open() || !db.CreateTable(L"Steps", row)) _exit(1);
    for (uint32_t n = 1; n <= 3; ++n) {
      row[0].SetValueLong(n);
      db.InsertRow(L"Steps", row);
    }
    db.CommitBatch();
    row[0].SetValueLong(4);
    db.InsertRow(L"Steps", row);  // open batch when the process dies
    db.CreateTable(L"Late", row);  // committed before its creation
    // Opens a new batch that is never committed. Late therefore exists after the kill but holds no
    // rows.
    db.InsertRow(L"Late", row);
    // SIGKILL cannot be caught, so no destructor runs and the connection is never closed in an
    // orderly way.
    kill(getpid(), SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  // Has to be checked before the queries below: when the last connection to a database closes
  // normally, SQLite folds the log into the file and deletes it.
  EXPECT_TRUE(fs::exists(file_.string() + "-wal")) << "killed with its log in place";

  EXPECT_EQ(QuerySqliteFile(file_, "PRAGMA integrity_check"), (SqlRows{{"ok"}}));
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT n FROM Steps ORDER BY n"), (SqlRows{{"1"}, {"2"}, {"3"}, {"4"}}))
      << "creating a table commits the rows before it";
  EXPECT_EQ(QuerySqliteFile(file_, "SELECT count(*) FROM Late"), (SqlRows{{"0"}}));
  ASSERT_TRUE(db_.Open()) << "and the file opens for the next run";
}

TEST_F(SqliteDatabaseTest, OpenRefusesWhatIsNoDatabaseAndLeavesItAlone) {
  struct Row {
    const char* why;
    std::string fileName;  // relative to the test folder; empty: none given
  };
  // For the text file, sqlite3_open alone would succeed, because SQLite reads the header only on
  // first access. Open has to touch the content to notice.
  const Row rows[] = {
      {"no file name", ""},
      {"a folder that does not exist", "missing/results.db"},
      {"a text file", "notes.db"},
  };
  { std::ofstream(dir_ / "notes.db") << "these are my notes, not a database\n"; }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A new object for each case, so the error text checked below cannot stem from the case
    // before.
    SqliteDatabase db;
    db.SetConnectionString(row.fileName.empty() ? L"" : Utf8ToWide((dir_ / row.fileName).string()));
    EXPECT_FALSE(db.Open());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.GetLastError().empty());
    EXPECT_FALSE(db.InsertRow(L"T", columnsOf({{L"n", DatabaseColumnType::Long}})));
  }
  std::ifstream in(dir_ / "notes.db");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "these are my notes, not a database\n");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace ZUtils
