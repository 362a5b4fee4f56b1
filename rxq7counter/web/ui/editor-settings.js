// The edits the properties panel asks for: a widget's properties, its machine and the reset of
// its properties, and the layout's own settings (size, background, default machine, grid). Each
// goes through the editor's one door (`change`); property edits and typed values are continuous
// edits, so a burst of them is one undo step.

import { canvasSide, gridValue, SOLID_BG } from '../lib/editor-layout-ops.js';
import { widgetUrl } from '../lib/obs-urls.js';
import { UI } from './toolkit.js';

const $ = (id) => document.getElementById(id);

/**
 * A property typed, picked or slid in the panel: written into `p` as a continuous edit, the
 * widget's element made again and drawn at once.
 */
export function setProp(ed, id, key, value) {
  const w = ed.widget(id);
  if (!w) return;
  const changed = ed.change(() => {
    if (!w.p || typeof w.p !== 'object') w.p = {};
    if (Object.prototype.hasOwnProperty.call(w.p, key) && w.p[key] === value) return false;
    w.p[key] = value;
    return true;
  }, { continuous: true });
  if (changed) ed.canvas.rebuildWidget(id);
}

/** "設定を初期値に戻す": the widget's `p` emptied. */
export function resetProps(ed, id) {
  const w = ed.widget(id);
  if (!w) return;
  if (ed.change(() => {
    if (w.p && Object.keys(w.p).length === 0) return false;
    w.p = {};
    return true;
  })) {
    ed.canvas.rebuildWidget(id);
    ed.drawSide(true);
  }
}

export function setWidgetMachine(ed, id, m) {
  const w = ed.widget(id);
  if (w) ed.change(() => { w.m = m; }, { rebuild: true });
  ed.drawSide(true);
}

export async function copyWidgetUrl(ed, id) {
  if (ed.dirty) UI.toast('先にレイアウトを保存してください', 'err');
  const url = widgetUrl(location.origin, ed.name, id);
  await UI.copyText(url);
  UI.toast('コピーしました：' + url);
}

export function setLayoutSize(ed, side, text) {
  const v = canvasSide(text, ed.layout[side]);
  ed.change(() => {
    if (ed.layout[side] === v) return false;
    ed.layout[side] = v;
    return true;
  }, { continuous: true, rebuild: true });
  ed.drawSide(true);
}

export function setLayoutPreset(ed, width, height) {
  ed.change(() => {
    if (ed.layout.width === width && ed.layout.height === height) return false;
    ed.layout.width = width;
    ed.layout.height = height;
    return true;
  }, { rebuild: true });
  ed.drawSide(true);
}

export function setLayoutTransparent(ed, on) {
  ed.change(() => { ed.layout.bg = on ? 'transparent' : SOLID_BG; }, { rebuild: true });
  ed.drawSide(true);
}

export function setLayoutBg(ed, v) {
  ed.change(() => {
    if (ed.layout.bg === v) return false;
    ed.layout.bg = v;
    return true;
  }, { continuous: true, rebuild: true });
  const cb = $('panel').querySelector('input[name="transparent"]');
  if (cb) cb.checked = v === 'transparent' || v === '';
}

export function setLayoutMachine(ed, m) {
  ed.change(() => { ed.layout.machine = m; }, { rebuild: true });
  ed.setPreviewMachine(m);
  ed.drawSide(true);
}

export function setLayoutGrid(ed, text) {
  const v = gridValue(text);
  ed.change(() => {
    if (ed.layout.grid === v) return false;
    ed.layout.grid = v;
    return true;
  }, { continuous: true });
  ed.canvas.drawGrid();
  ed.drawSide(true);
}
