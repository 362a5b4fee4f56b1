// The console's data dialogs' page logic: the names of saved tallies and downloads, the presets
// dialog's maker filter and form, and the ranking dialog's profile check, sending lines, model
// choice and request notices. Run in Asia/Tokyo (the names carry the local time).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { cleanTitle, csvName, dispositionName, saveDefault, stamp } from '../../rxq7counter/web/lib/console-save-name.js';
import { knownMakers, makerOptions, presetForm, presetLabel, presetsOf } from '../../rxq7counter/web/lib/console-presets.js';
import {
  modelChoice, PREFS, prefOptions, profileForm, requestSeed, requestState, requestToast, sendLines,
} from '../../rxq7counter/web/lib/console-rank.js';

process.env.TZ = 'Asia/Tokyo';
const AT_0905 = Date.parse('2025-03-02T09:05:00+09:00');

test('saved tallies and CSV files are named after the data name and the local minute', () => {
  assert.equal(stamp(AT_0905), '20250302_0905');
  const cases = [
    // [data name, machine, save default, history CSV]
    ['test', 1, 'test_20250302_0905', 'test_20250302_0905_履歴.csv'],
    ['', 3, '台3_20250302_0905', '台3_20250302_0905_履歴.csv'],
    ['  北斗/転生:2\u3000', 1, '北斗_転生_2_20250302_0905', '北斗_転生_2_20250302_0905_履歴.csv'],
    ['..', 2, '台2_20250302_0905', '台2_20250302_0905_履歴.csv'],
  ];
  for (const [name, m, save, csv] of cases) {
    assert.equal(saveDefault(name, m, AT_0905), save, name);
    assert.equal(csvName('csvHistory', name, m, AT_0905), csv, name);
  }
  assert.equal(csvName('csvGames', 'a', 1, AT_0905), 'a_20250302_0905_ゲーム.csv');
  assert.equal(csvName('csvPayout', 'a', 1, AT_0905), 'a_20250302_0905_入賞分析.csv');
  // The core's 100-byte limit, cut back to a whole character.
  const long = cleanTitle('あ'.repeat(40));
  assert.equal(long, 'あ'.repeat(33));
});

test('a download answer names its file through filename* first, never with a folder', () => {
  const cases = [
    ["attachment; filename*=UTF-8''%E5%8C%97%E6%96%97.json", '北斗.json'],
    ['attachment; filename="a b.json"', 'a b.json'],
    ["attachment; filename*=UTF-8''..%2F..%2Fetc%2Fpasswd", 'passwd'],
    ["attachment; filename*=UTF-8''%E0%A4", 'download'],
    ['', 'download'],
  ];
  for (const [h, want] of cases) assert.equal(dispositionName(h), want, h);
});

test('the maker filter counts each maker in Japanese order with the presets without one last', () => {
  const presets = [
    { key: 'k1', maker: 'ユニバーサル', name: 'B' }, { key: 'k2', maker: '', name: 'Z' },
    { key: 'k3', maker: 'アクロス', name: 'A' }, { key: 'k4', maker: 'ユニバーサル', name: 'A' },
    { key: 'k5', maker: 'サミー', name: 'C' },
  ];
  assert.deepEqual(makerOptions(presets).map((o) => o.label), [
    'すべてのメーカー（5）', 'アクロス（1）', 'サミー（1）', 'ユニバーサル（2）', '（メーカー未設定）（1）',
  ]);
  assert.deepEqual(presetsOf(presets, '*').map((p) => p.key), ['k3', 'k5', 'k4', 'k1', 'k2']);
  assert.deepEqual(presetsOf(presets, 'ユニバーサル').map((p) => p.key), ['k4', 'k1']);
  assert.deepEqual(presetsOf(presets, '').map((p) => p.key), ['k2']);
  assert.deepEqual(knownMakers(presets), ['アクロス', 'サミー', 'ユニバーサル']);
  assert.equal(presetLabel('サミー', '北斗'), 'サミー\u3000北斗');
  assert.equal(presetLabel('', '北斗'), '北斗');
});

test('the maker filter and the suggestions read kanji makers by their reading, as the maker order does', () => {
  const presets = ['山佐', 'サミー', '大都技研', '北電子', 'ｻﾐｰ', ''].map((maker, i) => ({ key: 'k' + i, maker, name: 'N' }));
  // きたでんし, さみー (both widths), だいとぎけん, やまさ; the collation alone would put the kanji elsewhere.
  assert.deepEqual(makerOptions(presets).map((o) => o.value), ['*', '北電子', 'サミー', 'ｻﾐｰ', '大都技研', '山佐', '']);
  assert.deepEqual(presetsOf(presets, '*').map((p) => p.maker), ['北電子', 'サミー', 'ｻﾐｰ', '大都技研', '山佐', '']);
  assert.deepEqual(knownMakers(presets), ['北電子', 'サミー', '大都技研', '山佐']);
});

test('the preset form needs a name and keeps to the lengths', () => {
  assert.deepEqual(presetForm(' サミー ', ' 北斗 ', ''), { maker: 'サミー', name: '北斗', memo: '' });
  assert.equal(presetForm('サミー', '  ', '').error, '機種名を入れてください');
  assert.match(presetForm('あ'.repeat(31), '北斗', '').error, /30文字/);
  assert.match(presetForm('', 'あ'.repeat(41), '').error, /40文字/);
  assert.match(presetForm('', '北斗', 'あ'.repeat(201)).error, /200文字/);
  assert.equal(presetForm('', 'あ'.repeat(40), 'あ'.repeat(200)).error, undefined);
});

test('registering needs a nickname and a prefecture, numbered in the standard order', () => {
  assert.equal(PREFS.length, 47);
  const opts = prefOptions();
  assert.deepEqual([opts[0], opts[1], opts[13], opts[47]], [
    { value: 0, label: '（選択）' }, { value: 1, label: '北海道' }, { value: 13, label: '東京都' }, { value: 47, label: '沖縄県' },
  ]);
  assert.equal(profileForm({ nickname: ' ', pref: 13 }).error, 'ニックネームを入力してください');
  assert.equal(profileForm({ nickname: 'たろう', pref: '0' }).error, '都道府県を選んでください');
  assert.match(profileForm({ nickname: 'あ'.repeat(17), pref: 1 }).error, /16文字/);
  assert.deepEqual(profileForm({ nickname: ' たろう ', pref: '13', team: 'T', x: ' @t ' }), {
    nickname: 'たろう', pref: 13, team: 'T', stream: '', x: '@t', youtube: '', instagram: '', tiktok: '',
  });
});

test('each machine\'s sending state reads as lines, a missing rank as "-"', () => {
  assert.deepEqual(sendLines(1, { active: false, err: '', lastOK: '', ranks: null, excluded: '' }),
    { lines: ['1台目：待機'], err: '' });
  assert.deepEqual(sendLines(2, {
    active: true, lastOK: '09:05:30', ranks: { diff: 3, games: 12, hamari: 1 }, excluded: '設定変更', err: '通信エラー',
  }), {
    lines: ['2台目：送信中　最終送信 09:05:30', '　今日の全国順位 差枚 3位 / 総回転 12位 / ボーナス - / ハマり 1位', '　除外: 設定変更'],
    err: '通信エラー',
  });
});

test('the model choice shows the resolved model, groups by maker and says when a name is not listed', () => {
  const models = [{ id: 'm2', maker: 'サミー', name: '北斗' }, { id: 'm3', maker: '', name: 'X' }, { id: 'm1', maker: 'アクロス', name: 'A' }];
  const auto = modelChoice({ maker: 'サミー', name: '北斗', rankModel: '', resolved: 'm2' }, models);
  assert.equal(auto.auto, '自動（北斗）');
  assert.equal(auto.note, '参加：北斗');
  assert.equal(auto.value, '');
  assert.equal(auto.setting, 'サミー 北斗');
  assert.deepEqual(auto.groups.map((g) => g.maker), ['アクロス', 'サミー', 'その他']);
  const missing = modelChoice({ maker: '', name: '新台', rankModel: '', resolved: '' }, models);
  assert.equal(missing.auto, '自動（機種設定の名前で一致）');
  assert.equal(missing.note, 'この機種は一覧にありません');
  assert.equal(modelChoice({ name: '', resolved: '' }, models).setting, '未設定');
  assert.equal(modelChoice({ name: 'A', rankModel: 'm1', resolved: 'm1' }, models).value, 'm1');
  assert.deepEqual(requestSeed([{ name: '北斗', resolved: 'm2' }, { maker: 'M', name: '新台', resolved: '' }]), { maker: 'M', name: '新台' });
});

test('a model request\'s answer and an own request\'s state read as the player expects', () => {
  const cases = [
    [{ status: 'added' }, 'リクエストを送りました'],
    [{ status: 'voted', votes: 4 }, 'リクエストしました（この機種は 4人がリクエスト中）'],
    [{ status: 'already' }, 'この機種はリクエスト済みです'],
    [{ status: 'exists' }, 'この機種はもう一覧にあります。機種別ランキングの欄で選んでください'],
    [{}, '送りました'],
  ];
  for (const [ans, want] of cases) assert.equal(requestToast(ans), want);
  assert.deepEqual(['', 'ok', 'ng'].map(requestState), ['受付中', '追加されました', '見送り']);
});
