// The page: picks a program, its word and its files, runs it on the page's
// host, and offers what it wrote for download.
'use strict';

const $ = (id) => document.getElementById(id);
const WORK_FOLDER = '/dos';
const STARTING_FILES = ['EGAVGA.BGI', 'SAMPLE.BMN'];
// The graphics programs' driver is the page's own: lent to every run as
// the page has it, never replaced by a visitor's file or a program's.
const DRIVER = 'EGAVGA.BGI';
let driver = null;
const isDriver = (name) => name.toUpperCase() === DRIVER;

// A sample input for each program that takes one, made on the page: the
// converters' pictures at their sizes (named as their usage texts name
// them), the patchers' saves at the length their patches reach.
const SAMPLES = {
  GLYADELO: { name: 'SAMPLE.BMN' },
  PERELIVA: { name: 'PICTURE.BMP', make: () => samplePicture(320, 200), word: true },
  RASTRON1: { name: 'SLON.BMP', make: () => samplePicture(256, 400), word: true },
  RASTRON3: { name: 'FIGA2.BMP', make: () => samplePicture(384, 120), word: true },
  ITDPATCH: { name: 'SAVE0.ITD', make: () => new Uint8Array(45292) },
  KB2PATCH: { name: 'KB2.DAT', make: () => new Uint8Array(27703) },
  DSGPATCH: { name: 'doomsav0.dsg', make: () => new Uint8Array(238) },
  DSGQUICK: { name: 'doomsav0.dsg', make: () => new Uint8Array(238) },
};

// A sample picture: the sixteen colours in rings. At these widths the
// rows need no filler, so the fixed-size converters get their lengths.
// A sample photograph for img2bmn: a sunset's smooth sky over a dark sea,
// as a PNG this browser writes.
async function sunsetPicture() {
  const canvas = new OffscreenCanvas(800, 600);
  const context = canvas.getContext('2d');
  const sky = context.createLinearGradient(0, 0, 0, 420);
  sky.addColorStop(0, '#1b2a6b');
  sky.addColorStop(0.6, '#e0606a');
  sky.addColorStop(1, '#ffc060');
  context.fillStyle = sky;
  context.fillRect(0, 0, 800, 420);
  context.fillStyle = '#ffe9a0';
  context.beginPath();
  context.arc(400, 420, 90, Math.PI, 0);
  context.fill();
  const sea = context.createLinearGradient(0, 420, 0, 600);
  sea.addColorStop(0, '#40306a');
  sea.addColorStop(1, '#0a1030');
  context.fillStyle = sea;
  context.fillRect(0, 420, 800, 180);
  return new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
}

function samplePicture(width, height) {
  return bmp16(width, height, (x, y) => Math.floor(Math.hypot(x - width / 2, y - height / 2) / 12));
}

// The page's own tools beside the nine programs: each a module of its own,
// built from the native tool's sources, run with its words as on a command
// line, its output and errors written to the console.
const TOOLS = {
  bmn2png: {
    create: () => createBmn2png, wasm: 'bmn2png.wasm', synopsis: 'bmn2png [OPTION]... PICTURE [OUTPUT]',
    summary: 'A picture as the PNG of the screen that GLYADELO shows (-c only its own area, -s WxH a thumbnail), or with -b its own pixels as a 16-colour BMP; --help tells all.',
    sample: { name: 'SAMPLE.BMN' },
  },
  img2bmn: {
    create: () => createImg2bmn, wasm: 'img2bmn.wasm', synopsis: 'img2bmn [OPTION]... IMAGE',
    summary: 'A photo or picture (PNG, JPEG, GIF, BMP or WebP, decoded by this browser) as a .BMN picture that GLYADELO shows, fitted to the screen in its 16 colours; --help tells all.',
    sample: { name: 'SUNSET.PNG', make: sunsetPicture, word: true },
    decodes: true,
  },
};
const toolModules = new Map();  // name -> compiled WebAssembly.Module

const files = new Map();  // name -> { bytes, written, downloaded, modified, url }
let wasmModule = null;
let run = null;  // the run going on: { name, module, ended, stopped }

const host = new PageHost({
  consoleElement: $('console'),
  consoleNews: $('console-news'),
  canvas: $('screen'),
  onTitle: (title) => {
    document.title = title;
    $('title').textContent = title;
  },
  onExit: (code) => run?.ended(code),
});
window.pageHost = host;
window.pageFiles = files;
host.onWaitingForKey = (waiting) => {
  $('key-hint').textContent = `Press a key or click the screen to end ${run?.name ?? 'the program'}.`;
  $('key-hint').hidden = !waiting;
};
host.onDisplayOpened = () => {
  fitScreen();
  if (forTheProgram(document.activeElement)) focusTheProgram();
  $('save-screen').disabled = false;
  bringScreenIntoView();
};

// Sound: the graph is made at once; it plays from the first click or key.
host.sound.onState = (state) => {
  const on = state === 'running';
  $('sound-state').textContent = on ? 'Sound on.' : 'Click or press a key to turn the sound on.';
  $('sound-state').classList.toggle('on', on);
};
const prepared = host.sound.prepare().catch((error) => {
  $('sound-state').textContent = `No sound: ${error.message}`;
});
for (const kind of ['pointerdown', 'keydown']) {
  window.addEventListener(kind, () => host.sound.gesture(), { capture: true });
}
$('mute').addEventListener('click', () => {
  const muted = $('mute').getAttribute('aria-pressed') !== 'true';
  $('mute').setAttribute('aria-pressed', String(muted));
  host.sound.mute(muted);
});

// How long a run waits for the sound its click turned on.
const SOUND_START_MS = 5000;

// Browsers place and size boxes in steps of 1/64 of a CSS pixel.
const LAYOUT_STEPS = 64;

// The screen's scale: the largest whole number of device pixels per screen
// pixel that fits beside the controls above it and the key hint below it.
// Where not even one device pixel each fits in height, one each, and the
// page scrolls to the screen. A page narrower than the screen's 640 CSS
// pixels (a phone) has it as wide as the page, with pixels kept crisp.
function fitScreen() {
  const canvas = $('screen');
  const box = $('screen-box');
  const ratio = window.devicePixelRatio || 1;
  const full = document.fullscreenElement === box;
  const above = full ? 0 : Math.max(0, canvas.getBoundingClientRect().top - $('command').getBoundingClientRect().top);
  const em = parseFloat(getComputedStyle(box).fontSize) || 15;
  const below = full ? 0 : 2.2 * em;  // the canvas's margin and the key hint's line
  const width = box.clientWidth;
  const height = (full ? box.clientHeight : window.innerHeight - 8) - above - below;
  const scale = Math.floor(Math.min((width * ratio) / SCREEN_WIDTH, (height * ratio) / SCREEN_HEIGHT) + 1e-6);
  if (width >= SCREEN_WIDTH) {
    // Its size to the browser's next 1/64 of a CSS pixel up: no screen pixel
    // short of its device pixels (a sliver of the last at most beyond them).
    const whole = Math.max(1, scale);
    const size = (pixels) => Math.ceil(((pixels * whole) / ratio) * LAYOUT_STEPS - 1e-6) / LAYOUT_STEPS;
    canvas.style.width = `${size(SCREEN_WIDTH)}px`;
    canvas.style.height = `${size(SCREEN_HEIGHT)}px`;
  } else {
    const shown = Math.min(width, (Math.max(240, height) * 4) / 3);
    canvas.style.width = `${shown}px`;
    canvas.style.height = `${(shown * 3) / 4}px`;
  }
  alignScreen();
}
// The screen's corner on a device pixel of the page, so that no screen pixel
// is split between two: on one that is also a step of the layout (every
// fifth at 125 %, every third at 150 %). The page's own scrolls move by
// such steps too (scrollAligned), so the corner stays on a device pixel of
// the window.
function alignScreen() {
  const canvas = $('screen');
  const ratio = window.devicePixelRatio || 1;
  const every = alignedStep(ratio);
  const corner = canvas.getBoundingClientRect();
  const nudge = (at, offset) => {
    const base = at - offset;
    return (Math.ceil((base * ratio) / every - 0.001) * every) / ratio - base;
  };
  // Offsets, not margins: they move no other box, and collapse with none.
  const left = nudge(corner.left + window.scrollX, parseFloat(canvas.style.left) || 0);
  const top = nudge(corner.top + window.scrollY, parseFloat(canvas.style.top) || 0);
  canvas.style.left = `${left}px`;
  canvas.style.top = `${top}px`;
}
// The fewest device pixels that are a whole number of layout steps.
function alignedStep(ratio) {
  for (let every = 1; every < LAYOUT_STEPS; ++every) {
    const steps = (every * LAYOUT_STEPS) / ratio;
    if (Math.abs(steps - Math.round(steps)) < 1e-6) return every;
  }
  return 1;
}
// A scroll to `y` CSS pixels, moved back to an aligned step (so that what
// is at `y` stays whole in view), and short of the page's end (where the
// browser would stop it off a step).
function scrollAligned(y) {
  const ratio = window.devicePixelRatio || 1;
  const step = alignedStep(ratio) / ratio;
  const end = document.documentElement.scrollHeight - window.innerHeight;
  window.scrollTo(window.scrollX, Math.max(0, Math.floor(Math.min(y, end) / step + 1e-6)) * step);
}
window.addEventListener('resize', fitScreen);
document.addEventListener('fullscreenchange', () => {
  fitScreen();
  if (document.fullscreenElement && host.running) focusTheProgram();
});
fitScreen();
$('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('screen-box').requestFullscreen?.().catch(() => {});
});

// The controls, the whole screen and its key hint in view: the page scrolls
// to the controls above the screen, or where they do not all fit, to the
// screen itself.
function bringScreenIntoView() {
  const inView = () => {
    const rect = $('screen').getBoundingClientRect();
    const em = parseFloat(getComputedStyle($('screen-box')).fontSize) || 15;
    return rect.top >= 0 && rect.bottom + 2.2 * em <= window.innerHeight;
  };
  const top = (id) => $(id).getBoundingClientRect().top + window.scrollY;
  if (inView()) {
    scrollAligned(window.scrollY);
    return;
  }
  scrollAligned(top('command'));
  if (!inView()) scrollAligned(top('screen-box'));
}

// Keys go to the running program where the visitor types to it: the screen,
// the console, the on-screen keys, or nowhere in particular. The page's own
// fields and buttons keep their keys, and Tab leaves the screen or console
// for them (the programs have no use for it), so that Stop and Mute are
// reached by keyboard during a run. The browser keeps its zoom and paste.
const forTheProgram = (element) => !element || element === document.body ||
  element === document.documentElement || element === $('screen') || element === $('console') ||
  element === $('screen-box') || $('touch-keys').contains(element);
window.addEventListener('keydown', (event) => {
  if (!host.running || forTheBrowser(event) || !forTheProgram(document.activeElement)) return;
  if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return;
  const isBreak = (event.ctrlKey && (event.key === 'c' || event.key === 'C')) ||
                  (event.ctrlKey && (event.key === 'Pause' || event.key === 'Cancel'));
  if (isBreak) {
    event.preventDefault();
    host.pressBreak();
    return;
  }
  const codes = keyCodes(event);
  if (codes) {
    event.preventDefault();
    host.typeKeys(codes);
  } else if (event.key === 'Alt' || event.key === 'Shift' || event.key === 'Control') {
    // a modifier alone types nothing
  } else {
    event.preventDefault();
  }
}, { capture: true });
// Pasted text is typed, a line end as Enter.
window.addEventListener('paste', (event) => {
  if (!host.running || !forTheProgram(document.activeElement)) return;
  event.preventDefault();
  const text = event.clipboardData?.getData('text') ?? '';
  const codes = [];
  for (const character of text.replace(/\r\n?/g, '\n')) {
    codes.push(character === '\n' ? 13 : -character.codePointAt(0));
  }
  if (codes.length) host.typeKeys(codes);
});
// A run takes the keyboard where it shows itself: the console at its start,
// the screen once it opens (or the page goes fullscreen).
function focusTheProgram() {
  const target = host.displayOpen ? $('screen') : $('console');
  if (document.activeElement !== target) target.focus({ preventScroll: true });
}
// A click on the screen is a key (Enter) where a program waits for one.
$('screen').addEventListener('click', () => {
  if (host.running && !$('key-hint').hidden) host.typeKeys([13]);
});
// The on-screen keys, for a phone.
for (const button of document.querySelectorAll('#touch-keys button')) {
  button.addEventListener('click', () => {
    if (!host.running) return;
    const key = button.dataset.key;
    if (key === 'Break') host.pressBreak();
    else host.typeKeys(SPECIAL_KEYS[key] ?? [-key.codePointAt(0)]);
  });
}

// Files: the page's own, picked or dropped, kept in the browser's storage
// across reloads.
const store = (() => {
  let opened = null;
  const database = () => {
    opened ??= new Promise((resolve, reject) => {
      const request = indexedDB.open('bmn-page', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    return opened;
  };
  const transact = async (mode, work) => {
    const db = await database();
    return new Promise((resolve, reject) => {
      const transaction = db.transaction('files', mode);
      const result = work(transaction.objectStore('files'));
      transaction.oncomplete = () => resolve(result?.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  };
  // A file the browser would not keep (its storage full, or refused) is
  // still listed for this visit; the visitor is told it will not come back.
  const failed = (name, what) => (error) => {
    const reason = error?.name === 'QuotaExceededError' ? 'the browser\'s storage for this page is full'
      : `the browser's storage refused it (${error?.name ?? error})`;
    tell(`${name} could not be ${what}: ${reason}. It stays here until the page is left.`);
  };
  return {
    put: (name, file) => transact('readwrite', (files) => files.put({
      blob: new Blob([file.bytes]), written: file.written, downloaded: file.downloaded, modified: file.modified,
    }, name)).catch(failed(name, 'kept for the next visit')),
    remove: (name) => transact('readwrite', (files) => files.delete(name)).catch(failed(name, 'removed from the browser\'s storage')),
    async all() {
      try {
        const names = await transact('readonly', (files) => files.getAllKeys());
        const values = await transact('readonly', (files) => files.getAll());
        return names.map((name, i) => [name, values[i]]);
      } catch {
        return [];
      }
    },
  };
})();

function addFile(name, bytes, { written = false, modified = Date.now(), keep = true } = {}) {
  const old = files.get(name);
  if (old && old.url) URL.revokeObjectURL(old.url);
  const file = { bytes, written, downloaded: false, modified, url: null };
  files.set(name, file);
  if (keep) store.put(name, file);
  return file;
}

function forgetFile(name) {
  const file = files.get(name);
  if (file?.url) URL.revokeObjectURL(file.url);
  files.delete(name);
  store.remove(name);
}

function deleteFile(name) {
  forgetFile(name);
  listFiles();
}

function fileButton(text, label, action) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.setAttribute('aria-label', label);
  button.onclick = action;
  return button;
}

function listFiles() {
  const body = $('files').tBodies[0];
  body.replaceChildren();
  for (const [name, file] of [...files].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) {
    const row = body.insertRow();
    const cell = row.insertCell();
    cell.className = 'name';
    cell.textContent = name;
    const size = row.insertCell();
    size.className = 'size';
    size.textContent = file.bytes.length.toLocaleString('en');
    const actions = row.insertCell();
    actions.append(fileButton('Use as word', `Use ${name} as the word`, () => {
      $('words').value = quoteWord(name);
    }));
    if (file.written) {
      if (!file.url) file.url = URL.createObjectURL(new Blob([file.bytes]));
      const link = document.createElement('a');
      link.href = file.url;
      link.download = name;
      link.textContent = 'Download';
      link.className = 'download';
      link.setAttribute('aria-label', `Download ${name}`);
      link.onclick = () => {
        file.downloaded = true;
        store.put(name, file);
      };
      actions.append(' ', link);
    }
    if (!isDriver(name)) actions.append(' ', fileButton('Delete', `Delete ${name}`, () => deleteFile(name)));
  }
  $('download-all').disabled = files.size === 0;
}

function tell(message) {
  $('files-message').textContent = message;
}

async function addPicked(list) {
  const refused = [];
  for (const file of list) {
    if (isDriver(file.name)) {
      refused.push(`${file.name} (the page's own driver, which stays as it is)`);
      continue;
    }
    try {
      addFile(file.name, new Uint8Array(await file.arrayBuffer()), { modified: file.lastModified });
    } catch {
      refused.push(file.name);
    }
  }
  listFiles();
  return refused;
}
$('add-files').addEventListener('click', () => $('picker').click());
$('picker').addEventListener('change', async (event) => {
  const refused = await addPicked([...event.target.files]);
  tell(refused.length ? `Not read: ${refused.join(', ')}.` : '');
  event.target.value = '';
});
window.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
window.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
window.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  // A folder is refused; the files dropped with it are kept.
  const dropped = [];
  const folders = [];
  for (const item of [...event.dataTransfer.items]) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry?.();
    const file = item.getAsFile();
    if (entry?.isDirectory) folders.push(entry.name);
    else if (file) dropped.push(file);
  }
  const refused = await addPicked(dropped);
  const said = [];
  if (folders.length) said.push(`A folder cannot be added (${folders.join(', ')}): drop the files in it instead.`);
  if (refused.length) said.push(`Not read: ${refused.join(', ')}.`);
  tell(said.join(' '));
  // A picture dropped while nothing runs is shown at once.
  const isPicture = (name) =>
    PICTURE_EXTENSIONS.some((extension) => name.toUpperCase().endsWith(`.${extension}`));
  const picture = dropped.find((file) => isPicture(file.name) && files.has(file.name));
  if (picture && !host.running) {
    $('program').value = 'GLYADELO';
    showProgram();
    $('words').value = quoteWord(picture.name);
    runProgram('GLYADELO', [picture.name]);
  }
});

function saveAs(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
$('download-all').addEventListener('click', () => {
  saveAs(zipArchive([...files].map(([name, file]) => [name, file.bytes])), 'files.zip');
  for (const [name, file] of files) {
    if (file.written && !file.downloaded) {
      file.downloaded = true;
      store.put(name, file);
    }
  }
});
$('save-screen').addEventListener('click', () => {
  $('screen').toBlob((blob) => saveAs(blob, `${$('title').textContent}.png`), 'image/png');
});
// Leaving with an output not downloaded asks first.
window.addEventListener('beforeunload', (event) => {
  if ([...files.values()].some((file) => file.written && !file.downloaded)) {
    event.preventDefault();
    event.returnValue = '';
  }
});

// A fresh instance of a module (the programs' or a tool's) from its
// compiled code.
function instantiate(create, compiled, options) {
  return create({
    ...options,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
      return {};
    },
  });
}
// The programs' module, on this page's host.
const programsModule = (onAbort) => instantiate(createPrograms, wasmModule, {
  page: host, onAbort, print: (text) => console.log(text), printErr: (text) => console.warn(text),
});

// The program list is the programs' own table: a line per program, its
// name, synopsis and summary separated by tabs.
const summaries = new Map();
async function listPrograms() {
  const module = await programsModule(() => {});
  const select = $('program');
  const add = (into, name, synopsis, summary) => {
    const option = document.createElement('option');
    option.value = option.textContent = name;
    option.title = `${synopsis}: ${summary}`;
    summaries.set(name, { synopsis, summary });
    into.append(option);
  };
  for (const line of module.ccall('ProgramTable', 'string', [], []).split('\n')) {
    if (!line) continue;
    const [name, synopsis, summary] = line.split('\t');
    add(select, name, synopsis, summary);
  }
  const tools = document.createElement('optgroup');
  tools.label = 'Tools';
  for (const [name, tool] of Object.entries(TOOLS)) add(tools, name, tool.synopsis, tool.summary);
  select.append(tools);
}

// The chosen program's summary beside the list, and its sample one click away.
const sampleOf = (name) => SAMPLES[name] ?? TOOLS[name]?.sample;
function showProgram() {
  const name = $('program').value;
  const { synopsis, summary } = summaries.get(name) ?? { synopsis: name, summary: '' };
  $('program-summary').textContent = `${synopsis}: ${summary}`;
  const sample = sampleOf(name);
  $('sample').hidden = !sample;
  if (sample) $('sample').textContent = `Add the sample ${sample.name}`;
}
$('program').addEventListener('change', showProgram);
$('sample').addEventListener('click', async () => {
  const sample = sampleOf($('program').value);
  if (!sample) return;
  if (sample.make) addFile(sample.name, await sample.make());
  if (sample.word || !sample.make) $('words').value = quoteWord(sample.name);
  listFiles();
  $('run').focus();
});

// The run's files: each file as the module's own, without a copy (a
// program that changes a file in place changes the page's bytes, as it
// would change the file on a disk); a file is the program's output when its
// time stamp moved. Hidden files the run made (a replacement not yet
// complete) are left; a visitor's own, whatever its name, comes back. The
// driver is lent as the page has it, and never taken back.
function lendFiles(fs) {
  for (const [name, file] of files) {
    const bytes = isDriver(name) ? driver.slice() : file.bytes;
    fs.writeFile(`${WORK_FOLDER}/${name}`, bytes, { canOwn: true });
    fs.lookupPath(`${WORK_FOLDER}/${name}`).node.timestamp = file.modified;
  }
  return new Set(files.keys());
}
function takeBackFiles(fs, lent) {
  const seen = new Set();
  for (const name of fs.readdir(WORK_FOLDER)) {
    if (name === '.' || name === '..' || (name.startsWith('.') && !lent.has(name))) continue;
    if (isDriver(name)) {
      seen.add(name);
      continue;
    }
    const node = fs.lookupPath(`${WORK_FOLDER}/${name}`).node;
    if (!fs.isFile(node.mode)) continue;
    seen.add(name);
    const old = files.get(name);
    if (old && node.timestamp === old.modified) continue;
    const bytes = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    addFile(name, bytes, { written: true, modified: node.timestamp });
  }
  for (const name of [...files.keys()]) {
    if (!seen.has(name) && !isDriver(name)) forgetFile(name);
  }
}

// One run: a fresh module with the page's files; what it wrote comes back.
// A run going on is stopped first.
async function runProgram(name, words) {
  if (TOOLS[name]) return runTool(name, words);
  const mine = beginRun(name);
  host.screen.onTitle(name);
  const exited = new Promise((resolve) => {
    mine.ended = (code) => resolve({ code });
    mine.crashed = (error) => resolve({ error });
  });
  // The click that started the run may have just turned the sound on: the
  // program starts once it plays, so that its first tones are heard.
  if (host.sound.starting) $('exit-state').textContent = `${name} starts once the sound is on`;
  const [module] = await Promise.all([programsModule((what) => mine.crashed(new Error(String(what)))),
    host.sound.whenOn(SOUND_START_MS)]);
  if (mine.stopped) return null;
  $('exit-state').textContent = `${name} runs`;
  lendTo(mine, module);
  try {
    module.callMain([name, ...words]);
  } catch (error) {
    mine.crashed(error);
  }
  const { code, error } = await exited;
  return finishRun(mine, error ? `failed (${error.message || error})` : `exit code ${code}`,
    error ? null : code);
}
window.runProgram = runProgram;

// A run begins: the one going on is stopped first.
function beginRun(name) {
  if (run) stopRun();
  const mine = { name, stopped: false };
  run = mine;
  $('stop').disabled = false;
  $('key-hint').hidden = true;
  $('exit-state').textContent = `${name} runs`;
  host.startRun();
  host.sound.follow(true);
  // Keys typed from now on are the program's, kept until it reads them,
  // while its module is made and the sound its click turned on starts.
  $('console').scrollIntoView({ block: 'nearest' });
  focusTheProgram();
  return mine;
}
// The run's module gets the page's files in its work folder.
function lendTo(mine, module) {
  mine.module = module;
  module.FS.mkdir(WORK_FOLDER);
  module.FS.chdir(WORK_FOLDER);
  mine.lent = lendFiles(module.FS);
  host.programStarts();
}

// A run of a tool: its module afresh with the page's files, its words as
// after its name; it runs to its end at once (it waits for nothing), and
// what it wrote comes back as a program's does.
async function runTool(name, words) {
  const mine = beginRun(name);
  const say = (text) => host.consoleWrite(`${text}\r\n`);
  let module;
  try {
    if (!toolModules.has(name)) toolModules.set(name, await WebAssembly.compileStreaming(fetch(TOOLS[name].wasm)));
    const options = { print: say, printErr: say };
    if (TOOLS[name].decodes) options.decodePicture = decodePicture;
    module = await instantiate(TOOLS[name].create(), toolModules.get(name), options);
  } catch (error) {
    return finishRun(mine, `failed (${error.message || error})`, null);
  }
  if (mine.stopped) return null;
  lendTo(mine, module);
  let code;
  try {
    code = module.callMain(words);
    // A tool that waits for the browser's decoder ends when the wait does.
    if (module.suspendedMain) code = await module.suspendedMain();
    if (mine.stopped) return null;
  } catch (error) {
    if (error?.name !== 'ExitStatus') return finishRun(mine, `failed (${error.message || error})`, null);
    code = error.status;
  }
  return finishRun(mine, `exit code ${code}`, code);
}

function finishRun(mine, how, code) {
  if (run !== mine) return null;
  run = null;
  host.running = false;
  host.sound.follow(false);
  host.console.setIdle(true);
  if (mine.module) takeBackFiles(mine.module.FS, mine.lent);
  listFiles();
  $('stop').disabled = true;
  $('key-hint').hidden = true;
  $('exit-state').textContent = `${mine.name} ${how === 'stopped' ? 'stopped' : `ended: ${how}`}`;
  return code;
}

// Stop: the program ends at once, where it is, as a closed window ends it.
function stopRun() {
  const mine = run;
  if (!mine) return;
  mine.stopped = true;
  host.abandon();
  mine.ended?.(null);
  finishRun(mine, 'stopped', null);
}

$('command').addEventListener('submit', (event) => {
  event.preventDefault();
  let words;
  try {
    words = splitWords($('words').value);
  } catch (error) {
    $('exit-state').textContent = `The word box: ${error.message}.`;
    return;
  }
  runProgram($('program').value, words);
});
$('stop').addEventListener('click', stopRun);
$('play-cartoon').addEventListener('click', () => {
  $('program').value = 'KOLOBROD';
  showProgram();
  $('words').value = '';
  runProgram('KOLOBROD', []);
});

// A link may name a program and its words: #GLYADELO%20SAMPLE.BMN.
function runFromLink() {
  if (!location.hash) return false;
  let words;
  try {
    words = splitWords(decodeURIComponent(location.hash.slice(1)));
  } catch {
    return false;
  }
  const given = words.shift() ?? '';
  const name = summaries.has(given) ? given : given.toUpperCase();
  if (!summaries.has(name)) return false;
  $('program').value = name;
  showProgram();
  $('words').value = words.map(quoteWord).join(' ');
  runProgram(name, words);
  return true;
}
window.addEventListener('hashchange', runFromLink);

async function start() {
  // The site kept for a visit with no server (where the browser keeps one:
  // a page served over HTTPS or from this machine).
  navigator.serviceWorker?.register('sw.js').catch((error) => console.warn(`Not kept for offline: ${error.message}`));
  const stored = await store.all();
  const [compiled] = await Promise.all([
    WebAssembly.compileStreaming(fetch('programs.wasm')),
    ...STARTING_FILES.map(async (name) => {
      const response = await fetch(name);
      const bytes = new Uint8Array(await response.arrayBuffer());
      if (isDriver(name)) driver = bytes.slice();
      addFile(name, bytes, { keep: false, modified: 0 });
    }),
  ]);
  // What the visitor had here before the reload, as it was; a driver kept
  // by an earlier page, which let it be replaced, is dropped.
  for (const [name, kept] of stored) {
    if (isDriver(name)) {
      store.remove(name);
      continue;
    }
    const file = addFile(name, new Uint8Array(await kept.blob.arrayBuffer()),
      { written: kept.written, modified: kept.modified, keep: false });
    file.downloaded = kept.downloaded;
  }
  wasmModule = compiled;
  await listPrograms();
  showProgram();
  listFiles();
  await prepared;
  window.pageReady = true;
  runFromLink();
}
start();
// For the page's tests: the run going on.
window.currentRun = () => run;
