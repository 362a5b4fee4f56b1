// The console's texts around clearing actions: the summaries of saved and live tallies, the load
// list split into the player's saves and the automatic snapshots, the load question, the undo
// notices, and what applying a machine preset changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  LOAD_KEEP_NOTE, loadQuestion, SNAPSHOT_NOTE, splitTallies, summaryCells, summaryText, undoneText, withSnapshot,
} from '../../rxq7counter/web/lib/console-tally-summary.js';
import { applyChanges, changeText } from '../../rxq7counter/web/lib/console-preset-apply.js';

test('a tally summary reads games, bonuses and the signed difference, leaving out what the entry lacks', () => {
  const cases = [
    // [entry, cells, one line]
    [{ machineName: ' 北斗 ', games: 4431, bigCount: 12, regCount: 7, diff: 1250 },
      { machine: '北斗', games: '4,431G', bonus: 'BIG 12 / REG 7', diff: '+1,250枚' }, '北斗　4,431G　BIG 12 / REG 7　差枚 +1,250枚'],
    [{ machineName: '', games: 0, bigCount: 0, regCount: 0, diff: 0 },
      { machine: '', games: '0G', bonus: 'BIG 0 / REG 0', diff: '±0枚' }, '機種未設定　0G　BIG 0 / REG 0　差枚 ±0枚'],
    [{ machineName: 'A', games: 120, bigCount: 0, regCount: 1, diff: -2345 },
      { machine: 'A', games: '120G', bonus: 'BIG 0 / REG 1', diff: '-2,345枚' }, 'A　120G　BIG 0 / REG 1　差枚 -2,345枚'],
    // A listing without summaries (an older core), and damaged values.
    [{ name: 'x', time: '2025-03-02 09:05' }, { machine: '', games: '', bonus: '', diff: '' }, '機種未設定'],
    [{ machineName: { n: 3 }, games: '443', bigCount: 1, regCount: null, diff: NaN }, { machine: '', games: '', bonus: '', diff: '' }, '機種未設定'],
  ];
  for (const [entry, cells, line] of cases) {
    assert.deepEqual(summaryCells(entry), cells, JSON.stringify(entry));
    assert.equal(summaryText(entry), line, JSON.stringify(entry));
  }
});

test('automatic snapshots are told apart by the index flag alone, never by their name', () => {
  const list = [
    { name: '自動_1台目_20250302_090501', auto: true },
    { name: '初日' },
    { name: '自動_1台目_20250301_220000', auto: false }, // the player's own save with a name like it
    { name: '自動_2台目_20250302_080000', auto: true },
    null, { auto: true },
  ];
  const { own, auto } = splitTallies(list);
  assert.deepEqual(own.map((f) => f.name), ['初日', '自動_1台目_20250301_220000']);
  assert.deepEqual(auto.map((f) => f.name), ['自動_1台目_20250302_090501', '自動_2台目_20250302_080000'], 'listing order kept');
  assert.deepEqual(splitTallies('junk'), { own: [], auto: [] });
});

test('the load question names both tallies with their summaries and says the current one is kept', () => {
  const file = { name: '初日', machineName: '北斗', games: 3000, bigCount: 10, regCount: 5, diff: 800 };
  const rec = {
    settings: { name: '今日', machineName: 'ジャグラー' },
    stats: { name: '今日', games: 443, bigCount: 2, regCount: 1, diff: -150 },
  };
  const qn = loadQuestion(2, file, rec);
  assert.equal(qn.lead, '「初日」を2台目に読み込み、今の集計データと置き換えます。');
  assert.deepEqual(qn.rows, [
    { role: '読み込むデータ', title: '初日', summary: '北斗　3,000G　BIG 10 / REG 5　差枚 +800枚' },
    { role: '今の集計データ', title: '今日', summary: 'ジャグラー　443G　BIG 2 / REG 1　差枚 -150枚' },
  ]);
  assert.equal(qn.note, LOAD_KEEP_NOTE);
  assert.match(qn.note, /自動保存/);
  // Before the first data message: the machine's number stands for the title.
  assert.deepEqual(loadQuestion(1, file, null).rows[1], { role: '今の集計データ', title: '1台目', summary: '機種未設定' });
});

test('the notices around a clearing action mention the snapshot and what the undo brought back', () => {
  const cases = [
    [withSnapshot('集計データをクリアしました', { snapshot: '自動_1台目_20250302_090501' }), '集計データをクリアしました\n' + SNAPSHOT_NOTE],
    [withSnapshot('読み込みました：初日', { loaded: '初日' }), '読み込みました：初日'],
    [withSnapshot('x', null), 'x'],
    [undoneText({ undone: '自動_1台目_20250302_090501', snapshot: '自動_1台目_20250302_090530' }), '元に戻しました（自動_1台目_20250302_090501）'],
    [undoneText('junk'), '元に戻しました'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

// A machine's settings as the core sends them: per-class lists of 17 entries (0 unused).
const classes = (v) => Array(17).fill(v);
const current = {
  name: '今日', machineName: 'ジャグラー', makerName: '北電子', rankModel: '',
  gameMode: 'auto', inPerGame: 3, gapMs: 1000, renG: 100, gainMode: 'net', tailMs: 3000, ignoreRegInBig: false,
  ctEnable: false, atSignal: false, ctName: 'CT', ctWindow: 10, ctStartNet: 30, ctEndNet: 0,
  countdown: classes(0), mark: classes(false), markColor: classes(''), gcdEnable: false, gcdName: '32G', gcdGames: 32,
  gcdStart: classes(false), gcdLamp: classes(false), gcdRestart: true, gcdClearBonus: true, payoutImg: classes(''),
  pinMap: [3, 4, 5], imgDir: '',
};
const model = (s) => Object.fromEntries(Object.keys(current).filter((k) => !['name', 'machineName', 'makerName', 'rankModel'].includes(k))
  .map((k) => [k, s[k]]));
const preset = (over, name = 'ジャグラー', maker = '北電子') => ({ name, maker, settings: { ...model(current), ...over } });
const withClass = (v, n, x) => v.map((e, i) => (i === n ? x : e));

test('applying a preset lists exactly the settings and names that change', () => {
  const cases = [
    // [what, settings (over current), preset, lines, ranking model goes]
    ['the same preset', { name: 'ジャグラー' }, preset({}), [], false],
    ['names only', { name: 'test' }, preset({}, 'マイジャグラー', ''),
      ['集計データ名：test → マイジャグラー', '機種名：ジャグラー → マイジャグラー', 'メーカー名：北電子 → （なし）'], false],
    ['choices and numbers', { name: 'ジャグラー' }, preset({ gameMode: 'fixed', gapMs: 800, atSignal: true }),
      ['ゲーム数の数え方：IN信号から自動判定（1〜3枚掛け対応） → IN信号 n枚で1ゲーム', 'ゲーム区切り時間(ms)：1000 → 800', 'AT信号でATを数える：しない → する'], false],
    ['an unset pin map is not applied', { name: 'ジャグラー' }, preset({ pinMap: [0, 0, 0] }), [], false],
    ['a set pin map is', { name: 'ジャグラー' }, preset({ pinMap: [5, 4, 0] }), ['ピンの割り当て：REG 3番・BIG 4番・AT 5番 → REG 5番・BIG 4番・AT なし'], false],
    ['per-class lists name their classes', { name: 'ジャグラー' },
      preset({ mark: withClass(withClass(classes(false), 3, true), 16, true), payoutImg: withClass(classes(''), 8, 'bell.png') }),
      ['マーク：3枚払出・16枚以上', '役の画像：8枚払出'], false],
    // A preset file leaves out an empty picture folder; applying it empties the machine's.
    ['the picture folder goes', { name: 'ジャグラー', imgDir: 'juggler' }, { ...preset({}), settings: (({ imgDir, ...r }) => r)(preset({}).settings) },
      ['画像のフォルダ：juggler → （images 直下）'], false],
    ['a chosen ranking model goes with another machine', { rankModel: 'jug-1' }, preset({}, 'アイム', '北電子'),
      ['集計データ名：今日 → アイム', '機種名：ジャグラー → アイム'], true],
    ['and stays with the same one', { rankModel: 'jug-1', name: 'ジャグラー' }, preset({}), [], false],
  ];
  for (const [what, over, p, lines, rank] of cases) {
    const got = applyChanges({ ...current, ...over }, p);
    assert.deepEqual(got.changes.map(changeText), lines, what);
    assert.equal(got.rankModel, rank, what);
  }
  // A damaged export answer changes nothing it cannot name.
  assert.deepEqual(applyChanges(current, 'junk').changes.map(changeText), ['集計データ名：今日 → （なし）', '機種名：ジャグラー → （なし）', 'メーカー名：北電子 → （なし）']);
});
