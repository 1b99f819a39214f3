// The page's figures, from outside it: time from opening the page to the
// cartoon's first picture, and the CPU the page's processes use while the
// viewer waits for a key (idle, as the window is).
//   node bench/page_figures.mjs [SITE]     (default build-web/site)
// Needs tests/browser's npm packages (npm ci there).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { openBrowser, serveSite } = await import(path.join(here, '../tests/browser/page_driver.mjs'));
const { cpuSeconds } = await import('./page_cpu.mjs');
const site = path.resolve(process.argv[2] ?? path.join(here, '../build-web/site'));

const server = await serveSite(site);
const browser = await openBrowser();
const page = await browser.newPage();
await page.goto(server.url);
await page.waitForFunction(() => window.pageReady === true);
const firstText = await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd);
console.log(`page opened to its document ready: ${firstText.toFixed(0)} ms`);
// The cartoon from its click: to the first picture, and the CPU while it plays.
const clicked = await page.evaluate(() => performance.now());
await page.click('#play-cartoon');
await page.waitForFunction(() => window.pageHost.screen.painted.length > 0, { polling: 5 });
const firstPicture = await page.evaluate(() => window.pageHost.screen.painted[0].at);
console.log(`Play clicked to the cartoon's first picture: ${(firstPicture - clicked).toFixed(0)} ms`);
{
  await new Promise((resolve) => setTimeout(resolve, 2000));  // 4 s after the click
  const before = cpuSeconds(browser.process().pid);
  await new Promise((resolve) => setTimeout(resolve, 20000));
  console.log(`the browser's processes while the show plays (20 s): ${(5 * (cpuSeconds(browser.process().pid) - before)).toFixed(2)} % of one core`);
}
// A run with a 400 MB file listed: from Run to the program's first text,
// and the longest the page's main thread was held meanwhile.
const run = await page.evaluate(async () => {
  window.pageFiles.set('BIG.BIN', { bytes: new Uint8Array(400 << 20).fill(7), written: false, downloaded: false, modified: 1, url: null });
  let longest = 0;
  let started = performance.now();
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.startTime >= started) longest = Math.max(longest, entry.duration);
    }
  });
  observer.observe({ type: 'longtask' });
  document.querySelector('#program').value = 'DSGQUICK';
  document.querySelector('#words').value = '';
  started = performance.now();
  document.querySelector('#run').click();
  while (!/ВНИМАНИЕ/.test(window.pageHost.console.transcript)) await new Promise((resolve) => setTimeout(resolve, 1));
  const toText = performance.now() - started;
  window.pageHost.typeKeys([-57, 13]);
  while (!/ended/.test(document.querySelector('#exit-state').textContent)) await new Promise((resolve) => setTimeout(resolve, 5));
  const whole = performance.now() - started;
  await new Promise((resolve) => setTimeout(resolve, 100));
  observer.disconnect();
  return { toText, whole, longest };
});
console.log(`a run with a 400 MB file listed: ${run.toText.toFixed(0)} ms from Run to its first text, ` +
            `${run.whole.toFixed(0)} ms to its end; the longest task on the page's thread ${run.longest.toFixed(0)} ms`);
await page.close();

const viewer = await browser.newPage();
await viewer.goto(server.url);
await viewer.waitForFunction(() => window.pageReady === true);
const pid = browser.process().pid;
const seconds = 10;
async function busy() {
  const before = cpuSeconds(pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  return (100 * (cpuSeconds(pid) - before)) / seconds;
}
const ready = await viewer.evaluate(() => performance.now());
console.log(`page opened to its programs ready: ${ready.toFixed(0)} ms or less`);
await new Promise((resolve) => setTimeout(resolve, 1000));
const baseline = await busy();
await viewer.evaluate(() => { window.runProgram('GLYADELO', ['SAMPLE.BMN']); });
await new Promise((resolve) => setTimeout(resolve, 2000));
const waiting = await busy();
console.log(`the browser's processes, ${seconds} s each: the page with nothing running ${baseline.toFixed(2)} %, ` +
            `the viewer waiting for a key ${waiting.toFixed(2)} % of one core`);
await browser.close();
server.close();
