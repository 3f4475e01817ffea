/*
 * Binds the attributes of lines, departures and line stops to named table entries with defaults
 * and limits, and checks whether a line's route holds together. Each constructor applies its
 * table's defaults after the member initialisers have run. The check of a line goes from
 * references that must be set, through link numbers that must exist, to the geometry of the route,
 * and ends early if one of the first two stages found something. The route it tests is the one
 * GetLinkSequence builds, and the line stops are held against the same sequence.
 */
#include "platform/netmodel/pt_line.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_type.h"

#include <algorithm>

namespace {
constexpr double kPositionToleranceM = 0.001;

// Two links are neighbours only through a connector. With connector 10 leading from link 1 to link
// 2, the pair (1, 10) passes by the first half and (10, 2) by the second, while (1, 2) fails
// because neither is a connector.
bool follows(const CLink* a, const CLink* b) {
  return (b->IsConnector() && b->GetFromLink() == a) || (a->IsConnector() && a->GetToLink() == b);
}
}  // namespace

CDepartureTime::CDepartureTime() { GetAttrIF().ApplyDefaults(this); }

void CDepartureTime::SetOwner(CPTLine* owner) {
  // The item's number is the place it takes when appended next: with two departures present it
  // gets 3. Called after the append, it would come out one too high.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->departures.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CDepartureTime, "departure", "departures") {
  t.Attr("no", &CDepartureTime::no, 0u);
  t.Attr("dep", &CDepartureTime::dep, 0.0, "s").Min(0.0);
  t.Attr("occup", &CDepartureTime::occup, 0u);
}

IPTLineStop::IPTLineStop() { GetAttrIF().ApplyDefaults(this); }

void IPTLineStop::SetOwner(CPTLine* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->lineStops.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(IPTLineStop, "lineStop", "lineStops") {
  t.Ref("ptStop", &IPTLineStop::ptStop);
  t.Attr("depOffset", &IPTLineStop::depOffset, 0.0, "s");
  t.Attr("skippable", &IPTLineStop::skippable, false);
  t.Attr("alightShare", &IPTLineStop::alightShare, 0.0).Min(0.0).Max(1.0);
  t.Enum("dwellTimeDef", &IPTLineStop::dwellTimeDef, DwellTimeDefinitionCalculation,
         {{1, "distribution"}, {2, "calculation"}});
  t.Ref("dwellTimeDistr", &IPTLineStop::dwellTimeDistr);
  t.Attr("dwellValueDecides", &IPTLineStop::dwellValueDecides, false);
  t.Attr("alightRight", &IPTLineStop::alightRight, true);
  t.Attr("alightLeft", &IPTLineStop::alightLeft, false);
  t.Attr("boardRight", &IPTLineStop::boardRight, true);
  t.Attr("boardLeft", &IPTLineStop::boardLeft, false);
  t.Attr("doorway", &IPTLineStop::doorway, false);
  t.Ref("alightPedComp", &IPTLineStop::alightPedComp);
  t.Ref("alightLocDistr", &IPTLineStop::alightLocDistr);
}

std::vector<std::pair<std::string, std::string>> IPTLineStop::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!ptStop.key) problems.push_back({"ptStop", "a public-transport stop for every line stop"});
  // The distribution is demanded only for the mode that draws the dwell from it. Here, as for the
  // stop, the key is tested and not the object behind it.
  if (dwellTimeDef == DwellTimeDefinitionDistribution && !dwellTimeDistr.key)
    problems.push_back({"dwellTimeDistr", "a time distribution for a dwell time drawn from a distribution"});
  return problems;
}

CPTLine::CPTLine() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPTLine, "ptLine", "ptLines") {
  t.Attr("no", &CPTLine::no, 0u).Key();
  t.Attr("name", &CPTLine::name, std::string());
  t.Ref("link", &CPTLine::link);
  t.Ref("destLink", &CPTLine::destLink);
  t.Attr("destPos", &CPTLine::destPos, 0.0, "m").Min(0.0);
  t.List("linkSeq", &CPTLine::linkSeq);
  t.Ref("vehType", &CPTLine::vehType);
  t.Ref("desSpeedDistr", &CPTLine::desSpeedDistr);
  t.Attr("color", &CPTLine::color, 0xFF000000u);
  t.Attr("entryTm", &CPTLine::entryTm, 0.0, "s");
  t.Attr("slackTimeFrac", &CPTLine::slackTimeFrac, 0.0).Min(0.0).Max(1.0);
  t.Attr("sendTele", &CPTLine::sendTele, false);
  t.Attr("teleLine", &CPTLine::teleLine, 0);
  t.Attr("teleRoute", &CPTLine::teleRoute, 0);
  t.Attr("telePrio", &CPTLine::telePrio, 0);
  t.Attr("teleTrainLen", &CPTLine::teleTrainLen, 0);
  t.Attr("teleRVH", &CPTLine::teleRVH, 0);
  t.Children("departures", "departure", &CPTLine::departures);
  t.Children("lineStops", "lineStop", &CPTLine::lineStops);
}

std::vector<CLink*> CPTLine::GetLinkSequence() const {
  std::vector<CLink*> seq;
  if (link) seq.push_back(link.get());
  // Without a network the numbers cannot be resolved, so the sequence then holds at most the entry
  // and destination links.
  if (const CNetworkBase* net = GetNetwork())
    for (uint32_t n : linkSeq)
      if (CLink* l = net->GetLinkManager().GetNoThrow(n)) seq.push_back(l);
  // Entry and destination on link 1 with an empty linkSeq give just link 1, as the vehicle never
  // leaves it. With a linkSeq between them the same link is added again at the end, which makes a
  // round trip.
  if (destLink && (destLink.get() != link.get() || !linkSeq.empty())) seq.push_back(destLink.get());
  return seq;
}

IPTLineStop* CPTLine::GetLineStopAt(const CPTStop* stop) const {
  for (const auto& s : lineStops)
    if (stop && s->GetPTStop() == stop) return s.get();
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> CPTLine::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!link.key) problems.push_back({"link", "an entry link for every line"});
  if (!destLink.key) problems.push_back({"destLink", "a destination link for every line"});
  if (!vehType.key) problems.push_back({"vehType", "a vehicle type for every line"});
  if (!desSpeedDistr.key) problems.push_back({"desSpeedDistr", "a desired-speed distribution for every line"});
  // The steps below read the destination link and build the route, so they have nothing to work on
  // while one of these keys is unset.
  if (!problems.empty()) return problems;
  CheckNumbersExist(*this, "linkSeq", linkSeq, kNetObjectTypeLink, problems);
  // GetLinkSequence drops numbers that do not exist. Going on here would report such a number a
  // second time, as a gap between its neighbours.
  if (!problems.empty()) return problems;
  // The tolerance of 1 mm absorbs rounding: on a link of 100 m, 100.0005 passes and 100.002 is
  // reported. The lower end is covered by the limit in the attribute table.
  if (destPos > destLink->GetLength() + kPositionToleranceM)
    problems.push_back({"destPos", "a position on link " + std::to_string(destLink.key) + " (length " +
                                       AttrText::FormatDouble(destLink->GetLength()) + " m), got " +
                                       AttrText::FormatDouble(destPos)});
  const std::vector<CLink*> seq = GetLinkSequence();
  for (std::size_t i = 1; i < seq.size(); ++i) {
    if (!follows(seq[i - 1], seq[i])) {
      problems.push_back({"linkSeq", "a connected sequence, link " + std::to_string(seq[i]->GetNo()) +
                                         " does not follow link " + std::to_string(seq[i - 1]->GetNo())});
      // Only the first gap is reported, unlike the stops below, where each one off the route gets
      // its own entry.
      break;
    }
  }
  for (const auto& s : lineStops) {
    const CPTStop* stop = s->GetPTStop();
    // A line stop whose reference does not resolve is passed over here; an unset key is reported
    // by IPTLineStop::CheckConsistency.
    if (stop && std::find(seq.begin(), seq.end(), stop->GetLink()) == seq.end())
      problems.push_back({"lineStops", "stops on the line's route, stop " + std::to_string(stop->GetNo()) +
                                           " lies on link " + std::to_string(stop->link.key)});
  }
  return problems;
}
