// The stat boxes (tenjo, slumpinfo, rendiff) without a DOM: their rows and titles from a machine
// record, the decoration at the top-left (the tag) and the sizes of title, labels, numbers and
// units. Text is measured by the caller's `measure(text, canvasFont)`.

import { ceiling } from './ceiling.js';
import { renDiff } from './chain.js';
import { clampNum, colorOr, MAX_PX } from './frame.js';
import { graphWalk } from './graph-walk.js';
import { isSegmentFont } from './fonts.js';
import { bonusEntries, runningBonus, statsOf } from './machine-record.js';
import { canvasFont, cssFamily, glowShadows, shrinkToFit } from './text-look.js';
import { arr, num, obj, str } from './values.js';

/** What a ceiling counter says while no ceiling is set, in its normal colour. */
export const NO_CEILING_TEXT = '天井未設定';

const signedText = (v) => (v > 0 ? '+' + v : String(v));
const bySign = (p, v) => (v > 0 ? colorOr(p.plusColor, '#ff5a5a') : v < 0 ? colorOr(p.minusColor, '#4da3ff') : colorOr(p.color, '#ffffff'));

/**
 * The ceiling row: the remaining games ("-" in front with `minus`), "+" and the games beyond a
 * reached cycle with `cycleOver`, or `reachText` when nothing remains; coloured `nearColor` near
 * and at the ceiling. `digits` is the width reserved: the digits of the limit (of 1000 without
 * one), plus one for the sign. Without any ceiling set it says NO_CEILING_TEXT in the normal
 * colour, with no digits reserved (no unlit segments behind it).
 */
export function tenjoRow(rec, props) {
  const p = obj(props);
  const c = ceiling(rec, p);
  const minus = p.minus !== false;
  const digits = String(c.limit > 0 ? Math.round(c.limit) : 1000).length + (minus ? 1 : 0);
  const near = colorOr(p.nearColor, '#ff3b3b');
  const unit = str(p.unit);
  if (!(c.limit > 0)) return { label: '', text: NO_CEILING_TEXT, color: colorOr(p.color, '#ffffff'), unit: '', digits: 0, plain: true };
  if (c.limit > 0 && c.left === 0 && c.cycle && p.cycleOver === true) {
    return { label: '', text: '+' + Math.max(0, Math.round(c.games - c.limit)), color: near, unit, digits };
  }
  if (c.left === 0 && str(p.reachText) !== '') return { label: '', text: str(p.reachText), color: near, unit: '', digits };
  const left = Math.round(c.left);
  const nearG = num(p.nearG, 0);
  const color = nearG > 0 && left <= nearG ? near : colorOr(p.color, '#ffffff');
  return { label: '', text: (minus && left > 0 ? '-' : '') + left, color, unit, digits };
}

/** The rows of the graph summary: worst drawdown, highest and lowest graph value, as switched on. */
export function slumpRows(rec, props) {
  const p = obj(props);
  const walk = graphWalk(rec);
  const unit = str(p.unit);
  const rows = [];
  if (p.showHamari !== false) {
    const v = Math.round(num(walk.maxDrop, 0));
    const neg = p.hamariMinus !== false && v > 0;
    rows.push({ label: str(p.hamariLabel), text: (neg ? '-' : '') + v, color: neg ? colorOr(p.minusColor, '#4da3ff') : colorOr(p.color, '#ffffff'), unit, digits: 0 });
  }
  for (const [on, label, v] of [[p.showMax !== false, p.maxLabel, walk.max], [p.showMin === true, p.minLabel, walk.min]]) {
    if (!on) continue;
    const n = Math.round(num(v, 0));
    rows.push({ label: str(label), text: signedText(n), color: bySign(p, n), unit, digits: 0 });
  }
  return rows;
}

/** The length of the chain a chain box shows: the running chain in a bonus, else the last bonus's. */
export function chainLength(rec) {
  if (runningBonus(rec)) return Math.max(1, Math.trunc(num(statsOf(rec).chain, 1)));
  const list = bonusEntries(rec);
  return list.length ? Math.max(0, Math.trunc(num(list[list.length - 1].ren, 0))) : 0;
}

/**
 * What a stat box shows: { title, rows: [{ label, text, color, unit, digits }], hidden }.
 * The chain box's title gets the chain's length + "連" (+ "中" in a bonus) with `showRen`, and
 * with `onlyRen` it is hidden outside the editor below a chain of two.
 */
export function statBox(type, rec, props, editor = false) {
  const p = props && typeof props === 'object' ? props : {};
  if (type === 'tenjo') return { title: str(p.title), rows: [tenjoRow(rec, p)], hidden: false };
  if (type === 'slumpinfo') return { title: str(p.title), rows: slumpRows(rec, p), hidden: false };
  const len = chainLength(rec);
  let title = str(p.title);
  if (p.showRen !== false && len > 0) {
    title = (title !== '' ? title + ' ' : '') + len + '連' + (runningBonus(rec) ? '中' : '');
  }
  const v = Math.round(num(renDiff(rec), 0));
  const row = { label: '', text: signedText(v), color: bySign(p, v), unit: str(p.unit), digits: 0 };
  return { title, rows: [row], hidden: !editor && p.onlyRen === true && len < 2 };
}

const JAPANESE = /Meiryo|Gothic|Mincho|BIZ|DSEG/i;
const GENERIC = /^(?:serif|sans-serif|monospace|cursive|fantasy|system-ui)$/i;

/** The tag's font list: one without a Japanese family gets "Meiryo" before its generic family. */
export function tagFamily(font) {
  const list = cssFamily(font);
  if (JAPANESE.test(list)) return list;
  const parts = list.split(',').map((s) => s.trim()).filter(Boolean);
  const g = parts.findIndex((s) => GENERIC.test(s));
  if (g < 0) parts.push('"Meiryo"');
  else parts.splice(g, 0, '"Meiryo"');
  return parts.join(', ');
}

const r1 = (v) => Math.round(v * 10) / 10;

/** The tag's text outline: 4 copies, 8 from a width of 2 up (the diagonal ones at 0.7 × width). */
export function tagOutline(width, color) {
  const w = clampNum(width, 0, 200, 0);
  if (!(w > 0)) return [];
  const c = colorOr(color, 'rgba(0,0,0,0.61)');
  const at = [[w, 0], [-w, 0], [0, w], [0, -w]];
  if (w >= 2) for (const [x, y] of [[1, 1], [1, -1], [-1, 1], [-1, -1]]) at.push([x * 0.7 * w, y * 0.7 * w]);
  return at.map(([x, y]) => r1(x) + 'px ' + r1(y) + 'px 0 ' + c);
}

/**
 * The tag's look for a widget h px high: { text, px, line, padX, padY, radius, italic, bold,
 * family, color, bg, border, borderColor, shadow, boxShadow, letter, x, y }; null without a tag.
 */
export function tagLook(props, h) {
  const p = obj(props);
  const text = str(p.tag);
  if (text === '') return null;
  const size = clampNum(p.tagSize, 0, MAX_PX, 0) || Math.max(10, Math.min(30, 0.23 * num(h, 0)));
  const radius = num(p.tagRadius, -1);
  const shadow = [...tagOutline(p.tagOutline, p.tagOutlineColor), ...glowShadows(p.tagGlow, p.tagGlowColor, 1)];
  return {
    text,
    px: size,
    line: 1.3 * size,
    padX: clampNum(p.tagPadX, 0, MAX_PX, 0) || 0.22 * size,
    padY: clampNum(p.tagPadY, 0, MAX_PX, 0),
    radius: radius >= 0 ? Math.min(radius, MAX_PX) : Math.max(4, clampNum(p.radius, 0, MAX_PX, 0)) + 1,
    italic: p.tagItalic !== false,
    bold: p.tagBold === true,
    family: tagFamily(p.tagFont),
    color: colorOr(p.tagColor, '#ffffff'),
    bg: colorOr(p.tagBg, '#2ed3fc'),
    border: clampNum(p.tagBorderWidth, 0, 200, 0),
    borderColor: colorOr(p.tagBorderColor, '#ffffff'),
    shadow: shadow.length ? shadow.join(', ') : 'none',
    boxShadow: p.tagShadow === true ? '2px 3px 6px rgba(0,0,0,0.6)' : 'none',
    letter: clampNum(p.tagLetter, -100, 100, 0),
    x: clampNum(p.tagX, -MAX_PX, MAX_PX, 0),
    y: clampNum(p.tagY, -MAX_PX, MAX_PX, 0),
  };
}

/**
 * Where a stat box's parts go inside its inner box (inner.w × inner.h), given the tag's outer
 * size `tag` ({ w, h } or null) and `measure(text, font)`:
 * { title: { px, line, indent, top, below } or null, rowH, rows: [{ labelW, labelPx, unitW,
 * unitPx, numPx }] }. The title is indented past the tag unless that shrinks it below 80 % of its
 * size; then it goes below the tag without indentation.
 */
export function statLayout(props, content, inner, tag, measure) {
  const p = obj(props);
  const box = { title: str(obj(content).title), rows: arr(obj(content).rows) };
  const size = obj(inner);
  const W = Math.max(4, num(size.w, 4));
  const H = Math.max(4, num(size.h, 4));
  const n = Math.max(1, box.rows.length);
  const m = typeof measure === 'function' ? measure : () => 0;
  let title = null;
  let used = 0;
  if (box.title !== '') {
    const T = Math.min(clampNum(p.titleSize, 0, MAX_PX, 0) || Math.round((H / (n + 1.6)) * 0.75), 0.45 * H);
    const font = (px) => canvasFont(p.labelFont, true, false, px);
    const indent = tag ? tag.w + Math.max(0, num(p.tagX, 0)) + 4 : 0;
    const wide = m(box.title, font(T));
    let px = shrinkToFit(T, wide, W - indent);
    let below = false;
    let top = 0;
    if (tag && px < 0.8 * T) {
      below = true;
      top = Math.max(0, tag.h + num(p.tagY, 0));
      px = shrinkToFit(T, wide, W);
    }
    title = { px, line: 1.2 * T, indent: below ? 0 : indent, top, below };
    used = top + 1.2 * T;
  }
  const rowH = Math.max(4, (H - used) / n);
  const seg = isSegmentFont(p.font);
  const rows = box.rows.map((r) => {
    let labelW = 0;
    let labelPx = 0;
    if (r.label !== '') {
      labelW = 0.42 * W;
      labelPx = shrinkToFit(0.5 * rowH, m(r.label, canvasFont(p.labelFont, true, false, 0.5 * rowH)), labelW);
      labelW = Math.min(labelW, m(r.label, canvasFont(p.labelFont, true, false, labelPx)) + 0.06 * W);
    }
    const unitW = r.unit !== '' ? 0.12 * W : 0;
    const free = Math.max(4, W - labelW - unitW);
    let numPx = 0.78 * rowH;
    // A plain row (a word, not a number) is set in the label font.
    const font = r.plain ? p.labelFont : p.font;
    if (seg && !r.plain) numPx = Math.min(numPx, free / (Math.max(r.text.length, r.digits, 1) * 0.9));
    else numPx = shrinkToFit(r.plain ? 0.5 * rowH : numPx, m(r.text, canvasFont(font, p.bold, false, r.plain ? 0.5 * rowH : numPx)), free);
    numPx = Math.max(6, numPx);
    // The unit shrinks to its share of the width rather than being cut.
    let unitPx = Math.min(0.42 * rowH, 0.6 * numPx);
    const unitText = r.unit !== '' ? m(r.unit, canvasFont(p.labelFont, true, false, unitPx)) : 0;
    if (unitText > unitW - 1) unitPx = shrinkToFit(unitPx, unitText, unitW - 1);
    return { labelW, labelPx, unitW, unitPx, numPx };
  });
  return { title, rowH, rows };
}
