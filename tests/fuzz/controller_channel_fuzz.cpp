// Feeds arbitrary bytes to the simulator's end of a controller program's
// socket, as what the program sends: the frames are read one by one as the
// channel reads them, and every desired-states answer is unpacked for
// controller 2 of the fixture as a step's answer is, then checked and its
// transitions made. A frame the channel refuses must come with its reason;
// an answer the unpacking refuses must stop the run with a run error, never
// with a report of a broken invariant; the frequency and cycle second taken
// from an answer must stay usable. Anything else (a crash, a sanitizer
// report, a hang, an assertion report) is a finding.

#include "platform/zutils/post_assert.h"
#include "signalcontrol/channel_buffer.h"
#include "signalcontrol/controller_records.h"
#include "signalcontrol/signal_state_checks.h"
#include "signalcontrol/signal_states.h"
#include "tests/fuzz/controller_fixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zolvan;
using namespace zolvan::signalcontrol;

// Generous: the writer has everything written or the channel closed long
// before, so a read that waits this long is a hang.
constexpr auto kReadLimit = std::chrono::seconds(5);

void unpack(const std::vector<unsigned char>& payload) {
  CSignalControllerSimData& record = fuzz::freshRecord(fuzz::kProgramController);
  record.receiveBuffer = TripletBuffer(payload);
  CSignalController& controller = fuzz::controller(fuzz::kProgramController);
  const uint64_t asserts = ZUtils::GetAssertReportCount();
  if (LSAPufferAuspacken(controller) == 0) {
    if (run::AbortFlag() != run::kAbortRun) std::abort();  // a refused answer stops the run
    if (ZUtils::GetAssertReportCount() != asserts) std::abort();
    return;
  }
  if (ZUtils::GetAssertReportCount() != asserts) std::abort();
  if (record.switchingFrequency < 1 || !std::isfinite(record.cycleSecond)) std::abort();
  CheckSignalStates(record);
  ApplySignalStateTransitions(record, record.cycleSecond);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::controllerRun();
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
  // The program's end: everything it sends, then it closes.
  std::thread program([&] {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t sent = ::send(ends[1], data + done, size - done, MSG_NOSIGNAL);
      if (sent <= 0) break;
      done += static_cast<std::size_t>(sent);
    }
    ::close(ends[1]);
  });
  for (;;) {
    ChannelItem item{};
    std::vector<unsigned char> payload;
    std::string error;
    if (!ReadChannelMessage(ends[0], std::chrono::steady_clock::now() + kReadLimit, item, payload, error)) {
      if (error.empty() || error.find("in time") != std::string::npos) std::abort();
      break;
    }
    if (payload.size() > kMaxChannelPayloadBytes) std::abort();
    if (item == ChannelItem::Wunschbild) unpack(payload);
  }
  ::close(ends[0]);
  program.join();
  return 0;
}
