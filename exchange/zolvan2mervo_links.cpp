/*
 * Keeps a flat list of directed node pairs and gives both directions of a pair one number. Callers
 * add all pairs first, then call NumberLinks, and only then read numbers or rely on the order of
 * the entries. Lookups walk the list from the front. A pointer returned by Find does not outlast a
 * later AddLink or NumberLinks, since the first may move the entries and the second reorders them.
 */
#include "exchange/zolvan2mervo_links.h"

#include "core/message.h"
#include "platform/netmodel/link.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "Zolvan2MervoLinks";

}  // namespace

// The data of the first call stays in place when the pair is already there; SetData is the way to
// replace it.
bool CMervoLinks::AddLink(uint32_t fromNode, uint32_t toNode, void* data) {
  if (Contains(fromNode, toNode)) return false;
  entries_.push_back({0, fromNode, toNode, data});
  return true;
}

const CMervoLinks::LinkEntry* CMervoLinks::Find(uint32_t fromNode, uint32_t toNode) const {
  for (const LinkEntry& e : entries_)
    if (e.fromNode == fromNode && e.toNode == toNode) return &e;
  return nullptr;
}

bool CMervoLinks::Contains(uint32_t fromNode, uint32_t toNode) const { return Find(fromNode, toNode) != nullptr; }

void* CMervoLinks::GetData(uint32_t fromNode, uint32_t toNode) const {
  const LinkEntry* e = Find(fromNode, toNode);
  return e ? e->data : nullptr;
}

// 0 stands both for an unknown pair and for one that has not been numbered yet.
uint32_t CMervoLinks::GetNumber(uint32_t fromNode, uint32_t toNode) const {
  const LinkEntry* e = Find(fromNode, toNode);
  return e ? e->number : 0;
}

// Changes an existing entry only; a pair that was never added is an error in the caller and raises
// the assertion.
void CMervoLinks::SetData(uint32_t fromNode, uint32_t toNode, void* data) {
  for (LinkEntry& e : entries_)
    if (e.fromNode == fromNode && e.toNode == toNode) {
      e.data = data;
      return;
    }
  ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
}

void CMervoLinks::NumberLinks() {
  // The first two parts are the same for both directions, which makes them neighbours after
  // sorting; the from node then puts the smaller one first. Both (7, 3) and (3, 7) start with 3,
  // 7.
  const auto key = [](const LinkEntry& e) {
    return std::make_tuple(std::min(e.fromNode, e.toNode), std::max(e.fromNode, e.toNode), e.fromNode);
  };
  std::sort(entries_.begin(), entries_.end(), [&](const LinkEntry& a, const LinkEntry& b) { return key(a) < key(b); });
  uint32_t counter = 0;
  uint32_t previousFrom = 0;
  uint32_t previousTo = 0;
  uint32_t previousNumber = 0;
  for (LinkEntry& e : entries_) {
    // Looking back one entry suffices, because AddLink admits an ordered pair once and so at most
    // two entries share a node pair.
    e.number = e.fromNode == previousTo && e.toNode == previousFrom ? previousNumber : ++counter;
    previousFrom = e.fromNode;
    previousTo = e.toNode;
    previousNumber = e.number;
  }
}

// The order follows the entries and therefore changes when NumberLinks sorts them.
std::vector<uint32_t> CMervoLinks::GetNeighbourNodes(uint32_t node) const {
  std::vector<uint32_t> neighbours;
  std::set<uint32_t> seen;
  for (const LinkEntry& e : entries_) {
    uint32_t candidate = 0;
    if (e.fromNode == node) {
      candidate = e.toNode;
    } else if (e.toNode == node) {
      candidate = e.fromNode;
    } else {
      continue;
    }
    if (seen.insert(candidate).second) neighbours.push_back(candidate);
  }
  return neighbours;
}

// A name wins over the kind of link: a named connector is shown like any other named link.
std::wstring MakeMervoLinkName(const CLink& link) {
  const auto number = static_cast<int>(link.GetNo());
  if (!link.name.empty())
    return ZMessaging::Message2<std::wstring, int>(false, L"%s (%d)", ZUtils::Utf8ToWide(link.name), number).Get();
  if (link.IsConnector())
    return ZMessaging::Message1<int>(true, L"ZOLVAN Verbindungsstrecke %d", number).Get();
  return ZMessaging::Message1<int>(true, L"ZOLVAN Strecke %d", number).Get();
}

}  // namespace zolvan::exchange
