// Feeds arbitrary bytes to the simulator as the answers of a pedestrian-
// model library: the library (scripted_pedestrian_model.cpp, loaded as the
// simulator loads the shipped one, from a temporary copy) answers every
// call from the input. The input's first byte says how many of the next
// bytes choose the calls, among those the simulator makes in a step: a
// pedestrian's position and heading, its remaining waiting time, its
// distance to its target, the queues' new, leaving and first pedestrians,
// its colour; the rest are the answers. What the simulator takes from a
// call it reports as succeeded must be usable: a position and heading of
// finite numbers, a waiting time of at least 0 s. Anything else (a crash, a
// sanitizer report, an exception leaving the simulator) is a finding.

#include "pedestrians/model_wrapper.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <dlfcn.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace zolvan::pedestrians;

constexpr int kMaxCalls = 64;
constexpr uint32_t kPedestrian = 7;
constexpr int32_t kQueueArea = 3;

using Answers = void (*)(const uint8_t*, std::size_t);

struct Model {
  Model() {
    BasicPedData data;
    data.position = CWorldPoint(1.0, 2.0, 0.0);
    pedestrian = std::make_unique<CPedestrianSimData>(network, kPedestrian, data);
    // Standing in a transit vehicle: neither on a level nor on a ramp, the
    // simulator asks the model for its waiting time.
    pedestrian->EnsurePTState().phase = 2;
    const std::filesystem::path library =
        std::filesystem::path(ZUtils::GetExecutableDirectory()) / "libzolvan_scripted_pedestrian_model.so";
    SetPedestrianModelLibraryPath(library.wstring());
    wrapper = CreatePedestrianModel();
    if (!wrapper) std::abort();
    // The copy the wrapper loaded, to hand it its answers.
    void* handle = ::dlopen(ZUtils::WideToFileName(wrapper->GetLibraryFile()).c_str(), RTLD_NOW | RTLD_NOLOAD);
    answers = handle != nullptr ? reinterpret_cast<Answers>(::dlsym(handle, "ZolvanScriptedModelAnswers")) : nullptr;
    if (answers == nullptr) std::abort();
    ::dlclose(handle);
  }
  CNetwork network;
  std::unique_ptr<CPedestrianSimData> pedestrian;
  std::unique_ptr<CPedestrianModelWrapper> wrapper;
  Answers answers = nullptr;
};

bool finite(const CPedestrianModelWrapper::PedestrianState& s) {
  for (double v : {s.x, s.y, s.z, s.orientX, s.orientY, s.orientZ})
    if (!std::isfinite(v)) return false;
  return true;
}

// The queue numbers as the simulator's listener copies them.
void copyQueue(int32_t ok, const int32_t* array, uint32_t count) {
  std::vector<int32_t> reported;
  if (ok && array) reported.assign(array, array + count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Model m;
  if (size == 0) return 0;
  const std::size_t calls = std::min<std::size_t>(data[0] % (kMaxCalls + 1), size - 1);
  m.answers(data + 1 + calls, size - 1 - calls);
  CPedestrianModelWrapper& model = *m.wrapper;
  const CPedestrianSimData& p = *m.pedestrian;
  for (std::size_t call = 0; call < calls; ++call) {
    switch (data[1 + call] % 8) {
      case 0: {
        CPedestrianModelWrapper::PedestrianState state;
        if (model.FetchPedestrianState(p, state) && !finite(state)) std::abort();
        break;
      }
      case 1: {
        const double w = model.GetRemainingWaitingTime(p);
        if (w != DBL_MAX && !(std::isfinite(w) && w >= 0.0)) std::abort();
        break;
      }
      case 2: {
        float distance = 0.0f;
        double dx = 0.0, dy = 0.0;
        model.GetDistanceAndDirection(p.GetNumber(), distance, dx, dy);
        break;
      }
      case 3: {
        const int32_t* array = nullptr;
        uint32_t count = 0;
        copyQueue(model.GetNewlyQueuedPedestrians(kQueueArea, &array, &count), array, count);
        break;
      }
      case 4: {
        const int32_t* array = nullptr;
        uint32_t count = 0;
        copyQueue(model.GetNoMoreQueuedPedestrians(kQueueArea, &array, &count), array, count);
        break;
      }
      case 5: {
        int32_t first = 0;
        model.GetNewlyFirstInTheQueue(kQueueArea, &first);
        model.GetIsPedestrianInQueue(kQueueArea, p.GetNumber());
        break;
      }
      case 6: {
        int32_t color = 0;
        model.SelectPedestrian(p);
        model.GetValue(PEDESTRIAN_DATA_COLOR, static_cast<int32_t>(p.GetNumber()), 0, &color, nullptr, nullptr);
        break;
      }
      default:
        model.SetRemainingWaitingTime(p, 1.0);
        break;
    }
  }
  m.answers(nullptr, 0);
  return 0;
}
