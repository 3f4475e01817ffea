#pragma once
// Signal groups at run time. Every signal group of every signal controller
// gets a CSignalGroupSimData that holds its current and previous state, the
// time in the current state and the phase statistics the network model reads;
// signal control switches the states during the run and the signal heads
// show them (SchalteAlleSignalgeber). The records belong to the handler,
// which attaches each to its group (CSignalGroup::SetSimData).

#include "simdata/sim_data_handler.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSignalGroup;

namespace zolvan::simdata {

// Phase kinds of the statistics: 0 to 11; kinds 1 (red), 3 (green) and 4
// (amber) are answered by GetMeanPhaseDuration.
inline constexpr int kPhaseKinds = 12;
inline constexpr int kPhaseKindRed = 1;
inline constexpr int kPhaseKindGreen = 3;
inline constexpr int kPhaseKindAmber = 4;

// The name of a signal state (1 "Red" to 11 "GreenAmber"), as the network
// model names them; empty for any other number.
std::string SignalizationStateName(int32_t state);

struct PhaseStatistics {
  bool active = false;
  double startTime = 0.0;     // s, start of the current or last phase of the kind
  double lastDuration = 0.0;  // s, of the last completed phase
  int32_t count = 0;          // recorded durations, 0 or 1
};

class CSignalGroupSimData {
 public:
  explicit CSignalGroupSimData(CSignalGroup& group);

  CSignalGroup& GetSignalGroup() const { return *group_; }

  // 3 for a green-arrow group, 7 for a flashing group, 1 otherwise.
  int32_t typeCode = 1;
  int32_t previousState = 5;
  int32_t currentState = 5;
  std::array<int32_t, 3> controlStates{5, 5, 5};  // kept by signal control
  int32_t controlWord = 0;
  double timeInState = 0.0;   // s; compared with the group's minimum green and red
  double controlValue = 0.0;
  // Their difference is the default green duration of the statistics (s).
  double greenTimeStart = 0.0;
  double greenTimeEnd = 0.0;
  bool setExternally = false;  // the state was set from outside signal control
  std::array<PhaseStatistics, kPhaseKinds> phases{};

 private:
  CSignalGroup* group_;
};

// The previous state becomes the current one, then the current state `state`.
void SetSignalGroupState(CSignalGroupSimData& record, int32_t state);

// What signal control reads and does without holding the handler: the
// group's current state from its record (0 without one), whether it was set
// from outside signal control, and fresh records for every group through the
// run's group handler (nothing without a run registry).
int32_t GetSignalGroupState(const CSignalGroup& group);
bool IsSignalGroupStateSetExternally(const CSignalGroup& group);
void CreateSignalGroupRecords(CNetwork& network);

class CSignalGroupSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CSignalGroupSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  // The records go with the handler; ClearSimData detached them before.
  ~CSignalGroupSimDataHandlerImpl() override = default;
  CSignalGroupSimDataHandlerImpl(const CSignalGroupSimDataHandlerImpl&) = delete;
  CSignalGroupSimDataHandlerImpl& operator=(const CSignalGroupSimDataHandlerImpl&) = delete;

  // CreateSignalGroupRecords; always true.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // DeleteSignalGroupRecords.
  void ClearSimData() override;

  // The current state; 0 for a group without record.
  int32_t GetSignalGroupState(const CSignalGroup& group) const;
  // Sets the current state (the previous one stays) and marks it as set from
  // outside signal control; nothing for a group without record.
  void SetSignalGroupStateExternally(CSignalGroup& group, int32_t state);
  bool IsSignalGroupStateSetExternally(const CSignalGroup& group) const;
  void SetSignalGroupStateSetExternally(CSignalGroup& group, bool set);
  // s; 0 without record or for a kind outside 0 to 11.
  double GetPhaseStartTime(const CSignalGroup& group, int kind) const;
  // s: the recorded duration of the kind's last phase; before one ended the
  // group's minimum red (kind 1), the record's default green (kind 3) or the
  // group's amber time (kind 4); 0 for any other kind or without record.
  double GetMeanPhaseDuration(const CSignalGroup& group, int kind) const;
  int32_t GetPhaseCount(const CSignalGroup& group, int kind) const;
  // Records the start of every phase kind that became active and the
  // duration of every one that ended since the last call.
  void UpdatePhaseStatistics(CSignalGroup& group);
  // Marks the phase kinds the group's state shows: red and red-amber kind 1,
  // green kind 3; the other flags are left as they are.
  virtual void GetActivePhaseKinds(const CSignalGroup& group, bool& kind3, bool& kind4, bool& kind1) const;

  // Gives every signal group a fresh record with its initial state: off when
  // its controller is inactive or of type 10, else red for a normal group
  // and off for the other types. Also called by the start of signal control,
  // after the controllers started; the records of an earlier pass are
  // released then.
  void CreateSignalGroupRecords();
  // Detaches and deletes every record.
  void DeleteSignalGroupRecords();
  // The records the handler holds: one per signal group after creation.
  std::size_t RecordCount() const { return records_.size(); }

 private:
  CNetwork& network_;
  std::vector<std::unique_ptr<CSignalGroupSimData>> records_;
};

}  // namespace zolvan::simdata
