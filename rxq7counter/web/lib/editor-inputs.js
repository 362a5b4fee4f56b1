// The properties panel's model, built from the widget type table: which sections a type shows
// and which are open, what each input kind writes, and the choices of the font, field, image
// and column inputs and the label's placeholder row.

import { FIELD_GROUPS, FIELDS } from './fields.js';
import { FONT_LISTS, FONTS, installedFont } from './fonts.js';
import { HIST_COLS, histColumns, histHeader } from './history-columns.js';
import { ICONS, MEDALS } from './images.js';
import { widgetType } from './widget-types.js';

/** The kinds of input the panel has; every property of every type names one of them. */
export const INPUT_KINDS = ['number', 'bool', 'select', 'text', 'textarea', 'color', 'font', 'field', 'image', 'columns', 'sound'];

/**
 * The type's property sections in order: { title, props, open }. The first section, "文字"
 * and the numbered ceiling sections (①…) start open.
 */
export function propSections(type) {
  const def = widgetType(type);
  if (!def) return [];
  return def.groups.map((g, i) => ({ title: g.title, props: g.props, open: i === 0 || g.title === '文字' || /^[①-⑳]/.test(g.title) }));
}

/**
 * The value an input writes for its kind: a number (an empty or unreadable field counts as
 * 0), a check box's state, or the text as it is.
 */
export function inputValue(kind, raw) {
  if (kind === 'number') {
    const n = Number(String(raw ?? '').trim());
    return String(raw ?? '').trim() === '' || !Number.isFinite(n) ? 0 : n;
  }
  if (kind === 'bool') return raw === true;
  return raw === undefined || raw === null ? '' : String(raw);
}

export const OTHER_FONT = '__other__';

/**
 * The font select's groups: "よく使うフォント" (the keys and lists, each with the family to show
 * it in), the installed fonts ("このパソコンのフォント（N）", the Japanese name with the family in
 * full-width parentheses), then the current value when it is in neither, and the entry that
 * asks for another name. `installed` is /api/fonts' answer ({ family, ja }).
 */
export function fontChoices(installed, current) {
  const common = [
    ...FONTS.map((f) => ({ value: f.key, label: f.label, family: f.family })),
    ...FONT_LISTS.map((f) => ({ value: f.value, label: f.label, family: f.value })),
  ];
  const seen = new Set();
  const mine = [];
  for (const f of Array.isArray(installed) ? installed : []) {
    if (!f || typeof f.family !== 'string' || f.family.trim() === '') continue;
    const value = installedFont(f.family);
    if (seen.has(value)) continue;
    seen.add(value);
    const ja = typeof f.ja === 'string' && f.ja.trim() !== '' && f.ja !== f.family ? f.ja : '';
    mine.push({ value, label: ja ? ja + '（' + f.family + '）' : f.family, family: value });
  }
  const groups = [{ label: 'よく使うフォント', options: common }];
  if (mine.length) groups.push({ label: 'このパソコンのフォント（' + mine.length + '）', options: mine });
  const cur = typeof current === 'string' ? current : '';
  const known = common.some((o) => o.value === cur) || seen.has(cur);
  return { groups, extra: known || cur === '' ? null : { value: cur, label: cur, family: cur } };
}

/** A font name typed for "その他のフォント名…" as stored, or "" for none. */
export function typedFont(text) {
  const name = String(text ?? '').replace(/"/g, '').trim();
  return name ? installedFont(name) : '';
}

/** The field select's groups of the catalogue ({ label, options: [{ value, label }] }). */
export function fieldChoices() {
  return FIELD_GROUPS.map((g) => ({
    label: g.title,
    options: g.keys.filter((k) => FIELDS[k]).map((k) => ({ value: k, label: FIELDS[k].label })),
  }));
}

/** The picture choices: the medals, the seven icons, then the uploaded pictures below /img/. */
export function imageChoices(uploaded) {
  const out = [{ value: MEDALS, label: 'メダル（標準）' }, ...ICONS.map((i) => ({ value: i.src, label: '標準：' + i.label }))];
  for (const p of Array.isArray(uploaded) ? uploaded : []) {
    if (typeof p !== 'string' || p === '') continue;
    const path = '/img/' + p.replace(/^\/+/, '');
    out.push({ value: path, label: path });
  }
  return out;
}

/** The column rows of a history table: the chosen columns in their order, then the others. */
export function columnRows(value, ctName = 'CT') {
  const chosen = [...new Set(histColumns(value))];
  const rest = HIST_COLS.map((c) => c.key).filter((k) => !chosen.includes(k));
  return [...chosen.map((key) => ({ key, on: true })), ...rest.map((key) => ({ key, on: false }))]
    .map((r) => ({ ...r, header: histHeader(r.key, ctName) }));
}

/** The columns value of the rows: the checked keys in row order, joined by ",". */
export const columnsValue = (rows) => (Array.isArray(rows) ? rows : []).filter((r) => r && r.on).map((r) => r.key).join(',');

/** The rows with row `i` moved by `d` (−1 up, +1 down); unchanged at either end. */
export function moveRow(rows, i, d) {
  if (!Array.isArray(rows)) return [];
  const j = i + d;
  if (i < 0 || i >= rows.length || j < 0 || j >= rows.length) return rows;
  const out = rows.slice();
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}

/** The placeholders a label's text offers, and the format examples. */
export const PLACEHOLDERS = ['bigCount', 'regCount', 'bbProb', 'rbProb', 'combProb', 'gamesSince', 'games', 'diff', 'rate', 'money', 'name', 'clock']
  .map((k) => '{' + k + '}').concat(['{bbProb:probStyle=x}', '{in:digits=6}']);

/** Text with `insert` put in place of the range start–end: { text, caret } after the insert. */
export function insertText(text, start, end, insert) {
  const s = String(text ?? '');
  const ins = String(insert ?? '');
  const a = Math.max(0, Math.min(s.length, Number.isInteger(start) ? start : s.length));
  const b = Math.max(a, Math.min(s.length, Number.isInteger(end) ? end : a));
  return { text: s.slice(0, a) + ins + s.slice(b), caret: a + ins.length };
}

/** What an input shows for a property: the widget's own value, else the default. */
export function shownValue(p, key, dflt) {
  return Object.prototype.hasOwnProperty.call(p || {}, key) ? p[key] : dflt;
}
