// The stage: one layout shown inside a host element, its widgets drawn from the live records.
// Each widget is an absolutely placed block of class "widget" and "w-" + type; its frame
// (background by phase, border, radius, shadow, blink, visibility) is set on every update, its
// content only when the widget's signature changed or the update is forced.
//
// Everything from layouts and records reaches the DOM as text (textContent) and through single
// CSSOM properties; colours pass lib/frame.js `safeColor`, so a `url(…)` is never a colour.

import { newMachine } from '../lib/live.js';
import { widgetMachine, widgetProps } from '../lib/layout.js';
import { layoutTheme } from '../lib/theme.js';
import { clampNum, colorOr, framePhase, frameStyle, innerSize, MAX_PX, safeColor } from '../lib/frame.js';
import { fieldNegative, fmtField } from '../lib/fields.js';
import { fillTemplate, templateUses } from '../lib/template.js';
import { hasStats, statsOf } from '../lib/machine-record.js';
import { showInMet } from '../lib/show-in.js';
import { layoutPicture } from '../lib/images.js';
import {
  canvasFont, cutText, fitFontSize, ghostText, glowShadows, hasTitle,
  outline8, segmentText, shrinkToFit, showsGhost, statusLook, textBoxes, textColor, textLines,
  textShadow,
} from '../lib/text-look.js';
import { gcdLook, gcdSizes, IDEO_SPACE, machineSizes, machineTexts } from '../lib/name-boxes.js';
import { arr, obj, str } from '../lib/values.js';
import { el } from './dom.js';
import { ensureStyleSheet, measure, px, setFont, setShown, setStyle } from './style.js';
import { liveSource } from './live-source.js';
import { createHistory, drawHistory } from './widget-history.js';
import { createPayout, drawPayout } from './widget-payout.js';
import { createStatBox, drawStatBox } from './widget-statbox.js';
import { createRankBoard, drawRankBoard } from './widget-rankboard.js';
import { createGraphParts, drawGraph } from './widget-graph.js';
import { createMeterParts, drawMeter } from './widget-meter.js';
import { createSettingParts, drawSetting } from './widget-setting.js';
import { createAlert, drawAlert } from './widget-alert.js';
import { followCount, followPhase } from './motion.js';
import { motionOn } from '../lib/motion.js';

/** At most this many widgets of a layout are shown (a hostile document may list millions). */
export const MAX_WIDGETS = 500;
/** The largest canvas and widget side, in pixels. */
export const MAX_SIDE = 16384;

const CLOCK_FIELDS = ['clock', 'elapsed'];
// Types that draw before the machine's first statistics arrive (with an empty record).
const DRAW_EMPTY = new Set(['label', 'box', 'image', 'rankboard']);
// Types with an entrance and glow pulses when a bonus starts.
const ENTERS = new Set(['value', 'status', 'box', 'tenjo', 'slumpinfo', 'rendiff']);

/** Adds the stage's style sheet to the document once. */
export function ensureStageStyles(doc = document) {
  ensureStyleSheet('/ui/stage.css', 'data-stage-css', doc);
}

function widest(lines, font) {
  let w = 0;
  for (const l of lines) if (l !== '') w = Math.max(w, measure(l, font));
  return w;
}

const JUSTIFY = { left: 'flex-start', center: 'center', right: 'flex-end' };
const ALIGN_ITEMS = { top: 'flex-start', middle: 'center', bottom: 'flex-end' };
const side = (v) => (v === 'left' || v === 'right' ? v : 'center');
const vside = (v) => (v === 'top' || v === 'bottom' ? v : 'middle');

// ---------------------------------------------------------------------------------------------
// Building and placing

/**
 * The item of one widget: { el, w, ctx, sig, parts } with the element built for its type and
 * the per-type element references in `parts`. Call positionWidget and updateWidget to show it.
 */
export function createWidget(w, ctx = {}) {
  const type = str(w && w.type);
  const e = el('div', 'widget w-' + type.replace(/[^a-z]/gi, ''));
  e.setAttribute('data-id', str(w && w.id));
  const parts = {};
  if (type === 'value' || type === 'label' || type === 'status') {
    e.classList.add('tl');
    parts.title = el('div', 'tl-title');
    parts.cell = el('div', 'tl-cell');
    parts.ghost = el('div', 'tl-ghost');
    parts.text = el('div', 'tl-text');
    parts.cell.append(parts.ghost, parts.text);
    setShown(parts.title, false);
    e.append(parts.title, parts.cell);
  } else if (type === 'image') {
    parts.img = el('img');
    parts.img.alt = '';
    parts.img.draggable = false;
    parts.src = '';
    setShown(parts.img, false);
    e.append(parts.img);
  } else if (type === 'machinebox') {
    parts.box = el('div', 'mb-inline');
    parts.maker = el('span');
    parts.name = el('span');
    e.append(parts.box);
  } else if (type === 'gcd') {
    parts.title = el('div', 'gcd-title');
    parts.row = el('div', 'gcd-row');
    parts.img = el('img');
    parts.img.alt = '';
    parts.img.draggable = false;
    parts.src = '';
    parts.num = el('div', 'gcd-num');
    parts.ghost = el('div');
    parts.text = el('div');
    parts.num.append(parts.ghost, parts.text);
    parts.row.append(parts.img, parts.num);
    e.append(parts.title, parts.row);
  } else if (type === 'graph') {
    createGraphParts(e, ctx, parts);
  } else if (type === 'meter') {
    createMeterParts(e, parts);
  } else if (type === 'history') {
    createHistory(e, parts);
  } else if (type === 'payout') {
    createPayout(e, parts);
  } else if (type === 'tenjo' || type === 'slumpinfo' || type === 'rendiff') {
    createStatBox(e, parts);
  } else if (type === 'rankboard') {
    createRankBoard(e, parts);
  } else if (type === 'setting') {
    createSettingParts(e, parts);
  } else if (type === 'alert') {
    createAlert(e, parts);
  }
  return { el: e, w, ctx, sig: null, fsig: null, look: null, parts };
}

// Generations of item looks handed out so far.
let looks = 0;

/**
 * The effective properties of an item's widget (`props`) with a generation number (`gen`), merged
 * and themed once and kept while the widget's `p` object and the stage's theme are the same ones.
 * The editor changes `p` in place and then draws the widget forced, places it again or builds it
 * anew, so `force` and positionWidget make them again. Widgets put `gen` in their signatures in
 * place of the properties themselves: a new generation (never one seen before) is a new look.
 */
export function itemLook(item, force) {
  const w = item.w;
  const theme = obj(item.ctx).theme;
  const c = item.look;
  if (!force && c && c.src === w.p && c.theme === theme) return c;
  looks += 1;
  item.look = { src: w.p, theme, props: widgetProps(w, theme), gen: looks, frames: {}, frameKeys: {} };
  return item.look;
}

// The frame of a look in the phase of `stats` (made once per phase) and its text.
function lookFrame(look, stats) {
  const phase = framePhase(stats);
  let fr = look.frames[phase];
  if (!fr) {
    fr = frameStyle(look.props, stats);
    look.frames[phase] = fr;
    look.frameKeys[phase] = JSON.stringify(fr);
  }
  return fr;
}

/** Places a widget's element at its position and size, stacked by `z`, hidden when `hidden`. */
export function positionWidget(item) {
  const w = item.w;
  const s = item.el.style;
  s.left = px(clampNum(w.x, -MAX_SIDE, MAX_SIDE, 0));
  s.top = px(clampNum(w.y, -MAX_SIDE, MAX_SIDE, 0));
  s.width = px(clampNum(w.w, 1, MAX_SIDE, 100));
  s.height = px(clampNum(w.h, 1, MAX_SIDE, 100));
  s.zIndex = String(Math.round(clampNum(w.z, -1e6, 1e6, 0)));
  s.display = w.hidden === true ? 'none' : '';
  item.sig = null;
  item.look = null;
}

// ---------------------------------------------------------------------------------------------
// Drawing

function applyFrame(item, fr, key) {
  if (item.fsig === key) return;
  item.fsig = key;
  const s = item.el.style;
  s.backgroundColor = fr.bg || 'transparent';
  s.borderStyle = fr.borderWidth > 0 ? 'solid' : 'none';
  s.borderWidth = px(fr.borderWidth);
  s.borderColor = fr.borderColor || 'transparent';
  s.borderRadius = px(fr.radius);
  s.padding = px(fr.padding);
  s.opacity = String(fr.opacity);
  s.boxShadow = fr.shadow || 'none';
  item.el.classList.toggle('blink', fr.blink);
}

// The shared drawing of value, label and status: title cell, fitted text, shadows, unlit segments.
// What follows from the look and the box alone (the title, the cells, the faces, alignment and
// shadow) is set again only when they changed or the drawing is forced; a new text sets its size,
// text and colour.
function drawText(item, p, fr, text, color) {
  const { w, parts } = item;
  const shown = cutText(segmentText(text, p.font));
  const lookKey = JSON.stringify([w.w, w.h, item.look.gen, fr.padding, fr.borderWidth]);
  const sig = JSON.stringify([shown, color]) + lookKey;
  if (sig === item.sig) return;
  const fresh = item.sig === null || parts.lookKey !== lookKey;
  item.sig = sig;
  if (fresh) {
    parts.lookKey = lookKey;
    parts.boxes = drawTitle(item, p, fr);
  }
  const boxes = parts.boxes;
  const lines = textLines(shown);
  // A fixed size needs no measuring.
  const wide = clampNum(p.fontSize, 0, MAX_PX, 0) > 0 ? 0 : widest(lines, canvasFont(p.font, p.bold, p.italic, 100));
  const size = fitFontSize(p.fontSize, shown, wide, lines.length, boxes.cell.w, boxes.cell.h);
  const a = side(p.align);
  const v = vside(p.valign);
  for (const layer of [parts.text, parts.ghost]) {
    if (!fresh) {
      setStyle(layer, 'fontSize', px(size));
      continue;
    }
    setFont(layer, p.font, p.bold, p.italic, size);
    setStyle(layer, 'justifyContent', JUSTIFY[a]);
    setStyle(layer, 'alignItems', ALIGN_ITEMS[v]);
    setStyle(layer, 'textAlign', a);
  }
  parts.text.textContent = shown;
  setStyle(parts.text, 'color', color);
  if (fresh) setStyle(parts.text, 'textShadow', textShadow(p));
  const ghost = showsGhost(p) && shown !== '';
  setShown(parts.ghost, ghost);
  parts.ghost.textContent = ghost ? ghostText(shown) : '';
  if (ghost) setStyle(parts.ghost, 'color', colorOr(p.ghostColor, 'rgba(255,255,255,0.12)'));
}

// The title cell of a text widget and the boxes of its title and text, from its look and box.
function drawTitle(item, p, fr) {
  const { w, parts } = item;
  const type = w.type;
  const titled = hasTitle(type, p);
  let titleW = 0;
  if (titled) {
    const t = parts.title;
    const size = clampNum(p.titleSize, 0, MAX_PX, 14) || 12;
    const titleText = cutText(p.title);
    t.textContent = titleText;
    setFont(t, p.titleFont, p.titleBold, false, size);
    setStyle(t, 'color', colorOr(p.titleColor, '#ffffff'));
    setStyle(t, 'backgroundColor', safeColor(p.titleBg) || 'transparent');
    const a = side(p.titleAlign);
    setStyle(t, 'justifyContent', JUSTIFY[a]);
    setStyle(t, 'padding', a === 'center' ? '0' : '0 6px');
    if (p.titlePos === 'left' || p.titlePos === 'right') {
      titleW = widest(textLines(titleText), canvasFont(p.titleFont, p.titleBold, false, size));
    }
  }
  const boxes = textBoxes(type, p, clampNum(w.w, 1, MAX_SIDE, 100), clampNum(w.h, 1, MAX_SIDE, 100), fr, titleW);
  setStyle(item.el, 'flexDirection', boxes.title ? boxes.title.direction : 'column');
  setShown(parts.title, !!boxes.title);
  if (boxes.title) {
    const t = parts.title;
    setStyle(t, 'flexBasis', px(boxes.title.size));
    setStyle(t, boxes.title.vertical ? 'height' : 'width', px(boxes.title.size));
    setStyle(t, boxes.title.vertical ? 'width' : 'height', '');
  }
  return boxes;
}

function drawValue(item, p, fr, rec) {
  const opts = { ...p, now: Date.now() };
  const text = fmtField(p.field, rec, opts);
  const color = textColor(p, rec.stats, '', fieldNegative(p.field, rec, opts));
  drawText(item, p, fr, text, color);
  followCount(item, p, rec, opts, item.ctx && item.ctx.editor === true);
}

function drawLabel(item, p, fr, rec) {
  const text = fillTemplate(cutText(p.text), rec, { now: Date.now() });
  drawText(item, p, fr, text, textColor(p, rec.stats, '', false));
}

function drawStatus(item, p, fr, rec, editor) {
  const look = statusLook(p, rec);
  // The editor shows the BIG word where nothing would be seen, so the widget can be placed.
  const text = look.text === '' && editor ? str(p.bigText) : look.text;
  drawText(item, p, fr, text, textColor(p, rec.stats, look.color, false));
}

function setPicture(parts, src) {
  if (parts.src === src) return;
  parts.src = src;
  if (src) parts.img.src = src;
  else parts.img.removeAttribute('src');
  setShown(parts.img, src !== '');
}

function drawImage(item, p) {
  const fit = p.fit === 'cover' || p.fit === 'fill' ? p.fit : 'contain';
  setStyle(item.parts.img, 'objectFit', fit);
  setPicture(item.parts, layoutPicture(p.src));
}

function drawMachineBox(item, p, fr, rec, editor) {
  const { w, parts } = item;
  const t = machineTexts(p, rec, editor);
  const sig = JSON.stringify([t, w.w, w.h, item.look.gen, fr.padding, fr.borderWidth]);
  if (sig === item.sig) return;
  item.sig = sig;
  const inner = innerSize(clampNum(w.w, 1, MAX_SIDE, 100), clampNum(w.h, 1, MAX_SIDE, 100), fr, 1);
  const maker = cutText(t.maker);
  const name = cutText(t.name);
  const sizes = machineSizes(p, inner.h, maker !== '');
  const shadow = [...outline8(p.outline, p.outlineColor), ...glowShadows(p.glow, p.glowColor, 1)].join(', ') || 'none';
  const a = side(p.align);
  const box = parts.box;
  parts.maker.textContent = maker;
  parts.name.textContent = name;
  setStyle(parts.maker, 'color', colorOr(p.makerColor, '#cfd6e6'));
  setStyle(parts.name, 'color', colorOr(p.nameColor, '#ffffff'));
  for (const s of [parts.maker, parts.name]) {
    setStyle(s, 'textShadow', shadow);
    setStyle(s, 'textAlign', a);
  }
  let makerPx;
  let namePx;
  if (sizes.arrange === 'stack') {
    box.className = '';
    setStyle(box, 'height', '100%');
    setStyle(box, 'display', 'block');
    makerPx = shrinkToFit(sizes.makerPx, measure(maker, canvasFont(p.makerFont, p.bold, false, sizes.makerPx)), inner.w);
    namePx = shrinkToFit(sizes.namePx, measure(name, canvasFont(p.font, p.bold, false, sizes.namePx)), inner.w);
    for (const [s, line] of [[parts.maker, sizes.makerLine], [parts.name, sizes.nameLine]]) {
      s.className = 'mb-line';
      setStyle(s, 'height', px(line));
      setStyle(s, 'justifyContent', JUSTIFY[a]);
    }
    setShown(parts.maker, maker !== '');
    if (box.firstChild !== parts.maker) box.replaceChildren(parts.maker, parts.name);
  } else {
    box.className = 'mb-inline';
    setStyle(box, 'display', '');
    setStyle(box, 'justifyContent', JUSTIFY[a]);
    const withMaker = sizes.arrange === 'inline' && maker !== '';
    const makerText = withMaker ? maker + IDEO_SPACE : '';
    parts.maker.textContent = makerText;
    const total = measure(makerText, canvasFont(p.makerFont, p.bold, false, sizes.makerPx || 1))
      + measure(name, canvasFont(p.font, p.bold, false, sizes.namePx));
    namePx = shrinkToFit(sizes.namePx, total, inner.w);
    makerPx = Math.max(6, namePx * 0.7);
    for (const s of [parts.maker, parts.name]) {
      s.className = '';
      setStyle(s, 'height', '');
      setStyle(s, 'justifyContent', '');
    }
    setShown(parts.maker, withMaker);
    let row = box.firstChild;
    if (!row || !row.classList || !row.classList.contains('mb-row')) {
      row = el('div', 'mb-row');
      box.replaceChildren(row);
    }
    if (row.firstChild !== parts.maker) row.replaceChildren(parts.maker, parts.name);
  }
  setFont(parts.maker, p.makerFont, p.bold, false, makerPx);
  setFont(parts.name, p.font, p.bold, false, namePx);
}

function drawGcd(item, p, fr, rec, editor) {
  const { w, parts } = item;
  const look = gcdLook(p, rec, editor);
  const sig = JSON.stringify([look, w.w, w.h, item.look.gen, fr.padding, fr.borderWidth]);
  if (sig === item.sig) return;
  item.sig = sig;
  const inner = innerSize(clampNum(w.w, 1, MAX_SIDE, 100), clampNum(w.h, 1, MAX_SIDE, 100), fr, 1);
  const sz = gcdSizes(p, inner.w, inner.h, look.digits, look.picture !== '');
  const tc = colorOr(p.titleColor, '#ffcc00');
  parts.title.textContent = cutText(look.title);
  setStyle(parts.title, 'height', px(sz.titleH));
  setFont(parts.title, p.titleFont, true, false, sz.titlePx);
  setStyle(parts.title, 'color', tc);
  setStyle(parts.title, 'textShadow', '0 0 10px ' + tc + ', 2px 2px 0 #000');
  setStyle(parts.row, 'height', px(sz.rowH));
  setPicture(parts, look.picture);
  setStyle(parts.img, 'width', px(sz.pic));
  setStyle(parts.img, 'height', px(sz.pic));
  setStyle(parts.img, 'marginRight', px(sz.gap));
  for (const layer of [parts.text, parts.ghost]) setFont(layer, p.font, true, false, sz.numPx);
  parts.text.textContent = segmentText(look.text, p.font);
  setStyle(parts.text, 'color', colorOr(p.color, '#fff36a'));
  setStyle(parts.text, 'textShadow', glowShadows(p.glow, p.glowColor).join(', ') || 'none');
  const ghost = p.ghost === true;
  setShown(parts.ghost, ghost);
  parts.ghost.textContent = ghost ? '8'.repeat(look.digits) : '';
  if (ghost) setStyle(parts.ghost, 'color', colorOr(p.ghostColor, 'rgba(255,220,0,0.08)'));
}

// The record a widget draws before its machine's first statistics: empty, or in the editor an
// empty statistics object, so values show their zero form where they will stand.
const EMPTY = newMachine();
const EDITOR_EMPTY = { ...newMachine(), stats: {} };

/**
 * Draws one widget from a machine record: frame, visibility and the type's content. Content is
 * redrawn only when its signature changed, or always with `force`.
 */
export function updateWidget(item, rec, force) {
  const w = item.w;
  const ctx = obj(item.ctx);
  const editor = ctx.editor === true;
  const type = w.type;
  let r = rec && typeof rec === 'object' ? rec : EMPTY;
  if (!hasStats(r)) {
    if (editor && !DRAW_EMPTY.has(type)) r = { ...EDITOR_EMPTY, settings: r.settings };
    else if (!DRAW_EMPTY.has(type)) return;
    else r = EMPTY;
  }
  if (force) item.sig = null;
  const look = itemLook(item, force);
  const p = look.props;
  const stats = statsOf(r);
  const fr = lookFrame(look, stats);
  applyFrame(item, fr, look.frameKeys[framePhase(stats)]);
  const visibility = editor || showInMet(p.showIn, stats) ? '' : 'hidden';
  if (item.visibility !== visibility) {
    item.visibility = visibility;
    setStyle(item.el, 'visibility', visibility);
  }
  if (ENTERS.has(type)) followPhase(item, p, r, editor);
  switch (type) {
    case 'value': return drawValue(item, p, fr, r);
    case 'label': return drawLabel(item, p, fr, r);
    case 'status': return drawStatus(item, p, fr, r, editor);
    case 'image': return drawImage(item, p);
    case 'machinebox': return drawMachineBox(item, p, fr, r, editor);
    case 'gcd': return drawGcd(item, p, fr, r, editor);
    case 'history': return drawHistory(item, p, fr, r, editor);
    case 'payout': return drawPayout(item, p, fr, r);
    case 'tenjo': case 'slumpinfo': case 'rendiff': return drawStatBox(item, p, fr, r, editor);
    case 'rankboard': return drawRankBoard(item, p, fr, r, editor, rec);
    case 'graph': return drawGraph(item, p, fr, r, force === true);
    case 'meter': return drawMeter(item, p, fr, r);
    case 'setting': return drawSetting(item, p, fr, r, editor);
    case 'alert': return drawAlert(item, p, fr, r, editor);
    default: return undefined;
  }
}

// Widgets whose picture is their frame alone (a box) or a fixed picture: a change of their machine
// can alter only the frame's look and whether they are shown, so the stage asks for a frame for
// them only when that changed.
const STILL = new Set(['box', 'image']);

// What a still widget shows of the machine record: its frame's look and whether it is shown.
function stillKey(item, rec) {
  const r = rec && typeof rec === 'object' ? rec : EMPTY;
  if (!hasStats(r)) return '';
  const look = itemLook(item);
  const stats = statsOf(r);
  lookFrame(look, stats);
  return look.frameKeys[framePhase(stats)] + showInMet(look.props.showIn, stats);
}

/** Ends the timers a widget keeps (an alert's toast), before the widgets are removed. */
export function stopItems(items) {
  for (const item of items) {
    if (item.parts && item.parts.timer) clearTimeout(item.parts.timer);
    if (item.parts) item.parts.timer = 0;
  }
}

/** True for widgets that change with the clock: clock or elapsed values and labels using them. */
function clockBound(w) {
  const p = obj(w.p);
  if (w.type === 'value') return CLOCK_FIELDS.includes(widgetProps(w).field);
  if (w.type === 'label') return templateUses(widgetProps(w).text, CLOCK_FIELDS) || templateUses(p.text, CLOCK_FIELDS);
  return false;
}

// ---------------------------------------------------------------------------------------------
// The stage

/**
 * A layout shown in `host`. Options: `machine` (page machine, over the layout's), `only` (just
 * the widget with this id, at 0,0), `forceBg` (a background instead of the layout's;
 * "transparent" for none), `interactive`, `editor` (every widget visible, placeholders, `showIn`
 * ignored). `source` is the live data (ui/live-source.js by default).
 */
export class Stage {
  constructor(host, opts = {}, source = liveSource) {
    this.host = host;
    this.opts = { machine: 0, only: '', forceBg: '', interactive: false, editor: false, motion: true, ...obj(opts) };
    this.opts.motionOn = this.opts.motion !== false;
    this.source = source;
    this.layout = null;
    this.items = [];
    this.missing = false;
    ensureStageStyles(host.ownerDocument || document);
    this.root = el('div', 'stage');
    host.append(this.root);
    // Only the machines its widgets show: another machine's change draws no frame here.
    this.unsubscribe = source.onData((changed) => this.refresh(changed), (m) => this.shows(m));
    // The clock runs only while a widget shows the time and the page is seen (see syncClock).
    this.timer = 0;
    this.clocked = [];
    this.onVisibility = () => this.syncClock();
    document.addEventListener('visibilitychange', this.onVisibility);
    // Fitted text is measured again when a web font arrives, so nothing stays fitted to a
    // fallback face.
    this.onFonts = () => this.refresh(null, true);
    if (document.fonts && document.fonts.addEventListener) document.fonts.addEventListener('loadingdone', this.onFonts);
  }

  /** The machine a widget shows: its own, else the stage's, else the layout's, else 1. */
  machineOf(w) {
    return widgetMachine(w, this.opts.machine, this.layout);
  }

  /**
   * Whether some widget of the stage shows machine m and may look different now: any widget but a
   * still one, and a still one whose look changed since it was drawn (in the editor, any).
   */
  shows(m) {
    return this.items.some((item) => this.machineOf(item.w) === m
      && (!STILL.has(item.w.type) || this.opts.editor || stillKey(item, this.source.machine(m)) !== item.still));
  }

  /** Shows a (normalised) layout: sizes the root, builds every widget and draws it, forced. */
  setLayout(layout) {
    const L = obj(layout);
    this.layout = L;
    this.opts.motionOn = motionOn(L, this.opts.motion !== false);
    stopItems(this.items);
    this.root.replaceChildren();
    this.items = [];
    let width = clampNum(L.width, 1, MAX_SIDE, 1920);
    let height = clampNum(L.height, 1, MAX_SIDE, 1080);
    let widgets = arr(L.widgets).slice(0, MAX_WIDGETS).filter((w) => w && typeof w === 'object');
    this.missing = false;
    if (this.opts.only) {
      const one = widgets.find((w) => w.id === this.opts.only);
      this.missing = !one;
      widgets = one ? [{ ...one, x: 0, y: 0 }] : [];
      if (one) {
        width = clampNum(one.w, 1, MAX_SIDE, 100);
        height = clampNum(one.h, 1, MAX_SIDE, 100);
      }
    }
    this.width = width;
    this.height = height;
    this.root.style.width = px(width);
    this.root.style.height = px(height);
    let bg;
    if (this.opts.forceBg) bg = this.opts.forceBg === 'transparent' ? '' : safeColor(this.opts.forceBg);
    else bg = L.bg === 'transparent' ? '' : safeColor(L.bg);
    this.root.style.backgroundColor = bg || 'transparent';
    // Every widget of the stage reads the layout's theme through the shared options.
    this.opts.theme = layoutTheme(L);
    const ctx = this.opts;
    for (const w of widgets) {
      const item = createWidget(w, ctx);
      positionWidget(item);
      this.root.append(item.el);
      this.items.push(item);
    }
    this.refresh(null, true);
    this.syncClock();
  }

  /**
   * Runs the once-a-second clock while some shown widget tells the time and the page is
   * visible; otherwise no timer runs at all. A page shown again redraws its clocks at once.
   * Call it again after changing the widgets of `items` in place.
   */
  syncClock() {
    this.clocked = this.items.filter((item) => item.w.hidden !== true && clockBound(item.w));
    const want = this.clocked.length > 0 && !document.hidden;
    if (want && !this.timer) {
      this.timer = setInterval(() => this.refreshClock(), 1000);
      this.refreshClock();
    } else if (!want && this.timer) {
      clearInterval(this.timer);
      this.timer = 0;
    }
  }

  /**
   * Draws the widgets of the changed machines (all of them without a list, or with `force`).
   * An error in one widget is logged; the others still draw.
   */
  refresh(changed, force) {
    const list = Array.isArray(changed) ? changed : null;
    for (const item of this.items) {
      const m = this.machineOf(item.w);
      if (list && !force && !list.includes(m)) continue;
      try {
        const rec = this.source.machine(m);
        updateWidget(item, rec, force === true);
        if (STILL.has(item.w.type)) item.still = stillKey(item, rec);
      } catch (e) {
        console.error('widget', item.w.id, e);
      }
    }
  }

  /** Redraws the widgets that show the time (their text changes by the minute). */
  refreshClock() {
    for (const item of this.clocked) {
      try {
        updateWidget(item, this.source.machine(this.machineOf(item.w)), false);
      } catch (e) {
        console.error('widget', item.w.id, e);
      }
    }
  }

  /** The item of the widget with this id, or null. */
  find(id) {
    return this.items.find((i) => i.w.id === id) || null;
  }

  /** Unsubscribes, stops the clock and removes the root. */
  destroy() {
    this.unsubscribe();
    stopItems(this.items);
    this.items = [];
    this.syncClock();
    document.removeEventListener('visibilitychange', this.onVisibility);
    if (document.fonts && document.fonts.removeEventListener) document.fonts.removeEventListener('loadingdone', this.onFonts);
    this.root.remove();
  }
}
