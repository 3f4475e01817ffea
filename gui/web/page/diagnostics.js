// The pedestrian diagnostics of the Diagnostics menu, drawn over the
// network while a run is prepared or runs: Show Level Partitions and Show
// Ramp Partitions fill each partition in its colour, Show Pedestrian Route
// Graph draws the graph's vertices with their labels and its edges as
// arrows, Internal Ramp Overlaps outlines the ramp parts and halves with
// their labels, Pedestrian PT Usage the entry and queueing areas before
// transit vehicles' doors and the interiors of the vehicles standing there,
// and Pedestrian Model Grids the grid the pedestrian model gives of each
// partition, coloured from its lowest value (blue) to its highest (red).
// The program publishes the entries' settings with the data of what they
// show (the menu's check marks follow the settings only when a menu opens);
// the page reads them when the state says they changed. page.js calls draw() after the network
// and takeState() with each state; tests read what was drawn from
// window.zolvanView.diagnosticsDrawn.
'use strict';

(function () {
  const token = new URLSearchParams(location.search).get('token') || '';
  const kFirstModelGrid = 2;
  const kGridAlpha = 0.55;
  const kPartitionAlpha = '59';  // hex of about 0.35
  const kLabelFont = '11px sans-serif';
  const kArrowPixels = 7;

  const view = window.zolvanView;
  let data = null;
  let version = -1;

  async function load(wanted) {
    try {
      const response = await fetch('/api/diagnostics?token=' + encodeURIComponent(token), { cache: 'no-store' });
      if (!response.ok) return;
      data = await response.json();
      view.diagnostics = data;
      view.diagnosticsVersion = wanted;
      if (window.zolvanRequestDraw) window.zolvanRequestDraw();
    } catch (error) {
      // The next state asks again.
      version = -1;
    }
  }

  function takeState(state) {
    if (state.diagnostics === undefined || state.diagnostics === version) return;
    version = state.diagnostics;
    load(version);
  }

  function ringsPath(context, rings, sx, sy) {
    context.beginPath();
    for (const ring of rings) {
      for (let i = 0; i + 1 < ring.length; i += 2) {
        if (i === 0) context.moveTo(sx(ring[i]), sy(ring[i + 1]));
        else context.lineTo(sx(ring[i]), sy(ring[i + 1]));
      }
      context.closePath();
    }
  }

  function centre(ring) {
    let x = 0;
    let y = 0;
    const n = ring.length / 2;
    for (let i = 0; i + 1 < ring.length; i += 2) { x += ring[i]; y += ring[i + 1]; }
    return n ? [x / n, y / n] : [0, 0];
  }

  function label(context, text, x, y) {
    context.font = kLabelFont;
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    context.lineWidth = 3;
    context.strokeStyle = 'rgba(255,255,255,0.85)';
    context.strokeText(text, x, y);
    context.fillStyle = '#1a1a1a';
    context.fillText(text, x, y);
  }

  function rampLevels(ramp) {
    const found = ((view.network && view.network.ramps) || []).find((r) => r.no === ramp);
    return found ? [found.from, found.to] : [0, 0];
  }

  function drawPartitions(context, partitions, shown, sx, sy) {
    let count = 0;
    for (const partition of partitions) {
      if (!shown(partition)) continue;
      ringsPath(context, partition.rings, sx, sy);
      context.fillStyle = partition.colour + kPartitionAlpha;
      context.fill('evenodd');
      context.strokeStyle = partition.colour;
      context.lineWidth = 1.5;
      context.stroke();
      ++count;
    }
    return count;
  }

  function arrow(context, x0, y0, x1, y1) {
    const angle = Math.atan2(y1 - y0, x1 - x0);
    context.beginPath();
    context.moveTo(x0, y0);
    context.lineTo(x1, y1);
    context.moveTo(x1, y1);
    context.lineTo(x1 - kArrowPixels * Math.cos(angle - 0.4), y1 - kArrowPixels * Math.sin(angle - 0.4));
    context.moveTo(x1, y1);
    context.lineTo(x1 - kArrowPixels * Math.cos(angle + 0.4), y1 - kArrowPixels * Math.sin(angle + 0.4));
    context.stroke();
  }

  function drawRouteGraph(context, vertices, sx, sy, drawn) {
    context.strokeStyle = 'rgba(120,0,160,0.8)';
    context.lineWidth = 1.2;
    for (const vertex of vertices) {
      for (const [target] of vertex.edges) {
        const to = vertices[target];
        if (!to) continue;
        arrow(context, sx(vertex.x), sy(vertex.y), sx(to.x), sy(to.y));
        ++drawn.routeEdges;
      }
    }
    // The edges the pedestrians' paths take, wider, in their shirt colours.
    context.lineWidth = 3;
    for (const vertex of vertices) {
      for (const [target, colour] of vertex.paths || []) {
        const to = vertices[target];
        if (!to) continue;
        context.strokeStyle = colour;
        arrow(context, sx(vertex.x), sy(vertex.y), sx(to.x), sy(to.y));
        ++drawn.pathEdges;
      }
    }
    for (const vertex of vertices) {
      context.beginPath();
      context.arc(sx(vertex.x), sy(vertex.y), 3.5, 0, 2 * Math.PI);
      context.fillStyle = 'rgb(120,0,160)';
      context.fill();
      label(context, vertex.label, sx(vertex.lx), sy(vertex.ly) - 9);
      drawn.routeLabels.push(vertex.label);
      ++drawn.routeVertices;
    }
  }

  // Cells are filled in kGridShades shades, one path per shade: a fill
  // style per cell would make a large grid slow to draw.
  const kGridShades = 16;

  function gridShade(k) {
    const t = k / (kGridShades - 1);
    return 'rgba(' + Math.round(255 * t) + ',40,' + Math.round(255 * (1 - t)) + ',' + kGridAlpha + ')';
  }

  function drawGrids(context, grids, levelOf, shownLevel, sx, sy, scale) {
    let cells = 0;
    for (const grid of grids) {
      if (!shownLevel(levelOf[grid.partition] || 0)) continue;
      const size = grid.cell * scale + 0.5;
      const span = grid.max > grid.min ? grid.max - grid.min : 1;
      const paths = Array.from({ length: kGridShades }, () => new Path2D());
      for (let j = 0; j < grid.rows; ++j) {
        for (let i = 0; i < grid.columns; ++i) {
          const value = grid.values[j * grid.columns + i];
          if (value === null || value === undefined) continue;
          const k = Math.min(kGridShades - 1, Math.max(0, Math.floor((value - grid.min) / span * kGridShades)));
          paths[k].rect(sx(grid.x0 + i * grid.cell), sy(grid.y0 + (j + 1) * grid.cell), size, size);
          ++cells;
        }
      }
      paths.forEach((path, k) => {
        context.fillStyle = gridShade(k);
        context.fill(path);
      });
    }
    return cells;
  }

  // Draws what the chosen entries ask for; `helpers` gives the page's
  // world-to-canvas functions, scale and level filter.
  function draw(context, helpers) {
    const { sx, sy, scale, levelShown } = helpers;
    const shown = (data && data.shown) || {};
    const grid = data && data.grid >= kFirstModelGrid ? data.grid : 0;
    const drawn = {
      running: !!(data && data.running), levelPartitions: 0, rampPartitions: 0, rampParts: 0, routeVertices: 0,
      routeEdges: 0, pathEdges: 0, routeLabels: [], stopAreas: 0, stopVehicles: 0, gridCells: 0, grid, note: '',
    };
    view.diagnosticsDrawn = drawn;
    const wanted = shown.levelPartitions || shown.rampPartitions || shown.routeGraph || shown.rampParts ||
        shown.stopAreas || shown.stopVehicles || grid !== 0;
    if (!wanted) return;
    if (!data.running) {
      drawn.note = 'The diagnostics show the data of a run: start the simulation or take a single step.';
      note(context, drawn.note);
      return;
    }
    context.save();
    if (grid !== 0 && data.grids) {
      drawn.gridCells = drawGrids(context, data.grids, data.partitionLevels || {}, levelShown, sx, sy, scale);
      if (data.grids.length === 0) drawn.note = 'The pedestrian model of this run gives no grid of this kind.';
    }
    if (shown.levelPartitions && data.levelPartitions)
      drawn.levelPartitions = drawPartitions(context, data.levelPartitions, (p) => levelShown(p.level), sx, sy);
    if (shown.rampPartitions && data.rampPartitions) {
      drawn.rampPartitions = drawPartitions(context, data.rampPartitions, (p) => {
        const [from, to] = rampLevels(p.ramp);
        return levelShown(from) || levelShown(to);
      }, sx, sy);
    }
    if (shown.rampParts && data.rampParts) {
      for (const part of data.rampParts) {
        ringsPath(context, part.rings, sx, sy);
        context.strokeStyle = part.half ? 'rgba(0,120,200,0.9)' : 'rgba(200,100,0,0.9)';
        context.lineWidth = 1;
        context.stroke();
        if (part.rings.length) {
          const [x, y] = centre(part.rings[0]);
          label(context, part.label, sx(x), sy(y));
        }
        ++drawn.rampParts;
      }
    }
    if (shown.stopAreas && data.stopAreas) {
      for (const area of data.stopAreas) {
        ringsPath(context, [area.pts], sx, sy);
        const colour = area.kind === 'QA' ? '230,140,0' : '0,110,220';
        context.fillStyle = 'rgba(' + colour + ',' + (area.inUse ? 0.45 : 0.12) + ')';
        context.fill();
        context.strokeStyle = 'rgb(' + colour + ')';
        context.lineWidth = 1;
        context.stroke();
        if (area.mid) arrow(context, sx(area.mid[0]), sy(area.mid[1]), sx(area.mid[0] + area.vec[0]),
                            sy(area.mid[1] + area.vec[1]));
        const [x, y] = centre(area.pts);
        label(context, area.kind + area.area, sx(x), sy(y));
        ++drawn.stopAreas;
      }
    }
    if (shown.stopVehicles && data.stopVehicles) {
      for (const vehicle of data.stopVehicles) {
        ringsPath(context, vehicle.rings, sx, sy);
        context.fillStyle = 'rgba(150,60,200,0.3)';
        context.fill('evenodd');
        context.strokeStyle = 'rgb(150,60,200)';
        context.stroke();
        if (vehicle.rings.length) {
          const [x, y] = centre(vehicle.rings[0]);
          label(context, 'Vehicle ' + vehicle.vehicle, sx(x), sy(y));
        }
        ++drawn.stopVehicles;
      }
    }
    if (shown.routeGraph && data.routeGraph) drawRouteGraph(context, data.routeGraph, sx, sy, drawn);
    context.restore();
    if (drawn.note) note(context, drawn.note);
  }

  // A line at the top left of the view saying why nothing is drawn.
  function note(context, text) {
    context.save();
    context.font = kLabelFont;
    context.textAlign = 'left';
    context.textBaseline = 'top';
    context.fillStyle = '#5a3a00';
    context.fillText(text, 8, 8);
    context.restore();
  }

  window.zolvanDiagnostics = { draw, takeState };
})();
