// Feeds arbitrary bytes to the simulator as the answers of a signal
// controller library: controller 1 of the fixture is computed by a library
// whose entry points answer from the input, call by call. The simulator
// then takes the library through what a run does with it: the first
// exchange, one controller step with its unpacking (detector impulse
// memories, couplings, further records) and the checks and transitions
// after it, the supply files, and the end with its error status. An answer
// the simulator refuses must stop the run with a run error, never with a
// report of a broken invariant; what it takes must leave the controller's
// frequency and times usable. Anything else (a crash, a sanitizer report, a
// hang, an exception leaving the simulator, an assertion report) is a
// finding.
//
// The answers, in the order the simulator asks: each call takes one byte
// (bit 0: the call succeeds; for a command, bit 1: the library throws) and,
// when it succeeds and gives a value, 4 bytes of a whole number, 8 bytes of
// a real (any bit pattern) or a text (a length byte, then that many bytes,
// written without a terminating zero when they fill the buffer). Missing
// bytes read as 0.

#include "signalcontrol/controller_instances.h"
#include "signalcontrol/controller_records.h"
#include "signalcontrol/signalcontrol.h"
#include "platform/zutils/post_assert.h"
#include "tests/fuzz/controller_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using namespace zolvan;
using namespace zolvan::signalcontrol;

// A library every system has, the one of the cosine: the controller's
// library must be open for it to count as one; its calls go to the
// functions below.
std::string anyLibrary() {
  Dl_info info{};
  double (*cosine)(double) = &::cos;
  if (::dladdr(reinterpret_cast<void*>(cosine), &info) == 0 || info.dli_fname == nullptr) std::abort();
  return info.dli_fname;
}

class Answers {
 public:
  void reset(const uint8_t* data, std::size_t size) {
    data_ = data;
    size_ = size;
    at_ = 0;
  }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T>
  T value() {
    unsigned char bytes[sizeof(T)] = {};
    for (unsigned char& b : bytes) b = byte();
    T v{};
    std::memcpy(&v, bytes, sizeof(T));
    return v;
  }
  void text(char* into) {
    const std::size_t length = std::min<std::size_t>(byte(), ZOLVAN_SC_TEXT_CAPACITY);
    for (std::size_t i = 0; i < length; ++i) into[i] = static_cast<char>(byte());
    if (length < ZOLVAN_SC_TEXT_CAPACITY) into[length] = '\0';
  }

 private:
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
};

Answers gAnswers;

int32_t setValue(int32_t, int32_t, int32_t, int32_t, int32_t, double, const char*) { return gAnswers.byte() & 1; }

int32_t getValue(int32_t, int32_t, int32_t, int32_t, int32_t* longValue, double* doubleValue, char* text) {
  if ((gAnswers.byte() & 1) == 0) return 0;
  if (longValue != nullptr) *longValue = gAnswers.value<int32_t>();
  if (doubleValue != nullptr) *doubleValue = gAnswers.value<double>();
  if (text != nullptr) gAnswers.text(text);
  return 1;
}

int32_t executeCommand(int32_t, int32_t) {
  const uint8_t b = gAnswers.byte();
  if (b & 2) throw std::runtime_error("the library failed");
  return b & 1;
}

// What a controller pass leaves must be usable by the next one.
void checkUsable(const CSignalControllerSimData& record) {
  if (run::AbortFlag() == run::kAbortRun) return;
  if (record.switchingFrequency < 1 || !std::isfinite(record.cycleSecond) || !std::isfinite(record.GetCycleTime()))
    std::abort();
  for (const SignalGroupControl& g : record.groups)
    for (double v : g.programValues)
      if (!std::isfinite(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::controllerRun();
  CSignalControllerSimData& record = fuzz::freshRecord(fuzz::kLibraryController);
  CSignalController& controller = fuzz::controller(fuzz::kLibraryController);
  static const std::string library = anyLibrary();
  if (!record.library.Open(library)) std::abort();
  record.setValue = setValue;
  record.getValue = getValue;
  record.executeCommand = executeCommand;
  gAnswers.reset(data, size);
  const uint64_t asserts = ZUtils::GetAssertReportCount();

  ExchangeInitialData(controller);
  checkUsable(record);
  if (run::AbortFlag() != run::kAbortRun) {
    LSAPufferEinpacken(controller, false);
    ExchangeAndCheckSignalStates(controller);
    checkUsable(record);
  }
  if (run::AbortFlag() != run::kAbortRun) PassSupplyFiles(controller);
  EndControllerInstances(0);
  if (record.library.IsOpen() || record.executeCommand != nullptr) std::abort();  // the end unloads it
  if (ZUtils::GetAssertReportCount() != asserts) std::abort();
  return 0;
}
