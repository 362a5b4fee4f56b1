// The table widgets and stat boxes without a DOM: history rows and cells, the payout table, the
// stat-box rows, titles, tag and sizes, and the ranking board's query, rows, titles and messages.
import { test } from 'node:test';
// Times of day are shown in local time; the tests run in the users' time zone.
process.env.TZ = 'Asia/Tokyo';
import assert from 'node:assert/strict';

import { entryTime, histCell, historyTable } from '../../rxq7counter/web/lib/history-table.js';
import { payoutPictureSize, payoutTable } from '../../rxq7counter/web/lib/payout-table.js';
import { chainLength, slumpRows, statBox, statLayout, tagFamily, tagLook, tagOutline, tenjoRow } from '../../rxq7counter/web/lib/stat-box.js';
import {
  boardQuery, boardRowCount, boardSizes, boardTitle, boardValue, boardView, rowColors,
} from '../../rxq7counter/web/lib/rank-board.js';
import { WDEF } from '../../rxq7counter/web/lib/widget-types.js';
import { widgetProps } from '../../rxq7counter/web/lib/layout.js';

const props = (type, p = {}) => widgetProps({ type, p });

const H = (no, type, typeNo, extra = {}) => ({
  no, type, typeNo, g: 100 + no, gain: 200, ren: type === 'CT' ? 0 : 1, totalG: 1000 + no, counter: -50 * no,
  rate: 97.456, bizRate: 88, money: 1000 - 500 * no, bbProb: 250.4, rbProb: 0, ctProb: 0, combProb: 180.6, bonusG: 24,
  start: 0, end: 0, ...extra,
});
const DAY = [H(1, 'BIG', 1), H(2, 'REG', 1), H(3, 'CT', 1), H(4, 'BIG', 2)];
const rec = (history, settings = {}) => ({ stats: { games: 1200 }, settings, history, points: [], ver: 1 });

test('history rows: which entries, in which order, with filler rows and the newest one marked', () => {
  const cases = [
    // props, rows as "type typeNo" (filler rows ""), index of the newest row
    [{ rows: 6 }, ['BIG 2', 'CT 1', 'REG 1', 'BIG 1', '', ''], 0],
    [{ rows: 2 }, ['BIG 2', 'CT 1'], 0],
    [{ rows: 2, newestFirst: false }, ['CT 1', 'BIG 2'], 1],
    [{ rows: 0, includeCT: false }, ['BIG 2', 'REG 1', 'BIG 1'], 0],
    [{ rows: 4, includeCT: false, newestFirst: false }, ['BIG 1', 'REG 1', 'BIG 2', ''], 2],
  ];
  for (const [p, want, last] of cases) {
    const t = historyTable(rec(DAY), props('history', { columns: 'type', ...p }));
    assert.deepEqual(t.rows.map((r) => r.cells[0]), want, JSON.stringify(p));
    assert.deepEqual(t.rows.map((r, i) => (r.last ? i : -1)).filter((i) => i >= 0), [last], JSON.stringify(p));
    assert.ok(t.rows.every((r) => r.filler === (r.cells[0] === '')));
  }
  // The newest entry is a CT that is not listed: no row is the newest.
  const t = historyTable(rec([...DAY, H(5, 'CT', 2)]), props('history', { columns: 'no', includeCT: false }));
  assert.equal(t.rows.filter((r) => r.last).length, 0);
  assert.deepEqual(t.rows.slice(0, 3).map((r) => r.cls), ['big', 'reg', 'big']);
});

test('history cells read as the table shows them', () => {
  const e = H(7, 'CT', 3, { ren: 0, counter: 120, money: -300, rbProb: 0, ctProb: 1234.5, start: Date.parse('2026-12-31T09:05:00+09:00') });
  const r = rec([e], { ctName: 'AT' });
  const cases = [
    ['no', '007'], ['g', '107'], ['type', 'AT 3'], ['gain', '200'], ['ren', ''], ['totalG', '1007'], ['counter', '+120'],
    ['rate', '97.46%'], ['bizRate', '88.00%'], ['money', '-300'], ['bbProb', '250'], ['rbProb', ''], ['ctProb', '1235'],
    ['combProb', '181'], ['bonusG', '24'], ['time', '09:05'], ['nokey', ''], ['__proto__', ''],
  ];
  for (const [key, want] of cases) assert.equal(histCell(key, e, r), want, key);
  assert.equal(histCell('ren', { ren: 3 }, r), '3');
  assert.equal(entryTime({ start: 0, end: Date.parse('2026-12-31T23:59:00+09:00') }), '23:59');
  assert.equal(entryTime({ start: 0, end: 0 }), '');
  const t = historyTable(r, props('history', { columns: 'no,ctProb,bogus,time', colWidths: '0,15' }));
  assert.deepEqual(t.cols.map((c) => c.header), ['No', 'AT確率', '時刻']);
  assert.deepEqual(t.cols.map((c) => Math.round(c.width)), [17, 63, 21]);
});

test('the editor shows sample history rows where a machine has none; the overlay shows filler rows', () => {
  const p = props('history', { rows: 5 });
  const editor = historyTable({ stats: {}, history: [] }, p, true);
  assert.ok(editor.rows.filter((r) => !r.filler).length >= 2);
  assert.ok(editor.rows.some((r) => r.cls === 'reg'));
  const overlay = historyTable({ stats: {}, history: [] }, p, false);
  assert.deepEqual(overlay.rows.map((r) => r.filler), [true, true, true, true, true]);
});

test('payout rows: labels, marks, counts, probability, share, countdown and pictures', () => {
  const payouts = Array(17).fill(0);
  payouts[0] = 700;
  payouts[2] = 40;
  payouts[8] = 150;
  payouts[16] = 3;
  const settings = {
    ctName: 'AT', mark: payouts.map((_, i) => i === 2), markColor: payouts.map((_, i) => (i === 2 ? '#ff2040' : '')),
    countdown: payouts.map((_, i) => (i === 8 ? 50 : 0)), payoutImg: payouts.map((_, i) => (i === 2 ? '/icons/cherry.svg' : i === 8 ? '/img/../x.png' : '')),
  };
  const r = { stats: { games: 1200, bigCount: 4, regCount: 0, ctCount: 2, base: 32.123456, payouts, countdownLeft: payouts.map((_, i) => (i === 8 ? 17 : 0)) }, settings };
  const t = payoutTable(r, props('payout', { rows: '0,2,8,16,BB,RB,CT', imgMode: 'left' }));
  const row = (id) => t.rows.find((x) => x.row === id);
  assert.deepEqual(t.header, { games: '1200', base: '32.12346' });
  assert.deepEqual(t.rows.map((x) => x.label), ['ハズレ', '2枚払出', '8枚払出', '16枚以上', 'BB', 'RB', 'AT']);
  assert.deepEqual(row(2), { row: 2, label: '2枚払出', mark: { kind: 'class', color: '#ff2040' }, count: '40', prob: '1/30.00', pct: '3.33%', cd: '', picture: '/icons/cherry.svg' });
  assert.deepEqual([row(8).cd, row(8).picture, row(8).mark], ['17', '', null], 'a picture path that climbs out is none');
  assert.deepEqual(row('BB').mark, { kind: 'bb', color: '#e01010' });
  assert.deepEqual(row('RB').mark.kind, 'rb');
  assert.deepEqual([row('RB').prob, row('RB').pct], ['', '']);
  const hidden = payoutTable(r, props('payout', { rows: '0-16,BB,RB', hideZeroRows: true, showHeader: false }));
  assert.deepEqual(hidden.rows.map((x) => x.row), [0, 2, 8, 16, 'BB']);
  assert.equal(hidden.header, null);
  const broken = payoutTable({ stats: { games: 60, normalIn: 300, base: 0 } }, props('payout'));
  assert.equal(broken.header.base, 'データ異常');
  assert.equal(payoutTable({ stats: { games: 0 } }, props('payout')).header.base, '');
});

test('payout pictures: the fixed size, else fitted to the rows and the font', () => {
  const cases = [
    // imgSize, inner height, rows, font, header → size
    [24, 500, 10, 12, true, 24],
    [0, 500, 10, 12, false, 28.8],
    [0, 200, 10, 12, false, 14],
    [0, 220, 10, 12, true, 13],
    [0, 40, 10, 12, true, 10],
  ];
  for (const [imgSize, h, n, font, header, want] of cases) {
    assert.equal(Math.round(payoutPictureSize({ imgSize }, h, n, font, header) * 1000) / 1000, want, JSON.stringify([imgSize, h, n, header]));
  }
});

// A record with a ceiling walk: REG at 300 games, 200 games since.
const tenjoRec = (gamesSince, extra = {}) => ({
  stats: { gamesSince, phase: 'normal', ...extra }, history: [{ type: 'REG', g: 300, ren: 1 }], points: [], settings: {},
});

test('the ceiling row counts down, warns near the ceiling and says when it is reached', () => {
  const cases = [
    // props, games since, text, colour, digits
    [{ tenjo: 999, tenjoReg: false }, 200, '-499', '#22ff44', 4],
    [{ tenjo: 999, tenjoReg: false, minus: false }, 200, '499', '#22ff44', 3],
    [{ tenjo: 600 }, 520, '-80', '#ff3b3b', 4],
    [{ tenjo: 600, nearG: 0 }, 520, '-80', '#22ff44', 4],
    [{ tenjo: 600 }, 700, '天井', '#ff3b3b', 4],
    [{ tenjo: 600, reachText: '' }, 700, '0', '#ff3b3b', 4],
    [{ tenjoCycle: 400, cycleOver: true }, 150, '+50', '#ff3b3b', 4],
    // No ceiling set: said so in the normal colour, not as a reached ceiling.
    [{}, 10, '天井未設定', '#22ff44', 0],
    [{ tenjo: 0, nearG: 100 }, 700, '天井未設定', '#22ff44', 0],
  ];
  for (const [p, since, text, color, digits] of cases) {
    const row = tenjoRow(tenjoRec(since), props('tenjo', p));
    assert.deepEqual([row.text, row.color, row.digits], [text, color, digits], JSON.stringify(p));
  }
  assert.equal(tenjoRow(tenjoRec(700), props('tenjo', { tenjo: 600 })).unit, '', 'the reached text has no unit');
  const box = statBox('tenjo', tenjoRec(1), props('tenjo'));
  assert.equal(box.title, '天井まで');
  assert.equal(props('tenjo').tag, '天井');
});

test('the graph summary rows: worst drawdown, highest and lowest graph value', () => {
  const points = [{ g: 0, d: 0, k: 0 }, { g: 50, d: -300, k: 0 }, { g: 60, d: -250, k: 1 }, { g: 90, d: 400, k: 1 }, { g: 200, d: 100, k: 0 }, { g: 300, d: -500, k: 0 }];
  const r = { stats: { games: 300 }, points, history: [] };
  const all = slumpRows(r, props('slumpinfo', { showMin: true }));
  assert.deepEqual(all.map((x) => [x.label, x.text, x.color, x.unit]), [
    ['最大ハマり', '-900', '#4da3ff', '枚'], ['最高差枚', '+400', '#ff5a5a', '枚'], ['最低差枚', '-500', '#4da3ff', '枚'],
  ]);
  const plain = slumpRows(r, props('slumpinfo', { hamariMinus: false, showMax: false }));
  assert.deepEqual(plain.map((x) => [x.text, x.color]), [['900', '#ffffff']]);
  const flat = slumpRows({ stats: {}, points: [{ g: 0, d: 0, k: 0 }] }, props('slumpinfo'));
  assert.deepEqual(flat.map((x) => [x.text, x.color]), [['0', '#ffffff'], ['0', '#ffffff']]);
  assert.equal(statBox('slumpinfo', r, props('slumpinfo')).title, '本日のグラフ');
});

test('the chain box: its title names the chain, and onlyRen hides it below two outside the editor', () => {
  const hist = [{ type: 'BIG', ren: 1, counter: 100, gain: 300 }, { type: 'REG', ren: 2, counter: 250, gain: 100 }];
  const ended = { stats: { phase: 'normal', gamesSince: 40, diff: 220, chain: 0 }, history: hist, points: [], settings: {} };
  const running = { stats: { phase: 'big', gamesSince: 0, diff: 400, chain: 3 }, history: hist, points: [], settings: {} };
  const alone = { stats: { phase: 'normal', gamesSince: 40, diff: 0 }, history: [hist[0]], points: [], settings: {} };
  const none = { stats: { phase: 'normal', diff: 0 }, history: [], points: [], settings: {} };
  const cases = [
    // record, props, editor, title, hidden
    [ended, {}, false, '2連', false],
    [running, {}, false, '3連中', false],
    [running, { title: '連チャン' }, false, '連チャン 3連中', false],
    [running, { title: '連チャン', showRen: false }, false, '連チャン', false],
    [none, { title: 'x' }, false, 'x', false],
    [alone, { onlyRen: true }, false, '1連', true],
    [alone, { onlyRen: true }, true, '1連', false],
    [ended, { onlyRen: true }, false, '2連', false],
  ];
  for (const [r, p, editor, title, hidden] of cases) {
    const box = statBox('rendiff', r, props('rendiff', p), editor);
    assert.deepEqual([box.title, box.hidden], [title, hidden], JSON.stringify([p, editor, r.stats.phase]));
  }
  assert.deepEqual([chainLength(ended), chainLength(running), chainLength(none)], [2, 3, 0]);
  const row = statBox('rendiff', ended, props('rendiff')).rows[0];
  assert.deepEqual([row.text, row.color, row.unit], ['+420', '#ff5a5a', '枚'], 'from the chain start 100 − 300 to the difference 220');
});

test('the tag: Meiryo inserted into lists without a Japanese family, size, radius and outline', () => {
  const fams = [
    ['Impact, "Arial Black", sans-serif', 'Impact, "Arial Black", "Meiryo", sans-serif'],
    ['Arial', 'Arial, "Meiryo"'],
    ['"Yu Gothic", sans-serif', '"Yu Gothic", sans-serif'],
    ['"BIZ UDPGothic", sans-serif', '"BIZ UDPGothic", sans-serif'],
    ['DSEG7', '"DSEG7 Classic", monospace'],
    ['"Yu Mincho", serif', '"Yu Mincho", serif'],
  ];
  for (const [font, want] of fams) assert.equal(tagFamily(font), want, font);
  const base = props('tenjo');
  const look = tagLook(base, 100);
  assert.deepEqual([look.px, look.line, look.padX, look.radius, look.italic].map((v) => (typeof v === 'number' ? Math.round(v * 100) / 100 : v)), [23, 29.9, 5.06, 11, true]);
  assert.equal(tagLook({ ...base, tagSize: 14, tagRadius: 0, tagItalic: false }, 100).radius, 0);
  assert.deepEqual([tagLook(base, 20).px, tagLook(base, 400).px], [10, 30]);
  assert.equal(tagLook({ ...base, tag: '' }, 100), null);
  assert.equal(tagOutline(1.5, '#000').length, 4);
  assert.deepEqual(tagOutline(2, '#000').slice(4, 5), ['1.4px 1.4px 0 #000']);
});

test('the stat-box title goes below the tag when indenting would shrink it under 80 %', () => {
  const measure = (text, font) => text.length * Number(/(\d+(?:\.\d+)?)px/.exec(font)[1]);
  const p = props('tenjo', { titleSize: 20 });
  const box = { title: '天井まで', rows: [{ label: '', text: '-123', unit: '', digits: 4 }] };
  const room = statLayout(p, box, { w: 300, h: 100 }, { w: 60, h: 30 }, measure);
  assert.deepEqual([room.title.below, room.title.indent, room.title.px], [false, 64, 20]);
  const tight = statLayout(p, box, { w: 120, h: 100 }, { w: 60, h: 30 }, measure);
  assert.deepEqual([tight.title.below, tight.title.indent, tight.title.top], [true, 0, 30]);
  const slight = statLayout(p, box, { w: 140, h: 100 }, { w: 60, h: 30 }, measure);
  assert.equal(slight.title.below, false, 'shrunk to 19 px, above 80 %: stays beside the tag');
  // Segment digits: the reserved width decides the size, at most 0.78 of the row.
  const seg = statLayout(p, box, { w: 300, h: 100 }, null, measure);
  assert.equal(seg.rows[0].numPx, 0.78 * seg.rowH);
  const narrow = statLayout(p, { ...box, rows: [{ label: '', text: '-1', unit: '枚', digits: 5 }] }, { w: 100, h: 100 }, null, measure);
  assert.equal(Math.round(narrow.rows[0].numPx * 100) / 100, Math.round((88 / 4.5) * 100) / 100);
});

test('the board query names the machine only for the model board', () => {
  const rb = (p) => props('rankboard', p);
  assert.equal(boardQuery(rb({}), 2), 'metric=diff&scope=all&period=day');
  assert.equal(boardQuery(rb({ scope: 'mymodel', metric: 'games', period: 'month' }), 3), 'metric=games&scope=mymodel&period=month&m=3');
  assert.equal(boardQuery(rb({ scope: 'x', metric: 'y', period: 'z' }), 0), 'metric=diff&scope=all&period=day');
  assert.deepEqual([0, 1, 7, 50, 51, -3].map((rows) => boardRowCount({ rows })), [10, 1, 7, 50, 50, 1]);
});

test('board titles are composed from period, scope and metric', () => {
  const cases = [
    [{}, null, false, '今日の全国ランキング\u3000差枚'],
    [{ period: 'month', metric: 'games' }, null, false, '今月の全国ランキング\u3000総回転'],
    [{ period: 'all', scope: 'team', metric: 'bonus' }, null, false, '累計チーム対抗ランキング\u3000ボーナス回数'],
    [{ scope: 'prefvs', metric: 'hamari' }, null, false, '今日の都道府県対抗ランキング\u3000最大ハマり'],
    [{ scope: 'pref' }, { items: [{ rank: 1, name: 'a', pref: '大阪府' }] }, false, '今日の大阪府ランキング\u3000差枚'],
    [{ scope: 'pref' }, { items: [], me: { rank: 0, name: 'me', pref: '京都府' } }, false, '今日の京都府ランキング\u3000差枚'],
    [{ scope: 'pref' }, null, false, '今日の県内ランキング\u3000差枚'],
    [{ scope: 'mymodel' }, { items: [], model: { name: '機種A' } }, false, '今日の機種A ランキング\u3000差枚'],
    [{ scope: 'mymodel' }, null, true, '今日の機種名 ランキング\u3000差枚'],
    [{ scope: 'mymodel' }, null, false, '今日の機種別 ランキング\u3000差枚'],
    [{ title: '私の表' }, null, false, '私の表'],
    [{ title: '-' }, null, false, ''],
  ];
  for (const [p, data, editor, want] of cases) assert.equal(boardTitle(props('rankboard', p), data, editor), want, JSON.stringify(p));
});

test('board rows, the own row, the messages instead of rows, and values', () => {
  const items = [
    { rank: 1, name: 'A', pref: '東京都', value: 1500 }, { rank: 2, name: '<b>x</b>', pref: '大阪府', value: -20 },
    { rank: 3, name: 'C', pref: '北海道', value: 0 },
  ];
  const p = props('rankboard', { rows: 2 });
  const outside = boardView(p, { data: { items, me: { rank: 9, name: 'ME', pref: '沖縄県', value: -1234 } } });
  assert.deepEqual(outside.rows.map((r) => [r.rank, r.name, r.valueText, r.me]), [[1, 'A', '+1,500枚', false], [2, '<b>x</b>', '-20枚', false]]);
  assert.deepEqual([outside.meRow.rank, outside.meRow.valueText], [9, '-1,234枚']);
  const inside = boardView(p, { data: { items, me: { rank: 2, name: '<b>x</b>' } } });
  assert.deepEqual([inside.rows[1].me, inside.meRow], [true, null]);
  assert.equal(boardView({ ...p, meRow: false }, { data: { items, me: { rank: 9, name: 'ME' } } }).meRow, null);
  assert.equal(boardView({ ...p, highlightMe: false }, { data: { items, me: { rank: 2, name: '<b>x</b>' } } }).rows[1].me, false);
  // The ranking server may name its keys nickname and prefName.
  const rankd = boardView(p, { data: { items: [{ rank: 1, nickname: 'N', prefName: '愛知県', value: 5 }], me: null } });
  assert.deepEqual([rankd.rows[0].name, rankd.rows[0].pref], ['N', '愛知県']);

  const messages = [
    [{}, false, '読み込み中…'], [{ err: 'nomodel' }, false, '機種別ランキングの機種が未設定です'],
    [{ err: '502 Bad Gateway' }, false, 'ランキングを取得できません'], [{ data: { items: [] } }, false, 'まだ参加者がいません'],
    [{ data: { items: [] } }, true, 'まだ参加者がいません'], [{ err: 'nomodel' }, true, '機種別ランキングの機種が未設定です'],
  ];
  for (const [entry, editor, want] of messages) {
    const v = boardView(p, entry, editor);
    assert.equal(v.message, want, JSON.stringify(entry));
    if (want) assert.deepEqual([v.rows, v.meRow], [[], null]);
  }
  const sample = boardView(props('rankboard', { metric: 'games' }), {}, true);
  assert.deepEqual(sample.rows.slice(0, 2).map((r) => [r.rank, r.name, r.pref, r.valueText]), [[1, 'プレイヤー1', '東京都', '5,750G'], [2, 'プレイヤー2', '東京都', '5,500G']]);
  assert.equal(boardView(p, {}, true).rows[0].valueText, '+2,750枚');
  assert.deepEqual([['diff', 0], ['diff', 12345], ['games', 8000], ['bonus', 12], ['hamari', 999]].map(([m, v]) => boardValue(m, v)), ['0枚', '+12,345枚', '8,000G', '12回', '999G']);
  const updated = boardView(props('rankboard', { showUpdated: true }), { data: { items, updated: '12:34' } });
  assert.equal(updated.updated, '12:34 更新');
});

test('team boards list groups with their members and no prefecture or team column', () => {
  const items = [{ rank: 1, name: 'チームA', value: 900, members: 4 }];
  const team = boardView(props('rankboard', { scope: 'team', showTeam: true }), { data: { items } });
  assert.deepEqual(team.cols.map((c) => c.header), ['順位', 'チーム', '差枚']);
  assert.equal(team.rows[0].members, 4);
  assert.equal(team.group, true);
  const pv = boardView(props('rankboard', { scope: 'prefvs', metric: 'bonus' }), { data: { items } });
  assert.deepEqual(pv.cols.map((c) => c.header), ['順位', '都道府県', 'ボーナス回数']);
  const all = boardView(props('rankboard', { showTeam: true }), { data: { items } });
  assert.deepEqual(all.cols.map((c) => c.key), ['rank', 'name', 'pref', 'team', 'value']);
  assert.deepEqual(boardView(props('rankboard', { scope: 'pref' }), { data: { items } }).cols.map((c) => c.key), ['rank', 'name', 'value']);
});

test('board colours and sizes', () => {
  const p = props('rankboard');
  assert.deepEqual(rowColors(p, { rank: 1, value: 5 }, 'diff'), { rank: '#ffd700', value: '#ff6b6b', text: '#ffffff' });
  assert.deepEqual(rowColors(p, { rank: 2, value: 5 }, 'games'), { rank: '#d0d6de', value: '#d0d6de', text: '#ffffff' });
  assert.deepEqual(rowColors(p, { rank: 7, value: -5 }, 'diff').value, '#5aa9ff');
  assert.deepEqual(rowColors(p, { rank: 1, value: -5, me: true }, 'diff'), { rank: '#ffffff', value: '#ffffff', text: '#ffffff' });
  // 10 rows + header + title + own row: units 13.3, inner 300 → r = (300 − 12) ÷ 13.3.
  const s = boardSizes(p, { count: 10, title: 't', meRow: {}, updated: '' }, 300);
  assert.equal(Math.round(s.row * 1000) / 1000, Math.round((288 / 13.3) * 1000) / 1000);
  assert.equal(s.font, Math.floor(0.62 * s.row));
  assert.equal(boardSizes({ ...p, fontSize: 20 }, { count: 10 }, 300).font, 20);
  assert.equal(boardSizes(p, { count: 50 }, 20).row, 6);
});

test('every table type has its defaults', () => {
  for (const t of ['history', 'payout', 'tenjo', 'slumpinfo', 'rendiff', 'rankboard']) assert.ok(WDEF[t]);
});
