// The console through an evening with four machines (three demos, one board on the emulator)
// against the real core: the first-start welcome until a first count, the all-machines overview
// updating live and selecting, the time since the board's last line with its warning, the
// receive monitor with the core's own sends, and the OBS dialog's machine choices. Every panel
// and dialog these open is checked for tidiness at 1280×720 and 1920×1080.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot, until } from './browser.mjs';
import { noEmu, startBoard } from './board-emu.mjs';
import { assertTidy } from './tidy.mjs';

const skip = notBuilt || noBrowser || noEmu;
const WAIT = { timeout: 20000 };

// The page's clock runs ahead by window.__aheadMs, so a silence can be shown without waiting it.
const CLOCK_AHEAD = `(() => {
  const realNow = Date.now.bind(Date);
  Date.now = () => realNow() + (window.__aheadMs || 0);
})();`;

let board;
let core;
let browser;
let page;

const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const title = () => dialog().locator('.ui-title');
const button = (label) => dialog().locator('.ui-btns button', { hasText: label });
const toast = (text) => page.locator('.ui-toast', { hasText: text });
const menu = async (name, item) => {
  await page.locator('.menu-title', { hasText: name }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: item }).click();
};
const closeDialog = async () => {
  await button('閉じる').click();
  await dialog().waitFor({ state: 'detached' });
};
const post = async (path, body) => assert.equal((await core.post(path, body)).status, 200, path);
const card = (m) => page.locator(`.ov-card[data-m="${m}"]`);
const cnt = (seq, inn, out) => board.control(`send $CNT,${seq},${inn},${out},0,0,0,0,1,0,0`);

before(async () => {
  if (skip) return;
  board = await startBoard('kvr-glance-emu-');
  const conns = [{ port: board.link, auto: true }, { auto: false }, { auto: false }, { auto: false }];
  core = await startCore({ files: { 'config.json': JSON.stringify({ machineCount: 4, conns }) } });
  browser = await launch();
  const context = await newContext(browser);
  await context.addInitScript({ content: CLOCK_AHEAD });
  page = await newPage(context);
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.body.dataset.link === 'up', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
  if (board) {
    board.emu.kill('SIGKILL');
    rmSync(board.dir, { recursive: true, force: true });
  }
});

test('a fresh folder is welcomed with three ways to begin, and the demo\'s first count ends the welcome for good', { skip }, async () => {
  const panel = page.locator('[data-panel="welcome"]');
  await panel.waitFor(WAIT);
  assert.deepEqual(await panel.locator('.wl-label').allTextContents(), ['デモを試す', 'ボードを接続', 'OBSに追加']);
  await assertTidy(page, '.welcome');
  await shot(page, 'console-welcome');

  await panel.locator('[data-action="comm"]').click();
  await title().filter({ hasText: '通信設定' }).waitFor(WAIT);
  await closeDialog();
  await panel.locator('[data-action="obs"]').click();
  await title().filter({ hasText: 'OBS用URL' }).waitFor(WAIT);
  await closeDialog();

  await panel.locator('[data-action="demo"]').click();
  await toast('1台目でデモを始めました').waitFor(WAIT);
  await panel.waitFor({ state: 'detached', timeout: 30000 });
  // The core notes the first count in its configuration at its next tick.
  await until(async () => (await (await core.get('/api/config')).json()).counted === true, 'the first count noted');
  const cfg = await (await core.get('/api/config')).json();
  assert.equal(cfg.counted, true);
  assert.equal(cfg.conns[0].demo, true);

  // A new count (cleared data) does not bring the welcome back, nor does a page loaded again.
  await post('/api/cmd', { m: 1, cmd: 'reset' });
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.link === 'up', null, WAIT);
  assert.equal((await (await core.get('/api/info')).json()).welcome, false);
  assert.equal(await panel.count(), 0);
});

test('the overview shows all four machines live, side by side, and a click selects one', { skip }, async () => {
  // Machine 1 goes back to the board; 2 to 4 run the demo fast; all four count.
  await post('/api/config', { m: 1, conn: { port: board.link, auto: true }, reconnect: true });
  for (const m of [2, 3, 4]) await post('/api/config', { m, conn: { demo: true, demoSpeed: 30 }, reconnect: true });
  for (const m of [1, 2, 3, 4]) await post('/api/cmd', { m, cmd: 'start' });
  await until(async () => (await (await core.get('/api/info')).json()).conns[0].status !== 'デモ', 'machine 1 off the demo');
  cnt(1, 100, 50);
  cnt(2, 103, 50);

  await page.locator('#overview-btn').click();
  await page.locator('#overview').waitFor(WAIT);
  assert.equal(await page.locator('.ov-card').count(), 4);
  assert.deepEqual(await page.locator('.ov-title').allTextContents(), ['1台目', '2台目', '3台目', '4台目']);
  await card(1).locator('.ov-conn', { hasText: '受信中' }).waitFor(WAIT);
  for (const m of [2, 3, 4]) await card(m).locator('.ov-conn', { hasText: 'デモ' }).waitFor(WAIT);
  // Live: a demo's games move on without anything being pressed.
  const games = await card(3).locator('.ov-val').first().textContent();
  await page.waitForFunction((g) => document.querySelector('.ov-card[data-m="3"] .ov-val').textContent !== g, games, { timeout: 30000 });
  await page.waitForFunction(() => document.querySelector('.ov-card[data-m="1"] .ov-fig:nth-child(1) .ov-val').textContent !== '-', null, WAIT);

  await card(3).click();
  assert.equal(await page.locator('#machine-select').inputValue(), '3');
  await page.waitForFunction(() => document.querySelector('.ov-card[data-m="3"]').classList.contains('sel')
    && !document.querySelector('.ov-card[data-m="1"]').classList.contains('sel'));
  assert.equal(await page.evaluate(() => localStorage.getItem('rxq7.m')), '3');
  await assertTidy(page, '#overview');
  await assertTidy(page, '#toolbar');
  await shot(page, 'console-overview');
  await card(1).click();
  assert.equal(await page.locator('#machine-select').inputValue(), '1');
});

test('the status bar tells how long ago the board\'s last line came, and warns past the silence limit', { skip }, async () => {
  const age = page.locator('#sb-age');
  cnt(3, 106, 53);
  await page.waitForFunction(() => /^最終受信 \d+秒前$/.test(document.getElementById('sb-age').textContent), null, WAIT);
  assert.equal(await age.evaluate((e) => e.classList.contains('warn')), false);
  // The board stays silent; the page's clock is 25 s later than the last line the core recorded.
  const last = (await (await core.get('/api/info')).json()).conns[0];
  assert.equal(last.status, '受信中');
  await page.evaluate(() => { window.__aheadMs = 25000; });
  await page.waitForFunction(() => document.getElementById('sb-age').classList.contains('warn'), null, WAIT);
  assert.match(await age.textContent(), /^最終受信 (2\d|3\d)秒前$/);
  await page.evaluate(() => { window.__aheadMs = 5 * 60000; });
  await page.waitForFunction(() => /^最終受信 5分前$/.test(document.getElementById('sb-age').textContent), null, WAIT);
  await assertTidy(page, '#statusbar');
  await page.evaluate(() => { window.__aheadMs = 0; });
  await page.waitForFunction(() => !document.getElementById('sb-age').classList.contains('warn'), null, WAIT);
});

test('the monitor shows what the core sent after its mark, pauses, filters and clears its view', { skip }, async () => {
  await menu('メンテナンス', 'RX-Q7から即時取得');
  await toast('取得要求を送りました').waitFor(WAIT);
  await menu('メンテナンス', 'RX-Q7のバージョン確認');
  await title().filter({ hasText: '受信モニター（1台目）' }).waitFor(WAIT);
  const area = dialog().locator('textarea.cm-text');
  await page.waitForFunction(() => {
    const v = document.querySelector('.cm-text').value;
    return / → S$/m.test(v) && / → V$/m.test(v) && /\$VER,/.test(v);
  }, null, WAIT);
  const lines = (await area.inputValue()).split('\n');
  assert.ok(lines.findIndex((l) => / → V$/.test(l)) < lines.findIndex((l) => /\$VER,/.test(l)), 'the question before its answer');
  // Readers that know only received lines still get only those.
  const plain = await (await core.get('/api/monitor?m=1')).json();
  assert.ok(plain.length > 0 && plain.every((l) => !l.includes(' → ')));

  await dialog().locator('.cm-filter').fill('$ver');
  await page.waitForFunction(() => document.querySelector('.cm-text').value.split('\n').every((l) => l.includes('$VER')));
  await dialog().locator('.cm-filter').fill('');

  await dialog().locator('.cm-tool', { hasText: '一時停止' }).click();
  cnt(4, 109, 53);
  await until(async () => (await (await core.get('/api/monitor?m=1')).json()).some((l) => l.includes('$CNT,4,109')), 'the line in the core');
  assert.equal((await area.inputValue()).includes('$CNT,4,109'), false, 'a paused view stays as it was');
  await dialog().locator('.cm-tool', { hasText: '再開' }).click();
  await page.waitForFunction(() => document.querySelector('.cm-text').value.includes('$CNT,4,109'), null, WAIT);
  await assertTidy(page, '.ui-dlg');
  await shot(page, 'console-monitor-tools');

  await dialog().locator('.cm-tool', { hasText: '表示をクリア' }).click();
  await page.waitForFunction(() => document.querySelector('.cm-text').value === '（受信データなし）');
  cnt(5, 112, 53);
  await page.waitForFunction(() => document.querySelector('.cm-text').value.includes('$CNT,5,112'), null, WAIT);
  assert.equal((await area.inputValue()).includes('$CNT,4,109'), false, 'what was cleared stays out of view');
  await closeDialog();
});

test('the connection dialog stores BLE without Web Bluetooth and connects every machine it changed', { skip }, async () => {
  const second = await startBoard('kvr-glance-emu2-');
  try {
    await page.evaluate(() => {
      delete Navigator.prototype.bluetooth;
      delete navigator.bluetooth;
    });
    const field = (key) => dialog().locator(`[data-key="${key}"]`);
    const tab = (m) => dialog().locator('.cc-tab', { hasText: m + '台目' });
    await menu('通信', '通信設定（COMポート・デモ）…');
    await title().filter({ hasText: '通信設定' }).waitFor(WAIT);
    // Machine 3 leaves the demo for a board reached through its published link, typed in.
    await tab(3).click();
    await field('demo').uncheck();
    await field('portPath').fill(second.link);
    await dialog().locator('button', { hasText: 'このパスを使う' }).click();
    assert.equal(await field('port').inputValue(), second.link);
    // Machine 2 goes to Bluetooth, chosen last.
    await tab(2).click();
    await field('demo').uncheck();
    await field('method').selectOption('ble');
    await assertTidy(page, '.ui-dlg');
    await shot(page, 'console-comm-typed-path');
    await button('保存して接続').click();
    await toast('BLEの設定を保存しました').waitFor(WAIT);
    await dialog().waitFor({ state: 'detached' });

    const cfg = await (await core.get('/api/config')).json();
    assert.equal(cfg.conns[1].ble, true);
    assert.equal(cfg.conns[2].port, second.link);
    assert.equal(cfg.conns[2].demo, false);
    await until(async () => {
      const conns = (await (await core.get('/api/info')).json()).conns;
      return conns[1].status === 'BLE待機' && conns[2].status === '受信中' && conns[3].status === 'デモ';
    }, 'machines 2 and 3 connected again, machine 4 left running');

    // The typed link is offered the next time.
    await menu('通信', '通信設定（COMポート・デモ）…');
    await tab(4).click();
    await dialog().locator('[data-key="port"] option', { hasText: second.link + '（入力したパス）' }).waitFor({ state: 'attached', ...WAIT });
    await closeDialog();
  } finally {
    await post('/api/config', { m: 3, conn: { demo: true, demoSpeed: 30 }, reconnect: true });
    second.emu.kill('SIGKILL');
    rmSync(second.dir, { recursive: true, force: true });
  }
});

test('the payout dialog has every class row in view at 1920×1080 and scrolls one area to the row edited at 1280×720', { skip }, async () => {
  const inView = (n) => page.evaluate((cls) => {
    const row = document.querySelector(`.cp-table tr[data-cls="${cls}"]`).getBoundingClientRect();
    const area = document.querySelector('.ui-back:not([hidden]) .ui-body').getBoundingClientRect();
    return row.top >= area.top - 1 && row.bottom <= area.bottom + 1;
  }, n);
  await page.setViewportSize({ width: 1920, height: 1080 });
  await menu('動作設定', '入賞分析・カウントダウン・マーク…');
  await dialog().locator('.cp-table tr[data-cls="16"]').waitFor(WAIT);
  for (const n of [1, 16]) assert.equal(await inView(n), true, `row ${n} at 1920×1080`);
  assert.equal(await dialog().locator('[data-key="gcdName"]').getAttribute('placeholder'), '32G');
  await assertTidy(page, '.ui-dlg', [[1920, 1080]]);
  await button('キャンセル').click();
  await dialog().waitFor({ state: 'detached' });

  await page.setViewportSize({ width: 1280, height: 720 });
  await menu('動作設定', '入賞分析・カウントダウン・マーク…');
  const last = dialog().locator('.cp-table tr[data-cls="16"] input[type="number"]').first();
  await last.focus();
  await page.waitForFunction(() => {
    const row = document.querySelector('.cp-table tr[data-cls="16"]').getBoundingClientRect();
    const area = document.querySelector('.ui-back:not([hidden]) .ui-body').getBoundingClientRect();
    return row.bottom <= area.bottom + 1 && row.top >= area.top - 1;
  }, null, WAIT);
  // One scrolling area: the table scrolls with the dialog, not inside a box of its own.
  assert.equal(await dialog().locator('.cp-wrap').evaluate((w) => w.scrollHeight <= w.clientHeight + 1), true);
  await assertTidy(page, '.ui-dlg', [[1280, 720]]);
  await button('キャンセル').click();
  await dialog().waitFor({ state: 'detached' });
});

test('the OBS dialog offers only the configured machines', { skip }, async () => {
  const choices = async () => dialog().locator('select[name="m"] option').evaluateAll((os) => os.map((o) => o.textContent));
  await menu('表示', 'OBS用URL…');
  await title().filter({ hasText: 'OBS用URL' }).waitFor(WAIT);
  assert.deepEqual(await choices(), ['レイアウトの設定どおり', '1台目', '2台目', '3台目', '4台目']);
  await closeDialog();
  await post('/api/config', { machineCount: 2 });
  await page.waitForFunction(() => document.querySelectorAll('#machine-select option').length === 2, null, WAIT);
  await menu('表示', 'OBS用URL…');
  await title().filter({ hasText: 'OBS用URL' }).waitFor(WAIT);
  assert.deepEqual(await choices(), ['レイアウトの設定どおり', '1台目', '2台目']);
  await page.locator('.obs-url').first().waitFor(WAIT);
  await assertTidy(page, '.ui-dlg');
  await closeDialog();
});
