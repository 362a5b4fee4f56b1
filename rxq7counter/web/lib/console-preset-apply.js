// What applying a machine preset changes: the preset's model fields against the machine's
// settings, in words for the question asked first. The core copies every model field, the pin map
// only when one of its entries is set, and names the data, the machine and the maker after the
// preset; a ranking model chosen by hand goes when the machine or the maker changes.
import { classLabel, CLASSES } from './console-payout.js';
import { PIN_ROLES, SETTINGS_SECTIONS } from './console-settings.js';
import { arr, obj, str } from './values.js';

const NONE = '（なし）';

// The choices' labels of the settings dialog: key → value → label.
const CHOICES = new Map(SETTINGS_SECTIONS.flatMap((sec) => sec.fields)
  .filter((f) => f.kind === 'choice').map((f) => [f.key, new Map(f.options.map((o) => [o.value, o.label]))]));

const onOff = (v) => (v === true ? 'する' : 'しない');
const text = (v) => (str(v) === '' ? NONE : str(v));
const choice = (key) => (v) => (CHOICES.get(key) && CHOICES.get(key).get(v)) || text(v);
const number = (v) => (typeof v === 'number' ? String(v) : text(v));
const pins = (v) => PIN_ROLES.map((r, i) => r + ' ' + (Number(arr(v)[i]) ? arr(v)[i] + '番' : 'なし')).join('・');
const folder = (v) => (str(v) === '' ? '（images 直下）' : str(v));
// A setting table in words: its settings' names and its number of rows.
const settingTable = (v) => (arr(obj(v).names).length ? arr(obj(v).names).map(str).join('・') + '（' + arr(obj(v).rows).length + '行）' : NONE);
// Keys the core replaces even when the preset leaves them out (absent means empty).
const ALWAYS = { imgDir: (v) => str(v), settingTable: (v) => (arr(obj(v).names).length ? v : {}) };

// The model fields in the order of the dialogs, each with a short label and how its value reads.
// Per-class lists name the classes that change.
const FIELDS = [
  ['gameMode', 'ゲーム数の数え方', choice('gameMode')],
  ['inPerGame', '最大ベット / n枚', number],
  ['gapMs', 'ゲーム区切り時間(ms)', number],
  ['renG', '連荘とみなすG数', number],
  ['gainMode', '獲得数の計算', choice('gainMode')],
  ['tailMs', 'ボーナス終了の待ち時間(ms)', number],
  ['ignoreRegInBig', 'BIG中のREG信号を数えない', onOff],
  ['atSignal', 'AT信号でATを数える', onOff],
  ['ctEnable', '払出パターンからCT/ATを推定', onOff],
  ['ctName', 'CT/ATの表示名', text],
  ['ctWindow', 'CT/ATの判定ゲーム数', number],
  ['ctStartNet', 'CT/AT突入の純増', number],
  ['ctEndNet', 'CT/AT終了の純増', number],
  ['pinMap', 'ピンの割り当て', pins],
  ['gcdEnable', 'ゲーム数カウントダウン', onOff],
  ['gcdName', 'カウントダウンの表示名', text],
  ['gcdGames', 'カウントダウンのゲーム数', number],
  ['gcdRestart', '再入賞で数え直す', onOff],
  ['gcdClearBonus', 'ボーナスでカウントダウンを消す', onOff],
  ['mark', 'マーク', null],
  ['markColor', 'マークの色', null],
  ['countdown', '入賞カウントダウン', null],
  ['gcdStart', 'カウントダウン開始の役', null],
  ['gcdLamp', 'カウントダウン点灯の役', null],
  ['payoutImg', '役の画像', null],
  ['imgDir', '画像のフォルダ', folder],
  ['settingTable', '設定判別表', settingTable],
];

const same = (a, b) => JSON.stringify(a === undefined ? null : a) === JSON.stringify(b === undefined ? null : b);

// The payout classes 1–16 whose entries differ.
function classesChanged(from, to) {
  const out = [];
  for (let n = 1; n <= CLASSES; n++) if (!same(arr(from)[n] ?? null, arr(to)[n] ?? null)) out.push(classLabel(n));
  return out;
}

/**
 * What applying `preset` (the preset file: {maker, name, settings}) to the machine's `current`
 * settings changes: [{label, from, to}] for values (names first), [{label, classes}] for the
 * per-class lists, and `rankModel` true when a chosen ranking model goes.
 */
export function applyChanges(current, preset) {
  const cur = obj(current);
  const p = obj(preset);
  const set = obj(p.settings);
  const name = str(p.name);
  const maker = str(p.maker);
  const changes = [];
  for (const [key, label, to] of [['name', '集計データ名', name], ['machineName', '機種名', name], ['makerName', 'メーカー名', maker]]) {
    if (str(cur[key]) !== to) changes.push({ label, from: text(cur[key]), to: text(to) });
  }
  for (const [key, label, show] of FIELDS) {
    if (!(key in set) && !(key in ALWAYS)) continue;
    const to = key in ALWAYS ? ALWAYS[key](set[key]) : set[key];
    if (key === 'pinMap' && !arr(to).some((v) => Number(v) !== 0)) continue;
    if (show === null) {
      const classes = classesChanged(cur[key], to);
      if (classes.length) changes.push({ label, classes });
    } else if (!same(key in ALWAYS ? ALWAYS[key](cur[key]) : cur[key], to)) {
      changes.push({ label, from: show(cur[key]), to: show(to) });
    }
  }
  const rankModel = str(cur.rankModel) !== '' && (str(cur.machineName) !== name || str(cur.makerName) !== maker);
  return { changes, rankModel };
}

/** One change in words: "label：from → to", or "label：classes" for a per-class list. */
export function changeText(change) {
  const c = obj(change);
  return Array.isArray(c.classes) ? str(c.label) + '：' + c.classes.join('・') : str(c.label) + '：' + str(c.from) + ' → ' + str(c.to);
}

/** The question's lead, its closing note and, when nothing changes, the line said instead. */
export function applyLead(m, presetName) {
  return m + '台目に「' + presetName + '」を呼び出します。次の項目が変わります。';
}
export const APPLY_KEEPS = '（集計データはそのままです）';
export const APPLY_SAME = '今の設定と同じです。変わる項目はありません。';
export const RANK_MODEL_GOES = 'ランキングの機種の選択は解除されます。';
