#pragma once
// CLink: a link or a connector. A link carries lanes along a polyline; a
// connector (isConn) joins lanes of its from-link at fromPos to lanes of its
// to-link at toPos, lane for lane: connector lane i starts on from-link lane
// fromLane + i - 1 and ends on to-link lane toLane + i - 1.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/poly_line_segment_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAreaBehaviorType;
class CLevel;
class CLinkBehaviorType;
class CVehicleType;

// The link's length along its polyline in the plane, m: what lengths are
// shown by (with their display unit, see CNetPara) as well as read.
inline constexpr const char* kLinkLength2DAttr = "length2D";

// Which lane change a connector asks of the vehicles that take it.
enum ConnectorDirection : int32_t { ConnectorDirectionAll = 1, ConnectorDirectionLeft = 2, ConnectorDirectionRight = 3 };

class CLinkBase : public CKeyedNetObject {
 public:
  std::string name;
  CKeyRef<CLinkBehaviorType> linkBehavType;
  double gradient = 0.0;  // %, uphill positive
  double costPerKm = 0.0;
  double surcharge1 = 0.0;
  double surcharge2 = 0.0;
  bool vehRecActive = false;     // included in the vehicle record
  bool lnChgEvalActive = false;  // included in the lane-change evaluation
  bool linkEvalActive = false;   // included in the link evaluation
  double linkEvalSegLen = 10.0;  // m, length of its link evaluation segments; 0: none
  bool isPedArea = false;        // used as a walkable area by pedestrians
  CKeyRef<CLevel> level;         // where pedestrians walk on it (a link used as pedestrian area)
  CKeyRef<CAreaBehaviorType> areaBehavType;  // optional: the behaviour of pedestrians on it
  bool curbLaneOnly = false;     // priority-rule stop lines hold only the vehicles on the curb lane
  std::vector<std::unique_ptr<CLane>> lanes;
  CPolyLineSegmentList polyline;

  std::size_t GetNumLanes() const { return lanes.size(); }
  // Lane number i (1 = rightmost), or null.
  CLane* GetLane(std::size_t i) const { return i >= 1 && i <= lanes.size() ? lanes[i - 1].get() : nullptr; }
  const std::vector<std::unique_ptr<CLane>>& GetLanes() const { return lanes; }
  const CPolyLineSegmentList& GetPolyLineSegmentList() const { return polyline; }
  // Length in m (2D, along the polyline).
  double GetLength() const { return polyline.GetLength2D(); }
  double GetTotalWidth() const;
  // The gradient (%) at x: that of the polyline segment when the network
  // parameters ask for segment gradients, otherwise the link's.
  double GetSegmentGradientAtX(double x) const;
  CLinkBehaviorType* GetLinkBehaviorType() const { return linkBehavType.get(); }
  bool IsPedestrianArea() const { return isPedArea; }
  CLevel* GetLevel() const { return level.get(); }
  CAreaBehaviorType* GetAreaBehaviorType() const { return areaBehavType.get(); }
  // The outline of its lanes `right` to `left` from `from` to `to` (m along
  // the link): the right edge forward, then the left edge back, with a
  // corner at each point of its line between. Empty unless to > from.
  std::vector<CWorldPoint> GetOutline(const CLane& right, const CLane& left, double from, double to) const;
  // The outline of all its lanes over its whole length.
  std::vector<CWorldPoint> GetPolygon() const;
  bool IsCurbLaneOnly() const { return curbLaneOnly; }
  bool IsLinkEvalActive() const { return linkEvalActive; }
  // True when every lane is blocked for the type.
  bool IsBlockedForVehicleType(const CVehicleType* type) const;
  // The lane across which world point `p` lies, at the foot of its
  // perpendicular on the link's line (`lane`, 1 = rightmost), and its
  // lateral share in that lane (`dy`, 0 right edge, 1 left edge). A point
  // beyond the outer lanes gives the outer lane with dy below 0 or above 1.
  // False, outputs unchanged, for a link without lanes, without a line or
  // whose lanes have no width.
  bool GetLaneAndLaneDY(const CWorldPoint& p, uint32_t& lane, double& dy) const;

  // Appends a lane of that width (m); for building networks in code.
  CLane& AddLane(double widthM);
};

class CLink : public CLinkBase {
  ZOLVAN_NET_OBJECT_CLASS(CLink, kNetObjectTypeLink)

 public:
  CLink();

  bool isConn = false;
  CKeyRef<CLink> fromLink;
  uint32_t fromLane = 0;  // lane of the from-link where connector lane 1 starts
  double fromPos = 0.0;   // m along the from-link
  CKeyRef<CLink> toLink;
  uint32_t toLane = 0;
  double toPos = 0.0;  // m along the to-link
  ConnectorDirection conDir = ConnectorDirectionAll;
  double lnChgDist = 0.0;        // m before the connector where vehicles begin to change lanes for it
  bool lnChgDistIsPerLn = false;  // lnChgDist applies per lane to change
  // A link that is itself a row of parking spaces: searches upstream on it
  // do not follow the connectors that feed it.
  bool oneLaneParkSpace = false;

  bool IsConnector() const { return isConn; }
  bool IsOneLaneParkingSpace() const { return oneLaneParkSpace; }
  CLink* GetFromLink() const { return fromLink.get(); }
  CLink* GetToLink() const { return toLink.get(); }
  uint32_t GetFromLaneIndex() const { return fromLane; }
  uint32_t GetToLaneIndex() const { return toLane; }
  double GetFromX() const { return fromPos; }
  double GetToX() const { return toPos; }
  ConnectorDirection GetConnectorDirection() const { return conDir; }
  // World points where the connector leaves its from-link and joins its
  // to-link (on the centre line of the first connector lane's lanes).
  CWorldPoint GetFromLinkEndPointPosition() const;
  CWorldPoint GetToLinkEndPointPosition() const;

  // Problems that make the link unusable (connector lanes outside the
  // joined links, positions beyond their ends, no lanes), as attribute name
  // and explanation; empty when it is sound.
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
