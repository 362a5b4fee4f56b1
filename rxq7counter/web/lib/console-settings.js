// The settings dialog's rules: which fields it shows, how a typed form becomes the machine's
// settings record, and the check that refuses two roles on one pin. The dialog (ui/console-settings.js)
// reads the form into plain values and hands them here.
import { arr, num, obj } from './values.js';

export const MSG_SAME_PIN = '同じピンが2つに割り当てられています';
export const MSG_SAVED = '設定を保存しました';

/** The pin choices of the three roles. */
export const PIN_CHOICES = [
  { value: 3, label: '3番ピン' }, { value: 4, label: '4番ピン' }, { value: 5, label: '5番ピン' }, { value: 0, label: '使わない' },
];

/** The roles in the order of `pinMap`. */
export const PIN_ROLES = ['REG', 'BIG', 'AT'];

/** The numbers that are shown and saved with a default when empty or 0: key → default. */
export const COUNT_DEFAULTS = { endAfterMin: 60, openEveryG: 100, seGN: 100, seRenN: 5, seMinN: 30 };

/**
 * The dialog's plain fields, section by section: { section, note?, fields: [{ key, label, kind,
 * min?, max?, step?, options? }] }. Kinds: text, number, float, check, choice. The pins, the lamps and
 * the sound store's rows are placed by the dialog itself.
 */
export const SETTINGS_SECTIONS = [
  {
    section: '集計',
    note: '「自動判定」はIN信号の間隔（ゲーム区切り時間）でゲームを区切ります。1枚掛け・2枚掛けも数えられます。「n枚で1ゲーム」はIN信号が最大ベットの枚数に達するごとに1ゲームと数えます。',
    fields: [
      { key: 'name', label: '集計データ名', kind: 'text', max: 40 },
      {
        key: 'gameMode', label: 'ゲーム数の数え方', kind: 'choice', options: [
          { value: 'auto', label: 'IN信号から自動判定（1〜3枚掛け対応）' },
          { value: 'fixed', label: 'IN信号 n枚で1ゲーム' },
        ],
      },
      { key: 'inPerGame', label: '最大ベット / n枚', kind: 'number', min: 1, max: 10 },
      { key: 'gapMs', label: 'ゲーム区切り時間(ms)', kind: 'number', min: 200, step: 100 },
      { key: 'renG', label: '連荘とみなすG数', kind: 'number', min: 0 },
      {
        key: 'gainMode', label: '獲得数の計算', kind: 'choice', options: [
          { value: 'net', label: '純増（ボーナス中のOUT−IN）' },
          { value: 'out', label: '払出枚数（ボーナス中のOUT）' },
        ],
      },
      { key: 'tailMs', label: 'ボーナス終了の待ち時間(ms)', kind: 'number', min: 0, step: 100 },
      { key: 'ignoreRegInBig', label: 'BIG中のREG信号（JACゲーム）はREGとして数えない', kind: 'check' },
    ],
  },
  {
    section: '金額',
    note: '収支金額＝OUT×交換単価−IN×貸出単価　／　営業率＝出玉率×交換単価÷貸出単価',
    fields: [
      { key: 'lendPrice', label: '貸出単価（円/枚）', kind: 'float', step: 0.01 },
      { key: 'exchPrice', label: '交換単価（円/枚）', kind: 'float', step: 0.01 },
    ],
  },
  {
    section: 'AT・CT',
    note: 'AT信号を使わない台では、払出パターン（判定ゲーム数の純増）からCT/ATの突入と終了を推定できます。',
    fields: [
      { key: 'atSignal', label: 'RX-Q7のAT信号（上の割り当てのピン、標準は5番）でATを数える', kind: 'check' },
      { key: 'ctEnable', label: 'AT信号が無いとき、払出パターンからCT/ATを推定する', kind: 'check' },
      { key: 'ctName', label: '表示名', kind: 'text' },
      { key: 'ctWindow', label: '判定ゲーム数', kind: 'number', min: 2 },
      { key: 'ctStartNet', label: '突入：純増がこれ以上', kind: 'number' },
      { key: 'ctEndNet', label: '終了：純増がこれ以下', kind: 'number' },
    ],
  },
];

/** The alarm rows: a check box, and for some a number N with its default. */
export const ALARM_ROWS = [
  { key: 'alarmBonus', label: 'ボーナス当選で鳴らす' },
  { key: 'alarmCountdown', label: 'カウントダウン終了で鳴らす' },
  { key: 'openFirst', label: 'オープニング音を、起動後（新規集計後）の1回転目で鳴らす' },
  { key: 'openEvery', label: 'オープニング音を N 回転ごとに鳴らす', nKey: 'openEveryG' },
  { key: 'endOnStop', label: '集計停止でエンディングの音を鳴らす' },
  { key: 'endAfter', label: 'エンディングの音を、集計開始から N 分後に鳴らす', nKey: 'endAfterMin' },
];

/** The effect rows (after the sound store's folder rows). */
export const EFFECT_ROWS = [
  { key: 'seG', label: '効果音を N 回転ごとに鳴らす', nKey: 'seGN' },
  { key: 'seRen', label: '効果音を N 連チャンごとに鳴らす', nKey: 'seRenN' },
  { key: 'seMin', label: '効果音を、集計中 N 分ごとに鳴らす', nKey: 'seMinN' },
];

export const PIN_NOTE = 'RX-Q7のJ1コネクタの3〜5番ピンに、REG・BIG・ATの信号をつなぎます。標準の並びは 3番＝REG、4番＝BIG、5番＝AT です。配線が違う台は、ここで割り当てを変えてください。';
export const ALARM_NOTE = 'この操作画面を開いているパソコンで鳴ります（OBSの画面では鳴りません）。';

/** The dialog's title for machine m. */
export function settingsTitle(m) {
  return '集計の設定（' + m + '台目）';
}

/** The value a field shows for the settings record `s`. */
export function fieldValue(s, key) {
  const v = obj(s)[key];
  if (key in COUNT_DEFAULTS) {
    const n = num(v, 0);
    return n === 0 ? COUNT_DEFAULTS[key] : n;
  }
  return v;
}

/** A saved count: max(1, value), the default when empty or 0. */
export function countValue(key, raw) {
  const n = typeof raw === 'string' && raw.trim() === '' ? 0 : Math.trunc(num(raw, 0));
  return Math.max(1, n === 0 ? COUNT_DEFAULTS[key] : n);
}

/** The pin map to save, or { error } for two equal non-zero pins; all unused becomes [3, 4, 5]. */
export function pinMapToSave(pins) {
  const p = arr(pins).slice(0, 3).map((v) => Math.trunc(num(v, 0)));
  while (p.length < 3) p.push(0);
  const used = p.filter((v) => v !== 0);
  if (new Set(used).size !== used.length) return { error: MSG_SAME_PIN };
  if (used.length === 0) return { pinMap: [3, 4, 5] };
  return { pinMap: p };
}

function typed(field, raw, old) {
  switch (field.kind) {
    case 'check': return raw === true;
    case 'text': return String(raw ?? '').slice(0, field.max || 200);
    case 'choice': return String(raw ?? '');
    case 'float': return num(raw, num(old, 0));
    default: return Math.trunc(num(raw, num(old, 0)));
  }
}

/**
 * The settings record to save: a copy of `current` with the dialog's fields overwritten from the
 * form values `form` (key → value: booleans for check boxes, texts or numbers for the rest,
 * `pinMap` an array of three). Answers { settings } or { error } (the dialog stays open).
 */
export function settingsToSave(current, form) {
  const f = obj(form);
  const pins = pinMapToSave(f.pinMap);
  if (pins.error) return { error: pins.error };
  const out = { ...obj(current) };
  for (const sec of SETTINGS_SECTIONS) {
    for (const field of sec.fields) if (field.key in f) out[field.key] = typed(field, f[field.key], out[field.key]);
  }
  for (const row of [...ALARM_ROWS, ...EFFECT_ROWS]) {
    if (row.key in f) out[row.key] = f[row.key] === true;
    if (row.nKey && row.nKey in f) out[row.nKey] = countValue(row.nKey, f[row.nKey]);
  }
  out.pinMap = pins.pinMap;
  return { settings: out };
}
