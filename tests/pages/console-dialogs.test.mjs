// The console dialogs' page logic: the Japanese maker order, the settings record a typed form
// becomes, the payout rows saved as 17-entry arrays, the connection record and its refusal, and
// the history view's columns, chains and escaped markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { connectRefusal, connectToast, connForm, connRecord, monitorText, portOptions } from '../../rxq7counter/web/lib/console-comm.js';
import { historyMarkup, historyView } from '../../rxq7counter/web/lib/console-history.js';
import { folderOptions, payoutRows, payoutToSave, pictureOptions } from '../../rxq7counter/web/lib/console-payout.js';
import { countValue, MSG_SAME_PIN, pinMapToSave, settingsToSave } from '../../rxq7counter/web/lib/console-settings.js';
import { sortMakers } from '../../rxq7counter/web/lib/maker-sort.js';

test('makers in Japanese reading order: kana alike in width and script, known kanji names by their reading, each once', () => {
  const table = [
    [['山佐', 'サミー', 'アクロス', '北電子', '大都技研', 'ユニバーサル', '平和', 'オリンピア'],
      ['アクロス', 'オリンピア', '北電子', 'サミー', '大都技研', '平和', '山佐', 'ユニバーサル']],
    [['ﾀﾞｲﾄ', 'かいじ', 'カプコン'], ['かいじ', 'カプコン', 'ﾀﾞｲﾄ']],
    [['サミー', 'サミー ', 'ｻﾐｰ', '', '  ', null, 3], ['サミー']],
    [['SANKYO', 'Spiky', 'アクロス'], ['SANKYO', 'Spiky', 'アクロス']],
    [['京楽', '藤商事', '高砂', 'ニューギン'], ['京楽', '高砂', 'ニューギン', '藤商事']],
    ['not a list', []],
  ];
  for (const [input, want] of table) assert.deepEqual(sortMakers(input), want, JSON.stringify(input));
});

test('the settings form becomes the record: typed numbers, counts with their defaults, pins checked', () => {
  const pins = [
    [[3, 4, 5], { pinMap: [3, 4, 5] }],
    [['5', '0', '3'], { pinMap: [5, 0, 3] }],
    [[4, 4, 5], { error: MSG_SAME_PIN }],
    [[0, 5, 5], { error: MSG_SAME_PIN }],
    [[0, 0, 0], { pinMap: [3, 4, 5] }],
  ];
  for (const [p, want] of pins) assert.deepEqual(pinMapToSave(p), want, String(p));
  const counts = [['seGN', '', 100], ['seRenN', '0', 5], ['seMinN', '-3', 1], ['endAfterMin', '45', 45], ['openEveryG', 'x', 100]];
  for (const [k, raw, want] of counts) assert.equal(countValue(k, raw), want, k + ' ' + raw);

  const current = { name: '前', makerName: 'サミー', gapMs: 1500, lendPrice: 20, seDir: 'se', pinMap: [3, 4, 5], countdown: [1] };
  const out = settingsToSave(current, {
    name: '今日', gapMs: '2300', lendPrice: '21.74', ignoreRegInBig: false, alarmBonus: true, seGN: '', pinMap: ['0', '0', '0'],
  });
  assert.deepEqual(out.settings, {
    ...current, name: '今日', gapMs: 2300, lendPrice: 21.74, ignoreRegInBig: false, alarmBonus: true, seGN: 100, pinMap: [3, 4, 5],
  });
  assert.deepEqual(settingsToSave(current, { gapMs: '1', pinMap: [3, 3, 0] }), { error: MSG_SAME_PIN });
});

test('the payout rows: shown with their defaults, saved as 17-entry arrays with entry 0 kept, pictures checked', () => {
  const s = { mark: [true], markColor: ['#123456', 'bad'], countdown: [7, 2], gcdStart: [true, true], payoutImg: ['', '/img/a.png'] };
  const rows = payoutRows(s);
  assert.equal(rows.length, 16);
  assert.deepEqual(rows[0], { n: 1, label: '1枚払出', mark: false, color: '#888888', countdown: 2, gcd: 'start', img: '/img/a.png' });
  assert.equal(rows[15].label, '16枚以上');
  const edit = rows.map((r) => ({ ...r }));
  edit[0].img = '/img/../x.png';
  edit[2] = { ...edit[2], mark: true, color: '#ff0000', countdown: '4', gcd: 'lamp', img: '/icons/bell.svg' };
  const out = payoutToSave(s, edit, { gcdEnable: true, gcdName: ' ', gcdGames: '0', gcdRestart: false, gcdClearBonus: true }, 'sub');
  for (const k of ['mark', 'markColor', 'countdown', 'gcdStart', 'gcdLamp', 'payoutImg']) assert.equal(out[k].length, 17, k);
  assert.deepEqual([out.mark[0], out.markColor[0], out.countdown[0], out.gcdStart[0], out.payoutImg[0]], [true, '#123456', 7, false, '']);
  assert.deepEqual([out.mark[3], out.markColor[3], out.countdown[3], out.gcdLamp[3], out.payoutImg[3]], [true, '#ff0000', 4, true, '/icons/bell.svg']);
  assert.equal(out.payoutImg[1], '', 'an unsafe picture is dropped');
  assert.deepEqual([out.gcdName, out.gcdGames, out.gcdRestart, out.imgDir], ['', 32, false, 'sub'], 'a blank name is saved empty');

  const tree = { files: ['a.png', 'sub/b.png', 'sub/deep/c.png'], dirs: ['sub', 'sub/deep'] };
  assert.deepEqual(folderOptions(tree, 'gone').map((o) => o.label), ['すべてのフォルダ', 'images 直下だけ', 'sub（1）', 'sub/deep（1）', 'gone（見つかりません）']);
  const pics = (dir, cur) => pictureOptions(tree, dir, cur).slice(8).map((o) => o.value);
  assert.deepEqual(pics('', ''), ['/img/a.png', '/img/sub/b.png', '/img/sub/deep/c.png']);
  assert.deepEqual(pics('/', ''), ['/img/a.png']);
  assert.deepEqual(pics('sub', '/img/a.png'), ['/img/sub/b.png', '/img/a.png'], 'the chosen picture stays listed');
});

test('the connection form: read from the info, saved as the core\'s record, refused without anything to connect', () => {
  const info = { conns: [{ m: 1, status: 'エラー', err: 'no such file', cfg: { port: '/dev/pts/3', auto: true, demo: false, demoSpeed: 7, ble: false } }, { m: 2, cfg: { ble: true } }] };
  const f1 = connForm(info, 1);
  assert.deepEqual(f1, { status: 'エラー', err: 'no such file', method: 'com', port: '/dev/pts/3', auto: true, demo: false, demoSpeed: 1 });
  assert.deepEqual(connRecord(f1), { port: '/dev/pts/3', auto: true, demo: false, demoSpeed: 1, ble: false });
  const cases = [
    [{ method: 'com', port: '', demo: false }, 'COMポートを選んでください'],
    [{ method: 'com', port: '', demo: true }, ''],
    [{ method: 'ble', port: '', demo: false }, ''],
    [{ method: 'com', port: '/dev/pts/3', demo: false }, ''],
  ];
  for (const [f, want] of cases) assert.equal(connectRefusal(f), want, JSON.stringify(f));
  assert.equal(connectToast({ demo: true }), 'デモを開始しました');
  assert.equal(connectToast({ demo: false, port: '/dev/pts/3' }), '/dev/pts/3 に接続します');
  assert.equal(connForm(info, 2).method, 'ble');
  assert.deepEqual(portOptions([{ name: '/dev/pts/1', desc: '' }, { name: '/dev/ttyUSB0', desc: 'USB' }], '/dev/rfcomm0').map((o) => o.label),
    ['（選んでください）', '/dev/pts/1', '/dev/ttyUSB0（USB）', '/dev/rfcomm0（見つかりません）']);
  assert.equal(monitorText([]), '（受信データなし）');
  assert.equal(monitorText(['$CNT,1', '$VER,1']), '$CNT,1\n$VER,1');
});

test('the history view: CT left out, columns of the chosen rows, long chains merged, markup escaped', () => {
  const b = (no, type, ren, gain = 100) => ({ no, type, g: no * 10, gain, ren });
  const rec = {
    stats: { name: '<i>"x"</i>', games: 500, bigCount: 3, regCount: 2 },
    history: [b(1, 'BIG', 1), b(2, 'REG', 2), { no: 3, type: 'CT', ren: 0 }, b(4, 'BIG', 3), b(5, 'REG', 1), b(6, 'BIG', 1, '<b>')],
  };
  const v = historyView(rec, 2, 3);
  assert.deepEqual(v.columns.map((c) => c.map((r) => [r.no, r.hi, r.span])), [[[1, true, 2], [2, true, 0]], [[4, true, 1], [5, false, 1]], [[6, false, 1]]]);
  assert.equal(historyView(rec, 0, 2).columns.length, 1);
  const html = historyMarkup(v);
  assert.ok(html.includes('&lt;i&gt;&quot;x&quot;&lt;/i&gt;'));
  assert.ok(!html.includes('<i>') && !html.includes('<b>"'));
  assert.equal((html.match(/>3連</g) || []).length, 2, 'the chain split over two columns is merged in each');
});
