// The lists the editor offers and the small rules that come with them: fonts, pictures, graph
// modes, history columns, visibility conditions, escaping.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FONTS, FONT_LISTS, fontFamily, installedFont, isSegmentFont, isSevenSegment } from '../../rxq7counter/web/lib/fonts.js';
import { GRAPH_MODES, graphModeName } from '../../rxq7counter/web/lib/graph-modes.js';
import { HIST_COLS, histColumns, histHeader, histWidths } from '../../rxq7counter/web/lib/history-columns.js';
import { ICONS, MEDALS, safePicture } from '../../rxq7counter/web/lib/images.js';
import { SHOW_IN, showInMet } from '../../rxq7counter/web/lib/show-in.js';
import { cssv, esc } from '../../rxq7counter/web/lib/text.js';
import { payoutRowLabel, payoutRows } from '../../rxq7counter/web/lib/payout-rows.js';

test('font keys map to the segment families; lists pass through; empty is sans-serif', () => {
  assert.deepEqual(FONTS.map((f) => f.key), ['DSEG7', 'DSEG7L', 'DSEG14']);
  assert.equal(fontFamily('DSEG7'), '"DSEG7 Classic", monospace');
  assert.equal(fontFamily('DSEG7L'), '"DSEG7 Classic L", monospace');
  assert.equal(fontFamily('DSEG14'), '"DSEG14 Classic", monospace');
  assert.equal(fontFamily('Impact, "Arial Black", sans-serif'), 'Impact, "Arial Black", sans-serif');
  for (const empty of ['', '  ', undefined, null, 3]) assert.equal(fontFamily(empty), 'sans-serif');
  assert.equal(FONT_LISTS.length, 8);
  assert.equal(installedFont('Noto Sans JP'), '"Noto Sans JP", sans-serif');
  assert.equal(installedFont('Bad"; x'), '"Bad; x", sans-serif');
  assert.equal(isSegmentFont('DSEG14'), true);
  assert.equal(isSevenSegment('DSEG14'), false);
  assert.equal(isSevenSegment('DSEG7L'), true);
});

test('picture addresses from settings', () => {
  const cases = [
    ['/medals.svg', true],
    ['/icons/cherry.svg', true],
    ['/img/a.png', true],
    ['/img/a/b/c/d/e.png', true],
    ['/img/a/b/c/d/e/f.png', false],
    ['/img/../x.png', false],
    ['/img/.hidden/a.png', false],
    ['/img/.hidden.png', false],
    ['/icons/a/b.svg', false],
    ['/icons/', false],
    ['/img/', false],
    ['/img//a.png', false],
    ['/img/a b.png', false],
    ['/img/a\tb.png', false],
    ...['"', "'", '<', '>', '`', '\\', ';', '(', ')', '{', '}', '?', '#', '%', '&'].map((c) => ['/img/a' + c + '.png', false]),
    ['/other/a.png', false],
    ['img/a.png', false],
    ['https://example.invalid/a.png', false],
    ['javascript:alert(1)', false],
    ['', false],
    [null, false],
    [['/img/a.png'], false],
  ];
  for (const [path, ok] of cases) assert.equal(safePicture(path), ok ? path : '', JSON.stringify(path));
  assert.equal(MEDALS, '/medals.svg');
  assert.deepEqual(ICONS.map((i) => i.src.slice(7)), ['cherry.svg', 'suika.svg', 'bell.svg', 'plum.svg', 'replay.svg', 'seven.svg', 'bar.svg']);
  for (const i of ICONS) assert.equal(safePicture(i.src), i.src);
});

test('graph modes and their names', () => {
  assert.deepEqual(GRAPH_MODES.map((m) => m.key), ['slump', 'bonusGap', 'bigGap', 'dist', 'bigDist', 'regDist', 'ctDist']);
  assert.equal(graphModeName('ctDist', 'AT'), 'AT分布');
  assert.equal(graphModeName('ctDist', ''), 'CT分布');
  assert.equal(graphModeName('bigGap'), 'BIG間');
  assert.equal(graphModeName('nope'), '');
});

test('history columns: known keys in order, headers, width shares', () => {
  assert.equal(HIST_COLS.length, 16);
  assert.deepEqual(histColumns('no, g,bogus,type,,time'), ['no', 'g', 'type', 'time']);
  assert.deepEqual(histColumns(5), []);
  assert.equal(histHeader('ctProb', 'AT'), 'AT確率');
  assert.equal(histHeader('counter'), 'COUNTER');
  assert.equal(histHeader('nope'), '');
  // no 4, g 4, type 6: the given 2 for g; 0 and junk take the defaults.
  assert.deepEqual(histWidths(['no', 'g', 'type'], '0,2,x').map((v) => +v.toFixed(2)), [33.33, 16.67, 50]);
  assert.deepEqual(histWidths(['no', 'g'], undefined), [50, 50]);
});

test('visibility conditions on the statistics', () => {
  const s = (x) => ({ phase: 'normal', running: false, inCT: false, ...x });
  const cases = [
    ['always', s({}), true],
    ['bonus', s({ phase: 'reg' }), true],
    ['bonus', s({}), false],
    ['big', s({ phase: 'big' }), true],
    ['big', s({ phase: 'reg' }), false],
    ['reg', s({ phase: 'reg' }), true],
    ['normal', s({}), true],
    ['normal', s({ inCT: true }), false],
    ['normal', s({ phase: 'big' }), false],
    ['ct', s({ inCT: true }), true],
    ['ct', s({}), false],
    ['running', s({ running: true }), true],
    ['running', s({ running: 'yes' }), false],
    ['gcd', s({ gcdLeft: 3 }), true],
    ['gcd', s({ gcdLeft: 0 }), false],
    ['hasMachine', s({ machineName: '北斗' }), true],
    ['hasMachine', s({ machineName: '' }), false],
    ['gcdOn', s({ gcdOn: true }), true],
    ['gcdOn', s({}), false],
    ['unknown', s({}), true],
    ['big', null, false],
  ];
  for (const [cond, stats, want] of cases) assert.equal(showInMet(cond, stats), want, `${cond} ${JSON.stringify(stats)}`);
  assert.equal(SHOW_IN.length, 10);
});

test('escaping for markup and style values', () => {
  assert.equal(esc(`<a href="x">'&'</a>`), '&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;');
  assert.equal(esc(null), '');
  assert.equal(esc(5), '5');
  assert.equal(cssv('red;} body{x:url("a\\b")<>\''), 'red bodyx:url(ab)');
  assert.equal(cssv('rgba(0,0,0,0.5)'), 'rgba(0,0,0,0.5)');
  assert.equal(cssv(undefined), '');
});

test('payout table rows from the widget row list', () => {
  const cases = [
    ['0-3,rb,16,17', [0, 1, 2, 3, 'RB', 16]],
    ['1-15,BB,RB', [...Array.from({ length: 15 }, (_, i) => i + 1), 'BB', 'RB']],
    [' ct , Bb ,5 - 3,4', ['CT', 'BB', 3, 4, 5]],
    ['14-99', [14, 15, 16]],
    ['x,-1,3-,,2.5,1e1,7', [7]],
    ['', []],
  ];
  for (const [list, want] of cases) assert.deepEqual(payoutRows(list), want, list);
  assert.deepEqual(payoutRows(null), []);
  assert.deepEqual([0, 8, 16, 'BB', 'RB', 'CT', 'x'].map((r) => payoutRowLabel(r, 'AT')), ['ハズレ', '8枚払出', '16枚以上', 'BB', 'RB', 'AT', '']);
});
