// The main window in the browser: menus and toolbars from the program's
// menu model, the network drawn to scale, and the live frames of a run or a
// replay. Every request carries the session's token from this page's
// address.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const withToken = (path) => path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);

// What the page shows now; tests read it through window.zolvanView.
const view = {
  menu: null, network: null, frame: null, states: {}, model: -1,
  scale: 1, offsetX: 0, offsetY: 0, level: 0,
  vehiclesDrawn: 0, pedestriansDrawn: 0, signalColours: {}, simSecond: 0, source: 0, running: '',
  lastCommand: null, framesReceived: 0,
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

async function post(path) {
  const response = await fetch(withToken(path), { method: 'POST' });
  if (!response.ok) console.warn(path, response.status, await response.text());
}

function choose(id) { post('/api/command?id=' + id); }

// ---- menus and toolbars -------------------------------------------------

const itemElements = new Map();  // command id -> elements showing it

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
  const children = new Map();
  const textOf = new Map();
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
        if (entry.classList.contains('disabled')) return;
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
      button.addEventListener('click', () => { if (!button.classList.contains('disabled')) choose(id); });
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

function applyStates() {
  for (const [id, elements] of itemElements) {
    const state = view.states[id];
    if (!state) continue;
    for (const element of elements) {
      element.classList.toggle('disabled', !state[0]);
      element.classList.toggle('hidden', !state[1]);
      element.classList.toggle('checked', state[2]);
    }
  }
}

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
const conflictColours = { 1: 'rgba(255,0,0,0.35)', 2: 'rgba(255,0,0,0.35)', 3: 'rgba(255,200,0,0.35)', 4: 'rgba(255,200,0,0.25)' };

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
  for (const link of network.links) {
    for (const lane of link.lanes) {
      polyline(lane.pts, false);
      context.strokeStyle = link.conn ? '#c8c8d8' : '#b4b4b4';
      context.lineWidth = Math.max(1, lane.w * view.scale);
      context.stroke();
    }
    // Lane markings between lanes read well from a few pixels per metre on.
    if (view.scale > 2) {
      for (const lane of link.lanes) {
        polyline(lane.pts, false);
        context.strokeStyle = '#fafafa';
        context.lineWidth = 0.5;
        context.stroke();
      }
    }
  }
  for (const conflict of network.conflictAreas) {
    context.fillStyle = conflictColours[conflict.status] || 'rgba(255,200,0,0.25)';
    polyline(conflict.a, true);
    context.fill();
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
  const frame = view.frame;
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
  canvas.dataset.second = frame ? frame.second : 0;
  canvas.dataset.source = frame ? frame.source : 0;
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
  drawFrame();
}

function resize() {
  const rect = canvas.getBoundingClientRect();
  const first = canvas.width === 300 && canvas.height === 150;
  canvas.width = Math.max(1, Math.floor(rect.width));
  canvas.height = Math.max(1, Math.floor(rect.height));
  if (first) fitView();
  requestDraw();
}
window.addEventListener('resize', resize);

// Pan with the mouse, zoom with the wheel around the pointer.
let drag = null;
canvas.addEventListener('mousedown', (event) => { drag = { x: event.clientX, y: event.clientY }; });
window.addEventListener('mouseup', () => { drag = null; });
canvas.addEventListener('mousemove', (event) => {
  if (drag) {
    view.offsetX += event.clientX - drag.x;
    view.offsetY += event.clientY - drag.y;
    drag = { x: event.clientX, y: event.clientY };
    requestDraw();
    return;
  }
  showTooltip(event);
});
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
      const dx = x - v.x;
      const dy = y - v.y;
      const along = dx * Math.cos(v.heading) + dy * Math.sin(v.heading);
      const across = -dx * Math.sin(v.heading) + dy * Math.cos(v.heading);
      if (Math.abs(along) <= v.length / 2 + 0.5 && Math.abs(across) <= v.width / 2 + 0.5) {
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

function showStatus(frame) {
  const running = frame && frame.source !== 0;
  document.getElementById('st-time').textContent = 'Time ' + (running ? frame.second.toFixed(1) + ' s' : '-');
  document.getElementById('st-speed').textContent =
    'Speed ' + (running && frame.speedFactor >= 0 ? frame.speedFactor.toFixed(2) + 'x' : '-');
  document.getElementById('st-vehicles').textContent = 'Vehicles ' + (frame ? frame.vehicleCount : 0);
  document.getElementById('st-pedestrians').textContent = 'Pedestrians ' + (frame ? frame.pedestrianCount : 0);
  document.getElementById('st-cycle').textContent =
    'Cycle second ' + (running && frame.cycleSecond >= 0 ? frame.cycleSecond : '-');
}

document.getElementById('speed').addEventListener('change', (event) => {
  const value = Number(event.target.value);
  if (value > 0) post('/api/speed?value=' + value);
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
      const state = JSON.parse(event.data);
      view.states = state.states;
      view.running = state.running;
      view.lastCommand = state.lastCommand || null;
      if (state.title) document.title = state.title;
      if (state.speed !== undefined && document.activeElement !== document.getElementById('speed'))
        document.getElementById('speed').value = state.speed;
      if (state.maxSpeed !== undefined) document.getElementById('maxspeed').checked = state.maxSpeed;
      if (state.model !== view.model) {
        view.model = state.model;
        loadModel();
      } else {
        applyStates();
      }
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

resize();
connect();
