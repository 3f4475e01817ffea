/*
 * Runs an external MERVO converter to save a network version, import routes or calculate an
 * assignment. Each of the three operations gets its own converter from the factory, runs its steps
 * in order and stops at the first that fails; the result is the message for the user, empty on
 * success. If no converter can be created, the converter program is run to register itself and
 * creation is tried again. Factory, path, time limit and language are shared settings behind one
 * mutex; they are copied out and the lock is released before slow or foreign calls.
 */
#include "exchange/mervo_com.h"

#include "core/message.h"
#include "core/message_log.h"
#include "platform/os/settings_file.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace zolvan::exchange::MervoCom {
namespace {

constexpr double kDefaultRegistrationSeconds = 60.0;
constexpr auto kRegistrationPoll = std::chrono::milliseconds(10);
constexpr int32_t kLoadMode = 0;
constexpr int32_t kOperationTypeAssignment = 101;
constexpr int32_t kAssignmentVariant = 2;
// The text of a time-out as the converter words it; such an error gets no
// hint to look into the error file.
constexpr const wchar_t* kTimeOutText = L"time out";

// `lock` guards the other fields. It is not recursive, so no function that takes it may be called
// while it is held.
struct Settings {
  std::mutex lock;
  ConverterFactory factory;
  std::wstring path;
  double registrationSeconds = kDefaultRegistrationSeconds;
  std::wstring firstLanguage = L"ENG";
};

// Built on first use, so the setters work even when called during the static initialisation of
// other files.
Settings& settings() {
  static Settings s;
  return s;
}

std::wstring translated(const wchar_t* format) { return ZMessaging::Message0(true, format).Get(); }
std::wstring translated(const wchar_t* format, const std::wstring& value) {
  return ZMessaging::Message1<std::wstring>(true, format, value).Get();
}
std::wstring translated(const ConverterError& error, const wchar_t* format) {
  return translated(format, GetComErrorText(error));
}

// Gives a converter, or null with a failure code in `error`. The factory is copied and then called
// without the lock, so it may itself use the setters here.
std::unique_ptr<IMervoConverter> create(int32_t& error) {
  ConverterFactory factory;
  {
    std::lock_guard<std::mutex> lock(settings().lock);
    factory = settings().factory;
  }
  error = kErrorClassNotRegistered;
  if (!factory) return nullptr;
  auto converter = factory(error);
  // A factory may return null yet leave a code of 0 or above, which does not read as a failure; it
  // is replaced so that the log shows one.
  if (!converter && error >= 0) error = kErrorClassNotRegistered;
  return converter;
}

// "StartConverter"
std::wstring startConverter(std::unique_ptr<IMervoConverter>& converter) {
  try {
    int32_t error = 0;
    converter = create(error);
    if (converter) return {};
    LogSystem(L"Failed to start MERVO converter. Error code: %x", error);
    // There is no loop here: after one registration the second attempt is the last, so the user
    // waits for one time limit at most.
    if (!RegisterConverter()) {
      LogSystem(L"Failed to register MERVO converter.");
      return translated(L"Cannot start MERVO converter.");
    }
    converter = create(error);
    if (converter) return {};
    LogSystem(L"Failed to restart MERVO converter. Error code: %x", error);
    return translated(L"Cannot start MERVO converter.");
  } catch (const ConverterError& e) {
    return translated(e, L"Cannot start MERVO converter (%s).");
  } catch (...) {
    return translated(L"Cannot start MERVO converter (unknown error).");
  }
}

// "InitConverter": start, then language and error file, whose failures are
// logged and let the operation go on.
std::wstring initConverter(std::unique_ptr<IMervoConverter>& converter, const std::wstring& errorFile) {
  const std::wstring started = startConverter(converter);
  if (!started.empty()) return started;
  std::wstring firstLanguage;
  {
    std::lock_guard<std::mutex> lock(settings().lock);
    firstLanguage = settings().firstLanguage;
  }
  // Any code but DEU ends up as ENG; FRA, for example, is sent as ENG.
  const std::wstring language = firstLanguage == L"DEU" ? L"DEU" : L"ENG";
  try {
    converter->SetLanguage(language);
  } catch (const ConverterError& e) {
    LogSystem(L"Failed to set MERVO converter language to %s (%s).", language, GetComErrorText(e));
  } catch (...) {
    LogSystem(L"Failed to set MERVO converter language to %s (unknown error).", language);
  }
  // Only CalculateAssignment can name an error file; the other operations pass an empty name and
  // skip this.
  if (!errorFile.empty()) {
    try {
      converter->SetErrorFile(errorFile, 0);
    } catch (const ConverterError& e) {
      LogSystem(L"Failed to set MERVO converter error file (%s).", GetComErrorText(e));
    } catch (...) {
      LogSystem(L"Failed to set MERVO converter error file (unknown error).");
    }
  }
  return {};
}

// `flag` fills both last arguments of LoadNetwork: 1 when a version is saved or routes are
// imported, 0 for an assignment. A ConverterError becomes the message; other exceptions pass on to
// the caller.
std::wstring loadNetwork(IMervoConverter& converter, const std::wstring& netFile, int32_t flag) {
  try {
    converter.LoadNetwork(netFile, kLoadMode, flag, flag);
    converter.FetchNetwork();
  } catch (const ConverterError& e) {
    return translated(e, L"Load MERVO network failed (%s).");
  }
  return {};
}

// Numbers the matrices from 1 in the order of the map and ties each to its demand segment. Codes B
// and C become matrices 1 and 2, and `segments`, when given, ends as "B,C". It is appended to, so
// it should come in empty.
std::wstring setUpDemand(IMervoConverter& converter, const MervoDemandMatrixMap& matrices, std::wstring* segments) {
  try {
    int32_t number = 1;
    for (const auto& [code, file] : matrices) {
      converter.ReadMatrix(number, file, 0);
      converter.SetDemandMatrix(code, number);
      if (segments) {
        if (!segments->empty()) *segments += L",";
        *segments += code;
      }
      ++number;
    }
  } catch (const ConverterError& e) {
    return translated(e, L"Setting up MERVO demand data failed (%s).");
  }
  return {};
}

// Puts the version beside the network file under the same name, so net.anm gives net.ver. The
// parts are joined without a separator, so the folder text has to bring its own.
std::wstring saveVersion(IMervoConverter& converter, const std::wstring& netFile) {
  ZUtils::FilePath version(netFile);
  const std::wstring folder = version.GetFullPath(true);
  const std::wstring name = folder + version.GetFileName() + L".ver";
  try {
    converter.SaveVersion(name);
  } catch (const ConverterError& e) {
    return translated(e, L"Save MERVO version failed (%s).");
  }
  return {};
}

}  // namespace

std::wstring GetComErrorText(const ConverterError& error) {
  if (error.Description()) return *error.Description();
  return ZMessaging::Message1<int32_t>(false, L"Error code: %x", error.Code()).Get();
}

ConverterFactory SetConverterFactory(ConverterFactory factory) {
  std::lock_guard<std::mutex> lock(settings().lock);
  // After the swap the parameter holds the factory that was set before, which the caller can put
  // back later.
  std::swap(settings().factory, factory);
  return factory;
}

void SetConverterPath(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(settings().lock);
  settings().path = path;
}

// The first that is not empty counts: the path given to SetConverterPath, the user's settings, the
// program next to the executable. The lock covers just the first, so the settings file is read
// without it.
std::wstring GetConverterPath() {
  {
    std::lock_guard<std::mutex> lock(settings().lock);
    if (!settings().path.empty()) return settings().path;
  }
  // The user's settings name it under [MERVO], ConverterPath=...
  ZOs::SettingsFile file;
  if (file.Load())
    if (const std::optional<std::string> path = file.Get("MERVO", "ConverterPath"); path && !path->empty())
      return ZUtils::FileNameToWide(*path);
  return ZUtils::GetExecutableDirectory() + L"/mervo/mervo_converter";
}

void SetRegistrationTimeLimit(double seconds) {
  std::lock_guard<std::mutex> lock(settings().lock);
  // Zero, negative and NaN limits all fall back to 60 s, because the comparison is false for them.
  settings().registrationSeconds = seconds > 0.0 ? seconds : kDefaultRegistrationSeconds;
}

void SetFirstLanguageCode(const std::wstring& code) {
  std::lock_guard<std::mutex> lock(settings().lock);
  settings().firstLanguage = code;
}

// Runs the program with -reg and waits for it; true only when it exits with 0. The calling thread
// is blocked meanwhile, up to about the time limit.
bool RegisterConverter() {
  const std::wstring path = GetConverterPath();
  double limit = kDefaultRegistrationSeconds;
  {
    std::lock_guard<std::mutex> lock(settings().lock);
    limit = settings().registrationSeconds;
  }
  const std::string program = ZUtils::WideToFileName(path);
  std::string argument = "-reg";
  // argv merely points into `program` and `argument`, so both have to live until the spawn is
  // done.
  std::vector<char*> argv{const_cast<char*>(program.c_str()), argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that asks for input gets an end of file at once instead of waiting at the terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, hence strerror(spawned).
  if (spawned != 0) {
    LogSystem(L"Cannot run the MERVO converter \"%s\" (%s).", path, ZUtils::Utf8ToWide(std::strerror(spawned)));
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  int status = 0;
  for (;;) {
    // WNOHANG gives 0 while the child runs. The child is asked before the clock, so one that has
    // ended counts as ended even just past the limit.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      LogSystem(L"The MERVO converter registration could not be followed (%s).",
                ZUtils::Utf8ToWide(std::strerror(errno)));
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // A killed child remains a zombie until it is waited for; the loop repeats when a signal
      // interrupts the wait.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      LogSystem(L"The MERVO converter registration did not end within %.0f s and was stopped.", limit);
      return false;
    }
    std::this_thread::sleep_for(kRegistrationPoll);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status)) {
    LogSystem(L"The MERVO converter registration ended with exit code %d.", WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    LogSystem(L"The MERVO converter registration was ended by signal %d.", WTERMSIG(status));
  }
  return false;
}

std::wstring CreateMervoVersion(const std::wstring& netFileName, const MervoDemandMatrixMap& matrices) {
  std::unique_ptr<IMervoConverter> converter;
  std::wstring result = initConverter(converter, L"");
  if (!result.empty()) return result;
  // Each step runs only while the result is empty, so a failed load or matrix leads to no saved
  // version.
  result = loadNetwork(*converter, netFileName, 1);
  if (result.empty()) result = setUpDemand(*converter, matrices, nullptr);
  if (result.empty()) result = saveVersion(*converter, netFileName);
  return result;
}

std::wstring ImportRoutes(const std::wstring& netFileName, const MervoRouteImportList& routes) {
  std::unique_ptr<IMervoConverter> converter;
  std::wstring result = initConverter(converter, L"");
  if (!result.empty()) return result;
  result = loadNetwork(*converter, netFileName, 1);
  if (!result.empty()) return result;
  try {
    int32_t position = 1;
    for (const auto& [code, file] : routes) {
      // An entry without a file is skipped but keeps its position: with files for entries 1 and 3
      // alone, operations 1 and 3 are added.
      if (!file.empty()) {
        converter->AddOperation(position);
        converter->SetOperationAttribute(position, L"OperationType", Value(std::wstring(L"RouteImport")));
        converter->SetOperationAttribute(position, L"DSegSet", Value(code));
        converter->SetOperationAttribute(position, L"Filename", Value(file));
      }
      ++position;
    }
  } catch (const ConverterError& e) {
    return translated(e, L"Setting up MERVO operations failed (%s).");
  }
  try {
    converter->ExecuteProcedures();
  } catch (const ConverterError& e) {
    return translated(e, L"Execute MERVO routes import failed (%s).");
  } catch (...) {
    return translated(L"Execute MERVO routes import failed (unknown error).");
  }
  // Reached only when the procedures ran without an exception, so a failed import saves no
  // version.
  return saveVersion(*converter, netFileName);
}

std::wstring CalculateAssignment(const std::wstring& netFileName, const std::wstring& errorFileName,
                                 const std::wstring& anmRoutesFileName, const MervoDemandMatrixMap& matrices,
                                 uint32_t startTime, uint32_t endTime) {
  std::unique_ptr<IMervoConverter> converter;
  std::wstring result = initConverter(converter, errorFileName);
  if (!result.empty()) return result;
  LogSystem(L"[MERVO Converter] Load network.");
  result = loadNetwork(*converter, netFileName, 0);
  if (!result.empty()) return result;
  LogSystem(L"[MERVO Converter] Set up demand data.");
  // Filled by setUpDemand, so that the assignment names the same segments that received a matrix.
  std::wstring segments;
  result = setUpDemand(*converter, matrices, &segments);
  if (!result.empty()) return result;
  LogSystem(L"[MERVO Converter] Set up assignment.");
  try {
    converter->AddOperation(1);
    converter->SetOperationAttribute(1, L"OperationType", Value(kOperationTypeAssignment));
    converter->SetAssignmentParameter(1, L"DSegSet", Value(segments));
    converter->SetAssignmentParameter(1, L"PrTAssignmentVariant", Value(kAssignmentVariant));
  } catch (const ConverterError& e) {
    return translated(e, L"Setting up MERVO operations failed (%s).");
  }
  LogSystem(L"[MERVO Converter] Calculate assignment.");
  try {
    converter->ExecuteProcedures();
  } catch (const ConverterError& e) {
    const std::wstring text = GetComErrorText(e);
    std::wstring message = translated(L"Execute MERVO assignment failed (%s).", text);
    // The search is case-sensitive. A text holding "time out", or a call without an error file,
    // gets no second line.
    if (text.find(kTimeOutText) == std::wstring::npos && !errorFileName.empty())
      message += L"\n" + translated(L"For details please s. file %s.",
                                    ZUtils::FilePath(errorFileName).GetFileNameWithExtension());
    return message;
  } catch (...) {
    return translated(L"Execute MERVO assignment failed (unknown error).");
  }
  LogSystem(L"[MERVO Converter] Export ANM routes.");
  try {
    // Network and matrices are switched off, so the export is asked for the routes alone, between
    // startTime and endTime. The parameters have to be set before ExportAnm uses them.
    converter->SetAnmExportParameter(L"EXPORTNET", Value(false));
    converter->SetAnmExportParameter(L"EXPORTMATRICES", Value(false));
    converter->SetAnmExportParameter(L"EXPORTROUTES", Value(true));
    converter->SetAnmExportParameter(L"ROUTESFILENAME", Value(anmRoutesFileName));
    converter->SetAnmExportParameter(L"STARTTIME", Value(startTime));
    converter->SetAnmExportParameter(L"ENDTIME", Value(endTime));
    converter->ExportAnm();
  } catch (const ConverterError& e) {
    return translated(e, L"MERVO ANM export failed (%s).");
  } catch (...) {
    return translated(L"MERVO ANM export failed (unknown error).");
  }
  return {};
}

}  // namespace zolvan::exchange::MervoCom
