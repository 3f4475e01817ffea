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
