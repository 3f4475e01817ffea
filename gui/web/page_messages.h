#pragma once
// The browser page's message pane: the errors, warnings and notes the
// message bus shows a user, of the runs and of every command, in the user's
// language, each with the command it came from. The page's counterpart of
// the messages window; while it lives it receives what that window would.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace ZMessaging {
class ProtocolWriter;
}

namespace zolvan::gui::web {

// Messages kept for the page; older ones are dropped (the message log file
// keeps them all).
inline constexpr std::size_t kPageMessagesKept = 500;

class PageMessages {
 public:
  // Attaches a writer to the message bus; the destructor detaches it.
  PageMessages();
  ~PageMessages();
  PageMessages(const PageMessages&) = delete;
  PageMessages& operator=(const PageMessages&) = delete;

  // What the messages that follow come from ("Continuous", "Key +"); empty
  // for none.
  void SetSource(std::string source);
  // How many messages arrived so far; it grows with every message, also
  // when old ones are dropped.
  uint64_t Count() const;
  // {"count":N,"messages":[{"n":N,"level":"error"|"warning"|"note","text":...,"source":...}, ...]}
  // oldest first.
  std::string Json() const;

  // Any thread: one message of the bus (its priority as the bus numbers it).
  void Add(uint32_t priority, std::string text);

 private:
  struct Entry {
    uint64_t number;
    uint32_t priority;
    std::string text;
    std::string source;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  uint64_t count_ = 0;
  std::string source_;
  ZMessaging::ProtocolWriter* writer_ = nullptr;  // owned by the bus while attached
};

}  // namespace zolvan::gui::web
