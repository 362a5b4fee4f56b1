// The right column of the editor for what is selected: the layout's summary with nothing
// selected; the count, the alignment and the selection buttons for several; for one widget its
// type, the selection buttons, the typed box (X, Y, width, height) and centring on the canvas.
// The widget's own properties are added below the box.

import { ALIGNS } from '../lib/editor-arrange.js';
import { selectedWidgets } from '../lib/editor-selection.js';
import { widgetType } from '../lib/widget-types.js';
import { el } from './dom.js';

const BOX_FIELDS = [['x', '横位置X'], ['y', '縦位置Y'], ['w', '幅'], ['h', '高さ']];

function button(label, fn, cls) {
  const b = el('button', cls || '', label);
  b.type = 'button';
  b.addEventListener('click', fn);
  return b;
}

function section(title, ...children) {
  const s = el('section', 'ed-sec');
  if (title) s.append(el('h3', '', title));
  s.append(...children);
  return s;
}

function row(label, control) {
  const r = el('label', 'ed-row');
  r.append(el('span', 'ed-row-label', label), control);
  return r;
}

function selectionButtons(ed) {
  const g = el('div', 'ed-btns');
  g.append(
    button('複製', () => ed.duplicate()),
    button('最前面', () => ed.order('front')),
    button('最背面', () => ed.order('back')),
    button('削除', () => ed.deleteSelected(), 'danger'),
  );
  return g;
}

function layoutSummary(ed) {
  const L = ed.layout;
  const info = el('dl', 'ed-facts');
  for (const [k, v] of [['名前', L.name], ['幅 × 高さ', L.width + ' × ' + L.height], ['背景', L.bg === 'transparent' ? '透明（OBSで重ねる）' : L.bg], ['グリッド間隔', String(L.grid)]]) {
    info.append(el('dt', '', k), el('dd', '', v));
  }
  return [section('レイアウト', info), el('p', 'ed-note', '部品をクリックすると、ここで位置と大きさを変えられます。OBSのブラウザソースは、このレイアウトと同じ大きさにしてください。')];
}

function several(ed, ws) {
  const al = el('div', 'ed-btns grid3');
  for (const [how, label] of ALIGNS) al.append(button(label, () => ed.alignSel(how)));
  const more = el('div', 'ed-btns grid2');
  more.append(
    button('横に等間隔', () => ed.distributeSel('x')),
    button('縦に等間隔', () => ed.distributeSel('y')),
    button('幅をそろえる', () => ed.sameSizeSel('w')),
    button('高さをそろえる', () => ed.sameSizeSel('h')),
  );
  return [
    section('', el('div', 'ed-count', ws.length + '個を選択中')),
    section('整列', al, more, el('p', 'ed-note', '幅・高さは最初に選んだ部品に合わせます。')),
    section('', selectionButtons(ed)),
  ];
}

function one(ed, w) {
  const def = widgetType(w.type);
  const head = el('div', 'ed-type');
  head.append(el('span', 'ed-icon', def ? def.icon : ''), el('span', '', def ? def.name : w.type));
  const box = el('div', 'ed-boxrows');
  for (const [key, label] of BOX_FIELDS) {
    const input = el('input', 'ed-num');
    input.type = 'number';
    input.name = key;
    input.step = '1';
    input.value = String(w[key]);
    if (key === 'w' || key === 'h') input.min = '8';
    input.addEventListener('change', () => ed.typeBox(key, input.value));
    box.append(row(label, input));
  }
  const centre = el('div', 'ed-btns grid2');
  centre.append(button('画面の左右中央へ', () => ed.alignSel('hcenter')), button('上下中央へ', () => ed.alignSel('vcenter')));
  const id = el('code', 'ed-id', w.id);
  return [
    section('', head, selectionButtons(ed)),
    section('位置と大きさ', box, centre),
    section('その他', row('部品ID', id)),
  ];
}

/**
 * Builds the panel of editor `ed` into `host` for the current selection. For the same widgets
 * as before only the typed fields follow, so a field being typed in keeps its focus.
 */
export function drawPanel(ed, host) {
  if (!ed.layout) return host.replaceChildren();
  const ws = selectedWidgets(ed.sel, ed.layout.widgets);
  const key = ws.map((w) => w.id).join(',');
  if (key !== '' && host.dataset.selection === key && host.firstChild) return updatePanelBoxes(ed, host);
  const parts = ws.length === 0 ? layoutSummary(ed) : ws.length === 1 ? one(ed, ws[0]) : several(ed, ws);
  host.replaceChildren(...parts);
  host.dataset.selection = key;
}

/** Shows the selected widget's box again in the typed fields (not the one being typed in). */
export function updatePanelBoxes(ed, host) {
  const ws = selectedWidgets(ed.sel, ed.layout.widgets);
  if (ws.length !== 1) return;
  for (const input of host.querySelectorAll('input.ed-num')) {
    if (input === document.activeElement) continue;
    const v = String(ws[0][input.name]);
    if (input.value !== v) input.value = v;
  }
}
