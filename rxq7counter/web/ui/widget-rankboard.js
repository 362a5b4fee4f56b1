// The ranking board widget: the board of the ranking server through the core's /api/rank/board
// (lib/rank-board.js reads it). One cache per page and query: a board is asked for when no
// request runs and the last one finished more than 60 s ago; when a request ends, every widget
// waiting on it that is still on the page is drawn again. Names, teams and prefectures come from
// the server and are set as text only.
import { clampNum, colorOr, innerSize, safeColor } from '../lib/frame.js';
import { BOARD_FRESH_MS, boardQuery, boardSizes, boardView, rowColors } from '../lib/rank-board.js';
import { cutText } from '../lib/text-look.js';
import { str } from '../lib/values.js';
import { el } from './dom.js';
import { liveSource } from './live-source.js';
import { countDraw, ensureTableStyles } from './table-dom.js';
import { roundPx, setFont, setStyle } from './style.js';

/** The page's boards: query → { at, data, err, busy, waiters }. */
export const RBOARD = new Map();

/** How often every board on the page is looked at again (stale ones are asked again), ms. */
export const BOARD_TIMER_MS = 61000;

let timer = null;

function entryOf(query) {
  let e = RBOARD.get(query);
  if (!e) {
    e = { at: 0, data: null, err: '', busy: false, waiters: new Set(), fetches: 0 };
    RBOARD.set(query, e);
  }
  return e;
}

// Draws the waiting widgets again; widgets no longer on the page are dropped.
function redrawWaiters(e) {
  for (const item of [...e.waiters]) {
    if (!item.el.isConnected) {
      e.waiters.delete(item);
      continue;
    }
    const a = item.rb;
    try {
      if (a) drawRankBoard(item, a.p, a.fr, a.rec, a.editor, a.raw);
    } catch (err) {
      console.error('widget', item.w && item.w.id, err);
    }
  }
}

async function fetchBoard(query, e) {
  e.busy = true;
  e.fetches++;
  try {
    const res = await fetch('/api/rank/board?' + query, { cache: 'no-store' });
    const text = await res.text();
    let body = null;
    try {
      body = JSON.parse(text);
    } catch {
      body = null;
    }
    if (res.ok && body && typeof body === 'object') {
      e.data = body;
      e.err = '';
    } else {
      e.err = str(body && body.error) || res.statusText || String(res.status);
    }
  } catch (err) {
    e.err = String((err && err.message) || err) || 'error';
  }
  e.busy = false;
  e.at = Date.now();
  redrawWaiters(e);
}

function ensureTimer() {
  if (timer) return;
  timer = setInterval(() => {
    for (const e of RBOARD.values()) redrawWaiters(e);
  }, BOARD_TIMER_MS);
}

// The machine number a widget shows: its own, else the one whose live record it was given, else
// the page machine, else 1.
function machineNumber(item, raw) {
  const m = Math.round(Number(item.w && item.w.m) || 0);
  if (m >= 1 && m <= 4) return m;
  for (let k = 1; k <= 4; k++) if (raw && liveSource.machine(k) === raw) return k;
  const page = Math.round(Number(item.ctx && item.ctx.machine) || 0);
  return page >= 1 && page <= 4 ? page : 1;
}

/** The parts of a board: title, table, message and the update line. */
export function createRankBoard(e, parts) {
  ensureTableStyles(e.ownerDocument);
  parts.title = el('div', 'rb-title');
  parts.table = el('table');
  parts.cols = el('colgroup');
  parts.head = el('thead');
  parts.body = el('tbody');
  parts.table.append(parts.cols, parts.head, parts.body);
  parts.msg = el('div', 'rb-msg');
  parts.updated = el('div', 'rb-updated');
  e.append(parts.title, parts.table, parts.msg, parts.updated);
}

function cell(cls, text, color, h) {
  const td = el('td', cls, cutText(text));
  td.style.color = color;
  td.style.height = roundPx(h);
  return td;
}

/**
 * Draws a board: asks for it when it is stale, then draws what the page has of it (rows, or the
 * message instead) unless that is what is shown already.
 */
export function drawRankBoard(item, p, fr, rec, editor, raw) {
  const { parts, w } = item;
  const query = boardQuery(p, machineNumber(item, raw));
  if (item.rbQuery && item.rbQuery !== query) {
    const old = RBOARD.get(item.rbQuery);
    if (old) old.waiters.delete(item);
  }
  item.rbQuery = query;
  item.rb = { p, fr, rec, editor, raw };
  const e = entryOf(query);
  e.waiters.add(item);
  ensureTimer();
  if (!e.busy && Date.now() - e.at > BOARD_FRESH_MS) fetchBoard(query, e);

  const view = boardView(p, e, editor);
  const sig = JSON.stringify([view, item.look.gen, w.w, w.h, fr.padding, fr.borderWidth]);
  if (sig === item.sig) return;
  item.sig = sig;
  countDraw(item);

  const inner = innerSize(clampNum(w.w, 1, 16384, 100), clampNum(w.h, 1, 16384, 100), fr, 10);
  const sz = boardSizes(p, view, inner.h);
  const grid = colorOr(p.gridColor, 'rgba(255,255,255,0.18)');
  const textColor = colorOr(p.textColor, '#ffffff');
  setFont(item.el, p.font, p.bold, false, roundPx(sz.font));
  setStyle(item.el, 'color', textColor);

  setStyle(parts.title, 'display', view.title ? '' : 'none');
  parts.title.textContent = cutText(view.title);
  setStyle(parts.title, 'height', roundPx(sz.titleH));
  setStyle(parts.title, 'fontSize', roundPx(sz.titlePx));
  setStyle(parts.title, 'color', colorOr(p.titleColor, '#ffd23a'));
  setStyle(parts.title, 'backgroundColor', safeColor(p.titleBg) || 'transparent');

  setStyle(parts.msg, 'display', view.message ? '' : 'none');
  parts.msg.textContent = view.message;
  setStyle(parts.table, 'display', view.message ? 'none' : '');

  const total = view.cols.reduce((a, c) => a + c.weight, 0);
  parts.cols.replaceChildren(...view.cols.map((c) => {
    const col = el('col');
    col.style.width = ((c.weight / total) * 100).toFixed(3) + '%';
    return col;
  }));
  if (p.showHeader !== false) {
    const tr = el('tr');
    for (const c of view.cols) {
      const th = el('th', 'rb-' + c.key, c.header);
      th.style.fontSize = roundPx(0.8 * sz.font);
      th.style.height = roundPx(sz.row);
      th.style.color = colorOr(p.headerColor, '#ffffff');
      th.style.backgroundColor = safeColor(p.headerBg) || 'transparent';
      th.style.borderBottomColor = grid;
      tr.append(th);
    }
    parts.head.replaceChildren(tr);
  } else {
    parts.head.replaceChildren();
  }

  const meBg = safeColor(p.meBg);
  const line = (r, sep) => {
    const c = rowColors(p, r, view.metric);
    const tr = el('tr', r.me ? 'rb-me' : '');
    if (sep) tr.classList.add('rb-sep');
    if (r.me && meBg) tr.style.backgroundColor = meBg;
    for (const col of view.cols) {
      let td;
      if (col.key === 'rank') td = cell('rb-rank', r.rank > 0 ? String(r.rank) : '-', c.rank, sz.row);
      else if (col.key === 'value') td = cell('rb-value', r.valueText, c.value, sz.row);
      else if (col.key === 'name') {
        td = cell('rb-name', r.name, c.text, sz.row);
        if (view.group && r.members !== null) td.append(el('span', 'rb-members', '（' + r.members + '人）'));
      } else td = cell('rb-' + col.key, r[col.key], c.text, sz.row);
      td.style.borderBottomColor = grid;
      if (sep) td.style.borderTopColor = colorOr(p.titleColor, '#ffd23a');
      tr.append(td);
    }
    return tr;
  };
  const rows = view.rows.map((r) => line(r, false));
  if (view.meRow) rows.push(line(view.meRow, true));
  parts.body.replaceChildren(...rows);

  setStyle(parts.updated, 'display', view.updated ? '' : 'none');
  parts.updated.textContent = cutText(view.updated);
  setStyle(parts.updated, 'fontSize', roundPx(0.6 * sz.font));
  setStyle(parts.updated, 'color', colorOr(p.headerColor, '#ffffff'));
}
