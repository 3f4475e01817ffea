#pragma once
// CNodeGraphEvents: what the assignment tells the user interface about its
// paths, so that path lists are refreshed. One listener at a time; without
// one an event is dropped.

#include <functional>

class CNodeGraphEvents {
 public:
  enum class Event { PathsCreated, PathsDeleted };
  using Listener = std::function<void(Event)>;

  static void PathsCreated();
  static void PathsDeleted();
  // Installs `listener` and returns the one it replaces (empty: none).
  static Listener SetListener(Listener listener);
};
