// The page: picks a program, its word and its files, runs it on the page's
// host, and offers what it wrote for download.
'use strict';

const $ = (id) => document.getElementById(id);
const WORK_FOLDER = '/dos';
const STARTING_FILES = ['EGAVGA.BGI', 'SAMPLE.BMN'];

// Keys that type no text, as DOS characters: 0 then the scan code for an
// extended key.
const SPECIAL_KEYS = {
  Enter: [13], Backspace: [8], Tab: [9], Escape: [27],
  ArrowUp: [0, 72], ArrowDown: [0, 80], ArrowLeft: [0, 75], ArrowRight: [0, 77],
  Home: [0, 71], End: [0, 79], PageUp: [0, 73], PageDown: [0, 81],
  Insert: [0, 82], Delete: [0, 83],
  F1: [0, 59], F2: [0, 60], F3: [0, 61], F4: [0, 62], F5: [0, 63], F6: [0, 64],
  F7: [0, 65], F8: [0, 66], F9: [0, 67], F10: [0, 68], F11: [0, 133], F12: [0, 134],
};

// Alt with a letter or digit: 0 and the key's scan code, by its place on
// the keyboard (so also under another layout), as on DOS.
const ALT_ROWS = [['QWERTYUIOP', 16], ['ASDFGHJKL', 30], ['ZXCVBNM', 44]];
function altScanCode(code) {
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1] === '0' ? 129 : 119 + Number(digit[1]);
  const letter = /^Key([A-Z])$/.exec(code);
  if (!letter) return 0;
  for (const [row, first] of ALT_ROWS) {
    if (row.includes(letter[1])) return first + row.indexOf(letter[1]);
  }
  return 0;
}

const files = new Map();  // name -> { bytes, written, url }
let wasmModule = null;
let exitCode = null;

const host = new PageHost({
  consoleElement: $('console'),
  canvas: $('screen'),
  onTitle: (title) => {
    document.title = title;
    $('title').textContent = title;
  },
  onExit: (code) => {
    exitCode = code;
  },
});
window.pageHost = host;
window.pageFiles = files;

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

// The screen's scale: the largest whole number that fits the page.
function fitScreen() {
  const canvas = $('screen');
  const room = Math.max(640, document.body.clientWidth - 32);
  const scale = Math.max(1, Math.floor(Math.min(room / 640, (window.innerHeight - 120) / 480)));
  canvas.style.width = `${640 * scale}px`;
  canvas.style.height = `${480 * scale}px`;
}
window.addEventListener('resize', fitScreen);
fitScreen();

// Keys go to the running program, and none acts on the page meanwhile.
function keyCodes(event) {
  if (event.ctrlKey && !event.altKey && /^[a-z]$/i.test(event.key)) {
    return [event.key.toLowerCase().charCodeAt(0) - 96];
  }
  if (event.altKey && !event.ctrlKey && !event.metaKey && !event.getModifierState('AltGraph')) {
    const scan = altScanCode(event.code);
    if (scan) return [0, scan];
  }
  if (event.altKey || event.metaKey) return null;
  if (SPECIAL_KEYS[event.key]) return SPECIAL_KEYS[event.key];
  if ([...event.key].length === 1) return [-event.key.codePointAt(0)];
  return null;
}
window.addEventListener('keydown', (event) => {
  if (!host.running) return;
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

// Files: the page's own, picked or dropped.
function addFile(name, bytes) {
  const old = files.get(name);
  if (old && old.url) URL.revokeObjectURL(old.url);
  files.set(name, { bytes, written: false, url: null });
}

function listFiles() {
  const body = $('files').tBodies[0];
  body.replaceChildren();
  for (const [name, file] of [...files].sort()) {
    const row = body.insertRow();
    row.insertCell().textContent = name;
    const size = row.insertCell();
    size.className = 'size';
    size.textContent = file.bytes.length.toLocaleString('en');
    const actions = row.insertCell();
    const use = document.createElement('button');
    use.type = 'button';
    use.textContent = 'Use as word';
    use.onclick = () => {
      $('words').value = name;
    };
    actions.append(use);
    if (file.written) {
      if (!file.url) file.url = URL.createObjectURL(new Blob([file.bytes]));
      const link = document.createElement('a');
      link.href = file.url;
      link.download = name;
      link.textContent = 'Download';
      link.className = 'download';
      actions.append(' ', link);
    }
  }
}

async function addPicked(list) {
  for (const file of list) addFile(file.name, new Uint8Array(await file.arrayBuffer()));
  listFiles();
}
$('picker').addEventListener('change', (event) => addPicked(event.target.files));
window.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
window.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
window.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const dropped = [...event.dataTransfer.files];
  await addPicked(dropped);
  // A picture dropped while nothing runs is shown at once.
  const picture = dropped.find((file) => /\.bm[nxf]$/i.test(file.name));
  if (picture && !host.running) {
    $('program').value = 'GLYADELO';
    $('words').value = picture.name;
    runProgram('GLYADELO', [picture.name]);
  }
});

// A fresh instance of the programs' module, on this page's host.
function instantiate(onAbort) {
  return createPrograms({
    page: host,
    onAbort,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
      return {};
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  });
}

// The program list is the programs' own table: a line per program, its
// name, synopsis and summary separated by tabs.
async function listPrograms() {
  const module = await instantiate(() => {});
  const select = $('program');
  for (const line of module.ccall('ProgramTable', 'string', [], []).split('\n')) {
    if (!line) continue;
    const [name, synopsis, summary] = line.split('\t');
    const option = document.createElement('option');
    option.value = option.textContent = name;
    option.title = `${synopsis}: ${summary}`;
    select.append(option);
  }
}

// One run: a fresh module, the files copied in, the changed ones copied out.
async function runProgram(name, words) {
  if (host.running) return null;
  $('run').disabled = true;
  $('stop').disabled = false;
  $('exit-state').textContent = `${name} runs`;
  host.screen.onTitle(name);
  exitCode = null;
  host.startRun();
  $('console').focus();
  let crashed = null;
  const module = await instantiate((what) => {
    crashed = new Error(String(what));
  });
  const fs = module.FS;
  fs.mkdir(WORK_FOLDER);
  fs.chdir(WORK_FOLDER);
  for (const [fileName, file] of files) fs.writeFile(fileName, file.bytes);
  try {
    module.callMain([name, ...words]);
  } catch (error) {
    crashed = error;
  }
  while (exitCode === null && !crashed) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  for (const fileName of fs.readdir(WORK_FOLDER)) {
    if (fileName === '.' || fileName === '..') continue;
    const path = `${WORK_FOLDER}/${fileName}`;
    if (!fs.isFile(fs.stat(path).mode)) continue;
    const bytes = fs.readFile(path);
    const old = files.get(fileName);
    if (old && old.bytes.length === bytes.length && old.bytes.every((b, i) => b === bytes[i])) continue;
    addFile(fileName, bytes);
    files.get(fileName).written = true;
  }
  listFiles();
  host.running = false;
  $('run').disabled = false;
  $('stop').disabled = true;
  const code = crashed ? `failed (${crashed.message || crashed})` : `exit code ${exitCode}`;
  $('exit-state').textContent = `${name} ended: ${code}`;
  return crashed ? null : exitCode;
}
window.runProgram = runProgram;

$('command').addEventListener('submit', (event) => {
  event.preventDefault();
  const words = $('words').value.split(/\s+/).filter((word) => word.length);
  runProgram($('program').value, words);
});
$('stop').addEventListener('click', () => host.pressBreak());

async function start() {
  const [compiled] = await Promise.all([
    WebAssembly.compileStreaming(fetch('programs.wasm')),
    ...STARTING_FILES.map(async (name) => {
      const response = await fetch(name);
      addFile(name, new Uint8Array(await response.arrayBuffer()));
    }),
  ]);
  wasmModule = compiled;
  await listPrograms();
  listFiles();
  await prepared;
  window.pageReady = true;
  // The page opens on the cartoon.
  if (!new URLSearchParams(location.search).has('no-cartoon')) runProgram('KOLOBROD', []);
}
start();
