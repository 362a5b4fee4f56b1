// The editor's input of an effect sound: the path of a file in the core's SE folder, typed or
// chosen from the folder's list (asked once per page), a button to hear it, and the note that
// OBS puts a browser source's sound on stream only when the source's own audio option is set.

import { filesIn, soundUrl } from '../lib/sound-files.js';
import { arr, obj } from '../lib/values.js';
import { api } from './api.js';
import { el } from './dom.js';

/** The note shown under every sound input. */
export const OBS_AUDIO_NOTE = 'OBS で配信に音を乗せるには、ブラウザソースのプロパティで「OBS で音声を制御する」をオンにしてください。';

let listing = null;
const seFiles = () => {
  if (!listing) {
    listing = api('/api/se').then((v) => filesIn(arr(obj(v).files), '')).catch(() => {
      listing = null;
      return [];
    });
  }
  return listing;
};

function option(value, label) {
  const o = el('option', '', label);
  o.value = value;
  return o;
}

/** The sound input: `ctx.set(path)` on every change ("" = no sound). */
export function soundInput(prop, value, ctx) {
  const box = el('div', 'ed-sound');
  box.dataset.kind = 'sound';
  const text = el('input', 'ed-wide');
  text.dataset.prop = prop.key;
  text.type = 'text';
  text.value = value === undefined || value === null ? '' : String(value);
  const set = () => ctx.set(text.value.trim());
  text.addEventListener('change', set);
  text.addEventListener('input', set);
  const pick = el('select', 'ed-wide');
  pick.append(option('', '効果音を選ぶ…'));
  seFiles().then((files) => pick.append(...files.map((f) => option(f, f))));
  pick.addEventListener('change', () => {
    if (!pick.value) return;
    text.value = pick.value;
    pick.value = '';
    set();
  });
  const hear = el('button', 'ed-upload', '試聴');
  hear.type = 'button';
  hear.addEventListener('click', () => {
    const path = text.value.trim();
    if (!path) return;
    const p = new Audio(soundUrl('/se/', path)).play();
    if (p && p.catch) p.catch(() => {});
  });
  const row = el('div', 'ed-inline');
  row.append(pick, hear);
  box.append(text, row, el('p', 'ed-note', OBS_AUDIO_NOTE));
  return box;
}
