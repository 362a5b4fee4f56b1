// The right column of the editor for what is selected: the layout's summary with nothing
// selected; the count, the alignment and the selection buttons for several; for one widget its
// type, the selection buttons, the typed box (X, Y, width, height) and centring on the canvas.
// The widget's own properties follow below the box (ui/editor-props.js).

import { ALIGNS } from '../lib/editor-arrange.js';
import { LAYOUT_SIZES } from '../lib/editor-layout-ops.js';
import { selectedWidgets } from '../lib/editor-selection.js';
import { widgetType } from '../lib/widget-types.js';
import { el } from './dom.js';
import { colorInput } from './editor-inputs.js';
import { showObsDialog } from './editor-obs.js';
import { setLayoutBg, setLayoutGrid, setLayoutMachine, setLayoutPreset, setLayoutSize, setLayoutTransparent, setWidgetMachine } from './editor-settings.js';
import { motionCheck } from './editor-motion.js';
import { otherSection, propertySections, sharedSections } from './editor-props.js';
import { themeSection } from './editor-theme.js';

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

function numberField(name, value, min, onChange) {
  const input = el('input', 'ed-num');
  input.type = 'number';
  input.name = name;
  input.step = '1';
  input.min = String(min);
  input.value = String(value);
  input.addEventListener('change', () => onChange(input.value));
  return input;
}

function layoutSummary(ed) {
  const L = ed.layout;
  const name = el('input', 'ed-wide');
  name.type = 'text';
  name.readOnly = true;
  name.value = L.name;
  const size = el('div', 'ed-boxrows');
  size.append(
    row('幅', numberField('width', L.width, 16, (v) => setLayoutSize(ed, 'width', v))),
    row('高さ', numberField('height', L.height, 16, (v) => setLayoutSize(ed, 'height', v))),
  );
  const presets = el('div', 'ed-btns grid3');
  for (const [w, h] of LAYOUT_SIZES) presets.append(button(w + '×' + h, () => setLayoutPreset(ed, w, h)));
  const clear = el('label', 'ed-check');
  const cb = el('input');
  cb.type = 'checkbox';
  cb.name = 'transparent';
  cb.checked = L.bg === 'transparent' || L.bg === '';
  cb.addEventListener('change', () => setLayoutTransparent(ed, cb.checked));
  clear.append(cb, el('span', '', '透明（OBSで重ねる）'));
  const bg = colorInput({ key: 'bg', kind: 'color' }, L.bg, { set: (v) => setLayoutBg(ed, v) });
  const machine = el('select', 'ed-wide');
  machine.name = 'machine';
  for (let m = 1; m <= 4; m++) {
    const o = el('option', '', m + '台目');
    o.value = String(m);
    machine.append(o);
  }
  machine.value = String(L.machine);
  machine.addEventListener('change', () => setLayoutMachine(ed, Number(machine.value)));
  const grid = numberField('grid', L.grid, 0, (v) => setLayoutGrid(ed, v));
  const obs = button('OBS用URL', () => showObsDialog(ed));
  return [
    section('レイアウト', row('名前', name), el('div', 'ed-sub', '幅 × 高さ'), size, presets),
    section('背景', clear, row('背景色', bg)),
    themeSection(ed),
    section('表示', row('表示する台(既定)', machine), row('グリッド間隔', grid), motionCheck(ed)),
    section('OBS', el('p', 'ed-note', 'OBSのブラウザソースは、このレイアウトと同じ大きさ（幅' + L.width + '×高さ' + L.height + '）にしてください。'), obs),
  ];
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
    section('共通の設定', el('p', 'ed-note', '変更は選択中のすべての部品に入ります（最初に選んだ部品の値を表示）。')),
    ...sharedSections(ed, ws),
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
  const machine = el('select', 'ed-wide');
  machine.name = 'm';
  for (let m = 0; m <= 4; m++) {
    const o = el('option', '', m === 0 ? 'レイアウトの設定どおり' : m + '台目');
    o.value = String(m);
    machine.append(o);
  }
  machine.value = String(w.m || 0);
  machine.addEventListener('change', () => setWidgetMachine(ed, w.id, Number(machine.value)));
  return [
    section('', head, selectionButtons(ed)),
    section('位置と大きさ', box, centre, row('表示する台', machine)),
    ...propertySections(ed, w),
    otherSection(ed, w),
  ];
}

/**
 * Builds the panel of editor `ed` into `host` for the current selection. For the same widgets
 * as before only the typed fields follow, so a field being typed in keeps its focus.
 */
export function drawPanel(ed, host, fresh) {
  if (!ed.layout) return host.replaceChildren();
  if (fresh) delete host.dataset.selection;
  const ws = selectedWidgets(ed.sel, ed.layout.widgets);
  const key = ws.map((w) => w.id).join(',');
  if (host.dataset.selection === key && host.firstChild) return updatePanelBoxes(ed, host);
  const parts = ws.length === 0 ? layoutSummary(ed) : ws.length === 1 ? one(ed, ws[0]) : several(ed, ws);
  host.replaceChildren(...parts);
  host.dataset.selection = key;
}

/** Shows the selected widget's box again in the typed fields (not the one being typed in). */
export function updatePanelBoxes(ed, host) {
  const ws = selectedWidgets(ed.sel, ed.layout.widgets);
  if (ws.length !== 1) return;
  for (const input of host.querySelectorAll('.ed-boxrows input.ed-num')) {
    if (input === document.activeElement) continue;
    const v = String(ws[0][input.name]);
    if (input.value !== v) input.value = v;
  }
}
