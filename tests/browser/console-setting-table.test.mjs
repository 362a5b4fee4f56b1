// The settings dialog's setting table over a fixed day (no link counts): it shows the machine's
// estimate, takes a pasted row of denominators, refuses a denominator of 1 with its reason and
// keeps the dialog, and saves the table, after which the core's estimate follows it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };

// 4 games with 2 BIG against BIG 1/2 and 1/4: 64 % and 36 %.
const DAY = {
  settings: { name: '表の日', settingTable: { names: ['1', '2'], rows: [{ what: 'big', x: [2, 4] }] } },
  state: { running: false, games: 4, bigCount: 2, regCount: 0, history: [] },
};

let core;
let browser;
let page;
const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const table = () => dialog().locator('[data-setting-table]');
const toast = (text) => page.locator('.ui-toast', { hasText: text });

before(async () => {
  if (skip) return;
  core = await startCore({ files: { 'autosave/machine1.json': JSON.stringify(DAY) } });
  browser = await launch();
  page = await newPage(await newContext(browser));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.body.dataset.link === 'up', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
});

async function openDialog() {
  await page.locator('.menu-title', { hasText: '動作設定' }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: '集計の設定…' }).click();
  await table().waitFor(WAIT);
}

const paste = (locator, text) => locator.evaluate((e, t) => {
  const data = new DataTransfer();
  data.setData('text', t);
  e.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
}, text);

test('the dialog shows the estimate, takes a pasted row and saves the table', { skip }, async () => {
  await openDialog();
  await page.waitForFunction(() => document.querySelector('.cs-st-est').textContent.includes('★設定1  64.0%'), null, WAIT);
  assert.equal(await table().locator('.cs-st-est').textContent(), '今の推測\n★設定1  64.0%\n　設定2  36.0%\n期待設定  1.36');
  const cells = table().locator('.cs-st-line').nth(1).locator('.cs-st-cell');
  assert.deepEqual(await cells.evaluateAll((es) => es.map((e) => e.value)), ['2', '4']);
  await table().locator('.cs-st-grid').scrollIntoViewIfNeeded();
  await shot(page, 'console-setting-table');

  // A denominator of 1 is refused and the dialog stays.
  await cells.nth(0).fill('1');
  await dialog().locator('.ui-btns button', { hasText: '保存' }).click();
  await toast('設定判別表の分母は1より大きい数にしてください').waitFor(WAIT);
  assert.equal(await table().count(), 1);

  // A pasted row fills both cells; saved, the core estimates with it (BIG 1/4 against 1/2).
  await paste(cells.nth(0), '1/4\t1/2');
  assert.deepEqual(await table().locator('.cs-st-line').nth(1).locator('.cs-st-cell').evaluateAll((es) => es.map((e) => e.value)), ['4', '2']);
  await dialog().locator('.ui-btns button', { hasText: '保存' }).click();
  await toast('設定を保存しました').waitFor(WAIT);
  const s = await (await core.get('/api/settings?m=1')).json();
  assert.deepEqual(s.settingTable, { names: ['1', '2'], rows: [{ what: 'big', x: [4, 2] }] });
  const est = (await (await core.get('/api/state?m=1')).json()).stats.settingEst;
  assert.equal(est.best, 1);
  assert.ok(Math.abs(est.post[1] - 0.64) < 1e-12);
});
