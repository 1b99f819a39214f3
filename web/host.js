// The page's half of the browser host: the console, the screen, the keys,
// the speaker and the waits that the programs' side (browser_host.cpp)
// calls as `Module.page`.
'use strict';

// The 16 text colours, as a VGA text screen shows them.
const TEXT_COLOURS = [
  '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
  '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
];
const DEFAULT_FOREGROUND = 7;
const DEFAULT_BACKGROUND = 0;
const CONSOLE_COLUMNS = 80;
const CONSOLE_ROWS = 25;
// From a frame's start to its pixels on the display, beyond one frame:
// measured from outside (bench/av_sync page).
const PRESENT_MS = -9;
// How long past its sound a screen waits for a frame before a timer paints it.
const LATE_MS = 50;
const CONSOLE_LINES_KEPT = 2000;

// A terminal of 80 columns: CR, LF, backspace and tab as a terminal takes
// them, colours per character, the cursor where the next one goes.
class PageConsole {
  constructor(element) {
    this.element = element;
    this.transcript = '';
    this.foreground = -1;
    this.background = -1;
    this.lines = [[]];
    this.clear();
  }

  colours(foreground, background) {
    this.foreground = foreground;
    this.background = background;
  }

  // A cleared screen starts below what was written before it, as a
  // terminal's scrollback keeps the history above a cleared screen.
  clear() {
    const written = this.lines.length > 1 || this.lines[0].length > 0;
    if (written) {
      this.row = this.lines.length;
      for (let i = 0; i < CONSOLE_ROWS; ++i) this.lines.push([]);
      this.dropOldLines();
    } else {
      this.row = 0;
    }
    this.column = 0;
    this.wrapOwed = false;
    this.element.style.background =
      TEXT_COLOURS[this.background < 0 ? DEFAULT_BACKGROUND : this.background];
    this.changed();
  }

  dropOldLines() {
    const extra = this.lines.length - CONSOLE_LINES_KEPT;
    if (extra > 0) {
      this.lines.splice(0, extra);
      this.row -= extra;
    }
  }

  write(text) {
    for (const character of text) {
      switch (character) {
        case '\r':
          this.column = 0;
          this.wrapOwed = false;
          break;
        case '\n':
          this.lineFeed();
          break;
        case '\b':
          if (this.wrapOwed) this.wrapOwed = false;
          else if (this.column > 0) --this.column;
          break;
        case '\t':
          this.column = Math.min(CONSOLE_COLUMNS - 1, (this.column + 8) & ~7);
          break;
        case '\x07':
          break;
        default:
          this.put(character);
      }
    }
    this.changed();
    return true;
  }

  lineFeed() {
    this.wrapOwed = false;
    ++this.row;
    if (this.row >= this.lines.length) this.lines.push([]);
    this.dropOldLines();
  }

  put(character) {
    if (this.wrapOwed) {
      this.column = 0;
      this.lineFeed();
    }
    const line = this.lines[this.row];
    while (line.length < this.column) line.push({ c: ' ', f: -1, b: -1 });
    line[this.column] = { c: character, f: this.foreground, b: this.background };
    if (this.column === CONSOLE_COLUMNS - 1) this.wrapOwed = true;
    else ++this.column;
  }

  // The text as shown, one string per line, trailing blanks dropped.
  text() {
    return this.lines.map((line) => line.map((cell) => cell.c).join('').replace(/ +$/, ''));
  }

  changed() {
    if (this.renderPending) return;
    this.renderPending = true;
    setTimeout(() => {
      this.renderPending = false;
      this.render();
    }, 0);
  }

  render() {
    const fragment = document.createDocumentFragment();
    this.lines.forEach((line, row) => {
      const cells = line.slice();
      if (row === this.row) {
        while (cells.length <= this.column) cells.push({ c: ' ', f: -1, b: -1 });
      }
      let run = null;
      cells.forEach((cell, column) => {
        const cursor = row === this.row && column === this.column;
        const key = `${cell.f},${cell.b},${cursor}`;
        if (!run || run.key !== key) {
          run = { key, span: document.createElement('span') };
          if (cell.f >= 0) run.span.style.color = TEXT_COLOURS[cell.f];
          if (cell.b >= 0) run.span.style.background = TEXT_COLOURS[cell.b];
          if (cursor) run.span.className = 'cursor';
          fragment.appendChild(run.span);
        }
        run.span.textContent += cell.c;
      });
      fragment.appendChild(document.createTextNode('\n'));
    });
    this.element.replaceChildren(fragment);
    this.element.scrollTop = this.element.scrollHeight;
  }
}

// The program's 640 x 480 screen in a canvas, scaled by whole numbers.
class PageScreen {
  constructor(canvas, onTitle) {
    this.canvas = canvas;
    this.onTitle = onTitle;
    this.context = canvas.getContext('2d', { alpha: false });
    this.image = this.context.createImageData(640, 480);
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
    this.waiting.push({ rows: screen.slice(top * 640, (bottom + 1) * 640), top, bottom, ms, makeDue });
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
    // Frames are asked for only from shortly before a screen is due.
    if (wait > 3 * this.frameMs) {
      this.timer = setTimeout(() => this.schedule(), wait - 2 * this.frameMs);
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
    let top = 480;
    let bottom = -1;
    const pixels = new Uint32Array(this.image.data.buffer);
    while (this.waiting.length && this.waiting[0].due && this.waiting[0].due() <= withinMs) {
      const next = this.waiting.shift();
      // When it is painted, and when it should be on the display.
      this.painted.push({ ms: next.ms, at: performance.now(), shownAt: performance.now() + this.onDisplayIn });
      if (this.painted.length > 4000) this.painted.splice(0, 2000);
      const base = next.top * 640;
      for (let i = 0; i < next.rows.length; ++i) pixels[base + i] = this.palette[next.rows[i] & 15];
      top = Math.min(top, next.top);
      bottom = Math.max(bottom, next.bottom);
    }
    if (bottom >= top) this.context.putImageData(this.image, 0, 0, 0, top, 640, bottom - top + 1);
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
    const data = this.context.getImageData(0, 0, 640, 480).data;
    const out = new Uint8Array(640 * 480);
    const index = new Map();
    for (let i = 0; i < 16; ++i) index.set(this.palette[i], i);
    const word = new Uint32Array(data.buffer);
    for (let i = 0; i < out.length; ++i) out[i] = index.has(word[i]) ? index.get(word[i]) : 255;
    return out;
  }
}

// The speaker: tone changes placed on the audio thread's sample frames with
// the distances the program keeps between them, and a mark on that time
// line for each screen, so that a screen is shown when its sound is heard.
class PageSpeaker {
  constructor() {
    this.context = null;
    this.node = null;
    this.analyser = null;
    this.timeLine = null;
    this.onState = () => {};
  }

  // Makes the audio graph; it plays once the user has clicked or typed.
  async prepare() {
    if (this.context) return;
    this.context = new AudioContext({ latencyHint: 'interactive' });
    this.context.onstatechange = () => this.onState(this.context.state);
    await this.context.audioWorklet.addModule('speaker.js');
    this.node = new AudioWorkletNode(this.context, 'speaker', { outputChannelCount: [1] });
    this.analyser = this.context.createAnalyser();
    this.analyser.fftSize = 2048;
    this.volume = this.context.createGain();
    this.node.connect(this.analyser);
    this.analyser.connect(this.volume);
    this.volume.connect(this.context.destination);
    // The audio thread renders a buffer or two ahead of what is heard; a
    // message from here reaches it within this.
    this.margin = Math.round(0.02 * this.context.sampleRate);
    this.timeLine = new ToneTimeLine(this.context.sampleRate, this.margin);
    this.onState(this.context.state);
  }

  // From a click or a key: browsers let a page sound only after one.
  gesture() {
    if (this.context && this.context.state === 'suspended') this.context.resume();
  }

  get playing() {
    return this.node !== null && this.context.state === 'running';
  }

  // Where a change at the program's time `ms` goes on the audio thread's
  // frames: the clock is the frame it renders next, and a change within
  // the margin of it may come too late for the thread.
  place(ms) {
    const rate = this.context.sampleRate;
    const clock = Math.floor(this.renderClock() * rate);
    const lead = Math.round((this.context.baseLatency || 0) * rate);
    return this.timeLine.place(Math.round(ms * 1000), clock, clock + this.margin, lead);
  }

  // The frame the audio thread renders next, as a smooth clock: the
  // context's own time moves in whole buffers, so lines placed on it at
  // different moments would be a buffer apart. The time heard now moves
  // with the page's clock; rendering runs ahead of it by at most the most
  // ever seen.
  renderClock() {
    const heard = this.heardTime();
    this.ahead = Math.max(this.ahead ?? 0, this.context.currentTime - heard);
    return Math.max(this.context.currentTime, heard + this.ahead);
  }

  // Muted, the speaker goes on on its time line, unheard.
  mute(muted) {
    if (this.volume) this.volume.gain.value = muted ? 0 : 1;
  }

  // Silence at once, and a fresh time line for the next run.
  silence() {
    if (!this.node) return;
    this.node.port.postMessage({ reset: true });
    this.timeLine = new ToneTimeLine(this.context.sampleRate, this.margin);
  }

  change(ms, hz) {
    if (!this.playing) return;
    const placement = this.place(ms);
    this.timeLine.take(placement, hz);
    this.node.port.postMessage({ frame: placement.sample, hz });
  }

  // The context time heard now.
  heardTime() {
    const stamp = this.context.getOutputTimestamp();
    if (stamp.performanceTime > 0) {
      return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
    return this.context.currentTime - (this.context.baseLatency || 0);
  }

  // A test for the screen drawn at the program's time `ms`: how many
  // milliseconds until its sound is heard (0 or less: now). What is marked
  // moves with the time line, as the sound does.
  dueFor(ms) {
    if (!this.playing) return () => 0;
    const mark = this.place(ms).sample - this.timeLine.moved;
    const rate = this.context.sampleRate;
    return () =>
      (this.playing ? ((mark + this.timeLine.moved) / rate - this.heardTime()) * 1000 : 0);
  }
}

// The host as the programs' side calls it: one per page, handed to each
// program's module as `page`.
class PageHost {
  constructor({ consoleElement, canvas, onTitle, onExit }) {
    this.console = new PageConsole(consoleElement);
    this.screen = new PageScreen(canvas, onTitle);
    this.sound = new PageSpeaker();
    this.onExit = onExit;
    this.onWaitingForKey = () => {};
    this.generation = 0;  // one a run: what a stopped run left undone is dropped
    this.onDisplayOpened = () => {};
    this.keys = [];
    this.breakPending = false;
    this.waiter = null;
    this.lineReader = null;
    this.running = false;
    // Plain timers only: a message loop would stop a browser's virtual time.
    this.plainTimers = new URLSearchParams(location.search).has('plain-timers');
    this.screen.plainTimers = this.plainTimers;
  }

  startRun() {
    ++this.generation;
    this.displayOpen = false;
    this.keys = [];
    this.breakPending = false;
    this.tones = [];
    this.speakerHz = 0;
    this.console.transcript = '';
    this.console.foreground = -1;
    this.console.background = -1;
    this.startMs = performance.now();
    this.running = true;
  }

  // Ends the run at once, as closing the window does natively: the program
  // is never resumed from the wait it is suspended in, and what it had
  // still to show or sound is dropped.
  abandon() {
    ++this.generation;
    this.running = false;
    if (this.waiter) {
      this.waiter.done = true;
      clearTimeout(this.waiter.timer);
      this.waiter = null;
    }
    this.lineReader = null;
    this.keys = [];
    this.screen.forget();
    this.sound.silence();
    this.onWaitingForKey(false);
  }

  // Console.
  consoleWrite(text) {
    this.console.transcript += text;
    return this.console.write(text);
  }
  consoleColours(foreground, background) {
    this.console.colours(foreground, background);
  }
  consoleClear() {
    // The transcript marks a clear as the scripted host's record does.
    this.console.transcript += '<clear>';
    this.console.clear();
  }

  // Keys from the page: a DOS byte as it is, a character as minus its
  // code point (the programs' side turns it into code page 866).
  typeKeys(codes) {
    if (this.lineReader) {
      this.lineReader.take(codes);
      return;
    }
    this.keys.push(...codes);
    this.wake(true);
  }
  pressBreak() {
    this.breakPending = true;
    if (this.lineReader) this.lineReader.finish(-2);
    this.wake(true);
  }
  takeKeys(capacity) {
    return this.keys.splice(0, capacity);
  }
  takeBreak() {
    const pending = this.breakPending;
    this.breakPending = false;
    return pending;
  }

  // A line typed into the console, echoed and edited as a terminal does:
  // Backspace takes back a character, Enter ends the line, Ctrl-D on an
  // empty line ends the input.
  readLine() {
    return new Promise((resolve) => {
      let line = '';
      const reader = {
        finish: (result) => {
          this.lineReader = null;
          resolve(result);
        },
        take: (codes) => {
          for (let i = 0; i < codes.length && this.lineReader === reader; ++i) {
            const code = codes[i];
            if (code < 0) {
              const character = String.fromCodePoint(-code);
              line += character;
              this.console.write(character);
            } else if (code === 13) {
              this.console.write('\r\n');
              reader.finish(line);
            } else if (code === 8) {
              if (line.length) {
                line = [...line].slice(0, -1).join('');
                this.console.write('\b \b');
              }
            } else if (code === 4) {
              if (!line.length) reader.finish(-1);
            } else if (code === 0) {
              ++i;  // an extended key is no text
            }
          }
        },
      };
      this.lineReader = reader;
      const waiting = this.keys.splice(0);
      reader.take(waiting);
    });
  }

  // Waits to `deadlineMs` on performance.now(), or to a key or a break when
  // `wakeOnKey`; -1 is no deadline. A timer takes the bulk of the wait, and
  // a message loop its last milliseconds: browsers hold nested timers back
  // to 4 ms.
  wait(deadlineMs, wakeOnKey) {
    return new Promise((resolve) => {
      if (wakeOnKey && (this.keys.length || this.breakPending)) {
        resolve();
        return;
      }
      const waiter = { wakeOnKey, done: false };
      const finish = () => {
        if (waiter.done) return;
        waiter.done = true;
        clearTimeout(waiter.timer);
        if (this.waiter === waiter) this.waiter = null;
        if (waiter.forKey) this.onWaitingForKey(false);
        resolve();
      };
      waiter.finish = finish;
      this.waiter = waiter;
      if (deadlineMs < 0) {
        // Waiting for a key with a screen up: the page says what ends it.
        if (wakeOnKey && this.displayOpen) {
          this.onWaitingForKey(true);
          waiter.forKey = true;
        }
        return;
      }
      const channel = this.plainTimers ? null : new MessageChannel();
      const step = () => {
        if (waiter.done) return;
        const left = deadlineMs - performance.now();
        if (left <= 0) finish();
        else if (channel && left < 5) channel.port2.postMessage(0);
        else waiter.timer = setTimeout(step, channel ? left - 4 : left);
      };
      if (channel) channel.port1.onmessage = step;
      step();
    });
  }
  wake(byKey) {
    if (this.waiter && (!byKey || this.waiter.wakeOnKey)) this.waiter.finish();
  }

  speaker(nowMs, hz) {
    if (hz === 0 && this.speakerHz === 0) return;  // silence stays silence
    this.speakerHz = hz;
    this.tones.push({ ms: nowMs - this.startMs, hz });
    // Placed once the program is back in its wait, as a screen is.
    const generation = this.generation;
    queueMicrotask(() => {
      if (this.generation === generation) this.sound.change(nowMs, hz);
    });
  }

  openScreen(title, rgb) {
    this.displayOpen = true;
    this.screen.open(title, rgb);
    this.onDisplayOpened();
  }
  show(screen, top, bottom, nowMs) {
    this.screen.show(screen, top, bottom, nowMs, () => this.sound.dueFor(nowMs));
  }
  closeScreen() {
    this.displayOpen = false;
  }

  exited(code) {
    this.running = false;
    if (this.waiter) this.waiter.finish();
    this.onExit(code);
  }
}
