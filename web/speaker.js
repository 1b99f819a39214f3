// The PC speaker in the page's audio thread: a band-limited (PolyBLEP)
// square wave whose frequency changes at the exact sample frames the page
// asks for, as the desktop's synthesiser does.
const AMPLITUDE = 0.25;

function polyBlep(t, dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.changes = [];  // {frame, hz}, in order
    this.hz = 0;
    this.phase = 0;
    this.port.onmessage = (event) => {
      const change = event.data;
      if (change.reset) {
        this.changes = [];
        this.hz = 0;
        return;
      }
      // A change placed before one already waiting replaces what follows it.
      while (this.changes.length && this.changes[this.changes.length - 1].frame > change.frame) {
        this.changes.pop();
      }
      this.changes.push(change);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    // Silent with nothing due in this block: no wave to work out.
    if (this.hz === 0 && (!this.changes.length || this.changes[0].frame >= currentFrame + out.length)) {
      out.fill(0);
      return true;
    }
    const nyquist = sampleRate / 2;
    let position = currentFrame;
    for (let i = 0; i < out.length; ++i, ++position) {
      while (this.changes.length && this.changes[0].frame <= position) {
        if (this.hz === 0) this.phase = 0.25;  // a tone starts mid-way through its high half
        this.hz = this.changes.shift().hz;
      }
      // Tones above the audible range would only alias: they stay silent.
      if (this.hz <= 0 || this.hz >= nyquist * 0.9) {
        out[i] = 0;
        continue;
      }
      const dt = this.hz / sampleRate;
      let value = this.phase < 0.5 ? 1 : -1;
      value += polyBlep(this.phase, dt);
      let shifted = this.phase + 0.5;
      if (shifted >= 1) shifted -= 1;
      value -= polyBlep(shifted, dt);
      out[i] = value * AMPLITUDE;
      this.phase += dt;
      if (this.phase >= 1) this.phase -= 1;
    }
    return true;
  }
}

registerProcessor('speaker', SpeakerProcessor);
