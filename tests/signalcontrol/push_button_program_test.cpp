// The fixed-time library's push-button groups: a group with "call D" shows
// its green only in cycles in which detector D was occupied before the green
// began, takes the call over (so the simulator clears its impulse memory),
// and forgets a call made during its own green.

#include "platform/modules/signal_controller_interface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kController = 7;
constexpr int32_t kPort = 5;
constexpr int32_t kCalledGroup = 2;

class PushButtonProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen((std::string(ZOLVAN_BINARY_DIR) + "/modules/libzolvan_fixed_time_controller.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    set_ = reinterpret_cast<ControllerSetValueFn>(dlsym(library_, "ControllerSetValue"));
    get_ = reinterpret_cast<ControllerGetValueFn>(dlsym(library_, "ControllerGetValue"));
    execute_ = reinterpret_cast<ControllerExecuteCommandFn>(dlsym(library_, "ControllerExecuteCommand"));
    ASSERT_TRUE(set_ && get_ && execute_);
    file_ = fs::temp_directory_path() / ("zolvan_push_button_" + std::to_string(::getpid()) + ".sig");
    std::ofstream(file_) << "cycle 60\ngroup 1 green 0 35 amber 3\ngroup 2 green 42 54 call 5\n";
    start();
  }
  // As the simulator starts a controller: its detector records come before
  // the supply file is read.
  void start() {
    ASSERT_EQ(execute_(ZOLVAN_SC_CMD_INIT, kController), 1);
    set_(ZOLVAN_SC_DET_OCCUPIED, kController, kPort, 0, 0, 0.0, nullptr);
    set_(ZOLVAN_SC_SUPPLY_FILE, kController, 1, 0, 0, 0.0, file_.string().c_str());
    ASSERT_EQ(execute_(ZOLVAN_SC_CMD_READ_SUPPLY, kController), 1);
  }
  void TearDown() override {
    if (execute_) execute_(ZOLVAN_SC_CMD_END, kController);
    if (library_) dlclose(library_);
    fs::remove(file_);
  }

  // One controller second: the button's impulse memory is sent, the group
  // asked, and the memory taken back. True when the called group is green.
  bool second(int32_t cycleSecond, bool pressed, int32_t* takenOver = nullptr, bool occupied = false) {
    set_(ZOLVAN_SC_CYCLE_SECOND, kController, 0, 0, 0, static_cast<double>(cycleSecond), nullptr);
    set_(ZOLVAN_SC_DET_OCCUPIED, kController, kPort, 0, occupied ? 1 : 0, 0.0, nullptr);
    set_(ZOLVAN_SC_DET_IMPULSE_MEMORY, kController, kPort, 0, pressed ? 1 : 0, 0.0, nullptr);
    int32_t state = 0;
    EXPECT_EQ(get_(ZOLVAN_SC_SG_DESIRED, kController, kCalledGroup, 0, &state, nullptr, nullptr), 1);
    int32_t memory = 0;
    EXPECT_EQ(get_(ZOLVAN_SC_DET_IMPULSE_MEMORY, kController, kPort, 0, &memory, nullptr, nullptr), 1);
    if (takenOver) *takenOver = memory;
    return state == ZOLVAN_SC_CODE_GREEN;
  }

  // The controller as at the start of a run.
  void restart() {
    execute_(ZOLVAN_SC_CMD_END, kController);
    start();
  }

  // Green seconds of the called group over one cycle, pressing at `press`.
  int cycle(const std::vector<int32_t>& press) {
    int green = 0;
    for (int32_t s = 1; s <= 60; ++s) {
      bool pressed = false;
      for (int32_t p : press) pressed = pressed || p == s;
      if (second(s, pressed)) ++green;
    }
    return green;
  }

  void* library_ = nullptr;
  ControllerSetValueFn set_ = nullptr;
  ControllerGetValueFn get_ = nullptr;
  ControllerExecuteCommandFn execute_ = nullptr;
  fs::path file_;
};

TEST_F(PushButtonProgram, TheGreenComesOnlyInCyclesWithACallBeforeIt) {
  struct Cycle {
    std::vector<int32_t> press;  // cycle seconds at which the button is pressed
    int green;                   // green seconds of the called group
  };
  struct Case {
    const char* what;
    std::vector<Cycle> cycles;
  };
  const Case cases[] = {
      {"no call: red all cycle", {{{}, 0}, {{}, 0}}},
      {"a call before the green start: its whole green, once", {{{20}, 12}, {{}, 0}}},
      {"a call during the served green is not kept", {{{20, 45}, 12}, {{}, 0}}},
      {"a call during an unserved green waits for the next cycle", {{{45}, 0}, {{}, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    for (const Cycle& k : c.cycles) EXPECT_EQ(cycle(k.press), k.green);
  }
}

// Someone who came during the served green and still stands at the button
// when it has gone calls the next green without pressing again; standing
// there only while the green serves calls nothing.
TEST_F(PushButtonProgram, SomeoneStillWaitingAtTheButtonCallsTheNextGreen) {
  struct Case {
    const char* what;
    int32_t occupiedFrom, occupiedTo;  // seconds of the first cycle
    int nextGreen;
  };
  const Case cases[] = {
      {"occupied during and after the served green", 50, 60, 12},
      {"occupied only during the served green", 44, 52, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    int green = 0;
    for (int32_t s = 1; s <= 60; ++s)
      if (second(s, s == 20, nullptr, s >= c.occupiedFrom && s <= c.occupiedTo)) ++green;
    EXPECT_EQ(green, 12) << "the pressed call is served";
    EXPECT_EQ(cycle({}), c.nextGreen);
  }
}

TEST_F(PushButtonProgram, APressedButtonIsTakenOverSoTheSimulatorClearsIt) {
  int32_t taken = -1;
  second(10, true, &taken);
  EXPECT_EQ(taken, 1);
  second(11, false, &taken);
  EXPECT_EQ(taken, 0);
}

// A call of a detector the controller does not have could never come: it
// is refused with the file, the line and the reason.
TEST_F(PushButtonProgram, ACallNeedsADetectorOfItsOwnController) {
  struct Row {
    const char* why;
    std::vector<std::pair<int32_t, int32_t>> announced;  // controller, port
    bool read;
  };
  const Row rows[] = {
      {"the controller's own detector 5", {{kController, kPort}}, true},
      {"no detector at all", {}, false},
      {"detector 5 of another controller", {{kController + 1, kPort}}, false},
      {"only other detectors of the controller", {{kController, 4}, {kController, 6}}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    execute_(ZOLVAN_SC_CMD_END, kController);
    ASSERT_EQ(execute_(ZOLVAN_SC_CMD_INIT, kController), 1);
    ASSERT_EQ(execute_(ZOLVAN_SC_CMD_INIT, kController + 1), 1);
    for (const auto& [controller, port] : r.announced) set_(ZOLVAN_SC_DET_OCCUPIED, controller, port, 0, 0, 0.0, nullptr);
    set_(ZOLVAN_SC_SUPPLY_FILE, kController, 1, 0, 0, 0.0, file_.string().c_str());
    EXPECT_EQ(execute_(ZOLVAN_SC_CMD_READ_SUPPLY, kController), r.read ? 1 : 0);
    char text[ZOLVAN_SC_TEXT_CAPACITY] = {};
    ASSERT_EQ(get_(ZOLVAN_SC_ERROR_TEXT, kController, 0, 0, nullptr, nullptr, text), 1);
    EXPECT_EQ(std::string(text),
              r.read ? std::string() : file_.string() + ", line 3: call 5: signal controller 7 has no detector 5");
    execute_(ZOLVAN_SC_CMD_END, kController + 1);
  }
}

TEST(PushButtonProgramFile, ACallNeedsADetectorNumber) {
  const fs::path file = fs::temp_directory_path() / ("zolvan_push_button_bad_" + std::to_string(::getpid()) + ".sig");
  void* library = dlopen((std::string(ZOLVAN_BINARY_DIR) + "/modules/libzolvan_fixed_time_controller.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto set = reinterpret_cast<ControllerSetValueFn>(dlsym(library, "ControllerSetValue"));
  auto get = reinterpret_cast<ControllerGetValueFn>(dlsym(library, "ControllerGetValue"));
  auto execute = reinterpret_cast<ControllerExecuteCommandFn>(dlsym(library, "ControllerExecuteCommand"));
  for (const char* value : {"0", "2.5", "10000", "x"}) {
    SCOPED_TRACE(value);
    std::ofstream(file) << "cycle 60\ngroup 2 green 42 54 call " << value << "\n";
    ASSERT_EQ(execute(ZOLVAN_SC_CMD_INIT, 8), 1);
    set(ZOLVAN_SC_SUPPLY_FILE, 8, 1, 0, 0, 0.0, file.string().c_str());
    EXPECT_EQ(execute(ZOLVAN_SC_CMD_READ_SUPPLY, 8), 0);
    char text[ZOLVAN_SC_TEXT_CAPACITY] = {};
    ASSERT_EQ(get(ZOLVAN_SC_ERROR_TEXT, 8, 0, 0, nullptr, nullptr, text), 1);
    EXPECT_NE(std::string(text).find("call needs a detector number from 1 to 9999"), std::string::npos) << text;
    execute(ZOLVAN_SC_CMD_END, 8);
  }
  dlclose(library);
  fs::remove(file);
}

}  // namespace
