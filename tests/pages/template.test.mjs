// Label templates: placeholders with options filled from the catalogue.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  TEMPLATE_EXAMPLES, TEMPLATE_KEYS, fillTemplate, parseOptions, templateUses,
} from '../../rxq7counter/web/lib/template.js';

const rec = { stats: { bigCount: 7, bbProb: 214.6, in: 1234, diff: -35, games: 1500, name: '<b>本日</b>' } };

test('placeholders are filled; unknown keys stay; before any data every placeholder is 0', () => {
  const cases = [
    ['{nokey} {bigCount:digits=3}', rec, '{nokey} 007'],
    ['{nokey} {bigCount:digits=3}', {}, '0 0'],
    ['{nokey:digits=3}', rec, '{nokey}'],
    ['BIG {bigCount}回  1/{bbProb:probStyle=x}', rec, 'BIG 7回  1/215'],
    ['{in:digits=6}', rec, '001234'],
    ['{diff} {diff:sign=0} {games:thousands}', rec, '-35 -35 1,500'],
    ['{bbProb:probDecimals=1;probStyle=x}', rec, '214.6'],
    ['{bbProb: probDecimals = 1 ; ;probStyle=x }', rec, '214.6'],
    ['{bigCount:prefix=B;suffix=回}', rec, 'B7回'],
    ['{name}', rec, '<b>本日</b>'],
    ['行1\n{bigCount}\n行3', rec, '行1\n7\n行3'],
    ['{ bigCount} {bigCount', rec, '{ bigCount} {bigCount'],
    ['{big-Count}', rec, '{big-Count}'],
    ['', rec, ''],
  ];
  for (const [text, r, want] of cases) assert.equal(fillTemplate(text, r), want, JSON.stringify(text));
});

test('a template that is not text gives empty text', () => {
  for (const bad of [undefined, null, 5, {}, []]) assert.equal(fillTemplate(bad, rec), '');
});

test('options: pairs, bare names and numbers', () => {
  assert.deepEqual(parseOptions('digits=3;thousands;probStyle=x;sign=0;prefix='), {
    digits: 3, thousands: true, probStyle: 'x', sign: 0, prefix: '',
  });
  assert.deepEqual(parseOptions(undefined), {});
  assert.deepEqual(parseOptions('=5;;a=1e2'), { a: 100 });
});

test('clock placeholders are found with or without options', () => {
  const keys = ['clock', 'elapsed'];
  assert.equal(templateUses('now {clock}', keys), true);
  assert.equal(templateUses('{elapsed:prefix=経過 }', keys), true);
  assert.equal(templateUses('{clockX} {games}', keys), false);
  assert.equal(templateUses(null, keys), false);
});

test('the placeholders the editor offers are catalogue keys', () => {
  const r = { stats: { games: 1 } };
  for (const k of TEMPLATE_KEYS) assert.notEqual(fillTemplate('{' + k + '}', r), '{' + k + '}', k);
  assert.deepEqual(TEMPLATE_EXAMPLES.map((t) => fillTemplate(t, { stats: { bbProb: 300.4, in: 52 } })), ['300', '000052']);
});
