// The pedestrian OD matrix on the page: origins down, destinations across,
// one field per cell for the chosen time interval. A changed cell, an added
// or removed origin or destination goes to the program as one edit of the
// matrix (one undo step); the program sends the matrix again once it is
// done, so the table always shows what the network holds. page.js shows a
// window of kind 'odmatrix' with the function listed under that kind in
// window.zolvanDialogs.
'use strict';

(function () {
  const kObject = 'PedODMatrix';

  function send(words) {
    window.zolvanEdit(0, kObject, [['command', words]]);
  }

  // "interval=I/N origins=A,B destinations=C,D A-C=V ..." as the program
  // describes the matrix.
  function parse(text) {
    const matrix = { interval: 1, intervals: 1, origins: [], destinations: [], cells: new Map() };
    for (const word of text.split(' ')) {
      const equals = word.indexOf('=');
      if (equals < 0) continue;
      const name = word.slice(0, equals);
      const value = word.slice(equals + 1);
      if (name === 'interval') {
        const [current, count] = value.split('/').map(Number);
        matrix.interval = current || 1;
        matrix.intervals = count || 1;
      } else if (name === 'origins') {
        matrix.origins = value ? value.split(',') : [];
      } else if (name === 'destinations') {
        matrix.destinations = value ? value.split(',') : [];
      } else if (name.includes('-')) {
        matrix.cells.set(name, value);
      }
    }
    return matrix;
  }

  function button(text, title, onClick) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.title = title;
    b.addEventListener('click', onClick);
    return b;
  }

  // A field for an area number and a button that sends `action` with it.
  function adder(label, action, interval) {
    const wrap = document.createElement('label');
    wrap.textContent = label + ' ';
    const input = document.createElement('input');
    input.type = 'number';
    input.min = '1';
    input.step = '1';
    input.className = 'od-add-' + action;
    const go = () => { if (input.value) send(action + ' ' + input.value.trim()); };
    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') go();
    });
    wrap.append(input, button('Add', label, go));
    return wrap;
  }

  function cellInput(matrix, origin, destination) {
    const key = origin + '-' + destination;
    const before = matrix.cells.has(key) ? matrix.cells.get(key) : '';
    const input = document.createElement('input');
    input.value = before;
    input.dataset.cell = key;
    input.placeholder = '\u2013';
    input.title = 'Pedestrians from area ' + origin + ' to area ' + destination +
      ' in this interval; empty the field to remove the route for every interval';
    let sent = false;  // Enter, then the change as the field goes: one edit
    const commit = () => {
      const value = input.value.trim();
      if (value === before || sent) return;
      sent = true;
      send('setCell ' + matrix.interval + ' ' + origin + ' ' + destination + ' ' + (value === '' ? 'empty' : value));
    };
    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') commit();
      else if (event.key === 'Escape') input.value = before;
    });
    input.addEventListener('change', commit);
    return input;
  }

  // Shows the window data of kind 'odmatrix' in `body`.
  function showODMatrix(data, body) {
    const box = document.createElement('div');
    box.className = 'od-matrix';
    if (data.error) {
      const p = document.createElement('p');
      p.className = 'note';
      p.textContent = data.error;
      box.append(p);
      body.append(box);
      return;
    }
    const matrix = parse(data.matrix || '');
    if (matrix.intervals > 1) {
      const label = document.createElement('label');
      label.textContent = 'Time interval ';
      const select = document.createElement('select');
      select.className = 'od-interval';
      for (let i = 1; i <= matrix.intervals; ++i) {
        const option = document.createElement('option');
        option.value = String(i);
        option.textContent = String(i);
        select.append(option);
      }
      select.value = String(matrix.interval);
      select.addEventListener('change', () => send('show ' + select.value));
      label.append(select);
      box.append(label);
    }
    if (data.info) {
      const p = document.createElement('p');
      p.className = 'note';
      p.textContent = data.info;
      box.append(p);
    }
    const table = document.createElement('table');
    const head = document.createElement('tr');
    head.append(document.createElement('th'));
    for (const destination of matrix.destinations) {
      const th = document.createElement('th');
      th.textContent = destination + ' ';
      th.append(button('\u2715', 'Remove destination ' + destination, () => send('removeDestinations ' + destination)));
      head.append(th);
    }
    table.append(head);
    for (const origin of matrix.origins) {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.textContent = origin + ' ';
      th.append(button('\u2715', 'Remove origin ' + origin, () => send('removeOrigins ' + origin)));
      tr.append(th);
      for (const destination of matrix.destinations) {
        const td = document.createElement('td');
        td.append(cellInput(matrix, origin, destination));
        tr.append(td);
      }
      table.append(tr);
    }
    const note = document.createElement('p');
    note.className = 'note';
    note.textContent = 'Rows are origin areas, columns destination areas (pedestrians per interval). ' +
      'Enter a number and press Enter; each change is one undo step.';
    const adders = document.createElement('div');
    adders.className = 'buttons';
    adders.append(adder('Origin area', 'addOrigin'), adder('Destination area', 'addDestination'));
    box.append(note, table, adders);
    body.append(box);
  }

  window.zolvanDialogs = window.zolvanDialogs || {};
  window.zolvanDialogs.odmatrix = showODMatrix;
})();
