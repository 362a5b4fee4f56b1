// The settings dialog's section for the setting table: the number of settings, their names, one
// row of 1/x denominators per counted kind (a row copied from a table can be pasted into its first
// cell), and the machine's estimate as it stands. `read()` gives the table to save or { error }.
import {
  estimateLines, gridOf, newGrid, pasteRow, resizeGrid, ROW_KINDS, tableOfGrid,
} from '../lib/console-setting-table.js';
import { settingsOf } from '../lib/machine-record.js';
import { row, section, select } from './console-settings-form.js';
import { el } from './dom.js';

const NOTE = '台の設定ごとの確率（1/x の x）を入れると、今日のゲーム数・BIG・REG・小役の回数から設定ごとの可能性を計算します。'
  + '表の1行（例: 287.4 273.1 …）を行の最初の欄に貼り付けられます。使わないときは「表を使わない」。';

function cell(value, onInput) {
  const e = el('input', 'cs-st-cell');
  e.type = 'text';
  e.value = value;
  e.addEventListener('input', () => onInput(e.value));
  return e;
}

/** Builds the section into the dialog body for record `rec()`; answers { read, refresh }. */
export function buildSettingTable(body, rec) {
  const table = settingsOf(rec()).settingTable;
  let grid = table && arr0(table.names) ? gridOf(table) : { names: [], rows: [], prior: [] };
  const box = section(body, '設定判別', NOTE);
  box.dataset.settingTable = '';
  const count = select('', [{ value: 0, label: '表を使わない' }, ...[2, 3, 4, 5, 6, 7, 8].map((n) => ({ value: n, label: n + '段階' }))], grid.names.length);
  count.className = 'cs-st-count';
  row(box, '設定の数', count);
  const wrap = el('div', 'cs-st-grid');
  box.append(wrap);
  const add = el('button', 'cs-st-add', '行を追加');
  add.type = 'button';
  box.append(add);
  const est = el('pre', 'cs-st-est');
  box.append(est);

  function draw() {
    wrap.replaceChildren();
    add.disabled = grid.names.length === 0;
    if (grid.names.length === 0) return;
    const head = el('div', 'cs-st-line');
    head.append(el('span', 'cs-st-kind', '設定名'));
    grid.names.forEach((n, i) => head.append(cell(n, (v) => { grid.names[i] = v; })));
    wrap.append(head);
    grid.rows.forEach((r, ri) => {
      const line = el('div', 'cs-st-line');
      const kind = select('', ROW_KINDS, r.what);
      kind.className = 'cs-st-kind';
      kind.addEventListener('change', () => { r.what = kind.value; });
      line.append(kind);
      r.x.forEach((x, i) => {
        const c = cell(x, (v) => { r.x[i] = v; });
        c.addEventListener('paste', (ev) => {
          const text = ev.clipboardData ? ev.clipboardData.getData('text') : '';
          if (pasteRow(grid, ri, i, text)) {
            ev.preventDefault();
            draw();
          }
        });
        line.append(c);
      });
      const del = el('button', 'cs-st-del', '削除');
      del.type = 'button';
      del.addEventListener('click', () => { grid.rows.splice(ri, 1); draw(); });
      line.append(del);
      wrap.append(line);
    });
  }

  count.addEventListener('change', () => {
    const n = Number(count.value);
    if (n === 0) grid = { names: [], rows: [], prior: [] };
    else grid = grid.names.length === 0 ? resizeGrid(newGrid(), n) : resizeGrid(grid, n);
    draw();
  });
  add.addEventListener('click', () => {
    const used = new Set(grid.rows.map((r) => r.what));
    const what = (ROW_KINDS.find((k) => !used.has(k.value)) || ROW_KINDS[0]).value;
    grid.rows.push({ what, x: grid.names.map(() => '') });
    draw();
  });

  function refresh() {
    const lines = estimateLines(rec());
    est.textContent = lines.length ? '今の推測\n' + lines.join('\n') : '';
  }
  draw();
  refresh();
  return { read: () => tableOfGrid(grid), refresh };
}

function arr0(v) {
  return Array.isArray(v) && v.length > 0;
}
