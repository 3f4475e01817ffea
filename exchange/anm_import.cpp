/*
 * Runs an ANM import into the global network and keeps the file names and units that go with it.
 * SetAnmImportFilenames derives the file names and calls RunAnmImport, which checks the request,
 * may put a new network in place of the open one, and runs AnmImportNetworkTask. The task gets a
 * parser from the registered factory and works inside one transaction, committed on success and
 * rolled back on failure or cancellation. RunAnmImport then reads the task's outcome, puts the
 * former network back where needed, or writes the result to the input file.
 */
#include "exchange/anm_import.h"

#include "services/gui_settings.h"
#include "core/message.h"
#include "core/message_log.h"
#include "assignment/parking_lot_paths.h"
#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/anm_defaults.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/sim_data_handler.h"

#include <exception>
#include <mutex>

namespace zolvan::exchange {
namespace {

// What the import task does to the network, as the task runner knows it.
constexpr uint32_t kAnmTaskKind = 3;
// Run returns this for every outcome; callers learn the result from Succeeded, IsCanceled and
// HasWarnings.
constexpr int kTaskDone = 0;
// The six unit settings in the order the import keeps them.
constexpr const char* kUnitAttributes[] = {kNetParaUnitAccelerationAttr,    kNetParaUnitSpeedSmallAttr,
                                           kNetParaUnitSpeedAttr,           kNetParaUnitLengthVeryShortAttr,
                                           kNetParaUnitLengthShortAttr,     kNetParaUnitLengthLongAttr};

std::mutex& factoryLock() {
  static std::mutex lock;
  return lock;
}
// Hold factoryLock for each access. The function-local static is built on first use, so a factory
// can already be registered during static initialisation.
AnmParserFactory& factory() {
  static AnmParserFactory f;
  return f;
}

// Without a parser library: every import says why it cannot read the files.
class NoAnmParser : public IAnmParser {
 public:
  bool ImportNetworkInitial(const AnmImportParameters&) override { return refuse(); }
  bool ImportNetworkAdaptive(const AnmImportParameters&) override { return refuse(); }
  bool ImportInitialDTARouting(const AnmImportParameters&, const ZoneNodePairs&, const ZoneNodePairs&,
                               uint32_t) override {
    return refuse();
  }
  bool MessagesReceived() const override { return false; }

 private:
  // The false result makes Run roll back and RunAnmImport put back a network it had replaced.
  static bool refuse() {
    LogError(L"[ANM] Reading ANM files needs the ANM parser library, which this program does not have.");
    return false;
  }
};

// Never returns null: without a factory, or when the factory yields no parser, the refusing one is
// used, so Run need not check.
std::unique_ptr<IAnmParser> makeParser(CNetwork& network, AsyncTask& task) {
  AnmParserFactory f;
  {
    // Only the copy is made under the lock. The factory is called after its release, because the
    // mutex is not recursive and a factory that called SetAnmParserFactory would otherwise
    // deadlock.
    std::lock_guard<std::mutex> lock(factoryLock());
    f = factory();
  }
  if (f)
    if (auto parser = f(network, task)) return parser;
  return std::make_unique<NoAnmParser>();
}

// Replaces the extension and keeps folder and base name: C:\nets\city.inpx with "panm" gives
// C:\nets\city.panm.
std::wstring withExtension(const std::wstring& file, const std::wstring& extension) {
  const ZUtils::FilePath path(file);
  return path.GetFullPath(true) + path.GetFileName() + L"." + extension;
}

// An empty name means "no file" and has to stay empty, since SetAnmImportFilenames tests for it.
std::wstring fullName(const std::wstring& file) {
  return file.empty() ? file : ZUtils::FilePath(file).GetFullFileName();
}

// The order must match kUnitAttributes, because Restore compares member i but writes attribute i;
// index 3, for example, is the very short length in both. i must stay below 6.
int32_t* unitMember(CNetPara& p, std::size_t i) {
  UnitType* units[] = {&p.unitAccel,           &p.unitSpeedSmall,  &p.unitSpeed,
                       &p.unitLengthVeryShort, &p.unitLengthShort, &p.unitLength};
  return reinterpret_cast<int32_t*>(units[i]);
}

}  // namespace

// kAnmImportAlwaysSet is in the result even when all arguments are false. With only routes true,
// the result is kAnmImportAlwaysSet | kAnmImportRoutes.
uint32_t GetAnmImportOptions(bool networkData, bool routes, bool forceRouting, bool forDynAssign,
                             bool completeBrokenRoutes, bool unattended) {
  uint32_t options = kAnmImportAlwaysSet | (networkData ? kAnmImportNetData : 0u);
  if (routes) options |= kAnmImportRoutes;
  if (forceRouting) options |= kAnmImportForceRouting;
  if (forDynAssign) options |= kAnmImportForDynAssign;
  if (unattended) options |= kAnmImportUnattended;
  if (completeBrokenRoutes) options |= kAnmImportCompleteBrokenRoutes;
  return options;
}

// The swap hands back the former factory, so a caller can register it again later. Passing an
// empty factory brings back the refusing parser.
AnmParserFactory SetAnmParserFactory(AnmParserFactory f) {
  std::lock_guard<std::mutex> lock(factoryLock());
  std::swap(factory(), f);
  return f;
}

void AnmSavedUnits::Capture(const CNetwork& network) {
  CNetPara& p = network.GetNetPara();
  for (std::size_t i = 0; i < units_.size(); ++i) units_[i] = *unitMember(p, i);
}

void AnmSavedUnits::Restore(CNetwork& network) const {
  CNetPara& p = network.GetNetPara();
  bool differs = false;
  // Looks for a difference first, so that equal units open no transaction.
  for (std::size_t i = 0; i < units_.size(); ++i) differs = differs || *unitMember(p, i) != units_[i];
  if (!differs) return;
  CScopedTransaction restore(network.GetCommandProcessor(), "ANM restore units");
  // Captured 0 is written as metric, any other value as imperial. If the captured values are
  // 0,0,1,0,0,0 and the new network has all 0, only the speed unit is set, to imperial.
  for (std::size_t i = 0; i < units_.size(); ++i)
    if (*unitMember(p, i) != units_[i])
      network.SetAttValue(p, kUnitAttributes[i], units_[i] == 0 ? "metric" : "imperial");
  restore.Commit();
}

// Records the names without their folder; SetAnmPanmOriginalFilenames later joins them to the
// folder of the current input file. An adaptive import of only one kind of data keeps the recorded
// name of the other: with routes alone, panmFile stays as it is.
bool UpdateAnmDefaultsFilenames(CNetwork& network, const AnmImportParameters& parameters) {
  CANMDefaults& defaults = network.GetANMDefaults();
  const bool adaptive = parameters.IsAdaptive();
  const bool keepNetwork = adaptive && !parameters.ImportNetData() && parameters.ImportRoutes();
  const bool keepRoutes = adaptive && parameters.ImportNetData() && !parameters.ImportRoutes();
  const std::string network_ = keepNetwork ? defaults.panmFile
                                           : ZUtils::WideToUtf8(ZUtils::FilePath(parameters.panmFiles[0]).GetFileNameWithExtension());
  // Stays empty when no routes file is named or the named one does not exist, which clears an
  // older recorded name.
  std::string routes;
  if (keepRoutes) {
    routes = defaults.panmRoutesFile;
  } else if (!parameters.panmFiles[1].empty() && ZUtils::FileExists(parameters.panmFiles[1])) {
    routes = ZUtils::WideToUtf8(ZUtils::FilePath(parameters.panmFiles[1]).GetFileNameWithExtension());
  }
  try {
    if (network_ != defaults.panmFile &&
        !network.SetAttValue(defaults, kANMDefaultsPANMFilenameAttr, std::string_view(network_)))
      return false;
    if (routes != defaults.panmRoutesFile &&
        !network.SetAttValue(defaults, kANMDefaultsPANMRoutesFilenameAttr, std::string_view(routes)))
      return false;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

AnmImportNetworkTask::AnmImportNetworkTask(const AnmImportParameters& parameters, CNetwork& network)
    : AsyncTask(kAnmTaskKind), parameters_(parameters), network_(network) {}

int AnmImportNetworkTask::Run() {
  LogSystem(parameters_.IsAdaptive() ? L"[ANM] Import started (adaptive)." : L"[ANM] Import started (initial).");
  std::unique_ptr<IAnmParser> parser = makeParser(network_, *this);
  CScopedTransaction family(network_.GetCommandProcessor(), "ANM Import");
  try {
    // Adaptive is tested first because an adaptive import may carry network data too and must not
    // reach the initial import.
    if (parameters_.IsAdaptive()) {
      success_ = parser->ImportNetworkAdaptive(parameters_);
    } else if (parameters_.ImportNetData()) {
      success_ = parser->ImportNetworkInitial(parameters_);
    } else if (parameters_.ImportDynAssignRoutingInitial()) {
      const uint32_t setCount = CountMervoVehicleTypeSets(network_);
      ZoneNodePairs origins;
      ZoneNodePairs destinations;
      CProgress progress;
      ZMessaging::MessageContext context;
      assignment::PathSets sets;
      // The connector nodes come from the node graph that RunAnmImport initialised before starting
      // the task. If the parking lots cannot be set up, both pair lists stay empty and the parser
      // is still called.
      if (assignment::DynAssign_InitParkingLots(network_, sets, progress, context))
        demand::GetAllZoneConnectorNodes(network_, sets, NodeGraph::ForNetwork(network_), origins, destinations);
      success_ = parser->ImportInitialDTARouting(parameters_, origins, destinations, setCount);
    }
  } catch (const std::exception& e) {
    LogError(L"[ANM] %s", ZUtils::Utf8ToWide(e.what()));
    success_ = false;
  }
  // A parser may report success although the task was canceled; that is rolled back too. success_
  // then remains true, which is why RunAnmImport asks IsCanceled before Succeeded.
  if (success_ && !IsCanceled()) {
    // The names are recorded before the commit, so they belong to the same transaction as the
    // imported data. Without an input file name nothing is recorded, and RunAnmImport writes no
    // file either.
    if (!ZUtils::FilePath(parameters_.inputFiles[0]).GetFileName().empty() &&
        !UpdateAnmDefaultsFilenames(network_, parameters_))
      LogError(L"Adaptive import into this network is not possible.");
    family.Commit();
  } else {
    family.Rollback();
  }
  warnings_ = parser->MessagesReceived();
  LogSystem(L"[ANM] Import end.");
  return kTaskDone;
}

// Returns true only for a task that succeeded and was not canceled; failing to write the input
// file afterwards gives a warning but still counts as success.
bool RunAnmImport(AnmImportParameters& parameters) {
  if (!parameters.ImportNetData() && !parameters.ImportRoutes()) return false;
  CNetwork* network = GetGlobalNetwork();
  // Has to come before the creation of an empty network below, which would hide that there is
  // nothing to adapt.
  if (parameters.IsAdaptive() && (!network || !network->GetANMDefaults().IsANMImportedNetwork())) {
    LogError(L"Adaptive ANM Import not possible, no ANM data available.");
    return false;
  }
  if (!network) {
    SetGlobalNetwork(std::make_unique<CNetwork>());
    network = GetGlobalNetwork();
  }
  // These imports build on the nodes and edges of the open network. The check precedes any
  // replacement, so returning here needs no restore.
  if (parameters.IsAdaptive() || parameters.ImportDynAssignRoutingInitial()) {
    CProgress progress;
    if (!NodeGraph::InitializeDTANodeEdges(*network, &progress, false) ||
        !NodeGraph::GetGraphIsValid(*network, EdgeTypeDynamicAssignment))
      return false;
  }
  // An initial import of network data starts from a new network with the
  // units of the one open before.
  std::unique_ptr<CNetwork> previous;
  if (!parameters.IsAdaptive() && parameters.ImportNetData()) {
    AnmSavedUnits units;
    // The units must be read before the swap, while network still points to the old network.
    // Afterwards previous owns that one, and the pointer has to be fetched again.
    units.Capture(*network);
    previous = SetGlobalNetwork(std::make_unique<CNetwork>());
    network = GetGlobalNetwork();
    units.Restore(*network);
  }
  AnmImportNetworkTask task(parameters, *network);
  RunAsyncTask(task, Translator::GetTranslated(std::wstring(L"ANM Import")));
  const bool showMessages = !parameters.SuppressCompletionMessage();
  // An import that did not complete leaves the network that was open, with
  // its file name: an empty network in its place would be saved over the
  // user's file by the next save.
  auto restorePrevious = [&previous] {
    if (previous) SetGlobalNetwork(std::move(previous));
  };
  if (task.IsCanceled()) {
    // If interaction is not allowed or messages are suppressed, keep is false without a question
    // and the former network returns.
    const bool keep = GuiSettings::IsUserInteractionAllowed() && showMessages &&
                      ZMessaging::PostAsk2(ZMessaging::Buttons::YesNo,
                                           ZMessaging::Message0(true, L"ANM network import was canceled. Do you want to "
                                                                      L"use the partial imported network?"));
    // Without a network replaced, the transaction took back what the import made.
    if (!keep) restorePrevious();
    return false;
  }
  if (!task.Succeeded()) {
    // The transaction took back what the import made.
    restorePrevious();
    if (!showMessages) return false;
    LogError(L"ANM import failed! No data is imported. For further information open the log file.");
    return false;
  }
  const ZUtils::FilePath input(parameters.inputFiles[0]);
  if (!input.GetFileName().empty()) {
    try {
      // SetUnchanged follows Write inside the try block, so a write that throws does not mark the
      // network as unchanged.
      network->Write(ZUtils::WideToFileName(input.GetFullFileName()));
      network->SetUnchanged();
    } catch (const std::exception&) {
      LogWarning(L"Writing of the input file failed. Importing data adaptive into this network will not work "
                 L"correctly.");
    }
  }
  if (task.HasWarnings() && showMessages)
    LogWithPriority<ZMessaging::MessagePriority::Note>(
        L"Some warnings were written in the messages window during the ANM import.");
  return true;
}

std::wstring CurrentAnmInputFile() {
  const CNetwork* network = GetGlobalNetwork();
  return network ? fullName(ZUtils::FileNameToWide(network->GetLastFileName())) : std::wstring();
}

// Needs the names recorded by the earlier import, so it must run before the task records new ones.
// With current file C:\nets\city.inpx and panmFile city.panm, the first original is
// C:\nets\city.panm. Initial imports leave the originals untouched.
void SetAnmPanmOriginalFilenames(AnmImportParameters& parameters) {
  const CNetwork* network = GetGlobalNetwork();
  if (!parameters.IsAdaptive() || !network) return;
  const CANMDefaults& defaults = network->GetANMDefaults();
  const std::wstring folder = ZUtils::FilePath(CurrentAnmInputFile()).GetFullPath(true);
  parameters.panmOriginals[0] = folder + ZUtils::Utf8ToWide(defaults.panmFile);
  parameters.panmOriginals[1] =
      defaults.panmRoutesFile.empty() ? std::wstring() : folder + ZUtils::Utf8ToWide(defaults.panmRoutesFile);
}

// The derived files take folder and base name from inputFile, not from the ANM files. For
// C:\nets\city.inpx with a network file but no routes file, panmFiles become C:\nets\city.panm and
// an empty name.
bool SetAnmImportFilenames(const std::wstring& anmNetworkFile, const std::wstring& anmRoutesFile,
                           const std::wstring& inputFile, AnmImportParameters& parameters) {
  const std::wstring input = fullName(inputFile);
  parameters.panmFiles[0] = anmNetworkFile.empty() ? std::wstring() : withExtension(input, L"panm");
  parameters.panmFiles[1] = anmRoutesFile.empty() ? std::wstring() : withExtension(input, L"panmRoutes");
  SetAnmPanmOriginalFilenames(parameters);
  // Element 0 is the file to write, element 1 the file of the network open now; it is read before
  // RunAnmImport can replace that network.
  parameters.inputFiles = {input.empty() ? input : withExtension(input, L"inpx"), CurrentAnmInputFile()};
  parameters.anmFiles = {fullName(anmNetworkFile), fullName(anmRoutesFile)};
  return RunAnmImport(parameters);
}

}  // namespace zolvan::exchange
