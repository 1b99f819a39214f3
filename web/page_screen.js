// The page's screen: the programs' graphics screen in a canvas.
'use strict';

// The size of the programs' one graphics screen.
const SCREEN_WIDTH = 640;
const SCREEN_HEIGHT = 480;
// From a frame's start to its pixels on the display, beyond one frame:
// measured from outside (bench/av_sync page). Firefox shows its frames
// later than Chromium does.
const GECKO = 'mozInnerScreenX' in window;
const PRESENT_MS = GECKO ? 4.3 : -9;
// How long past its sound a screen waits for a frame before a timer paints it.
const LATE_MS = 50;

// The program's 640 x 480 screen in a canvas, scaled by whole numbers.
class PageScreen {
  constructor(canvas, onTitle) {
    this.canvas = canvas;
    this.onTitle = onTitle;
    this.context = canvas.getContext('2d', { alpha: false });
    this.image = this.context.createImageData(SCREEN_WIDTH, SCREEN_HEIGHT);
    this.palette = new Uint32Array(16);
    this.waiting = [];  // screens kept until their sound is heard
    this.painted = [];  // when each was painted: the program's time, the page's
    this.timer = 0;
    this.frameRequested = false;
    this.lastFrameStart = 0;
    this.frameMs = 1000 / 60;
    this.onDisplayIn = 0;
    this.plainTimers = false;
  }

  open(title, rgb) {
    const bytes = new Uint8Array(4);
    const word = new Uint32Array(bytes.buffer);
    for (let i = 0; i < 16; ++i) {
      bytes.set([rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255]);
      this.palette[i] = word[0];
    }
    this.onTitle(title);
    this.canvas.hidden = false;
  }

  // Keeps rows top..bottom of `screen` to be painted when `due()` (the
  // milliseconds until its sound is heard) says so.
  // The rest waits until the program is back in its wait, so that it
  // costs the program's time nothing: `makeDue` then makes `due`.
  show(screen, top, bottom, ms, makeDue) {
    this.waiting.push({ rows: screen.slice(top * SCREEN_WIDTH, (bottom + 1) * SCREEN_WIDTH), top, bottom, ms, makeDue });
    if (this.settling) return;
    this.settling = true;
    queueMicrotask(() => {
      this.settling = false;
      for (const entry of this.waiting) {
        if (!entry.due) entry.due = entry.makeDue();
      }
      this.schedule();
    });
  }

  // A screen goes into the frame that reaches the display nearest to the
  // moment its sound is heard: a frame begun at `frameStart` is on the
  // display about one frame later, and the next one a frame after that.
  // Where frames do not come (a hidden page, virtual time) a timer paints.
  schedule() {
    if (!this.waiting.length || !this.waiting[0].due) return;
    clearTimeout(this.timer);
    const wait = this.waiting[0].due();
    if (this.plainTimers) {
      this.timer = setTimeout(() => {
        this.paintDue(1);
        this.schedule();
      }, Math.max(1, wait - 1));
      return;
    }
    // Frames are asked for only from shortly before a screen is due, a few
    // frames ahead: Firefox's first frame after none were asked for comes
    // off its beat, and reaches the display at another distance. A long
    // wait is taken in halves, as the host's waits are (a timer may fire
    // late by a share of its delay).
    if (wait > 5 * this.frameMs) {
      const early = wait - 4 * this.frameMs;
      this.timer = setTimeout(() => this.schedule(), early > 40 ? early / 2 : early);
      return;
    }
    if (!this.frameRequested) {
      this.frameRequested = true;
      requestAnimationFrame((frameStart) => {
        this.frameRequested = false;
        const interval = frameStart - this.lastFrameStart;
        if (interval > 4 && interval < 1.5 * this.frameMs) this.frameMs += (interval - this.frameMs) / 8;
        this.lastFrameStart = frameStart;
        this.onDisplayIn = frameStart + this.frameMs + PRESENT_MS - performance.now();
        this.paintDue(this.onDisplayIn + this.frameMs / 2);
        this.schedule();
      });
    }
    this.timer = setTimeout(() => {
      this.onDisplayIn = this.frameMs;
      this.paintDue(5 - LATE_MS);
      this.schedule();
    }, Math.max(1, wait + LATE_MS - 1));
  }

  // Paints every waiting screen whose sound is heard within `withinMs`.
  paintDue(withinMs) {
    let top = SCREEN_HEIGHT;
    let bottom = -1;
    const pixels = new Uint32Array(this.image.data.buffer);
    while (this.waiting.length && this.waiting[0].due && this.waiting[0].due() <= withinMs) {
      const next = this.waiting.shift();
      // When it is painted, and when it should be on the display.
      this.painted.push({ ms: next.ms, at: performance.now(), shownAt: performance.now() + this.onDisplayIn });
      if (this.painted.length > 4000) this.painted.splice(0, 2000);
      const base = next.top * SCREEN_WIDTH;
      for (let i = 0; i < next.rows.length; ++i) pixels[base + i] = this.palette[next.rows[i] & 15];
      top = Math.min(top, next.top);
      bottom = Math.max(bottom, next.bottom);
    }
    if (bottom >= top) this.context.putImageData(this.image, 0, 0, 0, top, SCREEN_WIDTH, bottom - top + 1);
  }

  // Drops what waits: the run was stopped.
  forget() {
    this.waiting = [];
    this.settling = false;
    clearTimeout(this.timer);
  }

  // Whether every screen shown has been painted.
  get settled() {
    return this.waiting.length === 0;
  }

  // The canvas as colour numbers, for comparing with a native screen.
  colourNumbers() {
    const data = this.context.getImageData(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT).data;
    const out = new Uint8Array(SCREEN_WIDTH * SCREEN_HEIGHT);
    const index = new Map();
    for (let i = 0; i < 16; ++i) index.set(this.palette[i], i);
    const word = new Uint32Array(data.buffer);
    for (let i = 0; i < out.length; ++i) out[i] = index.has(word[i]) ? index.get(word[i]) : 255;
    return out;
  }
}
