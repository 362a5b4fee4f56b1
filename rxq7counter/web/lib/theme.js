// Layout themes: a layout may carry `theme` — panel colour, accent, BIG / REG / AT colours, text
// colour, font family and corner radius. A widget property whose value is THEME_VALUE takes the
// theme's value for its slot (which slot follows from the property's key and kind); a layout
// without a theme gives such properties the first ready theme. Properties with other values are
// never touched, so a layout that uses no THEME_VALUE renders as it always did.

import { clampNum, safeColor } from './frame.js';
import { obj, str } from './values.js';
import { WDEF } from './widget-types.js';

/** The value of a property that follows the layout's theme. */
export const THEME_VALUE = 'テーマ';

/** The theme's slots in editor order, with their labels and kinds. */
export const THEME_SLOTS = [
  { key: 'panel', label: 'パネルの色', kind: 'color' },
  { key: 'accent', label: 'アクセント', kind: 'color' },
  { key: 'big', label: 'BIGの色', kind: 'color' },
  { key: 'reg', label: 'REGの色', kind: 'color' },
  { key: 'at', label: 'ATの色', kind: 'color' },
  { key: 'text', label: '文字の色', kind: 'color' },
  { key: 'font', label: 'フォント', kind: 'font' },
  { key: 'radius', label: '角の丸み', kind: 'number' },
];

/** The ready themes, the first of them the one of a layout without its own. */
export const READY_THEMES = [
  { key: 'night', name: 'ナイト', theme: { panel: 'rgba(7,8,13,0.82)', accent: '#2ed3fc', big: '#ff3030', reg: '#30a0ff', at: '#ffcc00', text: '#ffffff', font: '"Meiryo", "Yu Gothic", sans-serif', radius: 10 } },
  { key: 'neon', name: 'ネオン', theme: { panel: 'rgba(20,0,40,0.85)', accent: '#ff3cf0', big: '#ff4d6d', reg: '#3cf0ff', at: '#c6ff3c', text: '#f4ecff', font: '"Arial Black", "Meiryo", sans-serif', radius: 16 } },
  { key: 'gold', name: 'ゴールド', theme: { panel: 'rgba(24,16,4,0.86)', accent: '#ffc83a', big: '#ff5a3a', reg: '#5ab4ff', at: '#ffe07a', text: '#fff6e0', font: '"Yu Mincho", "Hiragino Mincho ProN", serif', radius: 4 } },
  { key: 'light', name: 'ライト', theme: { panel: 'rgba(250,250,252,0.92)', accent: '#1f6feb', big: '#d81b1b', reg: '#1456c8', at: '#b07800', text: '#15181f', font: '"Meiryo", "Yu Gothic", sans-serif', radius: 8 } },
];

/** The key of the custom theme in the editor's choice. */
export const CUSTOM_THEME = 'custom';

const BASE = READY_THEMES[0].theme;

/**
 * The layout's theme with every slot filled: its own values where they are usable (a colour that
 * is a colour, a font name, a radius of 0–200), the first ready theme's elsewhere; null for a
 * layout without a theme object.
 */
export function layoutTheme(doc) {
  const t = obj(doc).theme;
  if (!t || typeof t !== 'object' || Array.isArray(t)) return null;
  const out = {};
  for (const s of THEME_SLOTS) {
    const v = t[s.key];
    if (s.kind === 'color') out[s.key] = safeColor(v) || BASE[s.key];
    else if (s.kind === 'font') out[s.key] = str(v).trim() !== '' && str(v).length <= 200 ? str(v) : BASE[s.key];
    else out[s.key] = typeof v === 'number' ? clampNum(v, 0, 200, BASE[s.key]) : BASE[s.key];
  }
  return out;
}

/** The ready theme whose values the theme has, else CUSTOM_THEME. */
export function themeChoice(theme) {
  const t = obj(theme);
  const same = READY_THEMES.find((r) => THEME_SLOTS.every((s) => r.theme[s.key] === t[s.key]));
  return same ? same.key : CUSTOM_THEME;
}

// Colour keys that carry the accent rather than the text colour.
const ACCENT = new Set(['borderColor', 'tagBg', 'titleColor', 'headerBg', 'tabActive', 'tagBorderColor', 'renColor', 'nearColor']);
// Colour keys that paint a panel.
const PANEL = new Set(['bg', 'plotBg', 'cellBg', 'labelBg', 'titleBg', 'tabBg']);

/** The theme slot a property of `kind` follows when set to THEME_VALUE, or null. */
export function themeSlot(key, kind) {
  const k = str(key);
  if (kind === 'font') return 'font';
  if (kind === 'number') return k === 'radius' || k === 'tagRadius' ? 'radius' : null;
  if (kind !== 'color') return null;
  if (PANEL.has(k)) return 'panel';
  if (ACCENT.has(k)) return 'accent';
  if (/big|Bb|BB/.test(k)) return 'big';
  if (/reg|Reg|Rb/.test(k)) return 'reg';
  if (/^ct|Ct/.test(k)) return 'at';
  return 'text';
}

// The kind of every property key of every type, from the editor's groups.
const KINDS = new Map(Object.entries(WDEF).map(([type, d]) => [type, new Map(d.groups.flatMap((g) => g.props.map((p) => [p.key, p.kind])))]));

/** The kind of a type's property ("" for a key the type does not list). */
export function propKind(type, key) {
  const m = KINDS.get(type);
  return (m && m.get(key)) || '';
}

/** Whether a property of the type can follow the theme (the editor offers THEME_VALUE). */
export const followsTheme = (type, key) => themeSlot(key, propKind(type, key)) !== null;

/**
 * The properties with every THEME_VALUE replaced by the theme's value for its slot (the first
 * ready theme's without a theme); a value of a key that has no slot is left to `fallback(key)`.
 * Returns the same object when nothing follows the theme.
 */
export function themed(props, type, theme, fallback) {
  const p = obj(props);
  let out = null;
  for (const [key, v] of Object.entries(p)) {
    if (v !== THEME_VALUE) continue;
    out = out || { ...p };
    const slot = themeSlot(key, propKind(type, key));
    out[key] = slot ? obj(theme || BASE)[slot] ?? BASE[slot] : typeof fallback === 'function' ? fallback(key) : undefined;
  }
  return out || p;
}
