// The page's half of `av_sync page`: the built page in a real (not
// headless) Chromium, or Firefox with PAGE_BROWSER=firefox, on the display
// and sound server it is given, the cartoon started on a click once the
// measuring side says "go".
//   node bench/page_show.mjs SITE      (DISPLAY and PULSE_SERVER set)
// Prints "screen X Y" (where the program's screen will be, in the X
// screen's pixels), then after "go" on its input plays the show, and
// prints "expected SECONDS" for each tone change (when the page expected it
// heard, on the wall clock) and "cpu PERCENT" (the browser's processes,
// over the show) before it ends. Needs tests/browser's npm packages.
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { cpuSeconds } = await import(path.join(here, 'page_cpu.mjs'));
const { openBrowser, serveSite } = await import(path.join(here, '../tests/browser/page_driver.mjs'));

const site = path.resolve(process.argv[2]);
const server = await serveSite(site);
// Chromium as a kiosk filling the display; Firefox (PAGE_BROWSER=firefox)
// in a window of its own there, on the measurement's sound server.
const browser = await openBrowser(['--kiosk', '--window-position=0,0', '--window-size=1280,1024'],
  { windowed: true, soundServer: process.env.PULSE_SERVER });
const [page] = await browser.pages();
await page.goto(server.url);
await page.waitForFunction(() => window.pageReady === true);
// Where the screen goes once shown: measured with it shown for a moment.
const corner = await page.evaluate(() => {
  const canvas = document.querySelector('#screen');
  canvas.hidden = false;
  fitScreen();
  const rect = canvas.getBoundingClientRect();
  canvas.hidden = true;
  // Firefox tells where its content begins below its toolbars; Chromium's
  // kiosk has none.
  const [x, y] = window.mozInnerScreenX === undefined ? [window.screenX, window.screenY]
    : [window.mozInnerScreenX, window.mozInnerScreenY];
  return { x: Math.round(rect.left + x), y: Math.round(rect.top + y) };
});
console.log(`screen ${corner.x} ${corner.y}`);
const input = readline.createInterface({ input: process.stdin });
for await (const line of input) if (line.trim() === 'go') break;
const pid = browser.process().pid;
const before = cpuSeconds(pid);
const started = Date.now();
await page.click('#play-cartoon');
await page.waitForFunction(() => !document.querySelector('#key-hint').hidden, { timeout: 60000, polling: 500 });
// When the page expected each tone change heard, on the wall clock in
// seconds, for av_sync to tell the sound's error from the pictures'.
const expected = await page.evaluate(() => window.pageHost.tones.map((tone) =>
  tone.heardAt === undefined ? null : (performance.timeOrigin + tone.heardAt) / 1000));
for (const at of expected) console.log(`expected ${at === null ? '-' : at.toFixed(6)}`);
console.log(`cpu ${((100 * (cpuSeconds(pid) - before)) / ((Date.now() - started) / 1000)).toFixed(2)}`);
await new Promise((resolve) => setTimeout(resolve, 1000));
await browser.close();
server.close();
