/*
 * Obtains a path file for the dynamic assignment by way of an external calculation. The outer
 * function checks the preconditions, clears leftover working files and backs up the cost and path
 * files, then passes the working file names to the inner one, which exports, calculates and
 * imports. The steps hand their results on through files on disk. An error return and an exception
 * end in the same flag, so the cleanup runs after both, and success also requires that the path
 * file exists.
 */
#include "exchange/assignment_start_solution.h"

#include "app/file_tasks.h"
#include "core/message.h"
#include "core/message_log.h"
#include "exchange/anm_import.h"
#include "exchange/mervo_com.h"
#include "exchange/mervo_export.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

namespace zolvan::exchange {
namespace {

constexpr double kMatrixFactor = 2.0;
// Routes (0x10) for the dynamic assignment (0x20), and 0x200, which the
// parser reads as "routes from the start solution".
constexpr uint32_t kStartSolutionOptions = 560;
constexpr const wchar_t* kBackupExtension = L".bak";

// The test is written as a negation so that NaN yields 0, as zero and negative times do. The upper
// bound is checked before the cast because converting a double outside the range of uint32_t is
// undefined. 3600.9 becomes 3600.
uint32_t wholeSeconds(double seconds) {
  if (!(seconds > 0.0)) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(seconds);
}

void removeFile(const std::wstring& name) { std::remove(ZUtils::WideToFileName(name).c_str()); }

}  // namespace

bool RunMervoAssignmentForDTA(const std::wstring& routesFile, const std::wstring& netFile,
                              const std::wstring& errorFile, CNetwork& network) {
  LogSystem(L"%s", Translator::GetTranslated(std::wstring(L"Export network...")));
  std::map<std::wstring, std::wstring> matrices;
  if (!ExportMervoNetworkForAssignment(network, netFile, matrices, kMatrixFactor)) return false;
  LogSystem(L"%s", Translator::GetTranslated(std::wstring(L"Calculate MERVO assignment...")));
  const CSimulation& simulation = network.GetSimulation();
  const uint32_t start = wholeSeconds(std::trunc(simulation.startTm));
  // The converter gets an end time, not a duration: a start of 600 s with a period of 3600 s gives
  // 600 and 4200.
  const uint32_t end = wholeSeconds(std::trunc(simulation.startTm + simulation.simPeriod));
  const std::wstring result = MervoCom::CalculateAssignment(netFile, errorFile, routesFile, matrices, start, end);
  if (!result.empty()) {
    LogError(L"%s", result);
    return false;
  }
  for (const auto& [code, file] : matrices) removeFile(file);
  LogSystem(L"%s", Translator::GetTranslated(std::wstring(L"Import routing...")));
  // An empty result text does not prove that routes were written, so the file itself is checked
  // before the import.
  if (!ZUtils::FileExists(routesFile)) {
    LogError(L"ANM routes file %s not found!", routesFile);
    return false;
  }
  // 560 is 0x200 + 0x20 + 0x10. Bit 0x01 is clear, so together with the initial type
  // ImportDynAssignRoutingInitial() holds and the present network is not replaced. Bit 0x40 is
  // clear too, so ImportShowWarnings() is true.
  AnmImportParameters parameters(ImportInitial, kStartSolutionOptions);
  parameters.anmFiles = {std::wstring(), routesFile};
  parameters.evaluationInterval = network.GetDynamicAssignment().evalInt;
  return RunAnmImport(parameters);
}

bool CalculateMervoAssignmentForDTA(CNetwork& network) {
  const std::string input = network.GetLastFileName();
  if (input.empty()) {
    LogWarning(L"Der Name der Inputdatei ist undefiniert. Bitte zuerst Datei/Sichern!");
    return false;
  }
  const int32_t interval = network.GetDynamicAssignment().evalInt;
  const int32_t period = network.GetSimulation().simPeriod;
  // The interval is tested for being positive first, since a remainder by 0 is undefined. 3600 s
  // with 900 s passes; 3600 % 1000 leaves 600 and is refused.
  if (interval <= 0 || period % interval != 0) {
    LogError(L"Simulation period %.0f is not an integer multiple of dyn. assignment evaluation interval %lu.",
             static_cast<double>(period), static_cast<unsigned long>(interval > 0 ? interval : 0));
    return false;
  }
  const std::wstring folder = ZUtils::FilePath(ZUtils::FileNameToWide(input)).GetFullPath(true);
  const std::wstring netFile = folder + L"TmpMervoAssignmentForDTA.net";
  const std::wstring routesFile = folder + L"TmpMervoAssignmentForDTA.anmRoutes";
  const std::wstring errorFile = folder + L"MervoAssignmentForDTA.error";
  // A routes file left by an earlier run would otherwise pass the existence check after the
  // calculation and be imported as if it were new.
  for (const std::wstring& file : {netFile, routesFile, errorFile}) removeFile(file);
  const CDynamicAssignment& assignment = network.GetDynamicAssignment();
  for (const ZUtils::CMetaFilename& name : {assignment.GetCostFileName(), assignment.GetPathFileName()}) {
    const std::wstring file = FileBesideNetwork(network, name.GetFilename());
    if (!file.empty() && ZUtils::FileExists(file)) app::MakeBackupFile(file, file + kBackupExtension);
  }
  bool succeeded = false;
  // Exceptions end here so that the working files are still removed and the abort flag is still
  // reset below; succeeded then keeps its false.
  try {
    succeeded = RunMervoAssignmentForDTA(routesFile, netFile, errorFile, network);
  } catch (...) {
    LogError(L"Internal error on calculate MERVO assignment: unknown exception occurred!");
  }
  removeFile(netFile);
  removeFile(routesFile);
  if (succeeded) removeFile(errorFile);
  bool made = false;
  if (succeeded) {
    std::wstring pathFile = FileBesideNetwork(network, network.GetDynamicAssignment().GetPathFileName().GetFilename());
    // An empty setting stands for the network file's name with ".weg".
    if (pathFile.empty()) {
      const ZUtils::FilePath net(ZUtils::FileNameToWide(input));
      pathFile = net.GetFullPath(true) + net.GetFileName() + L".weg";
    }
    made = !pathFile.empty() && ZUtils::FileExists(pathFile);
    if (made) {
      LogNote(L"Assignment calculation completed!");
    } else {
      LogError(L"ZOLVAN path file not generated!");
    }
  } else {
    LogError(L"Assignment calculation aborted!");
  }
  // A failure inside the export or the import leaves no run aborted.
  run::SetAbortFlag(run::kAbortNone);
  return made;
}

}  // namespace zolvan::exchange
