// The page's half of the browser host: the keys and the waits that the
// programs' side (browser_host.cpp) calls as `Module.page`, over the
// console (page_console.js), the screen (page_screen.js) and the speaker
// (page_speaker.js).
'use strict';

// The host as the programs' side calls it: one per page, handed to each
// program's module as `page`.
class PageHost {
  constructor({ consoleElement, consoleNews, canvas, onTitle, onExit }) {
    this.console = new PageConsole(consoleElement, consoleNews);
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
    this.console.setIdle(false);
  }
  // The program itself starts: its tones are timed from here.
  programStarts() {
    this.startMs = performance.now();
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
        // Firefox lets a timer fire late by a share of its delay, to group
        // timers (a 3 s wait woke a third of a second late): a long wait is
        // taken in halves, so that the last timers are short and late by
        // little, and its last few ms on the message loop.
        else waiter.timer = setTimeout(step, channel ? (left > 40 ? left / 2 : left - 4) : left);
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
    // With when the page expects it heard, for measuring that from outside.
    const tone = { ms: nowMs - this.startMs, hz, heardAt: undefined };
    this.tones.push(tone);
    // Placed once the program is back in its wait, as a screen is.
    const generation = this.generation;
    queueMicrotask(() => {
      if (this.generation === generation) tone.heardAt = this.sound.change(nowMs, hz);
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
