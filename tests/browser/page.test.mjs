// The page in the system's Chromium, headless: each case runs a program the
// way a visitor does (files picked, the program and its word chosen, Run
// clicked, keys typed at their moments) and is compared with the same
// program run natively on the scripted host (expect_case) or with bmn2png.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { allowDownloads, bytesFrom, openBrowser, openPage, serveSite, sendKey, toPage } from './page_driver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.WEB_SITE ?? path.join(root, 'build-web/site');
const nativeBuild = process.env.NATIVE_BUILD ?? path.join(root, 'build');
const expectCase = path.join(nativeBuild, 'tools/expect_case');
const bmn2png = path.join(nativeBuild, 'bin/bmn2png');
const { bmp16 } = createRequire(import.meta.url)(path.join(root, 'web/bmp16.js'));

// Fixtures.
const zeros = (length) => new Uint8Array(length);
function filled(length, byte) {
  return new Uint8Array(length).fill(byte);
}
// A 16-colour BMP of width x height, each pixel (x + y) % 16.
const bmp = (width, height) => bmp16(width, height, (x, y) => (x + y) % 16);
function noise(length, seed) {
  const bytes = new Uint8Array(length);
  let state = seed;
  for (let i = 0; i < length; ++i) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

// The cases: the program and its word, the files picked, the keys at their
// moments (ms after Run), and what is compared with the native run.
const CASES = [
  {
    name: 'ITDPATCH patches a picked save; a Cyrillic key is a wrong key',
    program: 'ITDPATCH', words: [], files: { 'SAVE0.ITD': zeros(45292) },
    keys: [[1000, 'Enter'], [2000, '3'], [3000, '2'], [4000, 'д'], [5000, '3']],
  },
  {
    name: 'KB2PATCH: an arrow key, a wrong letter, then the answer',
    program: 'KB2PATCH', words: [], files: { 'kb2.dat': filled(30000, 0x5a) },
    keys: [[1500, 'ArrowLeft'], [2500, 'M'], [3500, 'Enter'], [4000, '3']],
  },
  {
    name: 'PERELIVA converts a picked BMP with its answers typed and edited',
    program: 'PERELIVA', words: ['PIC.BMP'], files: { 'PIC.BMP': bmp(5, 3) },
    keys: [[800, 'x'], [900, '2'], [1000, 'ArrowUp'], [1100, '1'], [1800, '6'], [1900, 'Backspace'],
           [2000, '5'], [2100, 'Enter'], [2800, '3'], [2900, 'Enter'], [3600, '1'], [3700, 'Enter'],
           [4400, '7'], [4500, 'Enter'], [4600, '3'], [5300, '1'], [5400, '5'], [5500, 'Enter']],
  },
  {
    name: 'RASTRON1 converts a picked BMP of its fixed size',
    program: 'RASTRON1', words: ['R1.BMP'], files: { 'R1.BMP': bmp(256, 400) }, keys: [],
  },
  {
    name: 'GLYADELO shows the sample until a key',
    program: 'GLYADELO', words: ['SAMPLE.BMN'], files: {}, keys: [[1500, 'Enter']],
    picture: 'SAMPLE.BMN',
  },
  {
    name: 'GLYADELO: a file that is not a picture',
    program: 'GLYADELO', words: ['NOTPIC.BMN'], files: { 'NOTPIC.BMN': noise(5000, 7) },
    keys: [[1500, 'Enter']], stillUsable: true,
  },
  {
    name: 'RASTRON3: a file too short',
    program: 'RASTRON3', words: ['SHORT.BMP'], files: { 'SHORT.BMP': bmp(4, 4) }, keys: [],
    stillUsable: true,
  },
  {
    name: 'RASTRON1: a huge file',
    program: 'RASTRON1', words: ['HUGE.BMP'], files: { 'HUGE.BMP': noise(96 << 20, 3) }, keys: [],
    stillUsable: true,
  },
  {
    // The menu line of exactly 80 characters leaves an empty row; Alt+1 is
    // no digit (0 and its scan code, which a typed number ignores), so 9 quits.
    name: 'DSGPATCH: its 40 columns, and Alt with a digit as on DOS',
    program: 'DSGPATCH', words: [], files: {},
    keys: [[800, '2'], [1000, 'Enter'], [1600, 'Alt+1'], [1800, '9'], [2000, 'Enter']],
  },
  {
    name: 'Ctrl-C at a question: ^C and exit code 255',
    program: 'ITDPATCH', words: [], files: { 'SAVE0.ITD': zeros(45292) },
    keys: [[1000, 'Enter'], [2000, 'Ctrl+C']],
  },
  {
    name: 'the on-screen Ctrl-Break key at a typed answer',
    program: 'PERELIVA', words: ['PIC.BMP'], files: { 'PIC.BMP': bmp(5, 3) },
    keys: [[800, '1'], [1500, '4'], [2000, 'Break']],
  },
];

// A key as the native run gets it: DOS bytes, or text.
const NATIVE_KEYS = {
  Enter: '0d', Backspace: '08', Escape: '1b', ArrowUp: '0048', ArrowLeft: '004b', 'Alt+1': '0078',
};
function nativeKeyLine([at, key]) {
  if (key === 'Ctrl+C' || key === 'Break') return `${at}\tbreak`;
  if (NATIVE_KEYS[key]) return `${at}\tbytes\t${NATIVE_KEYS[key]}`;
  return `${at}\ttext\t${key}`;
}

function runNative(work, testCase) {
  const folder = path.join(work, 'native');
  fs.mkdirSync(folder);
  for (const name of ['EGAVGA.BGI', 'SAMPLE.BMN']) fs.copyFileSync(path.join(site, name), path.join(folder, name));
  for (const [name, bytes] of Object.entries(testCase.files)) fs.writeFileSync(path.join(folder, name), bytes);
  const keys = path.join(work, 'keys');
  fs.writeFileSync(keys, testCase.keys.map(nativeKeyLine).join('\n') + '\n');
  execFileSync(expectCase, [folder, keys, testCase.program, ...testCase.words]);
  const read = (suffix) => fs.readFileSync(folder + suffix);
  const written = {};
  for (const name of fs.readdirSync(folder)) {
    const bytes = fs.readFileSync(path.join(folder, name));
    const given = testCase.files[name] ?? (['EGAVGA.BGI', 'SAMPLE.BMN'].includes(name) ? fs.readFileSync(path.join(site, name)) : null);
    if (!given || !Buffer.from(given).equals(bytes)) written[name] = bytes;
  }
  return {
    exit: Number(read('.exit').toString()),
    console: read('.console').toString('utf8'),
    tones: read('.tones').toString().trim().split('\n').filter(Boolean).map((line) => line.split(' ').map(Number)),
    screen: fs.existsSync(folder + '.screen') ? read('.screen') : null,
    written,
  };
}

// The case in the page, as a visitor runs it.
async function runInPage(page, work, testCase) {
  const given = path.join(work, 'given');
  fs.mkdirSync(given);
  const paths = Object.entries(testCase.files).map(([name, bytes]) => {
    fs.writeFileSync(path.join(given, name), bytes);
    return path.join(given, name);
  });
  if (paths.length) {
    const picker = await page.$('#picker');
    await picker.uploadFile(...paths);
    await page.waitForFunction((count) => document.querySelectorAll('#files tbody tr').length >= count,
      { timeout: 60000 }, 2 + paths.length);
  }
  await page.select('#program', testCase.program);
  await page.$eval('#words', (input, words) => { input.value = words; }, testCase.words.join(' '));
  await page.click('#run');
  // The keys come at their times from the program's start, which may wait
  // for the sound the click turned on.
  await page.waitForFunction(() => window.currentRun()?.module, { timeout: 10000, polling: 20 });
  const started = Date.now();
  for (const [at, key] of testCase.keys) {
    const wait = at - (Date.now() - started);
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    if (key === 'Break') await page.$eval('#touch-keys [data-key=Break]', (button) => button.click());
    else await sendKey(page, key);
  }
  await page.waitForFunction(() => !window.pageHost.running && /ended/.test(document.querySelector('#exit-state').textContent),
    { timeout: 60000 });
  const seen = await page.evaluate(() => {
    const host = window.pageHost;
    return {
      exitState: document.querySelector('#exit-state').textContent,
      console: host.console.transcript,
      tones: host.tones,
      shown: !host.screen.canvas.hidden,
      written: [...window.pageFiles].filter(([, file]) => file.written).map(([name]) => name),
      downloads: [...document.querySelectorAll('a.download')].map((link) => link.download),
    };
  });
  const written = {};
  for (const name of seen.written) written[name] = await bytesFrom(page, (name) => window.pageFiles.get(name).bytes, name);
  const screen = seen.shown ? await bytesFrom(page, () => window.pageHost.screen.colourNumbers()) : null;
  return { ...seen, written, screen };
}

let browser;
let server;
before(async () => {
  server = await serveSite(site);
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Each page in a context of its own: the files a page keeps in the
// browser's storage are its own.
const newPage = () => openPage(browser, server.url, { width: 1400, height: 1100 });

function compareTones(seen, expected, toleranceMs) {
  assert.deepEqual(seen.map((tone) => tone.hz.toFixed(2)), expected.map(([, hz]) => hz.toFixed(2)), 'tone frequencies');
  seen.forEach((tone, i) => {
    assert.ok(Math.abs(tone.ms - expected[i][0]) <= toleranceMs,
      `tone ${i} (${expected[i][1]} Hz) at ${tone.ms.toFixed(1)} ms, natively at ${expected[i][0]} ms`);
  });
}

for (const testCase of CASES) {
  test(testCase.name, async () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-case-'));
    try {
      const expected = runNative(work, testCase);
      const page = await newPage();
      const seen = await runInPage(page, work, testCase);
      assert.equal(seen.exitState, `${testCase.program} ended: exit code ${expected.exit}`);
      assert.equal(seen.console, expected.console);
      // Keys come at real moments in the page: the tones keep their order
      // and frequencies, and their times within what a real key's delay allows.
      compareTones(seen.tones, expected.tones, 150);
      assert.deepEqual(Object.keys(seen.written).sort(), Object.keys(expected.written).sort(), 'files written');
      for (const [name, bytes] of Object.entries(expected.written)) {
        assert.ok(Buffer.from(seen.written[name]).equals(bytes), `${name}: the same bytes as natively`);
      }
      assert.deepEqual(seen.downloads.sort(), Object.keys(expected.written).sort(), 'downloads offered');
      if (expected.screen) {
        assert.ok(seen.screen, 'the canvas is shown');
        assert.ok(Buffer.from(seen.screen).equals(expected.screen), 'the canvas equals the native screen');
      }
      if (testCase.picture) {
        // bmn2png's picture of the same file, decoded by the browser itself.
        const png = execFileSync(bmn2png, [path.join(site, testCase.picture), '-']);
        const same = await page.evaluate(async (text) => {
          const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
          const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
          const canvas = new OffscreenCanvas(640, 480);
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const want = context.getImageData(0, 0, 640, 480).data;
          const shown = window.pageHost.screen.context.getImageData(0, 0, 640, 480).data;
          let differing = 0;
          for (let i = 0; i < want.length; ++i) if (want[i] !== shown[i]) ++differing;
          return differing;
        }, toPage(png));
        assert.equal(same, 0, 'bytes differing from bmn2png\'s picture');
      }
      if (testCase.stillUsable) {
        const code = await page.evaluate(() => window.runProgram('GLYADELO', []));
        assert.equal(code, 0, 'the page runs the next program');
        assert.match(await page.$eval('#exit-state', (node) => node.textContent), /GLYADELO ended: exit code 0/);
      }
      await page.close();
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
  });
}

test('a written file downloads with the bytes the program wrote', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-download-'));
  try {
    const conversion = { program: 'RASTRON1', words: ['R1.BMP'], files: { 'R1.BMP': bmp(256, 400) }, keys: [] };
    const expected = runNative(work, conversion);
    const page = await newPage();
    const downloads = await allowDownloads(page, path.join(work, 'downloads'));
    await runInPage(page, work, conversion);
    const name = await page.$eval('a.download', (link) => link.download);
    await page.click('a.download');
    const target = path.join(downloads, name);
    for (let i = 0; i < 100 && !fs.existsSync(target); ++i) await new Promise((r) => setTimeout(r, 50));
    assert.ok(fs.readFileSync(target).equals(expected.written[name]), `${name} downloaded as written`);
    await page.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a picture dropped on the page is shown at once, as natively', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-drop-'));
  try {
    const sample = fs.readFileSync(path.join(site, 'SAMPLE.BMN'));
    const expected = runNative(work, {
      program: 'GLYADELO', words: ['DROP.BMN'], files: { 'DROP.BMN': sample }, keys: [[1000, 'Enter']],
    });
    const page = await newPage();
    // What the browser hands a page when a file is dropped on it.
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], 'DROP.BMN'));
      for (const type of ['dragover', 'drop']) {
        window.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    }, toPage(sample));
    await page.waitForFunction(() => window.pageHost.running && window.pageHost.screen.painted.length > 0);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await sendKey(page, 'Enter');
    await page.waitForFunction(() => /ended/.test(document.querySelector('#exit-state').textContent));
    assert.equal(await page.$eval('#exit-state', (node) => node.textContent), `GLYADELO ended: exit code ${expected.exit}`);
    const screen = await bytesFrom(page, () => window.pageHost.screen.colourNumbers());
    assert.ok(Buffer.from(screen).equals(expected.screen), 'the dropped picture as the viewer shows it natively');
    await page.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// A PNG's pixels as the browser decodes it, red, green, blue and alpha.
// A tool run natively in `work` and on the page with the same words: its
// exit code and what it said on standard error, and on the page its exit
// code, the console's text and the run's state.
async function runToolBothWays(page, tool, words, work) {
  let native;
  try {
    execFileSync(path.join(nativeBuild, 'bin', tool), words, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
    native = { code: 0 };
  } catch (error) {
    native = { code: error.status, said: error.stderr.toString() };
  }
  const seen = await page.evaluate(async (tool, words) => {
    const code = await window.runProgram(tool, words);
    return { code, console: window.pageHost.console.transcript, state: document.querySelector('#exit-state').textContent };
  }, tool, words);
  return { native, seen };
}

async function pngPixels(page, bytes) {
  return bytesFrom(page, async (text) => {
    const png = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([png], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    // Its size first, then its pixels.
    const size = new Uint8Array(new Uint32Array([image.width, image.height]).buffer);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    const out = new Uint8Array(8 + pixels.length);
    out.set(size);
    out.set(pixels, 8);
    return out;
  }, toPage(bytes));
}

test('bmn2png on the page writes what the native tool writes: the screen, its own area, a thumbnail, a BMP, its refusal, and a file replaced when told', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bmn2png-'));
  try {
    fs.copyFileSync(path.join(site, 'SAMPLE.BMN'), path.join(work, 'SAMPLE.BMN'));
    const cases = [
      { words: ['SAMPLE.BMN'], output: 'SAMPLE.png', exact: true },
      { words: ['-c', '-o', 'crop.png', 'SAMPLE.BMN'], output: 'crop.png', exact: true },
      { words: ['-s', '160x120', 'SAMPLE.BMN', 'thumb.png'], output: 'thumb.png' },
      { words: ['-b', 'SAMPLE.BMN'], output: 'SAMPLE.bmp', exact: true },
      { words: ['SAMPLE.BMN'], refused: /SAMPLE\.png: already exists/ },
      { words: ['-f', 'SAMPLE.BMN'], output: 'SAMPLE.png' },  // run again, told to replace
    ];
    const page = await newPage();
    for (const { words, output, exact, refused } of cases) {
      const { native, seen } = await runToolBothWays(page, 'bmn2png', words, work);
      const label = `bmn2png ${words.join(' ')}`;
      assert.equal(seen.code, native.code, `${label}: exit code (${seen.state})`);
      if (refused) {
        assert.match(native.said, refused);
        assert.ok(seen.console.includes(native.said.trim()), `${label}: the native refusal, word for word: ${seen.console}`);
        continue;
      }
      const written = await bytesFrom(page, (name) => window.pageFiles.get(name)?.bytes ?? [], output);
      const wanted = fs.readFileSync(path.join(work, output));
      if (exact) {
        assert.ok(written.equals(wanted), `${label}: the native bytes`);
      } else {
        assert.ok((await pngPixels(page, written)).equals(await pngPixels(page, wanted)), `${label}: the native pixels`);
      }
      assert.ok(await page.$(`a[aria-label="Download ${output}"]`), `${label}: offered for download`);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// The pixels of a picture file as colour numbers (in the BMP's palette
// order), by the native bmn2png's 16-colour BMP of it (4 bits a pixel, rows
// padded to 4 bytes, the bottom row first), rows from the top.
function colourNumbersOf(picture, work) {
  const file = path.join(work, 'picture.BMN');
  fs.writeFileSync(file, picture);
  const bmp = execFileSync(bmn2png, ['-b', file, '-']);
  const width = bmp.readInt32LE(18), height = bmp.readInt32LE(22), at = bmp.readUInt32LE(10);
  const stride = Math.ceil(width / 8) * 4;
  const colours = [];
  for (let y = height - 1; y >= 0; --y) {
    for (let x = 0; x < width; ++x) colours.push((bmp[at + y * stride + (x >> 1)] >> (x & 1 ? 0 : 4)) & 15);
  }
  return { width, height, colours };
}

test('img2bmn on the page writes what the native tool writes from a PNG, a JPEG, a GIF, a BMP and a WebP, refuses a cut JPEG as it does, and GLYADELO shows what it wrote', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-img2bmn-'));
  const convert = (...words) => execFileSync('convert', words, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    // A photograph-like sky (dithered as it wants) with a sun, fitted from
    // 800 x 600, and the same as a lossy WebP; a half-transparent picture;
    // flat artwork as a GIF of two frames, the first shown for no time; a
    // BMP at its own size; a noisy photograph as a JPEG, and one so large
    // that it is decoded at half its size: the native JPEG decoder halves it
    // in its own way, the browser by averaging, so its colours (without
    // dots, which would carry each difference on) are held within 1 % of the
    // native ones. PNGs of 8 bits a channel: browsers bring 16 down to 8 each
    // in their own way.
    convert('-size', '800x600', 'gradient:#1b2a6b-#ffc060', '-fill', '#ffe9a0', '-draw', 'circle 400,300 400,380', '-depth', '8', 'sky.png');
    convert('-size', '120x90', 'gradient:#00ff00-#ff00ff', '-alpha', 'set', '-channel', 'A', '-evaluate', 'set', '50%', '+channel', '-depth', '8', 'half.png');
    convert('-delay', '0', '-size', '64x48', 'xc:red', '-delay', '50', '-size', '64x48', 'xc:red', '-fill', 'blue',
            '-draw', 'rectangle 10,10 30,30', 'frames.gif');
    convert('-size', '70x50', 'gradient:#ffffff-#000080', 'BMP3:grey.bmp');
    convert('sky.png', '-seed', '7', '-attenuate', '0.6', '+noise', 'Gaussian', '-quality', '92', 'sky.jpg');
    convert('sky.png', '-resize', '2800x2100', '-seed', '8', '-attenuate', '0.6', '+noise', 'Gaussian', '-quality', '90', 'big.jpg');
    execFileSync('cwebp', ['-quiet', '-q', '80', 'sky.png', '-o', 'sky.webp'], { cwd: work });
    const jpeg = fs.readFileSync(path.join(work, 'sky.jpg'));
    // Cut in its scan, its end marker put back: only the picture data tells.
    fs.writeFileSync(path.join(work, 'cut.jpg'), Buffer.concat([jpeg.subarray(0, jpeg.length >> 1), Buffer.from([0xff, 0xd9])]));
    const cases = [
      { words: ['sky.png'], output: 'sky.BMN' },
      { words: ['-o', 'HALF.BMN', 'half.png'], output: 'HALF.BMN' },
      { words: ['frames.gif'], output: 'frames.BMN' },
      { words: ['-k', 'grey.bmp'], output: 'grey.BMN' },
      { words: ['-o', 'SKYJ.BMN', 'sky.jpg'], output: 'SKYJ.BMN', tolerance: 0.01 },
      { words: ['--no-dither', 'big.jpg'], output: 'big.BMN', tolerance: 0.01 },
      { words: ['-o', 'SKYW.BMN', 'sky.webp'], output: 'SKYW.BMN' },
      { words: ['cut.jpg'], refused: /cut\.jpg: truncated: the JPEG's picture data ends before its last block/ },
      { words: ['sky.png'], refused: /sky\.BMN: already exists/ },
    ];
    const page = await newPage();
    const inputs = ['sky.png', 'half.png', 'frames.gif', 'grey.bmp', 'sky.jpg', 'big.jpg', 'sky.webp', 'cut.jpg'];
    await (await page.$('#picker')).uploadFile(...inputs.map((name) => path.join(work, name)));
    await page.waitForFunction((names) => names.every((name) => window.pageFiles.has(name)), { timeout: 60000 }, inputs);
    for (const { words, output, tolerance, refused } of cases) {
      const label = `img2bmn ${words.join(' ')}`;
      const { native, seen } = await runToolBothWays(page, 'img2bmn', words, work);
      assert.equal(seen.code, native.code, `${label}: exit code (${seen.state}; ${seen.console.slice(-300)})`);
      if (refused) {
        assert.match(native.said, refused);
        assert.ok(seen.console.includes(native.said.trim()), `${label}: the native refusal, word for word: ${seen.console.slice(-300)}`);
        continue;
      }
      const written = await bytesFrom(page, (name) => window.pageFiles.get(name)?.bytes ?? [], output);
      const wanted = fs.readFileSync(path.join(work, output));
      assert.ok(written.length > 0, `${label}: ${output} written on the page`);
      if (!tolerance) {
        assert.ok(written.equals(wanted), `${label}: the native bytes`);
      } else {
        const ours = colourNumbersOf(written, work), theirs = colourNumbersOf(wanted, work);
        assert.deepEqual([ours.width, ours.height], [theirs.width, theirs.height], `${label}: the native size`);
        const differing = ours.colours.filter((colour, i) => colour !== theirs.colours[i]).length;
        assert.ok(differing <= tolerance * ours.colours.length,
          `${label}: ${differing} of ${ours.colours.length} pixels differ from the native colours`);
      }
      assert.ok(await page.$(`a[aria-label="Download ${output}"]`), `${label}: offered for download`);
    }
    // The picture brought in is GLYADELO's to show, as natively.
    const viewed = fs.mkdtempSync(path.join(work, 'viewed-'));
    const expected = runNative(viewed, {
      program: 'GLYADELO', words: ['sky.BMN'], files: { 'sky.BMN': fs.readFileSync(path.join(work, 'sky.BMN')) },
      keys: [[1000, 'Enter']],
    });
    await page.evaluate(() => { window.runProgram('GLYADELO', ['sky.BMN']); });
    await page.waitForFunction(() => window.pageHost.running && window.pageHost.screen.painted.length > 0, { timeout: 30000 });
    await new Promise((resolve) => setTimeout(resolve, 500));
    await sendKey(page, 'Enter');
    await page.waitForFunction(() => /GLYADELO ended/.test(document.querySelector('#exit-state').textContent));
    const shown = await bytesFrom(page, () => window.pageHost.screen.colourNumbers());
    assert.ok(expected.screen && Buffer.from(shown).equals(expected.screen), 'GLYADELO shows the picture as natively');
    // A decoder that tells another size than the header's is refused
    // before its pixels are taken, and nothing is written.
    const odd = await page.evaluate(async () => {
      const decode = window.decodePicture;
      window.decodePicture = async () => ({ width: 3, height: 2, pixels: new Uint8Array(24) });
      try {
        const code = await window.runProgram('img2bmn', ['-o', 'ODD.BMN', 'half.png']);
        return { code, console: window.pageHost.console.transcript, written: window.pageFiles.has('ODD.BMN') };
      } finally {
        window.decodePicture = decode;
      }
    });
    assert.notEqual(odd.code, 0, 'a picture of the wrong size is a failure');
    assert.match(odd.console, /half\.png: the PNG was decoded at a size its header does not tell/);
    assert.equal(odd.written, false, 'nothing written for it');
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
