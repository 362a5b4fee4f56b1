// The colour input's model: a colour text read as a colour and an opacity for the swatch, the
// picker and the opacity slider, and the text they write back.

const hex2 = (n) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0');

const BLACK = '#000000';

/**
 * The colour (#rrggbb) and opacity (0–1) a colour text shows: empty or "transparent" is black
 * at opacity 0; #rgb is expanded; #rrggbb and #rrggbbaa carry their opacity in the last two
 * digits; rgb() and rgba() their components and alpha; anything else is black, fully opaque.
 */
export function readColor(text) {
  const s = typeof text === 'string' ? text.trim().toLowerCase() : '';
  if (s === '' || s === 'transparent') return { hex: BLACK, alpha: 0 };
  let m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(s);
  if (m) return { hex: '#' + m[1] + m[1] + m[2] + m[2] + m[3] + m[3], alpha: 1 };
  m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/.exec(s);
  if (m) return { hex: '#' + m[1], alpha: m[2] === undefined ? 1 : parseInt(m[2], 16) / 255 };
  m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(s);
  if (m) {
    const a = m[4] === undefined ? 1 : Number(m[4]);
    if ([m[1], m[2], m[3]].every((v) => Number.isFinite(Number(v))) && Number.isFinite(a)) {
      return { hex: '#' + hex2(m[1]) + hex2(m[2]) + hex2(m[3]), alpha: Math.max(0, Math.min(1, a)) };
    }
  }
  return { hex: BLACK, alpha: 1 };
}

/**
 * The text for a colour (#rrggbb) at an opacity: the six-digit form when (nearly) opaque,
 * "transparent" at 0, else rgba() with the opacity to two decimals.
 */
export function writeColor(hex, alpha) {
  const h = /^#[0-9a-f]{6}$/i.test(hex) ? hex.toLowerCase() : BLACK;
  const a = Number.isFinite(alpha) ? Math.max(0, Math.min(1, alpha)) : 1;
  if (a >= 0.999) return h;
  if (a <= 0) return 'transparent';
  const c = [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  return 'rgba(' + c.join(',') + ',' + Math.round(a * 100) / 100 + ')';
}

/** A colour chosen in the picker: at opacity 0 it becomes fully opaque, else keeps the opacity. */
export function pickedColor(hex, alpha) {
  const a = alpha > 0 ? alpha : 1;
  return { text: writeColor(hex, a), alpha: a };
}

/** The slider's position (0–100) for an opacity, and the opacity of a position. */
export const sliderOf = (alpha) => Math.round(alpha * 100);
export const alphaOf = (slider) => Math.max(0, Math.min(100, Number(slider) || 0)) / 100;
