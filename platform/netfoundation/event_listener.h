#pragma once
// Event sources and listeners. Registration is mutual: the source holds the
// listener and the listener holds the source, so that destroying either side
// leaves no pointer to it on the other.

#include <algorithm>
#include <vector>

template <class E>
class CEventSource;

template <class E>
class CEventListenerBase {
 public:
  CEventListenerBase() = default;
  CEventListenerBase(const CEventListenerBase&) = delete;
  CEventListenerBase& operator=(const CEventListenerBase&) = delete;
  virtual void HandleEvent(const E& event) = 0;

  // Removes the links between this listener and the source, on both sides.
  // A source the listener does not hold changes nothing.
  void Detach(CEventSource<E>* source);
  const std::vector<CEventSource<E>*>& GetSources() const { return sources_; }

 protected:
  ~CEventListenerBase() { DetachAll(); }
  void DetachAll() {
    while (!sources_.empty()) Detach(sources_.front());
  }

 private:
  friend class CEventSource<E>;
  std::vector<CEventSource<E>*> sources_;
};

template <class E>
class CEventListener : public CEventListenerBase<E> {
 public:
  virtual ~CEventListener() = default;
};

template <class E>
class CEventSource {
 public:
  CEventSource() = default;
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;
  ~CEventSource() {
    while (!listeners_.empty()) listeners_.front()->Detach(this);
  }

  // Links the listener and the source on both sides, once.
  void RegisterHandler(CEventListenerBase<E>* listener) {
    if (!listener) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
    auto& s = listener->sources_;
    if (std::find(s.begin(), s.end(), this) == s.end()) s.push_back(this);
  }
  void UnregisterHandler(CEventListenerBase<E>* listener) {
    if (listener) listener->Detach(this);
  }
  // Calls every listener in registration order. A listener may detach itself
  // (or others) from within HandleEvent.
  void Broadcast(const E& event) {
    std::vector<CEventListenerBase<E>*> copy = listeners_;
    for (CEventListenerBase<E>* l : copy)
      if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->HandleEvent(event);
  }
  std::size_t GetListenerCount() const { return listeners_.size(); }

 private:
  friend class CEventListenerBase<E>;
  std::vector<CEventListenerBase<E>*> listeners_;
};

template <class E>
void CEventListenerBase<E>::Detach(CEventSource<E>* source) {
  auto& mine = sources_;
  auto it = std::find(mine.begin(), mine.end(), source);
  if (it == mine.end()) return;
  mine.erase(std::remove(mine.begin(), mine.end(), source), mine.end());
  auto& theirs = source->listeners_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}
