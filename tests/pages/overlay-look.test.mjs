// How overlay widgets look, decided without a DOM: frames by phase, colours that stay colours,
// the text shadows, unlit segments, fitted sizes, title cells, the status word, the name boxes,
// the game countdown and the overlay page's address.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { clampNum, colorOr, frameStyle, innerSize, safeColor, SHADOWS } from '../../rxq7counter/web/lib/frame.js';
import {
  canvasFont, cssFamily, cutText, fitFontSize, ghostText, glowShadows, MAX_TEXT, outline8, outlineShadows,
  segmentText, showsGhost, shrinkToFit, statusLook, textBoxes, textColor, textShadow,
} from '../../rxq7counter/web/lib/text-look.js';
import { gcdLook, gcdSizes, machineSizes, machineTexts } from '../../rxq7counter/web/lib/name-boxes.js';
import { fitScale, forcedBg, msgNoLayout, MSG_NO_WIDGET, parseViewQuery } from '../../rxq7counter/web/lib/view-query.js';
import { layoutPicture } from '../../rxq7counter/web/lib/images.js';
import { widgetProps } from '../../rxq7counter/web/lib/layout.js';

test('colours from documents are colours or nothing', () => {
  const keep = ['#fff', '#ffffff80', 'red', 'transparent', 'rgba(0,0,0,0.5)', 'rgb(10 20 30 / 50%)', 'hsl(120deg, 50%, 50%)'];
  for (const c of keep) assert.equal(safeColor(c), c, c);
  const drop = [
    'url(http://203.0.113.9/x.png)', 'red; background: url(x)', '#12345', 'var(--x)', 'rgb(url(x))',
    'expression(alert(1))', '<b>', '', '   ', 12, null, {}, 'rgb(' + '1,'.repeat(50) + '1)', 'image-set("x" 1x)',
  ];
  for (const c of drop) assert.equal(safeColor(c), '', String(c));
  assert.equal(colorOr('url(x)', '#000000'), '#000000');
});

test('the frame follows the phase, and hostile sizes stay bounded', () => {
  const p = { ...widgetProps({ type: 'box' }), bigBg: '#f00', regBg: '#00f', ctBg: '#0f0', blink: true };
  const cases = [
    [{ phase: 'normal' }, 'rgba(0,0,0,0.5)', false],
    [{ phase: 'big' }, '#f00', true],
    [{ phase: 'reg' }, '#00f', true],
    [{ phase: 'normal', inCT: true }, '#0f0', true],
    [null, 'rgba(0,0,0,0.5)', false],
  ];
  for (const [stats, bg, blink] of cases) {
    const f = frameStyle(p, stats);
    assert.equal(f.bg, bg, JSON.stringify(stats));
    assert.equal(f.blink, blink, JSON.stringify(stats));
  }
  // An unset phase colour keeps the normal background.
  assert.equal(frameStyle({ bg: '#123', bigBg: '' }, { phase: 'big' }).bg, '#123');
  assert.equal(frameStyle({ bg: '#123', bigBg: 'url(x)' }, { phase: 'big' }).bg, '#123');
  assert.equal(frameStyle({ shadow: 'soft' }).shadow, SHADOWS.soft);
  assert.equal(frameStyle({ shadow: 'hard' }).shadow, '4px 4px 0 rgba(0,0,0,0.85)');
  assert.equal(frameStyle({ shadow: '0 0 0 url(x)' }).shadow, '');
  assert.equal(frameStyle({ opacity: '' }).opacity, 1);
  assert.equal(frameStyle({ opacity: '0.4' }).opacity, 0.4);
  const huge = frameStyle({ borderWidth: 1e12, padding: 1e12, radius: 1e12, opacity: 1e9 });
  assert.ok(huge.borderWidth <= 200 && huge.padding <= 1000 && huge.radius <= 4096 && huge.opacity === 1);
  assert.equal(frameStyle({ borderWidth: 0, borderColor: '#fff' }).borderColor, '');
  assert.deepEqual(innerSize(100, 50, { padding: 4, borderWidth: 2 }), { w: 88, h: 38 });
  assert.deepEqual(innerSize(10, 10, { padding: 40, borderWidth: 0 }), { w: 4, h: 4 });
  assert.equal(clampNum('12', 0, 10, 3), 10);
  assert.equal(clampNum('x', 0, 10, 3), 3);
});

test('the outline is 16 copies around the text, rounded to a tenth of a pixel, without blur', () => {
  const s = outlineShadows(2, '#123456');
  assert.equal(s.length, 16);
  assert.equal(s[0], '2px 0px 0 #123456');
  assert.equal(s[1], '1.8px 0.8px 0 #123456');
  assert.equal(s[4], '0px 2px 0 #123456');
  assert.equal(s[8], '-2px 0px 0 #123456');
  assert.deepEqual(outlineShadows(0, '#000'), []);
  assert.equal(outlineShadows(1, '')[0], '1px 0px 0 #000000', 'an empty outline colour is black');
  assert.deepEqual(glowShadows(3, ''), ['0 0 3px #ffffff', '0 0 6px #ffffff'], 'an empty glow colour is white');
  assert.equal(textShadow({}), 'none');
  assert.equal(textShadow({ outline: 1, glow: 4, glowColor: '#0f0' }).split(', ').length, 18);
  assert.equal(textShadow({ outline: 1e12, outlineColor: 'url(x)' }).split(', ')[0], '200px 0px 0 #000000');
  const eight = outline8(2, '#000');
  assert.equal(eight.length, 8);
  assert.ok(eight.includes('-2px -2px 0 #000') && eight.includes('2px 0px 0 #000') && eight.includes('0px 2px 0 #000'));
});

test('segment fonts show "/" as "-" and unlit segments as 8 except points, colons and spaces', () => {
  assert.equal(segmentText('1/214', 'DSEG7'), '1-214');
  assert.equal(segmentText('1/214', 'DSEG7L'), '1-214');
  assert.equal(segmentText('1/214', 'DSEG14'), '1/214');
  assert.equal(ghostText('-1,234.5 12:05'), '888888.8 88:88');
  assert.equal(showsGhost({ ghost: true, font: 'DSEG7' }), true);
  assert.equal(showsGhost({ ghost: true, font: '"Meiryo", sans-serif' }), false);
  assert.equal(showsGhost({ ghost: false, font: 'DSEG14' }), false);
});

test('the fitted font size fills the cell by the widest line and the line count', () => {
  const cases = [
    // fontSize, text, widest at 100 px, lines, width, height → size
    [0, '1234', 200, 1, 100, 100, 48],
    [0, '1234', 100, 1, 1000, 59, 50],
    [0, 'a\nb', 50, 2, 1000, 118, 50],
    [0, '', 0, 1, 100, 40, 28],
    [0, '', 0, 1, 100, 5, 8],
    [0, 'x', 1e6, 1, 10, 10, 6],
    [24, 'anything', 500, 1, 10, 10, 24],
    [1e12, 'x', 10, 1, 10, 10, 4096],
  ];
  for (const [fs, text, wide, lines, w, h, want] of cases) {
    assert.equal(fitFontSize(fs, text, wide, lines, w, h), want, JSON.stringify([fs, text, wide, lines, w, h]));
  }
  assert.equal(shrinkToFit(40, 300, 200), 26);
  assert.equal(shrinkToFit(40, 100, 200), 40);
  assert.equal(shrinkToFit(40, 1e9, 200), 6);
});

test('the title cell takes its share and the value cell the rest, less padding and border', () => {
  const fr = { padding: 4, borderWidth: 1 };
  const top = textBoxes('value', { title: 'T', titlePos: 'top', titleSize: 20 }, 200, 100, fr, 0);
  assert.deepEqual([top.title.direction, top.title.size, top.cell.w, top.cell.h], ['column', 27, 190, 63]);
  const bottom = textBoxes('value', { title: 'T', titlePos: 'bottom', titleSize: 0, titleRatio: 30 }, 200, 100, fr, 0);
  assert.deepEqual([bottom.title.direction, bottom.title.size, bottom.cell.h], ['column-reverse', 30, 60]);
  const left = textBoxes('value', { title: 'GAME', titlePos: 'left', titleSize: 14 }, 200, 100, fr, 42);
  assert.deepEqual([left.title.direction, left.title.size, left.cell.w, left.cell.h], ['row', 50, 140, 90]);
  const right = textBoxes('value', { title: 'G', titlePos: 'right', titleRatio: 25 }, 200, 100, fr, 42);
  assert.deepEqual([right.title.direction, right.title.size, right.cell.w], ['row-reverse', 50, 140]);
  // No title: empty text, position "none", or a label or status (they never show one).
  assert.equal(textBoxes('value', { title: '', titlePos: 'top' }, 200, 100, fr).title, null);
  assert.equal(textBoxes('value', { title: 'T', titlePos: 'none' }, 200, 100, fr).title, null);
  assert.equal(textBoxes('label', { title: 'T', titlePos: 'top' }, 200, 100, fr).title, null);
  // A title larger than the widget leaves the value cell its 4 px.
  const big = textBoxes('value', { title: 'T', titlePos: 'top', titleSize: 1e9 }, 50, 30, fr, 0);
  assert.equal(big.cell.h, 4);
});

test('text colours: bonus colours replace the colour unless one is given, minus colour for negatives', () => {
  const p = { color: '#fff', bigColor: '#f00', regColor: '', minusColor: '#00f' };
  assert.equal(textColor(p, { phase: 'normal' }), '#fff');
  assert.equal(textColor(p, { phase: 'big' }), '#f00');
  assert.equal(textColor(p, { phase: 'reg' }), '#fff', 'an empty REG colour changes nothing');
  assert.equal(textColor(p, { phase: 'big' }, '#0f0'), '#0f0', 'the explicit colour wins');
  assert.equal(textColor(p, { phase: 'normal' }, '', true), '#00f');
  assert.equal(textColor({ color: 'url(x)' }, {}), '#ffffff');
});

test('the status word follows the machine: stop text, BIG, REG, CT, normal', () => {
  const p = widgetProps({ type: 'status', p: { stopText: '停止', normalText: '通常時', ctText: '' } });
  const rec = (stats, settings = {}) => ({ stats, settings, history: [], points: [] });
  const cases = [
    [rec({ running: false, phase: 'big' }), '停止', '#ffffff'],
    [rec({ running: true, phase: 'big' }), 'BIG BONUS', '#ff3030'],
    [rec({ running: true, phase: 'reg' }), 'REG BONUS', '#30a0ff'],
    [rec({ running: true, phase: 'normal', inCT: true }, { ctName: 'AT' }), 'AT中', '#ffcc00'],
    [rec({ running: true, phase: 'normal' }), '通常時', '#ffffff'],
    [{ stats: null }, '通常時', '#ffffff'],
  ];
  for (const [r, text, color] of cases) assert.deepEqual(statusLook(p, r), { text, color }, JSON.stringify(r.stats));
  assert.equal(statusLook({ bigText: 'B', bigColor: '' }, rec({ running: true, phase: 'big' })).color, '#f33');
  assert.equal(statusLook({ regText: 'R', regColor: 'url(x)' }, rec({ running: true, phase: 'reg' })).color, '#39f');
});

test('the machine box: names from the statistics, placeholders in the editor, line sizes', () => {
  const rec = (stats) => ({ stats, history: [], points: [] });
  assert.deepEqual(machineTexts({}, rec({ machineName: '北斗', makerName: 'メーカー' })), { maker: 'メーカー', name: '北斗', empty: false });
  assert.deepEqual(machineTexts({ emptyText: '未設定' }, rec({})), { maker: '', name: '未設定', empty: true });
  assert.deepEqual(machineTexts({ emptyText: '未設定' }, rec({}), true), { maker: 'メーカー名', name: '機種名', empty: true });
  const cases = [
    [{ arrange: 'stack', makerRatio: 38 }, 100, true, 38, 62],
    [{ arrange: 'stack', makerRatio: 0 }, 100, true, 38, 62],
    [{ arrange: 'stack', makerRatio: 90 }, 100, true, 70, 30],
    [{ arrange: 'stack', makerRatio: 1 }, 100, true, 10, 90],
    [{ arrange: 'stack', makerRatio: 38 }, 100, false, 0, 100],
  ];
  for (const [p, h, maker, makerLine, nameLine] of cases) {
    const s = machineSizes(p, h, maker);
    assert.deepEqual([s.makerLine, s.nameLine], [makerLine, nameLine], JSON.stringify(p));
    assert.equal(s.namePx, nameLine * 0.86);
  }
  const inline = machineSizes({ arrange: 'inline' }, 100, true);
  assert.deepEqual([inline.namePx, inline.makerPx], [78, 78 * 0.7]);
  assert.equal(machineSizes({ arrange: 'name' }, 100, true).makerPx, 0);
});

test('the game countdown: title, remaining games, digits and the picture of the class', () => {
  const rec = (stats, settings) => ({ stats, settings, history: [], points: [] });
  const pics = Array(17).fill('');
  pics[2] = '/icons/cherry.svg';
  pics[3] = '/img/../x.png';
  const cases = [
    // props, record, editor → title, text, digits, picture
    [{}, rec({ gcdLeft: 12, gcdTrig: 2 }, { gcdName: 'チャンス', gcdGames: 100, payoutImg: pics }), false, 'チャンス', '12', 3, '/icons/cherry.svg'],
    [{ title: '残り' }, rec({ gcdLeft: 0, gcdTrig: 2 }, { payoutImg: pics }), false, '残り', '', 2, '/icons/cherry.svg'],
    [{ showImg: false }, rec({ gcdLeft: 5, gcdTrig: 2 }, { payoutImg: pics }), false, '32G', '5', 2, ''],
    [{}, rec({ gcdLeft: 5, gcdTrig: 3 }, { payoutImg: pics }), false, '32G', '5', 2, ''],
    [{}, rec({ gcdLeft: 5 }, { gcdName: '' }), false, '32G', '5', 2, ''],
    [{}, rec({ gcdLeft: 0 }, { gcdGames: 1000 }), true, '32G', '1000', 4, ''],
    [{}, { stats: null }, false, '32G', '', 2, ''],
  ];
  for (const [p, r, editor, title, text, digits, picture] of cases) {
    const g = gcdLook(p, r, editor);
    assert.deepEqual([g.title, g.text, g.digits, g.picture], [title, text, digits, picture], JSON.stringify([p, r.stats]));
  }
  const s = gcdSizes({ titleSize: 0, gap: 8 }, 200, 100, 2, true);
  assert.deepEqual([s.titleH, s.rowH, s.pic, s.gap], [26, 74, 74, 8]);
  assert.equal(s.numPx, Math.min(0.92 * 74, (200 - 74 - 8) / 1.9));
  assert.equal(gcdSizes({ titleSize: 30 }, 200, 100, 3, false).numPx, Math.min(0.92 * 70, 200 / (0.95 * 3)));
});

test('the overlay address: layout, widget, machine, fit, forced background and motion', () => {
  const cases = [
    ['', '/view', { layout: 'dodara風', only: '', machine: 0, fit: false, bg: '', motion: true }],
    ['?layout=%E4%B8%8B&id=w1&m=2&fit=1&bg=00ff00', '/view', { layout: '下', only: 'w1', machine: 2, fit: true, bg: '#00ff00', motion: true }],
    ['?layout=a&w=w2', '/widget', { layout: 'a', only: 'w2', machine: 0, fit: false, bg: '', motion: true }],
    ['?layout=a&w=w2', '/view', { layout: 'a', only: '', machine: 0, fit: false, bg: '', motion: true }],
    ['?layout=a&id=w1&w=w2', '/widget', { layout: 'a', only: 'w1', machine: 0, fit: false, bg: '', motion: true }],
    ['?m=7&fit=yes&bg=transparent', '/view', { layout: 'dodara風', only: '', machine: 0, fit: false, bg: 'transparent', motion: true }],
    ['?bg=%23abc', '/view', { layout: 'dodara風', only: '', machine: 0, fit: false, bg: '#abc', motion: true }],
    ['?layout=a&motion=0', '/view', { layout: 'a', only: '', machine: 0, fit: false, bg: '', motion: false }],
    ['?layout=a&motion=no', '/view', { layout: 'a', only: '', machine: 0, fit: false, bg: '', motion: true }],
  ];
  for (const [search, path, want] of cases) assert.deepEqual(parseViewQuery(search, path), want, search + ' ' + path);
  for (const bad of ['url(x)', 'red', '12345', '#ggg', '']) assert.equal(forcedBg(bad), '', bad);
  assert.equal(fitScale(960, 1080, 1920, 1080), 0.5);
  assert.equal(fitScale(1920, 540, 1920, 1080), 0.5);
  assert.equal(fitScale(0, 0, 1920, 1080), 1);
  assert.equal(MSG_NO_WIDGET + 'w9', '部品が見つかりません: w9');
  assert.equal(msgNoLayout('x'), 'レイアウト「x」を読み込めません');
});

test('layout pictures stay on the core and texts and fonts stay bounded', () => {
  for (const ok of ['/medals.svg', '/icons/bar.svg', '/img/店/a.png']) assert.equal(layoutPicture(ok), ok);
  for (const bad of ['http://203.0.113.9/a.png', '//203.0.113.9/a.png', 'javascript:alert(1)', 'data:image/png;base64,AA', '/img/a b.png', '/img/"x', '\\\\host\\a', '']) {
    assert.equal(layoutPicture(bad), '', bad);
  }
  assert.equal(cutText('x'.repeat(MAX_TEXT + 50)).length, MAX_TEXT);
  assert.equal(cssFamily('DSEG7'), '"DSEG7 Classic", monospace');
  assert.equal(cssFamily('x; } body { background: url(y)'), 'x  body  background: url(y)');
  assert.equal(canvasFont('DSEG7L', true, true, 100), 'italic normal 100px "DSEG7 Classic L", monospace');
  assert.equal(canvasFont('', true, false, 1e9), 'bold 4096px sans-serif');
});
