/*
 * Keeps the handle and path of the waiting-time protocol in two file-wide variables that the
 * getters hand out. Opening first closes whatever an earlier run left, then checks the evaluation
 * setting, and writes header and titles only once a file is there. Closing resets both variables,
 * so it can be called with nothing open.
 */
#include "evaluation/pt_waiting_times.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "services/result_file.h"

namespace zolvan::evaluation {
namespace {

constexpr wchar_t kExtension[] = L"ovw";
constexpr wchar_t kTitle[] = L"\u00d6V-Wartezeiten-Protokoll";

struct ColumnTitle {
  const char* title;
  const char* format;
};
constexpr ColumnTitle kColumns[] = {
    {"Zeit", "%5s;"}, {"FzNr", "%5s;"}, {"Linie", "%5s;"}, {"Strecke", "%7s;"}, {"Bei", "%7s;"}, {"Dauer", "%5s;"},
};

std::FILE* gFile = nullptr;
std::wstring gFileName;

}  // namespace

bool OpenPTWaitingTimesFile(const CNetwork& network, uint32_t run) {
  // A protocol left open by an earlier run is closed, not leaked.
  ClosePTWaitingTimesFile(network);
  if (!network.GetEvaluation().GetPTWaitingTimesWriteFile()) return true;
  gFileName = GetEvaluationFileName(kExtension, run);
  if (!OpenEvaluationFile(gFile, gFileName, false)) {
    gFileName.clear();
    return false;
  }
  // Success with a null handle means the run goes on without the protocol, so the path is emptied
  // to match.
  if (!gFile) {
    gFileName.clear();
    return true;
  }
  WriteEvaluationFileHeader(gFile, Translator::GetTranslated(std::wstring(kTitle)));
  for (const ColumnTitle& column : kColumns)
    std::fprintf(gFile, column.format, Translator::GetTranslated(std::string(column.title)).c_str());
  std::fputs("\n", gFile);
  return true;
}

void ClosePTWaitingTimesFile(const CNetwork&) {
  // The closing call needs the path, so it is cleared only afterwards.
  CloseEvaluationFile(gFile, gFileName);
  gFile = nullptr;
  gFileName.clear();
}

std::FILE* GetPTWaitingTimesFile() { return gFile; }
const std::wstring& GetPTWaitingTimesFileName() { return gFileName; }

}  // namespace zolvan::evaluation
