// The browser and the page's server for the tests: the system's Chromium
// (nothing is downloaded), the built page served on 127.0.0.1.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves `folder` on 127.0.0.1 on a free port.
export function serveSite(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

// The system's Chromium: CHROMIUM, or chromium on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no Chromium found: install Debian\'s chromium or set CHROMIUM');
}

// The browser the tests drive: PAGE_BROWSER=firefox for the system's Firefox
// (firefox-esr, over WebDriver BiDi), else Chromium.
export const browserName = process.env.PAGE_BROWSER === 'firefox' ? 'firefox' : 'chrome';
export const inFirefox = browserName === 'firefox';

export function firefoxPath() {
  if (process.env.FIREFOX) return process.env.FIREFOX;
  for (const name of ['firefox-esr', 'firefox']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no Firefox found: install Debian\'s firefox-esr or set FIREFOX');
}

// A sound server of the browser's own (PulseAudio, a null sink, its socket
// in `folder`): Firefox runs a page's audio only with a device to play on,
// which a machine with no one at it lacks. Ends with the browser.
async function ownSoundServer(folder) {
  const socket = path.join(folder, 'native');
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--log-target=stderr', '--log-level=0', `-Lmodule-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    '-Lmodule-null-sink sink_name=page'], {
    env: { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder, XDG_CONFIG_HOME: folder }, stdio: 'ignore',
  });
  for (let i = 0; i < 100 && !fs.existsSync(socket); ++i) await new Promise((resolve) => setTimeout(resolve, 50));
  if (!fs.existsSync(socket)) {
    server.kill('SIGKILL');
    throw new Error('no PulseAudio for the browser: install pulseaudio');
  }
  await new Promise((resolve) => setTimeout(resolve, 300));  // the sink comes after the socket
  return { server, address: `unix:${socket}` };
}

// `windowed`: a real window on DISPLAY, as a person sees the page.
// `soundServer`: the PulseAudio server Firefox plays on (a measurement's),
// instead of one of its own. Chromium's `extraArgs` only.
export async function openBrowser(extraArgs = [], { windowed = false, soundServer = null } = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-browser-'));
  if (inFirefox) {
    const sound = soundServer ? { server: null, address: soundServer }
      : await ownSoundServer(fs.mkdtempSync(path.join(os.tmpdir(), 'page-sound-')));
    const downloads = path.join(userDataDir, 'downloads');
    fs.mkdirSync(downloads);
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: firefoxPath(), headless: !windowed, userDataDir,
      protocolTimeout: 60000,  // a Firefox that stops answering fails its test within a minute
      defaultViewport: windowed ? null : undefined,
      env: { ...process.env, PULSE_SERVER: sound.address },
      extraPrefsFirefox: {
        'media.autoplay.default': 1,  // sound starts on a gesture, as in a visitor's Firefox
        // Downloads go, unasked, to one folder (WebDriver BiDi has no say in them).
        'browser.download.folderList': 2, 'browser.download.dir': downloads,
        'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
      },
    });
    browser.downloads = downloads;
    browser.on('disconnected', () => sound.server?.kill('SIGKILL'));
    return browser;
  }
  const args = ['--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', ...extraArgs];
  if (!windowed) args.push('--disable-gpu');
  // Chromium will not start as root with its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: chromiumPath(), headless: !windowed, args,
    defaultViewport: windowed ? null : undefined,
    // A window as a person has it: no bar saying the browser is driven.
    ignoreDefaultArgs: windowed ? ['--enable-automation'] : [],
    userDataDir,
  });
}

// The page at `url` in a browser context of its own (its own storage),
// ready for a run. Its errors and refusals of its Content-Security-Policy
// are logged and kept in `page.problems`.
export async function openPage(browser, url, viewport) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.problems = [];
  const problem = (text) => {
    console.log(`page error: ${text}`);
    page.problems.push(text);
  };
  page.on('pageerror', (error) => problem(error.message));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`CSP refused ${event.blockedURI} (${event.violatedDirective})`);
    });
  });
  page.on('console', (message) => {
    if (message.type() === 'error') problem(message.text());
  });
  await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction(() => window.pageReady === true);
  return page;
}

// Where the page's downloads land: `folder` in Chromium (told over CDP),
// the browser's one folder in Firefox.
export async function allowDownloads(page, folder) {
  if (inFirefox) return page.browser().downloads;
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior',
    { behavior: 'allow', downloadPath: folder, browserContextId: page.browserContext().id });
  return folder;
}

// Bytes across the driver, as base64: WebDriver BiDi carries an array as an
// object for each of its numbers, a screen's 307,200 of them, in every
// process on the way. `bytesFrom` gives what `pageFunction` returns
// in the page (bytes or numbers under 256; null stays null) as a Buffer;
// `toPage` gives bytes as the text a page function turns back with
// `Uint8Array.from(atob(text), (c) => c.charCodeAt(0))`.
export async function bytesFrom(page, pageFunction, ...args) {
  const handle = await page.evaluateHandle(pageFunction, ...args);
  try {
    const encoded = await page.evaluate((bytes) => {
      if (bytes == null) return null;
      const view = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
      let text = '';
      for (let i = 0; i < view.length; i += 0x8000) text += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
      return btoa(text);
    }, handle);
    return encoded === null ? null : Buffer.from(encoded, 'base64');
  } finally {
    await handle.dispose();
  }
}
export const toPage = (bytes) => Buffer.from(bytes).toString('base64');

// Files dropped on the page at (300, 300), as the browser hands them over:
// in Chromium as a real drag (a folder too); in Firefox, which lets no
// driver drag files, as the drop event the page gets, its files made from
// the same bytes (no folders).
export async function dropFiles(page, paths) {
  if (inFirefox) {
    const files = paths.map((file) => [path.basename(file), toPage(fs.readFileSync(file)), fs.statSync(file).mtimeMs]);
    await page.evaluate((files) => {
      const data = new DataTransfer();
      for (const [name, text, modified] of files) {
        data.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], name, { lastModified: modified }));
      }
      for (const type of ['dragenter', 'dragover', 'drop']) {
        document.elementFromPoint(300, 300).dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true, clientX: 300, clientY: 300 }));
      }
    }, files);
    return;
  }
  const session = await page.createCDPSession();
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', { type, x: 300, y: 300, data });
  }
  await session.detach();
}

// One key as a keyboard sends it: a named key, Ctrl or Alt with a key, or a
// character (a Cyrillic one as a Russian layout sends it).
export async function sendKey(page, key) {
  const modified = key.match(/^(Ctrl|Alt)\+(.)$/);
  if (modified) {
    const modifier = modified[1] === 'Ctrl' ? 'Control' : 'Alt';
    await page.keyboard.down(modifier);
    await page.keyboard.press(modified[2].toLowerCase());
    await page.keyboard.up(modifier);
  } else if ([...key].length === 1 && key.codePointAt(0) > 0x7f && !inFirefox) {
    const session = await page.createCDPSession();
    for (const type of ['keyDown', 'keyUp']) {
      await session.send('Input.dispatchKeyEvent', { type, key, text: type === 'keyDown' ? key : undefined });
    }
    await session.detach();
  } else {
    await page.keyboard.press(key);
  }
}
