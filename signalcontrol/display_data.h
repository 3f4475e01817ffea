#pragma once
// Signalization display data: what the signal windows draw of a run. One
// handler per network keeps a display record per signal controller, in
// step with the network's controllers, and the run's switch log, the last
// lines of the signal changes. Changes to the network mark the records;
// they are brought up to date when the change is done.

#include "platform/netmodel/network_listener.h"
#include "signalcontrol/signal_times_history.h"
#include "signalcontrol/controller_protocol.h"
#include "signalcontrol/protocol_window_text.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CNetwork;
class CSignalController;

namespace zolvan::signalcontrol {

// The display record of one controller.
struct SignalControllerDisplayData {
  SignalControllerDisplayData(const CSignalController& sc, const CNetwork& network)
      : signalTimes(sc, network), controller(&sc) {}
  // Rebuilds the signal-times rows after the controller changed.
  void Clear() {
    BuildSignalTimesHistories(signalTimes);
    cleared += 1;
  }

  tagSZPDaten signalTimes;
  // The controller and detector protocol: its text and its columns.
  PFDaten protocol{30, 100};
  std::vector<ScDetColumn> protocolColumns;
  const CSignalController* controller;
  bool valid = true;
  int32_t cleared = 0;  // how often its signal-times data was emptied
};

// The switch log: one header line and the last 40 signal changes of all
// controllers, the text of the switch-log window.
class SwitchLog {
 public:
  static constexpr std::size_t kLines = 40;

  // At the start of signal control: the header, no lines.
  void Reset();
  void Append(const std::wstring& line) { text.AddLine(line); }
  const std::wstring& Header() const { return text.headerLines.front(); }
  std::vector<std::wstring> Lines() const { return text.Lines(); }

  PFDaten text{1, kLines};
};

class CSignalizationDynamicDataHandlerImpl : public CNetworkListenerBase {
 public:
  explicit CSignalizationDynamicDataHandlerImpl(CNetwork& network);
  ~CSignalizationDynamicDataHandlerImpl() override;
  CSignalizationDynamicDataHandlerImpl(const CSignalizationDynamicDataHandlerImpl&) = delete;
  CSignalizationDynamicDataHandlerImpl& operator=(const CSignalizationDynamicDataHandlerImpl&) = delete;

  // The whole map is rebuilt when the current change is done.
  void MarkAllChanged();
  // The controller's record is cleared when the current change is done.
  void MarkControllerChanged(const CSignalController& controller);
  // Brings the records up to date after a change of the network.
  void ProcessChanges();
  // The controller's display record; null when it has none.
  SignalControllerDisplayData* GetControllerData(const CSignalController& controller) const;
  // At run start: every controller's signal-times data emptied, the switch
  // log reset.
  void PrepareDisplayForRun();
  SwitchLog& GetSwitchLog() { return switchLog_; }

  void NetObjectInserted(const CNetObjectRef& object) override;
  void NetObjectRemoved(const CNetObjectRef& object) override;
  void NetObjectAttributeChanged(const CNetObjectRef& object, const std::string& attributeOwner,
                                 const std::string& attribute) override;
  void NetworkRead() override;
  void NetworkCleared() override;

 private:
  CNetwork& network_;
  std::map<const CSignalController*, std::unique_ptr<SignalControllerDisplayData>> records_;
  SwitchLog switchLog_;
  bool changed_ = false;
  bool built_ = false;
};

// The display handler of the global network, or null.
CSignalizationDynamicDataHandlerImpl* GetSignalizationDisplayData();
// Who keeps the display handler of each network (the program's dynamic-data
// bundle, app/dynamic_data_bundle.h) installs its look-up here when it
// starts; none installed: no network has one. Returns the previous one.
using DisplayDataLookup = CSignalizationDynamicDataHandlerImpl* (*)(const CNetwork& network);
DisplayDataLookup SetDisplayDataLookup(DisplayDataLookup lookup);

}  // namespace zolvan::signalcontrol
