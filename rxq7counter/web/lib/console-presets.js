// The machine presets dialog's lists: the maker filter (every maker with its count in the
// Japanese maker order of maker-sort.js, the presets without a maker last), the presets a filter
// choice keeps, the makers offered as suggestions, and the rules of the save form.
import { compareMakers, sortMakers } from './maker-sort.js';

/** The filter entry that keeps every preset. */
export const ALL_MAKERS = '*';
/** How a preset without a maker is listed. */
export const NO_MAKER = '（メーカー未設定）';

export const MAKER_MAX = 30;
export const NAME_MAX = 40;
export const MEMO_MAX = 200;
export const MSG_NEED_NAME = '機種名を入れてください';

// Preset names within one maker.
const collator = new Intl.Collator('ja', { numeric: true, sensitivity: 'base' });

const text = (v) => (typeof v === 'string' ? v : '');
const makerOf = (p) => text(p && p.maker).trim();

// Maker names in the maker order, the empty maker last.
function makerList(names) {
  return [...names].sort((a, b) => (a === '' || b === '' ? (a === '') - (b === '') : compareMakers(a, b)));
}

/**
 * The filter's entries [{value, label}]: "すべてのメーカー（n）" first, then each maker followed by
 * its count in full-width parentheses.
 */
export function makerOptions(presets) {
  const list = Array.isArray(presets) ? presets : [];
  const counts = new Map();
  for (const p of list) {
    const k = makerOf(p);
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  const out = [{ value: ALL_MAKERS, label: 'すべてのメーカー（' + list.length + '）' }];
  for (const k of makerList(counts.keys())) {
    out.push({ value: k, label: (k === '' ? NO_MAKER : k) + '（' + counts.get(k) + '）' });
  }
  return out;
}

/** The presets the filter choice keeps, sorted by maker (empty last), then name. */
export function presetsOf(presets, maker) {
  const list = (Array.isArray(presets) ? presets : []).filter((p) => maker === ALL_MAKERS || makerOf(p) === maker);
  const order = makerList(new Set(list.map(makerOf)));
  return list.slice().sort((a, b) => order.indexOf(makerOf(a)) - order.indexOf(makerOf(b))
    || collator.compare(text(a.name), text(b.name)));
}

/** The makers the save form suggests: every non-empty maker once, in the maker order. */
export function knownMakers(presets) {
  return sortMakers((Array.isArray(presets) ? presets : []).map(makerOf));
}

/** How a preset is named in notices: maker, an ideographic space and name (no maker: the name). */
export function presetLabel(maker, name) {
  const m = text(maker).trim();
  return m ? m + '\u3000' + text(name) : text(name);
}

/**
 * The save form checked: {error} when the name is missing or a field is too long, else the
 * trimmed {maker, name, memo}.
 */
export function presetForm(maker, name, memo) {
  const f = { maker: text(maker).trim(), name: text(name).trim(), memo: text(memo).trim() };
  if (!f.name) return { error: MSG_NEED_NAME };
  if ([...f.maker].length > MAKER_MAX) return { error: 'メーカー名は' + MAKER_MAX + '文字までです' };
  if ([...f.name].length > NAME_MAX) return { error: '機種名は' + NAME_MAX + '文字までです' };
  if ([...f.memo].length > MEMO_MAX) return { error: 'メモは' + MEMO_MAX + '文字までです' };
  return f;
}
