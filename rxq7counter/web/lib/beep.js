// The synthesized alarm tones: per key a sequence of square-wave tones, each 130 ms long and
// starting 130 ms after the one before.

const TONES = {
  big: [880, 1175, 1568, 1175, 1568],
  reg: [660, 880, 660],
  countdown: [1320, 1320, 1320],
  opening: [523, 659, 784, 1047],
  ending: [1047, 784, 659, 523],
};

/**
 * The tones of a beep at an effective volume 0..1: [{freq, start, peak}] with start in seconds
 * from now. Empty when the volume is at most 0.001 (silence).
 */
export function beepTones(key, volume) {
  const v = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
  if (v <= 0.001) return [];
  const freqs = Object.prototype.hasOwnProperty.call(TONES, key) ? TONES[key] : [990];
  const peak = Math.max(0.0002, 0.12 * v * 1.25);
  return freqs.map((freq, i) => ({ freq, start: Math.round(i * 130) / 1000, peak }));
}

/** Envelope of one tone, seconds after its start: rise, fall, stop. */
export const TONE_RISE = 0.01;
export const TONE_FALL = 0.12;
export const TONE_STOP = 0.13;
