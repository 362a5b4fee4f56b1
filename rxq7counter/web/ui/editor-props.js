// The widget part of the properties panel: the type's property groups as collapsible sections
// (inputs of lib/editor-inputs.js's kinds, showing the widget's value or else the default), then
// "その他" with the widget's id, its OBS address and the reset to the defaults.

import { propSections, shownValue } from '../lib/editor-inputs.js';
import { propDefault, widgetProps } from '../lib/layout.js';
import { followsTheme, layoutTheme, THEME_VALUE } from '../lib/theme.js';
import { typeKeys } from '../lib/widget-types.js';
import { propInput } from './editor-inputs.js';
import { el } from './dom.js';
import { copyWidgetUrl, resetProps, setProp } from './editor-settings.js';
import { themeSwitch } from './editor-theme.js';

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
  return sectionsFor(ed, [w], (key, v) => setProp(ed, w.id, key, v));
}

/**
 * The sections of the properties every widget of `ws` has (of the first one's type, the keys
 * every other type lists too), showing the first widget's values; `set(key, value)` writes one.
 * A property that can follow the theme has the switch "テーマ"; while it follows, its input
 * shows the theme's value.
 */
function sectionsFor(ed, ws, set) {
  const w = ws[0];
  const p = w.p || {};
  const shared = ws.slice(1).map((o) => new Set(typeKeys(o.type)));
  const theme = layoutTheme(ed.layout);
  const out = [];
  for (const sec of propSections(w.type)) {
    const props = sec.props.filter((prop) => shared.every((keys) => keys.has(prop.key)));
    if (props.length === 0) continue;
    const d = el('details', 'ed-sec ed-group');
    d.open = sec.open;
    d.append(el('summary', '', sec.title));
    for (const prop of props) {
      const fallback = propDefault(w.type, prop.key);
      let value = shownValue(p, prop.key, fallback);
      const following = value === THEME_VALUE;
      if (following) value = widgetProps(w, theme)[prop.key];
      const ctx = inputContext(ed, (v) => set(prop.key, v));
      const r = el('div', 'ed-prop');
      r.dataset.key = prop.key;
      r.append(el('span', 'ed-row-label', prop.label), propInput(prop, value, ctx));
      if (followsTheme(w.type, prop.key)) {
        r.append(themeSwitch(following ? THEME_VALUE : value, fallback, (v) => {
          set(prop.key, v);
          ed.drawSide(true);
        }));
      }
      d.append(r);
    }
    out.push(d);
  }
  return out;
}

/**
 * The sections of the properties the selected widgets `ws` share: a change is written into
 * every one of them as one edit (one undo step).
 */
export function sharedSections(ed, ws) {
  return sectionsFor(ed, ws, (key, v) => setPropAll(ed, ws.map((w) => w.id), key, v));
}

/** A property written into several widgets as one continuous edit, each redrawn. */
export function setPropAll(ed, ids, key, value) {
  const ws = ids.map((id) => ed.widget(id)).filter(Boolean);
  const changed = ed.change(() => {
    let any = false;
    for (const w of ws) {
      if (!w.p || typeof w.p !== 'object') w.p = {};
      if (Object.prototype.hasOwnProperty.call(w.p, key) && w.p[key] === value) continue;
      w.p[key] = value;
      any = true;
    }
    return any;
  }, { continuous: true });
  if (changed) for (const w of ws) ed.canvas.rebuildWidget(w.id);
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
