// "OBSに追加" in the OBS address dialog: while the core is connected to OBS, a scene choice and a
// button beside each address that creates the browser source in that scene (/api/obs/add-source,
// named after the layout or widget, sized as it is).
import { api } from './api.js';
import { el } from './dom.js';
import { UI } from './toolkit.js';

/**
 * The scene choice (a node for the dialog's head) and `button(layout, id, m)`, or null when OBS
 * is not connected.
 */
export async function obsAdder() {
  let scenes = [];
  try {
    const s = await api('/api/obs/status');
    if (!s || !s.connected) return null;
    scenes = (await api('/api/obs/scenes')).scenes || [];
  } catch {
    return null;
  }
  if (!scenes.length) return null;
  const sceneSel = el('select');
  sceneSel.name = 'scene';
  for (const n of scenes) {
    const o = el('option', '', n);
    o.value = n;
    sceneSel.append(o);
  }
  const control = el('label', '', '追加先のシーン');
  control.append(sceneSel);
  const button = (layout, id, m) => {
    const b = el('button', 'obs-add', 'OBSに追加');
    b.type = 'button';
    b.addEventListener('click', async () => {
      b.disabled = true;
      try {
        const body = { layout, m, scene: sceneSel.value };
        if (id) body.id = id;
        const r = await api('/api/obs/add-source', body);
        UI.toast('OBS のシーン「' + sceneSel.value + '」に「' + r.name + '」を追加しました');
      } catch (e) {
        UI.toast(e.message, 'err', 6000);
      } finally {
        b.disabled = false;
      }
    });
    return b;
  };
  return { control, button };
}
