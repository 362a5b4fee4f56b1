// The setting estimate widget without a DOM: from a machine record's `settingEst` (names, posterior
// per setting, the most likely one and the expected setting) the rows of bars it shows, and how
// they fit the widget's box.

import { arr, num, obj, str } from './values.js';
import { statsOf } from './machine-record.js';

// What the editor shows while no table is loaded, so the widget can be placed and styled.
const SAMPLE = { names: ['1', '2', '3', '4', '5', '6'], post: [0.04, 0.07, 0.12, 0.2, 0.27, 0.3], best: 5, expected: 4.46 };

/** The estimate of a record, checked: { names, post, best, expected } or null without a table. */
export function settingEstOf(rec) {
  const e = obj(statsOf(rec).settingEst);
  const names = arr(e.names).map(str);
  const post = arr(e.post).map((p) => Math.min(1, Math.max(0, num(p, 0))));
  if (names.length < 2 || post.length !== names.length) return null;
  const best = Number.isInteger(e.best) && e.best >= 0 && e.best < names.length ? e.best : 0;
  const expected = typeof e.expected === 'number' && Number.isFinite(e.expected) ? e.expected : null;
  return { names, post, best, expected };
}

/**
 * The widget's content: { rows: [{ name, frac, text, best }], expected: text or '', title, empty }.
 * `frac` is the bar's length as a part of the widest possible bar (1 = 100 %); `empty` says no
 * table was found (the editor then shows a sample).
 */
export function settingBars(rec, p, editor) {
  const props = obj(p);
  let est = settingEstOf(rec);
  const empty = est === null;
  if (empty && editor) est = SAMPLE;
  if (est === null) return { rows: [], expected: '', title: str(props.title), empty: true };
  const decimals = Math.min(3, Math.max(0, Math.round(num(props.decimals, 1))));
  const mark = str(props.bestMark);
  const rows = est.names.map((name, i) => ({
    name: props.nameSuffix ? name + str(props.nameSuffix) : name,
    frac: est.post[i],
    text: (est.post[i] * 100).toFixed(decimals) + '%',
    best: i === est.best,
    mark: i === est.best ? mark : '',
  }));
  const showExp = props.showExpected !== false && est.expected !== null;
  const expected = showExp ? str(props.expectedLabel) + ' ' + est.expected.toFixed(2) : '';
  return { rows, expected, title: str(props.title), empty };
}

/**
 * Where the parts go in an inner box of `w` × `h`: one line each for the title and the expected
 * value when shown, the rest shared by the rows; the text size follows the row height unless
 * `fontSize` fixes it.
 */
export function settingLayout(p, bars, w, h) {
  const props = obj(p);
  const b = obj(bars);
  const lines = arr(b.rows).length + (b.title ? 1 : 0) + (b.expected ? 1 : 0);
  const side = (v) => Math.max(0, num(v, 0));
  const line = lines > 0 ? side(h) / lines : side(h);
  const auto = Math.max(6, Math.min(line * 0.62, 64));
  const font = num(props.fontSize, 0) > 0 ? Math.min(num(props.fontSize, 0), 200) : auto;
  return { line, font, nameW: Math.min(side(w) * 0.3, font * 2.6), pctW: Math.min(side(w) * 0.35, font * 3.6) };
}
