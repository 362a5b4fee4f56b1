// The history table's columns: key, header and default width weight.

export const HIST_COLS = [
  { key: 'no', header: 'No', weight: 4 },
  { key: 'g', header: 'G', weight: 4 },
  { key: 'type', header: '種別', weight: 6 },
  { key: 'gain', header: '獲得数', weight: 4.5 },
  { key: 'ren', header: '連', weight: 2.5 },
  { key: 'totalG', header: '累計G数', weight: 5.5 },
  { key: 'counter', header: 'COUNTER', weight: 6 },
  { key: 'rate', header: '出玉率', weight: 6.5 },
  { key: 'bizRate', header: '営業率', weight: 6.5 },
  { key: 'money', header: '収支金額', weight: 7 },
  { key: 'bbProb', header: 'BB確率', weight: 5 },
  { key: 'rbProb', header: 'RB確率', weight: 5 },
  { key: 'ctProb', header: 'CT確率', weight: 7.5 },
  { key: 'combProb', header: '合成確率', weight: 5.5 },
  { key: 'bonusG', header: 'ボーナスG', weight: 5 },
  { key: 'time', header: '時刻', weight: 5 },
];

const BY_KEY = new Map(HIST_COLS.map((c) => [c.key, c]));

/** The known column keys of a comma list, in its order (unknown keys are dropped). */
export function histColumns(list) {
  if (typeof list !== 'string') return [];
  return list.split(',').map((s) => s.trim()).filter((k) => BY_KEY.has(k));
}

/** A column's header; the CT probability is headed with the machine's CT name. */
export function histHeader(key, ctName = 'CT') {
  if (key === 'ctProb') return (ctName || 'CT') + '確率';
  const c = BY_KEY.get(key);
  return c ? c.header : '';
}

/**
 * Width shares in percent for the columns: the positive entries of the comma list `weights`
 * by position, the column's default weight for a missing or non-positive entry.
 */
export function histWidths(list, weights) {
  const keys = Array.isArray(list) ? list : [];
  const given = typeof weights === 'string' ? weights.split(',').map((s) => Number(s.trim())) : [];
  const w = keys.map((k, i) => {
    const v = given[i];
    return Number.isFinite(v) && v > 0 ? v : BY_KEY.get(k)?.weight ?? 1;
  });
  const sum = w.reduce((a, b) => a + b, 0);
  return sum > 0 ? w.map((v) => (v / sum) * 100) : w;
}

// Layout pixels a column needs per unit of weight at the table's 13 px text.
const PX_PER_WEIGHT = 13;

/**
 * The columns (a comma list) of a new history table `width` px wide: the columns in their
 * usual order as far as they fit whole at the default text size, at least the first three.
 */
export function columnsForWidth(width) {
  const room = Math.max(0, Number(width) || 0);
  const keys = [];
  let used = 0;
  for (const c of HIST_COLS.slice(0, 14)) {
    used += c.weight * PX_PER_WEIGHT;
    if (used > room && keys.length >= 3) break;
    keys.push(c.key);
  }
  return keys.join(',');
}
