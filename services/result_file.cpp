#include "services/result_file.h"
#include "services/result_names.h"

#include "core/message.h"
#include "core/message_log.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/meta_filename.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace zolvan::evaluation {
namespace {

// Module names of the internal-error reports.
constexpr const char* kTypesModule = "EvaluationsTypes";
constexpr const char* kUtilsModule = "EvaluationsUtils";

// A result file is written under this suffix and renamed when complete.
constexpr const char* kTemporarySuffix = ".tmp";

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;
constexpr uint32_t kLastMonth = 12;
constexpr uint32_t kLastDayOfMonth = 31;
constexpr std::size_t kDateTimeTextMax = 64;  // characters

struct HeaderSources {
  std::mutex mutex;
  ProgramVersionTexts version;
  DateTimeTextSource dateTime;
};

HeaderSources& headerSources() {
  static HeaderSources sources;
  return sources;
}

std::wstring currentLocalDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t text[kDateTimeTextMax] = {};
  std::wcsftime(text, kDateTimeTextMax, L"%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void writeText(std::FILE* file, const std::wstring& text) {
  const std::string bytes = ZUtils::WideToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
}

// `text` in a field of at least |width| characters, right-aligned, or
// left-aligned for a negative width, as printf's "%*s" does.
std::wstring inField(const std::wstring& text, int width) {
  const std::size_t size = static_cast<std::size_t>(width < 0 ? -width : width);
  if (text.size() >= size) return text;
  const std::wstring blanks(size - text.size(), L' ');
  return width < 0 ? text + blanks : blanks + text;
}

// `text` in a field of at least |width| characters, as inField does.
void appendInField(std::string& line, std::string_view text, int width) {
  const std::size_t size = static_cast<std::size_t>(width < 0 ? -static_cast<int64_t>(width) : width);
  const std::size_t blanks = text.size() < size ? size - text.size() : 0;
  if (width >= 0) line.append(blanks, ' ');
  line += text;
  if (width < 0) line.append(blanks, ' ');
}

// What printf's "%*.*f" writes (to_chars writes the digits printf writes
// in the "C" locale); a negative precision is taken as printf takes it, as
// none given.
void appendFixed(std::string& line, double value, int width, int precision) {
  if (precision < 0) precision = 6;
  char digits[512];
  const std::to_chars_result made =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
  if (made.ec == std::errc()) {
    appendInField(line, std::string_view(digits, static_cast<std::size_t>(made.ptr - digits)), width);
    return;
  }
  // Longer than the buffer (a huge value with many decimals).
  const int size = std::snprintf(nullptr, 0, "%*.*f", width, precision, value);
  if (size <= 0) return;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%*.*f", width, precision, value);
  text.pop_back();
  line += text;
}

// What printf's "%*d" writes.
void appendInteger(std::string& line, int32_t value, int width) {
  char digits[16];
  const std::to_chars_result made = std::to_chars(digits, digits + sizeof digits, value);
  appendInField(line, std::string_view(digits, static_cast<std::size_t>(made.ptr - digits)), width);
}

void reportWrongType(const wchar_t* message, const char* signature) {
  ZUtils::PostAssertWithMessage(std::wstring(message), kTypesModule, __LINE__, signature);
}

std::string temporaryName(const std::wstring& fileName) { return ZUtils::WideToUtf8(fileName) + kTemporarySuffix; }

constexpr int kResultFileMode = 0666;  // as fopen creates files; the umask applies

// The stream of a result file: its bytes go straight to the descriptor, and
// the first write's failure keeps its reason ("No space left on device"),
// which a C stream forgets once it has dropped its buffer.
struct ResultStream {
  int fd = -1;
  int firstError = 0;
  bool abandoned = false;  // its run never started: never put in place
};

ssize_t writeResultStream(void* cookie, const char* data, std::size_t size) {
  auto& stream = *static_cast<ResultStream*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(stream.fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (stream.firstError == 0) stream.firstError = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  // Short of `size`: the stream marks itself failed.
  return static_cast<ssize_t>(done);
}

int seekResultStream(void* cookie, off64_t* offset, int whence) {
  const off64_t at = ::lseek64(static_cast<ResultStream*>(cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int closeResultStream(void* cookie) {
  auto& stream = *static_cast<ResultStream*>(cookie);
  const int result = ::close(stream.fd);
  if (result != 0 && stream.firstError == 0) stream.firstError = errno;
  stream.fd = -1;
  return result;
}

// The result files open now, each with its stream, for CloseEvaluationFile
// and PutOpenEvaluationFilesInPlace. The lock is never held while a file is
// written or a message is posted.
struct OpenFile {
  std::FILE* file = nullptr;
  std::wstring fileName;
  std::unique_ptr<ResultStream> stream;
};

struct OpenFiles {
  std::mutex mutex;
  std::vector<OpenFile> files;
};

OpenFiles& openFiles() {
  // Never destroyed: a process ending by exit() may still close files.
  static auto* files = new OpenFiles;
  return *files;
}

// Creates (or empties) `path` and gives it a stream that keeps its first
// failure; null with errno set when it cannot be created.
std::FILE* openResultStream(const std::string& path, const std::wstring& fileName) {
  auto stream = std::make_unique<ResultStream>();
  stream->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kResultFileMode);
  if (stream->fd < 0) return nullptr;
  const cookie_io_functions_t functions{nullptr, writeResultStream, seekResultStream, closeResultStream};
  std::FILE* file = ::fopencookie(stream.get(), "w", functions);
  if (!file) {
    const int reason = errno;
    ::close(stream->fd);
    errno = reason;
    return nullptr;
  }
  OpenFiles& open = openFiles();
  const std::lock_guard lock(open.mutex);
  open.files.push_back({file, fileName, std::move(stream)});
  return file;
}

// Set while an abandoned start is cleaned up; only the user-interface
// thread starts and ends runs.
bool& startAbandoned() {
  static bool abandoned = false;
  return abandoned;
}

// Forgets the open file `file`; its stream, null for a file not opened here.
std::unique_ptr<ResultStream> takeOpened(std::FILE* file) {
  OpenFiles& open = openFiles();
  const std::lock_guard lock(open.mutex);
  const auto it = std::find_if(open.files.begin(), open.files.end(), [file](const OpenFile& f) { return f.file == file; });
  if (it == open.files.end()) return nullptr;
  std::unique_ptr<ResultStream> stream = std::move(it->stream);
  open.files.erase(it);
  return stream;
}

// After a result file of this run failed: an older file of its name would
// stand among this run's files as if it were one of them.
void removeOlderFile(const std::wstring& fileName) {
  const std::string path = ZUtils::WideToUtf8(fileName);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  if (std::filesystem::remove(path, error))
    LogError(L"The older file \"%s\" of an earlier run was removed: no file of that name is this run's.", fileName);
  else
    LogError(L"The older file \"%s\" of an earlier run could not be removed (%s); it is not this run's.", fileName,
             ZUtils::Utf8ToWide(error.message()));
}

const CNetwork* globalNetwork() { return GetGlobalNetwork(); }

std::string& runResultNetworkFileName() {
  static std::string name;
  return name;
}

// <output folder, else `folder`>/<name>_<run>.<extension>
std::wstring buildEvaluationFileName(const std::wstring& folder, const std::wstring& name,
                                     const std::wstring& extension, uint32_t run) {
  std::wstring target;
  if (const CNetwork* network = globalNetwork()) {
    const ZUtils::CMetaFilename output(ZUtils::Utf8ToWide(network->GetEvaluation().GetOutputDirectory()));
    target = output.GetFullFilename();
  }
  if (target.empty()) target = folder;
  if (!target.empty() && target.back() != L'/') target += L'/';
  target += ZMessaging::Message2<std::wstring, uint32_t>(false, L"%s_%03d", name, run).Get();
  if (!extension.empty()) target += L"." + extension;
  return target;
}

std::wstring versionText(const ProgramVersionTexts& version) {
  return version.versionLong + L"-" + version.build + L" [" + version.revision + L"]";
}

}  // namespace

void ColumnInfoT::Reset() { *this = ColumnInfoT{}; }

void ColumnInfoT::Init(const std::wstring& columnName, ColumnType columnType, int32_t columnIndex,
                       int16_t columnPrecision) {
  Reset();
  name = columnName;
  databaseName = columnName;
  type = columnType;
  index = columnIndex;
  precision = columnPrecision;
  width = static_cast<int16_t>(std::min<std::size_t>(name.size(), INT16_MAX));
}

void ColumnInfoT::InitTranslated(const std::wstring& columnName, ColumnType columnType, int32_t columnIndex,
                                 int16_t columnPrecision) {
  Init(Translator::GetTranslated(columnName), columnType, columnIndex, columnPrecision);
  databaseName = columnName;
}

void ColumnInfoT::SetValueLong(uint32_t value) {
  if (type != ColumnType::Integer)
    reportWrongType(L"Internal error SetValueLong: wrong column type?", "void ColumnInfoT::SetValueLong(uint32_t)");
  valueLong = value;
}

void ColumnInfoT::SetValueDouble(double value) {
  if (type != ColumnType::Real)
    reportWrongType(L"Internal error SetValueDouble: wrong column type?", "void ColumnInfoT::SetValueDouble(double)");
  valueDouble = value;
}

void ColumnInfoT::SetValueString(const std::wstring& value) {
  if (type != ColumnType::String)
    reportWrongType(L"Internal error SetValueString: wrong column type?",
                    "void ColumnInfoT::SetValueString(const std::wstring&)");
  valueString = value;
}

uint32_t GetMaxColumnNameLength(const ColumnList& columns) {
  std::size_t longest = 0;
  for (const ColumnInfoT& column : columns) longest = std::max(longest, column.name.size());
  return static_cast<uint32_t>(longest);
}

void PadWithBlanks(std::wstring& text, std::size_t length) {
  if (text.size() < length) text.append(length - text.size(), L' ');
}

void WriteColumnNamesLine(std::FILE* file, const ColumnList& columns) {
  std::wstring line;
  for (const ColumnInfoT& column : columns) line += inField(column.name, column.width) + L"; ";
  line += L'\n';
  writeText(file, line);
}

void WriteColumnValuesLine(std::FILE* file, const ColumnList& columns, bool semicolon) {
  const char separator = semicolon ? ';' : ',';
  // The line is made in memory and written at once: a raw file takes many
  // lines a step, and formatting each value through the stream cost more
  // than the rest of writing it.
  std::string line;
  for (const ColumnInfoT& column : columns) {
    switch (column.type) {
      case ColumnType::Real:
        appendFixed(line, column.valueDouble, column.width, column.precision);
        break;
      case ColumnType::Integer:
        // Read as signed 32-bit: 4294967295 is written as -1 on every platform.
        appendInteger(line, static_cast<int32_t>(column.valueLong), column.width);
        break;
      case ColumnType::String:
        line += ZUtils::WideToUtf8(inField(column.valueString, column.width));
        break;
      default:
        ZUtils::PostAssertWithMessage(std::wstring(L"Internal error: unknown column type!"), kUtilsModule, __LINE__,
                                      "void WriteColumnValuesLine(FILE*, const ColumnList&, bool)");
        continue;
    }
    line += separator;
    line += ' ';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file);
}

std::string ResultNetworkFileName(const CNetwork& network) {
  const std::string& runName = runResultNetworkFileName();
  return runName.empty() ? network.GetLastFileName() : runName;
}

void SetRunResultNetworkFileName(const std::string& fileName) { runResultNetworkFileName() = fileName; }

std::wstring GetEvaluationFileName(const std::wstring& extension, uint32_t run) {
  const CNetwork* network = globalNetwork();
  const ZUtils::FilePath input(network ? ZUtils::Utf8ToWide(ResultNetworkFileName(*network)) : std::wstring());
  // Built from its parts: without an input file the name is empty, and a
  // path text ".fhz" would read as a name without extension.
  return buildEvaluationFileName(input.GetFullPath(false), input.GetFileName(), extension, run);
}

std::wstring GetEvaluationFileNameFromPath(const std::wstring& path, uint32_t run) {
  return BuildEvaluationFileName(path, run);
}

std::wstring BuildEvaluationFileName(const std::wstring& filePath, uint32_t run) {
  const ZUtils::FilePath source(filePath);
  return buildEvaluationFileName(source.GetFullPath(false), source.GetFileName(), source.GetExtension(), run);
}

bool CreateEvaluationOutputFolder() {
  const CNetwork* network = globalNetwork();
  if (!network) return true;
  const std::wstring folder =
      ZUtils::CMetaFilename(ZUtils::Utf8ToWide(network->GetEvaluation().GetOutputDirectory())).GetFullFilename();
  if (folder.empty()) return true;
  std::error_code error;
  const std::filesystem::path path(ZUtils::WideToUtf8(folder));
  if (std::filesystem::is_directory(path, error)) return true;
  if (std::filesystem::create_directories(path, error) && !error) return true;
  LogSystem(L"Unable to create evaluation output directory %s.", folder);
  return false;
}

bool OpenEvaluationFile(std::FILE*& file, const std::wstring& fileName, bool binary) {
  file = nullptr;
  // Nothing of a start that never ran replaces an earlier file.
  if (startAbandoned()) return true;
  std::error_code error;
  // A folder of that name would only make the final rename fail after the run.
  const bool usable = !fileName.empty() && !std::filesystem::is_directory(ZUtils::WideToUtf8(fileName), error);
  // Text and binary files are written alike here.
  static_cast<void>(binary);
  if (usable) file = openResultStream(temporaryName(fileName), fileName);
  if (file) return true;
  // Said whatever the answer: headless the question takes its default and
  // the file would go missing without a word.
  const std::wstring reason = ZUtils::Utf8ToWide(usable ? std::strerror(errno) : std::strerror(EISDIR));
  LogError(L"The result file \"%s\" cannot be opened (%s).", fileName, reason);
  const ZMessaging::Message1<std::wstring> question(
      true, L"Die Datei\n\"%s\"\nkonnte nicht geöffnet werden. Möchten Sie ohne diese Auswertung fortfahren?",
      fileName);
  // "No" is the default answer: a start that nobody is asked about (a script,
  // the headless program) is refused with the reason rather than run without
  // the results it was started for.
  return !ZMessaging::PostAsk2(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Question,
                               Translator::GetTranslated(L"No"), Translator::GetTranslated(L"Yes"), question);
}

void CloseEvaluationFile(std::FILE*& file, const std::wstring& fileName) {
  if (!file) return;
  const std::unique_ptr<ResultStream> stream = takeOpened(file);
  const bool streamFailed = std::ferror(file) != 0;
  const int closeFailure = std::fclose(file) != 0 ? errno : 0;
  file = nullptr;
  if (stream && stream->abandoned) {
    std::remove(temporaryName(fileName).c_str());
    return;
  }
  // The first failure's reason, for the user.
  int failure = stream && stream->firstError != 0 ? stream->firstError : streamFailed ? EIO : closeFailure;
  const std::string temporary = temporaryName(fileName);
  if (failure == 0) {
    if (std::rename(temporary.c_str(), ZUtils::WideToUtf8(fileName).c_str()) == 0) return;
    failure = errno;
  } else {
    // An incomplete file is of no use; a complete one that could not be put
    // in place stays under its temporary name.
    std::remove(temporary.c_str());
  }
  LogError(L"Die Datei \"%s\" konnte nicht geschrieben werden (%s).", fileName,
           ZUtils::Utf8ToWide(std::strerror(failure)));
  removeOlderFile(fileName);
}

AbandonedStartScope::AbandonedStartScope() {
  startAbandoned() = true;
  OpenFiles& open = openFiles();
  const std::lock_guard lock(open.mutex);
  for (OpenFile& entry : open.files)
    if (entry.stream) entry.stream->abandoned = true;
}

AbandonedStartScope::~AbandonedStartScope() { startAbandoned() = false; }

bool IsStartAbandoned() { return startAbandoned(); }

std::vector<std::wstring> PutOpenEvaluationFilesInPlace() {
  OpenFiles& open = openFiles();
  const std::lock_guard lock(open.mutex);
  std::vector<std::wstring> names;
  for (const OpenFile& entry : open.files) {
    // The stream's own lock orders this after a row being written.
    std::fflush(entry.file);
    if (std::rename(temporaryName(entry.fileName).c_str(), ZUtils::WideToUtf8(entry.fileName).c_str()) == 0)
      names.push_back(entry.fileName);
  }
  return names;
}

void WriteEvaluationFileHeader(std::FILE* file, const std::wstring& title) {
  if (!file) return;
  std::wstring labels[] = {Translator::GetTranslated(L"Datei:"), Translator::GetTranslated(L"Kennung:"),
                           Translator::GetTranslated(L"Datum:")};
  std::size_t labelWidth = 0;
  for (const std::wstring& label : labels) labelWidth = std::max(labelWidth, label.size());
  ++labelWidth;  // at least one blank after the longest label
  for (std::wstring& label : labels) PadWithBlanks(label, labelWidth);

  ProgramVersionTexts version;
  DateTimeTextSource dateTime;
  {
    HeaderSources& sources = headerSources();
    std::lock_guard lock(sources.mutex);
    version = sources.version;
    dateTime = sources.dateTime;
  }
  PadWithBlanks(version.programName, labelWidth);
  const CNetwork* network = globalNetwork();
  const std::wstring values[] = {
      network ? ZUtils::Utf8ToWide(ResultNetworkFileName(*network)) : std::wstring(),
      network ? ZUtils::Utf8ToWide(network->GetSimulation().comment) : std::wstring(),
      dateTime ? dateTime() : currentLocalDateTime(),
  };

  std::wstring header = L"\n" + Translator::GetTranslated(title) + L"\n\n";
  for (std::size_t i = 0; i < std::size(labels); ++i) header += labels[i] + L" " + values[i] + L"\n";
  header += version.programName + L" " + versionText(version) + L"\n\n";
  writeText(file, header);
}

std::wstring GetProgramVersionText() {
  HeaderSources& sources = headerSources();
  std::lock_guard lock(sources.mutex);
  return versionText(sources.version);
}

std::wstring GetDateTimeText() {
  DateTimeTextSource dateTime;
  {
    HeaderSources& sources = headerSources();
    std::lock_guard lock(sources.mutex);
    dateTime = sources.dateTime;
  }
  return dateTime ? dateTime() : currentLocalDateTime();
}

void SetProgramVersionTexts(const ProgramVersionTexts& texts) {
  HeaderSources& sources = headerSources();
  std::lock_guard lock(sources.mutex);
  sources.version = texts;
}

DateTimeTextSource SetDateTimeTextSource(DateTimeTextSource source) {
  HeaderSources& sources = headerSources();
  std::lock_guard lock(sources.mutex);
  std::swap(sources.dateTime, source);
  return source;
}

std::wstring FormatDateTimeText(const CalendarDate& date, int64_t secondOfDay) {
  int64_t s = secondOfDay % kSecondsPerDay;
  if (s < 0) s += kSecondsPerDay;
  wchar_t text[kDateTimeTextMax] = {};
  std::swprintf(text, kDateTimeTextMax, L"%u-%u-%u %02lld:%02lld:%02lld", date.year, date.month, date.day,
                static_cast<long long>(s / kSecondsPerHour),
                static_cast<long long>((s % kSecondsPerHour) / kSecondsPerMinute),
                static_cast<long long>(s % kSecondsPerMinute));
  return text;
}

void GetSimulationStartText(const CNetwork& network, std::wstring& text) {
  text.clear();
  const CSimulation& simulation = network.GetSimulation();
  CalendarDate date;
  char rest = 0;
  if (std::sscanf(simulation.startDate.c_str(), "%4u-%2u-%2u%c", &date.year, &date.month, &date.day, &rest) != 3)
    return;
  if (date.month < 1 || date.month > kLastMonth || date.day < 1 || date.day > kLastDayOfMonth) return;
  // Truncated toward zero; the whole days are dropped before the conversion
  // so that no start time can overflow it.
  const double seconds = std::fmod(std::trunc(simulation.startTm), static_cast<double>(kSecondsPerDay));
  if (!std::isfinite(seconds)) return;
  text = FormatDateTimeText(date, static_cast<int64_t>(seconds));
}

void CloseRawOutput(std::unique_ptr<RawOutput>& output) {
  if (!output) return;
  if (output->toFile && output->file) CloseEvaluationFile(output->file, output->fileName);
  output.reset();
}

}  // namespace zolvan::evaluation
