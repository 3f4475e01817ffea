#include "platform/netfoundation/cmd_object.h"

namespace {

// A handler for a redo outside the processor: runs nothing itself and never
// reports an error, because the command was checked when it first ran.
class RedoHandler final : public ICommandHandler {
 public:
  void operator()(const std::vector<CCmdObject*>& commands, bool undo) override {
    if (undo) {
      for (auto it = commands.rbegin(); it != commands.rend(); ++it) (*it)->Undo();
    } else {
      for (CCmdObject* c : commands) c->Redo();
    }
  }
  bool HasErrors() const override { return false; }
};

}  // namespace

void CCmdObject::Redo() {
  RedoHandler handler;
  Do(handler);
}
