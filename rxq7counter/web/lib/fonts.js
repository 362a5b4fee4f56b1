// Font keys and lists. A font property holds a key of FONTS (the segment web fonts served with
// the pages) or a CSS font-family list; the editor offers FONTS, FONT_LISTS and the fonts
// installed on the computer.

/** The segment web fonts: key, editor label, CSS family list and the face's weight. */
export const FONTS = [
  { key: 'DSEG7', label: '7セグ (デジタル数字)', family: '"DSEG7 Classic", monospace', weight: 'bold' },
  { key: 'DSEG7L', label: '7セグ 細字', family: '"DSEG7 Classic L", monospace', weight: 'normal' },
  { key: 'DSEG14', label: '14セグ (英数字)', family: '"DSEG14 Classic", monospace', weight: 'normal' },
];

/** The CSS font lists the editor offers besides the keys, with their labels. */
export const FONT_LISTS = [
  { value: '"Meiryo", "Yu Gothic", sans-serif', label: 'メイリオ' },
  { value: '"Yu Gothic", "YuGothic", sans-serif', label: '游ゴシック' },
  { value: '"BIZ UDPGothic", sans-serif', label: 'BIZ UDPゴシック' },
  { value: '"MS Gothic", monospace', label: 'MSゴシック(等幅)' },
  { value: 'Impact, "Arial Black", sans-serif', label: 'Impact' },
  { value: '"Arial Black", Arial, sans-serif', label: 'Arial Black' },
  { value: 'Consolas, "Courier New", monospace', label: 'Consolas(等幅)' },
  { value: '"Yu Mincho", serif', label: '游明朝' },
];

/** The default text font of every widget. */
export const DEFAULT_FONT = FONT_LISTS[0].value;

const BY_KEY = new Map(FONTS.map((f) => [f.key, f]));

/** The FONTS entry of a font key, or null for a CSS list. */
export function fontKey(v) {
  return (typeof v === 'string' && BY_KEY.get(v)) || null;
}

/** The CSS family list for a font property: a key's family, the list itself, or "sans-serif". */
export function fontFamily(v) {
  const f = fontKey(v);
  if (f) return f.family;
  return typeof v === 'string' && v.trim() !== '' ? v : 'sans-serif';
}

/** True for the segment fonts, whose unlit segments can be drawn behind the value. */
export function isSegmentFont(v) {
  return fontKey(v) !== null;
}

/** True for the 7-segment fonts, which have no "/" (shown as "-"). */
export function isSevenSegment(v) {
  return v === 'DSEG7' || v === 'DSEG7L';
}

/**
 * The stored form of an installed font: the family in double quotes, then ", sans-serif".
 * Quotes and backslashes inside the family name are dropped so the list stays well formed.
 */
export function installedFont(family) {
  return '"' + String(family ?? '').replace(/["\\]/g, '') + '", sans-serif';
}

// Generic families, which stay unquoted in a family list.
const GENERIC = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'ui-serif',
  'ui-sans-serif', 'ui-monospace', 'ui-rounded', 'math', 'emoji', 'fangsong']);

/**
 * A font-family list that the CSSOM accepts whatever the names: every family other than a
 * generic one is written as a quoted string, so names that start with a digit or hold "+"
 * ("851Gkktt", "M+ 1p") survive the style setter instead of voiding the whole list.
 * Quoted names keep their text; empty entries are dropped; nothing left gives "sans-serif".
 */
export function familyList(v) {
  const text = typeof v === 'string' ? v : '';
  const names = [];
  let cur = '';
  let quote = '';
  let quoted = false;
  const end = () => {
    const name = quoted ? cur : cur.trim().replace(/\s+/g, ' ');
    if (name !== '') names.push(!quoted && GENERIC.has(name.toLowerCase()) ? name.toLowerCase() : cssString(name));
    cur = '';
    quoted = false;
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quote) {
      if (ch === '\\' && i + 1 < text.length) cur += text[++i];
      else if (ch === quote) quote = '';
      else cur += ch;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
      quoted = true;
      cur = '';
    } else if (ch === ',') {
      end();
    } else if (!quoted) {
      cur += ch;
    }
  }
  end();
  return names.length > 0 ? names.join(', ') : 'sans-serif';
}

function cssString(s) {
  return '"' + s.replace(/[\\"]/g, (c) => '\\' + c).replace(/[\n\r\f]/g, ' ') + '"';
}
