// The layer list "部品の一覧（上ほど手前）": every widget, topmost first, with its icon, a short
// label and a visibility switch. A click selects the row's widget (Shift or Ctrl toggles).

import { layerRows } from '../lib/editor-layers.js';
import { pressSelect } from '../lib/editor-selection.js';
import { el } from './dom.js';

/** Draws the layer list of editor `ed` into `host`. */
export function drawLayers(ed, host) {
  const rows = layerRows(ed.layout ? ed.layout.widgets : [], ed.sel, ed.ctName());
  if (!rows.length) {
    host.replaceChildren(el('div', 'ed-empty', '部品がありません'));
    return;
  }
  host.replaceChildren(...rows.map((r) => {
    const row = el('div', 'ed-layer');
    row.dataset.id = r.id;
    row.classList.toggle('selected', r.selected);
    row.classList.toggle('off', r.hidden);
    const eye = el('button', 'ed-eye', r.hidden ? '◌' : '●');
    eye.type = 'button';
    eye.title = '表示/非表示';
    eye.addEventListener('click', (e) => {
      e.stopPropagation();
      ed.toggleHidden(r.id);
    });
    row.append(el('span', 'ed-icon', r.icon), el('span', 'ed-layer-name', r.label), eye);
    row.addEventListener('click', (e) => {
      const sel = e.shiftKey || e.ctrlKey || e.metaKey ? pressSelect(ed.sel, r.id, true) : [r.id];
      ed.setSelection(sel);
    });
    return row;
  }));
}
