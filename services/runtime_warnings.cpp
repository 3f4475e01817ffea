#include "services/runtime_warnings.h"

#include "core/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/zutils/text_conversion.h"
#include "services/gui_settings.h"

#include <oneapi/tbb/spin_mutex.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace zolvan::app {
namespace {

using ZMessaging::MessagePriority;

constexpr const wchar_t* kDefaultWarningsName = L"zolvan";
constexpr const wchar_t* kWarningsExtension = L".err";
constexpr const wchar_t* kWarningsOffer =
    L"Während des Simulations-/Testlaufs wurden Laufzeitwarnungen in die Datei %s geschrieben!";
// The program that shows a text file; started with the file name as its own
// argument, never through a shell.
constexpr const char* kFileViewer = "xdg-open";

struct WarningsFile {
  std::wstring name;
  std::FILE* file = nullptr;
  bool open = false;
  bool failed = false;  // could not be opened; said once, not tried again
  // The next opening appends: a later run of a multi-run, or a warning after
  // the run's end, keeps what the run wrote.
  bool append = false;
  std::string linePrefix;  // "Run <n>: " in a multi-run, else empty
  // Serialises the writers, which may be parallel tasks of the time step.
  tbb::spin_mutex lock;
};

WarningsFile& warnings() {
  static WarningsFile w;
  return w;
}

void post(MessagePriority priority, const std::wstring& text) {
  const ZMessaging::Message message(false, text);
  ZMessaging::MessageBus::Instance().Log(priority, message);
}

void showFile(const std::wstring& name) {
  const std::string path = ZUtils::WideToUtf8(name);
  char* argv[] = {const_cast<char*>(kFileViewer), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, kFileViewer, nullptr, nullptr, argv, environ) == 0) {
    // The program does not wait for the viewer; a detached thread reaps it
    // when it ends, so no zombie stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
}

struct QuestionPolicy {
  std::mutex mutex;
  WarningsQuestionSuppressedQuery query;
};

QuestionPolicy& questionPolicy() {
  static QuestionPolicy policy;
  return policy;
}

bool isWarningsQuestionSuppressed() {
  WarningsQuestionSuppressedQuery query;
  {
    std::lock_guard<std::mutex> lock(questionPolicy().mutex);
    query = questionPolicy().query;
  }
  return query ? query() : !GuiSettings::IsUserInteractionAllowed();
}

// How often each assertion (by its place) was reported since the run began:
// the first report is written and posted, the repeats only counted, so that
// an assertion hit at every step of every vehicle cannot flood standard error
// and the warnings file in place of the run's real errors.
struct RepeatedAssertions {
  std::mutex mutex;
  std::map<std::string, uint64_t> counts;
};

RepeatedAssertions& repeatedAssertions() {
  static RepeatedAssertions r;
  return r;
}

// Writes and posts one line per assertion that was repeated, with the count,
// and forgets the counts.
void reportRepeatedAssertions() {
  std::map<std::string, uint64_t> counts;
  {
    RepeatedAssertions& r = repeatedAssertions();
    std::lock_guard<std::mutex> lock(r.mutex);
    counts.swap(r.counts);
  }
  for (const auto& [place, count] : counts) {
    if (count < 2) continue;
    const ZMessaging::Message2<std::wstring, unsigned long> message(
        true, L"%s: reported %lu times in all; the repeats were counted, not written.", ZUtils::Utf8ToWide(place),
        static_cast<unsigned long>(count));
    WriteRuntimeWarning(message.Get());
    ZMessaging::MessageBus::Instance().Log(MessagePriority::Error, message);
  }
}

}  // namespace

WarningsQuestionSuppressedQuery SetWarningsQuestionSuppressedQuery(WarningsQuestionSuppressedQuery query) {
  std::lock_guard<std::mutex> lock(questionPolicy().mutex);
  return std::exchange(questionPolicy().query, std::move(query));
}

void ReportAssertionText(const std::wstring& text) { ReportAssertion(ZUtils::WideToUtf8(text), text); }

void ReportAssertion(const std::string& place, const std::wstring& text) {
  {
    RepeatedAssertions& r = repeatedAssertions();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (++r.counts[place] > 1) return;
  }
  WriteRuntimeWarning(text);
  post(MessagePriority::Error, text);
}

void SetRuntimeWarningsFileName(const std::wstring& prefix) {
  CloseRuntimeWarningsFile();
  warnings().name = (prefix.empty() ? std::wstring(kDefaultWarningsName) : prefix) + kWarningsExtension;
  warnings().failed = false;
  // The lines of earlier runs stay until a start discards those runs.
  warnings().append = true;
}

void BeginRuntimeWarningsRun(uint32_t runNumber, bool firstOfStart) {
  WarningsFile& w = warnings();
  CloseRuntimeWarningsFile();
  {
    RepeatedAssertions& r = repeatedAssertions();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.counts.clear();
  }
  tbb::spin_mutex::scoped_lock guard(w.lock);
  w.append = !firstOfStart;
  w.failed = false;
  w.linePrefix = runNumber > 0 ? "Run " + std::to_string(runNumber) + ": " : std::string();
}

std::wstring GetRuntimeWarningsFileName() { return warnings().name; }

int WriteRuntimeWarningText(const wchar_t* text) {
  WarningsFile& w = warnings();
  std::wstring failure;
  {
    tbb::spin_mutex::scoped_lock guard(w.lock);
    if (w.name.empty() || w.failed) {
      return 0;
    }
    if (!w.open) {
      w.file = std::fopen(ZUtils::WideToUtf8(w.name).c_str(), w.append ? "a" : "w");
      if (w.file == nullptr) {
        w.failed = true;
        failure = ZUtils::Utf8ToWide(std::strerror(errno));
      } else {
        w.open = true;
        w.append = true;
      }
    }
    if (w.open) {
      const std::string line = w.linePrefix + ZUtils::WideToUtf8(text != nullptr ? text : L"") + "\n";
      std::fputs(line.c_str(), w.file);
    }
  }
  // Said once, outside the lock.
  if (!failure.empty())
    post(MessagePriority::Error,
         L"The warnings file \"" + w.name + L"\" cannot be opened (" + failure + L"); the run's warnings are not written.");
  return 0;
}

int WriteRuntimeWarning(const std::wstring& text) { return WriteRuntimeWarningText(text.c_str()); }

int FlushRuntimeWarningsFile() {
  WarningsFile& w = warnings();
  if (!w.open) {
    return 0;
  }
  std::fflush(w.file);
  return 1;
}

bool IsRuntimeWarningsFileOpen() { return warnings().open; }

void CloseRuntimeWarningsFile() {
  reportRepeatedAssertions();
  WarningsFile& w = warnings();
  if (!w.open) {
    return;
  }
  w.open = false;
  std::fclose(w.file);
  w.file = nullptr;
  const ZMessaging::Message1<std::wstring> offer(true, kWarningsOffer, w.name);
  if (!isWarningsQuestionSuppressed()) {
    const bool ok = ZMessaging::PostAsk2(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Warning,
                                         L"&OK", L"&Show...", offer);
    if (!ok) {
      showFile(w.name);
    }
  }
  ZMessaging::MessageBus::Instance().Log(MessagePriority::System, offer);
}

void ReportRuntimeError(const std::wstring& text) {
  post(MessagePriority::Critical, Translator::GetTranslated(L"Runtime error:") + L"\n" + Translator::GetTranslated(text));
}

int ReportOutOfMemory() {
  ReportRuntimeError(L"Vorhandener Speicher reicht nicht aus!");
  return 0;
}

int ReportUnexpectedEndOfFile() {
  ReportRuntimeError(L"Unerwartetes Dateiende!");
  return 0;
}

void ReportGeneralError(const std::string& sender, const std::string& reason) {
  const ZMessaging::Message2<std::wstring, std::wstring> message(
      true, L"Allgemeiner Fehler!\nAbsender: %s\nGrund:    %s\n", ZUtils::Utf8ToWide(sender), ZUtils::Utf8ToWide(reason));
  ZMessaging::MessageBus::Instance().Log(MessagePriority::Critical, message);
}

void ReportInternalError(const std::string& sender, const std::string& reason) {
  const ZMessaging::Message2<std::wstring, std::wstring> message(
      true, L"Interner Fehler!\nAbsender: %s\nGrund:    %s\n", ZUtils::Utf8ToWide(sender), ZUtils::Utf8ToWide(reason));
  ZMessaging::MessageBus::Instance().Log(MessagePriority::Critical, message);
}

void ReportMissingDllFunction(const std::string& function, const std::wstring& library) {
  const ZMessaging::Message2<std::wstring, std::wstring> message(
      true, L"Die Funktion %s wurde in der dynamischen Bibliothek %s nicht gefunden.", ZUtils::Utf8ToWide(function),
      library);
  // The text is already translated; ReportRuntimeError must not look it up again.
  post(MessagePriority::Critical, Translator::GetTranslated(L"Runtime error:") + L"\n" + message.Get());
}

void ReportExceptionText(const std::wstring& text) { post(MessagePriority::Exception, Translator::GetTranslated(text)); }

}  // namespace zolvan::app
