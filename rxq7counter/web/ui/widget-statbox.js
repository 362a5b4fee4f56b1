// The stat boxes (tenjo, slumpinfo, rendiff): a tag at the top-left, a title and labelled rows
// of numbers with their units (lib/stat-box.js computes them). Redrawn only when changed.
import { clampNum, colorOr, innerSize } from '../lib/frame.js';
import { cutText, ghostText, segmentText, showsGhost, textShadow } from '../lib/text-look.js';
import { statBox, statLayout, tagLook } from '../lib/stat-box.js';
import { el } from './dom.js';
import { countDraw, ensureTableStyles } from './table-dom.js';
import { measure, roundPx, setFont, setStyle } from './style.js';

/** The parts of a stat box: tag, title and the row container. */
export function createStatBox(e, parts) {
  ensureTableStyles(e.ownerDocument);
  e.classList.add('sb');
  parts.tag = el('div', 'sb-tag');
  parts.title = el('div', 'sb-title');
  parts.rows = el('div', 'sb-rows');
  e.append(parts.tag, parts.title, parts.rows);
}

function drawTag(t, look) {
  setStyle(t, 'display', look ? '' : 'none');
  if (!look) return null;
  t.textContent = cutText(look.text);
  t.style.fontFamily = look.family;
  t.style.fontWeight = look.bold ? 'bold' : 'normal';
  t.style.fontStyle = look.italic ? 'italic' : 'normal';
  t.style.fontSize = roundPx(look.px);
  t.style.lineHeight = roundPx(look.line);
  t.style.letterSpacing = roundPx(look.letter);
  t.style.padding = roundPx(look.padY) + ' ' + roundPx(look.padX);
  t.style.borderRadius = roundPx(look.radius);
  t.style.borderWidth = roundPx(look.border);
  t.style.borderColor = look.borderColor;
  t.style.color = look.color;
  t.style.backgroundColor = look.bg;
  t.style.textShadow = look.shadow;
  t.style.boxShadow = look.boxShadow;
  t.style.left = roundPx(look.x);
  t.style.top = roundPx(look.y);
  const font = (look.italic ? 'italic ' : '') + (look.bold ? 'bold ' : 'normal ') + look.px + 'px ' + look.family;
  const text = cutText(look.text);
  return {
    w: measure(text, font) + look.letter * text.length + 2 * look.padX + 2 * look.border,
    h: look.line + 2 * look.padY + 2 * look.border,
  };
}

/** Draws a stat box for a machine record; returns without work when nothing changed. */
export function drawStatBox(item, p, fr, rec, editor) {
  const { parts, w } = item;
  const box = statBox(w.type, rec, p, editor);
  const sig = JSON.stringify([box, item.look.gen, w.w, w.h, fr.padding, fr.borderWidth]);
  if (sig === item.sig) return;
  item.sig = sig;
  countDraw(item);
  setStyle(item.el, 'display', box.hidden || w.hidden === true ? 'none' : '');
  const W = clampNum(w.w, 1, 16384, 100);
  const H = clampNum(w.h, 1, 16384, 100);
  const inner = innerSize(W, H, fr, 4);
  const tag = drawTag(parts.tag, tagLook(p, H));
  const lay = statLayout(p, box, inner, tag, measure);

  const t = parts.title;
  setStyle(t, 'display', lay.title ? '' : 'none');
  if (lay.title) {
    t.textContent = cutText(box.title);
    setFont(t, p.labelFont, true, false, roundPx(lay.title.px));
    t.style.color = colorOr(p.titleColor, '#ffd23a');
    t.style.height = roundPx(lay.title.line);
    t.style.lineHeight = roundPx(lay.title.line);
    t.style.paddingLeft = roundPx(lay.title.indent);
    t.style.marginTop = roundPx(lay.title.top);
  }
  const labelColor = colorOr(p.labelColor, '#ffffff');
  const ghost = showsGhost(p);
  const shadow = textShadow(p);
  const rows = box.rows.map((r, i) => {
    const L = lay.rows[i];
    const row = el('div', 'sb-row');
    row.style.height = roundPx(lay.rowH);
    if (r.label !== '') {
      const label = el('div', 'sb-label', cutText(r.label));
      setFont(label, p.labelFont, true, false, roundPx(L.labelPx));
      label.style.color = labelColor;
      label.style.width = roundPx(L.labelW);
      row.append(label);
    }
    const num = el('div', 'sb-num');
    const font = r.plain ? p.labelFont : p.font;
    const text = r.plain ? cutText(r.text) : segmentText(cutText(r.text), p.font);
    if (ghost && !r.plain) {
      const g = el('div', 'sb-ghost', ghostText(text).padStart(r.digits, '8'));
      setFont(g, p.font, p.bold, false, roundPx(L.numPx));
      g.style.color = colorOr(p.ghostColor, 'rgba(255,255,255,0.08)');
      num.append(g);
    }
    const v = el('div', 'sb-text', text);
    setFont(v, font, p.bold, false, roundPx(L.numPx));
    v.style.color = r.color;
    v.style.textShadow = shadow;
    num.append(v);
    row.append(num);
    if (r.unit !== '') {
      const u = el('div', 'sb-unit', cutText(r.unit));
      setFont(u, p.labelFont, true, false, roundPx(L.unitPx));
      u.style.color = labelColor;
      u.style.width = roundPx(L.unitW);
      row.append(u);
    }
    return row;
  });
  parts.rows.replaceChildren(...rows);
}
