// The page around the programs, as a visitor meets it: Stop and Run during
// the cartoon, the keyboard alone, names with blanks, the layout at common
// sizes, files dropped, kept and lent, whatever their names, the browser's
// own keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { allowDownloads, bytesFrom, dropFiles, inFirefox, openBrowser, openPage as openPageAt, serveSite, sendKey, toPage } from './page_driver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.WEB_SITE ?? path.join(here, '../../build-web/site');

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

const openPage = (hash = '', viewport = { width: 1366, height: 657 }) =>
  openPageAt(browser, `${server.url}${hash}`, viewport);
const exitState = (page) => page.$eval('#exit-state', (node) => node.textContent);
const waitFor = (page, fn, ...args) => page.waitForFunction(fn, { timeout: 20000 }, ...args);

test('Stop ends the cartoon at once; Run during it starts another program; a click ends the viewer', async () => {
  const page = await openPage();
  await page.click('#play-cartoon');
  await waitFor(page, () => window.pageHost.screen.painted.length > 3 && window.pageHost.tones.length > 0);
  await page.click('#stop');
  assert.equal(await exitState(page), 'KOLOBROD stopped');
  const tones = await page.evaluate(() => window.pageHost.tones.length);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await page.evaluate(() => window.pageHost.tones.length), tones, 'no tone after Stop');
  assert.equal(await page.evaluate(() => window.pageHost.running), false);

  await page.click('#play-cartoon');
  await waitFor(page, () => window.pageHost.screen.painted.length > 3);
  await page.select('#program', 'GLYADELO');
  await page.$eval('#words', (input) => { input.value = 'SAMPLE.BMN'; });
  await page.click('#run');
  assert.equal(await exitState(page), 'GLYADELO runs');
  await waitFor(page, () => !document.querySelector('#key-hint').hidden);
  assert.match(await page.$eval('#key-hint', (node) => node.textContent), /key or click the screen to end GLYADELO/);
  await page.click('#screen');
  await waitFor(page, () => /ended/.test(document.querySelector('#exit-state').textContent));
  assert.equal(await exitState(page), 'GLYADELO ended: exit code 0');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('the keyboard alone reaches every control, picks files, and every control is named', async () => {
  const page = await openPage();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-keyboard-'));
  try {
    // Tab from the top until the file chooser's button, then Enter on it.
    let focused = await page.evaluate(() => document.activeElement.id);
    const reached = new Set([focused]);
    for (let i = 0; i < 40 && focused !== 'add-files'; ++i) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement.id);
      reached.add(focused);
    }
    for (const id of ['play-cartoon', 'mute', 'program', 'words', 'run', 'console', 'add-files']) {
      assert.ok(reached.has(id), `Tab reaches #${id}`);
    }
    const picked = path.join(work, 'my pic (1).BMN');
    fs.copyFileSync(path.join(site, 'SAMPLE.BMN'), picked);
    const choosing = page.waitForFileChooser();
    await new Promise((resolve) => setTimeout(resolve, 200));  // the chooser is watched for
    await page.keyboard.press('Enter');
    const chooser = await choosing;
    await chooser.accept([picked]);
    await waitFor(page, () => window.pageFiles.has('my pic (1).BMN'));

    // The accessibility tree is read over CDP: Chromium's alone.
    if (!inFirefox) {
      const tree = await page.accessibility.snapshot({ interestingOnly: true });
      const nodes = [];
      (function walk(node) {
        nodes.push(node);
        (node.children ?? []).forEach(walk);
      })(tree);
      const named = (role, name) => nodes.some((node) => node.role === role && node.name === name);
      assert.ok(named('button', 'Add files…'), 'the file chooser is a button');
      assert.ok(named('region', 'Console'), 'the console is a named region');
      assert.ok(named('log', 'What the program writes'), 'what is new in it is a log');
      assert.ok(named('button', 'Use my pic (1).BMN as the word'));
      assert.ok(named('button', 'Delete my pic (1).BMN'));
      assert.ok(nodes.some((node) => node.role === 'combobox' && node.description?.includes('KOLOBROD')),
        'the program list is described by its summary');
    }

    // The name with blanks, quoted as a shell quotes it, runs.
    await page.click('button[aria-label="Use my pic (1).BMN as the word"]');
    assert.equal(await page.$eval('#words', (input) => input.value), '"my pic (1).BMN"');
    await page.select('#program', 'GLYADELO');
    await page.click('#run');
    await waitFor(page, () => window.pageHost.screen.painted.length > 0);
    const canvas = await page.evaluate(() => {
      const node = document.querySelector('#screen');
      return { role: node.getAttribute('role'), name: node.getAttribute('aria-label') };
    });
    assert.deepEqual(canvas, { role: 'img', name: "The program's screen, 640 by 480" });
    await sendKey(page, 'Enter');
    await waitFor(page, () => /ended/.test(document.querySelector('#exit-state').textContent));
    assert.equal(await exitState(page), 'GLYADELO ended: exit code 0');

    // The word box splits as a shell does.
    const split = await page.evaluate(() => [
      splitWords(`a 'b c' "d \\"e\\"" f\\ g`), splitWords('  '), quoteWord("it's here"), quoteWord('say "hi"'), quoteWord('PLAIN.BMN'),
    ]);
    assert.deepEqual(split, [['a', 'b c', 'd "e"', 'f g'], [], `"it's here"`, `'say "hi"'`, 'PLAIN.BMN']);
    await page.$eval('#words', (input) => { input.value = '"open'; });
    await page.click('#run');
    assert.equal(await exitState(page), 'The word box: a quote (") is not closed.');
    assert.deepEqual(page.problems, []);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
    await page.browserContext().close();
  }
});

test('the screen in view with its key hint: 1366 x 657, a 390 px phone, a 1366 x 768 window at 125-200 % zoom, in whole device pixels', async () => {
  // A window's page area at a zoom: 1366 x 657 CSS pixels at 100 %.
  const zoomed = (zoom) => ({ width: Math.floor(1366 / zoom), height: Math.floor(657 / zoom), deviceScaleFactor: zoom });
  const sizes = [
    { width: 1366, height: 657, deviceScaleFactor: 1 },
    { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    ...[1.25, 1.5, 1.75, 2].map(zoomed),
  ];
  for (const viewport of sizes) {
    const page = await openPage('#GLYADELO%20SAMPLE.BMN', viewport);
    await waitFor(page, () => window.pageHost.screen.painted.length > 0 && window.pageHost.screen.settled &&
      !document.querySelector('#key-hint').hidden);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const seen = await page.evaluate(() => {
      const rect = (id) => document.querySelector(id).getBoundingClientRect();
      return {
        screen: rect('#screen').toJSON(), hint: rect('#key-hint').toJSON(), run: rect('#run').toJSON(), stop: rect('#stop').toJSON(),
        scrollWidth: document.documentElement.scrollWidth, keys: getComputedStyle(document.querySelector('#touch-keys')).display,
        pageWidth: document.documentElement.clientWidth,
      };
    });
    const label = `${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}`;
    assert.ok(seen.screen.top >= 0 && seen.screen.bottom <= viewport.height, `${label}: the whole screen in view`);
    assert.ok(seen.hint.height > 0 && seen.hint.bottom <= viewport.height, `${label}: the key hint in view`);
    if (viewport.deviceScaleFactor <= 1.25) {  // above that, the controls go above the view
      assert.ok(seen.run.top > -1 && seen.stop.bottom <= viewport.height, `${label}: Run and Stop in view`);
    }
    assert.ok(seen.scrollWidth <= viewport.width, `${label}: no sideways scrolling (${seen.scrollWidth} px)`);
    if (viewport.width < 640) {
      // The page's width: the window's, less a scroll bar where the browser shows one.
      assert.ok(Math.abs(seen.screen.width - (seen.pageWidth - 30)) < 1, `${label}: the screen as wide as the page`);
      assert.equal(seen.keys, 'flex', `${label}: on-screen keys`);
      continue;
    }
    // Every screen pixel a square of whole device pixels: the screenshot
    // of the screen is the program's screen, each pixel scale x scale.
    const ratio = viewport.deviceScaleFactor;
    const scale = Math.round((seen.screen.width * ratio) / 640);
    assert.ok(Math.abs(seen.screen.width * ratio - 640 * scale) < 0.01, `${label}: ${scale} device pixels a screen pixel`);
    // The window as it shows, the screen found at its device pixel.
    const shot = await page.screenshot({ encoding: 'binary', captureBeyondViewport: false });
    const corner = [Math.round(seen.screen.x * ratio), Math.round(seen.screen.y * ratio)];
    // Where 640 x 480 device pixels are no whole number of the browser's
    // 1/64-CSS-pixel layout steps (175 %), the canvas ends a sliver past
    // them, and its last row and column are blended with that sliver.
    const whole = (pixels) => Number.isInteger(Math.round(((pixels * scale * 64) / ratio) * 1e6) / 1e6);
    const edge = whole(640) && whole(480) ? 0 : 1;
    const differing = await page.evaluate(async (text, scale, [left, top], edge) => {
      const png = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([png], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const seenPixels = new Uint32Array(context.getImageData(0, 0, image.width, image.height).data.buffer);
      const screen = window.pageHost.screen;
      const want = new Uint32Array(screen.context.getImageData(0, 0, 640, 480).data.buffer);
      let off = 0;
      for (let y = 0; y < 480 * scale - edge && top + y < image.height; ++y) {
        for (let x = 0; x < 640 * scale - edge && left + x < image.width; ++x) {
          if (seenPixels[(top + y) * image.width + left + x] !== want[Math.floor(y / scale) * 640 + Math.floor(x / scale)]) ++off;
        }
      }
      return { off, covered: image.width >= left + 640 * scale && image.height >= top + 480 * scale };
    }, toPage(shot), scale, corner, edge);
    assert.deepEqual(differing, { off: 0, covered: true }, `${label}: pixels off`);
    await page.browserContext().close();
  }
});

// A stored ZIP archive's entries: name -> bytes.
function unzip(bytes) {
  const entries = {};
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; view.getUint32(at, true) === 0x04034b50;) {
    const size = view.getUint32(at + 18, true);
    const nameLength = view.getUint16(at + 26, true);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString('utf8');
    entries[name] = bytes.subarray(at + 30 + nameLength, at + 30 + nameLength + size);
    at += 30 + nameLength + size;
  }
  return entries;
}

test('files: a folder dropped is refused, the rest kept; files lent without a copy; kept across a reload', async () => {
  const page = await openPage();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-files-'));
  try {
    const downloads = await allowDownloads(page, path.join(work, 'downloads'));
    // A folder and a file dropped together, as the browser hands them over
    // (only Chromium's driver can drop a folder).
    fs.writeFileSync(path.join(work, 'NOTE.TXT'), 'kept');
    if (!inFirefox) {
      fs.mkdirSync(path.join(work, 'FOLDER'));
      fs.writeFileSync(path.join(work, 'FOLDER', 'INSIDE.BIN'), 'x');
      await dropFiles(page, [path.join(work, 'FOLDER'), path.join(work, 'NOTE.TXT')]);
      await waitFor(page, () => document.querySelector('#files-message').textContent !== '');
      assert.match(await page.$eval('#files-message', (node) => node.textContent), /A folder cannot be added \(FOLDER\)/);
    } else {
      await dropFiles(page, [path.join(work, 'NOTE.TXT')]);
      await waitFor(page, () => window.pageFiles.has('NOTE.TXT'));
    }
    assert.ok(await page.evaluate(() => window.pageFiles.has('NOTE.TXT')), 'the file dropped with it is kept');

    // The sample of each program one click away; RASTRON1's converted.
    for (const [program, sample] of [['PERELIVA', 'PICTURE.BMP'], ['RASTRON3', 'FIGA2.BMP'], ['ITDPATCH', 'SAVE0.ITD'],
      ['KB2PATCH', 'KB2.DAT'], ['DSGQUICK', 'doomsav0.dsg'], ['RASTRON1', 'SLON.BMP']]) {
      await page.select('#program', program);
      await page.click('#sample');
      assert.ok(await page.evaluate((name) => window.pageFiles.has(name), sample), `${program}'s sample ${sample}`);
    }
    assert.equal(await page.$eval('#words', (input) => input.value), 'SLON.BMP');
    // A big file is lent to the run as it is, not copied in.
    await page.evaluate(() => window.pageFiles.set('BIG.BIN',
      { bytes: new Uint8Array(64 << 20), written: false, downloaded: false, modified: 1, url: null }));
    await page.click('#run');
    await waitFor(page, () => window.currentRun()?.module);
    const lent = await page.evaluate(() => window.currentRun().module.FS.lookupPath('/dos/BIG.BIN').node.contents.buffer ===
      window.pageFiles.get('BIG.BIN').bytes.buffer);
    assert.ok(lent, 'the run reads the page\'s own bytes');
    await waitFor(page, () => /ended/.test(document.querySelector('#exit-state').textContent));
    assert.equal(await exitState(page), 'RASTRON1 ended: exit code 0');
    await page.evaluate(() => window.pageFiles.delete('BIG.BIN'));

    // Kept across a reload, with a warning first: SLON.BMX is not downloaded yet.
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.accept();
    });
    await page.reload();
    await page.waitForFunction(() => window.pageReady === true);
    assert.deepEqual(dialogs, ['beforeunload']);
    const listed = await page.$$eval('#files td.name', (cells) => cells.map((cell) => cell.textContent));
    for (const name of ['NOTE.TXT', 'SLON.BMP', 'SLON.BMX', 'SAVE0.ITD']) assert.ok(listed.includes(name), `${name} kept`);
    assert.ok(await page.$('a[aria-label="Download SLON.BMX"]'), 'the output still offered');

    // Delete, then everything in one archive, then the screen as a PNG.
    await page.click('button[aria-label="Delete NOTE.TXT"]');
    await page.click('#download-all');
    const archive = path.join(downloads, 'files.zip');
    for (let i = 0; i < 100 && !fs.existsSync(archive); ++i) await new Promise((r) => setTimeout(r, 50));
    const entries = unzip(fs.readFileSync(archive));
    assert.ok(!('NOTE.TXT' in entries), 'a deleted file is gone');
    const bmx = await bytesFrom(page, () => window.pageFiles.get('SLON.BMX').bytes);
    assert.ok(bmx.equals(entries['SLON.BMX']), 'SLON.BMX in the archive as written');
    assert.ok(fs.readFileSync(path.join(site, 'SAMPLE.BMN')).equals(entries['SAMPLE.BMN']));

    await page.goto(`${server.url}#GLYADELO%20SAMPLE.BMN`);  // downloaded: no warning now
    await page.waitForFunction(() => window.pageHost.screen.painted.length > 0 && window.pageHost.screen.settled);
    assert.deepEqual(dialogs, ['beforeunload']);
    await page.click('#save-screen');
    const png = path.join(downloads, 'GLYADELO.png');
    for (let i = 0; i < 100 && !fs.existsSync(png); ++i) await new Promise((r) => setTimeout(r, 50));
    const header = fs.readFileSync(png);
    assert.deepEqual([header.readUInt32BE(16), header.readUInt32BE(20)], [640, 480], 'a 640 x 480 PNG');
    assert.deepEqual(page.problems, []);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
    await page.browserContext().close();
  }
});

test('files whatever their names: a dot-named one kept across a run and a reload, the driver the page\'s own, storage failures said', async () => {
  const page = await openPage();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-names-'));
  try {
    const drop = (names) => dropFiles(page, names.map((name) => path.join(work, name)));
    fs.copyFileSync(path.join(site, 'SAMPLE.BMN'), path.join(work, '.hidden.BMN'));
    fs.writeFileSync(path.join(work, 'EGAVGA.BGI'), 'not a driver');
    await drop(['.hidden.BMN', 'EGAVGA.BGI']);
    await waitFor(page, () => document.querySelector('#files-message').textContent !== '');
    assert.match(await page.$eval('#files-message', (node) => node.textContent),
      /Not read: EGAVGA\.BGI \(the page's own driver, which stays as it is\)/);
    assert.ok(await page.evaluate(() => window.pageFiles.has('.hidden.BMN')));
    assert.equal(await page.$('button[aria-label="Delete EGAVGA.BGI"]'), null, 'the driver cannot be deleted');

    // A run of the viewer on the dot-named file: shown, and the file kept.
    await page.select('#program', 'GLYADELO');
    await page.$eval('#words', (input) => { input.value = '.hidden.BMN'; });
    await page.click('#run');
    await waitFor(page, () => !document.querySelector('#key-hint').hidden);
    await page.click('#screen');
    await waitFor(page, () => /ended/.test(document.querySelector('#exit-state').textContent));
    assert.equal(await exitState(page), 'GLYADELO ended: exit code 0');
    assert.ok(await page.evaluate(() => window.pageFiles.has('.hidden.BMN')), 'kept after the run');
    await page.reload();
    await page.waitForFunction(() => window.pageReady === true);
    const listed = await page.$$eval('#files td.name', (cells) => cells.map((cell) => cell.textContent));
    assert.ok(listed.includes('.hidden.BMN'), 'kept across a reload');

    // The browser's storage refusing a file: said, the file still listed.
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function put() {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    fs.writeFileSync(path.join(work, 'NOTE.TXT'), 'not kept');
    await drop(['NOTE.TXT']);
    await waitFor(page, () => /could not be kept/.test(document.querySelector('#files-message').textContent));
    assert.match(await page.$eval('#files-message', (node) => node.textContent),
      /NOTE\.TXT could not be kept for the next visit: the browser's storage for this page is full/);
    assert.ok(await page.evaluate(() => window.pageFiles.has('NOTE.TXT')));
    assert.deepEqual(page.problems, []);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
    await page.browserContext().close();
  }
});

test('the browser keeps its zoom keys; paste types into the line editor; a cleared console keeps its history', async () => {
  const page = await openPage('#DSGQUICK');
  await waitFor(page, () => window.pageHost.console.transcript.length > 0);
  const zoom = await page.evaluate(() => ['-', '=', '0'].map((key) =>
    window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, cancelable: true }))));
  assert.deepEqual(zoom, [true, true, true], 'Ctrl with - = 0 left to the browser');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '9\n');
    const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    // Firefox leaves a made event's clipboard empty: the data as a browser's own paste carries it.
    Object.defineProperty(paste, 'clipboardData', { value: data });
    document.querySelector('#console').dispatchEvent(paste);
  });
  await waitFor(page, () => /ended/.test(document.querySelector('#exit-state').textContent));
  assert.ok(await page.evaluate(() => window.pageHost.console.text().includes('9')), 'the pasted answer typed');

  await page.select('#program', 'DSGPATCH');
  await page.$eval('#words', (input) => { input.value = ''; });
  await page.click('#run');
  await waitFor(page, () => /ВНИМАНИЕ/.test(window.pageHost.console.transcript));
  await sendKey(page, '9');
  await sendKey(page, 'Enter');
  await waitFor(page, () => /ended/.test(document.querySelector('#exit-state').textContent));
  const shown = await page.$eval('#console', (node) => node.textContent);
  assert.match(shown, /ВНИМАНИЕ/, 'the text before the closing clear is still there');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('keys go where the visitor types: the word box while the cartoon plays, Stop reached by Shift+Tab from the screen', async () => {
  const page = await openPage();
  await page.click('#play-cartoon');
  await waitFor(page, () => window.pageHost.screen.painted.length > 3);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the run takes the keyboard at its screen');
  await page.click('#words');
  await page.keyboard.type('SAMPLE.BMN');
  assert.equal(await page.$eval('#words', (input) => input.value), 'SAMPLE.BMN');
  assert.deepEqual(await page.evaluate(() => [window.pageHost.running, window.pageHost.keys.length]), [true, 0],
    'the cartoon got none of them');

  await page.focus('#screen');
  let focused = 'screen';
  for (let i = 0; i < 6 && focused !== 'stop'; ++i) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    focused = await page.evaluate(() => document.activeElement.id);
  }
  assert.equal(focused, 'stop', 'Shift+Tab from the screen reaches Stop');
  await page.keyboard.press('Enter');
  await waitFor(page, () => /stopped/.test(document.querySelector('#exit-state').textContent));
  assert.equal(await exitState(page), 'KOLOBROD stopped');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('a phone-sized console shows every line whole, with touch keys to tap; its live region speaks only what is new', async () => {
  const page = await openPage('#PERELIVA', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await waitFor(page, () => /ended/.test(document.querySelector('#exit-state').textContent));
  const seen = await page.evaluate(() => {
    const console = document.querySelector('#console');
    const keys = [...document.querySelectorAll('#touch-keys button')].map((button) => button.getBoundingClientRect());
    return {
      text: console.textContent, overflow: console.scrollWidth - console.clientWidth,
      smallestKey: Math.min(...keys.map((key) => Math.min(key.width, key.height))),
    };
  });
  assert.match(seen.text, /НАПРИМЕР:\s+PERELIVA FIGA2\.BMP/, 'the usage is there');
  assert.ok(seen.overflow <= 1, `no line runs out of the console (${seen.overflow} px beyond it)`);
  assert.ok(seen.smallestKey >= 44, `touch keys of at least 44 px (${seen.smallestKey})`);

  // A typed digit is announced as itself, not with the console's every line.
  await page.select('#program', 'DSGPATCH');
  await page.click('#run');
  await waitFor(page, () => /ВНИМАНИЕ/.test(window.pageHost.console.transcript) &&
    /ВНИМАНИЕ/.test(document.querySelector('#console-news').textContent));
  const spoken = await page.evaluate(() => document.querySelector('#console-news').childElementCount);
  await page.tap('#touch-keys [data-key="9"]');
  await waitFor(page, (count) => document.querySelector('#console-news').childElementCount > count, spoken);
  const news = await page.evaluate((count) => ({
    fresh: [...document.querySelector('#console-news').children].slice(count).map((entry) => entry.textContent),
    live: document.querySelector('#console').getAttribute('aria-live'),
  }), spoken);
  assert.deepEqual(news, { fresh: ['9'], live: 'off' });
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('offline after one visit: the page and its programs come back with the server stopped', async () => {
  const own = await serveSite(site);
  const page = await openPageAt(browser, own.url, { width: 1366, height: 657 });
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    }
  });
  own.close();
  own.closeAllConnections();
  const refused = await fetch(own.url).then(() => false, () => true);
  assert.ok(refused, 'the server is gone');
  await page.goto(`${own.url}#GLYADELO%20SAMPLE.BMN`);
  await page.reload();
  await waitFor(page, () => window.pageReady === true);
  await waitFor(page, () => window.pageHost.screen.painted.length > 0 && !document.querySelector('#key-hint').hidden);
  assert.equal(await exitState(page), 'GLYADELO runs');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});
