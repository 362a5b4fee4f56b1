// The console's data dialogs in Chromium against the real core: a tally saved under the default
// title of the page's clock, loaded back, retitled and deleted; the three CSV downloads named
// after the data name and that minute, starting with the byte-order mark; printing; a machine
// preset saved, exported and imported into a fresh data folder, then applied; the extra layout
// made once per browser. Screenshots of each dialog go to build/browser-artifacts/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';

// Rows of the player's own saves (the automatic snapshots are listed apart).
const OWN = '.tally-row:not(.tally-auto) ';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const AT_0905 = Date.parse('2025-03-02T09:05:00+09:00');
const EXTRA = '全画面_OBSなし';
// A fresh machine has the model fields the preset was saved with: only the names change.
const APPLY_LINES = ['集計データ名：（なし） → 北斗 & 転生', '機種名：（なし） → 北斗 & 転生', 'メーカー名：（なし） → サミー'];

let core;
let browser;
let context;
let page;

// The page's clock stands at 09:05 on 2 March 2025 in Tokyo; printing is recorded.
const setUp = async (p) => {
  await p.evaluate(async (at) => {
    (await import('/lib/page-clock.js')).setClock(() => at);
    window.__printed = 0;
    window.print = () => { window.__printed++; };
  }, AT_0905);
};

const openConsole = async (c, p) => {
  await p.goto(c.url('/'));
  await p.waitForFunction(() => document.body.dataset.link === 'up' && document.body.dataset.extraLayout, null, WAIT);
  await setUp(p);
};

before(async () => {
  if (skip) return;
  core = await startCore({
    files: { 'autosave/machine1.json': JSON.stringify({ settings: { name: 'test' } }) },
  });
  browser = await launch();
  context = await newContext(browser, { acceptDownloads: true });
  page = await newPage(context);
  await openConsole(core, page);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
});

const dialog = (p = page) => p.locator('.ui-back:not([hidden]) .ui-dlg');
const title = (p = page) => dialog(p).locator('.ui-title');
const toast = (text, p = page) => p.locator('.ui-toast', { hasText: text });
const clearNotices = (p = page) => p.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
const menu = async (label, item, p = page) => {
  await p.locator('.menu-title', { hasText: label }).click();
  await p.locator('.menu-list:not([hidden]) .menu-item', { hasText: item }).click();
};
const waitTitle = (text, p = page) => p.waitForFunction((t) => {
  const e = document.querySelector('.ui-back:not([hidden]) .ui-title');
  return e !== null && e.textContent === t;
}, text, WAIT);
// A refusal the test asked for is logged by the browser as a failed resource: not a page error.
const forgive = (p, path) => {
  p.errors = p.errors.filter((e) => !(e.startsWith('Failed to load resource') && e.includes(path)));
};
const layouts = async (c) => (await c.get('/api/layouts')).json();

test('a tally is saved under the data name and the minute, loaded back, retitled and deleted', { skip }, async () => {
  await page.waitForFunction(() => document.getElementById('data-name').value === 'test', null, WAIT);
  await menu('ファイル', '集計データを保存…');
  await waitTitle('集計データを保存');
  assert.equal(await dialog().locator('input').inputValue(), 'test_20250302_0905');
  await shot(page, 'console-data-save');
  await dialog().locator('button', { hasText: 'OK' }).click();
  await toast('保存しました：test_20250302_0905').waitFor(WAIT);

  // Another name, then the saved tally brings "test" back.
  const s = (await (await core.get('/api/state?m=1')).json());
  const settings = s.settings || s;
  const res = await core.post('/api/settings?m=1', { ...settings, name: 'other' });
  assert.equal(res.status, 200);
  await page.waitForFunction(() => document.getElementById('data-name').value === 'other', null, WAIT);
  await clearNotices();
  await menu('ファイル', '集計データを読込…');
  await waitTitle('集計データを読込（1台目へ）');
  const row = dialog().locator('tr.tally-row');
  assert.equal(await row.count(), 1);
  assert.equal(await row.locator('.tally-name').textContent(), 'test_20250302_0905');
  assert.match(await row.locator('.tally-time').textContent(), /^\d{4}[-/]\d{2}[-/]\d{2} \d{2}:\d{2}/);
  await shot(page, 'console-data-load');
  await row.locator('button[data-act="load"]').click();
  await dialog().locator('.tally-ask').waitFor(WAIT);
  await dialog().locator('button', { hasText: '読み込む' }).click();
  await toast('読み込みました：test_20250302_0905').waitFor(WAIT);
  assert.equal(await dialog().count(), 0, 'the list closes after loading');
  await page.waitForFunction(() => document.getElementById('data-name').value === 'test', null, WAIT);

  // Retitled: the list comes back with the new title.
  await menu('ファイル', '集計データを読込…');
  await waitTitle('集計データを読込（1台目へ）');
  await dialog().locator(OWN + 'button[data-act="rename"]').click();
  await waitTitle('タイトルを編集');
  await dialog().locator('input').fill('初日 &amp; 2回目');
  await dialog().locator('input').press('Enter');
  await toast('タイトルを変更しました：初日 &amp; 2回目').waitFor(WAIT);
  await waitTitle('集計データを読込（1台目へ）');
  assert.deepEqual(await dialog().locator(OWN + '.tally-name').allTextContents(), ['初日 &amp; 2回目'], 'the new title is listed');

  // Deleted after the question; the list says it is empty.
  await dialog().locator(OWN + 'button[data-act="delete"]').click();
  await waitTitle('削除');
  assert.equal(await dialog().locator('.ui-msg').textContent(), '初日 &amp; 2回目 を削除しますか？');
  await dialog().locator('button', { hasText: '削除' }).click();
  await waitTitle('集計データを読込（1台目へ）');
  // The load kept an automatic snapshot of what it replaced: the player's own list is empty.
  await dialog().locator('.tally-empty', { hasText: '保存したデータはまだありません' }).waitFor(WAIT);
  await shot(page, 'console-data-load-empty');
  await page.keyboard.press('Escape');
  assert.deepEqual((await (await core.get('/api/files')).json()).filter((f) => !f.auto), []);
});

test('loading a tally that is gone is an error notice and the list stays usable', { skip }, async () => {
  await core.post('/api/save?m=1&name=' + encodeURIComponent('消える'), {});
  await menu('ファイル', '集計データを読込…');
  await waitTitle('集計データを読込（1台目へ）');
  rmSync(join(core.dir, 'saves', '消える.json'));
  await dialog().locator(OWN + 'button[data-act="load"]').click();
  await dialog().locator('.tally-ask').waitFor(WAIT);
  await dialog().locator('button', { hasText: '読み込む' }).click();
  await page.locator('.ui-toast.err').waitFor(WAIT);
  forgive(page, '/api/load?');
  await waitTitle('集計データを読込（1台目へ）');
  await dialog().locator('.tally-empty').waitFor(WAIT);
  await page.keyboard.press('Escape');
  await clearNotices();
});

test('the CSVs download under the data name and the minute, each starting with the byte-order mark', { skip }, async () => {
  const cases = [
    ['履歴をCSV出力', 'test_20250302_0905_履歴.csv'],
    ['ゲームデータをCSV出力', 'test_20250302_0905_ゲーム.csv'],
    ['入賞分析をCSV出力', 'test_20250302_0905_入賞分析.csv'],
  ];
  const unloads = await page.evaluate(() => {
    window.__unloads = 0;
    addEventListener('beforeunload', () => { window.__unloads++; });
    return 0;
  });
  for (const [item, name] of cases) {
    const got = page.waitForEvent('download', WAIT);
    await menu('ファイル', item);
    const d = await got;
    assert.equal(d.suggestedFilename(), name);
    const bytes = readFileSync(await d.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], name);
    assert.ok(bytes.length > 3, name + ' has rows');
  }
  assert.equal(await page.evaluate(() => window.__unloads), unloads, 'no unload handler ran');

  // A refused export is a notice with the core's message; the console stays.
  await page.route('**/api/export?*', (r) => r.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"書き出せません"}' }));
  await menu('ファイル', '履歴をCSV出力');
  await page.locator('.ui-toast.err', { hasText: '書き出せません' }).waitFor(WAIT);
  forgive(page, '/api/export?');
  await page.unroute('**/api/export?*');
  assert.equal(await page.locator('#menubar').count(), 1);
  await clearNotices();
});

test('printing calls the browser\'s print, and the print styles show the display area alone', { skip }, async () => {
  await menu('ファイル', '印刷…');
  await page.waitForFunction(() => window.__printed === 1, null, WAIT);
  await page.emulateMedia({ media: 'print' });
  const shown = await page.evaluate(() => ['menubar', 'toolbar', 'statusbar', 'display']
    .map((id) => getComputedStyle(document.getElementById(id)).display !== 'none'));
  await page.emulateMedia({ media: 'screen' });
  assert.deepEqual(shown, [false, false, false, true]);
});

test('a preset saved here is exported, imported into a fresh data folder and applied there', { skip }, async () => {
  await page.click('#preset-btn');
  await waitTitle('機種設定（1台目）');
  await dialog().locator('.preset-form').waitFor(WAIT);
  const before = await (await core.get('/api/machines')).json();
  // The name is required and the dialog stays.
  await dialog().locator('.preset-in-name').fill('');
  await dialog().locator('.preset-form button', { hasText: '保存' }).click();
  await toast('機種名を入れてください').waitFor(WAIT);
  await waitTitle('機種設定（1台目）');
  await dialog().locator('.preset-in-maker').fill('サミー');
  await dialog().locator('.preset-in-name').fill('北斗 & 転生');
  await dialog().locator('.preset-in-memo').fill('設定6狙い');
  await dialog().locator('.preset-form button', { hasText: '保存' }).click();
  await toast('「サミー\u3000北斗 & 転生」を保存しました').waitFor(WAIT);
  await page.waitForFunction((n) => document.querySelectorAll('.preset-list tbody tr').length === n, before.length + 1, WAIT);
  assert.deepEqual(await dialog().locator('.preset-filter option').allTextContents(), ['すべてのメーカー（2）', 'サミー（2）']);
  assert.equal(await dialog().locator('.preset-now').textContent(), 'サミー\u3000北斗 & 転生');
  const mine = dialog().locator('.preset-list tbody tr', { hasText: '北斗 & 転生' });
  assert.equal(await mine.locator('.preset-maker').textContent(), 'サミー');
  assert.equal(await mine.locator('.preset-memo').textContent(), '設定6狙い');
  await page.waitForFunction(() => document.getElementById('preset-btn').textContent === '機種：サミー 北斗 & 転生 ▾', null, WAIT);
  await shot(page, 'console-data-presets');

  const got = page.waitForEvent('download', WAIT);
  await mine.locator('button', { hasText: '書き出す' }).click();
  const d = await got;
  assert.match(d.suggestedFilename(), /\.json$/);
  const file = await d.path();
  const doc = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(doc.name, '北斗 & 転生');
  assert.equal(doc.maker, 'サミー');
  await page.keyboard.press('Escape');

  // A fresh data folder, its own console.
  const fresh = await startCore();
  try {
    const p = await newPage(context);
    await openConsole(fresh, p);
    await p.click('#preset-btn');
    await waitTitle('機種設定（1台目）', p);
    await dialog(p).locator('.preset-file').setInputFiles({ name: d.suggestedFilename(), mimeType: 'application/json', buffer: readFileSync(file) });
    await toast('「サミー\u3000北斗 & 転生」を読み込みました', p).waitFor(WAIT);
    const row = dialog(p).locator('.preset-list tbody tr', { hasText: '北斗 & 転生' });
    await row.waitFor(WAIT);
    assert.equal(await row.locator('.preset-memo').textContent(), '設定6狙い');
    // A broken file is the core's message, and the dialog keeps its list.
    await dialog(p).locator('.preset-file').setInputFiles({ name: 'x.json', mimeType: 'application/json', buffer: Buffer.from('{"app":') });
    await p.locator('.ui-toast.err', { hasText: '機種設定ファイルを読めません' }).waitFor(WAIT);
    forgive(p, '/api/machine/import');

    await dialog(p).locator('.preset-list tbody tr', { hasText: '北斗 & 転生' }).locator('button', { hasText: '呼び出す' }).click();
    await waitTitle('機種を呼び出す', p);
    assert.equal(await dialog(p).locator('.preset-ask-lead').textContent(), '1台目に「北斗 & 転生」を呼び出します。次の項目が変わります。');
    assert.deepEqual(await dialog(p).locator('.preset-changes li').allTextContents(), APPLY_LINES);
    assert.match(await dialog(p).locator('.preset-ask').textContent(), /（集計データはそのままです）/);
    await shot(p, 'console-data-preset-apply');
    await dialog(p).locator('button', { hasText: '呼び出す' }).click();
    await toast('「北斗 & 転生」を呼び出しました', p).waitFor(WAIT);
    await p.waitForFunction(() => document.getElementById('preset-btn').textContent === '機種：サミー 北斗 & 転生 ▾', null, WAIT);
    assert.deepEqual(p.errors, [], 'no page errors in the fresh console');
    await p.close();
  } finally {
    await fresh.stop();
  }
});

test('the extra layout is made once per browser, and not again after the player deletes it', { skip }, async () => {
  assert.ok((await layouts(core)).includes(EXTRA), 'made at the first start');
  assert.equal(await page.evaluate(() => localStorage.getItem('rxq7.fsl')), '1');
  const doc = await (await core.get('/api/layout?name=' + encodeURIComponent(EXTRA))).json();
  assert.equal(doc.name, EXTRA);
  assert.equal(doc.bg, '#05060b');
  const dir = join(core.dir, 'layouts');
  for (const f of readdirSync(dir)) if (f.startsWith(EXTRA)) rmSync(join(dir, f));
  assert.ok(!(await layouts(core)).includes(EXTRA));
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.extraLayout === 'done', null, WAIT);
  assert.ok(!(await layouts(core)).includes(EXTRA), 'not made again');
  assert.ok(existsSync(dir));
});
