#pragma once
// simdata/: the data layer of a run. It owns the per-object run-time data
// (one record per network object that the run needs: lanes, signal heads,
// priority rules, conflict areas, parking lots, vehicle inputs, ..., with
// the handlers that make and free them), the vehicle records and lane
// elements (records/: the record pools and lists, creation and release) and
// the simulation clock. The kernel's step acts on this data and lies above
// it: nothing here may include kernel/. Where the data must start something the
// kernel does (tell a driver-model library that a vehicle is gone, give a
// vehicle type its library entry, say that the lines', lots' or routing
// decisions' records exist so the kernel puts its services in), it owns a
// call that the kernel sets.
//
// The interfaces through which the network model reaches the run-time data of
// a run: ISimDataHandler, the life cycle every per-type handler follows, and
// INetworkSimDataHandler, the registry of one run that the network hands out
// (CNetwork::GetNetworkSimDataHandler). They belong with the network model,
// which so far only names INetworkSimDataHandler; they are declared here, in
// the global namespace, until the network model declares them itself.
// CProgress is the progress report of a long operation, as the registry uses it.

#include <cstdint>
#include <string>

namespace ZMessaging {
class MessageContext;
}
class CDelayedTransaction;
class CNetwork;
class CSimulationRun;

class CProgress {
 public:
  virtual ~CProgress() = default;
  virtual void SetText(const std::wstring& text) { text_ = text; }
  // `position` of `total` steps done.
  virtual void SetProgress(uint32_t position, uint32_t total) {
    position_ = position;
    total_ = total;
  }
  // True once the user asked to cancel the operation.
  virtual bool IsCancelled() const { return cancelled_; }
  void Cancel() { cancelled_ = true; }

  const std::wstring& GetText() const { return text_; }
  uint32_t GetPosition() const { return position_; }
  uint32_t GetTotal() const { return total_; }

 private:
  std::wstring text_;
  uint32_t position_ = 0;
  uint32_t total_ = 0;
  bool cancelled_ = false;
};

class ISimDataHandler {
 public:
  virtual ~ISimDataHandler() = default;
  // Creates and attaches the run-time records of the handler's object type
  // for run `run`; false stops the run's initialisation.
  virtual bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) = 0;
  // Deletes the records and attaches none.
  virtual void ClearSimData() = 0;
  // The run ended; `periodCompleted` when the simulation period was reached.
  virtual void FinishSimulation(bool periodCompleted) { (void)periodCompleted; }
};

class INetworkSimDataHandler {
 public:
  explicit INetworkSimDataHandler(CNetwork& network) : network_(network) {}
  INetworkSimDataHandler(const INetworkSimDataHandler&) = delete;
  INetworkSimDataHandler& operator=(const INetworkSimDataHandler&) = delete;
  virtual ~INetworkSimDataHandler() = default;

  CNetwork& GetNetwork() const { return network_; }

  // Appends a handler to the registration order.
  virtual void AddSimDataHandler(ISimDataHandler* handler) = 0;
  virtual CDelayedTransaction& GetDelayedTransaction() = 0;
  virtual void BeginTimeStep() = 0;
  virtual void EndTimeStep() = 0;
  virtual bool IsInTimeStep() const = 0;
  virtual double GetSimulationSecond() const = 0;
  // Sets the time-step length from `resolution` steps per s; returns it.
  virtual uint32_t UpdateTimeStepLength(uint32_t resolution) = 0;
  // The simulation time within 0.001 s of a whole second.
  virtual bool IsWholeSecond() const = 0;
  virtual ZMessaging::MessageContext& GetMessageContext() = 0;
  // The record of the current simulation run; null outside a run and in a
  // test run or an animation replay.
  virtual CSimulationRun* GetSimulationRun() const { return nullptr; }

 private:
  CNetwork& network_;
};
