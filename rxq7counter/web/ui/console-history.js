// The history view ("履歴を表示（スクショ・ヤフオク用）…"): a window of its own titled
// "ボーナス履歴" with the selected machine's BIG/REG history in side-by-side tables for a
// screenshot, and a button that copies the same tables as auction-listing markup (every value
// escaped, lib/console-history.js). The window is built with DOM calls only.
import {
  CHAIN_BG, CHAIN_CELL_BG, COLORS, DEFAULT_HI, DEFAULT_ROWS, HEADS, HI_CHOICES, historyMarkup, historyView,
  MSG_COPIED, ROW_CHOICES, summaryText,
} from '../lib/console-history.js';
import { historyOf, statsOf } from '../lib/machine-record.js';
import { UI } from './toolkit.js';

// The window's style sheets: the faces, then its own.
const SHEETS = ['/ui/fonts.css', '/ui/history-window.css'];

/** Copies text in the window `w`: its clipboard in a secure context, else its copy command. */
async function copyIn(w, text) {
  const cb = w.navigator.clipboard;
  if (cb && typeof cb.writeText === 'function' && w.isSecureContext) {
    try {
      await cb.writeText(text);
      return;
    } catch { /* refused: the copy command below */ }
  }
  const d = w.document;
  const ta = d.createElement('textarea');
  ta.value = text;
  ta.style.position = 'fixed';
  ta.style.left = '-9999px';
  d.body.append(ta);
  ta.select();
  const ok = d.execCommand('copy');
  ta.remove();
  if (!ok) throw new Error('コピーできません');
}

// Links the window's style sheets by their full address (the window has no address of its own);
// resolves when each has loaded or failed.
function linkSheets(d) {
  return Promise.all(SHEETS.map((href) => new Promise((resolve) => {
    const link = d.createElement('link');
    link.rel = 'stylesheet';
    link.href = new URL(href, location.href).href;
    link.addEventListener('load', resolve);
    link.addEventListener('error', resolve);
    d.head.append(link);
  })));
}

function make(d, tag, text, className) {
  const e = d.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = String(text);
  return e;
}

function drawTables(d, box, v) {
  box.replaceChildren();
  for (const col of v.columns) {
    const t = make(d, 'table');
    const hr = make(d, 'tr');
    for (const h of HEADS) hr.append(make(d, 'th', h));
    t.append(hr);
    for (const r of col) {
      const tr = make(d, 'tr');
      if (r.hi) tr.style.backgroundColor = CHAIN_BG;
      tr.append(make(d, 'td', r.no), make(d, 'td', r.g));
      const ty = make(d, 'td', r.type, 'hv-type');
      ty.style.color = COLORS[r.type];
      const gain = make(d, 'td', r.gain);
      gain.style.color = COLORS[r.type];
      tr.append(ty, gain);
      if (!r.hi) tr.append(make(d, 'td', r.ren));
      else if (r.span > 0) {
        const c = make(d, 'td', r.chainLen + '連', 'hv-chain');
        c.rowSpan = r.span;
        c.style.backgroundColor = CHAIN_CELL_BG;
        tr.append(c);
      }
      t.append(tr);
    }
    box.append(t);
  }
}

/**
 * Opens the view of machine m; `rec()` gives the machine's live record, `onData(fn)` (optional)
 * subscribes to the stream's data changes, so the view follows new bonuses while it is open.
 */
export function openHistory(m, rec, onData) {
  const w = window.open('', '_blank', 'width=1000,height=760');
  if (!w) {
    UI.toast('履歴の画面を開けません（ポップアップを許可してください）', 'err');
    return null;
  }
  const d = w.document;
  d.title = 'ボーナス履歴';
  const sheets = linkSheets(d);
  const bar = make(d, 'div', undefined, 'hv-bar');
  const rowsSel = make(d, 'select');
  rowsSel.id = 'hv-rows';
  for (const c of ROW_CHOICES) {
    const o = make(d, 'option', c.label);
    o.value = String(c.value);
    rowsSel.append(o);
  }
  rowsSel.value = String(DEFAULT_ROWS);
  const hiSel = make(d, 'select');
  hiSel.id = 'hv-hi';
  for (const n of HI_CHOICES) {
    const o = make(d, 'option', n + '連以上');
    o.value = String(n);
    hiSel.append(o);
  }
  hiSel.value = String(DEFAULT_HI);
  const copy = make(d, 'button', 'ヤフオク用HTMLをコピー');
  copy.id = 'hv-copy';
  const msg = make(d, 'span', '', 'hv-msg');
  msg.id = 'hv-msg';
  const l1 = make(d, 'label', '1列の行数 ');
  l1.append(rowsSel);
  const l2 = make(d, 'label', '強調 ');
  l2.append(hiSel);
  bar.append(l1, l2, copy, msg);
  const sum = make(d, 'div', '', 'hv-sum');
  const cols = make(d, 'div', undefined, 'hv-cols');
  d.body.append(bar, sum, cols);
  let view = null;
  const draw = () => {
    view = historyView(rec(), Number(rowsSel.value), Number(hiSel.value));
    sum.textContent = m + '台目　' + summaryText(view);
    drawTables(d, cols, view);
    d.body.dataset.columns = String(view.columns.length);
  };
  rowsSel.addEventListener('change', draw);
  hiSel.addEventListener('change', draw);
  copy.addEventListener('click', async () => {
    try {
      await copyIn(w, historyMarkup(view));
      msg.textContent = MSG_COPIED;
    } catch (e) {
      msg.textContent = e.message;
    }
  });
  draw();
  // Drawn again when a bonus is added or the name or counts change.
  if (typeof onData === 'function') {
    let last = '';
    const off = onData((ms) => {
      if (w.closed) return off();
      if (!Array.isArray(ms) || !ms.includes(m)) return undefined;
      const r = rec();
      const st = statsOf(r);
      const key = [historyOf(r).length, st.name, st.games, st.bigCount, st.regCount].join('\n');
      if (key !== last) {
        last = key;
        draw();
      }
      return undefined;
    });
    w.addEventListener('pagehide', () => off());
  }
  // Ready once its styles apply (a sheet that fails to load leaves the window unstyled).
  sheets.then(() => { d.body.dataset.ready = '1'; });
  return w;
}
