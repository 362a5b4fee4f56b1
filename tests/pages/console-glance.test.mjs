// The console's at-a-glance rules: the time since the last line, the monitor's view and the
// all-machines overview cards.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ageText, lastLineCell, lastLineOf, SILENCE_LIMIT_MS } from '../../rxq7counter/web/lib/link-health.js';
import { monitorCopy, monitorView } from '../../rxq7counter/web/lib/console-monitor.js';
import { overviewCard, overviewCards } from '../../rxq7counter/web/lib/console-overview.js';

const NOW = 1_800_000_000_000;

test('the last-line cell counts seconds, then minutes, and warns past the silence limit', () => {
  const cases = [
    [NOW - 3000, '受信中', '最終受信 3秒前', false],
    [NOW - SILENCE_LIMIT_MS, '受信中', '最終受信 20秒前', false],
    [NOW - SILENCE_LIMIT_MS - 1000, '接続中(無信号)', '最終受信 21秒前', true],
    [NOW - 125_000, 'デモ', '最終受信 2分前', true],
    [NOW - 2 * 3600_000, 'エラー', '最終受信 2時間前', true],
    [0, '受信中', '', false],              // no line yet
    [NOW - 3000, '未接続', '', false],      // the link is off
    [NOW + 2000, '受信中', '最終受信 0秒前', false], // a clock a little behind the core's
  ];
  for (const [last, status, text, warn] of cases) {
    assert.deepEqual(lastLineCell(last, status, NOW), { text, warn }, `${last} ${status}`);
  }
  assert.equal(ageText(59_999), '59秒前');
  assert.equal(ageText(60_000), '1分前');
});

test('the last line is the newer of the info\'s and the record\'s, junk counting as none', () => {
  const info = { conns: [{ m: 1, lastLine: NOW - 9000 }, { m: 2, lastLine: 'x' }] };
  assert.equal(lastLineOf(info, { conn: { lastLine: NOW - 4000 } }, 1), NOW - 4000);
  assert.equal(lastLineOf(info, { conn: {} }, 1), NOW - 9000);
  assert.equal(lastLineOf(info, null, 2), 0);
  assert.equal(lastLineOf(null, { conn: { lastLine: -5 } }, 3), 0);
});

test('the monitor view hides what was cleared, filters either case and copies what it shows', () => {
  const lines = [
    '12:00:00.000 $CNT,1,10',
    '12:00:00.500 → #ID',
    '12:00:00.600 $ID,0102',
    '12:00:01.000 → V',
    '12:00:01.100 $VER,1.2',
    42,
  ];
  const all = monitorView(lines, '', '');
  assert.deepEqual(all.map((e) => e.sent), [false, true, false, true, false]);
  assert.deepEqual(monitorView(lines, '12:00:00.600 $ID,0102', '').map((e) => e.text), ['12:00:01.000 → V', '12:00:01.100 $VER,1.2']);
  // A mark that has left the core's window: everything there is newer than it.
  assert.equal(monitorView(lines, '11:59:00.000 $CNT,0', '').length, 5);
  assert.deepEqual(monitorView(lines, '', '  $ver ').map((e) => e.text), ['12:00:01.100 $VER,1.2']);
  assert.deepEqual(monitorView(lines, '', '→').map((e) => e.text), ['12:00:00.500 → #ID', '12:00:01.000 → V']);
  assert.equal(monitorCopy(monitorView(lines, '12:00:00.600 $ID,0102', '')), '12:00:01.000 → V\n12:00:01.100 $VER,1.2');
});

test('an overview card shows a machine\'s key figures, and dashes before its first data', () => {
  const rec = {
    settings: { name: '', makerName: 'A社', machineName: 'B' },
    stats: { name: '夜の部', games: 12345, bigCount: 12, regCount: 7, diff: 1500, running: true, phase: 'big', bonusGain: 100 },
    conn: { status: '受信中' },
  };
  const info = { conns: [{ m: 1, status: '受信中' }, { m: 2, status: 'デモ' }] };
  assert.deepEqual(overviewCard(rec, info, 1), {
    m: 1, title: '1台目', name: '夜の部', games: '12,345', bonus: '12 / 7', diff: '+1,500', diffStyle: 'plus',
    phase: 'BIG中', conn: '受信中', connStyle: 'ok',
  });
  const minus = overviewCard({ ...rec, stats: { ...rec.stats, name: '', diff: -20, phase: '' } }, info, 2);
  assert.equal(minus.name, 'A社 B');
  assert.equal(minus.diff, '-20');
  assert.equal(minus.diffStyle, 'minus');
  assert.equal(minus.conn, 'デモ');
  const empty = overviewCard(undefined, null, 3);
  assert.deepEqual([empty.games, empty.bonus, empty.diff, empty.phase, empty.connStyle], ['-', '- / -', '-', '-', 'err']);
  assert.deepEqual(overviewCards((m) => (m === 1 ? rec : {}), info, 4).map((c) => c.title), ['1台目', '2台目', '3台目', '4台目']);
});
