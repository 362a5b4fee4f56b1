// The field catalogue (`FIELDS`): every key a value widget's `field` and a label's placeholders
// accept, with the editor's label, the default format, the signed flag and how the value is read
// from a machine record. `fmtField` turns a field into text with a widget's options.

import { ceiling } from './ceiling.js';
import { bestChain, renDiff } from './chain.js';
import { formatAs, FORMAT_NAMES } from './format.js';
import { graphWalk } from './graph-walk.js';
import {
  bonusEntries, hasStats, histTypeName, phaseText, settingsOf, statsOf,
} from './machine-record.js';
import { arr, num, str } from './values.js';

const pad2 = (n) => (n < 10 ? '0' : '') + n;

/** Local time as hh:mm. */
export function clockText(now = Date.now()) {
  const d = new Date(num(now, Date.now()));
  return pad2(d.getHours()) + ':' + pad2(d.getMinutes());
}

/** Time since `startedAt` (epoch ms) as h:mm; "0:00" when it is 0 or in the future. */
export function elapsedText(startedAt, now = Date.now()) {
  const start = num(startedAt, 0);
  const ms = start > 0 ? num(now, Date.now()) - start : 0;
  const min = ms > 0 ? Math.floor(ms / 60000) : 0;
  return Math.floor(min / 60) + ':' + pad2(min % 60);
}

/** The newest history entry that is not CT, or null. */
function lastBonus(rec) {
  const list = bonusEntries(rec);
  return list.length ? list[list.length - 1] : null;
}

/** Coin price in yen per medal: −(lowest of graph low, diff and 0) × lend price ÷ IN. */
export function coinPrice(rec) {
  const s = statsOf(rec);
  const inn = num(s.in, 0);
  if (!(inn > 0)) return 0;
  const low = Math.min(graphWalk(rec).min, num(s.diff, 0), 0);
  const lend = num(settingsOf(rec).lendPrice, 20);
  return (-low * lend) / inn;
}

/** True when the base value cannot be right: not above 0 with normal IN and 50 games or more. */
export function baseFails(stats) {
  const s = stats && typeof stats === 'object' ? stats : {};
  return !(num(s.base, 0) > 0) && num(s.normalIn, 0) > 0 && num(s.games, 0) >= 50;
}

const stat = (key) => (rec) => statsOf(rec)[key];
const statText = (key) => (rec) => str(statsOf(rec)[key]);
const statOr0 = (key) => (rec) => num(statsOf(rec)[key], 0);
const rankModel = (i) => (rec) => num(arr(statsOf(rec).rankModel)[i], 0);

// [key, label, format, signed, value(rec, opts)]
const TABLE = [
  ['gamesSince', 'GAME COUNT (ボーナス後G)', 'int', false, stat('gamesSince')],
  ['games', 'TOTAL (総ゲーム数)', 'int', false, stat('games')],
  ['bigCount', 'BIG回数', 'int', false, stat('bigCount')],
  ['regCount', 'REG回数', 'int', false, stat('regCount')],
  ['ctCount', 'CT(AT)回数', 'int', false, stat('ctCount')],
  ['bonusTotal', 'ボーナス合計', 'int', false, stat('bonusTotal')],
  ['bbProb', 'BIG確率', 'prob', false, stat('bbProb')],
  ['rbProb', 'REG確率', 'prob', false, stat('rbProb')],
  ['ctProb', 'CT(AT)確率', 'prob', false, stat('ctProb')],
  ['combProb', '合成確率', 'prob', false, stat('combProb')],
  ['machineName', '機種名', 'text', false, statText('machineName')],
  ['makerName', 'メーカー名', 'text', false, statText('makerName')],
  ['gcdLeft', 'ゲーム数カウントダウン 残りG', 'int', false, statOr0('gcdLeft')],
  ['in', 'IN枚数', 'int', false, stat('in')],
  ['out', 'OUT枚数', 'int', false, stat('out')],
  ['diff', '差枚 (OUT-IN)', 'int', true, stat('diff')],
  ['rate', '出玉率', 'pct', false, stat('rate')],
  ['bizRate', '営業率', 'pct', false, stat('bizRate')],
  ['money', '収支金額', 'int', true, stat('money')],
  ['coinPrice', 'コイン単価（現金投資額÷IN枚数 円/枚）', 'dec', false, coinPrice],
  ['maxGain', '最高獲得数', 'int', false, stat('maxGain')],
  ['maxChain', '最高連続', 'int', false, stat('maxChain')],
  ['maxHamari', '最大ハマり', 'int', false, stat('maxHamari')],
  ['rankDiff', '今日の全国順位（差枚）', 'int', false, stat('rankDiff')],
  ['rankGames', '今日の全国順位（総回転）', 'int', false, stat('rankGames')],
  ['rankBonus', '今日の全国順位（ボーナス回数）', 'int', false, stat('rankBonus')],
  ['rankHamari', '今日の全国順位（最大ハマり）', 'int', false, stat('rankHamari')],
  ['rankModelDiff', '今日の機種別順位（差枚）', 'int', false, rankModel(0)],
  ['rankModelGames', '今日の機種別順位（総回転）', 'int', false, rankModel(1)],
  ['rankModelBonus', '今日の機種別順位（ボーナス回数）', 'int', false, rankModel(2)],
  ['rankModelHamari', '今日の機種別順位（最大ハマり）', 'int', false, rankModel(3)],
  ['rankModelName', '機種別ランキングの機種名', 'text', false, statText('rankModelName')],
  ['chain', '現在の連', 'int', false, stat('chain')],
  ['tenjoLeft', '天井まで 残りG', 'int', false, (rec, o) => ceiling(rec, o).left],
  ['tenjoG', '天井用 ゲーム数（リセット後G）', 'int', false, (rec, o) => ceiling(rec, o).games],
  ['maxHamariCoins', '本日の最大ハマり枚数', 'int', false, (rec) => graphWalk(rec).maxDrop],
  ['minDiff', '本日の最低差枚（グラフの最下部）', 'int', true, (rec) => graphWalk(rec).min],
  ['maxDiff', '本日の最高差枚（グラフの最上部）', 'int', true, (rec) => graphWalk(rec).max],
  ['renDiff', '連チャン中の差枚数', 'int', true, renDiff],
  ['renDiffDayMax', '連チャン中の差枚 当日最大（今の集計）', 'int', true, (rec) => bestChain(rec).diff],
  ['renDayMaxRen', '当日最大の連チャンの連数', 'int', false, (rec) => bestChain(rec).ren],
  ['renDiffMax', '連チャン中の差枚 過去最大（機種ごと）', 'int', true, statOr0('renDiffMax')],
  ['base', 'ベース値', 'dec', false, stat('base')],
  ['bonusGain', 'ボーナス中 獲得数', 'int', false, stat('bonusGain')],
  ['bonusG', 'ボーナス中 ゲーム数', 'int', false, stat('bonusG')],
  ['lastGain', '前回ボーナス 獲得数', 'int', false, (rec) => num(lastBonus(rec)?.gain, 0)],
  ['lastG', '前回ボーナス 当選G', 'int', false, (rec) => num(lastBonus(rec)?.g, 0)],
  ['lastType', '前回ボーナス 種別', 'text', false, (rec) => {
    const e = lastBonus(rec);
    return e ? histTypeName(e.type, rec) || '-' : '-';
  }],
  ['normalIn', '通常時 IN', 'int', false, stat('normalIn')],
  ['normalOut', '通常時 OUT', 'int', false, stat('normalOut')],
  ['name', '集計データ名', 'text', false, statText('name')],
  ['phase', '状態 (通常/BIG中/REG中)', 'text', false, phaseText],
  ['conn', '接続状態', 'text', false, (rec) => str(rec && rec.conn && rec.conn.status) || '-'],
  ['clock', '現在時刻', 'text', false, (rec, o) => clockText(o.now)],
  ['elapsed', '集計経過時間', 'text', false, (rec, o) => elapsedText(statsOf(rec).startedAt, o.now)],
];

/** The words for payout class n in labels: "n枚", "16枚以上" for class 16. */
export const classWord = (n) => (n === 16 ? '16枚以上' : n + '枚');

for (let n = 1; n <= 16; n++) {
  TABLE.push(['pay' + n, '入賞 ' + classWord(n) + ' 回数', 'int', false, (rec) => num(arr(statsOf(rec).payouts)[n], 0)]);
}
for (let n = 1; n <= 16; n++) {
  TABLE.push(['payp' + n, '入賞 ' + classWord(n) + ' 確率', 'prob', false, (rec) => {
    const s = statsOf(rec);
    const c = num(arr(s.payouts)[n], 0);
    return c > 0 ? num(s.games, 0) / c : 0;
  }]);
}
for (let n = 1; n <= 16; n++) {
  TABLE.push(['cd' + n, '入賞 ' + classWord(n) + ' カウントダウン', 'int', false, (rec) => num(arr(statsOf(rec).countdownLeft)[n], 0)]);
}

/** key → { key, label, fmt, signed, get(rec, opts) }. */
export const FIELDS = Object.create(null);
for (const [key, label, fmt, signed, get] of TABLE) FIELDS[key] = { key, label, fmt, signed, get };

const range = (prefix) => Array.from({ length: 16 }, (_, i) => prefix + (i + 1));

/** The editor's list of fields, grouped. Other catalogue keys are valid but not offered. */
export const FIELD_GROUPS = [
  { title: '基本', keys: ['gamesSince', 'games', 'bigCount', 'regCount', 'ctCount', 'bonusTotal', 'maxGain', 'maxChain', 'chain'] },
  { title: '確率', keys: ['bbProb', 'rbProb', 'ctProb', 'combProb'] },
  { title: 'コイン・収支', keys: ['in', 'out', 'diff', 'rate', 'bizRate', 'money', 'coinPrice', 'base', 'normalIn', 'normalOut'] },
  { title: 'ボーナス', keys: ['bonusGain', 'bonusG', 'lastGain', 'lastG', 'lastType'] },
  {
    title: '天井・ハマり・連チャン',
    keys: ['tenjoLeft', 'tenjoG', 'maxHamariCoins', 'maxHamari', 'renDiff', 'renDiffDayMax', 'renDayMaxRen', 'renDiffMax', 'minDiff', 'maxDiff'],
  },
  { title: '入賞分析', keys: [...range('pay'), ...range('payp'), ...range('cd')] },
  { title: 'その他', keys: ['name', 'phase', 'conn', 'clock', 'elapsed'] },
];

/** True for a catalogue key. */
export function isField(key) {
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(FIELDS, key);
}

/** The raw value of a field for a machine record (undefined for an unknown key). */
export function fieldValue(key, rec, opts = {}) {
  if (!isField(key)) return undefined;
  return FIELDS[key].get(rec, opts && typeof opts === 'object' ? opts : {});
}

// The sign rule: "1" (or 1, true) on, "0" (or 0, false) off, anything else the field's own flag.
function signRule(v, own) {
  if (v === '1' || v === 1 || v === true) return true;
  if (v === '0' || v === 0 || v === false) return false;
  return own;
}

/**
 * A field of a machine record as text, with a widget's (or placeholder's) options: `fmt`,
 * `sign`, `digits`, `thousands`, `signZero`, `decimals`, `probDecimals`, `probStyle`,
 * `probEmpty`, `noPct`, `prefix`, `suffix` and the ceiling options. An unknown key or a record
 * without statistics gives "".
 */
export function fmtField(key, rec, opts = {}) {
  if (!isField(key) || !hasStats(rec)) return '';
  const o = opts && typeof opts === 'object' ? opts : {};
  const field = FIELDS[key];
  let text;
  if (key === 'base' && baseFails(rec.stats)) {
    text = 'データ異常';
  } else {
    let value;
    try {
      value = field.get(rec, o);
    } catch {
      value = undefined;
    }
    const fmt = FORMAT_NAMES.includes(o.fmt) ? o.fmt : field.fmt;
    text = formatAs(fmt, value, { ...o, sign: signRule(o.sign, field.signed) });
  }
  return str(o.prefix) + text + str(o.suffix);
}

/** True when the field's value is a negative number (for a value widget's `minusColor`). */
export function fieldNegative(key, rec, opts = {}) {
  if (!isField(key) || !hasStats(rec) || FIELDS[key].fmt === 'text') return false;
  const v = fieldValue(key, rec, opts);
  return num(v, 0) < 0;
}

/**
 * A given value of a field as fmtField would show it (a counting number's steps between the old
 * and the new value); "" for an unknown key.
 */
export function fmtFieldValue(key, value, opts = {}) {
  if (!isField(key)) return '';
  const o = opts && typeof opts === 'object' ? opts : {};
  const field = FIELDS[key];
  const fmt = FORMAT_NAMES.includes(o.fmt) ? o.fmt : field.fmt;
  return str(o.prefix) + formatAs(fmt, value, { ...o, sign: signRule(o.sign, field.signed) }) + str(o.suffix);
}

/** True when the field's values are whole numbers that can count (its format is "int"). */
export function fieldCounts(key, opts = {}) {
  if (!isField(key)) return false;
  const fmt = opts && FORMAT_NAMES.includes(opts.fmt) ? opts.fmt : FIELDS[key].fmt;
  return fmt === 'int';
}
