/*
 * Declares the stored attributes of a route closure, builds its driving path and checks its data.
 * CheckConsistency tests the start position and link numbers first and goes on to the destination
 * and the path from GetLinkSequence only when those raised no problem. Problems are returned as
 * pairs of an attribute name and a text saying what was expected.
 */
#include "platform/netmodel/vehicle_route_closure.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"

CVehicleRouteClosure::CVehicleRouteClosure() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRouteClosure, "vehicleRouteClosure", "vehicleRouteClosures") {
  using C = CVehicleRouteClosure;
  t.Attr("no", &C::no, 0u).Key();
  t.Attr("name", &C::name, std::string());
  t.Ref("link", &C::link);
  t.Attr("pos", &C::pos, 0.0, "m").Min(0.0);
  t.Ref("destLink", &C::destLink);
  t.Attr("destPos", &C::destPos, 0.0, "m").Min(0.0);
  t.List("linkSeq", &C::linkSeq);
}

std::vector<CLink*> CVehicleRouteClosure::GetLinkSequence() const {
  std::vector<CLink*> seq = RouteLinksBeforeDestination(GetNetwork(), link.get(), linkSeq);
  // A closure within link 5 yields just 5, while one that leaves link 5 over 7 and returns yields
  // 5, 7, 5.
  if (destLink && !(destLink.get() == link.get() && linkSeq.empty())) seq.push_back(destLink.get());
  return seq;
}

std::vector<std::pair<std::string, std::string>> CVehicleRouteClosure::CheckConsistency() const {
  AttributeProblems problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  if (!destLink.key) {
    problems.push_back({"destLink", "a destination link for every route closure"});
    return problems;
  }
  CheckNumbersExist(*this, "linkSeq", linkSeq, kNetObjectTypeLink, problems);
  if (!problems.empty()) return problems;
  CheckRouteDestinationPosition(*destLink.get(), destLink.key, destPos, problems);
  // With no links in between, the stretch must run forward: 50 m to 50 m is reported, 50 m to 80 m
  // passes.
  if (destLink.get() == link.get() && linkSeq.empty() && !(pos < destPos))
    problems.push_back({"destPos", "a destination position beyond the start position " + AttrText::FormatDouble(pos) +
                                       " m on the same link, got " + AttrText::FormatDouble(destPos) + " m"});
  CheckRouteIsConnected(GetLinkSequence(), problems);
  return problems;
}
