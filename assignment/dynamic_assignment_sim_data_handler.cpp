#include "assignment/dynamic_assignment_sim_data_handler.h"

#include "assignment/assignment.h"
#include "assignment/convergence_file.h"
#include "assignment/dynamic_data_handler.h"
#include "assignment/edge_values.h"
#include "assignment/path_file_writer.h"
#include "assignment/path_sets.h"
#include "demand/matrix.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/link_graph.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/meta_filename.h"
#include "services/run_state.h"
#include "simdata/node_sim_data.h"
#include "simdata/network_sim_data_handler.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zolvan::simdata {
namespace {

// The next free copy number of the file; 1 when the file does not exist.
uint32_t nextCopyNumber(const std::wstring& fileName) {
  const ZUtils::FilePath path(fileName);
  if (fileName.empty() || !path.FileExists()) return 1;
  return ZUtils::GetNewFileNumber(path.GetFullPath(false), path.GetFileName(), path.GetExtension());
}

// Copies the file onto its copy numbered `number`; false when it fails.
bool copyFile(const std::wstring& fileName, uint32_t number) {
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(fileName), std::filesystem::path(FileCopyName(fileName, number)),
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace

std::wstring FileCopyName(const std::wstring& fileName, uint32_t number) {
  ZUtils::FilePath path(fileName);
  path.SetFileNumber(number, kFileCopyDigits);
  return path.GetFullFileName();
}

CDynamicAssignmentSimDataHandlerImpl::CDynamicAssignmentSimDataHandlerImpl(CNetwork& network)
    : network_(network), interval_(network) {}

bool CDynamicAssignmentSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  for (CDynAssignDemand& demand : network_.GetManager<CDynAssignDemand>())
    demand.SetSimData(new demand::CDynAssignDemandSimData());
  interval_.Reset();
  return true;
}

void CDynamicAssignmentSimDataHandlerImpl::ClearSimData() {
  FahrzeugtypmengenFreigeben();
  for (CDynAssignDemand& demand : network_.GetManager<CDynAssignDemand>()) {
    delete demand::GetDynAssignDemandSimData(demand);
    demand.SetSimData(nullptr);
  }
}

void CDynamicAssignmentSimDataHandlerImpl::FinishSimulation(bool periodCompleted) {
  const CDynamicAssignment& assignment = network_.GetDynamicAssignment();
  // A run without the assignment leaves the files of the last one alone.
  if (!assignment.UseDynamicAssignment() || (!assignment.useTripChains && !assignment.useMatrices)) return;
  // A refused start has no convergence to evaluate and no files to write.
  if (zolvan::assignment::DynAssign_NoRunToFinish()) return;
  // A client running a single run asked for exactly that run: no message, no question.
  const bool automatedSingleRun = run::AutomationRunFlag() && network_.GetSimulation().numRuns == 1;
  if (assignment.storeCosts && !automatedSingleRun && AllConvergenceConditionsMet()) reportConvergence();
  // A file that cannot be opened has been reported and has stopped the run.
  // Numbered like every other result file of the run: by the simulation
  // run, which counts on over the runs of one program session.
  uint32_t runNumber = static_cast<uint32_t>(run::RunIndex() + 1);
  if (const auto* registry = dynamic_cast<const CNetworkSimDataHandlerImpl*>(network_.GetNetworkSimDataHandler()))
    runNumber = registry->GetRunNumber();
  zolvan::assignment::write_convergence_evaluation(network_, NodeGraph::ForNetwork(network_),
                                                   zolvan::assignment::RunPathSets(), runNumber);
  zolvan::assignment::DynAssign_ReportMissingPaths(network_);
  if (!periodCompleted) return;

  const uint32_t number = std::max(nextCopyNumber(assignment.GetPathFileName().GetFullFilename()),
                                   nextCopyNumber(assignment.GetCostFileName().GetFullFilename()));
  // The files as they were before the first run overwrote them.
  if (assignment.createFileCopies && number == 1) copyFiles(0);
  if (assignment.storeCosts) zolvan::assignment::DynAssign_WriteCostFile(network_);
  if (assignment.storePathsAndVols)
    zolvan::assignment::WegeDateiSchreiben(
        network_, zolvan::assignment::RunPathSets(), nullptr, assignment.GetPathFileName().GetFullFilename(),
        zolvan::assignment::LinkEval_GetInternalSmoothingFactor(assignment, static_cast<int32_t>(run::RunIndex())));
  if (assignment.createFileCopies) copyFiles(number);
}

bool CDynamicAssignmentSimDataHandlerImpl::AllConvergenceConditionsMet() const {
  // The test reads the run's path sets, which the path file still needs
  // afterwards; it works on them without taking them over.
  return zolvan::assignment::HasConvergenceConditions(network_) &&
         zolvan::assignment::ConvergenceConditionsMet(network_, zolvan::assignment::RunPathSets());
}

void CDynamicAssignmentSimDataHandlerImpl::reportConvergence() {
  const std::wstring converged = Translator::GetTranslated(kConvergenceReachedText);
  LogSystem(converged);
  if (run::RunIndex() + 1 >= static_cast<int64_t>(network_.GetSimulation().numRuns)) return;
  const ZMessaging::Message question(false, converged + L"\n" + Translator::GetTranslated(kCancelFurtherRunsText));
  if (ZMessaging::PostAsk2(ZMessaging::Buttons::YesNo, ZMessaging::DialogBoxIcon::Question, question))
    run::StopSimulation();
}

void CDynamicAssignmentSimDataHandlerImpl::copyFiles(uint32_t number) const {
  const CDynamicAssignment& assignment = network_.GetDynamicAssignment();
  const std::wstring pathFile = assignment.GetPathFileName().GetFullFilename();
  if (!pathFile.empty() && ZUtils::FilePath(pathFile).FileExists() && !copyFile(pathFile, number))
    LogSystem(Translator::GetTranslated(L"Could not create copy of the initial path file."));
  const std::wstring costFile = assignment.GetCostFileName().GetFullFilename();
  if (!costFile.empty() && ZUtils::FilePath(costFile).FileExists() && !copyFile(costFile, number))
    LogSystem(Translator::GetTranslated(L"Could not create copy of the initial cost file."));
}

kernel::TFahrzeug* CDynamicAssignmentSimDataHandlerImpl::GetPathVehicle(const TWeg& path) const {
  // A guidance path names the vehicle it was made for as its origin.
  if (path.originType != assignment::kPathOriginRouteGuidance) return nullptr;
  return kernel::FindVehicleByNumber(static_cast<int32_t>(path.originNumber));
}

double CDynamicAssignmentSimDataHandlerImpl::GetPathTravelTime(const TWeg& path, uint32_t interval) const {
  // Travel times are counted in the record of the interval the vehicle started in.
  if (path.originType == 0 || interval == 0 || interval > path.intervals.size()) return -1.0;
  return path.intervals[interval - 1].travelTime;
}

CNodeSimData* CDynamicAssignmentSimDataHandlerImpl::GetNodeSimData(const CNode& node) const {
  return node.GetSimDataAs<CNodeSimData>();
}

std::vector<std::unique_ptr<CQueueCounter>>* CDynamicAssignmentSimDataHandlerImpl::GetNodeQueueCounters(
    const CNode& node) const {
  CNodeSimData* record = GetNodeSimData(node);
  return record ? &record->GetQueueCounters() : nullptr;
}

double CGGraphDynamicDataHandlerImpl::Distance(uint32_t fromLink, double fromPosition, uint32_t toLink,
                                               double toPosition) const {
  return GGraph::Distance(network_, fromLink, fromPosition, toLink, toPosition);
}

}  // namespace zolvan::simdata
