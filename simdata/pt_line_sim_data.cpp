#include "simdata/pt_line_sim_data.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <algorithm>
#include <vector>

namespace zolvan::simdata {
namespace {

PtLineRecordsCall gPtLineRecordsCall = nullptr;

// A new element on `link` carrying `reference`, with lane information for
// the link's lanes; null when memory is out.
TStreckenfolge* newElement(CLink* link, const CNetObjectRef& reference) {
  TStreckenfolge* e = AllocateLinkSequence(link);
  if (!e) return nullptr;
  e->objectRef = reference;
  if (!SpurenInfoErzeugen(e, static_cast<int32_t>(link->GetNumLanes()))) {
    FreigebenStreckenfolge(e, e->next);
    return nullptr;
  }
  return e;
}

// Inserts `lineStop` after the element `e`: an element carrying the line
// stop, then a copy of e's header (link, reference, offset, lane shift,
// space index) with lane information of its own, so that the sequence reads
// e, stop, copy of e, the rest. Returns the copy; null, and the sequence
// unchanged, when an element cannot be had.
TStreckenfolge* InsertStopIntoLinkSequence(TStreckenfolge* e, const IPTLineStop& lineStop) {
  TStreckenfolge* stopElement = newElement(e->link, CNetObjectRef(const_cast<IPTLineStop*>(&lineStop)));
  if (!stopElement) return nullptr;
  TStreckenfolge* continuation = newElement(e->link, e->objectRef);
  if (!continuation) {
    FreigebenStreckenfolge(stopElement, stopElement->next);
    return nullptr;
  }
  continuation->offset = e->offset;
  continuation->laneShift = e->laneShift;
  continuation->spaceIndex = e->spaceIndex;
  continuation->next = e->next;
  stopElement->next = continuation;
  e->next = stopElement;
  return continuation;
}

// Inserts, after `element`, every line stop of `lineStops` whose stop lies
// on the element's link with its stop-sign position in [from, to], in the
// order of those positions. Returns the last element of the link.
TStreckenfolge* insertStopsOnElement(const std::vector<const IPTLineStop*>& lineStops, TStreckenfolge* element,
                                     double from, double to) {
  std::vector<const IPTLineStop*> stops;
  for (const IPTLineStop* s : lineStops) {
    const CPTStop* stop = s->GetPTStop();
    if (!stop || stop->GetLink() != element->link) continue;
    const double x = stop->GetInternalStopsignPosition();
    if (x >= from && x <= to) stops.push_back(s);
  }
  std::stable_sort(stops.begin(), stops.end(), [](const IPTLineStop* a, const IPTLineStop* b) {
    return a->GetPTStop()->GetInternalStopsignPosition() < b->GetPTStop()->GetInternalStopsignPosition();
  });
  TStreckenfolge* last = element;
  for (const IPTLineStop* s : stops) {
    TStreckenfolge* continuation = InsertStopIntoLinkSequence(last, *s);
    if (!continuation) break;
    last = continuation;
  }
  return last;
}

}  // namespace

CPTLineSimData::CPTLineSimData(ZUtils::CSimpleRandomNumberGenerator& seeds)
    : VehicleSourceSimData(seeds), lineGenerator(seeds.GetRandomUnsignedLong()) {}

CPTLineSimData::~CPTLineSimData() { FreigebenStreckenfolge(route); }

TStreckenfolge* BuildPTLineRoute(const CPTLine& line) {
  std::vector<const IPTLineStop*> stops;
  for (const auto& s : line.lineStops) stops.push_back(s.get());
  return BuildRouteWithStops(line.GetLinkSequence(), stops, line.GetDestinationPosition());
}

TStreckenfolge* BuildRouteWithStops(const std::vector<CLink*>& links, const std::vector<const IPTLineStop*>& stops,
                                    double endPosition) {
  TStreckenfolge* first = CreateLinkSequence(links);
  if (!first) return nullptr;
  hst_in_streckenfolge(first, stops, endPosition);
  BerechneStreckenfolge(first, true);
  return first;
}

void hst_in_streckenfolge(TStreckenfolge* first, const std::vector<const IPTLineStop*>& stops, double endPosition) {
  // Each link's element is met before any stop is inserted into it, so the
  // stops of one link go in together, in the order of their positions.
  for (TStreckenfolge* e = first; e;) {
    const bool last = e->next == nullptr;
    const double to = last ? endPosition : e->link->GetLength();
    e = insertStopsOnElement(stops, e, 0.0, to)->next;
  }
}

void SetPtLineRecordsCall(PtLineRecordsCall call) { gPtLineRecordsCall = call; }

bool CPTLineSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const auto seed = static_cast<uint32_t>(network_.GetSimulation().randSeed);
  for (CPTLine& line : network_.GetManager<CPTLine>()) {
    ZUtils::CSimpleRandomNumberGenerator seeds(seed + line.GetNo());
    auto* record = new CPTLineSimData(seeds);
    record->route = BuildPTLineRoute(line);
    delete line.GetSimDataAs<CPTLineSimData>();
    line.SetSimData(record);
  }
  // The partial PT decisions learn where the lines' vehicles rejoin them.
  RegisterPTLinesCrossingPartialPTDecisions(network_);
  if (gPtLineRecordsCall != nullptr) gPtLineRecordsCall(true);
  servicesInstalled_ = true;
  return true;
}

void CPTLineSimDataHandlerImpl::ClearSimData() {
  for (CPTLine& line : network_.GetManager<CPTLine>()) {
    delete line.GetSimDataAs<CPTLineSimData>();
    line.SetSimData(nullptr);
  }
  if (servicesInstalled_) {
    if (gPtLineRecordsCall != nullptr) gPtLineRecordsCall(false);
    servicesInstalled_ = false;
  }
}

}  // namespace zolvan::simdata
