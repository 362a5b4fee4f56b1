// What the console's toolbar, status bar and title say for the selected machine: the count
// button, the preset button, the connection chip, the phase chip, the status-bar cells, the
// machine selector and the page title. Read from the live record and the info message, both of
// which may be missing or damaged.

import { ctName, hasStats, settingsOf, statsOf } from './machine-record.js';
import { arr, num, obj, str } from './values.js';

/** The application's name when the info does not tell it. */
export const APP_NAME = 'KORVAN LIVE COUNTER';
/** The connection chip while the page cannot reach the core. */
export const MSG_NO_CORE = 'ソフト本体と通信できません';
/** The local-storage key of the selected machine. */
export const MACHINE_KEY = 'rxq7.m';

/** The machine count of an info message: 1–4, else 1. */
export function machineCount(info) {
  const n = num(obj(info).machineCount, 1);
  return Number.isInteger(n) && n >= 1 && n <= 4 ? n : 1;
}

/** A stored or chosen machine number: 1–4 and at most the machine count, else 1. */
export function machineChoice(v, count = 4) {
  const n = num(v, 1);
  return Number.isInteger(n) && n >= 1 && n <= Math.min(4, count) ? n : 1;
}

/** The options of the machine selector: one per configured machine (1–4), "n台目". */
export function machineOptions(count) {
  const out = [];
  const n = Math.min(4, Math.max(1, Math.floor(num(count, 1))));
  for (let m = 1; m <= n; m++) out.push({ value: String(m), label: m + '台目' });
  return out;
}

/** The count button's word (the page adds "(S)"): "集計停止" while counting, else "集計開始". */
export function countLabel(rec) {
  return statsOf(rec).running === true ? '集計停止' : '集計開始';
}

/** The preset button: "機種：" + maker + " " + model + " ▾", or "機種：未設定 ▾". */
export function presetText(rec) {
  const s = settingsOf(rec);
  const name = [str(s.makerName).trim(), str(s.machineName).trim()].filter(Boolean).join(' ');
  return '機種：' + (name || '未設定') + ' ▾';
}

/** The connection entry of machine m in the info message ({} when missing). */
export function connOf(info, m) {
  const list = arr(obj(info).conns);
  return obj(list.find((c) => obj(c).m === m) || list[m - 1]);
}

/**
 * The connection chip of machine m: { text, style }. `info` null means the stream failed. The
 * status comes from the info (a status change arrives only there), else from the record;
 * `bleState` is the state of this page's Bluetooth link of m, if any.
 */
export function connChip(info, rec, m, bleState) {
  if (info === null || info === undefined) return { text: MSG_NO_CORE, style: 'err' };
  const c = connOf(info, m);
  const status = str(c.status) || str(obj(rec && rec.conn).status);
  const err = str(c.err) || (str(c.status) ? '' : str(obj(rec && rec.conn).err));
  const ble = c.ble === true || obj(c.cfg).ble === true;
  let text = status || '未接続';
  if (status === 'エラー' && err) text += '：' + err;
  if (ble && status === 'BLE待機') {
    // While this page is opening the board's link itself there is nothing to press.
    if (bleState === 'reconnecting') text = 'BLE 再接続中…';
    else if (bleState === 'connecting') text = 'BLE 接続中…';
    else text = 'BLE待機（右の「BLE接続」を押してください）';
  }
  let style = '';
  if (status === '受信中') style = 'ok';
  else if (status === 'デモ') style = 'demo';
  else if (status === 'エラー') style = 'err';
  else if (status === 'BLE待機' || status.startsWith('接続中')) style = 'warn';
  return { text, style };
}

/** True when machine m is set to BLE in the info. */
export function usesBle(info, m) {
  const c = connOf(info, m);
  return c.ble === true || obj(c.cfg).ble === true;
}

/** The phase chip: "BIG中 n枚", "REG中 n枚", the CT name + "中", or "" (hidden). */
export function phaseChip(rec) {
  if (!hasStats(rec)) return { text: '', style: '' };
  const s = statsOf(rec);
  if (s.phase === 'big' || s.phase === 'reg') {
    const gain = Math.round(num(s.bonusGain, 0));
    return { text: (s.phase === 'big' ? 'BIG中 ' : 'REG中 ') + gain + '枚', style: s.phase };
  }
  if (s.inCT === true) return { text: ctName(rec) + '中', style: 'ct' };
  return { text: '', style: '' };
}

/** The status bar's message. */
export function statusMessage(rec) {
  return statsOf(rec).running === true ? 'カウント中です' : 'カウント停止しました';
}

/** The status bar's port cell: the statistics' port, or "ポート未設定". */
export function portText(rec) {
  return str(statsOf(rec).port) || 'ポート未設定';
}

/** The raw inputs of pins 3, 4 and 5 as three booleans (the statistics' `pinSt`). */
export function pinLamps(rec) {
  const p = arr(statsOf(rec).pinSt);
  return [0, 1, 2].map((i) => p[i] === true || p[i] === 1);
}

/** The application's name from the info, else APP_NAME. */
export function appName(info) {
  return str(obj(info).appName).trim() || APP_NAME;
}

/** The page title: data name + " - " + application name, or the application name alone. */
export function pageTitle(rec, info) {
  const name = str(statsOf(rec).name).trim() || str(settingsOf(rec).name).trim();
  return name ? name + ' - ' + appName(info) : appName(info);
}

const pad2 = (n) => (n < 10 ? '0' : '') + n;

/** The status bar's clock: local time as hh:mm:ss. */
export function clockCell(now = Date.now()) {
  const d = new Date(num(now, Date.now()));
  return pad2(d.getHours()) + ':' + pad2(d.getMinutes()) + ':' + pad2(d.getSeconds());
}

/** The most characters the data name field takes. */
export const NAME_MAX = 40;

/** A data name as the field sends it: at most NAME_MAX characters (code points). */
export function dataName(v) {
  return Array.from(str(v)).slice(0, NAME_MAX).join('');
}
