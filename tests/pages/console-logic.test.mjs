// The console's page logic: which key presses act, the menu table, the new-count choices and
// notice, the toolbar and status-bar texts, fitting the layout and the update notice.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { consoleKey, menuLetter, typingTarget } from '../../rxq7counter/web/lib/console-keys.js';
import { LATER, MENUS, menuActions, menuByKey, menuItems, nextItem } from '../../rxq7counter/web/lib/console-menus.js';
import { clearRecLabel, keepText, parseKeep, recordNote, resetBody, resetToast } from '../../rxq7counter/web/lib/console-keep.js';
import {
  clockCell, connChip, countLabel, dataName, machineChoice, machineCount, machineOptions, pageTitle, phaseChip,
  pinLamps, portText, presetText, statusMessage, usesBle,
} from '../../rxq7counter/web/lib/console-toolbar.js';
import { fitCanvas, fitTransform } from '../../rxq7counter/web/lib/console-fit.js';
import { compareVersions, updateNotice, versionParts } from '../../rxq7counter/web/lib/console-update.js';
import { alarmsSilent, alarmToast, alarmTone } from '../../rxq7counter/web/lib/console-alarm.js';

const key = (k, more = {}) => ({ key: k, ctrlKey: false, altKey: false, metaKey: false, repeat: false, isComposing: false, keyCode: 0, ...more });

test('"s" toggles counting only when nothing takes the letter; F11 goes full screen', () => {
  const input = (type) => ({ tag: 'INPUT', type });
  const cases = [
    [key('s'), {}, 'toggle'],
    [key('S'), {}, 'toggle'],
    [key('s'), { focus: { tag: 'BUTTON' } }, 'toggle'],
    [key('s'), { focus: input('checkbox') }, 'toggle'],
    [key('s'), { focus: input('') }, ''],
    [key('s'), { focus: input('text') }, ''],
    [key('s'), { focus: input('number') }, ''],
    [key('s'), { focus: input('search') }, ''],
    [key('s'), { focus: { tag: 'textarea' } }, ''],
    [key('s'), { focus: { tag: 'SELECT' } }, ''],
    [key('s'), { focus: { tag: 'DIV', editable: true } }, ''],
    [key('s'), { dialogOpen: true }, ''],
    [key('s', { ctrlKey: true }), {}, ''],
    [key('s', { altKey: true }), {}, ''],
    [key('s', { metaKey: true }), {}, ''],
    [key('s', { repeat: true }), {}, ''],
    [key('s', { isComposing: true }), {}, ''],
    [key('Process', { keyCode: 229 }), {}, ''],
    [key('s', { keyCode: 229 }), {}, ''],
    [key('d'), {}, ''],
    [key('F11'), {}, 'fullscreen'],
    [key('F11'), { focus: input('text') }, 'fullscreen'],
    [key('F11', { ctrlKey: true }), {}, ''],
    [key('Escape'), {}, ''],
  ];
  for (const [e, ctx, want] of cases) assert.equal(consoleKey(e, ctx), want, JSON.stringify([e, ctx]));
  assert.equal(typingTarget(null), false);
});

test('Alt and a letter name a menu by the key\'s code, whatever the layout types', () => {
  assert.equal(menuLetter({ altKey: true, code: 'KeyF', key: 'ƒ' }), 'F');
  assert.equal(menuLetter({ altKey: true, code: 'Digit1' }), '');
  assert.equal(menuLetter({ altKey: true, ctrlKey: true, code: 'KeyF' }), '');
  assert.equal(menuLetter({ altKey: false, code: 'KeyF' }), '');
  assert.equal(menuByKey('k').label, '動作設定');
  assert.equal(menuByKey('Z'), null);
});

test('the menus: seven titles with distinct letters, every action once, the later dialogs among them', () => {
  assert.deepEqual(MENUS.map((m) => m.label + '(' + m.key + ')'),
    ['ファイル(F)', '動作設定(K)', '表示(V)', '通信(T)', 'ランキング(R)', 'メンテナンス(U)', 'ヘルプ(H)']);
  const actions = menuActions();
  assert.equal(new Set(actions).size, actions.length, 'no action twice');
  for (const a of LATER) assert.ok(actions.includes(a), a);
  for (const a of ['new', 'quit', 'obs', 'help', 'about', 'connect', 'disconnect', 'fullscreen', 'csvHistory']) {
    assert.ok(actions.includes(a) && !LATER.has(a), a + ' works now');
  }
  assert.deepEqual(menuItems(MENUS[0]).slice(0, 3).map((i) => i.label), ['新規集計（データクリア）', '集計データを保存…', '集計データを読込…']);
  assert.ok(MENUS.every((m) => m.items[0] !== '-' && m.items[m.items.length - 1] !== '-'), 'no menu starts or ends with a rule');
  assert.deepEqual([nextItem(3, -1, 1), nextItem(3, -1, -1), nextItem(3, 2, 1), nextItem(3, 0, -1), nextItem(0, 0, 1)], [0, 2, 0, 2, -1]);
});

test('the new-count choices: stored text read leniently, sent as the reset command, told back', () => {
  const stored = [
    [null, { cyc: true, tnj: false }],
    ['', { cyc: true, tnj: false }],
    ['{', { cyc: true, tnj: false }],
    ['[true,true]', { cyc: true, tnj: false }],
    ['{"cyc":false}', { cyc: false, tnj: false }],
    ['{"cyc":"yes","tnj":true}', { cyc: true, tnj: true }],
    [keepText({ cyc: false, tnj: true }), { cyc: false, tnj: true }],
  ];
  for (const [text, want] of stored) assert.deepEqual(parseKeep(text), want, String(text));
  assert.deepEqual(resetBody(2, { cyc: true, tnj: false }, true), { m: 2, cmd: 'reset', keepCycle: true, keepTenjo: false, clearRec: true });
  const told = [
    [{ cyc: false, tnj: false }, false, '集計データをクリアしました'],
    [{ cyc: true, tnj: false }, false, '集計データをクリアしました（周期天井は引き継ぎ）'],
    [{ cyc: true, tnj: true }, false, '集計データをクリアしました（天井・周期天井は引き継ぎ）'],
    [{ cyc: false, tnj: true }, true, '集計データをクリアしました（天井は引き継ぎ）（連チャン中の差枚 過去最大もクリア）'],
    [{ cyc: false, tnj: false }, true, '集計データをクリアしました（連チャン中の差枚 過去最大もクリア）'],
  ];
  for (const [keep, clear, want] of told) assert.equal(resetToast(keep, clear), want);
  assert.equal(clearRecLabel('サミー', '北斗'), '連チャン中の差枚 過去最大（サミー 北斗）もクリアする');
  assert.equal(clearRecLabel('', ' '), '連チャン中の差枚 過去最大（機種未設定）もクリアする');
  assert.deepEqual([recordNote(1234), recordNote(0), recordNote(NaN)], ['今の記録：+1234枚', '今の記録：0枚', '今の記録：0枚']);
});

test('the toolbar and status bar read the selected machine', () => {
  const rec = (stats, settings = {}) => ({ stats, settings, conn: { status: '' } });
  const running = rec({ running: true, port: '/dev/ttyUSB0', name: '今日の台', pinSt: [false, true, 1] }, { makerName: 'サミー', machineName: '北斗' });
  const stopped = rec({ running: false, port: '' }, { makerName: '', machineName: '' });
  assert.deepEqual([countLabel(running), countLabel(stopped), countLabel(null)], ['集計停止', '集計開始', '集計開始']);
  assert.deepEqual([statusMessage(running), statusMessage(stopped)], ['カウント中です', 'カウント停止しました']);
  assert.deepEqual([portText(running), portText(stopped)], ['/dev/ttyUSB0', 'ポート未設定']);
  assert.deepEqual([presetText(running), presetText(stopped)], ['機種：サミー 北斗 ▾', '機種：未設定 ▾']);
  assert.deepEqual(pinLamps(running), [false, true, true]);
  assert.deepEqual(pinLamps(null), [false, false, false]);
  const info = { appName: 'KORVAN LIVE COUNTER' };
  assert.equal(pageTitle(running, info), '今日の台 - KORVAN LIVE COUNTER');
  assert.equal(pageTitle(stopped, { appName: ' ' }), 'KORVAN LIVE COUNTER');
  assert.equal(pageTitle(null, null), 'KORVAN LIVE COUNTER');
  assert.equal(dataName('あ'.repeat(50)), 'あ'.repeat(40));
  assert.equal(dataName('🎰'.repeat(41)), '🎰'.repeat(40), 'counted in characters, not UTF-16 units');
  assert.equal(clockCell(new Date(2026, 0, 2, 3, 4, 5).getTime()), '03:04:05');
});

test('the connection chip: words and look per status, the BLE wait, the lost stream', () => {
  const info = (status, err = '', ble = false) => ({ conns: [{ m: 1, status, err, ble, cfg: { ble } }, { m: 2, status: 'デモ', err: '' }] });
  const cases = [
    [info('受信中'), 1, { text: '受信中', style: 'ok' }],
    [info('受信中'), 2, { text: 'デモ', style: 'demo' }],
    [info('エラー', 'ポートを開けません'), 1, { text: 'エラー：ポートを開けません', style: 'err' }],
    [info('エラー'), 1, { text: 'エラー', style: 'err' }],
    [info('接続中(無信号)'), 1, { text: '接続中(無信号)', style: 'warn' }],
    [info('BLE待機'), 1, { text: 'BLE待機', style: 'warn' }],
    [info('BLE待機', '', true), 1, { text: 'BLE待機（右の「BLE接続」を押してください）', style: 'warn' }],
    [info(''), 1, { text: '未接続', style: '' }],
    [{}, 3, { text: '未接続', style: '' }],
    [null, 1, { text: 'ソフト本体と通信できません', style: 'err' }],
  ];
  for (const [i, m, want] of cases) assert.deepEqual(connChip(i, null, m), want, JSON.stringify([i, m]));
  // While the page opens the board's link itself, the chip says so instead of asking for a press.
  for (const [state, text] of [['reconnecting', 'BLE 再接続中…'], ['connecting', 'BLE 接続中…'], ['none', 'BLE待機（右の「BLE接続」を押してください）']]) {
    assert.deepEqual(connChip(info('BLE待機', '', true), null, 1, state), { text, style: 'warn' }, state);
  }
  assert.deepEqual(connChip({ conns: [] }, { conn: { status: '受信中' } }, 1), { text: '受信中', style: 'ok' }, 'the record when the info has none');
  assert.equal(usesBle(info('BLE待機', '', true), 1), true);
  assert.equal(usesBle(info('受信中'), 1), false);
});

test('the phase chip: the bonus with its gain, the CT by its name, hidden otherwise', () => {
  const cases = [
    [{ stats: { phase: 'big', bonusGain: 123.4 } }, { text: 'BIG中 123枚', style: 'big' }],
    [{ stats: { phase: 'reg', bonusGain: 'x' } }, { text: 'REG中 0枚', style: 'reg' }],
    [{ stats: { phase: 'normal', inCT: true }, settings: { ctName: 'ART' } }, { text: 'ART中', style: 'ct' }],
    [{ stats: { phase: 'normal', inCT: true }, settings: { ctName: '' } }, { text: 'CT中', style: 'ct' }],
    [{ stats: { phase: 'normal', running: true } }, { text: '', style: '' }],
    [{}, { text: '', style: '' }],
  ];
  for (const [rec, want] of cases) assert.deepEqual(phaseChip(rec), want, JSON.stringify(rec));
});

test('the machine selector: the configured count, a choice beyond it falls back to machine 1', () => {
  assert.deepEqual([machineCount({ machineCount: 3 }), machineCount({ machineCount: 7 }), machineCount(null)], [3, 1, 1]);
  assert.deepEqual(machineOptions(2), [{ value: '1', label: '1台目' }, { value: '2', label: '2台目' }]);
  assert.equal(machineOptions(99).length, 4);
  const cases = [['2', 4, 2], ['3', 2, 1], [4, 4, 4], ['0', 4, 1], ['x', 4, 1], [null, 4, 1], ['2.5', 4, 1]];
  for (const [v, count, want] of cases) assert.equal(machineChoice(v, count), want, JSON.stringify([v, count]));
});

test('the layout fills the area at one factor, top-anchored and centred', () => {
  const cases = [
    [[1280, 634, 1920, 1080], { factor: 634 / 1080, left: Math.round((1280 - 1920 * 634 / 1080) / 2), top: 0 }],
    [[1000, 1000, 500, 250], { factor: 2, left: 0, top: 0 }],
    [[800, 600, 800, 600], { factor: 1, left: 0, top: 0 }],
    [[0, 600, 800, 600], { factor: 1, left: 0, top: 0 }],
    [[800, 600, 'x', 600], { factor: 1, left: 0, top: 0 }],
  ];
  for (const [args, want] of cases) assert.deepEqual(fitCanvas(...args), want, JSON.stringify(args));
  assert.equal(fitTransform({ factor: 0.5, left: 10, top: 0 }), 'matrix(0.5, 0, 0, 0.5, 10, 0)');
});

test('the update notice: only a dotted version newer than the core\'s and not set aside', () => {
  assert.deepEqual(versionParts('2.0.51'), [2, 0, 51]);
  for (const bad of ['2.0.x', '2..0', 'v2.1', '', ' ', '2.0.', 2.1, null]) assert.equal(versionParts(bad), null, String(bad));
  assert.deepEqual([compareVersions([2, 0, 51], [2, 0, 6]), compareVersions([2, 1], [2, 1, 0]), compareVersions([1, 9], [2])], [1, 0, -1]);
  const cases = [
    [{ version: '2.0.52' }, '2.0.51', '', '2.0.52'],
    [{ version: '2.0.100' }, '2.0.51', '', '2.0.100'],
    [{ version: '2.0.51' }, '2.0.51', '', null],
    [{ version: '2.0.9' }, '2.0.51', '', null],
    [{ version: '2.1.0' }, '2.0.51', '2.1.0', null],
    [{ version: '2.1.0' }, '2.0.51', '2.0.99', '2.1.0'],
    [{ version: '2.1.0-beta' }, '2.0.51', '', null],
    [{ version: 3 }, '2.0.51', '', null],
    [null, '2.0.51', '', null],
    [{ version: '3.0' }, '', '', null],
  ];
  for (const [doc, cur, skip, want] of cases) {
    const n = updateNotice(doc, cur, skip);
    assert.equal(n ? n.version : null, want, JSON.stringify([doc, cur, skip]));
  }
  const n = updateNotice({ version: '2.1.0', notes: ['a', 5, '', 'b', ...'cdefghij'] }, '2.0.51', '');
  assert.equal(n.text, 'KVR の新しいバージョン Ver 2.1.0 があります（今お使いの版は Ver 2.0.51）。');
  assert.deepEqual(n.notes, ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'], 'text notes only, at most eight');
});

test('alarms: the machine in front with more than one machine, the look and tone by kind', () => {
  const big = { m: 2, ev: { kind: 'big', text: 'BIG 当選' }, seq: 3 };
  assert.deepEqual(alarmToast(big, 1), { text: 'BIG 当選', style: 'big' });
  assert.deepEqual(alarmToast(big, 2), { text: '2台目 BIG 当選', style: 'big' });
  assert.deepEqual(alarmToast({ m: 1, ev: { kind: 'countdown', text: '<b>x</b>' } }, 1), { text: '<b>x</b>', style: '' });
  const tones = [
    ['big', {}, 'big'], ['reg', { alarmBonus: true }, 'reg'], ['big', { alarmBonus: false }, ''],
    ['countdown', {}, 'countdown'], ['countdown', { alarmCountdown: false }, ''], ['info', {}, ''], ['bonusEnd', {}, ''],
  ];
  for (const [kind, settings, want] of tones) assert.equal(alarmTone({ m: 1, ev: { kind } }, settings), want, kind);
  assert.deepEqual([alarmsSilent('reload', false), alarmsSilent('reload', true), alarmsSilent('navigate', false)], [true, false, false]);
});
