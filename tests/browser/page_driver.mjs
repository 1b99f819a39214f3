// The browser and the page's server for the tests: the system's Chromium
// (nothing is downloaded), the built page served on 127.0.0.1.
import { execFileSync } from 'node:child_process';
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

// `windowed`: a real window on DISPLAY, as a person sees the page.
export async function openBrowser(extraArgs = [], { windowed = false } = {}) {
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
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'page-browser-')),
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

// One key as a keyboard sends it: a named key, Ctrl or Alt with a key, or a
// character (a Cyrillic one as a Russian layout sends it).
export async function sendKey(page, key) {
  const modified = key.match(/^(Ctrl|Alt)\+(.)$/);
  if (modified) {
    const modifier = modified[1] === 'Ctrl' ? 'Control' : 'Alt';
    await page.keyboard.down(modifier);
    await page.keyboard.press(modified[2].toLowerCase());
    await page.keyboard.up(modifier);
  } else if ([...key].length === 1 && key.codePointAt(0) > 0x7f) {
    const session = await page.createCDPSession();
    for (const type of ['keyDown', 'keyUp']) {
      await session.send('Input.dispatchKeyEvent', { type, key, text: type === 'keyDown' ? key : undefined });
    }
    await session.detach();
  } else {
    await page.keyboard.press(key);
  }
}
