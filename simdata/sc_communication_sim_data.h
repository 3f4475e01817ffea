#pragma once
// CSCCommunicationSimData: the run-time record of a coupling between two
// signal controllers (an output of one fed into an input of the other every
// controller step). The value passes in two stages, so that all controllers
// of one step see the values of the previous exchange: the sending
// controller's answer sets the received value, and after the controller pass
// it becomes the current value that the receiving controller is sent.

#include <cstdint>

namespace zolvan::simdata {

class CSCCommunicationSimData {
 public:
  int32_t GetCurrentValue() const { return current_; }
  void SetCurrentValue(int32_t value) { current_ = value; }
  int32_t GetReceivedValue() const { return received_; }
  void SetReceivedValue(int32_t value) { received_ = value; }

 private:
  int32_t current_ = 0;
  int32_t received_ = 0;
};

}  // namespace zolvan::simdata
