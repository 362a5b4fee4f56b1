// An audio stand-in for the console's browser tests, injected before the page's scripts: it
// records every tone an AudioContext is asked to play (oscillator frequency, peak gain, whether
// the context was running), every buffer source, and every HTMLMediaElement.play call (its
// address and volume), in window.__audio.log. Like a browser that wants a gesture first, it
// rejects play() and AudioContext.resume() with a NotAllowedError until a trusted pointer or key
// press (page.mouse.click counts; a script's click does not). Nothing is really played.

export const AUDIO_STAND_IN = `(() => {
  const rec = { log: [], trusted: false };
  Object.defineProperty(window, '__audio', { value: rec });
  const wake = (e) => { if (e.isTrusted) rec.trusted = true; };
  addEventListener('pointerdown', wake, true);
  addEventListener('keydown', wake, true);
  const refuse = () => Promise.reject(new DOMException('play() needs a user gesture', 'NotAllowedError'));

  class Param {
    constructor(v) { this.value = v; this.peak = 0; }
    setValueAtTime(v) { this.value = v; return this; }
    linearRampToValueAtTime(v) { this.peak = Math.max(this.peak, v); return this; }
    exponentialRampToValueAtTime(v) { this.peak = Math.max(this.peak, v); return this; }
    cancelScheduledValues() { return this; }
  }
  class Node {
    constructor(ctx) { this.ctx = ctx; this.next = null; }
    connect(n) { this.next = n; return n; }
    disconnect() { this.next = null; }
  }
  class FakeContext {
    constructor() {
      this.state = rec.trusted ? 'running' : 'suspended';
      this.destination = new Node(this);
      this.t0 = performance.now();
      rec.log.push({ kind: 'context', state: this.state });
    }
    get currentTime() { return (performance.now() - this.t0) / 1000; }
    resume() {
      if (!rec.trusted) return refuse();
      this.state = 'running';
      return Promise.resolve();
    }
    suspend() { return Promise.resolve(); }
    close() { this.state = 'closed'; return Promise.resolve(); }
    createGain() { const g = new Node(this); g.gain = new Param(1); return g; }
    createOscillator() {
      const o = new Node(this);
      o.type = 'sine';
      o.frequency = new Param(440);
      // A tone scheduled for (about) now begins a beep; the beep's later tones follow it.
      o.start = (at = 0) => rec.log.push({ kind: 'tone', freq: o.frequency.value, type: o.type, first: at - this.currentTime < 0.06,
        peak: o.next && o.next.gain ? o.next.gain.peak : 0, running: this.state === 'running' });
      o.stop = () => {};
      return o;
    }
    createBufferSource() {
      const s = new Node(this);
      s.buffer = null;
      s.start = () => rec.log.push({ kind: 'buffer', running: this.state === 'running' });
      s.stop = () => {};
      return s;
    }
    decodeAudioData() { return Promise.resolve({ duration: 1 }); }
  }
  window.AudioContext = FakeContext;
  window.webkitAudioContext = FakeContext;
  HTMLMediaElement.prototype.play = function play() {
    rec.log.push({ kind: 'play', src: this.src || this.currentSrc, volume: this.volume, allowed: rec.trusted });
    return rec.trusted ? Promise.resolve() : refuse();
  };
})();`;

/** The recorded calls of a page since `from` (an index into the log). */
export const audioLog = (page, from = 0) => page.evaluate((n) => window.__audio.log.slice(n), from);

/** The number of recorded calls so far. */
export const audioCount = (page) => page.evaluate(() => window.__audio.log.length);

/**
 * The recorded calls as short words: "beep:<freq>,<freq>…" for each run of tones started
 * as one beep, "play:<path>" for media plays (the path below the
 * origin, blob: addresses as "blob"), context creations left out.
 */
export function words(log) {
  const out = [];
  let run = null;
  for (const e of log) {
    if (e.kind === 'tone') {
      if (!run || e.first) {
        run = [];
        out.push(run);
      }
      run.push(e.freq);
      continue;
    }
    run = null;
    if (e.kind === 'play') out.push('play:' + (e.src.startsWith('blob:') ? 'blob' : decodeURIComponent(new URL(e.src).pathname)));
    else if (e.kind === 'buffer') out.push('buffer');
  }
  return out.map((w) => (Array.isArray(w) ? 'beep:' + w.join(',') : w));
}
