#include "platform/netmodel/pending_attributes.h"

#include <array>

namespace {

struct PendingAttribute {
  std::string_view element;  // the class's element name in the network file
  std::string_view name;
};

// Pending: link 2D length, the other display units
constexpr std::array kPendingAttributes{
    PendingAttribute{"link", "length2D"},               // display-unit converters of lengths
    PendingAttribute{"netPara", "unitSpeedSmall"},      // the remaining display units
    PendingAttribute{"netPara", "unitLengthVeryShort"},
    PendingAttribute{"netPara", "unitLengthLong"},
};

}  // namespace

bool IsAttributeNotYetAvailable(const CAttributeIFBase& attributes, std::string_view attribute) {
  if (attributes.Find(attribute)) return false;
  for (const PendingAttribute& p : kPendingAttributes)
    if (p.element == attributes.GetElementName() && p.name == attribute) return true;
  return false;
}
