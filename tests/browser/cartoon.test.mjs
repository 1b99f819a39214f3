// The cartoon the page opens with: its whole show under Chromium's virtual
// time against the native run, the sound waiting for the visitor's first
// key, and one real-time run heard through an analyser on the page's audio.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { bytesFrom, inFirefox, openBrowser, serveSite } from './page_driver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.WEB_SITE ?? path.join(root, 'build-web/site');
const nativeBuild = process.env.NATIVE_BUILD ?? path.join(root, 'build');

// KOLOBROD natively on the scripted host, a key at `keyMs` ending it.
function nativeCartoon(keyMs) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'cartoon-'));
  const folder = path.join(work, 'run');
  fs.mkdirSync(folder);
  fs.copyFileSync(path.join(site, 'EGAVGA.BGI'), path.join(folder, 'EGAVGA.BGI'));
  fs.writeFileSync(path.join(work, 'keys'), `${keyMs}\tbytes\t0d\n`);
  execFileSync(path.join(nativeBuild, 'tools/expect_case'), [folder, path.join(work, 'keys'), 'KOLOBROD']);
  const result = {
    exit: Number(fs.readFileSync(`${folder}.exit`, 'utf8')),
    console: fs.readFileSync(`${folder}.console`, 'utf8'),
    tones: fs.readFileSync(`${folder}.tones`, 'utf8').trim().split('\n').map((line) => line.split(' ').map(Number)),
    screen: fs.readFileSync(`${folder}.screen`),
  };
  fs.rmSync(work, { recursive: true, force: true });
  return result;
}

let browser;
let server;
let native;
let show;  // the tones of the show, before the key that ends it
before(async () => {
  native = nativeCartoon(40000);
  show = native.tones.filter(([ms]) => ms < 37000);
  server = await serveSite(site);
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

test('the whole show under virtual time: the native tones and last screen',
  { skip: inFirefox && 'virtual time is Chromium\'s (CDP)' }, async () => {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await page.goto(`${server.url}?plain-timers`);
  await page.waitForFunction(() => window.pageReady === true);
  // Virtual time runs only while the page has nothing else to wait for; a
  // message loop would hold it, so the page keeps to plain timers. The
  // show is started as the page starts it, with no gesture.
  await session.send('Emulation.setVirtualTimePolicy', { policy: 'pause' });
  await session.send('Runtime.evaluate', { expression: "runProgram('KOLOBROD', [])", userGesture: false });
  const expired = new Promise((resolve) => session.once('Emulation.virtualTimeBudgetExpired', resolve));
  const wall = Date.now();
  await session.send('Emulation.setVirtualTimePolicy', { policy: 'advance', budget: 39000 });
  await expired;
  const wallSeconds = (Date.now() - wall) / 1000;
  const seen = await page.evaluate(() => ({
    running: window.pageHost.running,
    title: document.title,
    sound: document.querySelector('#sound-state').textContent,
    state: window.pageHost.sound.context.state,
    console: window.pageHost.console.transcript,
    tones: window.pageHost.tones,
    hint: document.querySelector('#key-hint').hidden ? '' : document.querySelector('#key-hint').textContent,
  }));
  console.log(`# 39 s of the show in ${wallSeconds.toFixed(2)} s of wall time`);
  assert.ok(seen.running, 'the cartoon waits for a key after its show');
  assert.equal(seen.hint, 'Press a key or click the screen to end KOLOBROD.');
  assert.equal(seen.title, 'KOLOBROD');
  assert.equal(seen.console, native.console);
  assert.equal(seen.tones.length, show.length, 'as many tone changes as natively');
  seen.tones.forEach((tone, i) => assert.ok(Math.abs(tone.hz - show[i][1]) < 1e-3, `tone ${i}: ${tone.hz} Hz, natively ${show[i][1]}`));
  const first = seen.tones[0].ms - native.tones[0][0];
  seen.tones.forEach((tone, i) => {
    // Every tone keeps its distance from the first, within a millisecond:
    // a tone is placed at the program's own clock, not when the late timer
    // that woke it fired.
    assert.ok(Math.abs(tone.ms - native.tones[i][0] - first) <= 1,
      `tone ${i} at ${tone.ms.toFixed(1)} ms, natively ${native.tones[i][0]} ms; all: ${seen.tones.map((t) => t.ms.toFixed(1))}`);
  });
  const screen = await bytesFrom(page, () => window.pageHost.screen.colourNumbers());
  assert.ok(screen.equals(native.screen), 'the last screen is the native one, pixel for pixel');
  // No gesture came: the page says so and plays nothing.
  assert.equal(seen.state, 'suspended');
  assert.match(seen.sound, /Click or press a key to turn the sound on/);

  // A key ends it, as natively.
  await session.send('Emulation.setVirtualTimePolicy', { policy: 'advance' });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /ended/.test(document.querySelector('#exit-state').textContent));
  assert.equal(await page.$eval('#exit-state', (node) => node.textContent),
    `KOLOBROD ended: exit code ${native.exit}`);
  await page.close();
});

test('sound waits for the first gesture, and a key starts it', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.pageReady === true);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await page.evaluate(() => window.pageHost.sound.context.state), 'suspended');
  assert.match(await page.$eval('#sound-state', (node) => node.textContent), /Click or press a key/);
  await page.keyboard.press('a');
  await page.waitForFunction(() => window.pageHost.sound.context.state === 'running');
  await page.waitForFunction(() => document.querySelector('#sound-state').textContent === 'Sound on.');
  await page.close();
});

// A browser may take a second or two to open its sound output after the
// click that turns the sound on (Firefox on PulseAudio does): the cartoon
// that click started must not lose its opening beep meanwhile.
test('the cartoon started by the click that turns the sound on keeps its first tone', async () => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const resume = AudioContext.prototype.resume;
    AudioContext.prototype.resume = function slowly() {
      return new Promise((resolve) => setTimeout(resolve, 2000)).then(() => resume.call(this));
    };
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.pageReady === true);
  assert.equal(await page.evaluate(() => window.pageHost.sound.context.state), 'suspended');
  await page.click('#play-cartoon');
  await page.waitForFunction(() => window.pageHost.tones.length > 1, { timeout: 20000, polling: 100 });
  const first = await page.evaluate(() => window.pageHost.tones[0]);
  assert.ok(first.hz > 0, 'the opening beep is the first tone');
  assert.notEqual(first.heardAt, undefined, 'the opening beep went to the speaker');
  await page.close();
});

// Firefox's output latency (and its output timestamp, made from it), read
// while sound plays, now and then never returns, and the page stops with it
// (one cartoon start in about twenty): the page must not ask for either.
test('in Firefox the cartoon plays without asking for the audio output latency', { skip: !inFirefox && 'Chromium tells its latency safely' }, async () => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.latencyAsked = 0;
    const context = AudioContext.prototype;
    Object.defineProperty(context, 'outputLatency', { configurable: true, get() { ++window.latencyAsked; return 0; } });
    context.getOutputTimestamp = () => {
      ++window.latencyAsked;
      return { contextTime: 0, performanceTime: 0 };
    };
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.pageReady === true);
  await page.click('#play-cartoon');
  await page.waitForFunction(() => window.pageHost.screen.painted.length > 3 && window.pageHost.tones.length > 2,
    { timeout: 20000, polling: 100 });
  assert.equal(await page.evaluate(() => window.latencyAsked), 0, 'the output latency and timestamp left alone');
  await page.close();
});

// The analyser on the page's audio graph, read every few milliseconds: when
// each tone starts, on the page's clock, as it is heard, and its pitch.
function listen() {
  const host = window.pageHost;
  const { context, analyser } = host.sound;
  analyser.fftSize = 2048;  // more than the audio clock moves at a step (17 to 20 ms in Firefox)
  const samples = new Float32Array(analyser.fftSize);
  const onsets = [];
  let sounding = false;
  let last = 0;
  window.heard = onsets;
  window.listening = setInterval(() => {
    analyser.getFloatTimeDomainData(samples);
    const now = context.currentTime;
    if (now === last) return;
    last = now;
    // The newest sample that sounds, and the first of its run.
    let loud = -1;
    for (let i = samples.length - 1; i >= 0; --i) {
      if (Math.abs(samples[i]) > 0.05) {
        loud = i;
        break;
      }
    }
    if (loud < 0) {
      sounding = false;
      return;
    }
    if (sounding) return;
    sounding = true;
    let start = loud;
    while (start > 0 && samples.slice(Math.max(0, start - 220), start).some((value) => Math.abs(value) > 0.05)) {
      start = Math.max(0, start - 220);
      while (start > 0 && Math.abs(samples[start - 1]) > 0.05) --start;
    }
    const onsetTime = now - (samples.length - start) / context.sampleRate;
    const stamp = context.getOutputTimestamp();
    const heardAt = stamp.performanceTime + (onsetTime - stamp.contextTime) * 1000;
    onsets.push({ heardAt });
  }, 3);
}

// Not in Firefox: it renders sound in steps of about 20 ms, so the
// analyser read here cannot place a tone within the bounds below (the
// heard show measures 10 to 18 ms long). `av_sync page` measures it from
// outside (docs/web.md).
test('one real-time show: its length, its tones heard, and the pictures with them',
  { timeout: 90000, skip: inFirefox && 'Firefox renders its sound in 20 ms steps, coarser than these bounds' }, async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.pageReady === true);
  await page.click('#console');  // the visitor's first click turns the sound on
  await page.waitForFunction(() => window.pageHost.sound.playing);
  await page.evaluate(listen);
  await page.select('#program', 'KOLOBROD');
  await page.click('#run');
  await page.waitForFunction((count) => window.pageHost.tones.length >= count && window.pageHost.screen.settled,
    { timeout: 60000, polling: 200 }, show.length);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const seen = await page.evaluate(() => {
    clearInterval(window.listening);
    const host = window.pageHost;
    return { heard: window.heard, tones: host.tones, startMs: host.startMs, painted: host.screen.painted };
  });
  // The program's tones against the native ones: the show keeps its length.
  const programDrift = (seen.tones.at(-1).ms - seen.tones[0].ms) - (show.at(-1)[0] - show[0][0]);
  // What was heard: one onset per tone that starts from silence.
  const startIndices = show.map((_, i) => i)
    .filter((i) => show[i][1] > 0 && (i === 0 || show[i - 1][1] === 0));
  assert.equal(seen.heard.length, startIndices.length, 'one onset heard per tone started from silence');
  const heardSpan = seen.heard.at(-1).heardAt - seen.heard[0].heardAt;
  const nativeSpan = show[startIndices.at(-1)][0] - show[startIndices[0]][0];
  const heardDrift = heardSpan - nativeSpan;
  // The picture nearest each tone on the program's clock is painted as far
  // from the tone's sound as the program drew it from the tone.
  const sync = startIndices.map((j, i) => {
    const toneMs = seen.tones[j].ms + seen.startMs;
    let frame = null;
    for (const paint of seen.painted) {
      if (!frame || Math.abs(paint.ms - toneMs) < Math.abs(frame.ms - toneMs)) frame = paint;
    }
    // A frame drawn a little after the tone is due that much after it; a
    // frame is on the display when the page expects it there.
    return frame.shownAt - seen.heard[i].heardAt - (frame.ms - toneMs);
  });
  console.log(`# tone lateness: ${seen.tones.map((tone, i) => (tone.ms - seen.tones[0].ms - show[i][0] + show[0][0]).toFixed(1)).join(' ')}`);
  console.log(`# show: program drift ${programDrift.toFixed(1)} ms, heard drift ${heardDrift.toFixed(1)} ms over ${(heardSpan / 1000).toFixed(2)} s`);
  console.log(`# picture minus sound at each onset: ${sync.map((value) => value.toFixed(1)).join(', ')} ms`);
  // The program keeps its own clock; what the analyser hears is read every
  // few milliseconds.
  assert.ok(Math.abs(programDrift) < 5, `the program's tones drift ${programDrift} ms`);
  assert.ok(Math.abs(heardDrift) < 15, `the heard tones drift ${heardDrift} ms`);
  for (const value of sync) assert.ok(Math.abs(value) < 25, `a picture ${value} ms from its sound`);
  await page.close();
});
