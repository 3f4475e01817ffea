#pragma once
// CPedestrianModelSimDataHandlerImpl: tells every pedestrian-model instance
// (one per partition of every level, one per ramp) the static world at the
// start of a run (network parameters, walking behaviours, walls, the
// pedestrian types, the areas pedestrians walk to, the ramps' overlap
// areas, the crossings and their states) and starts it; in every step
// advances all instances to the current simulation second. The set-up runs
// in parallel over levels, then over ramps; each instance is touched by one
// task only.

#include "platform/netmodel/world_point.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CNetwork;
class CPedestrianArea;
class CPedestrianType;

namespace ZUtils {
class CLEDAGeometry;
}

namespace zolvan::pedestrians {

class CPartition;
class CPedestrianModelWrapper;

// A set-up step's outcome: success, or the text of what failed.
struct ModelStepResult {
  bool ok = true;
  std::wstring text;
  static ModelStepResult Failure(std::wstring t) { return {false, std::move(t)}; }
};

class CPedestrianModelSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianModelSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // Sets up the levels' instances, then the ramps'; always true (an
  // instance whose set-up failed fails its first advance, which ends the run).
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override {}

  // Advances every instance to the current simulation second; a failure is
  // posted (priority 0x2000) and raises the abort flag, the others still
  // advance.
  void AdvancePedestrianModels();
  // Sends the states of the crossing lines that changed.
  void SendMembraneStates();

  // The set-up steps on one instance.
  void SendStaticData(CPedestrianModelWrapper& model, const CPartition& partition);
  ModelStepResult SetUpPedestrianType(CPedestrianModelWrapper& model, const CPedestrianType& type,
                                      const std::string& dataPath, int32_t threads);
  static ModelStepResult SendAreaGeometry(CPedestrianModelWrapper& model, uint32_t area, const std::string& name,
                                          int32_t destination, const ZUtils::CLEDAGeometry& geometry);
  void SendPedestrianArea(const CPedestrianType& type, CPedestrianModelWrapper& model, const CPedestrianArea& area);
  // Tells the model whether the area is a transit waiting area; a refusal
  // is returned, never posted: it does not stop the run.
  static ModelStepResult SendWaitingType(const CPedestrianArea& area, CPedestrianModelWrapper& model);
  // A queuing area's queue vector and the type's queuing behaviour on it.
  static ModelStepResult SendQueueData(const CPedestrianType& type, const CPedestrianArea& area,
                                       CPedestrianModelWrapper& model);
  // Sets up and starts the model of a standing transit vehicle's partition
  // (its walls from the partition's geometry) with the areas its
  // pedestrians walk to (number, polygon); false when a step fails.
  bool SetUpInternalAreas(CPartition& partition,
                          const std::vector<std::pair<uint32_t, std::vector<CWorldPoint>>>& areas);

  // A cell of the diagnostics grid `gridType` of the partition's model
  // instance (the model interface's PedestrianModelGetPotentialGrid): 1
  // with the outs filled, 0 with every out 0 when the instance gives no
  // such grid or cell (or the partition has no instance).
  static int32_t GetPotentialGrid(const CPartition& partition, int32_t gridType, int32_t cell, double* x0,
                                  double* y0, double* cellSize, double* value, int32_t* columns, int32_t* rows,
                                  int32_t* hasValue, int32_t* reserved1, int32_t* reserved2, int32_t* reserved3);

  // The folder of the model's data files as the instances of levels are told it.
  static std::string DataPath(bool levels);
  // The threads the simulation grants each instance.
  int32_t GetNumberOfThreads() const;

 private:
  void setUpPartition(CPartition& partition, const std::string& dataPath, int32_t threads);
  void setUpRamp(class CPedestrianRampSimData& ramp, const std::string& dataPath, int32_t threads);

  CNetwork& network_;
};

}  // namespace zolvan::pedestrians
