// What the simulator takes from a pedestrian-model library's answers: a
// position or heading that is not a finite number, in any of its three
// coordinates, and a remaining waiting time that is not a finite time of at
// least 0 s are refused as a failed call is, with the communication error.
// The library answering is scripted (tests/fuzz/scripted_pedestrian_model.cpp).

#include "pedestrians/model_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/zutils/file_path.h"
#include "tests/common/message_capture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace zolvan::pedestrians {
namespace {

namespace fs = std::filesystem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The answers of successful calls, as the scripted library reads them.
class Script {
 public:
  Script& ok() {
    bytes_.push_back(1);
    return *this;
  }
  Script& real(double v) {
    ok();
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    bytes_.insert(bytes_.end(), b, b + sizeof v);
    return *this;
  }
  Script& whole(int32_t v) {
    ok();
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    bytes_.insert(bytes_.end(), b, b + sizeof v);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class ScriptedModel : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPedestrianModelLibraryPath(
        (fs::path(ZOLVAN_BINARY_DIR) / "tests" / "fuzz" / "libzolvan_scripted_pedestrian_model.so").wstring());
    model = CreatePedestrianModel();
    SetPedestrianModelLibraryPath(L"");
    ASSERT_NE(model, nullptr);
    void* handle = ::dlopen(ZUtils::WideToFileName(model->GetLibraryFile()).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    answers = reinterpret_cast<void (*)(const uint8_t*, std::size_t)>(::dlsym(handle, "ZolvanScriptedModelAnswers"));
    ::dlclose(handle);
    ASSERT_NE(answers, nullptr);
    BasicPedData data;
    pedestrian = std::make_unique<CPedestrianSimData>(network, 7, data);
    pedestrian->EnsurePTState().phase = 2;  // in a transit vehicle: the model keeps its waiting time
  }
  void TearDown() override {
    if (answers) answers(nullptr, 0);
  }
  void answer(const Script& script) {
    script_ = script;
    answers(script_.bytes().data(), script_.bytes().size());
  }

  CNetwork network;
  std::unique_ptr<CPedestrianSimData> pedestrian;
  std::unique_ptr<CPedestrianModelWrapper> model;
  void (*answers)(const uint8_t*, std::size_t) = nullptr;

 private:
  Script script_;
};

TEST_F(ScriptedModel, APositionOrHeadingThatIsNoNumberIsRefused) {
  struct Row {
    const char* why;
    double values[6];  // x, y, z and the heading's x, y, z
    bool taken;
  };
  const Row rows[] = {
      {"finite everywhere", {1.0, 2.0, 0.5, 0.6, 0.8, 0.0}, true},
      {"x", {kNaN, 2.0, 0.0, 1.0, 0.0, 0.0}, false},
      {"z", {1.0, 2.0, kNaN, 1.0, 0.0, 0.0}, false},
      {"the heading's y", {1.0, 2.0, 0.0, 1.0, -kInf, 0.0}, false},
      {"the heading's z", {1.0, 2.0, 0.0, 1.0, 0.0, kInf}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Script script;
    script.ok();  // the fetch command
    for (double v : r.values) script.real(v);
    script.whole(0).whole(0).whole(0);  // leaves, in a queue, locked
    answer(script);
    zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Critical);
    CPedestrianModelWrapper::PedestrianState state;
    EXPECT_EQ(model->FetchPedestrianState(*pedestrian, state), r.taken);
    EXPECT_EQ(messages.Has(L"a finite position or orientation"), !r.taken) << messages.All();
    if (r.taken) {
      EXPECT_EQ(state.z, 0.5);
    }
  }
}

TEST_F(ScriptedModel, AWaitingTimeThatIsNoTimeIsRefused) {
  struct Row {
    const char* why;
    double answered;
    double taken;
  };
  const Row rows[] = {
      {"a time", 2.5, 2.5},
      {"none left", 0.0, 0.0},
      {"no number", kNaN, DBL_MAX},
      {"without end", kInf, DBL_MAX},
      {"less than none", -1.0, DBL_MAX},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    answer(Script().ok().real(r.answered));  // the selection, then the time
    zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Critical);
    EXPECT_EQ(model->GetRemainingWaitingTime(*pedestrian), r.taken);
    EXPECT_EQ(messages.Has(L"a finite remaining waiting time of at least 0 s"), r.taken == DBL_MAX) << messages.All();
  }
}

// A model that refuses to hear whether an area is a waiting area: the
// refusal comes back to the set-up, which goes on; nothing is posted that
// would stop the run.
TEST_F(ScriptedModel, ARefusedWaitingTypeDoesNotStopTheRun) {
  CPedestrianArea area;
  area.ptUsage = PedestrianAreaPTUsagePTWaiting;
  answer(Script());  // every call refused
  zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Critical);
  const ModelStepResult result = CPedestrianModelSimDataHandlerImpl::SendWaitingType(area, *model);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text, L"Communication error with the pedestrian model DLL: Sending waiting type attribute failed.");
  EXPECT_TRUE(messages.Empty()) << messages.All();
  answer(Script().ok());
  EXPECT_TRUE(CPedestrianModelSimDataHandlerImpl::SendWaitingType(area, *model).ok);
}

}  // namespace
}  // namespace zolvan::pedestrians
