/*
 * Holds the process-wide handler in an atomic pointer; installing another does not delete the
 * previous one.
 */
#include "platform/netmodel/layout_callbacks.h"

#include <atomic>

namespace {

std::atomic<ILayoutCallbackHandler*> installed{nullptr};

}  // namespace

ILayoutCallbackHandler* ILayoutCallbackHandler::Get() { return installed.load(); }
void ILayoutCallbackHandler::Set(ILayoutCallbackHandler* handler) { installed.store(handler); }
