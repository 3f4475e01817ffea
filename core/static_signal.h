#pragma once
// ZUtils::StaticSignal: process-wide publish/subscribe per event tag. There
// is no signal object; each instantiation StaticSignal<Tag, Param> is one
// signal whose state is class-level. A subscriber attaches a slot through a
// ConnectionHandle that it keeps for as long as it wants to hear the event;
// the emitter calls notify.
//
// Re-entrancy: while a signal is notifying, a slot may attach or detach
// slots or notify the same signal again. Those requests are deferred: the
// slot list never changes while it is walked, attaches and detaches take
// effect after the last slot of the current pass in request order, and a
// nested notification is delivered as a pass of its own after the current
// one. So:
//   - slots are called in the order of attachment;
//   - a slot detached during a pass is still called in that pass if the walk
//     has not reached it, and not in later passes;
//   - a slot attached during a pass is called from the next pass on.
//
// If a slot throws, the exception reaches the emitter; the deferred attaches
// and detaches of that pass are still carried out (so the slot list matches
// the handles), the notifications queued behind it are dropped, and the
// signal leaves its notifying state, so later notifications run normally.
//
// A signal takes no lock: all use of one signal must come from one thread at
// a time, never from inside a parallel loop.
//
// Precondition failures (attaching a handle that is attached, detaching one
// that is not) are reported through ZUtils::PostAssert and the operation
// goes on as documented at each step.

#include "platform/zutils/post_assert.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ZUtils {

// The parameter of signals that carry nothing.
struct NullNotifyParam {};

template <typename EventTag, typename Param = NullNotifyParam>
class StaticSignal {
 public:
  // A slot takes the parameter by reference and returns nothing. An empty
  // slot throws std::bad_function_call when it is due.
  using Slot = std::function<void(Param&)>;

 private:
  using SlotList = std::list<Slot>;  // positions stay valid while others come and go

 public:
  class ConnectionHandle {
   public:
    // The record shared by the handle and every deferred operation naming it.
    struct Connection {
      typename SlotList::iterator position{};  // meaningful only while connected
      bool released = false;                   // the handle is gone; a pending attach does nothing
      bool connected = false;                  // the slot is in the slot list
    };

    ConnectionHandle() : connection_(std::make_shared<Connection>()) {
      // Makes sure the signal's state is created before a file-level handle,
      // and therefore destroyed after it.
      state();
    }
    ConnectionHandle(const ConnectionHandle&) = delete;
    ConnectionHandle& operator=(const ConnectionHandle&) = delete;

    // Detaches as disconnect does, then marks the record released so that an
    // attach still pending for it is dropped.
    ~ConnectionHandle() {
      if (connection_->connected) {
        disconnect();
      }
      connection_->released = true;
    }

    // Detaches the slot now, or at the end of the current pass while the
    // signal is notifying. Does nothing when the slot is not attached (an
    // attach still pending is not cancelled by this).
    void disconnect() {
      if (!connection_->connected) {
        return;
      }
      if (state().notifying) {
        state().pendingOperations.push_back([record = connection_] { delayedDetach(record); });
      } else {
        StaticSignal::disconnect(connection_);
      }
    }

    // Whether the handle's slot is in the slot list now.
    bool isConnected() const { return connection_->connected; }

   private:
    friend class StaticSignal;
    std::shared_ptr<Connection> connection_;
  };

  // Attaches `slot` now, or at the end of the current pass while the signal
  // is notifying; `handle` then controls the attachment.
  static void attach(Slot slot, ConnectionHandle& handle) {
    State& s = state();
    if (handle.connection_->connected && !s.notifying) {
      PostAssert(kSourceName, kAttachWhileAttachedLine, __PRETTY_FUNCTION__);
    }
    if (s.notifying) {
      s.pendingOperations.push_back([slot = std::move(slot), record = handle.connection_]() mutable {
        delayedAttach(std::move(slot), record);
      });
    } else {
      connect(handle.connection_, std::move(slot));
    }
  }

  // Delivers `param` to every attached slot; from inside a slot, queues it
  // for a pass after the current one.
  static void notify(Param& param) {
    State& s = state();
    if (s.notifying) {
      s.queuedNotifications.push_back(param);
      return;
    }
    s.notifying = true;
    try {
      deliver(param);
      while (!s.queuedNotifications.empty()) {
        std::vector<Param> batch;
        batch.swap(s.queuedNotifications);
        for (Param& queued : batch) {
          deliver(queued);
        }
      }
    } catch (...) {
      runPendingOperations();
      s.queuedNotifications.clear();
      s.notifying = false;
      throw;
    }
    s.notifying = false;
  }

  // notify with a default parameter, for signals that carry nothing.
  static void notify()
    requires std::is_same_v<Param, NullNotifyParam>
  {
    NullNotifyParam param;
    notify(param);
  }

  static bool isNotifying() { return state().notifying; }
  static std::size_t slotCount() { return state().slots.size(); }

 private:
  static constexpr const char* kSourceName = "signal_slot";
  static constexpr int kAttachWhileAttachedLine = 167;
  static constexpr int kConnectWhileConnectedLine = 302;
  static constexpr int kDisconnectWhileDisconnectedLine = 313;
  static constexpr int kDelayedAttachWhileConnectedLine = 322;

  using Record = std::shared_ptr<typename ConnectionHandle::Connection>;

  struct State {
    SlotList slots;
    std::vector<std::function<void()>> pendingOperations;
    std::vector<Param> queuedNotifications;
    bool notifying = false;
  };

  static State& state() {
    static State s;
    return s;
  }

  // Appends the slot; an already connected record reports, and then refers
  // to the new entry while the old one stays attached.
  static void connect(const Record& record, Slot slot) {
    if (record->connected) {
      PostAssert(kSourceName, kConnectWhileConnectedLine, __PRETTY_FUNCTION__);
    }
    SlotList& slots = state().slots;
    slots.push_back(std::move(slot));
    record->position = std::prev(slots.end());
    record->connected = true;
  }

  static void disconnect(const Record& record) {
    if (!record->connected) {
      PostAssert(kSourceName, kDisconnectWhileDisconnectedLine, __PRETTY_FUNCTION__);
      return;
    }
    record->connected = false;
    state().slots.erase(record->position);
  }

  static void delayedAttach(Slot slot, const Record& record) {
    if (record->connected) {
      PostAssert(kSourceName, kDelayedAttachWhileConnectedLine, __PRETTY_FUNCTION__);
    }
    if (!record->released) {
      connect(record, std::move(slot));
    }
  }

  static void delayedDetach(const Record& record) {
    if (record->connected) {
      disconnect(record);
    }
  }

  // One pass: every slot in order, then the operations deferred so far.
  static void deliver(Param& param) {
    for (Slot& slot : state().slots) {
      slot(param);
    }
    runPendingOperations();
  }

  static void runPendingOperations() {
    std::vector<std::function<void()>> operations;
    operations.swap(state().pendingOperations);
    for (std::function<void()>& operation : operations) {
      operation();
    }
  }
};

}  // namespace ZUtils
