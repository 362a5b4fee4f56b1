// The widget part of the properties panel: the type's property groups as collapsible sections
// (inputs of lib/editor-inputs.js's kinds, showing the widget's value or else the default), then
// "その他" with the widget's id, its OBS address and the reset to the defaults.

import { propSections, shownValue } from '../lib/editor-inputs.js';
import { propDefault } from '../lib/layout.js';
import { propInput } from './editor-inputs.js';
import { el } from './dom.js';
import { copyWidgetUrl, resetProps, setProp } from './editor-settings.js';

function button(label, fn, cls) {
  const b = el('button', cls || '', label);
  b.type = 'button';
  b.addEventListener('click', fn);
  return b;
}

/** The input context of a widget's properties in editor `ed`. */
export function inputContext(ed, set) {
  return {
    set,
    fonts: ed.fonts,
    images: () => ed.images,
    upload: (file) => ed.upload(file),
    ctName: ed.ctName(),
  };
}

/** The sections of widget `w`'s properties. */
export function propertySections(ed, w) {
  const p = w.p || {};
  const out = [];
  for (const sec of propSections(w.type)) {
    const d = el('details', 'ed-sec ed-group');
    d.open = sec.open;
    d.append(el('summary', '', sec.title));
    for (const prop of sec.props) {
      const value = shownValue(p, prop.key, propDefault(w.type, prop.key));
      const ctx = inputContext(ed, (v) => setProp(ed, w.id, prop.key, v));
      const r = el('div', 'ed-prop');
      r.dataset.key = prop.key;
      r.append(el('span', 'ed-row-label', prop.label), propInput(prop, value, ctx));
      d.append(r);
    }
    out.push(d);
  }
  return out;
}

/** The section "その他": the id, the widget's OBS address and the reset. */
export function otherSection(ed, w) {
  const s = el('section', 'ed-sec');
  s.append(el('h3', '', 'その他'));
  const id = el('div', 'ed-prop');
  id.append(el('span', 'ed-row-label', '部品ID'), el('code', 'ed-id', w.id));
  const btns = el('div', 'ed-btns col');
  btns.append(
    button('この部品のOBS用URLをコピー', () => copyWidgetUrl(ed, w.id)),
    button('設定を初期値に戻す', () => resetProps(ed, w.id)),
  );
  s.append(id, btns);
  return s;
}
