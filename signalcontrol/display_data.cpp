/*
 * Maintains one display record per signal controller of a network and offers them, with the switch
 * log, to the code that draws. The handler registers itself as a network listener; its callbacks
 * for controller changes mark what changed and then run ProcessChanges, which either clears single
 * records or rebuilds the whole map. A free function finds the global network's handler through a
 * look-up pointer installed at run time.
 */
#include "signalcontrol/display_data.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/switch_log_window.h"

#include <algorithm>
#include <atomic>

namespace zolvan::signalcontrol {

void SwitchLog::Reset() { InitSCSwitchLogWindow(*this); }

CSignalizationDynamicDataHandlerImpl::CSignalizationDynamicDataHandlerImpl(CNetwork& network) : network_(network) {
  switchLog_.Reset();
  network_.AddNetworkListener(this);
  // This forces the first full build, so controllers already in the network get their records
  // without waiting for a callback.
  MarkAllChanged();
  ProcessChanges();
}

CSignalizationDynamicDataHandlerImpl::~CSignalizationDynamicDataHandlerImpl() {
  network_.RemoveNetworkListener(this);
}

void CSignalizationDynamicDataHandlerImpl::MarkAllChanged() {
  changed_ = true;
  built_ = false;
}

void CSignalizationDynamicDataHandlerImpl::MarkControllerChanged(const CSignalController& controller) {
  if (SignalControllerDisplayData* record = GetControllerData(controller)) record->valid = false;
  changed_ = true;
}

void CSignalizationDynamicDataHandlerImpl::ProcessChanges() {
  if (!changed_) return;
  if (built_) {
    // A record stays invalid once marked; every later change clears it again.
    for (auto& [controller, record] : records_)
      if (!record->valid) record->Clear();
  } else {
    // Controllers that remain keep their record object, so pointers from GetControllerData, the
    // protocol text and the cleared count survive a rebuild. With A and B before and A and C now,
    // A's record moves over, C's is new and B's is destroyed when records_ is replaced.
    std::map<const CSignalController*, std::unique_ptr<SignalControllerDisplayData>> rebuilt;
    for (const CSignalController& sc : network_.GetManager<CSignalController>()) {
      auto old = records_.find(&sc);
      if (old != records_.end()) {
        old->second->Clear();
        rebuilt[&sc] = std::move(old->second);
      } else {
        rebuilt[&sc] = std::make_unique<SignalControllerDisplayData>(sc, network_);
      }
    }
    records_ = std::move(rebuilt);  // the records of removed controllers go with the old map
    built_ = true;
  }
  changed_ = false;
}

SignalControllerDisplayData* CSignalizationDynamicDataHandlerImpl::GetControllerData(
    const CSignalController& controller) const {
  auto it = records_.find(&controller);
  return it != records_.end() ? it->second.get() : nullptr;
}

void CSignalizationDynamicDataHandlerImpl::PrepareDisplayForRun() {
  // Pending marks are worked off first, so the loops below meet the current set of controllers.
  ProcessChanges();
  for (auto& [controller, record] : records_) {
    // Detectors may have come or gone since the rows were built.
    BuildSignalTimesHistories(record->signalTimes, true);
    ResetSignalTimesHistory(record->signalTimes);
  }
  for (auto& [controller, record] : records_) InitSCDetProtocolData(*record, network_);
  switchLog_.Reset();
}

// The network model reports each change when it is done: it is processed
// right away.
void CSignalizationDynamicDataHandlerImpl::NetObjectInserted(const CNetObjectRef& object) {
  if (object.Get<CSignalController>() == nullptr) return;
  MarkAllChanged();
  ProcessChanges();
}

void CSignalizationDynamicDataHandlerImpl::NetObjectRemoved(const CNetObjectRef& object) {
  if (object.Get<CSignalController>() == nullptr) return;
  MarkAllChanged();
  ProcessChanges();
}

void CSignalizationDynamicDataHandlerImpl::NetObjectAttributeChanged(const CNetObjectRef& object, const std::string&,
                                                                     const std::string&) {
  const CSignalController* controller = object.Get<CSignalController>();
  if (controller == nullptr) return;
  MarkControllerChanged(*controller);
  ProcessChanges();
}

void CSignalizationDynamicDataHandlerImpl::NetworkRead() {
  MarkAllChanged();
  ProcessChanges();
}

// The keys are raw controller addresses and must not outlive the controllers. Look-ups give null
// until MarkAllChanged and ProcessChanges fill the map again.
void CSignalizationDynamicDataHandlerImpl::NetworkCleared() { records_.clear(); }

namespace {
std::atomic<DisplayDataLookup> gDisplayDataLookup{nullptr};
}  // namespace

DisplayDataLookup SetDisplayDataLookup(DisplayDataLookup lookup) { return gDisplayDataLookup.exchange(lookup); }

CSignalizationDynamicDataHandlerImpl* GetSignalizationDisplayData() {
  const CNetwork* network = GetGlobalNetwork();
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // exchanges it in between.
  const DisplayDataLookup lookup = gDisplayDataLookup.load();
  return network != nullptr && lookup != nullptr ? lookup(*network) : nullptr;
}

}  // namespace zolvan::signalcontrol
