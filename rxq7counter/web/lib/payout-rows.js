// The rows of the payout-analysis table (`rows` of the payout widget): comma-separated tokens,
// case-insensitive; "BB", "RB" and "CT" are the bonus rows, "n" or "n-m" adds payout classes n
// through m, clamped to 0–16 (0 is the class of games without payout, 16 of 16 coins or more).

const MAX_CLASS = 16;

const clampClass = (n) => Math.min(MAX_CLASS, Math.max(0, n));

/**
 * The rows in order, each a class number 0–16 or one of "BB", "RB", "CT". A row given twice
 * (also through clamping, as "17" after "16") is shown once; tokens of another form are dropped.
 */
export function payoutRows(list) {
  const out = [];
  const seen = new Set();
  const add = (row) => {
    if (!seen.has(row)) {
      seen.add(row);
      out.push(row);
    }
  };
  if (typeof list !== 'string') return out;
  for (const raw of list.split(',')) {
    const tok = raw.trim().toUpperCase();
    if (tok === 'BB' || tok === 'RB' || tok === 'CT') {
      add(tok);
      continue;
    }
    const m = /^(\d{1,4})(?:\s*-\s*(\d{1,4}))?$/.exec(tok);
    if (!m) continue;
    let a = clampClass(Number(m[1]));
    let b = m[2] === undefined ? a : clampClass(Number(m[2]));
    if (a > b) [a, b] = [b, a];
    for (let n = a; n <= b; n++) add(n);
  }
  return out;
}

/**
 * A row's label: "BB", "RB", the CT name, "ハズレ" for class 0, "16枚以上" for class 16, else the
 * class number and "枚払出".
 */
export function payoutRowLabel(row, ctName = 'CT') {
  if (row === 'BB' || row === 'RB') return row;
  if (row === 'CT') return ctName || 'CT';
  if (row === 0) return 'ハズレ';
  if (row === MAX_CLASS) return '16枚以上';
  return Number.isInteger(row) ? row + '枚払出' : '';
}
