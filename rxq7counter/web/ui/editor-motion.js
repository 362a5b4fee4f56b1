// The layout's setting "動き": with it off no widget of the layout moves (no entrance, glow pulse,
// count or toast entrance), in the editor's preview as on stream.

import { el } from './dom.js';

/** The checkbox of the setting, written through the editor's one door. */
export function motionCheck(ed) {
  const box = el('label', 'ed-check');
  const cb = el('input');
  cb.type = 'checkbox';
  cb.name = 'motion';
  cb.checked = ed.layout.motion !== false;
  cb.addEventListener('change', () => {
    ed.change(() => {
      if (cb.checked) delete ed.layout.motion;
      else ed.layout.motion = false;
    }, { rebuild: true });
    ed.drawSide(true);
  });
  box.append(cb, el('span', '', '動き（ボーナス開始の登場・数字のカウント・お知らせ）'));
  return box;
}
