// The editor's theme: the layout panel's section "テーマ" (none, a ready theme or a custom one
// with its slots), and the switch "テーマ" beside a widget property that can follow the theme.
// Every change goes through the editor's one door, so it is one undo step and restyles at once.

import { CUSTOM_THEME, layoutTheme, READY_THEMES, THEME_SLOTS, THEME_VALUE, themeChoice } from '../lib/theme.js';
import { el } from './dom.js';
import { colorInput } from './editor-inputs.js';

const NO_THEME = 'none';

/** The layout's theme set (an object of slots) or removed (null). */
export function setLayoutTheme(ed, theme, { continuous = false } = {}) {
  ed.change(() => {
    const was = JSON.stringify(ed.layout.theme ?? null);
    if (was === JSON.stringify(theme)) return false;
    if (theme) ed.layout.theme = { ...theme };
    else delete ed.layout.theme;
    return true;
  }, { continuous, rebuild: true });
}

function row(label, control) {
  const r = el('label', 'ed-row');
  r.append(el('span', 'ed-row-label', label), control);
  return r;
}

function slotInput(ed, slot, theme) {
  const set = (v) => setLayoutTheme(ed, { ...layoutTheme(ed.layout), [slot.key]: v }, { continuous: true });
  if (slot.kind === 'color') return colorInput({ key: 'theme-' + slot.key, kind: 'color' }, theme[slot.key], { set });
  const input = el('input', slot.kind === 'number' ? 'ed-num' : 'ed-wide');
  input.name = 'theme-' + slot.key;
  input.type = slot.kind === 'number' ? 'number' : 'text';
  if (slot.kind === 'number') input.min = '0';
  input.value = String(theme[slot.key]);
  input.addEventListener('change', () => {
    const v = slot.kind === 'number' ? Number(input.value) : input.value;
    if (slot.kind !== 'number' || Number.isFinite(v)) set(v);
  });
  return input;
}

/** The section "テーマ" of the layout panel. */
export function themeSection(ed) {
  const s = el('section', 'ed-sec');
  s.append(el('h3', '', 'テーマ'));
  const theme = layoutTheme(ed.layout);
  const choice = el('select', 'ed-wide');
  choice.name = 'theme';
  const options = [[NO_THEME, 'なし（部品ごとの色）'], ...READY_THEMES.map((t) => [t.key, t.name]), [CUSTOM_THEME, 'カスタム']];
  for (const [key, label] of options) {
    const o = el('option', '', label);
    o.value = key;
    choice.append(o);
  }
  choice.value = theme ? themeChoice(theme) : NO_THEME;
  choice.addEventListener('change', () => {
    const ready = READY_THEMES.find((t) => t.key === choice.value);
    if (choice.value === NO_THEME) setLayoutTheme(ed, null);
    else if (ready) setLayoutTheme(ed, ready.theme);
    else setLayoutTheme(ed, layoutTheme(ed.layout) || READY_THEMES[0].theme);
    ed.drawSide(true);
  });
  s.append(row('テーマ', choice));
  s.append(el('p', 'ed-note', '部品の色・フォント・角の丸みを「テーマ」にすると、ここで選んだ値になります。'));
  if (theme) for (const slot of THEME_SLOTS) s.append(row(slot.label, slotInput(ed, slot, theme)));
  return s;
}

/**
 * The switch "テーマ" of a property that can follow the theme: on sets THEME_VALUE, off the
 * property's default. `set` writes the property.
 */
export function themeSwitch(value, fallback, set) {
  const box = el('label', 'ed-check ed-theme');
  const cb = el('input');
  cb.type = 'checkbox';
  cb.checked = value === THEME_VALUE;
  cb.addEventListener('change', () => set(cb.checked ? THEME_VALUE : fallback));
  box.append(cb, el('span', '', 'テーマ'));
  return box;
}
