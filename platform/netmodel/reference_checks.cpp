#include "platform/netmodel/reference_checks.h"

#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

void CheckNumbersExist(const CNetObjectBase& object, const char* attribute, const std::vector<uint32_t>& numbers,
                       int32_t typeNumber, std::vector<std::pair<std::string, std::string>>& problems) {
  const CNetworkBase* net = object.GetNetwork();
  if (!net) return;
  for (uint32_t n : numbers) {
    if (!net->FindObject(typeNumber, n)) {
      problems.push_back({attribute, "numbers of existing " + std::string(NetObjectTypeName(typeNumber)) + " objects, got " +
                                         std::to_string(n)});
      return;
    }
  }
}

namespace {
constexpr double kPositionToleranceM = 0.001;
}

void CheckLanePosition(const CLink* link, uint32_t linkKey, uint32_t lane, bool zeroMeansAll, double pos,
                       const char* posAttribute, std::vector<std::pair<std::string, std::string>>& problems) {
  if (!link) {
    problems.push_back({"link", linkKey ? "an existing link, got " + std::to_string(linkKey) : std::string("a link")});
    return;
  }
  if (!(lane == 0 && zeroMeansAll) && (lane < 1 || lane > link->GetNumLanes()))
    problems.push_back({"lane", "a lane of link " + std::to_string(link->GetNo()) + " (1 to " +
                                    std::to_string(link->GetNumLanes()) + "), got " + std::to_string(lane)});
  if (pos > link->GetLength() + kPositionToleranceM)
    problems.push_back({posAttribute, "a position on link " + std::to_string(link->GetNo()) + " (length " +
                                          AttrText::FormatDouble(link->GetLength()) + " m), got " +
                                          AttrText::FormatDouble(pos)});
}
