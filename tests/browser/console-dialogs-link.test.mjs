// The connection dialog and the receive monitor against the real core and the board emulator
// (build/bin/rxq7-emu on a pseudo-terminal): the dialog lists the emulator's terminal, keeps the
// edits of each machine's tab, stores a port for machine 1 and the demo for machine 2, and the
// monitor shows the board's lines as they come, the version answer included.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readlinkSync, rmSync } from 'node:fs';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot, until } from './browser.mjs';
import { noEmu, startBoard } from './board-emu.mjs';
import { GLASS } from './fixtures/console-layouts.mjs';

const skip = notBuilt || noBrowser || noEmu;
const WAIT = { timeout: 20000 };

let dir;
let emu;
let pts;
let core;
let browser;
let page;

const control = (line) => emu.stdin.write(line + '\n');
const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const toast = (text) => page.locator('.ui-toast', { hasText: text });
const field = (key) => dialog().locator(`[data-key="${key}"]`);
const button = (label) => dialog().locator('.ui-btns button', { hasText: label });
const menu = async (title, item) => {
  await page.locator('.menu-title', { hasText: title }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: item }).click();
};
const config = async () => (await core.get('/api/config')).json();

before(async () => {
  if (skip) return;
  const board = await startBoard('kvr-dialogs-emu-');
  ({ dir, emu } = board);
  const { link } = board;
  pts = readlinkSync(link);
  core = await startCore({ files: { 'config.json': JSON.stringify({ machineCount: 1, consoleLayout: 'glass' }) } });
  assert.equal((await core.post('/api/layout?name=glass', GLASS)).status, 200);
  browser = await launch();
  page = await newPage(await newContext(browser));
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'glass'
    && document.body.dataset.link === 'up', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
  if (emu) emu.kill('SIGKILL');
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('the connection dialog stores a port for one machine and the demo for another, each tab keeping its edits', { skip }, async () => {
  await menu('通信', '通信設定（COMポート・デモ）…');
  assert.equal(await dialog().locator('.ui-title').textContent(), '通信設定');
  assert.equal(await dialog().locator('.cc-status').textContent(), '未接続');
  // Nothing to connect: refused, the dialog stays.
  await button('保存して接続').click();
  await toast('COMポートを選んでください').waitFor(WAIT);
  assert.equal(await dialog().count(), 1);

  await page.waitForFunction((p) => [...document.querySelectorAll('[data-key="port"] option')].some((o) => o.value === p), pts, WAIT);
  await field('port').selectOption(pts);
  await field('auto').check();
  // Two machines: a tab each; machine 2 runs the demo at ten times the speed.
  await field('machineCount').selectOption('2');
  await dialog().locator('.cc-tab', { hasText: '2台目' }).waitFor(WAIT);
  await dialog().locator('.cc-tab', { hasText: '2台目' }).click();
  assert.equal(await field('port').inputValue(), '', 'the second tab has its own form');
  const auto2 = await field('auto').isChecked();
  await field('demo').check();
  await field('demoSpeed').selectOption('10');
  await dialog().locator('.cc-tab', { hasText: '1台目' }).click();
  assert.equal(await field('port').inputValue(), pts, 'the first tab kept its edits');
  assert.equal(await field('demo').isChecked(), false);
  await dialog().locator('.cc-tab', { hasText: '2台目' }).click();
  assert.equal(await field('demo').isChecked(), true);
  await shot(page, 'console-dialog-comm');
  await button('保存して接続').click();
  await toast('デモを開始しました').waitFor(WAIT);
  await dialog().waitFor({ state: 'detached' });

  const c = await config();
  assert.equal(c.machineCount, 2);
  assert.deepEqual(c.conns[0], { port: pts, auto: true, demo: false, demoSpeed: 1, ble: false });
  assert.deepEqual(c.conns[1], { port: '', auto: auto2, demo: true, demoSpeed: 10, ble: false });
  await until(async () => (await (await core.get('/api/info')).json()).conns[1].status === 'デモ', 'the demo on machine 2');
  // Machine 1 (still the selected one) connects from the menu; a board line makes it receive.
  await page.waitForFunction(() => !document.getElementById('tb-machine').hidden, null, WAIT);
  await menu('通信', '接続');
  control('send $CNT,0,100,50,0,0,0,0,1,0,0');
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === '受信中', null, WAIT);

  // The dialog opened again shows the stored records and the live status.
  await menu('通信', '通信設定（COMポート・デモ）…');
  assert.equal(await field('port').inputValue(), pts);
  await dialog().locator('.cc-status', { hasText: '受信中' }).waitFor(WAIT);
  await button('閉じる').click();
  await dialog().waitFor({ state: 'detached' });
});

test('the receive monitor shows the board\'s lines as they arrive, and the version answer after asking for it', { skip }, async () => {
  await menu('メンテナンス', '受信モニター…');
  assert.equal(await dialog().locator('.ui-title').textContent(), '受信モニター（1台目）');
  const area = dialog().locator('textarea');
  await page.waitForFunction(() => document.querySelector('.cm-text').value.includes('$CNT,0,100,50'), null, WAIT);
  control('send $CNT,1,103,50,0,0,0,0,1,0,0');
  control('send $CNT,2,106,53,0,0,0,0,1,0,0');
  await page.waitForFunction(() => document.querySelector('.cm-text').value.includes('$CNT,2,106,53'), null, WAIT);
  const lines = (await area.inputValue()).split('\n');
  assert.ok(lines.indexOf(lines.find((l) => l.includes('$CNT,1,103'))) < lines.indexOf(lines.find((l) => l.includes('$CNT,2,106'))), 'in order');
  await shot(page, 'console-dialog-monitor');
  await button('閉じる').click();
  await dialog().waitFor({ state: 'detached' });

  // Asking the board's version opens the monitor, which shows the answer.
  await menu('メンテナンス', 'RX-Q7のバージョン確認');
  await dialog().locator('.ui-title', { hasText: '受信モニター（1台目）' }).waitFor(WAIT);
  await page.waitForFunction(() => /\$VER,/.test(document.querySelector('.cm-text').value), null, WAIT);
  await button('閉じる').click();
  await dialog().waitFor({ state: 'detached' });
});

test('clearing the board asks first and sends the request; the connection dialog\'s disconnect keeps it open', { skip }, async () => {
  await menu('メンテナンス', 'RX-Q7本体のカウンタをクリア');
  assert.equal(await dialog().locator('.ui-title').textContent(), 'RX-Q7本体のクリア');
  assert.match(await dialog().textContent(), /RX-Q7本体の累積カウンタを0にします。\n（このソフトの集計データは消えません）/);
  await shot(page, 'console-dialog-device-clear');
  await button('クリア').click();
  await toast('クリア要求を送りました').waitFor(WAIT);
  await page.waitForFunction(() => document.querySelector('.cm-text') === null, null, WAIT);

  await menu('通信', '通信設定（COMポート・デモ）…');
  await button('切断').click();
  await until(async () => (await (await core.get('/api/info')).json()).conns[0].status !== '受信中', 'machine 1 to disconnect');
  await dialog().locator('.cc-status:not(:has-text("受信中"))').waitFor(WAIT);
  assert.equal(await dialog().count(), 1, 'the dialog stays');
  assert.equal((await config()).conns[0].port, pts, 'the record is kept');
  await button('閉じる').click();
  await dialog().waitFor({ state: 'detached' });
});
