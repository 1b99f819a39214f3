// The page's speaker against the desktop's synthesiser, under Node: the
// worklet's square wave (web/speaker.js) renders the same samples as the
// desktop's SquareWave for the same tone changes, and the page's time line
// (web/tone_time_line.js) places changes and marks where the desktop's
// TimeLine does. The desktop's side is build/tools/synth_reference.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const nativeBuild = process.env.NATIVE_BUILD ?? path.join(root, 'build');
const reference = path.join(nativeBuild, 'tools/synth_reference');
const RATE = 48000;

// The worklet in a scope of its own, as the audio thread runs it: blocks of
// 128 frames, `currentFrame` at each block's start.
function renderInWorklet(changes, frames) {
  const scope = {
    sampleRate: RATE,
    currentFrame: 0,
    AudioWorkletProcessor: class {
      constructor() {
        this.port = { onmessage: null };
      }
    },
    registerProcessor(name, processor) {
      scope.Processor = processor;
    },
  };
  vm.createContext(scope);
  vm.runInContext(fs.readFileSync(path.join(root, 'web/speaker.js'), 'utf8'), scope);
  const speaker = new scope.Processor();
  for (const change of changes) speaker.port.onmessage({ data: change });
  const samples = new Float32Array(frames);
  for (let at = 0; at < frames; at += 128) {
    scope.currentFrame = at;
    const block = new Float32Array(Math.min(128, frames - at));
    speaker.process([], [[block]]);
    samples.set(block, at);
  }
  return samples;
}

function renderNatively(changes, frames) {
  const lines = changes.map(({ frame, hz }) => `${frame} ${hz}\n`).join('');
  const bytes = execFileSync(reference, ['wave', String(RATE), String(frames)], { input: lines });
  return new Float32Array(bytes.buffer, bytes.byteOffset, frames);
}

// The speaker's frequencies as the programs set them: 1193181 / divisor.
const dos = (hz) => 1193181 / Math.floor(1193181 / hz);

test('the worklet renders the desktop square wave sample for sample', () => {
  const cases = {
    'one tone, on and off mid-block': [{ frame: 1000, hz: dos(1000) }, { frame: 5891, hz: 0 }],
    'a tone straight into another (the phase goes on)': [
      { frame: 0, hz: dos(440) }, { frame: 3840, hz: dos(880) }, { frame: 7680, hz: 0 }],
    'a click of a few frames, then a low tone': [
      { frame: 130, hz: dos(400) }, { frame: 274, hz: 0 }, { frame: 300, hz: dos(19) },
      { frame: 9000, hz: 0 }],
    'ultrasound stays silent, the tone after it sounds': [
      { frame: 10, hz: 30000 }, { frame: 2000, hz: dos(2000) }, { frame: 6000, hz: 0 }],
    'the cartoon\'s opening beep and a high one': [
      { frame: 64, hz: dos(100) }, { frame: 4864, hz: 0 }, { frame: 5000, hz: dos(15000) },
      { frame: 5960, hz: 0 }],
  };
  for (const [name, changes] of Object.entries(cases)) {
    const frames = changes[changes.length - 1].frame + 1000;
    const page = renderInWorklet(changes, frames);
    const desktop = renderNatively(changes, frames);
    let differing = -1;
    for (let i = 0; i < frames && differing < 0; ++i) if (page[i] !== desktop[i]) differing = i;
    assert.equal(differing, -1,
                 `${name}: frame ${differing}: page ${page[differing]}, desktop ${desktop[differing]}`);
    assert.ok(page.some((sample) => sample !== 0) || name.startsWith('ultrasound'), name);
  }
});

test('the page places tone changes and marks as the desktop does', () => {
  const { ToneTimeLine } = (() => {
    const scope = { module: { exports: {} } };
    vm.createContext(scope);
    vm.runInContext(fs.readFileSync(path.join(root, 'web/tone_time_line.js'), 'utf8'), scope);
    return scope.module.exports;
  })();
  const margin = 960;
  // [kind, the program's µs, clock, rendered up to, lead, hz]: a tone
  // sequence, a mark, a stall that leaves the line behind (it moves, and so
  // do the marks), a lead that grows, a long silence (placed afresh), and
  // tones close together after it.
  const events = [
    ['take', 1000000, 48000, 48960, 480, dos(1000)],
    ['mark', 1100000, 52800, 53760, 480],
    ['take', 1300000, 62400, 63360, 480, 0],
    ['take', 1340000, 64320, 65280, 480, dos(997)],
    ['mark', 1340000, 64320, 65280, 480],
    ['take', 1360000, 99000, 99960, 480, 0],
    ['mark', 1360000, 99000, 99960, 480],
    ['take', 1380000, 100000, 100960, 1440, dos(440)],
    ['take', 1420000, 101920, 102880, 1440, 0],
    ['take', 3500000, 201000, 201960, 1440, dos(1000)],
    ['mark', 3500000, 201000, 201960, 1440],
    ['take', 3503000, 201144, 202104, 1440, 0],
    ['take', 3503001, 201144, 202104, 1440, dos(880)],
    ['take', 3600000, 205800, 206760, 1440, 0],
  ];
  const lines = events.map((event) => `${event.join(' ')}\n`).join('');
  const desktop = execFileSync(reference, ['place', String(RATE), String(margin)], { input: lines })
    .toString().trim().split('\n').map(Number);
  const line = new ToneTimeLine(RATE, margin);
  const page = events.map(([kind, micros, clock, position, lead, hz]) => {
    const placement = line.place(micros, clock, position, lead);
    if (kind === 'take') {
      line.take(placement, hz);
      return placement.sample;
    }
    return placement.sample - line.moved;
  });
  assert.deepEqual(page, desktop);
  assert.ok(line.moved > 0, 'the stall moved the line');
});

// The page's speaker on a made-up audio context as Firefox shows it: its
// time moves in blocks of 20 ms rendered 30 ms ahead, and the page sees it
// `stale(ms)` late. A tone of a second is placed from 0.5 s on the page's
// clock; the program's distance between its start and end is kept unless
// the audio thread really did run past where the end was to go.
function placeTone(stale) {
  const scope = { GECKO: true, nowMs: 0, sent: [], ticks: [] };
  scope.performance = { now: () => scope.nowMs };
  scope.setInterval = (tick) => scope.ticks.push(tick);
  scope.clearInterval = () => {};
  scope.rendered = (ms) => Math.floor((ms / 1000 + 0.03) / 0.02) * 0.02;
  scope.stale = stale;
  vm.createContext(scope);
  vm.runInContext(`
    class AudioContext {
      constructor() {
        Object.assign(this, { sampleRate: 48000, state: 'running', baseLatency: 0, destination: {} });
        this.audioWorklet = { addModule: async () => {} };
      }
      get currentTime() { return rendered(nowMs - stale(nowMs)); }
      createAnalyser() { return { connect() {} }; }
      createGain() { return { connect() {}, gain: { value: 1 } }; }
    }
    class AudioWorkletNode {
      constructor() { this.port = { postMessage: (message) => sent.push(message) }; }
      connect() {}
    }
    ${fs.readFileSync(path.join(root, 'web/tone_time_line.js'), 'utf8')}
    ${fs.readFileSync(path.join(root, 'web/page_speaker.js'), 'utf8')}
    this.speaker = new PageSpeaker();`, scope);
  return (async () => {
    await scope.speaker.prepare();
    scope.speaker.follow(true);
    for (let ms = 0; ms <= 1500; ++ms) {
      scope.nowMs = ms;
      if (ms % 7 === 0) scope.ticks.forEach((tick) => tick());
      if (ms === 500) scope.speaker.change(500, dos(440));
      if (ms === 1500) scope.speaker.change(1500, 0);
    }
    return scope.sent[1].frame - scope.sent[0].frame;
  })();
}

test('Firefox\'s render clock, seen fresher as it goes, moves no tone; a stall does', async () => {
  // Seen 3 ms late until a second in, then at once: a tone keeps its length.
  assert.equal(await placeTone((ms) => (ms < 1000 ? 3 : 0)), RATE);
  // The thread ran 40 ms past (it stalled, then caught up): the end moves.
  assert.ok(await placeTone((ms) => (ms < 1000 ? 0 : -40)) > RATE, 'the line moved');
});
