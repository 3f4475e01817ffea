// The signal windows of the program beside the network, live during a run:
// a controller's signal-times table as the program draws it (signal groups
// and detectors by row, the newest controller step at the right), the
// controller and detector protocol of a controller and the signal changes
// of all controllers as their text (the header above the newest lines).
// Evaluation, Windows opens them; each box's close button closes its
// window in the program.
'use strict';

view.signalWindows = [];

function signalWindowBox(data) {
  const box = document.createElement('div');
  box.className = 'signal-window';
  box.dataset.kind = data.kind;
  box.dataset.controller = data.controller;
  const title = document.createElement('div');
  title.className = 'window-title';
  const text = document.createElement('span');
  text.textContent = data.title;
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'signal-window-close';
  close.title = 'Close';
  close.textContent = '\u2715';
  close.addEventListener('click', () => {
    post('/api/signalwindow?close=' + data.kind + '&controller=' + data.controller);
  });
  title.append(text, close);
  box.append(title);
  if (data.kind === 'times') {
    const chart = document.createElement('canvas');
    chart.width = data.width;
    chart.height = data.height;
    drawSignalTimes(chart.getContext('2d'), data.ops);
    box.append(chart);
  } else {
    const pre = document.createElement('pre');
    for (const line of data.header) {
      const header = document.createElement('span');
      header.className = 'header';
      header.textContent = line + '\n';
      pre.append(header);
    }
    pre.append(document.createTextNode(data.lines.join('\n')));
    box.append(pre);
  }
  return box;
}

// The recorded drawing of a signal-times window: rectangles (pen, brush),
// lines and texts, in the order drawn.
function drawSignalTimes(context, ops) {
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, context.canvas.width, context.canvas.height);
  context.textBaseline = 'top';
  for (const op of ops) {
    if (op[0] === 'r') {
      const [, left, top, right, bottom, pen, brush] = op;
      if (brush) {
        context.fillStyle = brush;
        context.fillRect(left, top, right - left, bottom - top);
      }
      if (pen && !brush) {
        context.strokeStyle = pen;
        context.lineWidth = 1;
        context.strokeRect(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
      }
    } else if (op[0] === 'l') {
      const [, x1, y1, x2, y2, colour, width] = op;
      if (!colour) continue;
      context.strokeStyle = colour;
      context.lineWidth = width || 1;
      context.beginPath();
      context.moveTo(x1, y1);
      context.lineTo(x2, y2);
      context.stroke();
    } else if (op[0] === 't') {
      const [, x, y, text, colour, size, bold] = op;
      context.fillStyle = colour || '#000000';
      context.font = (bold ? 'bold ' : '') + Math.round((size || 10) * 1.2) + 'px monospace';
      context.fillText(text, x, y);
    }
  }
}

window.zolvanSignalWindows = function showSignalWindows(data) {
  view.signalWindows = data.windows || [];
  const panel = document.getElementById('signal-windows');
  // Each text keeps its place when it is scrolled away from its end.
  const scrolled = new Map();
  panel.querySelectorAll('.signal-window').forEach((box) => {
    const pre = box.querySelector('pre');
    if (pre && pre.scrollTop + pre.clientHeight < pre.scrollHeight - 4)
      scrolled.set(box.dataset.kind + box.dataset.controller, pre.scrollTop);
  });
  panel.textContent = '';
  for (const window of view.signalWindows) {
    const box = signalWindowBox(window);
    panel.append(box);
    const pre = box.querySelector('pre');
    if (pre) {
      const key = window.kind + window.controller;
      pre.scrollTop = scrolled.has(key) ? scrolled.get(key) : pre.scrollHeight;
    }
  }
  panel.hidden = view.signalWindows.length === 0;
};

getJson('/api/signalwindows').then(window.zolvanSignalWindows).catch(() => {});
