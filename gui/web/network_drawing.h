#pragma once
// The network as the browser page draws it, to scale from its geometry:
// links and connectors lane by lane, signal heads as stop lines, conflict
// areas, levels with their pedestrian areas, obstacles and ramps. Built once
// per network on the user-interface thread; the page draws it under the
// live frames.

#include <string>

class CNetwork;

namespace zolvan::gui::web {

struct DrawingOrigin {
  double x = 0.0;
  double y = 0.0;
};

// The lower left corner of the network's extent: the live frames send
// positions relative to it. (0, 0) for an empty network.
DrawingOrigin NetworkOrigin(const CNetwork& network);

// {"origin":[x,y],"bounds":[minX,minY,maxX,maxY],
//  "links":[{"no","name","conn","lanes":[{"w":width,"pts":[x,y,...]}]}],
//  "signalHeads":[{"no","link","lane","x","y","dx","dy","w"}],
//  "conflictAreas":[{"no","status","a":[x,y,...],"b":[x,y,...]}],
//  "levels":[{"no","name","z"}],
//  "pedestrianAreas":[{"no","level","pts"}], "obstacles":[{"no","level","pts"}],
//  "ramps":[{"no","from","to","pts"}]}
// World coordinates in metres; (dx, dy) is the driving direction at a head.
std::string NetworkDrawingJson(const CNetwork& network);

}  // namespace zolvan::gui::web
