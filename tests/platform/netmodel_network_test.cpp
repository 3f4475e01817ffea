/*
 * Tests the network core: keys and iteration in managers, undoable insertion and removal,
 * references, type lookup, the global network, and link geometry. Objects are mostly created by a
 * manager's New, completed while the caller still owns them, and then handed to InsertObject,
 * after which the network owns them. A small owner type with items that are not network objects is
 * defined here to check how references inside such items are visited. A recording listener turns
 * notifications into strings so that their order can be compared.
 */
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An owned item that refers to a link without being a network object
// itself, and its owner.
struct CTestStop {
  static const CAttributeIF<CTestStop>& GetAttrIF();
  double pos = 0.0;  // m
  CKeyRef<CLink> link;
};

constexpr int32_t kNetObjectTypeTestOwner = 9001;

// Keeps its stops by value, so the address of a stop is an address inside the vector and the stops
// have no identity as network objects.
class CTestOwner : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CTestOwner, kNetObjectTypeTestOwner)

 public:
  // A known text that the reference test checks again at the end. If the accessor of a stop's link
  // were applied to the owner instead of the stop, it would write into the owner's memory.
  std::string name = "owner memory that is not a stop";
  std::vector<CTestStop> stops;
};

// Declaring link with Ref is what supplies the key accessor, target type and target setter that
// the visitor in the reference test uses.
ZOLVAN_DEFINE_ATTR_TABLE(CTestStop, "stop", "stops") {
  t.Attr("pos", &CTestStop::pos, 0.0, "m");
  t.Ref("link", &CTestStop::link);
}

ZOLVAN_DEFINE_ATTR_TABLE(CTestOwner, "testOwner", "testOwners") {
  t.Attr("no", &CTestOwner::no, 0u).Key();
  t.Attr("name", &CTestOwner::name, std::string());
  // Connects the stops to the owner's table, so that a walk over the owner's references also
  // reaches those of its stops.
  t.Children("stops", "stop", &CTestOwner::stops);
}

// Writes "+key" for an insertion, "-key" for a removal and "owner.attribute" for a change, so one
// vector shows both what was reported and in which order.
struct Recorder : CNetworkListenerBase {
  std::vector<std::string> events;
  void NetObjectInserted(const CNetObjectRef& o) override { events.push_back("+" + o.GetObject()->GetKeyString()); }
  void NetObjectRemoved(const CNetObjectRef& o) override { events.push_back("-" + o.GetObject()->GetKeyString()); }
  void NetObjectAttributeChanged(const CNetObjectRef&, const std::string& owner, const std::string& a) override {
    events.push_back(owner + "." + a);
  }
  void NetworkRead() override { events.push_back("read"); }
  void NetworkCleared() override { events.push_back("cleared"); }
};

TEST(NetModelManager, KeysFromOneIterationInKeyOrderAndLookups) {
  CNetworkBase net;
  auto& links = net.GetLinkManager();
  EXPECT_EQ(links.GetNextKey(), 1u);
  EXPECT_EQ(links.GetMaxKey(), 0u);
  // Inserted out of order on purpose, so that the ascending iteration below cannot come from the
  // order of insertion.
  for (uint32_t key : {5u, 2u, 9u}) ASSERT_TRUE(net.InsertObject(links.New(key), "Insert link"));
  EXPECT_EQ(links.Size(), 3u);
  EXPECT_EQ(links.GetMaxKey(), 9u);
  // The next key is the highest one plus 1 and not the lowest free one: 3 is free here, yet 10 is
  // proposed.
  EXPECT_EQ(links.GetNextKey(), 10u);
  // New without a number takes that proposal, but the object is never inserted and vanishes at
  // once, so the manager still has three links at the end.
  EXPECT_EQ(links.New()->GetNo(), 10u);
  std::vector<uint32_t> order;
  for (CLink& l : links) order.push_back(l.GetNo());
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 9}));
  std::vector<uint32_t> viaRange;
  for (auto r = links.MakeRange(); r.IsValid(); r.Advance()) viaRange.push_back(r.Current()->GetNo());
  EXPECT_EQ(viaRange, order);
  // Two ways to ask for a number: GetNoThrow answers a missing one with null, Get with an
  // exception.
  EXPECT_EQ(links.GetNoThrow(3), nullptr);
  EXPECT_THROW(links.Get(3), std::out_of_range);
  EXPECT_EQ(links.Get(5).GetNetwork(), &net);
  EXPECT_FALSE(net.InsertObject(links.New(5), "duplicate key")) << "a used number is refused";
  EXPECT_EQ(links.Size(), 3u);
}

TEST(NetModelManager, InsertAndRemoveAreUndoableAndHeard) {
  CNetworkBase net;
  Recorder rec;
  net.AddNetworkListener(&rec);
  auto& links = net.GetLinkManager();
  ASSERT_TRUE(net.InsertObject(links.New(1), "Insert link"));
  // Kept across the removal to prove that the command holds on to the object: undo must bring back
  // this very address, or pointers held elsewhere would dangle.
  CLink* link = links.GetNoThrow(1);
  EXPECT_EQ(net.GetCommandProcessor().GetNextUndoCmdName(), "Insert link");
  ASSERT_TRUE(net.RemoveObject(*link, "Delete link"));
  EXPECT_EQ(links.Size(), 0u);
  net.GetCommandProcessor().Undo();
  EXPECT_EQ(links.GetNoThrow(1), link) << "undo brings back the same object";
  net.GetCommandProcessor().Undo();
  EXPECT_EQ(links.Size(), 0u);
  net.GetCommandProcessor().Redo();
  EXPECT_EQ(links.Size(), 1u);
  // Undo and redo are reported like direct changes: insert, remove, undo of the remove, undo of
  // the insert, redo of the insert.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"+1", "-1", "+1", "-1", "+1"}));
  // The recorder is declared after the network and so destroyed before it; the network must not
  // keep its address.
  net.RemoveNetworkListener(&rec);
}

TEST(NetModelManager, ReferencedObjectCannotBeRemoved) {
  CNetworkBase net;
  net.InsertObject(net.GetDrivingBehaviorManager().New(1), "Insert");
  auto t = net.GetLinkBehaviorTypeManager().New(1);
  t->drivingBehaviorDef.Set(net.GetDrivingBehaviorManager().GetNoThrow(1));
  net.InsertObject(std::move(t), "Insert");
  std::vector<std::string> blockers;
  // The removal is refused while another object refers to this one. Each blocker is named by type,
  // key and attribute of the reference, which tells the user where to look.
  EXPECT_FALSE(net.RemoveObject(*net.GetDrivingBehaviorManager().GetNoThrow(1), "Delete", &blockers));
  ASSERT_EQ(blockers.size(), 1u);
  EXPECT_EQ(blockers[0], "linkBehaviorType 1 drivingBehaviorDef");
  EXPECT_EQ(net.GetDrivingBehaviorManager().Size(), 1u);
}

// The attribute of an owned item is applied to the item, never to its owner;
// the item is named by itself when it is a network object, else by its owner.
TEST(NetModelManager, ReferencesOfOwnedItemsAreReadFromTheItem) {
  CNetworkBase net;
  net.InsertObject(net.GetLinkManager().New(4), "");
  CLink* link = net.GetLinkManager().GetNoThrow(4);
  // The holder is the memory the attribute is read from, the object is the network object it is
  // reported under. They differ for a stop and are the same for a route.
  struct Visit {
    void* holder;
    CNetObjectBase* object;
    std::string attribute;
    uint32_t key;
    bool operator==(const Visit&) const = default;
  };
  std::vector<Visit> visits;
  // Records the visit first and then resolves the key to a pointer. A key without an object, such
  // as 0, is recorded but leaves the target unset.
  const ReferenceVisitor record = [&](void* holder, CNetObjectBase& object, const CAttributeDesc& d) {
    visits.push_back({holder, &object, d.name, d.refKey(holder)});
    if (CKeyedNetObject* target = net.FindObject(d.refTypeNumber, d.refKey(holder))) d.setRefTarget(holder, target);
  };

  CTestOwner owner;
  owner.no = 1;
  // Sized before any address is taken, because growing the vector later would move the stops.
  owner.stops.resize(2);
  owner.stops[0].link.key = 4;
  ForEachReference(owner, record);
  EXPECT_EQ(visits, (std::vector<Visit>{{&owner.stops[0], &owner, "link", 4}, {&owner.stops[1], &owner, "link", 0}}));
  EXPECT_EQ(owner.stops[0].link.get(), link);
  EXPECT_EQ(owner.name, "owner memory that is not a stop");

  visits.clear();
  CVehicleRoutingDecisionStatic decision;
  decision.no = 2;
  CVehicleRouteStatic& route = decision.AddRoute(nullptr, 0.0, 1.0);
  // Only the key is set, as if the target had not been looked up yet; the visitor has to supply
  // the pointer.
  route.destLink.key = 4;
  ForEachReference(decision, record);
  // A route is a network object, so it is both holder and object. The decision's own link comes
  // first, then those of its routes.
  EXPECT_EQ(visits, (std::vector<Visit>{{&decision, &decision, "link", 0}, {&route, &route, "destLink", 4}}));
  EXPECT_EQ(route.destLink.get(), link);
}

TEST(NetModelManager, RefsOrderByTypeThenKeyAndInvalidRef) {
  CNetworkBase net;
  // The higher key goes in first, so the order of the references cannot come from the order of
  // insertion.
  net.InsertObject(net.GetLinkManager().New(2), "");
  net.InsertObject(net.GetLinkManager().New(1), "");
  CNetObjectRef a(net.GetLinkManager().GetNoThrow(1)), b(net.GetLinkManager().GetNoThrow(2));
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_EQ(a.GetTypeNumber(), kNetObjectTypeLink);
  EXPECT_NE(a.Get<CLink>(), nullptr);
  // Asking a reference for a type it does not hold gives null.
  EXPECT_EQ(a.Get<CDrivingBehavior>(), nullptr);
  EXPECT_FALSE(CNetObjectRef::GetInvalidRef().IsValid());
  EXPECT_EQ(a.GetObject()->GetCombinedKey(), CNetObjectKey(kNetObjectTypeLink, {1}));
}

TEST(NetModelManager, TypeManagerFindsTypesAndSimDataIsOpaque) {
  CNetworkBase net;
  const CTypeEntry* e = net.GetTypeManager().GetByTypeNumber(kNetObjectTypeLink);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->typeName, "CLink");
  EXPECT_EQ(net.GetTypeManager().GetByName("DrivingBehavior")->typeNumber, kNetObjectTypeDrivingBehavior);
  EXPECT_NE(e->attrIF->Find("fromLink"), nullptr);

  CLink link;
  int record = 7;
  link.SetSimData(&record);
  EXPECT_EQ(link.GetSimDataAs<int>(), &record);
}

struct NetEvents : CEventListener<CNetworkEvent> {
  std::vector<int> kinds;
  void HandleEvent(const CNetworkEvent& e) override { kinds.push_back(e.kind); }
};

TEST(NetModelManager, GlobalNetworkCanBeSetAndReset) {
  NetEvents ev;
  CNetworkEvents::RegisterHandler(&ev);
  SetGlobalNetwork(std::make_unique<CNetwork>());
  ASSERT_NE(GetGlobalNetwork(), nullptr);
  // Replacing the network hands the former one back to the caller, who then owns it; here it lives
  // until the test ends.
  auto old = SetGlobalNetwork(std::make_unique<CNetwork>());
  EXPECT_NE(old, nullptr);
  ResetGlobalNetwork();
  EXPECT_EQ(GetGlobalNetwork(), nullptr);
  EXPECT_EQ(ev.kinds, (std::vector<int>{1, 2, 1, 2}));
}

TEST(NetModelGeometry, PolylineAndLanePositions) {
  CLink link;
  // 100 m to the east, then 50 m to the north with a rise of 5 m. The length of 150 is measured in
  // the plane, without the rise.
  link.polyline.points = {{0, 0, 0}, {100, 0, 0}, {100, 50, 5}};
  link.AddLane(3.5);
  link.AddLane(3.0);
  EXPECT_DOUBLE_EQ(link.GetLength(), 150.0);
  EXPECT_EQ(link.polyline.GetSegmentIndex(99.9), 0u);
  // A position exactly on a vertex belongs to the segment that starts there, and positions past
  // the end to the last segment.
  EXPECT_EQ(link.polyline.GetSegmentIndex(100.0), 1u);
  EXPECT_EQ(link.polyline.GetSegmentIndex(500.0), 1u);
  // 20 m into the second segment of 50 m, so the height is 5 * 20 / 50 = 2.
  CWorldPoint p = link.polyline.GoForward2D(120.0);
  EXPECT_DOUBLE_EQ(p.x, 100.0);
  EXPECT_DOUBLE_EQ(p.y, 20.0);
  EXPECT_DOUBLE_EQ(p.z, 2.0);
  CWorldPoint before = link.polyline.GoForward2D(-10.0);  // extends the first segment
  EXPECT_DOUBLE_EQ(before.x, -10.0);
  EXPECT_DOUBLE_EQ(link.polyline.LinkPositionOfPoint2D({40, 7, 0}), 40.0);
  // In percent: 5 m of rise over 50 m gives 10.
  EXPECT_DOUBLE_EQ(link.polyline.GetSegmentGradient(1), 10.0);
  // Lane 1 is the rightmost: on an eastbound segment its centre lies south.
  CWorldPoint lane1 = link.GetLane(1)->GoForward(50.0, 0.5);
  CWorldPoint lane2 = link.GetLane(2)->GoForward(50.0, 0.5);
  // The lanes lie centred on the polyline: 3.5 + 3.0 is 6.5 in all, so the right edge is at -3.25.
  // Half of lane 1 leads to its centre at -1.5; all of lane 1 and half of lane 2 lead to 1.75.
  EXPECT_DOUBLE_EQ(lane1.y, -3.25 + 1.75);
  EXPECT_DOUBLE_EQ(lane2.y, -3.25 + 3.5 + 1.5);
  EXPECT_EQ(link.GetLane(2)->GetCombinedKey().GetPartCount(), 2);
  CWorldPoint cross;
  ASSERT_TRUE(IntersectionBetweenLines2D({0, 0}, {10, 10}, {0, 10}, {10, 0}, cross));
  EXPECT_DOUBLE_EQ(cross.x, 5.0);
}

TEST(NetModelGeometry, SegmentGradientFollowsNetworkSwitch) {
  CNetworkBase net;
  // The stored gradient of 1 and the 4 percent given by the points differ on purpose, so the
  // result shows which source was used.
  auto l = net.GetLinkManager().New(1);
  l->polyline.points = {{0, 0, 0}, {100, 0, 4}};
  l->gradient = 1.0;
  CLink* link = l.get();
  net.InsertObject(std::move(l), "");
  EXPECT_DOUBLE_EQ(link->GetSegmentGradientAtX(10), 1.0);
  // The link reads the switch through its network at each query, so the change takes effect
  // without touching the link.
  net.GetNetPara().segmentGradients = true;
  EXPECT_DOUBLE_EQ(link->GetSegmentGradientAtX(10), 4.0);
}

}  // namespace
