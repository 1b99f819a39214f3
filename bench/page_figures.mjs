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
const site = path.resolve(process.argv[2] ?? path.join(here, '../build-web/site'));

// CPU seconds used so far by `pid` and all its descendants.
function cpuSeconds(pid) {
  let total = 0;
  const ticks = 100;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    let ancestor = Number(entry);
    let parent = Number(fields[1]);
    while (ancestor !== pid && parent > 1) {
      ancestor = parent;
      try {
        const up = fs.readFileSync(`/proc/${parent}/stat`, 'utf8');
        parent = Number(up.slice(up.lastIndexOf(')') + 2).split(' ')[1]);
      } catch {
        break;
      }
    }
    if (ancestor === pid) total += (Number(fields[11]) + Number(fields[12])) / ticks;
  }
  return total;
}

const server = await serveSite(site);
const browser = await openBrowser();
const page = await browser.newPage();
const opened = Date.now();
await page.goto(server.url);
await page.waitForFunction(() => window.pageHost?.screen.painted.length > 0, { polling: 5 });
const firstPicture = await page.evaluate(() => window.pageHost.screen.painted[0].at);
const firstText = await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd);
console.log(`page opened to its first picture: ${firstPicture.toFixed(0)} ms (page's clock), ${Date.now() - opened} ms (outside)`);
console.log(`page opened to its document ready: ${firstText.toFixed(0)} ms`);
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
