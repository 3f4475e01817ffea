/*
 * Checks network objects and words what is wrong with them as pairs of attribute name and
 * expectation. CheckObjectConsistency runs an object's own check and then walks down through its
 * owned items. ProblemsWithValue does this before and after a tentative assignment, including the
 * objects that refer to the changed one, and returns only what the change added. The remaining
 * functions are building blocks for numbers, lane positions and routes, which the checks of the
 * individual classes can share.
 */
#include "platform/netmodel/reference_checks.h"

#include "platform/attrbase/attribute_if.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/type_manager.h"

#include <algorithm>

// Reports the first missing number only: for 3, 7 and 9 with just 3 in the network, the entry
// names 7. An object without a network passes, because there is nothing to look the numbers up in.
void CheckNumbersExist(const CNetObjectBase& object, const char* attribute, const std::vector<uint32_t>& numbers,
                       int32_t typeNumber, AttributeProblems& problems) {
  const CNetworkBase* net = object.GetNetwork();
  if (!net) return;
  for (uint32_t n : numbers) {
    if (!net->FindObject(typeNumber, n)) {
      problems.push_back(
          {attribute, "numbers of existing " + ObjectTypeNameForUsers(*net, typeNumber) + " objects, got " +
                          std::to_string(n)});
      return;
    }
  }
}

namespace {
constexpr double kPositionToleranceM = 0.001;

// Goes depth first through the child collections and ends at items that own nothing. The holder
// comes untyped, so it must be of the class that aif describes. The sink receives the item at
// fault and not the outermost object.
void checkOwnedItems(const void* holder, const CAttributeIFBase& aif, const ConsistencyProblemSink& sink) {
  for (const CChildCollectionDesc& c : aif.GetChildren()) {
    const CAttributeIFBase& itemIF = c.itemIF();
    const std::size_t n = c.count(holder);
    for (std::size_t i = 0; i < n; ++i) {
      const void* item = c.cat(holder, i);
      // An item class with a type number is a network object and checks
      // itself; any other item has nothing to check but its own items.
      if (itemIF.GetTypeNumber() != 0) {
        // The cast goes through CAttrObject because a void pointer may only be turned back into
        // the type it was made from. A direct cast to CNetObjectBase could yield a wrong address.
        const auto* object = static_cast<const CNetObjectBase*>(static_cast<const CAttrObject*>(item));
        for (const auto& [attr, problem] : object->CheckConsistency()) sink(item, attr, problem);
      }
      checkOwnedItems(item, itemIF, sink);
    }
  }
}

// Restores an attribute's value when a tentative change goes out of scope.
class TentativeValue {
 public:
  // The old value is read in the initialiser list, hence before the body assigns the new one.
  TentativeValue(CAttrObject& object, const CAttributeDesc& attribute, const CDynAny& value)
      : object_(object), attribute_(attribute), old_(attribute.get(&object)) {
    attribute_.assign(&object_, value);
  }
  // Being in the destructor, the restore also happens when a check throws.
  ~TentativeValue() { attribute_.assign(&object_, old_); }
  // A copy would write the old value back a second time, at the end of its own lifetime.
  TentativeValue(const TentativeValue&) = delete;
  TentativeValue& operator=(const TentativeValue&) = delete;

 private:
  CAttrObject& object_;
  const CAttributeDesc& attribute_;
  CDynAny old_;
};
}  // namespace

// A missing link ends the check, while a wrong lane does not, so lane and position can both be
// reported. On a link with two lanes, lane 3 always fails and lane 0 passes only with
// zeroMeansAll. A negative position is not reported here.
void CheckLanePosition(const CLink* link, uint32_t linkKey, uint32_t lane, bool zeroMeansAll, double pos,
                       const char* posAttribute, AttributeProblems& problems) {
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

std::string ObjectTypeNameForUsers(const CNetworkBase& network, int32_t typeNumber) {
  const CTypeEntry* entry = network.GetTypeManager().GetByTypeNumber(typeNumber);
  // The element name is preferred, so that messages use the same word as the attribute table; a
  // type without an entry or name falls back to its number.
  if (entry && entry->attrIF && !entry->attrIF->GetElementName().empty()) return entry->attrIF->GetElementName();
  return "object of type " + std::to_string(typeNumber);
}

std::string ExpectedExistingObject(const CNetworkBase& network, int32_t typeNumber, uint32_t key) {
  return "an existing " + ObjectTypeNameForUsers(network, typeNumber) + ", got " + std::to_string(key);
}

// Expectations are worded to follow "expected", for example: attribute "lane": expected a lane of
// link 5. An empty attribute name drops the prefix.
std::string AttributeProblemText(const std::string& attribute, const std::string& expectation) {
  return (attribute.empty() ? std::string() : "attribute \"" + attribute + "\": ") + "expected " + expectation;
}

void CheckObjectConsistency(const CNetObjectBase& object, const ConsistencyProblemSink& sink) {
  for (const auto& [attr, problem] : object.CheckConsistency()) sink(&object, attr, problem);
  checkOwnedItems(&object, object.GetAttrIFBase(), sink);
}

namespace {
// The problems of the object and of the objects referring to it.
AttributeProblems problemsAround(CNetObjectBase& netObject) {
  AttributeProblems problems;
  CNetObjectBase* const netObjectPtr = &netObject;
  // The pointer to the item at fault is dropped here, so problems are told apart by their text
  // alone.
  const ConsistencyProblemSink collect = [&](const void*, const std::string& attr, const std::string& expectation) {
    problems.emplace_back(attr, expectation);
  };
  CheckObjectConsistency(*netObjectPtr, collect);
  CNetworkBase* net = netObjectPtr->GetNetwork();
  auto* target = dynamic_cast<CKeyedNetObject*>(netObjectPtr);
  // References are matched by type and number, so the search needs a keyed object within a
  // network.
  if (!net || !target) return problems;
  // A change of a link can move what refers to it off the link: those
  // objects are checked as the reader would check them.
  std::vector<CNetObjectBase*> referrers;
  // Holders are matched by key and not by pointer. Comparing with the last entry is enough to
  // avoid doubles as long as one object's references are visited in a row. The checks run only
  // after the walk over the managers has finished.
  const ReferenceVisitor find = [&](void* holder, CNetObjectBase& o, const CAttributeDesc& d) {
    if (&o != netObjectPtr && d.refTypeNumber == target->GetTypeNumber() && d.refKey(holder) == target->GetNo() &&
        (referrers.empty() || referrers.back() != &o))
      referrers.push_back(&o);
  };
  for (const auto& m : net->GetManagers()) m->ForEach([&](CKeyedNetObject& o) { ForEachReference(o, find); });
  for (CNetObjectBase* o : referrers) {
    // Named by the referring object, so that the user sees which one.
    const std::string owner = o->GetAttrIFBase().GetElementName() + " " + o->GetKeyString() + " ";
    CheckObjectConsistency(*o, [&](const void*, const std::string& attr, const std::string& expectation) {
      problems.emplace_back(owner + attr, expectation);
    });
  }
  return problems;
}
}  // namespace

// The object really holds the new value during the second round of checks and has the old one back
// on return. An empty result means that the change brings no new problem, not that the object has
// none.
AttributeProblems ProblemsWithValue(CAttrObject& object, const CAttributeDesc& attribute, const CDynAny& value) {
  auto* netObject = dynamic_cast<CNetObjectBase*>(&object);
  // Settings objects have no consistency of their own beyond their limits.
  if (!netObject) return {};
  // Only what the change brings is its fault: an object built in code may
  // lack what a file always has (points, lanes) and still be renamed.
  const AttributeProblems before = problemsAround(*netObject);
  AttributeProblems after;
  {
    const TentativeValue change(object, attribute, value);
    after = problemsAround(*netObject);
  }
  // Problems are compared as text, which often includes the value. On a link of 100 m, moving a
  // position from 120 to 130 changes "got 120" into "got 130" and so counts as new, whereas a
  // lasting complaint with unchanged wording is filtered out.
  AttributeProblems added;
  for (auto& problem : after)
    if (std::find(before.begin(), before.end(), problem) == before.end()) added.push_back(std::move(problem));
  return added;
}

namespace {
constexpr double kRoutePositionToleranceM = 0.001;

// Whether b can follow a in a route.
bool follows(const CLink* a, const CLink* b) {
  // One of the two must be a connector that names the other as its origin or target; two plain
  // links in a row do not connect.
  return (b->IsConnector() && b->GetFromLink() == a) || (a->IsConnector() && a->GetToLink() == b);
}
}  // namespace

// The destination link is not part of the result. Numbers that do not exist are skipped without a
// report, and a null decision link lets the sequence start with the first link found.
std::vector<CLink*> RouteLinksBeforeDestination(const CNetworkBase* network, CLink* decisionLink,
                                                const std::vector<uint32_t>& linkSeq) {
  std::vector<CLink*> seq;
  if (decisionLink) seq.push_back(decisionLink);
  if (network)
    for (uint32_t n : linkSeq)
      if (CLink* l = network->GetLinkManager().GetNoThrow(n)) seq.push_back(l);
  return seq;
}

// Compares each link with the one before it and stops at the first gap. An empty sequence or a
// single link passes, and the sequence must not contain null.
void CheckRouteIsConnected(const std::vector<CLink*>& seq, AttributeProblems& problems) {
  for (std::size_t i = 1; i < seq.size(); ++i) {
    if (!follows(seq[i - 1], seq[i])) {
      problems.push_back({"linkSeq", "a connected sequence, link " + std::to_string(seq[i]->GetNo()) +
                                         " does not follow link " + std::to_string(seq[i - 1]->GetNo())});
      return;
    }
  }
}

// The link comes as a reference, so the caller must have resolved it; the key serves only for the
// message.
void CheckRouteDestinationPosition(const CLink& destLink, uint32_t destLinkKey, double destPos,
                                   AttributeProblems& problems) {
  if (destPos > destLink.GetLength() + kRoutePositionToleranceM)
    problems.push_back({"destPos", "a position on link " + std::to_string(destLinkKey) + " (length " +
                                       AttrText::FormatDouble(destLink.GetLength()) + " m), got " +
                                       AttrText::FormatDouble(destPos)});
}

// A key of 0 is reported as a missing link. A key that is set but did not resolve adds nothing
// here, as there is no length to compare with. On a link of 50 m, 50.0005 passes and 50.01 is
// reported.
void CheckDecisionPosition(const CLink* link, uint32_t linkKey, double pos, AttributeProblems& problems) {
  if (!linkKey) problems.push_back({"link", "the link of the decision"});
  else if (link && pos > link->GetLength() + kRoutePositionToleranceM)
    problems.push_back({"pos", "a position on link " + std::to_string(linkKey) + ", got " + AttrText::FormatDouble(pos)});
}
