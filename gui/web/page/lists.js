// Named list layouts on the page: a list shows the columns of the layout
// chosen for it, and the user keeps a set of columns under a name. The
// program keeps them in the layout file, so a list opens with its layout
// again after the layout is saved and read.
'use strict';

function listLayoutPath(list, name) {
  return '/api/listlayout?list=' + list.id + '&name=' + encodeURIComponent(name);
}

// The bar above a list: the layout shown, and a form to keep columns.
function listLayoutBar(list) {
  const bar = document.createElement('div');
  bar.className = 'list-layouts';
  bar.style.margin = '4px 0';
  const label = document.createElement('label');
  label.textContent = 'Columns ';
  const select = document.createElement('select');
  select.id = 'list-layout';
  const all = document.createElement('option');
  all.value = '';
  all.textContent = '(all columns)';
  select.append(all);
  for (const name of list.layouts || []) {
    const option = document.createElement('option');
    option.value = name;
    option.textContent = name;
    select.append(option);
  }
  select.value = list.layout || '';
  select.addEventListener('change', () => post(listLayoutPath(list, select.value)));
  label.append(select);
  const keep = document.createElement('button');
  keep.type = 'button';
  keep.id = 'list-layout-keep';
  keep.textContent = 'Keep columns as\u2026';
  keep.title = 'Choose columns and keep them under a name in the layout';
  bar.append(label, keep);
  keep.addEventListener('click', () => {
    const open = bar.querySelector('form');
    if (open) { open.remove(); return; }
    bar.append(listLayoutForm(list));
  });
  return bar;
}

function listLayoutForm(list) {
  const form = document.createElement('form');
  form.className = 'list-layout-form';
  const shown = new Set(list.columns.map((column) => column.name));
  const boxes = [];
  const choices = document.createElement('div');
  choices.className = 'columns';
  choices.style.cssText = 'display:flex;flex-wrap:wrap;gap:2px 12px;margin:4px 0;max-height:12em;overflow:auto';
  for (const name of list.allColumns || []) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.value = name;
    box.checked = shown.has(name);
    boxes.push(box);
    label.append(box, ' ' + name);
    choices.append(label);
  }
  const nameLabel = document.createElement('label');
  nameLabel.textContent = 'Name ';
  const name = document.createElement('input');
  name.id = 'list-layout-name';
  name.required = true;
  name.value = list.layout || '';
  nameLabel.append(name);
  const save = document.createElement('button');
  save.type = 'submit';
  save.textContent = 'Keep';
  form.append(choices, nameLabel, save);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const columns = boxes.filter((box) => box.checked).map((box) => box.value);
    if (!name.value.trim()) {
      showOutcome({ what: 'List layout', result: 'failed', reason: 'The layout needs a name.' });
      return;
    }
    if (columns.length === 0) {
      showOutcome({ what: 'List layout', result: 'failed', reason: 'Choose at least one column.' });
      return;
    }
    post(listLayoutPath(list, name.value.trim()), formBody(columns.map((column) => ['column', column])));
  });
  return form;
}
