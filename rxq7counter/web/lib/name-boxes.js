// The two boxes that show names and a countdown rather than a field: the maker-and-machine box
// and the game countdown. What they say and how big each part is, without a DOM.

import { clampNum } from './frame.js';
import { safePicture } from './images.js';
import { hasStats, settingsOf, statsOf } from './machine-record.js';
import { arr, num, obj, str } from './values.js';

/** The ideographic space between maker and name on one row. */
export const IDEO_SPACE = '\u3000';

/**
 * The texts of a machine box: { maker, name } from the statistics; when no machine name is set
 * the editor shows "メーカー名" and "機種名", the overlay `emptyText` alone (as the name).
 */
export function machineTexts(props, rec, editor) {
  const p = obj(props);
  const s = statsOf(rec);
  const name = str(s.machineName);
  if (name !== '') return { maker: str(s.makerName), name, empty: false };
  if (editor === true) return { maker: 'メーカー名', name: '機種名', empty: true };
  return { maker: '', name: str(p.emptyText), empty: true };
}

/**
 * The line sizes of a machine box with the inner height `h`. "stack": the maker line takes
 * floor(h × clamp(makerRatio, 10, 70) ÷ 100) (`makerRatio` 0 counting as 38; 0 without a maker),
 * the name the rest, each text at 0.86 of its line; "inline" and "name": one row, the name at
 * 0.78 × h and the maker at 0.7 of that.
 */
export function machineSizes(props, h, hasMaker) {
  const p = obj(props);
  const H = Math.max(0, num(h, 0));
  const arrange = p.arrange === 'inline' || p.arrange === 'name' ? p.arrange : 'stack';
  if (arrange === 'stack') {
    let ratio = num(p.makerRatio, 38);
    if (ratio === 0) ratio = 38;
    ratio = clampNum(ratio, 10, 70, 38);
    const makerLine = hasMaker === true ? Math.floor((H * ratio) / 100) : 0;
    const nameLine = H - makerLine;
    return { arrange, makerLine, nameLine, makerPx: makerLine * 0.86, namePx: nameLine * 0.86 };
  }
  const namePx = 0.78 * H;
  return { arrange, makerLine: H, nameLine: H, makerPx: arrange === 'name' ? 0 : namePx * 0.7, namePx };
}

/** The number of decimal digits of a whole number (1 for 0). */
export function digitCount(n) {
  const v = Math.floor(Math.abs(num(n, 0)));
  return v >= 1 ? Math.min(32, String(v).length) : 1;
}

/**
 * What the game countdown shows: its title (`title`, else the setting `gcdName`, else "32G"),
 * the remaining games (`gcdLeft`; the editor shows the full count when nothing runs), the
 * digit count d = max(2, digits of `gcdGames`, 32 when unset) and the picture of the payout class
 * that started the countdown (when `showImg` and its address passes the picture rule).
 */
export function gcdLook(props, rec, editor) {
  const p = obj(props);
  const set = settingsOf(rec);
  const s = statsOf(rec);
  const title = str(p.title) || str(set.gcdName) || '32G';
  const games = num(set.gcdGames, 0) > 0 ? num(set.gcdGames, 32) : 32;
  const digits = Math.max(2, digitCount(games));
  let left = hasStats(rec) ? Math.max(0, Math.round(num(s.gcdLeft, 0))) : 0;
  if (editor === true && left === 0) left = Math.round(games);
  const trig = Math.round(num(s.gcdTrig, 0));
  const picture = p.showImg === false || trig < 0 || trig > 16 ? '' : safePicture(arr(set.payoutImg)[trig]);
  return { title, left, text: left > 0 ? String(left) : '', digits, picture };
}

/**
 * Sizes of the game countdown for the inner size w × h: the title height (`titleSize`, else
 * round(0.26 × h)) with its font at 0.9 of it, the row below, the square picture (the row's
 * height, when there is a picture) and the number size min(0.92 × row, (w − picture − gap) ÷
 * (0.95 d)).
 */
export function gcdSizes(props, w, h, digits, withPicture) {
  const p = obj(props);
  const W = Math.max(0, num(w, 0));
  const H = Math.max(0, num(h, 0));
  const fixed = clampNum(p.titleSize, 0, H, 0);
  const titleH = Math.min(H, fixed > 0 ? fixed : Math.round(0.26 * H));
  const rowH = Math.max(0, H - titleH);
  const pic = withPicture === true ? Math.min(rowH, W) : 0;
  const gap = pic > 0 ? clampNum(p.gap, 0, W, 8) : 0;
  const d = Math.max(1, num(digits, 2));
  const numPx = Math.max(6, Math.min(0.92 * rowH, (W - pic - gap) / (0.95 * d)));
  return { titleH, titlePx: titleH * 0.9, rowH, pic, gap, numPx };
}
