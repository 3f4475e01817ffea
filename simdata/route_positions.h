#pragma once
// Positions along a route's link sequence. One link may appear in several
// consecutive elements (a route is split where a vehicle stops on it: a
// public-transport stop, a parking lot), and a connector may leave its
// from-link before the link's end and arrive on its to-link after the
// to-link's start. These functions tell where a route leaves a link, where it
// enters the next one, and which element covers a position.

#include <cstdint>

class CLink;
class CNetObjectRef;
struct TStreckenfolge;

namespace zolvan::kernel {

struct TFahrzeug;

// von_x_naechste_verbindung ("from x, next connection"): the position (m) on
// the element's link at which the route leaves it: `routeEnd` for the last
// element; the start of the connector that follows on another link when it
// leaves this link; else the link's length. The first of several elements on
// one link covers the link up to where the route leaves it.
double von_x_naechste_verbindung(const TStreckenfolge* element, double routeEnd);

// nach_x_naechste_verbindung ("to x, next connection"): the position (m) at
// which the route enters the next link: 0 for the last element; a
// connector's arrival position on its to-link; 0 when the next link is a
// connector leaving this link; else this link's length.
double nach_x_naechste_verbindung(const TStreckenfolge* element);

// str_pos_auf_route ("link position on route"): the element of the chain
// from `first` that covers (`link`, `x`), the first element's link being
// entered at `x0` and the route ending at `routeEnd`. A position exactly at
// an element's entry is not covered. Among several elements on one link the
// objects that split them decide. False (found null) when none covers it.
bool str_pos_auf_route(const CLink* link, double x, double x0, TStreckenfolge* first, double routeEnd,
                       TStreckenfolge*& found);

// The same search over the link sequence of the route object `route`, from
// the route's start position to its end: a static route (11130), a
// managed-lanes route (11230) and a parking route (11200, ending at its
// lot's end) start at their decision's position and end at their
// destination position. Another
// type, or a route without link sequence, is an internal assertion (false).
bool str_pos_auf_route(const CLink* link, double x, const CNetObjectRef& route, TStreckenfolge*& found);

// The element of the static route that the vehicle's most recent route
// continuation holds (the route it left for a partial or parking route) that
// covers (`link`, `x`); null when that record holds no static route or the
// route does not cover the position.
TStreckenfolge* FindOnOriginalStaticRoute(const TFahrzeug& vehicle, const CLink* link, double x);

// The element of the public-transport line's route that covers the position
// `x` on `link` of a stop-like object, searched from the line's entry
// position to its end; null when none does.
TStreckenfolge* find_pt_line_entry_element(const CLink* link, double x, const void* line);

// The first element on the link numbered `linkNumber` whose stretch overlaps
// [from, to]; null when none does.
TStreckenfolge* find_route_element_in_range(uint32_t linkNumber, double from, double to, double x0,
                                            TStreckenfolge* first);
TStreckenfolge* find_route_element_at(uint32_t linkNumber, double x, double x0, TStreckenfolge* first);

}  // namespace zolvan::kernel
