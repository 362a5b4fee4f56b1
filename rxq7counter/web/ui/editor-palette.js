// The palette "部品を追加": one button per widget type in palette order, with its icon and name.
// A click adds the widget at the centre of the visible canvas; a drag carries the type's key.

import { WDEF } from '../lib/widget-types.js';
import { el } from './dom.js';
import { DRAG_TYPE } from './editor-canvas.js';

export const PALETTE_TIP = 'クリックで中央に追加／ドラッグで好きな位置へ';

/** Fills `host` with the palette buttons of editor `ed`. */
export function buildPalette(ed, host) {
  const items = [];
  for (const [type, def] of Object.entries(WDEF)) {
    const b = el('button', 'ed-pal');
    b.type = 'button';
    b.title = PALETTE_TIP;
    b.draggable = true;
    b.dataset.type = type;
    b.append(el('span', 'ed-icon', def.icon), el('span', 'ed-pal-name', def.name));
    b.addEventListener('click', () => {
      const c = ed.canvas.visibleCentre();
      ed.addWidget(type, c.x, c.y);
    });
    b.addEventListener('dragstart', (e) => {
      e.dataTransfer.setData(DRAG_TYPE, type);
      e.dataTransfer.effectAllowed = 'copy';
    });
    items.push(b);
  }
  host.replaceChildren(...items);
}
