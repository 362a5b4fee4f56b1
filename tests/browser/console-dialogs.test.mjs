// The console's settings dialogs against the real core with the demo counting on machine 1: the
// settings dialog's values reach /api/settings and come back on the stream (two roles on one pin
// refused, three unused pins saved as the standard order), the payout dialog's rows and countdown
// (with a picture uploaded into the picture folder, and an emptied countdown name kept empty through
// save and load with the default as its placeholder), the layout choice followed by the display
// area, and the history view in a window of its own whose copied markup escapes the data name.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';
import { DESK, GLASS } from './fixtures/console-layouts.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const EVIL = '<b>北斗</b><script>x()</script>&"\'';

// A clipboard that records what it was given.
const CLIPBOARD = `(() => {
  window.__copied = [];
  const writeText = (t) => { window.__copied.push(t); return Promise.resolve(); };
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
})();`;

// A history of BIG/REG in chains (3, 1 and 2 long) with a CT between, which the view leaves out.
const bonus = (no, type, g, gain, ren) => ({ no, type, typeNo: no, g, gain, ren, totalG: 0, counter: 0 });
const HISTORY = [
  bonus(1, 'BIG', 120, 312, 1), bonus(2, 'REG', 30, 104, 2), bonus(3, 'BIG', 12, 298, 3),
  { no: 4, type: 'CT', typeNo: 1, g: 40, gain: 200, ren: 0 },
  bonus(5, 'REG', 400, 96, 1), bonus(6, 'BIG', 250, 305, 1), bonus(7, 'BIG', 60, 290, 2),
];

let core;
let browser;
let context;
let page;

const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const toast = (text) => page.locator('.ui-toast', { hasText: text });
const clearNotices = () => page.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
const menu = async (title, item) => {
  await page.locator('.menu-title', { hasText: title }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: item }).click();
};
const field = (key) => dialog().locator(`[data-key="${key}"]`);
const button = (label) => dialog().locator('.ui-btns button', { hasText: label });
const settings = async () => (await core.get('/api/settings?m=1')).json();

// Machine 1 at the start, and again (a saved tally) when the history view is checked: by then the
// demo has counted on, so the view is opened on this record with the demo stopped.
const KNOWN = JSON.stringify({
  settings: { name: EVIL }, state: { running: true, bigCount: 4, regCount: 2, games: 912, history: HISTORY },
});

before(async () => {
  if (skip) return;
  core = await startCore({
    files: {
      'config.json': JSON.stringify({ conns: [{ demo: true, demoSpeed: 20, auto: true }], consoleLayout: 'desk' }),
      'autosave/machine1.json': KNOWN,
      'saves/known.json': KNOWN,
    },
  });
  for (const [name, doc] of [['desk', DESK], ['glass', GLASS]]) {
    assert.equal((await core.post('/api/layout?name=' + name, doc)).status, 200);
  }
  browser = await launch();
  context = await newContext(browser);
  await context.addInitScript({ content: CLIPBOARD });
  page = await newPage(context);
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'desk'
    && document.body.dataset.link === 'up', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
});

test('the settings dialog saves its fields through /api/settings and they come back on the stream', { skip }, async () => {
  await menu('動作設定', '集計の設定…');
  assert.equal(await dialog().locator('.ui-title').textContent(), '集計の設定（1台目）');
  const text = await dialog().textContent();
  for (const note of ['収支金額＝OUT×交換単価−IN×貸出単価', '営業率＝出玉率×交換単価÷貸出単価', '3番＝REG、4番＝BIG、5番＝AT', '効果音・BGMの設定']) {
    assert.ok(text.includes(note), note);
  }
  // The fields show the record, the counts their defaults.
  assert.equal(await field('name').inputValue(), EVIL);
  assert.equal(await field('gapMs').inputValue(), '1500');
  assert.equal(await field('seRenN').inputValue(), '5');
  await dialog().locator('.cs-lamp').first().waitFor();

  await field('name').fill('大晦日の北斗');
  await field('gameMode').selectOption('fixed');
  await field('inPerGame').fill('2');
  await field('gapMs').fill('2300');
  await field('renG').fill('80');
  await field('gainMode').selectOption('out');
  await field('tailMs').fill('3000');
  await field('ignoreRegInBig').uncheck();
  await field('lendPrice').fill('21.74');
  await field('exchPrice').fill('18.5');
  await field('ctEnable').check();
  await field('ctName').fill('ART');
  await field('ctWindow').fill('12');
  await field('ctStartNet').fill('40');
  await field('ctEndNet').fill('-5');
  await field('alarmBonus').uncheck();
  await field('openEvery').check();
  await field('openEveryG').fill('');
  await field('endAfter').check();
  await field('endAfterMin').fill('0');
  await field('seG').check();
  await field('seGN').fill('250');
  await field('seMinN').fill('-4');
  // REG and BIG both on pin 4: refused with its message, the dialog stays.
  await dialog().locator('[data-pin="0"]').selectOption('4');
  await page.evaluate(() => { document.querySelector('.ui-body').scrollTop = 0; });
  await shot(page, 'console-dialog-settings-top');
  await page.evaluate(() => { const b = document.querySelector('.ui-body'); b.scrollTop = b.scrollHeight; });
  await shot(page, 'console-dialog-settings');
  await button('保存').click();
  await toast('同じピンが2つに割り当てられています').waitFor(WAIT);
  assert.equal(await dialog().count(), 1);
  assert.equal((await settings()).gapMs, 1500, 'nothing was saved');
  // All three unused: saved as the standard order.
  for (const k of ['0', '1', '2']) await dialog().locator(`[data-pin="${k}"]`).selectOption('0');
  await button('保存').click();
  await toast('設定を保存しました').waitFor(WAIT);
  await dialog().waitFor({ state: 'detached' });

  const s = await settings();
  const want = {
    name: '大晦日の北斗', gameMode: 'fixed', inPerGame: 2, gapMs: 2300, renG: 80, gainMode: 'out', tailMs: 3000,
    ignoreRegInBig: false, lendPrice: 21.74, exchPrice: 18.5, ctEnable: true, ctName: 'ART', ctWindow: 12,
    ctStartNet: 40, ctEndNet: -5, alarmBonus: false, alarmCountdown: true, openEvery: true, openEveryG: 100,
    endAfter: true, endAfterMin: 60, seG: true, seGN: 250, seMinN: 1, pinMap: [3, 4, 5],
  };
  for (const [k, v] of Object.entries(want)) assert.deepEqual(s[k], v, k);
  // Back on the stream: the toolbar's data name, and the dialog opened again shows the record.
  await page.waitForFunction(() => document.getElementById('data-name').value === '大晦日の北斗', null, WAIT);
  await menu('動作設定', '集計の設定…');
  assert.equal(await field('gapMs').inputValue(), '2300');
  assert.equal(await field('lendPrice').inputValue(), '21.74');
  assert.equal(await field('ignoreRegInBig').isChecked(), false);
  assert.equal(await field('endAfterMin').inputValue(), '60');
  await button('キャンセル').click();
  await dialog().waitFor({ state: 'detached' });
  await clearNotices();
});

test('the payout dialog saves the countdown and the rows of the payout classes, with an uploaded picture', { skip }, async () => {
  await menu('動作設定', '入賞分析・カウントダウン・マーク…');
  assert.equal(await dialog().locator('.ui-title').textContent(), '入賞分析・カウントダウン・マーク（1台目）');
  const labels = await dialog().locator('.cp-table tr[data-cls] td:first-child').allTextContents();
  assert.equal(labels.length, 16);
  assert.deepEqual([labels[0], labels[14], labels[15]], ['1枚払出', '15枚払出', '16枚以上']);
  assert.equal(await field('gcdName').inputValue(), '32G');
  assert.equal(await field('gcdGames').inputValue(), '32');
  assert.equal(await field('gcdRestart').isChecked(), true);

  const rowOf = (n) => dialog().locator(`tr[data-cls="${n}"]`);
  await field('gcdEnable').check();
  await field('gcdName').fill('天国');
  await field('gcdGames').fill('50');
  await field('gcdClearBonus').uncheck();
  await rowOf(3).locator('[data-key="mark"]').check();
  await rowOf(3).locator('[data-key="markColor"]').fill('#ff0000');
  await rowOf(3).locator('[data-key="countdown"]').fill('5');
  await rowOf(3).locator('[data-key="gcd"]').selectOption('lamp');
  await rowOf(3).locator('[data-key="payoutImg"]').selectOption('/icons/bell.svg');
  await rowOf(15).locator('[data-key="gcd"]').selectOption('start');
  // A picture added through the dialog lands in images/ and is offered in every row.
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="red"/></svg>';
  await dialog().locator('input[type="file"]').setInputFiles({ name: 'seven.svg', mimeType: 'image/svg+xml', buffer: Buffer.from(svg) });
  await toast('画像を追加しました：/img/seven.svg（使う役の欄で選んでください）').waitFor(WAIT);
  await page.waitForFunction(() => [...document.querySelectorAll('tr[data-cls="16"] [data-key="payoutImg"] option')].some((o) => o.value === '/img/seven.svg'), null, WAIT);
  await rowOf(16).locator('[data-key="payoutImg"]').selectOption('/img/seven.svg');
  assert.deepEqual((await dialog().locator('[data-key="imgDir"] option').allTextContents()).slice(0, 2), ['すべてのフォルダ', 'images 直下だけ']);
  await shot(page, 'console-dialog-payout');
  await button('保存').click();
  await toast('保存しました').waitFor(WAIT);
  await dialog().waitFor({ state: 'detached' });

  const s = await settings();
  assert.equal(s.gcdEnable, true);
  assert.equal(s.gcdName, '天国');
  assert.equal(s.gcdGames, 50);
  assert.equal(s.gcdRestart, true);
  assert.equal(s.gcdClearBonus, false);
  assert.equal(s.mark.length, 17);
  assert.equal(s.mark[3], true);
  assert.equal(s.mark.filter(Boolean).length, 1);
  assert.equal(s.markColor[3], '#ff0000');
  assert.equal(s.countdown[3], 5);
  assert.deepEqual([s.gcdLamp[3], s.gcdStart[3], s.gcdStart[15], s.gcdLamp[15]], [true, false, true, false]);
  assert.equal(s.payoutImg[3], '/icons/bell.svg');
  assert.equal(s.payoutImg[16], '/img/seven.svg');
  assert.equal(s.payoutImg.filter(Boolean).length, 2);
  // The settings dialog's fields are left as they were.
  assert.equal(s.gapMs, 2300);
  await clearNotices();
});

test('a countdown name emptied in the payout dialog stays empty through save and load and is offered as the default', { skip }, async () => {
  const emptyShown = async () => {
    await menu('動作設定', '入賞分析・カウントダウン・マーク…');
    assert.equal(await field('gcdName').inputValue(), '');
    assert.equal(await field('gcdName').getAttribute('placeholder'), '32G');
  };
  await menu('動作設定', '入賞分析・カウントダウン・マーク…');
  assert.equal(await field('gcdName').inputValue(), '天国');
  await field('gcdName').fill('');
  await button('保存').click();
  await toast('保存しました').waitFor(WAIT);
  await dialog().waitFor({ state: 'detached' });
  assert.equal((await settings()).gcdName, '');
  await emptyShown();
  await shot(page, 'console-dialog-payout-empty-name');
  await button('キャンセル').click();
  await dialog().waitFor({ state: 'detached' });

  assert.equal((await core.post('/api/save?m=1&name=blank-name')).status, 200);
  assert.equal(JSON.parse(readFileSync(join(core.dir, 'saves', 'blank-name.json'), 'utf8')).settings.gcdName, '');
  assert.equal((await core.post('/api/settings?m=1', { ...(await settings()), gcdName: '別名' })).status, 200);
  assert.equal((await core.post('/api/load?m=1&name=blank-name')).status, 200);
  assert.equal((await settings()).gcdName, '');
  await emptyShown();
  await button('キャンセル').click();
  await dialog().waitFor({ state: 'detached' });
  await clearNotices();
});

test('the layout choice is stored in the configuration and the display area follows', { skip }, async () => {
  await menu('表示', 'この画面のレイアウトを選ぶ…');
  const sel = field('consoleLayout');
  assert.equal(await sel.inputValue(), 'desk');
  assert.ok((await sel.locator('option').allTextContents()).includes('glass'));
  assert.match(await dialog().textContent(), /OBS/);
  await sel.selectOption('glass');
  await shot(page, 'console-dialog-layout-choice');
  await button('決定').click();
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'glass', null, WAIT);
  assert.equal((await (await core.get('/api/config')).json()).consoleLayout, 'glass');
});

test('the history view opens its own window and copies markup that escapes the data name', { skip }, async () => {
  // The demo stops (a stopped simulator's lines are dropped), then the known record comes back.
  assert.equal((await core.post('/api/cmd', { m: 1, cmd: 'disconnect' })).status, 200);
  assert.equal((await core.post('/api/load?m=1&name=known')).status, 200);
  await page.evaluate((name) => fetch('/api/settings?m=1').then((r) => r.json())
    .then((s) => fetch('/api/settings?m=1', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ ...s, name }) })), EVIL);
  await page.waitForFunction((name) => document.getElementById('data-name').value === name, EVIL, WAIT);
  const [win] = await Promise.all([context.waitForEvent('page'), menu('ファイル', '履歴を表示（スクショ・ヤフオク用）…')]);
  await win.waitForFunction(() => document.body.dataset.ready === '1', null, WAIT);
  assert.equal(await win.title(), 'ボーナス履歴');
  // Six BIG/REG bonuses (the CT left out) in one column of 30; the three-chain marked with one cell.
  const rows = win.locator('.hv-cols table tr');
  assert.equal(await rows.count(), 7);
  const chain = win.locator('.hv-chain');
  assert.deepEqual(await chain.allTextContents(), ['3連']);
  assert.equal(await chain.getAttribute('rowspan'), '3');
  assert.ok((await win.locator('.hv-sum').textContent()).includes(EVIL), 'the name shown as text');
  await win.locator('#hv-hi').selectOption('2');
  assert.deepEqual(await win.locator('.hv-chain').allTextContents(), ['3連', '2連']);
  await win.locator('#hv-rows').selectOption('20');
  await win.setViewportSize({ width: 900, height: 500 });
  await shot(win, 'console-history-view');

  await win.evaluate(CLIPBOARD);
  await win.locator('#hv-copy').click();
  await win.waitForFunction(() => window.__copied.length === 1, null, WAIT);
  assert.equal(await win.locator('#hv-msg').textContent(), 'コピーしました（ヤフオクは「HTMLタグ入力」に貼り付け）');
  const html = (await win.evaluate(() => window.__copied))[0];
  assert.ok(html.includes('&lt;b&gt;北斗&lt;/b&gt;&lt;script&gt;x()&lt;/script&gt;&amp;&quot;&#39;'), 'the name escaped');
  assert.ok(!/<script|<b>北斗|style|class=/i.test(html), 'no markup from values, no style sheets');
  const tags = new Set([...html.matchAll(/<\/?([a-z]+)/g)].map((m) => m[1]));
  assert.deepEqual([...tags].sort(), ['b', 'font', 'table', 'td', 'th', 'tr']);
  assert.equal((html.match(/rowspan="3"/g) || []).length, 1);
  // The open view follows the machine: a new name arrives on the stream.
  const s = await settings();
  await core.post('/api/settings?m=1', { ...s, name: '年越しの北斗' });
  await win.waitForFunction(() => document.querySelector('.hv-sum').textContent.includes('年越しの北斗'), null, WAIT);
  await win.close();
});
