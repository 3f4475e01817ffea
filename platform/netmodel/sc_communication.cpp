/*
 * Binds the fields of a controller coupling to their attribute names and defaults, and reports a
 * missing sender or receiver.
 */
#include "platform/netmodel/sc_communication.h"

#include "platform/netmodel/signal_controller.h"

CSCCommunication::CSCCommunication() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CSCCommunication, "scCommunication", "scCommunications") {
  using C = CSCCommunication;
  t.Attr("no", &C::no, 0u).Key();
  t.Ref("fromSc", &C::fromSc);
  t.Attr("fromOutput", &C::fromOutput, 1u);
  t.Ref("toSc", &C::toSc);
  t.Attr("toInput", &C::toInput, 1u);
}

std::vector<std::pair<std::string, std::string>> CSCCommunication::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Both ends are tested on their own, so a coupling with neither end set reports two problems,
  // the sender's first.
  if (!fromSc) problems.push_back({"fromSc", "the signal controller that sends the value"});
  if (!toSc) problems.push_back({"toSc", "the signal controller that receives the value"});
  return problems;
}
