#pragma once
// CSCCommunication: a coupling between two signal controllers. Every
// controller step the value the sending controller reports for its output
// `fromOutput` is fed into input `toInput` of the receiving controller, one
// exchange later, so that controllers of the same step all see the values of
// the exchange before.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <utility>
#include <vector>

class CSignalController;

class CSCCommunication : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CSCCommunication, kNetObjectTypeSCCommunication)

 public:
  CSCCommunication();

  CKeyRef<CSignalController> fromSc;
  uint32_t fromOutput = 1;  // output port of the sending controller
  CKeyRef<CSignalController> toSc;
  uint32_t toInput = 1;     // input port of the receiving controller

  CSignalController* GetSendingController() const { return fromSc.get(); }
  CSignalController* GetReceivingController() const { return toSc.get(); }
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
