#pragma once
// Signal controllers, groups and heads added to a network built in code, for
// the tests of the signal records and the signal-head states.

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"

#include <cstdint>
#include <memory>

namespace zolvan::testing {

inline CSignalController* AddSignalController(CNetwork& net, uint32_t number, bool active = true,
                                              SignalControllerType type = SignalControllerTypeFixedTime) {
  auto controller = net.GetManager<CSignalController>().New(number);
  controller->active = active;
  controller->type = type;
  CSignalController* raw = controller.get();
  net.GetManager<CSignalController>().Insert(std::move(controller));
  return raw;
}

// A head on lane 1 of `link` at `position`; without a group a block signal.
inline CSignalHead* AddSignalHead(CNetwork& net, uint32_t number, CLink* link, double position,
                                  CSignalController* controller = nullptr, uint32_t group = 0) {
  auto head = net.GetManager<CSignalHead>().New(number);
  head->link.Set(link);
  head->lane = 1;
  head->pos = position;
  if (controller) head->sc.Set(controller);
  head->sg = group;
  head->isBlockSignal = group == 0;
  CSignalHead* raw = head.get();
  net.GetManager<CSignalHead>().Insert(std::move(head));
  return raw;
}

}  // namespace zolvan::testing
