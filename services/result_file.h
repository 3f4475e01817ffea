#pragma once
// Result files of the evaluations: the column record, the name of a result
// file, opening it with a fallback question, the common header and the lines
// of fixed-width columns. Every evaluation that writes a text result file
// during a run goes through these, so all result files look alike and their
// readers can rely on one layout.
//
// Each evaluation owns its file handle and its column list; apart from the
// program texts and the clock seam below, nothing here keeps state.
//
// Text is written as UTF-8 with "\n" line ends; a field width counts
// characters, not bytes.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::evaluation {

// Kind of value a column holds.
enum class ColumnType : int32_t {
  None = 0,
  Integer = 1,  // written as a signed 32-bit number
  Real = 2,     // written with the column's precision
  String = 3,
  DateTime = 4,  // only the evaluation database reads it
};

// Index of the run-number column "SimRunID" of database tables.
inline constexpr int32_t kSimRunIdColumnIndex = 999999;

// One column of a result file or database table. The vector order of a
// column list is the column order of the file; the owner builds the list once
// when its output starts, then sets the values in place for every row.
struct ColumnInfoT {
  int32_t index = -1;        // number the writer assigns, -1 after Reset
  int32_t secondIndex = -1;  // not read by the text output
  std::wstring name;         // as written in the column line and the legend
  // The column's name in a database table: the name as the code gives it,
  // untranslated, so that a user's queries keep working in every language.
  std::wstring databaseName;
  ColumnType type = ColumnType::None;
  int16_t precision = 0;  // decimals of a real value
  int16_t width = 0;      // minimum field width in characters
  uint32_t valueLong = 0;
  double valueDouble = 0.0;
  std::wstring valueString;
  int64_t valueDateTime = 0;

  // Both indexes -1, numbers 0, texts empty.
  void Reset();
  // Reset, then name, type, index and precision; the width becomes the
  // length of the name, so values line up under their names.
  // `columnName` is also the database name.
  void Init(const std::wstring& columnName, ColumnType columnType, int32_t columnIndex, int16_t columnPrecision);
  // The same with the translation of `columnName` as the name of the column
  // line and the legend; the database name stays `columnName`.
  void InitTranslated(const std::wstring& columnName, ColumnType columnType, int32_t columnIndex,
                      int16_t columnPrecision);
  // Store the value of an integer, real or string column. A column of another
  // type reports an internal error and stores the value all the same.
  void SetValueLong(uint32_t value);
  void SetValueDouble(double value);
  void SetValueString(const std::wstring& value);
};

using ColumnList = std::vector<ColumnInfoT>;

// The raw output of a run in progress: its file, its database table, or both.
struct RawOutput {
  bool toFile = false;
  bool toDatabase = false;
  std::FILE* file = nullptr;
  std::wstring fileName;
  std::wstring tableName;
  ColumnList columns;
  int32_t tableId = -1;  // -1 when no table
  uint32_t run = 0;
};

// Closes the output's file (when it has one) and forgets the output.
void CloseRawOutput(std::unique_ptr<RawOutput>& output);

// The greatest name length (characters) of the list; 0 for an empty list.
uint32_t GetMaxColumnNameLength(const ColumnList& columns);
// Appends blanks until `text` has at least `length` characters.
void PadWithBlanks(std::wstring& text, std::size_t length);

// The column line: every name right-aligned in its column's width followed
// by "; ", then the line end. `file` must be open.
void WriteColumnNamesLine(std::FILE* file, const ColumnList& columns);
// The value line of the current values: every value right-aligned in its
// width followed by the separator (';' or ',') and a blank, then the line
// end. A column of an unwritable type reports an internal error and is left
// out. `file` must be open.
void WriteColumnValuesLine(std::FILE* file, const ColumnList& columns, bool semicolon);

// Full name of the result file with `extension` (without dot) of run `run`:
// named after the global network's input file (without extension), in the
// evaluation output folder, "_%03d" with the run number.
std::wstring GetEvaluationFileName(const std::wstring& extension, uint32_t run);
// The same with name and extension taken from `path`.
std::wstring GetEvaluationFileNameFromPath(const std::wstring& path, uint32_t run);
// `filePath` moved into the evaluation output folder (relative to the working
// folder when given relative; `filePath`'s own folder when none is set) and
// renamed "<name>_<run, at least three digits>".
std::wstring BuildEvaluationFileName(const std::wstring& filePath, uint32_t run);

// Makes sure the evaluation output folder of the global network exists: an
// output folder that is set but missing is created (one level). When that
// fails, "Unable to create evaluation output directory %s." is logged at
// system priority with the full path and the run goes on (the result files
// that need the folder then fail to open). False only in that case.
bool CreateEvaluationOutputFolder();

// Opens the result file `fileName` for writing. The text goes to a temporary
// file beside it that CloseEvaluationFile puts in place, so an earlier file of
// that name stays whole until the new one is complete. When the file cannot
// be created the user is asked whether to go on without this evaluation: true
// with `file` null means go on, false means the run must not start. True with
// `file` set when the file is open.
bool OpenEvaluationFile(std::FILE*& file, const std::wstring& fileName, bool binary);
// Closes a file opened by OpenEvaluationFile under the same `fileName` and
// puts it in place; clears `file`. A write or rename failure is reported as
// an error message naming the file (the earlier file then stays). Does
// nothing when `file` is null.
void CloseEvaluationFile(std::FILE*& file, const std::wstring& fileName);

// While one lives, the start under way is abandoned before its run began
// (a file, a library or a check refused it) and is being cleaned up: every
// result file it opened is removed when its owner closes it instead of put
// in place, and OpenEvaluationFile opens none (true, `file` null, no
// message), so that an earlier file of the same name stays as it was.
class AbandonedStartScope {
 public:
  AbandonedStartScope();
  ~AbandonedStartScope();
  AbandonedStartScope(const AbandonedStartScope&) = delete;
  AbandonedStartScope& operator=(const AbandonedStartScope&) = delete;
};
// Whether an AbandonedStartScope lives: writers of what a run leaves at its
// end (summaries, reports) write nothing then.
bool IsStartAbandoned();

// Puts every result file still open in place as far as it is written:
// flushes what its owner wrote and renames its temporary file to its name,
// without closing it. For a process that is about to end while the run's
// thread cannot finish it (a library call that never returns): the files
// hold the rows of the steps before. Returns the files' names.
std::vector<std::wstring> PutOpenEvaluationFilesInPlace();

// The common header: empty line, title, empty line, input file, simulation
// comment, date and time, program name and version, empty line; the labels
// and values aligned, all translated. Does nothing when `file` is null.
void WriteEvaluationFileHeader(std::FILE* file, const std::wstring& title);

// The texts of the header's version line. The program sets them at start-up;
// until then they are empty.
struct ProgramVersionTexts {
  std::wstring programName;
  std::wstring versionLong;
  std::wstring build;
  std::wstring revision;
};
void SetProgramVersionTexts(const ProgramVersionTexts& texts);
// The version as the header's version line shows it: "<long>-<build> [<revision>]".
std::wstring GetProgramVersionText();

// Source of the header's date and time text; the default is the current
// local date and time "YYYY-MM-DD HH:MM:SS". Returns the source it replaces;
// an empty source restores the default. For tests that need a fixed header.
using DateTimeTextSource = std::function<std::wstring()>;
DateTimeTextSource SetDateTimeTextSource(DateTimeTextSource source);
// The header's date and time text now.
std::wstring GetDateTimeText();

// A calendar date as the simulation's start date gives it.
struct CalendarDate {
  uint32_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
};

// "<year>-<month>-<day> HH:MM:SS" (date unpadded) with the time of day of
// `secondOfDay` taken modulo one day; the date is not advanced.
std::wstring FormatDateTimeText(const CalendarDate& date, int64_t secondOfDay);
// The start date and time of `network`'s simulation; empty when it has no
// start date or the date is not of the form YYYY-MM-DD.
void GetSimulationStartText(const CNetwork& network, std::wstring& text);

}  // namespace zolvan::evaluation
