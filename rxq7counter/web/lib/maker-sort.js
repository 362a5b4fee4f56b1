// Maker names in the order a Japanese player expects: by their Japanese reading (gojūon order,
// the "ja" collation of the page's Intl, hiragana and katakana alike, full- and half-width
// alike), each name once, empty names left out. Kanji names have no reading the page can work
// out, so the makers a player meets are given theirs here; other kanji names follow the
// collation's kanji order.

const COLLATOR = new Intl.Collator('ja', { sensitivity: 'base', numeric: true });

/** Readings of maker names written in kanji (a name that starts with one is read by it). */
const READINGS = [
  ['大都技研', 'だいとぎけん'], ['北電子', 'きたでんし'], ['山佐', 'やまさ'], ['平和', 'へいわ'],
  ['京楽', 'きょうらく'], ['三洋', 'さんよう'], ['藤商事', 'ふじしょうじ'], ['高砂', 'たかさご'],
  ['岡崎産業', 'おかざきさんぎょう'], ['大一', 'だいいち'], ['西陣', 'にしじん'], ['豊丸', 'とよまる'],
  ['奥村', 'おくむら'], ['銀座', 'ぎんざ'], ['竹屋', 'たけや'], ['七匠', 'ななしょう'],
  ['東京', 'とうきょう'], ['円谷', 'つぶらや'], ['山雄', 'やまゆう'], ['太陽', 'たいよう'],
  ['尚球社', 'しょうきゅうしゃ'], ['藤', 'ふじ'],
];

/** The reading a name is sorted by: a known kanji name's reading, else the name itself. */
export function makerReading(name) {
  const k = makerKey(name);
  for (const [kanji, kana] of READINGS) if (k.startsWith(kanji)) return kana + k.slice(kanji.length);
  return k;
}

/** The name as it is compared: width forms folded (NFKC), spaces at the ends trimmed. */
export function makerKey(name) {
  return String(name ?? '').normalize('NFKC').trim();
}

/** Two maker names in Japanese order (−1, 0 or 1). */
export function compareMakers(a, b) {
  const c = COLLATOR.compare(makerReading(a), makerReading(b));
  if (c !== 0) return c < 0 ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * The distinct maker names of `names` in Japanese order. Names that differ only in width or in
 * surrounding spaces count as one (the first spelling met is kept); empty names are left out.
 */
export function sortMakers(names) {
  const seen = new Map();
  for (const n of Array.isArray(names) ? names : []) {
    if (typeof n !== 'string') continue;
    const k = makerKey(n);
    if (k === '' || seen.has(k)) continue;
    seen.set(k, n.trim());
  }
  return [...seen.values()].sort(compareMakers);
}
