#pragma once
// Signal heads at run time. Every signal head gets a CSignalHeadSimData: an
// element of kind 8 in its lane's list, through which the leader search finds
// the head; its record carries the state the head shows (set by
// SchalteAlleSignalgeber), the head's type value and, in the desired-speed
// field, the head's block speed. The handler also registers each head's
// position in the lane records of the lanes that lead to it or follow it
// within the signal-zone reach, sorted per lane, so that the interaction pass
// tells cheaply whether a vehicle is near a signal.

#include "simdata/sim_data_handler.h"

#include <cstdint>

class CSignalHead;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::pedestrians {
class CStateMembrane;
}

namespace zolvan::simdata {

class CSignalHeadSimData {
 public:
  explicit CSignalHeadSimData(kernel::TFahrzeug* element) : element_(element) {}
  // The head's lane element; it belongs to the lane list.
  kernel::TFahrzeug* GetElement() const { return element_; }
  // The number of the line that holds pedestrians at a head used for them
  // (every head takes one, in manager order from 1).
  int32_t membraneNumber = 0;
  // That line, made (and owned) by the pedestrian crossing handler at run
  // start; null for a head not used for pedestrians.
  pedestrians::CStateMembrane* membrane = nullptr;

 private:
  kernel::TFahrzeug* element_;
};

// Colours of the signal states, 32-bit ARGB.
inline constexpr uint32_t kColorRed = 0xFFFF0000u;
inline constexpr uint32_t kColorAmber = 0xFFFFFF00u;
inline constexpr uint32_t kColorGreen = 0xFF00FF00u;
inline constexpr uint32_t kColorDark = 0u;

class CSignalHeadSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CSignalHeadSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CSignalHeadSimDataHandlerImpl() override = default;
  CSignalHeadSimDataHandlerImpl(const CSignalHeadSimDataHandlerImpl&) = delete;
  CSignalHeadSimDataHandlerImpl& operator=(const CSignalHeadSimDataHandlerImpl&) = delete;

  // One element per signal head whose lane has a record: code 'S' with a
  // signal group, 'B' without; green for a block signal, else red when the
  // group's controller is active and off otherwise. Registers the head
  // positions and sorts every lane's positions. Always true.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the records; the elements stay in the lane lists, which release them.
  void ClearSimData() override;

  // The state the head's element shows; 0 for a head without record.
  int32_t GetSignalHeadState(const CSignalHead& head) const;
  // The colour of a state; flashing states are lit in the blink phase: in
  // odd seconds at one step per second, else from x.45 to the next whole second.
  uint32_t GetSignalStateColor(int32_t state) const;

 private:
  CNetwork& network_;
  int32_t membraneCounter_ = 0;
};

// Appends `position` (m on `element`'s lane) to the signal-head positions of
// the lanes that lead to the element within `distance` (m) upstream, across
// connectors, each in that lane's coordinate.
void RegisterHeadPositionUpstream(kernel::TFahrzeug& element, double position, double distance);
// The same for the lanes that follow within `distance` downstream.
void RegisterHeadPositionDownstream(kernel::TFahrzeug& element, double position, double distance);

}  // namespace zolvan::simdata
