// The field catalogue: values read from a machine record and formatted with a widget's options.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  FIELDS, FIELD_GROUPS, clockText, coinPrice, elapsedText, fieldNegative, fieldValue, fmtField,
} from '../../rxq7counter/web/lib/fields.js';
import { phaseText } from '../../rxq7counter/web/lib/machine-record.js';
import { widgetProps } from '../../rxq7counter/web/lib/layout.js';

const rec = (stats, extra = {}) => ({ stats, settings: {}, history: [], points: [], conn: { status: '受信中' }, ...extra });

test('formatted fields: the field format with the widget options', () => {
  const r = rec({
    diff: 120, money: -3400, bbProb: 214.6, in: 1234, out: 99, rate: 101.234, gamesSince: 7,
    base: 32.456, games: 500, normalIn: 900, bigCount: 7, payouts: [0, 0, 10, 0, 0, 0, 0, 0, 5],
    countdownLeft: [0, 0, 0, 0, 0, 0, 0, 0, 3], machineName: '機種', gcdLeft: 12, rankModel: [5, 6, 7, 8],
  });
  const cases = [
    ['diff', {}, '+120'],
    ['diff', { fmt: 'auto' }, '+120'],
    ['diff', { sign: '0' }, '120'],
    ['diff', { sign: 0 }, '120'],
    ['money', {}, '-3400'],
    ['money', { thousands: true }, '-3,400'],
    ['gamesSince', { sign: '1' }, '+7'],
    ['gamesSince', { sign: 'auto' }, '7'],
    ['bbProb', {}, '1/215'],
    ['bbProb', { probStyle: 'x' }, '215'],
    ['bbProb', { probDecimals: 1 }, '1/214.6'],
    ['in', { digits: 6 }, '001234'],
    ['rate', {}, '101.23%'],
    ['rate', { fmt: 'int' }, '101'],
    ['base', {}, '32.46'],
    ['bigCount', { prefix: 'BIG ', suffix: '回' }, 'BIG 7回'],
    ['bigCount', { fmt: 'text' }, '7'],
    ['pay2', {}, '10'],
    ['payp2', {}, '1/50'],
    ['payp8', {}, '1/100'],
    ['payp3', {}, '-'],
    ['cd8', {}, '3'],
    ['machineName', {}, '機種'],
    ['makerName', {}, ''],
    ['gcdLeft', {}, '12'],
    ['rankModelGames', {}, '6'],
    ['renDiffMax', {}, '0'],
    ['conn', {}, '受信中'],
  ];
  for (const [key, opts, want] of cases) assert.equal(fmtField(key, r, opts), want, `${key} ${JSON.stringify(opts)}`);
});

test('the base shows "データ異常" only when it cannot be right', () => {
  const cases = [
    [{ base: 0, games: 60, normalIn: 300 }, 'データ異常'],
    [{ base: 0, games: 40, normalIn: 300 }, '0.00'],
    [{ base: 0, games: 60, normalIn: 0 }, '0.00'],
    [{ base: 12.5, games: 60, normalIn: 300 }, '12.50'],
  ];
  for (const [stats, want] of cases) assert.equal(fmtField('base', rec(stats)), want, JSON.stringify(stats));
});

test('an unknown key or a machine without statistics gives empty text', () => {
  assert.equal(fmtField('nokey', rec({ games: 1 })), '');
  assert.equal(fmtField('__proto__', rec({ games: 1 })), '');
  assert.equal(fmtField('toString', rec({ games: 1 })), '');
  for (const r of [undefined, null, {}, { stats: null }, { stats: [] }, { stats: 'x' }, 7]) {
    assert.equal(fmtField('games', r), '', JSON.stringify(r));
  }
});

test('damaged records never throw and show a clear value', () => {
  const junk = { stats: { games: 'many', diff: {}, payouts: 'x', rankModel: null, phase: 5 }, history: 'x', points: {}, carry: 9, conn: null, settings: [] };
  for (const key of Object.keys(FIELDS)) {
    assert.doesNotThrow(() => fmtField(key, junk, { tenjo: 'abc', tenjoCycle: {} }), key);
  }
  assert.equal(fmtField('games', junk), '0');
  assert.equal(fmtField('diff', junk), '0');
  assert.equal(fmtField('pay3', junk), '0');
  assert.equal(fmtField('conn', junk), '-');
  assert.equal(fmtField('lastType', junk), '-');
  const badHistory = rec({ games: 5 }, { history: [null, 3, 'x', { type: 'BIG', g: 'q', gain: 300 }], points: [null, { d: 'x' }, 7] });
  assert.equal(fmtField('lastGain', badHistory), '300');
  assert.equal(fmtField('lastG', badHistory), '0');
  assert.equal(fmtField('minDiff', badHistory), '0');
});

test('the last bonus fields skip CT entries', () => {
  const r = rec({ games: 10 }, {
    settings: { ctName: 'AT' },
    history: [{ type: 'BIG', g: 120, gain: 312 }, { type: 'REG', g: 45, gain: 104 }, { type: 'CT', g: 3, gain: 50 }],
  });
  assert.equal(fmtField('lastGain', r), '104');
  assert.equal(fmtField('lastG', r), '45');
  assert.equal(fmtField('lastType', r), 'REG');
  assert.equal(fmtField('lastType', rec({ games: 0 })), '-');
  assert.equal(fmtField('lastGain', rec({ games: 0 })), '0');
});

test('phase text', () => {
  const cases = [
    [{ phase: 'big', running: true }, {}, 'BIG中'],
    [{ phase: 'reg', running: true, inCT: true }, {}, 'REG中'],
    [{ phase: 'normal', running: true, inCT: true }, { ctName: 'AT' }, 'AT中'],
    [{ phase: 'normal', inCT: true }, { ctName: '' }, 'CT中'],
    [{ phase: 'normal', running: true }, {}, '通常'],
    [{ phase: 'normal', running: false }, {}, '停止中'],
  ];
  for (const [stats, settings, want] of cases) assert.equal(fmtField('phase', rec(stats, { settings })), want, JSON.stringify(stats));
  assert.equal(phaseText({}), '');
});

test('clock and elapsed time', () => {
  const nine = new Date(2026, 0, 2, 9, 5, 30).getTime();
  assert.equal(clockText(nine), '09:05');
  assert.equal(fmtField('clock', rec({}), { now: nine }), '09:05');
  const cases = [
    [0, nine, '0:00'],
    [nine, nine + 59_000, '0:00'],
    [nine, nine + 61_000, '0:01'],
    [nine, nine + (12 * 60 + 7) * 60_000, '12:07'],
    [nine + 5000, nine, '0:00'],
    ['x', nine, '0:00'],
  ];
  for (const [start, now, want] of cases) assert.equal(elapsedText(start, now), want, `${start} → ${now}`);
  assert.equal(fmtField('elapsed', rec({ startedAt: nine }), { now: nine + 3_600_000 }), '1:00');
});

test('coin price: the deepest loss times the lend price over IN', () => {
  const pts = [{ g: 1, d: -100, k: 0 }, { g: 2, d: -400, k: 0 }, { g: 3, d: 200, k: 1 }];
  const cases = [
    [{ in: 0, diff: -50 }, {}, [], 0],
    [{ in: 1000, diff: -300 }, {}, [], 6],
    [{ in: 1000, diff: -300 }, {}, pts, 8],
    [{ in: 1000, diff: -300 }, { lendPrice: 21.7 }, pts, 8.68],
    [{ in: 1000, diff: 500 }, {}, [{ g: 1, d: 10, k: 0 }], 0],
  ];
  for (const [stats, settings, points, want] of cases) {
    assert.ok(Math.abs(coinPrice(rec(stats, { settings, points })) - want) < 1e-9, JSON.stringify(stats));
  }
  assert.equal(fmtField('coinPrice', rec({ in: 1000, diff: -300 }, { points: pts })), '8.00');
});

test('a value is negative only for numeric fields below zero', () => {
  assert.equal(fieldNegative('diff', rec({ diff: -1 })), true);
  assert.equal(fieldNegative('diff', rec({ diff: 0 })), false);
  assert.equal(fieldNegative('name', rec({ name: '-5' })), false);
  assert.equal(fieldNegative('diff', {}), false);
});

test('the editor groups offer catalogue keys only, each once', () => {
  const offered = FIELD_GROUPS.flatMap((g) => g.keys);
  assert.equal(new Set(offered).size, offered.length);
  for (const k of offered) assert.ok(k in FIELDS, k);
  assert.deepEqual(FIELD_GROUPS.map((g) => g.title), ['基本', '確率', 'コイン・収支', 'ボーナス', '天井・ハマり・連チャン', '入賞分析', 'その他']);
  const hidden = Object.keys(FIELDS).filter((k) => !offered.includes(k));
  assert.deepEqual(hidden.sort(), [
    'gcdLeft', 'machineName', 'makerName', 'rankBonus', 'rankDiff', 'rankGames', 'rankHamari', 'rankModelBonus',
    'rankModelDiff', 'rankModelGames', 'rankModelHamari', 'rankModelName',
  ]);
  assert.equal(FIELDS.pay16.label, '入賞 16枚以上 回数');
  assert.equal(FIELDS.payp3.label, '入賞 3枚 確率');
  assert.equal(fieldValue('nokey', rec({})), undefined);
});

test('a value widget with an empty p formats from its type defaults', () => {
  const r = rec({ diff: 120, bbProb: 214.6, gamesSince: 7, rate: 97.456, base: 3.14159, games: 10 });
  const w = (p) => widgetProps({ type: 'value', p });
  const cases = [
    [{}, '7'],
    [{ field: 'diff' }, '+120'],
    [{ field: 'diff', sign: '0' }, '120'],
    [{ field: 'bbProb' }, '1/215'],
    [{ field: 'rate' }, '97.46%'],
    [{ field: 'base', decimals: '3' }, '3.142'],
    [{ field: 'diff', digits: 5, prefix: '差 ' }, '差 +00120'],
  ];
  for (const [p, want] of cases) assert.equal(fmtField(w(p).field, r, w(p)), want, JSON.stringify(p));
});
