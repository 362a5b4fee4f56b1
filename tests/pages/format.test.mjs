// The value formats: integers with their sign rule, probabilities, percentages, decimals, text.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { fmtDec, fmtInt, fmtPct, fmtProb, fmtText, formatAs } from '../../rxq7counter/web/lib/format.js';

const table = (fn, cases) => {
  for (const [v, opts, want] of cases) assert.equal(fn(v, opts), want, `${JSON.stringify(v)} ${JSON.stringify(opts)}`);
};

test('integers: rounding, padding, thousands and the sign rule', () => {
  table(fmtInt, [
    [120, {}, '120'],
    [120, { sign: true }, '+120'],
    [-35, {}, '-35'],
    [-35, { sign: true }, '-35'],
    [0, { sign: true }, '0'],
    [0, { sign: true, signZero: true }, '±0'],
    [0, { signZero: true }, '0'],
    [2.5, {}, '3'],
    [-2.4, {}, '-2'],
    [-0.4, { sign: true, signZero: true }, '±0'], // the sign follows the rounded value
    [1234, { digits: 6 }, '001234'],
    [1234567, { thousands: true }, '1,234,567'],
    [-1234567, { thousands: true }, '-1,234,567'],
    [999, { thousands: true }, '999'],
    [1234, { digits: 6, thousands: true }, '001,234'], // padded first, then grouped
    [-7, { digits: 3 }, '-007'],
    [7, { digits: '3' }, '007'],
    [12345, { digits: 3 }, '12345'],
    ['42', {}, '42'],
  ]);
});

test('integers from damaged values count as 0', () => {
  for (const bad of [undefined, null, 'abc', '', NaN, Infinity, {}, [], true]) {
    assert.equal(fmtInt(bad, { sign: true, signZero: true }), '±0', String(bad));
  }
  assert.equal(fmtInt(5, { digits: 'x' }), '5');
  assert.equal(fmtInt(5, { digits: -3 }), '5');
  assert.equal(fmtInt(5, { digits: 1e9 }).length, 32, 'padding is bounded');
});

test('probabilities: denominator, style, decimals and the empty text', () => {
  table(fmtProb, [
    [214.6, {}, '1/215'],
    [214.6, { probStyle: 'x' }, '215'],
    [214.6, { probDecimals: 1 }, '1/214.6'],
    [214.6, { probDecimals: 2, probStyle: 'x' }, '214.60'],
    [214.4, { probDecimals: 0 }, '1/214'],
    [0, {}, '-'],
    [undefined, {}, '-'],
    [-3, {}, '-'],
    ['x', {}, '-'],
    [0, { probEmpty: '---' }, '---'],
    [0, { probEmpty: '' }, ''],
    [8.2, { probEmpty: '---' }, '1/8'],
  ]);
});

test('percentages: decimals and noPct', () => {
  table(fmtPct, [
    [97.456, {}, '97.46%'],
    [97.456, { decimals: 1 }, '97.5%'],
    [97.456, { decimals: 0 }, '97%'],
    [97.456, { noPct: true }, '97.46'],
    [undefined, {}, '0.00%'],
    [-0.001, {}, '0.00%'],
    [-12.5, {}, '-12.50%'],
  ]);
});

test('decimals: sign only when the digits shown are not all zero', () => {
  table(fmtDec, [
    [3.14159, {}, '3.14'],
    [3.14159, { decimals: 3 }, '3.142'],
    [3.14159, { sign: true }, '+3.14'],
    [-3.14159, {}, '-3.14'],
    [-0.004, {}, '0.00'],
    [0.004, { sign: true }, '0.00'],
    [0, { sign: true }, '0.00'],
    [undefined, {}, '0.00'],
  ]);
});

test('text shows strings and numbers, nothing else', () => {
  table(fmtText, [['台1', {}, '台1'], [12, {}, '12'], [null, {}, ''], [{}, {}, ''], [NaN, {}, '']]);
  assert.equal(formatAs('nope', 3.6), '4', 'an unknown format is an integer');
});
