#include "pedestrians/pedestrians.h"

#include "pedestrians/input_handler.h"
#include "pedestrians/model_handler.h"
#include "pedestrians/pedestrian_handler.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

namespace zolvan::pedestrians {
namespace {

// Pedestrians whose 3D states one task sets at least: each takes a few
// operations, but its record mostly lies in another core's cache, so a
// crowd of 2,000 is shared out over every thread of eight.
constexpr std::size_t kPedestriansPerTask = 128;
// How many pedestrians ahead the 3D states' pass fetches what it reads.
constexpr std::size_t kStatesPrefetchAhead = 8;

}  // namespace

void HandlePedestrianInputs(CNetwork& network) {
  if (CPedestrianInputSimDataHandlerImpl* inputs = GetInputHandler(network)) inputs->ProcessPedestrianInputs();
}

void AdvancePedestrianModel(CNetwork& network) {
  if (CPedestrianModelSimDataHandlerImpl* model = GetModelHandler(network)) model->AdvancePedestrianModels();
}

void UpdatePedestrianModelStates(CNetwork& network) {
  const CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  if (!handler) return;
  const double time = run::SimulationSecond();
  const uint32_t resolution = network.GetSimulation().simRes;
  // Each pedestrian writes only its own state, and only when it changes:
  // most of a dense crowd stands, and a record left unwritten stays in the
  // caches of the threads that read it next instead of moving to this one.
  const std::vector<CPedestrianSimData*>& all = handler->GetPedestriansInOrder();
  kernel::ForEachIndexParallel("Handle3DModelStatesParallel", all.size(), kPedestriansPerTask, [&](std::size_t i) {
    if (i + kStatesPrefetchAhead < all.size() && all[i + kStatesPrefetchAhead])
      all[i + kStatesPrefetchAhead]->PrefetchAnimationInputs();
    CPedestrianSimData* p = all[i];
    if (!p) return;
    const double phase = p->GetWalkingDistance();
    const int32_t state = kernel::PedestrianModelState(phase, kernel::Model3DStateCount(p->GetModelSegment()), phase,
                                                       static_cast<int32_t>(p->GetNumber()), time, resolution, 0);
    if (state != p->GetWalkingAnimationState()) p->SetWalkingAnimationState(state);
  });
}

uint32_t GetPedestrianCount(const CNetwork& network) {
  const CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  return handler ? static_cast<uint32_t>(handler->GetPedestrianCount()) : 0;
}

std::vector<uint32_t> GetPedestrianNumbers(const CNetwork& network) {
  // As the network holds them: the run puts each in and takes it out.
  const std::vector<CPedestrianBase*> all = network.GetPedestrianManager().GetAll();
  std::vector<uint32_t> numbers;
  numbers.reserve(all.size());
  for (const CPedestrianBase* p : all) numbers.push_back(p->GetNo());
  return numbers;
}

std::vector<const CPedestrianSimData*> GetPedestrianRecords(const CNetwork& network) {
  if (const CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network)) {
    const std::vector<CPedestrianSimData*>& all = handler->GetPedestriansInOrder();
    return std::vector<const CPedestrianSimData*>(all.begin(), all.end());
  }
  return {};
}

PedestrianStepTimes GetPedestrianStepTimes(const CNetwork& network) {
  const CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  return handler ? handler->GetStepTimes() : PedestrianStepTimes{};
}

bool RemovePedestrian(CNetwork& network, uint32_t number) {
  CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  CPedestrianSimData* pedestrian = handler ? handler->Find(number) : nullptr;
  if (!pedestrian) return false;
  handler->RemovePedestrian(*pedestrian);
  return true;
}

}  // namespace zolvan::pedestrians
