// Form pieces shared by the console's settings dialogs: labelled rows, inputs, check boxes and
// selects, each marked with `data-key` (the settings key) so the dialogs read them back by key
// and the tests find them.
import { el } from './dom.js';

/** A section with its heading and an optional note. */
export function section(parent, title, note) {
  const box = el('fieldset', 'cs-sec');
  box.append(el('legend', '', title));
  if (note) box.append(el('div', 'cs-note', note));
  parent.append(box);
  return box;
}

/** A row: label on the left, controls on the right. */
export function row(parent, label, ...controls) {
  const r = el('div', 'cs-row');
  r.append(el('span', 'cs-label', label));
  const c = el('span', 'cs-ctl');
  c.append(...controls);
  r.append(c);
  parent.append(r);
  return r;
}

export function input(key, type, value, attrs = {}) {
  const e = el('input');
  e.type = type;
  e.dataset.key = key;
  for (const [k, v] of Object.entries(attrs)) if (v !== undefined) e.setAttribute(k, String(v));
  if (type === 'checkbox') e.checked = value === true;
  else e.value = value === undefined || value === null ? '' : String(value);
  return e;
}

/** A check box with its text, as one label. */
export function check(key, label, on) {
  const l = el('label', 'cs-check');
  const box = input(key, 'checkbox', on);
  l.append(box, el('span', '', label));
  return l;
}

/** A select of { value, label } options, `value` chosen. */
export function select(key, options, value) {
  const s = el('select');
  if (key) s.dataset.key = key;
  fillSelect(s, options, value);
  return s;
}

export function fillSelect(s, options, value) {
  s.replaceChildren();
  for (const o of options) {
    const opt = el('option', '', o.label);
    opt.value = String(o.value);
    s.append(opt);
  }
  s.value = String(value ?? '');
  if (s.selectedIndex < 0 && s.options.length) s.selectedIndex = 0;
}

/** The form's values by key: booleans for check boxes, text for the rest. */
export function readForm(body) {
  const out = {};
  for (const e of body.querySelectorAll('[data-key]')) {
    if (e.closest('[data-sound-rows]')) continue;
    out[e.dataset.key] = e.type === 'checkbox' ? e.checked : e.value;
  }
  return out;
}
