/*
 * Holds the status texts in one mutex-guarded array; writers replace one field at a time, readers
 * copy it whole.
 */
#include "services/status_text.h"

#include "platform/msgbus/message.h"
#include "platform/zutils/post_assert.h"

#include <mutex>

namespace zolvan::app {
namespace {

constexpr int kLineFieldOutOfRange = 1;

struct StatusFields {
  std::mutex mutex;
  std::array<std::wstring, kStatusLineFieldCount> fields;
};

// Built on first use, so even a call during static initialisation finds a constructed mutex.
StatusFields& state() {
  static StatusFields s;
  return s;
}

}  // namespace

int statusln_clear(int field) {
  if (field >= 1 && field <= kStatusLineFieldCount) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Fields count from 1: field 3 is fields[2].
    state().fields[field - 1].clear();
  }
  return field;
}

void statusln_text(const ZMessaging::Message& message, int alignment, int field) {
  (void)alignment;
  if (field < 1 || field > kStatusLineFieldCount) {
    ZUtils::PostAssert("statusln", kLineFieldOutOfRange, "void statusln_text(const Message&, int, int)");
    return;
  }
  // Locked only after the range check, so the assertion is posted without the mutex held.
  std::lock_guard<std::mutex> lock(state().mutex);
  state().fields[field - 1] = message.Get();
}

void statusln_show_message(const std::wstring& text, int field) {
  statusln_text(ZMessaging::Message(false, text), 0, field);
}

std::array<std::wstring, kStatusLineFieldCount> StatusLineFields() {
  // The copy is complete before the lock is released.
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().fields;
}

}  // namespace zolvan::app
