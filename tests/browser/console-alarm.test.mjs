// The console with a board: machine 1 is connected to the board emulator (build/bin/rxq7-emu on a
// pseudo-terminal) and a scripted session of counter lines raises a BIG. The alarm arrives as a
// notice with the machine in front (two machines are configured) and the phase chip follows;
// quitting from the menu ends the core and leaves a closing note.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot, until } from './browser.mjs';
import { noEmu, startBoard } from './board-emu.mjs';
import { GLASS } from './fixtures/console-layouts.mjs';

const skip = notBuilt || noBrowser || noEmu;
const WAIT = { timeout: 20000 };

let dir;
let emu;
let core;
let browser;
let page;

// One control line to the emulator ("send TEXT" writes TEXT and CR LF to the computer).
const control = (line) => emu.stdin.write(line + '\n');

before(async () => {
  if (skip) return;
  const board = await startBoard('kvr-console-emu-');
  ({ dir, emu } = board);
  const { link } = board;
  core = await startCore({
    files: {
      'config.json': JSON.stringify({ machineCount: 2, consoleLayout: 'glass', conns: [{ port: link, auto: true }] }),
      'autosave/machine1.json': JSON.stringify({ state: { running: true } }),
    },
  });
  const res = await core.post('/api/layout?name=glass', GLASS);
  assert.equal(res.status, 200);
  browser = await launch();
  page = await newPage(await newContext(browser));
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'glass', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
  if (emu) emu.kill('SIGKILL');
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('a BIG on the board is announced with the machine in front, and the phase chip shows it', { skip }, async () => {
  control('send $CNT,0,100,50,0,0,0,0,1,0,0');
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === '受信中', null, WAIT);
  assert.equal(await page.getAttribute('#conn-chip', 'class'), 'chip ok');
  // Three medals in, then the BIG signal with its count.
  control('send $CNT,1,103,50,0,0,0,0,1,0,0');
  control('send $CNT,2,106,50,0,1,0,1,1,0,0');
  const notice = page.locator('.ui-toast.big');
  await notice.waitFor(WAIT);
  assert.match(await notice.textContent(), /^1台目 /);
  await page.waitForFunction(() => /^BIG中 -?\d+枚$/.test(document.getElementById('phase-chip').textContent), null, WAIT);
  assert.equal(await page.getAttribute('#phase-chip', 'class'), 'chip phase big');
  assert.equal(await page.isVisible('#tb-machine'), true);
  await shot(page, 'console-big-alarm');
});

test('quitting from the menu ends the core and leaves a closing note', { skip }, async () => {
  await page.locator('.menu-title', { hasText: 'ファイル' }).click();
  await page.locator('.menu-item', { hasText: 'ソフトを終了' }).click();
  const d = page.locator('.ui-back:not([hidden]) .ui-dlg');
  assert.match(await d.textContent(), /ソフト本体を終了します。（集計データは自動保存されています）/);
  await d.locator('button', { hasText: '終了する' }).click();
  await page.waitForFunction(() => document.body.textContent === '終了しました。このタブを閉じてください。', null, WAIT);
  await until(async () => {
    try {
      await fetch(core.url('/api/info'));
      return false;
    } catch {
      return true;
    }
  }, 'the core to end');
});
