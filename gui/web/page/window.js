// The main window's manners on the page: the program hears when a menu
// opens (it brings that menu's entries up to date), the menus answer the
// keyboard (Alt and a menu's letter, the arrows, Enter, Escape), numbers and
// attribute names show as a person writes them, and once File, Exit has
// ended the program the page says so and takes no more input.
'use strict';

const kExitCommand = 110009;
const kOpenCommand = 110002;

// ---- numbers and labels ----------------------------------------------------

// A number the program wrote in exponent form ("1e-04") in plain decimals
// ("0.0001"), digit for digit; anything else as it is.
function plainNumber(text) {
  const match = /^(-?)(\d+)(?:\.(\d+))?e([+-]?\d+)$/i.exec(String(text).trim());
  if (!match) return text;
  const [, sign, whole, fraction = '', exponentText] = match;
  const exponent = Number(exponentText);
  let digits = whole + fraction;
  let point = whole.length + exponent;
  if (point <= 0) {
    digits = '0'.repeat(1 - point) + digits;
    point = 1;
  } else if (point > digits.length) {
    digits += '0'.repeat(point - digits.length);
  }
  const integer = digits.slice(0, point).replace(/^0+(?=\d)/, '');
  const decimals = digits.slice(point).replace(/0+$/, '');
  return sign + integer + (decimals ? '.' + decimals : '');
}

// The short words of attribute names, written out.
const kWordsWrittenOut = {
  no: 'number', num: 'number', sim: 'simulation', veh: 'vehicle', ped: 'pedestrian', eval: 'evaluation',
  seg: 'segment', len: 'length', rec: 'recording', rand: 'random', coord: 'coordinate', des: 'desired',
  pos: 'position', accel: 'acceleration', decel: 'deceleration', dist: 'distance', distr: 'distribution',
};

// The words of an attribute name ("useMaxSimSpeed": "Use max simulation speed").
function labelOf(name) {
  const words = String(name).replace(/([a-z0-9])([A-Z])/g, '$1 $2').replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2');
  const lower = words.split(' ').map((word) => {
    if (/^[A-Z0-9]{2,}$/.test(word)) return word;
    const small = word.toLowerCase();
    return kWordsWrittenOut[small] || small;
  });
  const text = lower.join(' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// ---- the menus -------------------------------------------------------------

function menuOf(element) { return element && element.closest ? element.closest('#menubar .menu') : null; }

// A menu opened by a click or a key: the program is told.
function menuOpened(menu) {
  if (menu && menu.classList.contains('open')) post('/api/menuopen?id=' + menu.dataset.id);
}

document.getElementById('menubar').addEventListener('click', (event) => {
  const menu = menuOf(event.target);
  if (!menu || !event.target.closest('.title')) return;
  // The page's own handler opens it after this one.
  setTimeout(() => menuOpened(menu), 0);
}, true);

function topMenus() { return Array.from(document.querySelectorAll('#menubar .menu')); }

function openMenu(menu) {
  closeMenus();
  menu.classList.add('open');
  menuOpened(menu);
  const first = entriesOf(menu)[0];
  if (first) focusEntry(first);
}

// The entries of an open menu a key can reach, pop-ups' entries included.
function entriesOf(menu) {
  return Array.from(menu.querySelectorAll('.dropdown .entry')).filter((entry) =>
    !entry.classList.contains('hidden') && !entry.closest('.hidden'));
}

function focusEntry(entry) {
  document.querySelectorAll('#menubar .entry.focused').forEach((e) => e.classList.remove('focused'));
  entry.classList.add('focused');
  entry.tabIndex = -1;
  entry.focus();
}

function accessKeyMenu(key) {
  if (!view.menu) return null;
  const item = view.menu.items.find((i) => i.kind === 'menu' && i.key === key);
  return item ? document.querySelector('#menubar .menu[data-id="' + item.id + '"]') : null;
}

document.addEventListener('keydown', (event) => {
  if (view.ended) {
    event.preventDefault();
    event.stopImmediatePropagation();
    return;
  }
  if (event.altKey && !event.ctrlKey && !event.metaKey && event.key.length === 1) {
    const menu = accessKeyMenu(event.key.toLowerCase());
    if (!menu) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    openMenu(menu);
    return;
  }
  const open = document.querySelector('#menubar .menu.open');
  if (!open) return;
  const entries = entriesOf(open);
  const at = entries.indexOf(document.querySelector('#menubar .entry.focused'));
  const menus = topMenus();
  let handled = true;
  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    if (entries.length) {
      const step = event.key === 'ArrowDown' ? 1 : -1;
      focusEntry(entries[(at + step + entries.length) % entries.length]);
    }
  } else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
    const step = event.key === 'ArrowRight' ? 1 : -1;
    openMenu(menus[(menus.indexOf(open) + step + menus.length) % menus.length]);
  } else if (event.key === 'Enter' || event.key === ' ') {
    if (at >= 0) entries[at].click();
  } else if (event.key === 'Escape') {
    closeMenus();
  } else {
    handled = false;
  }
  if (handled) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
}, true);

// ---- the end of the program ------------------------------------------------

document.addEventListener('click', (event) => {
  const target = event.target.closest ? event.target.closest('[data-id]') : null;
  if (target && Number(target.dataset.id) === kExitCommand) view.exitChosen = true;
}, true);

// Once the program has ended after File, Exit, the page says so and every
// control is disabled: nothing it sends would be heard.
function programEnded() {
  if (view.ended) return;
  view.ended = true;
  document.querySelectorAll('button, input, select, textarea').forEach((control) => { control.disabled = true; });
  document.getElementById('menubar').style.pointerEvents = 'none';
  document.getElementById('toolbars').style.pointerEvents = 'none';
  closeMenus();
  const banner = document.createElement('div');
  banner.id = 'ended';
  banner.setAttribute('role', 'alert');
  banner.textContent = 'ZOLVAN has ended (File, Exit). Close this tab; start the program again to go on.';
  banner.style.cssText = 'position:fixed;top:0;left:0;right:0;padding:8px 12px;background:#fff3c4;' +
    'border-bottom:1px solid #c9a400;font-weight:bold;z-index:1000';
  document.body.append(banner);
}

new MutationObserver(() => {
  if (view.exitChosen && document.getElementById('st-connection').textContent === 'Disconnected') programEnded();
}).observe(document.getElementById('st-connection'), { childList: true, characterData: true, subtree: true });

// ---- files chosen on the page -------------------------------------------------

// The page names files only in the folder it was served from, by name: a
// command that asks for a file (File, Open and Save As, the layouts, Read
// Additionally, the imports and exports, the macros) first shows the page's
// chooser of the files of that folder it takes, or a new name where it
// saves; the name goes first, then the command, whose file dialog it
// answers. The choosers and the files come with the replay list.
view.choosers = {};
view.choosable = [];

function namesWith(extension) {
  return (view.choosable || []).filter((name) => name.toLowerCase().endsWith(extension));
}

// The chooser's form in the window area: `chooser` {title, extension,
// save, option}; `done` gets the name and the option's state.
function showChooserForm(chooser, done) {
  closeMenus();
  const names = namesWith(chooser.extension);
  windowBody.textContent = '';
  view.window = { kind: 'chooser' };
  document.getElementById('window-title').textContent = chooser.title;
  const form = document.createElement('form');
  form.className = 'fields';
  const label = document.createElement('label');
  label.textContent = chooser.save ? 'File name' : 'File';
  let input;
  if (chooser.save) {
    input = document.createElement('input');
    input.setAttribute('list', 'chooser-names');
    const list = document.createElement('datalist');
    list.id = 'chooser-names';
    for (const name of names) list.append(new Option(name));
    form.append(list);
  } else {
    input = document.createElement('select');
    for (const name of names) input.append(new Option(name, name));
  }
  input.id = 'chooser-name';
  label.htmlFor = input.id;
  form.append(label, input);
  let option = null;
  if (chooser.option) {
    const box = document.createElement('label');
    option = document.createElement('input');
    option.type = 'checkbox';
    option.id = 'chooser-option';
    box.append(option, ' ' + chooser.option);
    form.append(box);
  }
  const note = document.createElement('p');
  note.className = 'note';
  note.textContent = names.length || chooser.save
    ? 'Files (' + chooser.extension + ') of the folder the program was started in, which the page can reach; nothing outside it.'
    : 'The folder the program was started in holds no ' + chooser.extension + ' file.';
  const {buttons, cancel} = window.zolvanFormButtons(chooser.save ? 'Save' : 'Open');
  cancel.addEventListener('click', hideWindow);
  form.append(note, buttons);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    let name = input.value.trim();
    if (!name) return;
    if (chooser.save && !name.toLowerCase().endsWith(chooser.extension)) name += chooser.extension;
    hideWindow();
    done(name, option ? option.checked : false);
  });
  windowBody.append(form);
  windowPanel.hidden = false;
  input.focus();
}

function showFileChooser(id) {
  const chooser = view.choosers[id];
  if (!chooser) return;
  showChooserForm(chooser, (name, option) => {
    post('/api/file?name=' + encodeURIComponent(name) + (option ? '&option=1' : ''));
    choose(id);
  });
}

// A new name for a dialog's save button, inline below the dialog's form.
function askFileName(extension, done) {
  const old = document.getElementById('dialog-file-name');
  if (old) old.remove();
  const row = document.createElement('form');
  row.id = 'dialog-file-name';
  row.className = 'fields';
  const input = document.createElement('input');
  input.id = 'dialog-file-input';
  input.setAttribute('list', 'dialog-file-names');
  const list = document.createElement('datalist');
  list.id = 'dialog-file-names';
  for (const name of namesWith(extension)) list.append(new Option(name));
  const label = document.createElement('label');
  label.textContent = 'New file name (' + extension + ')';
  label.htmlFor = input.id;
  const ok = document.createElement('button');
  ok.type = 'submit';
  ok.textContent = 'Save';
  input.addEventListener('keydown', (event) => event.stopPropagation());
  row.append(list, label, input, ok);
  row.addEventListener('submit', (event) => {
    event.preventDefault();
    let name = input.value.trim();
    if (!name) return;
    if (!name.toLowerCase().endsWith(extension)) name += extension;
    row.remove();
    done(name);
  });
  windowBody.append(row);
  input.focus();
}

document.addEventListener('click', (event) => {
  const target = event.target.closest ? event.target.closest('[data-id]') : null;
  const id = target ? Number(target.dataset.id) : 0;
  if (!view.choosers[id] || !target.closest('#menubar, #toolbars')) return;
  if (target.classList.contains('disabled') && !target.classList.contains('unavailable')) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  showFileChooser(id);
}, true);

document.addEventListener('keydown', (event) => {
  if (event.ctrlKey && !event.altKey && (event.key === 'o' || event.key === 'O') && !view.ended) {
    event.preventDefault();
    event.stopImmediatePropagation();
    showFileChooser(kOpenCommand);
  }
}, true);

// ---- detector sounds ---------------------------------------------------------

// A detector with a sound file is heard when a vehicle reaches it: the
// program names the file (a plain name in the folder it was started in) and
// the page fetches it from there and plays it. The last few sounds stay in
// #sounds, each saying how it went (data-state: loading, playing, ended,
// blocked by the browser, failed); the status line names the latest.
const kSoundsKept = 4;
view.sounds = null;  // the program's count of sounds; null before the first state

window.zolvanSounds = function playSounds(sounds) {
  const known = view.sounds;
  view.sounds = sounds.n;
  // The sounds of a state from before the page connected are not replayed.
  if (known === null || sounds.n === known || view.ended) return;
  const shelf = document.getElementById('sounds');
  const line = document.getElementById('st-sound');
  for (const { file, detector } of sounds.files || []) {
    const audio = new Audio(withToken('/api/sound?name=' + encodeURIComponent(file)));
    Object.assign(audio.dataset, { file, detector, state: 'loading' });
    audio.addEventListener('playing', () => { audio.dataset.state = 'playing'; });
    audio.addEventListener('ended', () => { audio.dataset.state = 'ended'; });
    audio.addEventListener('error', () => {
      audio.dataset.state = 'failed';
      line.textContent = '\u266A ' + file + ' cannot be played';
    });
    shelf.append(audio);
    while (shelf.children.length > kSoundsKept) {
      shelf.firstElementChild.pause();
      shelf.firstElementChild.remove();
    }
    line.textContent = '\u266A ' + file + ' (detector ' + detector + ')';
    audio.play().catch((error) => {
      if (error.name !== 'NotAllowedError') return;  // a failed load says so through 'error'
      audio.dataset.state = 'blocked';
      line.textContent = '\u266A ' + file + ' (detector ' + detector + '): the browser plays sounds once the page was clicked';
    });
  }
};

// ---- dropped files -----------------------------------------------------------

// A file dropped on the page goes to the program, which keeps it in the
// folder it was started in under its name (never over another file) and
// takes it as a file dropped on its main window: a network file (.inpx,
// .inp) is opened, a layout file (.layx) read, an ANM file (.anm)
// imported. Only the first of several files counts; nothing is taken while
// a run goes on.
const kDroppedFile = /\.(inpx|inp|layx|anm)$/;
const kDroppedFileLimit = 64 * 1024 * 1024;  // bytes, as the program takes them

function carriesFiles(event) {
  return !!event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
}

function dropRefusal(file) {
  if (view.ended) return 'The program has ended.';
  if (!kDroppedFile.test(file.name)) return 'The page takes network (.inpx, .inp), layout (.layx) and ANM (.anm) files.';
  if (view.running) return 'A file dropped during a run is not taken; stop the run first.';
  if (file.size > kDroppedFileLimit) {
    return 'A file dropped on the page may have at most 64 MiB; ' + file.name + ' has ' +
      (file.size / (1024 * 1024)).toFixed(1) + ' MiB.';
  }
  return '';
}

document.addEventListener('dragover', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  const refused = !!view.running || !!view.ended;
  event.dataTransfer.dropEffect = refused ? 'none' : 'copy';
  document.body.classList.add('dropping');
  document.body.classList.toggle('no-drop', refused);
});

document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dropping', 'no-drop');
});

document.addEventListener('drop', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  document.body.classList.remove('dropping', 'no-drop');
  const file = event.dataTransfer.files[0];
  if (!file) return;
  const reason = dropRefusal(file);
  if (reason) {
    showOutcome({ what: 'Drop ' + file.name, result: 'failed', reason });
    return;
  }
  showOutcome({ what: 'Drop ' + file.name, result: 'sending', reason: '' });
  post('/api/drop?name=' + encodeURIComponent(file.name), file, 'application/octet-stream');
});
