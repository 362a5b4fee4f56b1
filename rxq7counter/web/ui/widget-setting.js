// The setting estimate widget: a title, one bar per setting with its percentage (the most likely
// one marked and in its own colour) and the expected setting below (lib/setting-bars.js computes
// them). A bar's length is a transform, so a change eases in on the compositor; the rows are
// built again only when the settings' names change.
import { clampNum, colorOr, innerSize } from '../lib/frame.js';
import { settingBars, settingLayout } from '../lib/setting-bars.js';
import { el, setColor, setText } from './dom.js';
import { countDraw } from './table-dom.js';
import { roundPx, setFont, setStyle } from './style.js';

/** The parts of the widget: title, rows and the expected line. */
export function createSettingParts(e, parts) {
  e.classList.add('st');
  parts.title = el('div', 'st-title');
  parts.rows = el('div', 'st-rows');
  parts.expected = el('div', 'st-exp');
  parts.rowEls = [];
  parts.names = '';
  e.append(parts.title, parts.rows, parts.expected);
}

function buildRows(parts, rows) {
  const key = JSON.stringify(rows.map((r) => r.name));
  if (key === parts.names) return;
  parts.names = key;
  parts.rowEls = rows.map(() => {
    const row = el('div', 'st-row');
    const name = el('span', 'st-name');
    const track = el('span', 'st-track');
    const fill = el('span', 'st-fill');
    const pct = el('span', 'st-pct');
    track.append(fill);
    row.append(name, track, pct);
    return { row, name, track, fill, pct };
  });
  parts.rows.replaceChildren(...parts.rowEls.map((r) => r.row));
}

/** Draws the widget for a machine record; returns without work when nothing changed. */
export function drawSetting(item, p, fr, rec, editor) {
  const { parts, w } = item;
  const bars = settingBars(rec, p, editor);
  const sig = JSON.stringify([bars, item.look.gen, w.w, w.h, fr.padding, fr.borderWidth]);
  if (sig === item.sig) return;
  item.sig = sig;
  countDraw(item);
  item.el.setAttribute('data-setting', bars.empty ? 'none' : 'shown');
  const W = clampNum(w.w, 1, 16384, 100);
  const H = clampNum(w.h, 1, 16384, 100);
  const inner = innerSize(W, H, fr, 4);
  const lay = settingLayout(p, bars, inner.w, inner.h);
  const textColor = colorOr(p.textColor, '#ffffff');
  const bold = p.bold !== false;

  setStyle(parts.title, 'display', bars.title ? '' : 'none');
  setText(parts.title, bars.title);
  setFont(parts.title, p.font, true, false, roundPx(lay.font));
  parts.title.style.height = roundPx(lay.line);
  setColor(parts.title, 'color', colorOr(p.titleColor, '#ffd23a'));

  buildRows(parts, bars.rows);
  item.el.classList.toggle('st-motion', p.motion !== false && !editor);
  bars.rows.forEach((r, i) => {
    const e = parts.rowEls[i];
    e.row.style.height = roundPx(lay.line);
    e.row.classList.toggle('st-best', r.best);
    setFont(e.row, p.font, bold, false, roundPx(lay.font));
    setColor(e.row, 'color', textColor);
    e.name.style.width = roundPx(lay.nameW);
    e.pct.style.width = roundPx(lay.pctW);
    setText(e.name, r.mark ? r.mark + r.name : r.name);
    setText(e.pct, r.text);
    e.track.style.height = roundPx(Math.max(2, lay.line * 0.55));
    setColor(e.track, 'backgroundColor', colorOr(p.trackColor, 'rgba(255,255,255,0.12)'));
    setColor(e.fill, 'backgroundColor', r.best ? colorOr(p.bestColor, '#ffd23a') : colorOr(p.barColor, '#2fd6ff'));
    e.fill.style.transform = 'scaleX(' + r.frac.toFixed(4) + ')';
  });

  setStyle(parts.expected, 'display', bars.expected ? '' : 'none');
  setText(parts.expected, bars.expected);
  setFont(parts.expected, p.font, bold, false, roundPx(lay.font));
  parts.expected.style.height = roundPx(lay.line);
  setColor(parts.expected, 'color', textColor);
}
