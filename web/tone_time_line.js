// The program's time line laid on the audio thread's sample frames: where a
// tone change the program makes at its time goes, so that the distances
// between changes are the program's. The same rules as the desktop's
// synthesiser (host/sound/synth.cpp, TimeLine), in whole frames as there; a
// test holds the two to the same places.
'use strict';

// After this long without a change the clocks are matched afresh, so that a
// slow drift between the sound and the program's clock never builds up.
const REANCHOR_MICROS = 1000000;

class ToneTimeLine {
  // `marginFrames`: how far beyond the card's lead a change is placed.
  constructor(sampleRate, marginFrames) {
    this.rate = sampleRate;
    this.margin = marginFrames;
    this.anchored = false;
    this.anchorMicros = 0;
    this.anchorSample = 0;
    this.anchorLead = 0;
    this.lastChangeSample = 0;
    this.scheduledHz = 0;
    this.moved = 0;  // how far the line has moved since the start, in frames
  }

  frames(micros) {
    return Math.trunc((micros * this.rate) / 1000000);
  }

  // Where a change at the program's time `micros` goes when the clock reads
  // `clock` frames, what is rendered reaches `position` and the card asks
  // `lead` frames ahead of playing. Changes nothing.
  place(micros, clock, position, lead) {
    // Just beyond what the card may already have asked for at `micros`.
    const earliest = clock + lead + this.margin;
    const placement = {
      anchorMicros: this.anchorMicros, anchorSample: this.anchorSample,
      anchorLead: this.anchorLead, sample: 0, moved: 0,
    };
    const at = () => placement.anchorSample + this.frames(micros - placement.anchorMicros);
    if (!this.anchored) {
      Object.assign(placement, { anchorMicros: micros, anchorSample: earliest, anchorLead: lead });
    } else if (this.scheduledHz === 0 && micros - this.anchorMicros > REANCHOR_MICROS &&
               at() - this.lastChangeSample > this.rate) {
      // After a silence the line is placed afresh on the clock, with the lead
      // it had at first.
      placement.anchorSample = Math.max(clock + this.anchorLead + this.margin, position + 1) -
                               this.frames(micros - this.anchorMicros);
    } else if (at() <= position) {
      // The clock has run past it (the audio thread stalled): the whole line
      // moves, keeping the distances between changes.
      placement.moved = earliest - at();
      placement.anchorSample += placement.moved;
    }
    placement.sample = at();
    return placement;
  }

  // A change of the speaker to `hz` at `placement`.
  take(placement, hz) {
    this.anchored = true;
    this.anchorMicros = placement.anchorMicros;
    this.anchorSample = placement.anchorSample;
    this.anchorLead = placement.anchorLead;
    this.moved += placement.moved;
    this.lastChangeSample = placement.sample;
    this.scheduledHz = hz;
  }
}

if (typeof module !== 'undefined') module.exports = { ToneTimeLine };
