// The graph widget on a canvas: the slump graph (the coin difference over the games) and the bar
// charts of the gaps between bonuses and their distributions. The numbers come from
// lib/graph-scale.js; this module only draws them.
//
// A graph redraws when its picture's data (graphPictureKey), mode, size or properties change, at most
// every 120 ms (1000 ms for a day of more than 20000 points): a change inside that time is drawn
// once when the time is up. Forced drawings are not limited. The element carries what was drawn
// for people who check it: `data-mode`, `data-draws` (how many drawings so far) and `data-graph`
// (the ranges, steps and label texts, as JSON).

import { GRAPH_MODES, graphModeName } from '../lib/graph-modes.js';
import { clampNum, colorOr, innerSize, MAX_PX, safeColor } from '../lib/frame.js';
import {
  axisPx, barScale, graphMode, graphPictureKey, labelEvery, lineKey, markClass, markedClasses, plotArea, redrawGap,
  slumpScale, slumpXTicks, thinIndices, xLabel, xLabelRoom,
} from '../lib/graph-scale.js';
import { ctName, historyOf, pointsOf, settingsOf } from '../lib/machine-record.js';
import { DRAW_IN_MS, drawInPlays, drawInState, segmentBox } from '../lib/graph-draw-in.js';
import { canvasFont } from '../lib/text-look.js';
import { num } from '../lib/values.js';
import { el } from './dom.js';
import { originOf } from './motion.js';
import { sizeCanvas } from './widget-canvas.js';

const MAX_SIDE = 16384;
const GRAD = '#ff9ad5,#fff2a8,#b8f5b0,#8fe3ff,#b9a8ff';

/**
 * The graph's element parts: a tab row (hidden unless `tabs`) and the canvas. In an interactive
 * stage (`ctx.interactive`) a tab click picks that mode for this widget and redraws at once;
 * elsewhere the tabs only show the mode. The references are added to the item's `parts`.
 */
export function createGraphParts(e, ctx, parts) {
  const tabs = el('div', 'g-tabs');
  const s = tabs.style;
  s.display = 'none';
  s.flexWrap = 'wrap';
  s.gap = '2px';
  s.paddingBottom = '2px';
  const canvas = el('canvas');
  canvas.style.display = 'block';
  // The plot holds the canvas and, over it, the clip that draws the newest segment in.
  const plot = el('div', 'g-plot');
  plot.style.position = 'relative';
  plot.append(canvas);
  e.append(tabs, plot);
  Object.assign(parts, { tabs, canvas, plot, tab: '', from: null, last: -Infinity, timer: 0, draws: 0, tabSig: '', redraw: null, drawn: null, drawIns: 0, clip: null });
  tabs.addEventListener('click', (ev) => {
    if (!ctx || ctx.interactive !== true) return;
    const b = ev.target && ev.target.closest ? ev.target.closest('button[data-mode]') : null;
    if (!b) return;
    parts.tab = b.getAttribute('data-mode');
    if (parts.redraw) parts.redraw();
  });
}

function setTabs(item, p, rec, mode) {
  const { parts } = item;
  const on = p.tabs === true;
  parts.tabs.style.display = on ? 'flex' : 'none';
  if (!on) return 0;
  const ct = ctName(rec);
  const sig = JSON.stringify([mode, ct, p.tabBg, p.tabActive, p.tabColor]);
  if (parts.tabSig !== sig) {
    parts.tabSig = sig;
    parts.tabs.replaceChildren(...GRAPH_MODES.map((m) => {
      const b = el('button', 'g-tab', graphModeName(m.key, ct));
      b.type = 'button';
      b.setAttribute('data-mode', m.key);
      const s = b.style;
      s.backgroundColor = m.key === mode ? colorOr(p.tabActive, '#ffffff') : colorOr(p.tabBg, '#d8d8d8');
      s.color = colorOr(p.tabColor, '#000000');
      s.borderStyle = 'solid';
      s.borderWidth = '1px';
      s.borderColor = 'rgba(0,0,0,0.25)';
      s.borderRadius = '3px';
      s.padding = '2px 8px';
      s.fontSize = '12px';
      s.cursor = item.ctx && item.ctx.interactive === true ? 'pointer' : 'default';
      return b;
    }));
  }
  return parts.tabs.offsetHeight || 26;
}

/**
 * Draws a graph widget from its effective properties `p`, frame `fr` and machine record, within
 * the redraw limits unless `force`.
 */
export function drawGraph(item, p, fr, rec, force) {
  const { w, parts } = item;
  const mode = graphMode(parts.tab, p.mode, GRAPH_MODES);
  // A message that leaves the picture's data as it was (a coin in, a stat of the same game)
  // leaves the canvas alone.
  const from = mode === 'slump' ? pointsOf(rec) : historyOf(rec);
  const sig = JSON.stringify([graphPictureKey(rec, mode), mode, w.w, w.h, item.look.gen, fr.padding, fr.borderWidth, parts.tab]);
  if (!force && sig === item.sig && from === parts.from) return;
  const now = performance.now();
  const wait = parts.last + redrawGap(pointsOf(rec).length) - now;
  if (!force && wait > 0) {
    parts.later = [p, fr, rec];
    if (!parts.timer) {
      parts.timer = setTimeout(() => {
        parts.timer = 0;
        if (!item.el.isConnected || !parts.later) return;
        const [lp, lf, lr] = parts.later;
        parts.later = null;
        drawGraph(item, lp, lf, lr, false);
      }, wait);
    }
    return;
  }
  parts.redraw = () => drawGraph(item, p, fr, rec, true);
  item.sig = sig;
  parts.from = from;
  parts.last = now;
  parts.later = null;
  const state = drawInState(originOf(rec) + '\u0000' + String(item.w.machine), JSON.stringify([mode, w.w, w.h, p, fr.padding, fr.borderWidth, parts.tab]), mode === 'slump' ? pointsOf(rec).length : 0);
  const moves = !item.ctx || item.ctx.motionOn !== false;
  const drawIn = mode === 'slump' && p.drawIn === true && drawInPlays(parts.drawn, state, moves);
  parts.drawn = state;
  paint(item, p, fr, rec, mode, drawIn);
  parts.draws++;
  item.el.setAttribute('data-draws', String(parts.draws));
  item.el.setAttribute('data-mode', mode);
}

function paint(item, p, fr, rec, mode, drawIn) {
  const { w, parts } = item;
  const inner = innerSize(clampNum(w.w, 1, MAX_SIDE, 100), clampNum(w.h, 1, MAX_SIDE, 100), fr, 1);
  const tabH = setTabs(item, p, rec, mode);
  const cw = inner.w;
  const ch = Math.max(1, inner.h - tabH);
  const g = sizeCanvas(parts.canvas, cw, ch);
  g.clearRect(0, 0, cw, ch);
  const a = axisPx(p);
  const font = canvasFont(p.axisFont, false, false, a);
  g.font = font;
  stopDrawIn(parts);
  const info = mode === 'slump' ? paintSlump(g, p, rec, cw, ch, a, drawIn) : paintBars(g, p, rec, mode, cw, ch, a);
  if (info.tail) {
    if (playDrawIn(parts, info.tail)) item.el.setAttribute('data-draw-ins', String(++parts.drawIns));
    else paintSegment(g, info.tail);
    delete info.tail;
  }
  item.el.setAttribute('data-graph', JSON.stringify(info));
}

function paintSegment(g, t) {
  g.save();
  g.lineWidth = t.lineWidth;
  g.lineJoin = 'round';
  g.lineCap = 'round';
  g.strokeStyle = t.color;
  g.beginPath();
  g.moveTo(t.x0, t.y0);
  g.lineTo(t.x1, t.y1);
  g.stroke();
  g.restore();
}

function stopDrawIn(parts) {
  const c = parts.clip;
  if (!c) return;
  for (const a of c.kvrAnims) a.cancel();
  c.kvrAnims = [];
  c.style.display = 'none';
}

// Draws the newest segment on a small canvas inside a clip over the plot and reveals it from
// its start: the clip moves right while the canvas inside moves back by as much, so the
// segment stands still and only transforms change per frame. Answers whether it plays.
function playDrawIn(parts, t) {
  const box = segmentBox(t.x0, t.y0, t.x1, t.y1, t.lineWidth, t.plot);
  if (!box || typeof parts.plot.animate !== 'function') return false;
  let c = parts.clip;
  if (!c) {
    c = el('div', 'g-draw-in');
    const s = c.style;
    s.position = 'absolute';
    s.overflow = 'hidden';
    s.pointerEvents = 'none';
    c.append(el('canvas'));
    c.firstChild.style.display = 'block';
    c.kvrAnims = [];
    parts.clip = c;
    parts.plot.append(c);
  }
  const s = c.style;
  s.display = 'block';
  s.left = box.x + 'px';
  s.top = box.y + 'px';
  s.width = box.w + 'px';
  s.height = box.h + 'px';
  const g = sizeCanvas(c.firstChild, box.w, box.h);
  g.clearRect(0, 0, box.w, box.h);
  // The plot's coordinates on the small canvas: its scale, shifted to the box.
  const sx = c.firstChild.width / box.w;
  const sy = c.firstChild.height / box.h;
  g.setTransform(sx, 0, 0, sy, -box.x * sx, -box.y * sy);
  paintSegment(g, t);
  // Along the segment's longer side: rightwards, or up or down for a steep one (a payout).
  const [axis, d] = Math.abs(t.y1 - t.y0) > Math.abs(t.x1 - t.x0) ? ['Y', t.y1 < t.y0 ? box.h : -box.h] : ['X', -box.w];
  const timing = { duration: DRAW_IN_MS, easing: 'ease-out' };
  c.kvrAnims = [
    c.animate([{ transform: `translate${axis}(${d}px)` }, { transform: `translate${axis}(0)` }], timing),
    c.firstChild.animate([{ transform: `translate${axis}(${-d}px)` }, { transform: `translate${axis}(0)` }], timing),
  ];
  return true;
}

function plotBackground(g, p, r) {
  if (p.plotGrad === true) {
    const list = String(typeof p.plotGradColors === 'string' && p.plotGradColors.trim() !== '' ? p.plotGradColors : GRAD)
      .split(',').slice(0, 32).map((c) => safeColor(c)).filter(Boolean);
    const colors = list.length ? list : GRAD.split(',');
    const grad = g.createLinearGradient(0, r.y, 0, r.y + r.h);
    colors.forEach((c, i) => grad.addColorStop(colors.length === 1 ? 0 : i / (colors.length - 1), c));
    const alpha = p.plotGradAlpha === '' || p.plotGradAlpha === undefined || p.plotGradAlpha === null ? 1 : clampNum(p.plotGradAlpha, 0, 1, 1);
    g.save();
    g.globalAlpha = alpha;
    g.fillStyle = grad;
    g.fillRect(r.x, r.y, r.w, r.h);
    g.restore();
  } else {
    g.fillStyle = colorOr(p.plotBg, '#ffffff');
    g.fillRect(r.x, r.y, r.w, r.h);
  }
}

function hline(g, x0, x1, y) {
  g.beginPath();
  g.moveTo(x0, y);
  g.lineTo(x1, y);
  g.stroke();
}

function vline(g, x, y0, y1) {
  g.beginPath();
  g.moveTo(x, y0);
  g.lineTo(x, y1);
  g.stroke();
}

function widest(g, labels) {
  let m = 0;
  for (const l of labels) m = Math.max(m, g.measureText(l).width);
  return m;
}

// The Y grid and its labels, shared by every mode.
function yGrid(g, p, r, ticks, labels, toY, width, a) {
  g.strokeStyle = colorOr(p.gridColor, '#9a9a9a');
  g.lineWidth = width;
  g.fillStyle = colorOr(p.axisColor, '#000000');
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  ticks.forEach((v, i) => {
    const y = toY(v);
    hline(g, r.x, r.x + r.w, y);
    if (p.showAxis !== false) g.fillText(labels[i], r.x - 0.3 * a, y);
  });
}

function plotFrame(g, p, r) {
  g.strokeStyle = colorOr(p.axisColor, '#000000');
  g.lineWidth = 1.5;
  g.strokeRect(r.x, r.y, r.w, r.h);
}

// With `drawIn` the line stops one segment short and `info.tail` says what that segment is.
function paintSlump(g, p, rec, cw, ch, a, drawIn) {
  const points = pointsOf(rec);
  const sc = slumpScale(points, p);
  const showAxis = p.showAxis !== false;
  const r = plotArea(cw, ch, showAxis, a, showAxis ? widest(g, sc.yLabels) : 0);
  // As many X lines as their labels have room for (3 to 6).
  if (showAxis) Object.assign(sc, slumpXTicks(sc.x, xLabelRoom(r.w, widest(g, [xLabel(sc.x)]), a)));
  const [lo, hi] = sc.y;
  const toX = (v) => r.x + (v / sc.x) * r.w;
  const toY = (v) => r.y + ((hi - v) / (hi - lo)) * r.h;
  plotBackground(g, p, r);
  yGrid(g, p, r, sc.yTicks, sc.yLabels, toY, 1.5, a);
  g.textAlign = 'center';
  g.textBaseline = 'top';
  sc.xTicks.forEach((v) => {
    const x = toX(v);
    vline(g, x, r.y, r.y + r.h);
    const k = sc.xLabelled.indexOf(v);
    if (!showAxis || k < 0) return;
    const tw = g.measureText(sc.xLabels[k]).width;
    const cx = Math.min(x, r.x + r.w + 0.6 * a - tw / 2);
    g.fillText(sc.xLabels[k], cx, r.y + r.h + 0.2 * a);
  });
  plotFrame(g, p, r);
  const info = { x: sc.x, y: sc.y, yStep: sc.yStep, xStep: sc.xStep, yLabels: sc.yLabels, xLabels: sc.xLabels, plot: r, drawn: 0, marks: 0 };
  if (points.length === 0) return info;

  const idx = thinIndices(points, r.w);
  info.drawn = idx.length;
  const at = (i) => {
    const q = points[i];
    return q && typeof q === 'object' ? q : {};
  };
  g.save();
  g.beginPath();
  g.rect(r.x, r.y, r.w, r.h);
  g.clip();
  const zero = toY(0);
  if (p.fillArea === true) {
    const area = new Path2D();
    area.moveTo(toX(num(at(idx[0]).g, 0)), zero);
    for (const i of idx) area.lineTo(toX(num(at(i).g, 0)), toY(num(at(i).d, 0)));
    area.lineTo(toX(num(at(idx[idx.length - 1]).g, 0)), zero);
    area.closePath();
    for (const [color, y0, y1] of [[p.fillPlus, r.y, zero], [p.fillMinus, zero, r.y + r.h]]) {
      const c = safeColor(color);
      if (!c || y1 <= y0) continue;
      g.save();
      g.beginPath();
      g.rect(r.x, y0, r.w, y1 - y0);
      g.clip();
      g.fillStyle = c;
      g.fill(area);
      g.restore();
    }
  }
  g.lineWidth = clampNum(p.lineWidth, 0, 50, 1) || 1;
  g.lineJoin = 'round';
  g.lineCap = 'round';
  const base = colorOr(p.lineColor, '#111111');
  // The line's colours by key, each made safe once per drawing.
  const lineColors = new Map();
  const colorOf = (n, i) => {
    if (!(p.colorBonus === true && n > 0)) return base;
    const key = lineKey(at(i).k);
    let c = lineColors.get(key);
    if (c === undefined) {
      c = colorOr(p[key], base);
      lineColors.set(key, c);
    }
    return c;
  };
  // Each segment takes the colour of the point it starts from; the first point counts as plain.
  let cur = null;
  let px = toX(num(at(idx[0]).g, 0));
  let py = toY(num(at(idx[0]).d, 0));
  const end = drawIn && idx.length >= 2 ? idx.length - 1 : idx.length;
  for (let n = 1; n < end; n++) {
    const c = colorOf(n - 1, idx[n - 1]);
    if (c !== cur) {
      if (cur !== null) g.stroke();
      g.strokeStyle = c;
      cur = c;
      g.beginPath();
      g.moveTo(px, py);
    }
    px = toX(num(at(idx[n]).g, 0));
    py = toY(num(at(idx[n]).d, 0));
    g.lineTo(px, py);
  }
  if (cur !== null) g.stroke();
  if (end < idx.length) {
    const n = idx.length - 1;
    info.tail = {
      x0: px, y0: py, x1: toX(num(at(idx[n]).g, 0)), y1: toY(num(at(idx[n]).d, 0)),
      color: colorOf(n - 1, idx[n - 1]), lineWidth: g.lineWidth, plot: r,
    };
  }

  const marks = p.marks === false ? new Map() : markedClasses(settingsOf(rec));
  if (marks.size) {
    const m = clampNum(p.markSize, 0, 64, 4) || 4;
    for (const q of points) {
      const c = markClass(q);
      if (c < 0 || !marks.has(c)) continue;
      g.fillStyle = colorOr(marks.get(c), '#888888');
      g.fillRect(toX(num(q.g, 0)) - m / 2, toY(num(q.d, 0)) - m / 2, m, m);
      info.marks++;
    }
  }
  g.restore();
  return info;
}

const BAR_KEYS = { big: ['barBig', '#e01010'], reg: ['barReg', '#1050e0'], ct: ['barCt', '#d0a000'] };
const barColor = (p, c) => colorOr(p[BAR_KEYS[c][0]], BAR_KEYS[c][1]);

function paintBars(g, p, rec, mode, cw, ch, a) {
  const sc = barScale(rec, mode, p);
  const ax = sc.axis;
  const showAxis = p.showAxis !== false;
  const r = plotArea(cw, ch, showAxis, a, showAxis ? widest(g, ax.labels) : 0);
  const toY = (v) => r.y + r.h - (v / ax.max) * r.h;
  plotBackground(g, p, r);
  yGrid(g, p, r, ax.ticks, ax.labels, toY, 1, a);
  const slotW = r.w / sc.slots;
  const every = labelEvery(sc.slots, a, r.w);
  for (let i = 0; i < sc.slots; i++) {
    const bar = sc.bars[i];
    const x = r.x + i * slotW + slotW * 0.15;
    let v0 = 0;
    for (const part of bar.stack) {
      const y0 = toY(v0);
      const y1 = toY(v0 + part.value);
      g.fillStyle = barColor(p, part.color);
      g.fillRect(x, y1, slotW * 0.7, y0 - y1);
      v0 += part.value;
    }
  }
  if (showAxis) {
    g.fillStyle = colorOr(p.axisColor, '#000000');
    g.textAlign = 'center';
    g.textBaseline = 'top';
    for (let i = 0; i < sc.slots; i += every) {
      if (sc.labels[i] !== '') g.fillText(sc.labels[i], r.x + (i + 0.5) * slotW, r.y + r.h + 0.2 * a);
    }
  }
  plotFrame(g, p, r);
  if (p.showLegend === true) {
    const t = Math.max(10, 0.6 * a);
    g.save();
    g.font = canvasFont(p.axisFont, false, false, Math.min(MAX_PX, t));
    g.textAlign = 'left';
    g.textBaseline = 'middle';
    [['BIG', 'big'], ['REG', 'reg']].forEach(([name, c], i) => {
      const x = r.x + 8 + i * 60;
      const y = r.y + 6;
      g.fillStyle = barColor(p, c);
      g.fillRect(x, y, 12, 12);
      g.fillStyle = colorOr(p.axisColor, '#000000');
      g.fillText(name, x + 16, y + 6);
    });
    g.restore();
  }
  return {
    slots: sc.slots, labels: sc.labels, values: sc.bars.map((b) => b.value),
    stacks: sc.bars.map((b) => b.stack.map((s) => s.color + ':' + s.value).join(' ')),
    top: ax.top, step: ax.step, max: ax.max, yLabels: ax.labels, every, plot: r,
  };
}
