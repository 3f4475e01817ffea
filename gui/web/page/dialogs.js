// Dialogs of the program shown as forms of the page, each by the kind of
// window the program sends: page.js shows a window whose kind is listed in
// window.zolvanDialogs with that function, which fills the window's body
// and sends the values changed with window.zolvanEdit (type 0 and the
// object the window names), then closes the window.
'use strict';

window.zolvanDialogs = window.zolvanDialogs || {};

// The row of a form's buttons: the submitting one (OK, or `okText`) and
// Cancel. Loaded first, so page.js and window.js build theirs with it too.
window.zolvanFormButtons = function formButtons(okText) {
  const buttons = document.createElement('div');
  buttons.className = 'buttons';
  const ok = document.createElement('button');
  ok.type = 'submit';
  ok.textContent = okText || 'OK';
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.textContent = 'Cancel';
  buttons.append(ok, cancel);
  return {buttons, ok, cancel};
};

// The emission dialog: air density, ambient temperature, the layer file
// (one of the emission folder) and the engine-map file of every slot of
// every layer. A new layer file brings its own maps, so choosing one puts
// the map fields away until the form was sent.
window.zolvanDialogs.emission = function showEmissionForm(data, body, close) {
  const form = document.createElement('form');
  form.className = 'fields emission';
  const fields = [];  // [name, input, value shown]
  const labelled = (text, input, name, value) => {
    const label = document.createElement('label');
    label.textContent = text;
    input.name = name;
    label.htmlFor = input.id = 'field-' + name;
    form.append(label, input);
    fields.push([name, input, value]);
  };
  const textField = (text, name, value) => {
    const input = document.createElement('input');
    input.value = value;
    labelled(text, input, name, value);
    return input;
  };
  const choice = (options, value, emptyText) => {
    const select = document.createElement('select');
    const names = options.includes(value) || value === '' ? options : [value].concat(options);
    for (const name of [''].concat(names)) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name === '' ? emptyText : name;
      select.append(option);
    }
    select.value = value;
    return select;
  };

  textField('Air density [kg/m\u00b3]', 'airDensity', data.airDensity);
  textField('Ambient temperature [\u00b0C]', 'temperature', data.temperature);
  const layerFile = choice(data.layerFiles, data.layerFile, '(none)');
  labelled('Layer file', layerFile, 'layerFile', data.layerFile);

  const maps = document.createElement('div');
  maps.className = 'maps';
  if (data.layers.length === 0) {
    const note = document.createElement('p');
    note.className = 'note';
    note.textContent = 'No layer file is read: choose one to assign engine maps to its layers.';
    maps.append(note);
  }
  const mapFields = [];
  for (const layer of data.layers) {
    const heading = document.createElement('h3');
    heading.textContent = 'Layer ' + layer.number + (layer.name ? ': ' + layer.name : '');
    const table = document.createElement('table');
    table.dataset.layer = layer.number;
    layer.maps.forEach((file, i) => {
      const name = 'map' + layer.number + '-' + (i + 1);
      const tr = document.createElement('tr');
      const slot = document.createElement('td');
      slot.textContent = (i + 1) + ' ' + data.slots[i];
      const cell = document.createElement('td');
      const select = choice(data.mapFiles, file, '(none)');
      select.name = name;
      select.id = 'field-' + name;
      cell.append(select);
      tr.append(slot, cell);
      table.append(tr);
      mapFields.push([name, select, file]);
    });
    maps.append(heading, table);
  }
  layerFile.addEventListener('change', () => {
    maps.hidden = layerFile.value !== data.layerFile;
  });

  const {buttons, ok, cancel} = window.zolvanFormButtons();

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const changed = [];
    for (const [name, input, value] of fields)
      if (input.value !== value) changed.push([name, input.value]);
    // The maps belong to the layer file they were shown for.
    if (layerFile.value === data.layerFile)
      for (const [name, input, value] of mapFields)
        if (input.value !== value) changed.push([name, input.value === '' ? '?' : input.value]);
    if (changed.length > 0) window.zolvanEdit(0, data.object, changed);
    close();
  });
  cancel.addEventListener('click', close);
  body.append(form, maps, buttons);
  // The buttons belong to the form even though they stand below the maps.
  ok.setAttribute('form', form.id = 'emission-form');
  cancel.setAttribute('form', form.id);
};

// A modal dialog of the program shown as a form of its controls while it is
// open: each control as the dialog set it (its text, its entries and the
// one chosen, whether it is enabled), and what the user does on a control
// goes to the dialog at once, which answers with the form as it then
// stands. The dialog ends itself (OK, Cancel, Close); closing the window is
// its Cancel.
function dialogPath(data, control, what, extra) {
  return '/api/dialog?resource=' + data.resource + '&control=' + control + '&do=' + what + (extra || '');
}

function sendDialog(data, control, what, extra, body) {
  post(dialogPath(data, control, what, extra), body);
}

window.zolvanDialogs.dialog = function showDialogForm(data, body) {
  const form = document.createElement('div');
  form.className = 'fields dialog';
  form.dataset.resource = data.resource;
  const buttons = document.createElement('div');
  buttons.className = 'buttons';
  const radios = new Map();  // group -> its fieldset
  for (const control of data.controls) {
    if (!control.visible) continue;
    const id = 'dialog-' + data.resource + '-' + control.id;
    let element = null;
    if (control.type === 'button') {
      element = document.createElement('button');
      element.type = 'button';
      element.textContent = control.caption;
      element.addEventListener('click', () => {
        if (control.saveFile) {
          askFileName(control.saveFile, (name) => {
            post('/api/file?name=' + encodeURIComponent(name));
            sendDialog(data, control.id, 'press');
          });
          return;
        }
        sendDialog(data, control.id, 'press');
      });
      buttons.append(element);
    } else if (control.type === 'check' && control.group) {
      let set = radios.get(control.group);
      if (!set) {
        set = document.createElement('fieldset');
        set.className = 'radios';
        radios.set(control.group, set);
        form.append(set);
      }
      const label = document.createElement('label');
      element = document.createElement('input');
      element.type = 'radio';
      element.name = id.replace(/-\d+$/, '') + '-' + control.group;
      element.checked = control.checked;
      element.addEventListener('change', () => sendDialog(data, control.id, 'press'));
      label.append(element, ' ' + control.caption);
      set.append(label);
    } else if (control.type === 'label') {
      element = document.createElement('p');
      element.className = 'label';
      element.textContent = control.text || control.caption;
      form.append(element);
    } else {
      const label = document.createElement('label');
      label.textContent = control.caption;
      if (control.type === 'text') {
        element = document.createElement('input');
        element.value = control.text;
        element.addEventListener('change', () => sendDialog(data, control.id, 'text', '', formBody([['value', element.value]])));
        element.addEventListener('keydown', (event) => event.stopPropagation());
      } else {
        element = document.createElement('select');
        const multiple = control.type === 'multilist';
        element.multiple = multiple;
        element.size = Math.max(2, Math.min(8, control.entries.length + (control.text.includes('|') ? 0 : 0)));
        control.entries.forEach((entry, i) => {
          const option = new Option(entry.split('|').join(' \u2502 '), String(i));
          option.selected = control.selected.includes(i);
          element.append(option);
        });
        if (control.text.includes('|')) {
          // A list with columns names them in its title.
          label.textContent = control.caption + ': ' + control.text.split('|').join(' \u2502 ');
        }
        element.addEventListener('change', () => {
          if (multiple) {
            const marks = [...element.selectedOptions].map((o) => o.value).join(',');
            sendDialog(data, control.id, 'marks', '&marks=' + marks);
          } else if (element.value !== '') {
            sendDialog(data, control.id, 'select', '&index=' + element.value);
          }
        });
        element.addEventListener('dblclick', () => {
          if (!multiple && element.value !== '') sendDialog(data, control.id, 'activate', '&index=' + element.value);
        });
      }
      label.htmlFor = element.id = id;
      form.append(label, element);
    }
    if (element) {
      element.id = element.id || id;
      element.dataset.control = control.id;
      element.disabled = !control.enabled;
    }
  }
  body.append(form, buttons);
};

// The CAD import's form: the drawing's layers, each imported as pedestrian
// areas or obstacles on a level and display type, at a height above the
// level and with a thickness, or not at all.
window.zolvanDialogs.cadImport = function showCadImportForm(data, body, close) {
  const form = document.createElement('form');
  form.className = 'fields cad-import';
  const note = document.createElement('p');
  note.className = 'note';
  note.textContent = data.layers.length ? 'Layers of ' + data.file + ':' : data.file + ' has no layers to import.';
  form.append(note);
  const table = document.createElement('table');
  const head = document.createElement('tr');
  for (const title of ['Layer', 'Import as', 'Level', 'Display type', 'Z offset [m]', 'Thickness [m]']) {
    const th = document.createElement('th');
    th.textContent = title;
    head.append(th);
  }
  table.append(head);
  const rows = [];
  const choice = (options, value) => {
    const select = document.createElement('select');
    for (const [number, name] of options) select.append(new Option(number + (name ? ' ' + name : ''), String(number)));
    select.value = String(value);
    return select;
  };
  for (const layer of data.layers) {
    const tr = document.createElement('tr');
    tr.dataset.layer = layer;
    const kind = choice([['', ''], ['area', ''], ['obstacle', '']], '');
    kind.options[0].textContent = '(not imported)';
    kind.options[1].textContent = 'pedestrian areas';
    kind.options[2].textContent = 'obstacles';
    kind.className = 'cad-kind';
    const level = choice(data.levels, data.level);
    const display = choice(data.displayTypes, data.displayType);
    const z = document.createElement('input');
    z.value = '0';
    const thickness = document.createElement('input');
    thickness.value = '0';
    const name = document.createElement('td');
    name.textContent = layer;
    tr.append(name);
    for (const cell of [kind, level, display, z, thickness]) {
      const td = document.createElement('td');
      td.append(cell);
      tr.append(td);
    }
    table.append(tr);
    rows.push({ layer, kind, level, display, z, thickness });
  }
  const {buttons, cancel} = window.zolvanFormButtons('Import');
  form.append(table, buttons);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const values = [['action', 'ok']];
    for (const row of rows) {
      if (!row.kind.value) continue;
      values.push(['layer:' + row.layer, [row.kind.value, row.level.value, row.display.value, row.z.value,
        row.thickness.value].join('|')]);
    }
    window.zolvanEdit(0, data.object, values);
    close();
  });
  cancel.addEventListener('click', close);
  body.append(form);
};
