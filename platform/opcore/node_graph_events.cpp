/*
 * Keeps one process-wide listener in a function-local static, which SetListener() swaps and
 * raise() calls synchronously on the raising thread.
 */
#include "platform/opcore/node_graph_events.h"

#include <utility>

namespace {
CNodeGraphEvents::Listener& listener() {
  static CNodeGraphEvents::Listener instance;
  return instance;
}
void raise(CNodeGraphEvents::Event event) {
  if (listener()) listener()(event);
}
}  // namespace

void CNodeGraphEvents::PathsCreated() { raise(Event::PathsCreated); }
void CNodeGraphEvents::PathsDeleted() { raise(Event::PathsDeleted); }

CNodeGraphEvents::Listener CNodeGraphEvents::SetListener(Listener replacement) {
  // A moved-from std::function has an unspecified state, so the next line must assign it.
  Listener previous = std::move(listener());
  listener() = std::move(replacement);
  return previous;
}
