// The console's ranking dialog in Chromium against the real core, the board emulator
// (build/bin/rxq7-emu on a pseudo-terminal, whose key signs the login) and kvr-rankd: the status
// and the model the machine's settings resolve to, the nickname check that sends nothing, a
// registration whose answer the dialog then shows, a model request and its listing, leaving.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, lstatSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot, until } from './browser.mjs';

const EMU = fileURLToPath(new URL('../../build/bin/rxq7-emu', import.meta.url));
const RANKD = fileURLToPath(new URL('../../build/bin/kvr-rankd', import.meta.url));
const skip = notBuilt || noBrowser || (!existsSync(EMU) && 'rxq7-emu is not built')
  || (!existsSync(RANKD) && 'kvr-rankd is not built');
const WAIT = { timeout: 20000 };

let dir;
let emu;
let rankd;
let rankdUrl;
let core;
let browser;
let page;

const control = (line) => emu.stdin.write(line + '\n');
const rankdLog = async () => (await fetch(rankdUrl + '/_rankd/log')).json();

before(async () => {
  if (skip) return;
  dir = mkdtempSync(join(tmpdir(), 'kvr-console-rank-'));
  const link = join(dir, 'rxq7');
  emu = spawn(EMU, ['--idle', '--key', join(dir, 'board.pem'), link], { stdio: ['pipe', 'ignore', 'inherit'] });
  const portFile = join(dir, 'rankd-port');
  rankd = spawn(RANKD, ['--port-file', portFile], { stdio: 'ignore' });
  await until(() => {
    try {
      return lstatSync(link).isSymbolicLink() && statSync(link).isCharacterDevice();
    } catch {
      return false;
    }
  }, 'the emulator\'s device');
  await until(() => existsSync(portFile) && Number(readFileSync(portFile, 'utf8')) > 0, 'kvr-rankd to listen');
  rankdUrl = 'http://127.0.0.1:' + Number(readFileSync(portFile, 'utf8'));
  core = await startCore({
    files: {
      'config.json': JSON.stringify({ conns: [{ port: link, auto: true }], rank: { server: rankdUrl } }),
      'autosave/machine1.json': JSON.stringify({ settings: { makerName: 'KORVAN', machineName: 'テスト機' } }),
    },
  });
  browser = await launch();
  page = await newPage(await newContext(browser));
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.body.dataset.link === 'up', null, WAIT);
  control('send $CNT,0,100,50,0,0,0,0,1,0,0');
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === '受信中', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
  if (emu) emu.kill('SIGKILL');
  if (rankd) {
    const done = new Promise((r) => rankd.once('exit', r));
    rankd.kill('SIGTERM');
    await done;
  }
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const toast = (text) => page.locator('.ui-toast', { hasText: text });
const clearNotices = () => page.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
const waitTitle = (text) => page.waitForFunction((t) => {
  const e = document.querySelector('.ui-back:not([hidden]) .ui-title');
  return e !== null && e.textContent === t;
}, text, WAIT);
// The ranking dialog with its model list in; a dialog marked stale (before a step that opens it
// again) does not count.
const rankingReady = () => page.waitForFunction(() => {
  const b = document.querySelector('.ui-back:not([hidden]) .rank-dlg');
  return b !== null && b.dataset.ready === 'models' && !b.dataset.stale;
}, null, WAIT);
const markStale = () => page.evaluate(() => {
  const b = document.querySelector('.rank-dlg');
  if (b) b.dataset.stale = '1';
});
const openRanking = async () => {
  await page.locator('.menu-title', { hasText: 'ランキング' }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: 'ランキング設定・登録…' }).click();
  await rankingReady();
};

test('a machine registers with its board\'s signature and the dialog shows the registration', { skip }, async () => {
  await openRanking();
  assert.equal(await dialog().locator('.rank-state b').textContent(), '未登録');
  assert.equal(await dialog().locator('.rank-send[data-m="1"]').textContent(), '1台目：待機');
  assert.equal(await dialog().locator('.rank-server').inputValue(), rankdUrl);
  assert.equal(await dialog().locator('.rank-model-select option').first().textContent(), '自動（テスト機）');
  assert.ok((await dialog().locator('.rank-model').textContent()).includes('参加：テスト機'));
  assert.deepEqual(await dialog().locator('.rank-model-select optgroup').evaluateAll((gs) => gs.map((g) => g.label)), ['ＡＢＣ', 'KORVAN']);
  assert.equal(await dialog().locator('.rank-pref option').count(), 48);
  await shot(page, 'console-data-ranking');

  // No nickname: the notice, the dialog stays and the server hears nothing.
  const heard = (await rankdLog()).length;
  await dialog().locator('button', { hasText: '登録・更新' }).click();
  await toast('ニックネームを入力してください').waitFor(WAIT);
  await dialog().locator('button', { hasText: '登録・更新' }).click();
  assert.equal((await rankdLog()).length, heard, 'nothing sent');
  await dialog().locator('.rank-nick').fill('たろう');
  await dialog().locator('button', { hasText: '登録・更新' }).click();
  await toast('都道府県を選んでください').waitFor(WAIT);
  assert.equal((await rankdLog()).length, heard, 'nothing sent');

  await dialog().locator('.rank-pref').selectOption('13');
  await dialog().locator('.rank-team').fill('チームK');
  await dialog().locator('.rank-link-x').fill('@taro');
  await dialog().locator('.rank-enabled').check();
  await markStale();
  await dialog().locator('button', { hasText: '登録・更新' }).click();
  await toast('登録しました：たろう（東京都）').waitFor(WAIT);
  await rankingReady();
  assert.equal(await dialog().locator('.rank-state b').textContent(), '登録済み');
  assert.equal(await dialog().locator('.rank-nick').inputValue(), 'たろう');
  assert.equal(await dialog().locator('.rank-pref').inputValue(), '13');
  assert.equal(await dialog().locator('.rank-link-x').inputValue(), '@taro');
  assert.equal(await dialog().locator('.rank-enabled').isChecked(), true);
  const st = await (await core.get('/api/rank/status')).json();
  assert.equal(st.registered, true);
  assert.equal(st.enabled, true);
  assert.equal(JSON.stringify(st).includes('token'), false);
  assert.ok(await dialog().locator('button', { hasText: '退会（データ削除）' }).isVisible());
  await clearNotices();
  await shot(page, 'console-data-ranking-registered');
  await page.evaluate(() => { const b = document.querySelector('.ui-back:not([hidden]) .ui-body'); b.scrollTop = b.scrollHeight; });
  await shot(page, 'console-data-ranking-status');
});

test('a model missing from the list is requested and shows among the player\'s requests', { skip }, async () => {
  await dialog().locator('button', { hasText: '一覧にない機種をリクエスト…' }).click();
  await waitTitle('機種のリクエスト');
  await dialog().locator('.rank-req-maker').fill('ＸＹＺ');
  await dialog().locator('.rank-req-name').fill('新台<b>');
  await shot(page, 'console-data-ranking-request');
  await dialog().locator('button', { hasText: '送る' }).click();
  await toast('リクエストを送りました').waitFor(WAIT);
  await rankingReady();
  await dialog().locator('button', { hasText: '自分のリクエスト' }).click();
  await waitTitle('自分のリクエスト');
  const row = dialog().locator('tbody tr');
  await row.waitFor(WAIT);
  assert.deepEqual((await row.locator('td').allTextContents()).slice(1), ['ＸＹＺ', '新台<b>', '受付中']);
  await shot(page, 'console-data-ranking-own');
  await dialog().locator('button', { hasText: '戻る' }).click();
  await rankingReady();
});

test('leaving the ranking deletes the registration after the question', { skip }, async () => {
  await dialog().locator('button', { hasText: '退会（データ削除）' }).click();
  await waitTitle('退会');
  assert.equal(await dialog().locator('.ui-msg').textContent(), 'ランキングの登録とサーバー上の成績をすべて削除します。');
  await dialog().locator('button', { hasText: '退会する' }).click();
  await toast('退会しました').waitFor(WAIT);
  await rankingReady();
  assert.equal(await dialog().locator('.rank-state b').textContent(), '未登録');
  assert.equal((await (await core.get('/api/rank/status')).json()).registered, false);
  // Closing saves the server setting as shown.
  await dialog().locator('button', { hasText: '閉じる' }).click();
  await dialog().waitFor({ state: 'hidden' });
});
