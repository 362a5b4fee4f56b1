// How the text widgets (value, label, status) look, without a DOM: the title cell's place and
// size, the text colour by phase, the text shadows of an outline and a glow, the unlit segments
// of the segment fonts and the fitted font size. The DOM module measures text and applies these.

import { clampNum, colorOr, framePhase, MAX_PX, safeColor } from './frame.js';
import { fontFamily, fontKey, isSegmentFont, isSevenSegment } from './fonts.js';
import { ctName, hasStats, statsOf } from './machine-record.js';
import { num, obj, str } from './values.js';

/** The longest text a widget draws; longer text is cut (a document may hold anything). */
export const MAX_TEXT = 2000;

/** Text cut to MAX_TEXT characters. */
export function cutText(v) {
  const s = str(v);
  return s.length > MAX_TEXT ? s.slice(0, MAX_TEXT) : s;
}

/**
 * A font property as a CSS family list for a style or a canvas: the key's family or the list,
 * without characters that could end a declaration, at most 300 characters.
 */
export function cssFamily(v) {
  const f = fontFamily(v).replace(/[;{}<>\\\u0000-\u001f]/g, '').slice(0, 300).trim();
  return f === '' ? 'sans-serif' : f;
}

/** The CSS weight of a text: the segment fonts carry their own face, else `bold` decides. */
export function cssWeight(font, bold) {
  const k = fontKey(font);
  if (k && k.key === 'DSEG7L') return 'normal';
  return bold === true ? 'bold' : 'normal';
}

/** A canvas font text for measuring at `px` pixels. */
export function canvasFont(font, bold, italic, px) {
  return (italic === true ? 'italic ' : '') + cssWeight(font, bold) + ' ' + clampNum(px, 1, MAX_PX, 100) + 'px ' + cssFamily(font);
}

/** The text as a 7-segment font shows it: "/" has no segments and becomes "-". */
export function segmentText(text, font) {
  const s = str(text);
  return isSevenSegment(font) ? s.replace(/\//g, '-') : s;
}

/** The unlit segments behind a text: every character but ".", ":" and white space becomes "8". */
export function ghostText(text) {
  return str(text).replace(/[^.:\s]/gu, '8');
}

/** Whether a widget draws unlit segments: a segment font with `ghost` on. */
export function showsGhost(props) {
  const p = obj(props);
  return p.ghost === true && isSegmentFont(p.font);
}

const r1 = (v) => Math.round(v * 10) / 10;

/**
 * The text-shadow list of an outline of width `o` drawn as `copies` copies around the text (at
 * angles k × 2π / copies, offsets rounded to 0.1 px, no blur), empty for no outline.
 */
export function outlineShadows(o, color, copies = 16) {
  const w = clampNum(o, 0, 200, 0);
  if (!(w > 0)) return [];
  const c = colorOr(color, '#000000');
  const n = Math.round(clampNum(copies, 1, 64, 16));
  const out = [];
  for (let k = 0; k < n; k++) {
    const a = (k * 2 * Math.PI) / n;
    out.push(r1(Math.cos(a) * w) + 'px ' + r1(Math.sin(a) * w) + 'px 0 ' + c);
  }
  return out;
}

/** The 8-copy outline of the name boxes: ± o horizontally, vertically and diagonally. */
export function outline8(o, color) {
  const w = clampNum(o, 0, 200, 0);
  if (!(w > 0)) return [];
  const c = colorOr(color, '#000000');
  const out = [];
  for (const [x, y] of [[-1, -1], [0, -1], [1, -1], [-1, 0], [1, 0], [-1, 1], [0, 1], [1, 1]]) {
    out.push(r1(x * w) + 'px ' + r1(y * w) + 'px 0 ' + c);
  }
  return out;
}

/** The glow of a text: blurred copies of g and 2g px (one copy of g with `copies` 1). */
export function glowShadows(g, color, copies = 2) {
  const b = clampNum(g, 0, 200, 0);
  if (!(b > 0)) return [];
  const c = colorOr(color, '#ffffff');
  return copies === 1 ? ['0 0 ' + r1(b) + 'px ' + c] : ['0 0 ' + r1(b) + 'px ' + c, '0 0 ' + r1(2 * b) + 'px ' + c];
}

/** The text-shadow of a text widget: the 16-copy outline and the glow; "none" without either. */
export function textShadow(props) {
  const p = obj(props);
  const all = [...outlineShadows(p.outline, p.outlineColor), ...glowShadows(p.glow, p.glowColor)];
  return all.length ? all.join(', ') : 'none';
}

/**
 * The text colour of a text widget: `explicit` when given (the status word), else `color`;
 * without an explicit colour `bigColor` in a BIG and `regColor` in a REG replace it when set;
 * `negative` (a value widget's field below 0) gives `minusColor` when set.
 */
export function textColor(props, stats, explicit, negative) {
  const p = obj(props);
  const ex = safe(explicit);
  let c = ex || safe(p.color) || safe('#ffffff');
  if (!ex) {
    const phase = framePhase(stats);
    if (phase === 'big' && safe(p.bigColor)) c = safe(p.bigColor);
    else if (phase === 'reg' && safe(p.regColor)) c = safe(p.regColor);
  }
  if (negative === true && safe(p.minusColor)) c = safe(p.minusColor);
  return c;
}

// Colour texts made safe, remembered: the text widgets ask for the same few on every update.
const safeSeen = new Map();
function safe(v) {
  if (typeof v !== 'string') return safeColor(v);
  let s = safeSeen.get(v);
  if (s === undefined) {
    if (safeSeen.size >= 256) safeSeen.clear();
    s = safeColor(v);
    safeSeen.set(v, s);
  }
  return s;
}

/** The lines of a text (at most 200, so a hostile text cannot make thousands of measurements). */
export function textLines(text) {
  return str(text).split('\n').slice(0, 200);
}

/**
 * The fitted font size: `fontSize` when above 0; for empty text max(8, 0.7 × height); else
 * floor(min(width ÷ widest × 100 × 0.96, height ÷ lines ÷ 1.18)), at least 6, where `widest` is
 * the widest line measured at 100 px. Never above MAX_PX.
 */
export function fitFontSize(fontSize, text, widest, lines, width, height) {
  const fixed = clampNum(fontSize, 0, MAX_PX, 0);
  if (fixed > 0) return fixed;
  const w = Math.max(1, num(width, 1));
  const h = Math.max(1, num(height, 1));
  if (str(text) === '') return Math.min(MAX_PX, Math.max(8, 0.7 * h));
  const n = Math.max(1, Math.round(num(lines, 1)));
  const wide = num(widest, 0);
  const byW = wide > 0 ? (w / wide) * 100 * 0.96 : Infinity;
  const size = Math.floor(Math.min(byW, h / n / 1.18));
  return Math.min(MAX_PX, Math.max(6, Number.isFinite(size) ? size : 6));
}

/** Shrink-to-fit: `size`, or floor(size × limit ÷ width) when the text is wider; at least 6. */
export function shrinkToFit(size, width, limit) {
  const s = clampNum(size, 0, MAX_PX, 0);
  const w = num(width, 0);
  const l = num(limit, 0);
  if (!(w > l) || !(w > 0)) return Math.max(6, Math.floor(s * 100) / 100);
  return Math.max(6, Math.floor((s * l) / w));
}

/** Whether the widget shows a title cell: a value widget with a title and a position. */
export function hasTitle(type, props) {
  const p = obj(props);
  return type === 'value' && str(p.title) !== '' && ['top', 'bottom', 'left', 'right'].includes(p.titlePos);
}

const DIRECTION = { top: 'column', bottom: 'column-reverse', left: 'row', right: 'row-reverse' };

/**
 * Where the title goes and how big the cells are, for a widget of w × h px with the given frame
 * (padding and border) and the title's measured text width (left and right titles):
 * { title: { pos, direction, size, font, px, w, h } or null, cell: { w, h } } — `cell` is the
 * value cell's usable size (at least 4 px each way).
 */
export function textBoxes(type, props, w, h, frame, titleTextWidth) {
  const p = obj(props);
  const f = obj(frame);
  const W = Math.max(0, num(w, 0));
  const H = Math.max(0, num(h, 0));
  const edge = 2 * (num(f.padding, 0) + num(f.borderWidth, 0));
  let title = null;
  let cw = W;
  let ch = H;
  if (hasTitle(type, p)) {
    const pos = p.titlePos;
    const px = clampNum(p.titleSize, 0, MAX_PX, 14) || 12;
    const ratio = clampNum(p.titleRatio, 0, 100, 0);
    const vertical = pos === 'top' || pos === 'bottom';
    let size;
    if (vertical) size = ratio > 0 ? (H * ratio) / 100 : Math.ceil(px * 1.35);
    else size = ratio > 0 ? (W * ratio) / 100 : Math.max(0, num(titleTextWidth, 0)) + 8;
    size = Math.min(size, Math.max(0, (vertical ? H : W) - 4));
    if (vertical) ch = H - size;
    else cw = W - size;
    title = { pos, direction: DIRECTION[pos], size, px, vertical };
  }
  return { title, cell: { w: Math.max(4, cw - edge), h: Math.max(4, ch - edge) } };
}

/**
 * The status widget's word and colour for a machine record: the stop text while counting is
 * stopped (when set), else BIG, REG or CT text in its colour, else the normal text.
 */
export function statusLook(props, rec) {
  const p = obj(props);
  const s = statsOf(rec);
  if (hasStats(rec) && s.running !== true && str(p.stopText) !== '') {
    return { text: str(p.stopText), color: colorOr(p.normalColor, '#ffffff') };
  }
  if (s.phase === 'big') return { text: str(p.bigText), color: colorOr(p.bigColor, '#f33') };
  if (s.phase === 'reg') return { text: str(p.regText), color: colorOr(p.regColor, '#39f') };
  if (s.inCT === true) {
    return { text: str(p.ctText) !== '' ? str(p.ctText) : ctName(rec) + '中', color: colorOr(p.ctColor, '#ffcc00') };
  }
  return { text: str(p.normalText), color: colorOr(p.normalColor, '#ffffff') };
}
