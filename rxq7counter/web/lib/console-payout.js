// The payout dialog's rules: the rows of payout classes 1–16, the game-countdown fields as shown,
// the picture choices and folder filter, and the settings record the dialog saves.
import { ICONS, safePicture } from './images.js';
import { arr, num, obj, str } from './values.js';

export const MSG_PAYOUT_SAVED = '保存しました';
export const DEFAULT_MARK_COLOR = '#888888';
export const CLASSES = 16;
/** What the game countdown is called while its name is left empty (kept empty when saved). */
export const GCD_DEFAULT_NAME = '32G';

export function payoutTitle(m) {
  return '入賞分析・カウントダウン・マーク（' + m + '台目）';
}

/** The label of payout class n (1–16). */
export function classLabel(n) {
  return n === 16 ? '16枚以上' : n + '枚払出';
}

/** The game-countdown fields as the dialog shows them. */
export function gcdShown(s) {
  const r = obj(s);
  const games = Math.trunc(num(r.gcdGames, 0));
  return {
    gcdEnable: r.gcdEnable === true,
    gcdName: str(r.gcdName),
    gcdGames: games === 0 ? 32 : games,
    gcdRestart: r.gcdRestart !== false,
    gcdClearBonus: r.gcdClearBonus !== false,
  };
}

/** One row per class 1–16 as shown: { n, label, mark, color, countdown, gcd ('start'|'lamp'|''), img }. */
export function payoutRows(s) {
  const r = obj(s);
  const out = [];
  for (let n = 1; n <= CLASSES; n++) {
    const start = arr(r.gcdStart)[n] === true;
    const lamp = arr(r.gcdLamp)[n] === true;
    out.push({
      n, label: classLabel(n), mark: arr(r.mark)[n] === true,
      color: /^#[0-9a-fA-F]{6}$/.test(str(arr(r.markColor)[n])) ? str(arr(r.markColor)[n]) : DEFAULT_MARK_COLOR,
      countdown: Math.max(0, Math.trunc(num(arr(r.countdown)[n], 0))),
      gcd: start ? 'start' : lamp ? 'lamp' : '',
      img: str(arr(r.payoutImg)[n]),
    });
  }
  return out;
}

/**
 * The folder filter's options for the picture tree `tree` ({files, dirs}) and the stored folder:
 * [{ value, label }]: "" all, "/" the top only, then each folder with its picture count; a stored
 * folder that is gone is listed with "（見つかりません）".
 */
export function folderOptions(tree, stored) {
  const files = arr(obj(tree).files).filter((f) => typeof f === 'string');
  const dirs = arr(obj(tree).dirs).filter((d) => typeof d === 'string' && d !== '');
  const count = (d) => files.filter((f) => f.startsWith(d + '/') && !f.slice(d.length + 1).includes('/')).length;
  const opts = [{ value: '', label: 'すべてのフォルダ' }, { value: '/', label: 'images 直下だけ' }];
  for (const d of dirs) opts.push({ value: d, label: d + '（' + count(d) + '）' });
  const s = str(stored);
  if (s !== '' && s !== '/' && !dirs.includes(s)) opts.push({ value: s, label: s + '（見つかりません）' });
  return opts;
}

/**
 * The picture choices for folder `dir` ("" all): [{ value, label }]: "なし", the standard icons,
 * the uploaded pictures of the folder, and the current picture when it is none of those.
 */
export function pictureOptions(tree, dir, current = '') {
  const files = arr(obj(tree).files).filter((f) => typeof f === 'string');
  const inDir = (f) => {
    if (!dir) return true;
    const i = f.lastIndexOf('/');
    return dir === '/' ? i < 0 : f.slice(0, i) === dir;
  };
  const opts = [{ value: '', label: 'なし' }, ...ICONS.map((i) => ({ value: i.src, label: '標準：' + i.label }))];
  for (const f of files) if (inDir(f)) opts.push({ value: '/img/' + f, label: f });
  if (typeof current === 'string' && current && !opts.some((o) => o.value === current)) opts.push({ value: current, label: current.replace(/^\/img\//, '') });
  return opts;
}

const fill17 = (old, fill) => {
  const a = arr(old).slice(0, 17);
  while (a.length < 17) a.push(fill);
  return a;
};

/**
 * The settings to save: `current` with the arrays rebuilt from `rows` (class 1–16; entry 0 kept for
 * mark, markColor and countdown, false or "" for the others), the countdown fields from `gcd` and
 * the folder `imgDir`.
 */
export function payoutToSave(current, rows, gcd, imgDir) {
  const out = { ...obj(current) };
  const mark = fill17(out.mark, false);
  const color = fill17(out.markColor, '');
  const cd = fill17(out.countdown, 0);
  const start = new Array(17).fill(false);
  const lamp = new Array(17).fill(false);
  const img = new Array(17).fill('');
  for (const item of arr(rows)) {
    const r = obj(item);
    const n = Math.trunc(num(r.n, 0));
    if (n < 1 || n > CLASSES) continue;
    mark[n] = r.mark === true;
    color[n] = /^#[0-9a-fA-F]{6}$/.test(str(r.color)) ? r.color : DEFAULT_MARK_COLOR;
    cd[n] = Math.max(0, Math.trunc(num(r.countdown, 0)));
    start[n] = r.gcd === 'start';
    lamp[n] = r.gcd === 'lamp';
    img[n] = safePicture(str(r.img));
  }
  const g = obj(gcd);
  const games = Math.trunc(num(g.gcdGames, 32));
  Object.assign(out, {
    mark, markColor: color, countdown: cd, gcdStart: start, gcdLamp: lamp, payoutImg: img,
    gcdEnable: g.gcdEnable === true,
    gcdName: str(g.gcdName).trim(),
    gcdGames: games >= 1 && games <= 9999 ? games : 32,
    gcdRestart: g.gcdRestart === true,
    gcdClearBonus: g.gcdClearBonus === true,
    imgDir: str(imgDir),
  });
  return out;
}
