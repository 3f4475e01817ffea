// The main window in the browser: menus and toolbars from the program's
// menu model, the network drawn to scale, the live frames of a run or a
// replay, the keys of the main window, the message pane, the outcome of
// every command, and the object lists, forms and about box the program
// opens. Every request carries the session's token from this page's
// address.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const withToken = (path) => path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);

// What the page shows now; tests read it through window.zolvanView.
const view = {
  menu: null, network: null, frame: null, states: {}, model: -1,
  scale: 1, offsetX: 0, offsetY: 0, level: 0,
  vehiclesDrawn: 0, pedestriansDrawn: 0, signalColours: {}, simSecond: 0, source: 0, running: '',
  outcome: null, framesReceived: 0, speed: null, maxSpeed: null, undo: '', redo: '', startTime: 0,
  unavailable: {}, messages: [], messagesCount: 0, messagesSeen: 0, messagesCleared: 0, showMessages: null,
  window: null, windowN: 0, windowOpened: 0, link: 0,
};
window.zolvanView = view;

const canvas = document.getElementById('view');
const context = canvas.getContext('2d');
const tooltip = document.getElementById('tooltip');

async function getJson(path) {
  const response = await fetch(withToken(path), { cache: 'no-store' });
  if (!response.ok) throw new Error(path + ': ' + response.status);
  return response.json();
}

// The requests of this page go one after the other: each is sent once the
// program has queued the one before, so they are carried out in the order
// the user gave them (parallel connections would let a Stop overtake the
// Run it follows).
let sending = Promise.resolve();
view.requestsWaiting = 0;

async function send(path, body, type) {
  const init = { method: 'POST' };
  if (body !== undefined) {
    init.body = body;
    init.headers = { 'Content-Type': type || 'application/x-www-form-urlencoded' };
  }
  try {
    const response = await fetch(withToken(path), init);
    if (!response.ok) {
      let text = await response.text();
      try { text = JSON.parse(text).error || text; } catch (e) { /* a plain text */ }
      showOutcome({ what: path, result: 'failed', reason: text });
    }
  } catch (error) {
    showOutcome({ what: path, result: 'failed', reason: 'The program did not answer: ' + error.message });
  }
}

function post(path, body, type) {
  ++view.requestsWaiting;
  sending = sending.then(() => send(path, body, type)).finally(() => { --view.requestsWaiting; });
  return sending;
}

// A command the page cannot carry out is not sent: its reason shows at once.
function choose(id) {
  const reason = view.unavailable[id];
  if (reason) {
    showOutcome({ what: textOfCommand(id), result: 'unavailable', reason });
    return;
  }
  post('/api/command?id=' + id);
}

function formBody(values) {
  return values.map(([name, value]) => encodeURIComponent(name) + '=' + encodeURIComponent(value)).join('&');
}

// Sets `values` ([[attribute, value], ...]) on an object of the network
// (type number and key) or on a settings object (type 0 and its class).
function edit(typeNumber, key, values) {
  if (values.length === 0) return;
  const target = typeNumber ? '/api/edit?type=' + typeNumber + '&key=' + encodeURIComponent(key)
                            : '/api/edit?object=' + encodeURIComponent(key);
  post(target, formBody(values));
}
window.zolvanEdit = edit;

// ---- menus and toolbars -------------------------------------------------

const itemElements = new Map();  // command id -> elements showing it
const commandTexts = new Map();  // command id -> its menu text

function textOfCommand(id) { return commandTexts.get(Number(id)) || 'Command ' + id; }

function remember(id, element) {
  if (!itemElements.has(id)) itemElements.set(id, []);
  itemElements.get(id).push(element);
}

function closeMenus() {
  document.querySelectorAll('.menu.open').forEach((m) => m.classList.remove('open'));
}

function buildMenu(model) {
  const bar = document.getElementById('menubar');
  const toolbars = document.getElementById('toolbars');
  bar.textContent = '';
  toolbars.textContent = '';
  itemElements.clear();
  commandTexts.clear();
  view.unavailable = model.unavailable || {};
  const children = new Map();
  const textOf = commandTexts;
  for (const item of model.items) {
    if (!children.has(item.parent)) children.set(item.parent, []);
    children.get(item.parent).push(item);
    if (item.kind !== 'alias' && !textOf.has(item.id)) textOf.set(item.id, item.text);
  }
  const fill = (dropdown, parentId) => {
    for (const item of children.get(parentId) || []) {
      if (item.group && dropdown.childElementCount > 0) {
        const line = document.createElement('div');
        line.className = 'separator';
        dropdown.appendChild(line);
      }
      if (item.kind === 'popup') {
        const popup = document.createElement('div');
        popup.className = 'popup';
        const label = document.createElement('span');
        label.className = 'label';
        label.textContent = item.text;
        const sub = document.createElement('div');
        sub.className = 'dropdown';
        popup.append(label, sub);
        fill(sub, item.id);
        dropdown.appendChild(popup);
        remember(item.id, popup);
        continue;
      }
      if (item.kind === 'recentFiles') { fill(dropdown, item.id); continue; }
      const entry = document.createElement('span');
      entry.className = 'entry';
      entry.dataset.id = item.id;
      entry.textContent = item.text;
      entry.addEventListener('click', (event) => {
        event.stopPropagation();
        if (entry.classList.contains('disabled') && !entry.classList.contains('unavailable')) return;
        closeMenus();
        choose(item.id);
      });
      dropdown.appendChild(entry);
      remember(item.id, entry);
    }
  };
  for (const item of children.get(0) || []) {
    if (item.kind !== 'menu') continue;
    const menu = document.createElement('div');
    menu.className = 'menu';
    menu.dataset.id = item.id;
    const title = document.createElement('div');
    title.className = 'title';
    title.textContent = item.text;
    const dropdown = document.createElement('div');
    dropdown.className = 'dropdown';
    menu.append(title, dropdown);
    title.addEventListener('click', (event) => {
      event.stopPropagation();
      const open = menu.classList.contains('open');
      closeMenus();
      if (!open) menu.classList.add('open');
    });
    fill(dropdown, item.id);
    bar.appendChild(menu);
    remember(item.id, menu);
  }
  for (const toolbar of model.toolbars) {
    if (!toolbar.shown) continue;
    const box = document.createElement('div');
    box.className = 'toolbar';
    box.title = toolbar.name;
    for (const id of toolbar.buttons) {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.id = id;
      button.textContent = textOf.get(id) || String(id);
      button.title = textOf.get(id) || String(id);
      button.addEventListener('click', () => {
        if (!button.classList.contains('disabled') || button.classList.contains('unavailable')) choose(id);
      });
      box.appendChild(button);
      remember(id, button);
    }
    toolbars.appendChild(box);
  }
  document.querySelectorAll('#controls button[data-id]').forEach((button) => {
    const id = Number(button.dataset.id);
    remember(id, button);
    button.onclick = () => { if (!button.classList.contains('disabled')) choose(id); };
  });
  applyStates();
}

const kUndo = 120001;
const kRedo = 120003;

// The live states; an entry the page cannot carry out looks disabled and
// says why in its tooltip; Undo and Redo say what they would take back.
function applyStates() {
  for (const [id, elements] of itemElements) {
    const state = view.states[id];
    const reason = view.unavailable[id];
    for (const element of elements) {
      if (state) {
        element.classList.toggle('disabled', !state[0] || !!reason);
        element.classList.toggle('hidden', !state[1]);
        element.classList.toggle('checked', state[2]);
      }
      element.classList.toggle('unavailable', !!reason);
      if (!element.dataset.title) element.dataset.title = element.title || element.textContent;
      let title = element.dataset.title;
      if (reason) title = reason;
      else if (id === kUndo && view.undo) title = textOfCommand(id).replace(/\.*$/, '') + ': ' + view.undo;
      else if (id === kRedo && view.redo) title = textOfCommand(id).replace(/\.*$/, '') + ': ' + view.redo;
      if (element.classList.contains('popup') || element.classList.contains('menu')) continue;
      element.title = title;
    }
  }
}

function checked(id) { const state = view.states[id]; return !!(state && state[2]); }

document.addEventListener('click', closeMenus);

// ---- the network --------------------------------------------------------

function fitView() {
  const network = view.network;
  if (!network || !network.bounds) return;
  const [minX, minY, maxX, maxY] = network.bounds;
  const width = Math.max(maxX - minX, 10);
  const height = Math.max(maxY - minY, 10);
  view.scale = 0.9 * Math.min(canvas.width / width, canvas.height / height);
  view.offsetX = canvas.width / 2 - view.scale * (minX + maxX) / 2;
  view.offsetY = canvas.height / 2 + view.scale * (minY + maxY) / 2;
}

// World metres to canvas pixels: y grows upwards in the world.
const sx = (x) => view.offsetX + view.scale * x;
const sy = (y) => view.offsetY - view.scale * y;
const wx = (px) => (px - view.offsetX) / view.scale;
const wy = (py) => (view.offsetY - py) / view.scale;

function polyline(points, close) {
  context.beginPath();
  for (let i = 0; i + 1 < points.length; i += 2) {
    if (i === 0) context.moveTo(sx(points[i]), sy(points[i + 1]));
    else context.lineTo(sx(points[i]), sy(points[i + 1]));
  }
  if (close) context.closePath();
}

function levelShown(level) { return view.level === 0 || level === view.level; }

const signalStateColours = {
  1: '#e02020', 2: '#ff8c00', 3: '#20b020', 4: '#ffc000', 5: '#808080', 6: '#404040',
  7: '#ffc000', 8: '#e02020', 9: '#20b020', 10: '#c04080', 11: '#a0c000',
};
// A conflict area in two colours: the side that yields red, the side with
// the right of way green; undetermined amber, passive grey.
const kYields = 'rgba(230,0,0,0.40)';
const kHasPriority = 'rgba(0,170,0,0.40)';
const conflictColours = {
  1: [kHasPriority, kYields],  // lane 2 yields to lane 1
  2: [kYields, kHasPriority],  // lane 1 yields to lane 2
  3: ['rgba(255,200,0,0.35)', 'rgba(255,200,0,0.35)'],
  4: ['rgba(150,150,150,0.25)', 'rgba(150,150,150,0.25)'],
};
window.zolvanConflictColours = conflictColours;
const kQuickMode = 130010;
const kSimpleNetworkDisplay = 130011;
const kStatusBarTime = 130102;

function drawNetwork() {
  const network = view.network;
  if (!network || !network.links) return;
  for (const area of network.pedestrianAreas) {
    if (!levelShown(area.level)) continue;
    polyline(area.pts, true);
    context.fillStyle = '#dfe9f5';
    context.fill();
    context.strokeStyle = '#9fb4cc';
    context.lineWidth = 1;
    context.stroke();
  }
  for (const ramp of network.ramps) {
    if (!levelShown(ramp.from) && !levelShown(ramp.to)) continue;
    polyline(ramp.pts, true);
    context.fillStyle = '#f2e2c4';
    context.fill();
    context.strokeStyle = '#b89a66';
    context.stroke();
  }
  for (const obstacle of network.obstacles) {
    if (!levelShown(obstacle.level)) continue;
    polyline(obstacle.pts, true);
    context.fillStyle = '#7a7a7a';
    context.fill();
  }
  context.lineCap = 'butt';
  context.lineJoin = 'round';
  const simple = checked(kSimpleNetworkDisplay);
  for (const link of network.links) {
    for (const lane of link.lanes) {
      polyline(lane.pts, false);
      context.strokeStyle = link.conn ? '#c8c8d8' : '#b4b4b4';
      // The simple display draws each lane as a line.
      context.lineWidth = simple ? 1 : Math.max(1, lane.w * view.scale);
      context.stroke();
    }
    // Lane markings between lanes read well from a few pixels per metre on.
    if (!simple && view.scale > 2) {
      for (const lane of link.lanes) {
        polyline(lane.pts, false);
        context.strokeStyle = '#fafafa';
        context.lineWidth = 0.5;
        context.stroke();
      }
    }
  }
  view.conflictColoursDrawn = {};
  for (const conflict of network.conflictAreas) {
    const [a, b] = conflictColours[conflict.status] || conflictColours[4];
    view.conflictColoursDrawn[conflict.no] = [a, b];
    context.fillStyle = a;
    polyline(conflict.a, true);
    context.fill();
    context.fillStyle = b;
    polyline(conflict.b, true);
    context.fill();
  }
  for (const head of network.signalHeads) {
    // The stop line across the lane, coloured by the head's state.
    const nx = -head.dy * head.w / 2;
    const ny = head.dx * head.w / 2;
    const state = view.frameSignals ? view.frameSignals.get(head.no) : undefined;
    const colour = state !== undefined ? (signalStateColours[state] || '#404040') : '#303030';
    view.signalColours[head.no] = state !== undefined ? colour : '';
    context.beginPath();
    context.moveTo(sx(head.x - nx), sy(head.y - ny));
    context.lineTo(sx(head.x + nx), sy(head.y + ny));
    context.strokeStyle = colour;
    context.lineWidth = Math.max(2, 0.6 * view.scale);
    context.stroke();
  }
}

// ---- live frames --------------------------------------------------------

function decodeFrame(buffer) {
  const data = new DataView(buffer);
  if (buffer.byteLength < 56 || String.fromCharCode(data.getUint8(0), data.getUint8(1), data.getUint8(2), data.getUint8(3)) !== 'ZLF1')
    return null;
  const frame = {
    source: data.getUint8(4), second: data.getFloat64(8, true), originX: data.getFloat64(16, true),
    originY: data.getFloat64(24, true), speedFactor: data.getFloat32(32, true), cycleSecond: data.getInt32(36, true),
    vehicleCount: data.getUint32(40, true), pedestrianCount: data.getUint32(44, true),
    signalCount: data.getUint32(48, true), run: data.getUint32(52, true), data,
  };
  frame.vehiclesAt = 56;
  frame.pedestriansAt = frame.vehiclesAt + 36 * frame.vehicleCount;
  frame.signalsAt = frame.pedestriansAt + 24 * frame.pedestrianCount;
  if (frame.signalsAt + 8 * frame.signalCount !== buffer.byteLength) return null;
  frame.signals = new Map();
  for (let i = 0; i < frame.signalCount; ++i) {
    const at = frame.signalsAt + 8 * i;
    frame.signals.set(data.getUint32(at, true), data.getInt32(at + 4, true));
  }
  return frame;
}

function vehicleAt(frame, i) {
  const d = frame.data;
  const at = frame.vehiclesAt + 36 * i;
  return {
    number: d.getInt32(at, true), x: frame.originX + d.getFloat32(at + 4, true), y: frame.originY + d.getFloat32(at + 8, true),
    heading: d.getFloat32(at + 12, true), length: d.getFloat32(at + 16, true), width: d.getFloat32(at + 20, true),
    colour: d.getUint32(at + 24, true), speed: d.getFloat32(at + 28, true), link: d.getUint32(at + 32, true),
  };
}

function cssColour(argb) {
  return '#' + (argb & 0xFFFFFF).toString(16).padStart(6, '0');
}

function nearestLevel(z) {
  const levels = (view.network && view.network.levels) || [];
  let best = 0;
  let distance = Infinity;
  for (const level of levels) {
    const d = Math.abs(level.z - z);
    if (d < distance) { distance = d; best = level.no; }
  }
  return best;
}

function drawFrame() {
  // Quick mode leaves the moving objects out of the drawing.
  const frame = checked(kQuickMode) ? null : view.frame;
  let vehicles = 0;
  let pedestrians = 0;
  if (frame) {
    for (let i = 0; i < frame.vehicleCount; ++i) {
      const v = vehicleAt(frame, i);
      context.save();
      context.translate(sx(v.x), sy(v.y));
      context.rotate(-v.heading);
      context.fillStyle = cssColour(v.colour);
      context.strokeStyle = '#000';
      context.lineWidth = 0.5;
      const length = Math.max(v.length * view.scale, 2);
      const width = Math.max(v.width * view.scale, 1.5);
      context.fillRect(-length / 2, -width / 2, length, width);
      context.strokeRect(-length / 2, -width / 2, length, width);
      context.restore();
      ++vehicles;
    }
    const d = frame.data;
    for (let i = 0; i < frame.pedestrianCount; ++i) {
      const at = frame.pedestriansAt + 24 * i;
      const z = d.getFloat32(at + 12, true);
      if (view.level !== 0 && nearestLevel(z) !== view.level) continue;
      const x = frame.originX + d.getFloat32(at + 4, true);
      const y = frame.originY + d.getFloat32(at + 8, true);
      const radius = Math.max(d.getFloat32(at + 16, true) * view.scale / 2, 1.5);
      context.beginPath();
      context.arc(sx(x), sy(y), radius, 0, 2 * Math.PI);
      context.fillStyle = cssColour(d.getUint32(at + 20, true));
      context.fill();
      context.strokeStyle = '#000';
      context.lineWidth = 0.5;
      context.stroke();
      ++pedestrians;
    }
  }
  view.vehiclesDrawn = vehicles;
  view.pedestriansDrawn = pedestrians;
  canvas.dataset.vehicles = vehicles;
  canvas.dataset.pedestrians = pedestrians;
  canvas.dataset.second = view.frame ? view.frame.second : 0;
  canvas.dataset.source = view.frame ? view.frame.source : 0;
}

let drawPending = false;
function requestDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(draw);
}

function draw() {
  drawPending = false;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  view.frameSignals = view.frame ? view.frame.signals : null;
  drawNetwork();
  if (window.zolvanDiagnostics) window.zolvanDiagnostics.draw(context, { sx, sy, scale: view.scale, levelShown });
  drawFrame();
  drawSelection();
}
window.zolvanRequestDraw = requestDraw;

function resize() {
  const rect = canvas.getBoundingClientRect();
  const first = canvas.width === 300 && canvas.height === 150;
  canvas.width = Math.max(1, Math.floor(rect.width));
  canvas.height = Math.max(1, Math.floor(rect.height));
  if (first) fitView();
  requestDraw();
}
window.addEventListener('resize', resize);

// Pan with the mouse, zoom with the wheel around the pointer; a click
// without a drag selects what it hits (Shift adds it to the selection).
const kClickSlack = 3;  // pixels a click may move and stay a click
let drag = null;
canvas.addEventListener('mousedown', (event) => {
  drag = { x: event.clientX, y: event.clientY, startX: event.clientX, startY: event.clientY, moved: false };
});
window.addEventListener('mouseup', (event) => {
  if (drag && !drag.moved && event.target === canvas) selectAt(event);
  drag = null;
});
canvas.addEventListener('mousemove', (event) => {
  if (drag) {
    if (Math.abs(event.clientX - drag.startX) + Math.abs(event.clientY - drag.startY) > kClickSlack) drag.moved = true;
    view.offsetX += event.clientX - drag.x;
    view.offsetY += event.clientY - drag.y;
    drag = { ...drag, x: event.clientX, y: event.clientY };
    requestDraw();
    return;
  }
  showTooltip(event);
});

// ---- selection ----------------------------------------------------------

const kTypeLink = 10390;
const kTypeVehicle = 11270;
const kTypePedestrian = 11700;
view.selection = [];

function pedestrianAt(frame, i) {
  const d = frame.data;
  const at = frame.pedestriansAt + 24 * i;
  return {
    number: d.getUint32(at, true), x: frame.originX + d.getFloat32(at + 4, true), y: frame.originY + d.getFloat32(at + 8, true),
    z: d.getFloat32(at + 12, true), width: d.getFloat32(at + 16, true),
  };
}

function vehicleHit(v, x, y) {
  const dx = x - v.x;
  const dy = y - v.y;
  const along = dx * Math.cos(v.heading) + dy * Math.sin(v.heading);
  const across = -dx * Math.sin(v.heading) + dy * Math.cos(v.heading);
  return Math.abs(along) <= v.length / 2 + 0.5 && Math.abs(across) <= v.width / 2 + 0.5;
}

function distanceToPolyline(points, x, y) {
  let best = Infinity;
  for (let i = 0; i + 3 < points.length; i += 2) {
    const [ax, ay, bx, by] = [points[i], points[i + 1], points[i + 2], points[i + 3]];
    const lx = bx - ax;
    const ly = by - ay;
    const length2 = lx * lx + ly * ly;
    const t = length2 > 0 ? Math.max(0, Math.min(1, ((x - ax) * lx + (y - ay) * ly) / length2)) : 0;
    best = Math.min(best, Math.hypot(x - (ax + t * lx), y - (ay + t * ly)));
  }
  return best;
}

// What a click at world (x, y) hits: a pedestrian, else a vehicle, else
// the link or connector whose lane is nearest, within its width.
function objectAt(x, y) {
  const frame = checked(kQuickMode) ? null : view.frame;
  if (frame) {
    for (let i = 0; i < frame.pedestrianCount; ++i) {
      const p = pedestrianAt(frame, i);
      if (view.level !== 0 && nearestLevel(p.z) !== view.level) continue;
      if (Math.hypot(x - p.x, y - p.y) <= Math.max(p.width / 2, 1.5 / view.scale) + 0.2) return [kTypePedestrian, p.number];
    }
    for (let i = 0; i < frame.vehicleCount; ++i) {
      const v = vehicleAt(frame, i);
      if (vehicleHit(v, x, y)) return [kTypeVehicle, v.number];
    }
  }
  let best = null;
  let distance = Infinity;
  for (const link of (view.network && view.network.links) || []) {
    for (const lane of link.lanes) {
      const d = distanceToPolyline(lane.pts, x, y);
      if (d <= Math.max(lane.w / 2, 3 / view.scale) && d < distance) {
        distance = d;
        best = [kTypeLink, link.no];
      }
    }
  }
  return best;
}

function selectAt(event) {
  const rect = canvas.getBoundingClientRect();
  const hit = objectAt(wx(event.clientX - rect.left), wy(event.clientY - rect.top));
  if (!hit) {
    if (!event.shiftKey) post('/api/select?clear=1');
    return;
  }
  post('/api/select?type=' + hit[0] + '&number=' + hit[1] + '&add=' + (event.shiftKey ? 1 : 0));
}

function isSelected(type, number) {
  return view.selection.some(([t, n]) => t === type && n === number);
}

// The selection drawn over the network: its links' lanes outlined, its
// vehicles and pedestrians ringed.
function drawSelection() {
  view.selectionDrawn = 0;
  if (!view.selection.length) return;
  context.strokeStyle = '#0060ff';
  context.lineWidth = 2;
  for (const link of (view.network && view.network.links) || []) {
    if (!isSelected(kTypeLink, link.no)) continue;
    for (const lane of link.lanes) {
      polyline(lane.pts, false);
      context.stroke();
    }
    ++view.selectionDrawn;
  }
  const frame = checked(kQuickMode) ? null : view.frame;
  if (!frame) return;
  const ring = (x, y, r) => {
    context.beginPath();
    context.arc(sx(x), sy(y), r, 0, 2 * Math.PI);
    context.stroke();
    ++view.selectionDrawn;
  };
  for (let i = 0; i < frame.pedestrianCount; ++i) {
    const p = pedestrianAt(frame, i);
    if (isSelected(kTypePedestrian, p.number)) ring(p.x, p.y, Math.max(p.width * view.scale, 6));
  }
  for (let i = 0; i < frame.vehicleCount; ++i) {
    const v = vehicleAt(frame, i);
    if (isSelected(kTypeVehicle, v.number)) ring(v.x, v.y, Math.max(v.length * view.scale / 2 + 3, 6));
  }
}
canvas.addEventListener('wheel', (event) => {
  event.preventDefault();
  const rect = canvas.getBoundingClientRect();
  const px = event.clientX - rect.left;
  const py = event.clientY - rect.top;
  const x = wx(px);
  const y = wy(py);
  view.scale *= Math.exp(-event.deltaY * 0.0015);
  view.offsetX = px - view.scale * x;
  view.offsetY = py + view.scale * y;
  requestDraw();
}, { passive: false });

function showTooltip(event) {
  const frame = view.frame;
  const rect = canvas.getBoundingClientRect();
  const x = wx(event.clientX - rect.left);
  const y = wy(event.clientY - rect.top);
  if (frame) {
    for (let i = 0; i < frame.vehicleCount; ++i) {
      const v = vehicleAt(frame, i);
      if (vehicleHit(v, x, y)) {
        tooltip.textContent = 'Vehicle ' + v.number + ', ' + v.speed.toFixed(1) + ' km/h, link ' + v.link;
        tooltip.style.left = (event.clientX - rect.left + 12) + 'px';
        tooltip.style.top = (event.clientY - rect.top + 12) + 'px';
        tooltip.hidden = false;
        return;
      }
    }
  }
  tooltip.hidden = true;
}

// ---- status line and controls -------------------------------------------

function clockTime(seconds) {
  const day = ((Math.floor(seconds) % 86400) + 86400) % 86400;
  const two = (n) => String(n).padStart(2, '0');
  return two(Math.floor(day / 3600)) + ':' + two(Math.floor(day / 60) % 60) + ':' + two(day % 60);
}

function showStatus(frame) {
  const running = frame && frame.source !== 0;
  // View, Status Bar chooses the simulation second or the time of day.
  const time = !running ? '-' : checked(kStatusBarTime) ? clockTime(view.startTime + frame.second)
                                                         : frame.second.toFixed(1) + ' s';
  document.getElementById('st-time').textContent = 'Time ' + time;
  document.getElementById('st-speed').textContent =
    'Speed ' + (running && frame.speedFactor >= 0 ? frame.speedFactor.toFixed(2) + 'x' : '-');
  document.getElementById('st-vehicles').textContent = 'Vehicles ' + (frame ? frame.vehicleCount : 0);
  document.getElementById('st-pedestrians').textContent = 'Pedestrians ' + (frame ? frame.pedestrianCount : 0);
  document.getElementById('st-cycle').textContent =
    'Cycle second ' + (running && frame.cycleSecond >= 0 ? frame.cycleSecond : '-');
}

// A speed outside 0.1 to 1000 is refused where it was typed: the box shows
// the speed in force again and the status line says why.
document.getElementById('speed').addEventListener('change', (event) => {
  const value = Number(event.target.value);
  if (!(value >= 0.1 && value <= 1000)) {
    showOutcome({ what: 'Speed ' + event.target.value, result: 'failed', reason: 'The speed must be from 0.1 to 1000.' });
    if (view.speed !== null) event.target.value = view.speed;
    return;
  }
  post('/api/speed?value=' + value);
});
document.getElementById('maxspeed').addEventListener('change', (event) => {
  post('/api/maxspeed?on=' + (event.target.checked ? 1 : 0));
});
document.getElementById('level').addEventListener('change', (event) => {
  view.level = Number(event.target.value);
  requestDraw();
});
document.getElementById('replay').addEventListener('change', (event) => {
  const value = Number(event.target.value);
  if (value >= 0) post('/api/replay?file=' + value);
});

function fillLevels() {
  const select = document.getElementById('level');
  select.length = 1;
  for (const level of (view.network && view.network.levels) || []) {
    const option = document.createElement('option');
    option.value = level.no;
    option.textContent = (level.name || 'Level ' + level.no) + ' (' + level.z + ' m)';
    select.appendChild(option);
  }
}

function fillReplays(replays) {
  view.choosers = replays.choosers || {};
  view.choosable = replays.choosable || [];
  const select = document.getElementById('replay');
  select.length = 1;
  replays.files.forEach((name, i) => {
    const option = document.createElement('option');
    option.value = i;
    option.textContent = name;
    select.appendChild(option);
  });
  select.value = String(replays.chosen);
}

async function loadModel() {
  const [menu, network, replays] = await Promise.all([getJson('/api/menu'), getJson('/api/network'), getJson('/api/replays')]);
  view.menu = menu;
  view.network = network;
  buildMenu(menu);
  fillLevels();
  fillReplays(replays);
  document.title = menu.title || 'ZOLVAN';
  fitView();
  requestDraw();
}

// ---- the live connection -------------------------------------------------

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const socket = new WebSocket(scheme + location.host + withToken('/ws'));
  socket.binaryType = 'arraybuffer';
  const connection = document.getElementById('st-connection');
  socket.onopen = () => { connection.textContent = 'Connected'; };
  socket.onclose = () => {
    connection.textContent = 'Disconnected';
    setTimeout(connect, 2000);
  };
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') {
      takeState(JSON.parse(event.data));
      return;
    }
    const frame = decodeFrame(event.data);
    if (!frame) return;
    view.frame = frame;
    view.simSecond = frame.second;
    view.source = frame.source;
    ++view.framesReceived;
    showStatus(frame);
    requestDraw();
  };
}

function takeState(state) {
  view.states = state.states;
  if (window.zolvanDiagnostics) window.zolvanDiagnostics.takeState(state);
  view.running = state.running;
  view.undo = state.undo || '';
  view.redo = state.redo || '';
  if (state.title) document.title = state.title;
  if (state.speed !== undefined) {
    view.speed = state.speed;
    if (document.activeElement !== document.getElementById('speed')) document.getElementById('speed').value = state.speed;
  }
  if (state.maxSpeed !== undefined) {
    view.maxSpeed = state.maxSpeed;
    document.getElementById('maxspeed').checked = state.maxSpeed;
  }
  if (state.startTime !== undefined) view.startTime = state.startTime;
  if (state.outcome && (!view.outcome || view.outcome.n !== state.outcome.n)) showOutcome(state.outcome);
  if (state.messages !== undefined && state.messages !== view.messagesCount) loadMessages();
  if (state.showMessages !== undefined) {
    if (view.showMessages !== null && state.showMessages !== view.showMessages) showMessagePane(true);
    view.showMessages = state.showMessages;
  }
  if (state.window !== undefined && state.window !== view.windowN) loadWindow();
  if (state.replays !== undefined && state.replays !== view.replaysVersion) {
    view.replaysVersion = state.replays;
    getJson('/api/replays').then(fillReplays);
  }
  if (state.sounds && window.zolvanSounds) window.zolvanSounds(state.sounds);
  if (state.signalWindows !== undefined && state.signalWindows !== view.signalWindowsVersion) {
    view.signalWindowsVersion = state.signalWindows;
    if (window.zolvanSignalWindows) getJson('/api/signalwindows').then(window.zolvanSignalWindows);
  }
  if (state.selection) {
    if (JSON.stringify(state.selection) !== JSON.stringify(view.selection)) requestDraw();
    view.selection = state.selection;
  }
  if (state.link) {
    if (view.link !== 0 && state.link.n !== view.link && state.link.url) window.open(state.link.url, '_blank', 'noopener');
    view.link = state.link.n || -1;
  }
  if (state.model !== view.model) {
    view.model = state.model;
    loadModel();
  } else {
    applyStates();
    requestDraw();
  }
}

// ---- the outcome of each command ------------------------------------------

function showOutcome(outcome) {
  view.outcome = outcome;
  const line = document.getElementById('st-outcome');
  line.className = outcome.result;
  line.textContent = outcome.what + ': ' + outcome.result + (outcome.reason ? ' \u2014 ' + outcome.reason : '');
  line.title = line.textContent;
}

// ---- the message pane ----------------------------------------------------

const messagePane = document.getElementById('messages');

function showMessagePane(show) {
  messagePane.hidden = !show;
  requestAnimationFrame(resize);
}

async function loadMessages() {
  const data = await getJson('/api/messages');
  view.messagesCount = data.count;
  view.messages = data.messages;
  const list = document.getElementById('messages-list');
  list.textContent = '';
  let errors = 0;
  let newProblem = false;
  for (const message of data.messages) {
    if (message.n <= view.messagesCleared) continue;
    const item = document.createElement('li');
    item.className = message.level;
    item.dataset.n = message.n;
    item.append(document.createTextNode(message.text));
    if (message.source) {
      const source = document.createElement('span');
      source.className = 'source';
      source.textContent = '(' + message.source + ')';
      item.append(source);
    }
    list.appendChild(item);
    if (message.level === 'error') ++errors;
    if (message.level !== 'note' && message.n > view.messagesSeen) newProblem = true;
  }
  view.messagesSeen = data.count;
  const shown = list.childElementCount;
  document.getElementById('messages-title').textContent = 'Messages (' + shown + ')';
  const button = document.getElementById('st-messages');
  button.textContent = 'Messages ' + shown;
  button.classList.toggle('errors', errors > 0);
  list.scrollTop = list.scrollHeight;
  // Errors and warnings open the pane; notes wait for the user.
  if (newProblem) showMessagePane(true);
}

document.getElementById('messages-clear').addEventListener('click', () => {
  view.messagesCleared = view.messagesCount;
  loadMessages();
});
document.getElementById('messages-hide').addEventListener('click', () => showMessagePane(false));
document.getElementById('st-messages').addEventListener('click', () => showMessagePane(messagePane.hidden));

// ---- lists, forms and the about box ------------------------------------

const windowPanel = document.getElementById('window');
const windowBody = document.getElementById('window-body');
document.getElementById('window-close').addEventListener('click', closeWindow);

// The user closes the window: a dialog of the program open in it is
// cancelled, as closing its window cancels it.
function closeWindow() {
  const shown = view.window;
  if (shown && shown.kind === 'dialog') post('/api/dialog?resource=' + shown.resource + '&control=' + shown.cancel + '&do=press');
  if (shown && shown.kind === 'cadImport' && !shown.answered) edit(0, shown.object, [['action', 'cancel']]);
  hideWindow();
}

function hideWindow() {
  windowPanel.hidden = true;
  view.window = null;
}

async function loadWindow() {
  const data = await getJson('/api/window');
  if (data.n === undefined || data.n <= view.windowN) return;
  view.windowN = data.n;
  const opened = data.opened !== view.windowOpened;
  view.windowOpened = data.opened;
  if (data.kind === 'none') {
    hideWindow();
    return;
  }
  // A refresh of a window the user closed stays closed, and never takes
  // the place of what the window area shows since (the page's own file
  // chooser).
  if (!opened && (windowPanel.hidden || !view.window || view.window.opened !== data.opened)) return;
  const selected = view.window && view.window.kind === 'list' && data.kind === 'list' && view.window.id === data.id
    ? view.selectedRow : undefined;
  view.window = data;
  document.getElementById('window-title').textContent = data.title;
  windowBody.textContent = '';
  if (data.kind === 'list') showList(data, selected);
  else if (data.kind === 'form') showSettingsForm(data);
  else if (data.kind === 'about') showAbout(data);
  else if (window.zolvanDialogs && window.zolvanDialogs[data.kind]) {
    window.zolvanDialogs[data.kind](data, windowBody, () => { data.answered = true; closeWindow(); });
  }
  windowPanel.hidden = false;
}

function columnHeader(column) {
  const th = document.createElement('th');
  th.textContent = column.name;
  if (column.unit) {
    const unit = document.createElement('span');
    unit.className = 'unit';
    unit.textContent = ' [' + column.unit + ']';
    th.append(unit);
  }
  return th;
}

function shownValue(column, value) {
  if (column.kind === 'number') return plainNumber(value);
  if (column.kind === 'enum' && column.enum) {
    const found = column.enum.find(([number]) => String(number) === value);
    if (found) return found[1];
  }
  return value;
}

// A cell edited in place: Enter sends the value, Escape puts it back.
function editCell(cell, typeNumber, key, column, value) {
  if (cell.querySelector('input')) return;
  const input = document.createElement('input');
  input.value = column.kind === 'number' ? plainNumber(value) : value;
  cell.textContent = '';
  cell.append(input);
  input.focus();
  input.select();
  input.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      // The cell keeps what the network holds: an accepted value arrives
      // with the list the program sends after the edit, a refused one never
      // shows.
      if (input.value !== value && input.value !== shownValue(column, value)) edit(typeNumber, key, [[column.name, input.value]]);
      cell.textContent = shownValue(column, value);
    } else if (event.key === 'Escape') {
      cell.textContent = shownValue(column, value);
    }
  });
  input.addEventListener('blur', () => { if (cell.contains(input)) cell.textContent = shownValue(column, value); });
}

// Rows of objects of the type numbered `typeNumber`; 0: parts of an object,
// which have no dialog and are only shown.
function objectTable(columns, rows, typeNumber, onSelect) {
  const editable = typeNumber !== 0;
  const table = document.createElement('table');
  table.dataset.type = typeNumber;
  const head = document.createElement('tr');
  head.append(document.createElement('th'));
  for (const column of columns) head.append(columnHeader(column));
  table.append(head);
  for (const row of rows) {
    const tr = document.createElement('tr');
    tr.dataset.key = row.key;
    const first = document.createElement('td');
    if (editable) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Edit\u2026';
      button.title = 'Edit ' + row.key + ' in a form';
      button.addEventListener('click', () => showObjectForm(columns, row, typeNumber));
      first.append(button);
    }
    tr.append(first);
    columns.forEach((column, i) => {
      const td = document.createElement('td');
      td.dataset.attr = column.name;
      td.textContent = shownValue(column, row.values[i]);
      if (editable && !column.readOnly) {
        td.className = 'editable';
        td.title = 'Double-click to edit';
        td.addEventListener('dblclick', () => editCell(td, typeNumber, row.key, column, row.values[i]));
      }
      tr.append(td);
    });
    if (onSelect) tr.addEventListener('click', () => onSelect(row.key, tr));
    table.append(tr);
  }
  return table;
}

function showList(list, selected) {
  const note = document.createElement('p');
  note.className = 'note';
  if (list.results) {
    // Results of the runs: read only, and they change only with a run.
    note.textContent = list.note || list.total + (list.total === 1 ? ' row' : ' rows') +
      (list.total > list.rows.length ? ', the first ' + list.rows.length + ' shown' : '') + ' of the runs\' results.';
  } else {
    note.textContent = list.total + (list.total === 1 ? ' object' : ' objects') +
      (list.total > list.rows.length ? ', the first ' + list.rows.length + ' shown' : '') +
      '. Double-click a value to change it; each change is one undo step.';
  }
  windowBody.append(note);
  if (typeof listLayoutBar === 'function' && !list.results) windowBody.append(listLayoutBar(list));
  const children = document.createElement('div');
  const showChildren = (key) => {
    view.selectedRow = key;
    children.textContent = '';
    for (const child of list.children) {
      const heading = document.createElement('h3');
      heading.textContent = child.title.charAt(0).toUpperCase() + child.title.slice(1) + 's of ' + key;
      children.append(heading, objectTable(child.columns, child.rows.filter((row) => row.owner === key), child.typeNumber));
    }
  };
  const table = objectTable(list.columns, list.rows, list.typeNumber, (key, tr) => {
    table.querySelectorAll('tr.selected').forEach((row) => row.classList.remove('selected'));
    tr.classList.add('selected');
    showChildren(key);
  });
  windowBody.append(table, children);
  const start = list.rows.find((row) => row.key === selected) || list.rows[0];
  if (start && list.children.length > 0) {
    table.querySelector('tr[data-key="' + CSS.escape(start.key) + '"]').classList.add('selected');
    showChildren(start.key);
  }
}

// A form of attributes: its OK sends the values changed, all in one edit.
function fieldsForm(columns, values, onOk) {
  const form = document.createElement('form');
  form.className = 'fields';
  const inputs = [];
  columns.forEach((column, i) => {
    const label = document.createElement('label');
    label.textContent = labelOf(column.name) + (column.unit ? ' [' + column.unit + ']' : '');
    label.title = column.name;
    let input;
    if (column.kind === 'bool') {
      input = document.createElement('input');
      input.type = 'checkbox';
      input.checked = values[i] === 'true' || values[i] === '1';
    } else if (column.kind === 'enum' && column.enum) {
      input = document.createElement('select');
      for (const [number, name] of column.enum) {
        const option = document.createElement('option');
        option.value = String(number);
        option.textContent = name;
        input.append(option);
      }
      input.value = values[i];
    } else {
      input = document.createElement('input');
      input.value = column.kind === 'number' ? plainNumber(values[i]) : values[i];
    }
    input.name = column.name;
    input.disabled = column.readOnly;
    label.htmlFor = input.id = 'field-' + column.name;
    inputs.push(input);
    form.append(label, input);
  });
  const {buttons, cancel} = window.zolvanFormButtons();
  form.append(buttons);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const changed = [];
    inputs.forEach((input, i) => {
      if (columns[i].readOnly) return;
      const value = input.type === 'checkbox' ? (input.checked ? 'true' : 'false') : input.value;
      const before = columns[i].kind === 'bool' ? (values[i] === 'true' || values[i] === '1' ? 'true' : 'false')
        : columns[i].kind === 'number' ? plainNumber(values[i]) : values[i];
      if (value !== before) changed.push([columns[i].name, value]);
    });
    onOk(changed);
  });
  cancel.addEventListener('click', () => onOk(null));
  return form;
}

function showObjectForm(columns, row, typeNumber) {
  const list = view.window;
  windowBody.textContent = '';
  document.getElementById('window-title').textContent = 'Edit ' + row.key;
  windowBody.append(fieldsForm(columns, row.values, (changed) => {
    if (changed) edit(typeNumber, row.key, changed);
    // Back to the list; the program sends it again once the edit is done.
    document.getElementById('window-title').textContent = list.title;
    windowBody.textContent = '';
    showList(list, view.selectedRow);
  }));
}

function showSettingsForm(data) {
  windowBody.append(fieldsForm(data.columns, data.values, (changed) => {
    if (changed) edit(0, data.object, changed);
    closeWindow();
  }));
}

function showAbout(data) {
  const box = document.createElement('div');
  box.className = 'about';
  for (const line of data.lines) {
    const p = document.createElement('p');
    p.textContent = line;
    box.append(p);
  }
  if (/^https?:\/\//.test(data.link)) {
    const p = document.createElement('p');
    const a = document.createElement('a');
    a.href = data.link;
    a.target = '_blank';
    a.rel = 'noopener';
    a.textContent = data.link;
    p.append(a);
    box.append(p);
  }
  windowBody.append(box);
}

// ---- keys ------------------------------------------------------------------

// The keys of the main window go to its event handler: during a run the
// speed keys (+ - * / 1 l) and Space, Enter, Escape; Ctrl+S saves. Keys
// typed into a field of the page stay there.
const kViewKeyS = 33;
const kViewKeyO = 29;
document.addEventListener('keydown', (event) => {
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement)
    return;
  if (event.key === 'Escape' && !windowPanel.hidden && !view.running) {
    closeWindow();
    return;
  }
  if (event.ctrlKey && !event.altKey && (event.key === 's' || event.key === 'o')) {
    event.preventDefault();
    post('/api/key?code=' + (event.key === 's' ? kViewKeyS : kViewKeyO) + '&ctrl=1');
    return;
  }
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  let character = 0;
  if (event.key === 'Enter') character = 13;
  else if (event.key === 'Escape') character = 27;
  else if (event.key === ' ') character = 32;
  else if (event.key.length === 1 && event.key >= ' ' && event.key <= '~') character = event.key.charCodeAt(0);
  if (!character) return;
  event.preventDefault();
  post('/api/key?char=' + character);
});

resize();
connect();
