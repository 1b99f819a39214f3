// The page's speaker: the programs' tones on the audio thread's time line.
'use strict';

// From what Firefox renders to what is heard, as measured from outside
// (bench/av_sync page, on PulseAudio): Firefox's own figure is not read
// (see heardTime). Another sound system takes more or less.
const FIREFOX_OUTPUT_LATENCY = 0.034;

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
    // A line is laid this far beyond the clock: the audio thread renders a
    // buffer or two ahead of what is heard, and the clock's view of it is
    // a few milliseconds unsteady.
    this.margin = Math.round(0.02 * this.context.sampleRate);
    // A change this far beyond what the thread has rendered still reaches it
    // in time: the line moves only for one nearer than that, so that the
    // render clock's own unsteadiness (its highest reading grows by a
    // millisecond or two in Firefox's first seconds) moves no tone.
    this.inTime = Math.round(0.005 * this.context.sampleRate);
    this.timeLine = new ToneTimeLine(this.context.sampleRate, this.margin);
    this.onState(this.context.state);
  }

  // From a click or a key: browsers let a page sound only after one.
  gesture() {
    if (this.context && this.context.state === 'suspended') this.resuming = this.context.resume();
  }

  // Whether a click or key has asked for the sound, and it has not started.
  get starting() {
    return Boolean(this.resuming) && this.context.state === 'suspended' && !this.waitedInVain;
  }

  // Resolves once the sound a click or key turned on plays, or after `ms`:
  // a browser may take a second or two to open its output (Firefox on
  // PulseAudio does), and a tone made before then is not heard. A browser
  // that did not start within `ms` is not waited for again.
  async whenOn(ms) {
    if (!this.starting) return;
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(true), ms); });
    this.waitedInVain = await Promise.race([this.resuming.then(() => false, () => false), late]);
    clearTimeout(timer);
  }

  get playing() {
    return this.node !== null && this.context.state === 'running';
  }

  // Where a change at the program's time `ms` goes on the audio thread's
  // frames: the clock is the frame it renders next; a line is laid the
  // margin beyond it, and a change nearer to what is rendered than
  // `inTime` may come too late for the thread.
  //
  // The line is laid on the time heard, at the distance ahead of it that
  // rendering ran when the line was first anchored: that distance, seen
  // from here, grows now and then by a few milliseconds (a late view of the
  // audio thread's time), and a line laid afresh after a silence at the
  // larger distance would make the show that much longer, its sound later
  // than its pictures. What rendering has reached bounds it all the same.
  place(ms) {
    const rate = this.context.sampleRate;
    const rendered = this.renderClock();
    const heard = this.heardTime();
    if (!this.timeLine.anchored || this.steadyAhead === undefined) this.steadyAhead = rendered - heard;
    const lead = Math.round((this.context.baseLatency || 0) * rate);
    const renderedFrame = Math.floor(rendered * rate);
    const clock = Math.max(Math.floor((heard + this.steadyAhead) * rate), renderedFrame - lead);
    return this.timeLine.place(Math.round(ms * 1000), clock, renderedFrame + this.inTime, lead);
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

  // While a program runs, Firefox's render clock is looked at every few
  // milliseconds: its highest readings are then there when the program's
  // first tones come, rather than gathered as it sounds (they grew by a
  // few milliseconds over a show's first seconds, and the show with them).
  follow(on) {
    clearInterval(this.following);
    this.following = on && GECKO ? setInterval(() => { if (this.playing) this.heardTime(); }, 7) : 0;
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
    this.steadyAhead = undefined;
  }

  // Returns when the change should be heard, on the page's clock.
  change(ms, hz) {
    if (!this.playing) return undefined;
    const placement = this.place(ms);
    this.timeLine.take(placement, hz);
    this.node.port.postMessage({ frame: placement.sample, hz });
    return this.heardAt(placement.sample);
  }

  // When the frame `sample` is heard, on the page's clock.
  heardAt(sample) {
    return performance.now() + (sample / this.context.sampleRate - this.heardTime()) * 1000;
  }

  // The context time heard now. Chromium's output timestamp tells it.
  // Firefox's does not: its timestamp comes to the context's own time, as
  // if what is rendered were heard at once, and that time moves in steps of
  // its audio callbacks. There rendering is followed as a smooth clock (the
  // highest the context's time has stood against the page's in each tenth
  // of a second of the last four: a look just after a callback), heard
  // FIREFOX_OUTPUT_LATENCY later. Firefox's own output latency (and its
  // timestamp, which is made from it) is never read: read while sound
  // plays, now and then it never returns (the page's thread and the audio
  // graph's were found both waiting, for good), and the page stops with it:
  // one run in about twenty, even when read once a run.
  heardTime() {
    const context = this.context;
    if (!GECKO) {  // page_screen.js tells the engine
      const stamp = context.getOutputTimestamp();
      if (stamp.performanceTime > 0) {
        return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
      }
      return context.currentTime - (context.baseLatency || 0);
    }
    const now = performance.now() / 1000;
    const ahead = context.currentTime - now;
    const tenth = Math.floor(now * 10);
    this.renderSeen = (this.renderSeen ?? []).filter((seen) => seen.tenth > tenth - 40);
    const last = this.renderSeen.at(-1);
    if (last?.tenth === tenth) last.ahead = Math.max(last.ahead, ahead);
    else this.renderSeen.push({ tenth, ahead });
    return now + Math.max(...this.renderSeen.map((seen) => seen.ahead)) - FIREFOX_OUTPUT_LATENCY;
  }

  // A test for the screen drawn at the program's time `ms`: how many
  // milliseconds until its sound is heard (0 or less: now). What is marked
  // moves with the time line, as the sound does.
  dueFor(ms) {
    if (!this.playing) return () => 0;
    const rate = this.context.sampleRate;
    const moved = this.timeLine.moved;
    const heardAt = this.heardAt(this.place(ms).sample);
    return () =>
      (this.playing ? heardAt + ((this.timeLine.moved - moved) / rate) * 1000 - performance.now() : 0);
  }
}
