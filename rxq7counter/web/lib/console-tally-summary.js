// What the console says about a tally: the short summary of a saved one (the list's columns and
// the load question, from the entry of /api/files), the same for the live tally, the list split
// into the player's saves and the automatic snapshots, and the texts around undoing.
import { fmtInt } from './format.js';
import { statsOf, settingsOf } from './machine-record.js';
import { arr, obj, str } from './values.js';

/** The label of the notice's button, and how long it is offered (ms). */
export const UNDO_LABEL = '元に戻す';
export const UNDO_MS = 15000;
export const SNAPSHOT_NOTE = '前のデータは自動保存しました';
export const LOAD_KEEP_NOTE = '今の集計データは自動保存として残ります（読み込んだあと「元に戻す」でも戻せます）。';
export const AUTO_SECTION = '自動保存（新規集計・読込の前のデータ）';
export const NO_MACHINE = '機種未設定';

const isCount = (v) => typeof v === 'number' && Number.isFinite(v);
const int = (v) => fmtInt(v, { thousands: true });

/**
 * The summary's cells {machine, games, bonus, diff} from {games, bigCount, regCount, diff,
 * machineName}: "1,234G", "BIG 5 / REG 3", "+1,200枚" (signed, "±0枚" for none); a value that is not
 * a number is "" (a listing from before the summaries).
 */
export function summaryCells(src) {
  const s = obj(src);
  const bonus = isCount(s.bigCount) && isCount(s.regCount) ? 'BIG ' + int(s.bigCount) + ' / REG ' + int(s.regCount) : '';
  return {
    machine: str(s.machineName).trim(),
    games: isCount(s.games) ? int(s.games) + 'G' : '',
    bonus,
    diff: isCount(s.diff) ? fmtInt(s.diff, { thousands: true, sign: true, signZero: true }) + '枚' : '',
  };
}

/** The summary in one line: machine, games, bonuses, difference, the missing ones left out. */
export function summaryText(src) {
  const c = summaryCells(src);
  return [c.machine || NO_MACHINE, c.games, c.bonus, c.diff ? '差枚 ' + c.diff : ''].filter(Boolean).join('　');
}

/** The live tally of a machine record as a summary source, with its title (the data name). */
export function liveTally(rec) {
  const st = statsOf(rec);
  const set = settingsOf(rec);
  return {
    name: str(st.name) || str(set.name),
    machineName: str(set.machineName),
    games: st.games, bigCount: st.bigCount, regCount: st.regCount, diff: st.diff,
  };
}

/** The entries of /api/files split: {own, auto}, each in the listing's order (newest first). */
export function splitTallies(list) {
  const files = arr(list).filter((f) => f && typeof f === 'object' && typeof f.name === 'string');
  return { own: files.filter((f) => f.auto !== true), auto: files.filter((f) => f.auto === true) };
}

/** The heading of the snapshots' section with their count. */
export function autoHeading(n) {
  return AUTO_SECTION + '　' + n + '件';
}

/**
 * The load question's rows: [{role, title, summary}] for the tally to load and the current one,
 * and its lead line.
 */
export function loadQuestion(m, file, rec) {
  const live = liveTally(rec);
  return {
    lead: '「' + str(obj(file).name) + '」を' + m + '台目に読み込み、今の集計データと置き換えます。',
    rows: [
      { role: '読み込むデータ', title: str(obj(file).name), summary: summaryText(file) },
      { role: '今の集計データ', title: live.name || m + '台目', summary: summaryText(live) },
    ],
    note: LOAD_KEEP_NOTE,
  };
}

/** The notice after a clearing action: its text, and a line for the snapshot the answer names. */
export function withSnapshot(text, answer) {
  return str(obj(answer).snapshot) ? text + '\n' + SNAPSHOT_NOTE : text;
}

/** The notice after an undo: what was brought back. */
export function undoneText(answer) {
  const name = str(obj(answer).undone);
  return name ? '元に戻しました（' + name + '）' : '元に戻しました';
}
