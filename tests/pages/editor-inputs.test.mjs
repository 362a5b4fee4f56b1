// The properties panel's model: an input kind for every property of every type, the open
// sections, what inputs write, and the choices of the font, field, picture and column inputs.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  columnRows, columnsValue, fieldChoices, fontChoices, imageChoices, INPUT_KINDS, inputValue, insertText,
  moveRow, PLACEHOLDERS, propSections, typedFont,
} from '../../rxq7counter/web/lib/editor-inputs.js';
import { FIELD_GROUPS } from '../../rxq7counter/web/lib/fields.js';
import { WDEF } from '../../rxq7counter/web/lib/widget-types.js';

test('every property of every widget type has an input kind the panel builds', () => {
  for (const [type, def] of Object.entries(WDEF)) {
    for (const g of def.groups) {
      for (const p of g.props) {
        assert.ok(INPUT_KINDS.includes(p.kind), type + '.' + p.key + ' kind ' + p.kind);
        if (p.kind === 'select') assert.ok(Array.isArray(p.options) && p.options.length > 1, type + '.' + p.key + ' options');
      }
    }
  }
});

test('the first section, "文字" and the numbered ceiling sections start open', () => {
  const open = (type) => propSections(type).filter((s) => s.open).map((s) => s.title);
  assert.deepEqual(open('value'), ['内容', '文字']);
  assert.deepEqual(open('box'), ['枠・背景']);
  assert.deepEqual(open('tenjo').map((t) => t[0]), ['①', '②', '③', '④', '文']);
  assert.deepEqual(propSections('nope'), []);
});

test('inputs write numbers (empty or junk as 0), check box states and text', () => {
  const cases = [
    ['number', '12.5', 12.5], ['number', '', 0], ['number', ' ', 0], ['number', 'abc', 0], ['number', '-3', -3],
    ['bool', true, true], ['bool', 'true', false], ['text', 'a{b}', 'a{b}'], ['color', undefined, ''],
  ];
  for (const [kind, raw, want] of cases) assert.equal(inputValue(kind, raw), want, kind + ' ' + raw);
});

test('the font choices: common fonts, installed fonts with their Japanese names, the current odd value', () => {
  const installed = [{ family: 'Noto Sans CJK JP', ja: 'Noto Sans CJK JP' }, { family: 'IPAGothic', ja: 'IPAゴシック' }, { family: '' }, { family: 'IPAGothic', ja: '' }, null];
  const c = fontChoices(installed, '"Odd", serif');
  assert.equal(c.groups[0].label, 'よく使うフォント');
  assert.equal(c.groups[0].options[0].value, 'DSEG7');
  assert.equal(c.groups[1].label, 'このパソコンのフォント（2）');
  assert.deepEqual(c.groups[1].options.map((o) => [o.value, o.label]), [
    ['"Noto Sans CJK JP", sans-serif', 'Noto Sans CJK JP'], ['"IPAGothic", sans-serif', 'IPAゴシック（IPAGothic）'],
  ]);
  assert.deepEqual(c.extra, { value: '"Odd", serif', label: '"Odd", serif', family: '"Odd", serif' });
  assert.equal(fontChoices(installed, '"IPAGothic", sans-serif').extra, null);
  assert.equal(fontChoices(null, 'DSEG14').groups.length, 1);
  assert.equal(typedFont(' My "Font" '), '"My Font", sans-serif');
  assert.equal(typedFont('  '), '');
});

test('field, picture and placeholder choices', () => {
  const fields = fieldChoices();
  assert.deepEqual(fields.map((g) => g.label), FIELD_GROUPS.map((g) => g.title));
  assert.equal(fields[0].options[0].value, 'gamesSince');
  assert.ok(fields.every((g) => g.options.every((o) => typeof o.label === 'string' && o.label !== '')));
  const imgs = imageChoices(['a.png', 'sub/b.svg', 7, '']);
  assert.deepEqual(imgs.map((o) => o.label).slice(0, 2), ['メダル（標準）', '標準：チェリー']);
  assert.deepEqual(imgs.slice(8).map((o) => o.value), ['/img/a.png', '/img/sub/b.svg']);
  assert.equal(PLACEHOLDERS.length, 14);
  assert.deepEqual(insertText('ab', 1, 1, '{x}'), { text: 'a{x}b', caret: 4 });
  assert.deepEqual(insertText('abcd', 1, 3, '{x}'), { text: 'a{x}d', caret: 4 });
  assert.deepEqual(insertText('ab', undefined, undefined, '{x}'), { text: 'ab{x}', caret: 5 });
});

test('history columns: the chosen ones first in their order, then the rest; moved and written back', () => {
  const rows = columnRows('type,no,bogus,no', 'AT');
  assert.deepEqual(rows.slice(0, 3).map((r) => [r.key, r.on]), [['type', true], ['no', true], ['g', false]]);
  assert.equal(rows.length, 16);
  assert.equal(rows.find((r) => r.key === 'ctProb').header, 'AT確率');
  assert.equal(columnsValue(rows), 'type,no');
  assert.equal(columnsValue(moveRow(rows, 1, -1)), 'no,type');
  assert.equal(moveRow(rows, 0, -1), rows);
  assert.equal(moveRow(rows, 15, 1), rows);
  const on = rows.map((r) => (r.key === 'time' ? { ...r, on: true } : r));
  assert.equal(columnsValue(on), 'type,no,time');
});
