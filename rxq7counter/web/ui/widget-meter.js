// The level meter on a canvas: a column of segments per bonus and one for the current stretch,
// with the game counts above, the BIG bars, type letters and chain brackets below. The numbers
// come from lib/meter.js. The element carries what was drawn as JSON in `data-meter`
// (segments per column, games per segment, and per column its kind, games and lit segments).

import { clampNum, colorOr, innerSize } from '../lib/frame.js';
import { chainSpans, litSegments, meterColumns, meterScale, meterSizes, segmentKey, typeText, valueKey } from '../lib/meter.js';
import { canvasFont } from '../lib/text-look.js';
import { el } from './dom.js';
import { sizeCanvas } from './widget-canvas.js';

const MAX_SIDE = 16384;
const DEFAULT = {
  c1: '#2fd6ff', c2: '#ffd23a', c3: '#ff3b3b', axis: '#bfbfbf', off: 'rgba(255,255,255,0.08)',
  bigBarColor: '#ff1e1e', renColor: '#ffd23a', bigText: '#ff5a5a', regText: '#ffad4d', ctText: '#c58cff', curText: '#ffffff',
};

/** The meter's element parts, added to the item's `parts`: one canvas. */
export function createMeterParts(e, parts) {
  parts.canvas = el('canvas');
  parts.canvas.style.display = 'block';
  e.append(parts.canvas);
}

// Text with a black outline at 85 % under it.
function outlined(g, text, x, y, width) {
  g.save();
  g.lineJoin = 'round';
  g.lineWidth = width;
  g.strokeStyle = 'rgba(0,0,0,0.85)';
  g.strokeText(text, x, y);
  g.restore();
  g.fillText(text, x, y);
}

/** Draws a meter widget from its effective properties, frame and machine record. */
export function drawMeter(item, p, fr, rec) {
  const { w, parts } = item;
  // The picture is its columns (and the type letter's name): a message that changes neither
  // leaves the canvas as it is.
  const sc = meterScale(p);
  const cols = meterColumns(rec, p, sc);
  const sig = JSON.stringify([cols, typeText({ kind: 'entry' }, rec), w.w, w.h, item.look.gen, fr.padding, fr.borderWidth]);
  if (sig === item.sig) return;
  item.sig = sig;
  const inner = innerSize(clampNum(w.w, 1, MAX_SIDE, 100), clampNum(w.h, 1, MAX_SIDE, 100), fr, 1);
  const g = sizeCanvas(parts.canvas, inner.w, inner.h);
  g.clearRect(0, 0, inner.w, inner.h);
  const z = meterSizes(p, inner.w, inner.h, cols.length, sc);
  const color = (key) => colorOr(p[key], DEFAULT[key]);
  const seg = { c1: color('c1'), c2: color('c2'), c3: color('c3') };
  const off = colorOr(p.offColor, DEFAULT.off);
  const axis = colorOr(p.axisColor, DEFAULT.axis);
  const F = z.F;
  // Segment height and gap: the gap shrinks when the segments would vanish.
  let gap = clampNum(p.segGap, 0, 50, 2);
  if (sc.n > 1 && (z.meterH - (sc.n - 1) * gap) / sc.n < 1) gap = Math.max(0, (z.meterH - sc.n) / (sc.n - 1));
  const segH = Math.max(0.5, (z.meterH - (sc.n - 1) * gap) / sc.n);
  const bottom = z.meterY + z.meterH;
  const segY = (i) => bottom - (i + 1) * segH - i * gap;
  const colX = (i) => z.scaleW + i * z.colW + 0.12 * z.colW;
  const colW = 0.76 * z.colW;

  // The scale: dashed lines at the thresholds, labelled at the left.
  const full = sc.n * sc.s;
  if (p.showScale !== false) {
    g.save();
    g.strokeStyle = axis;
    g.fillStyle = axis;
    g.globalAlpha = 0.45;
    g.lineWidth = 1;
    g.setLineDash([4, 4]);
    g.font = canvasFont(p.font, true, false, 0.8 * F);
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    for (const th of [sc.th1, sc.th2]) {
      if (!(th > 0 && th < full)) continue;
      const y = bottom - (th / full) * z.meterH;
      g.beginPath();
      g.moveTo(z.scaleW, y);
      g.lineTo(inner.w, y);
      g.stroke();
      if (z.scaleW > 0) {
        g.globalAlpha = 1;
        g.fillText(String(Math.round(th)), z.scaleW - 0.2 * F, y);
        g.globalAlpha = 0.45;
      }
    }
    g.restore();
  }

  const drawn = [];
  g.textAlign = 'center';
  cols.forEach((c, i) => {
    const x = colX(i);
    const lit = c.kind === 'empty' ? 0 : litSegments(c.g, p.countMode, sc);
    drawn.push({ kind: c.kind, g: c.g, lit, type: c.type });
    g.fillStyle = off;
    for (let s = lit; s < sc.n; s++) g.fillRect(x, segY(s), colW, segH);
    if (lit > 0) {
      g.save();
      g.shadowBlur = Math.min(8, segH);
      // Lit segments come in runs of one colour: the colours are set where a run starts.
      let run = null;
      for (let s = 0; s < lit; s++) {
        const c = seg[segmentKey(s, sc)];
        if (c !== run) {
          run = c;
          g.fillStyle = c;
          g.shadowColor = g.fillStyle;
        }
        g.fillRect(x, segY(s), colW, segH);
      }
      g.restore();
    }
    if (p.showValue !== false && c.kind !== 'empty') {
      g.font = canvasFont(p.font, true, false, F);
      g.textBaseline = 'bottom';
      const vk = valueKey(c.g, sc);
      g.fillStyle = vk === 'axis' ? axis : seg[vk];
      const top = lit > 0 ? segY(lit - 1) - 2 : bottom - 2;
      outlined(g, String(Math.round(c.g)), x + colW / 2, Math.max(z.valueH || F, top), Math.max(2, F * 0.18));
    }
    if (z.barH && c.type === 'BIG') {
      g.save();
      g.fillStyle = colorOr(p.bigBarColor, DEFAULT.bigBarColor);
      g.shadowColor = g.fillStyle;
      g.shadowBlur = 6;
      g.fillRect(x, z.barY + 2, colW, sc.bar);
      g.restore();
    }
    if (p.showType !== false) {
      const t = typeText(c, rec);
      if (t !== '') {
        const key = c.kind === 'now' ? 'curText' : c.type === 'BIG' ? 'bigText' : c.type === 'REG' ? 'regText' : 'ctText';
        g.font = canvasFont(p.font, true, false, 0.9 * F);
        g.textBaseline = 'middle';
        g.fillStyle = color(key);
        g.fillText(t, x + colW / 2, z.typeY + z.typeH / 2);
      }
    }
    if (c.kind === 'now') {
      g.save();
      g.globalAlpha = 0.6;
      g.strokeStyle = color('curText');
      g.lineWidth = 1;
      g.strokeRect(x - 1.5, z.meterY - 1.5, colW + 3, z.meterH + 3);
      g.restore();
    }
  });

  const spans = p.showRen === false ? [] : chainSpans(cols);
  for (const s of spans) {
    const x0 = colX(s.from);
    const x1 = colX(s.to) + colW;
    const y = z.renY + 0.25 * z.renH;
    const rc = colorOr(p.renColor, DEFAULT.renColor);
    g.save();
    g.strokeStyle = rc;
    g.lineWidth = Math.max(2, 0.16 * F);
    g.shadowColor = rc;
    g.shadowBlur = 4;
    g.beginPath();
    g.moveTo(x0, y - 0.2 * F);
    g.lineTo(x0, y);
    g.lineTo(x1, y);
    g.lineTo(x1, y - 0.2 * F);
    g.stroke();
    g.restore();
    g.font = canvasFont(p.font, true, false, F);
    g.textBaseline = 'top';
    g.fillStyle = rc;
    outlined(g, s.len + '連', (x0 + x1) / 2, y + 0.12 * F, Math.max(2, F * 0.18));
  }
  item.el.setAttribute('data-meter', JSON.stringify({
    n: sc.n, s: sc.s, F, cols: drawn, spans,
  }));
}
