// The operator console at "/" in Chromium against the real core, with the demo simulator counting
// on machine 1: counting from the toolbar and from "s" (and "s" left alone where it is typed),
// the new count with its carried choices, the menus and their keyboard letters, machine
// switching, the layout fitted into the display area and its fallbacks, overlay addresses copied
// through a clipboard stand-in and through the copy command, markup in a machine name shown as
// text, the update notice from a harness document, and the console's looks at two window sizes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';
import { startDemoCore } from './demo-core.mjs';
import { DESK, GLASS } from './fixtures/console-layouts.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const EVIL = '<img src=x onerror="window.__pwned=1">北斗<script>window.__pwned=2</script>';

// A clipboard that records what it was given, or refuses when the page sets __clipRefuse; what
// the copy command copies is recorded too.
const CLIPBOARD = `(() => {
  window.__copied = [];
  const writeText = (t) => {
    if (window.__clipRefuse) return Promise.reject(new DOMException('denied', 'NotAllowedError'));
    window.__copied.push('clip:' + t);
    return Promise.resolve();
  };
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  document.addEventListener('copy', () => window.__copied.push('cmd:' + String(document.getSelection())));
})();`;

let core;
let browser;
let context;
let page;
const cmds = [];

before(async () => {
  if (skip) return;
  core = await startDemoCore();
  await core.saveLayout('desk', DESK);
  await core.saveLayout('glass', GLASS);
  await core.post('/api/config', { consoleLayout: 'desk' });
  browser = await launch();
  context = await newContext(browser);
  await context.addInitScript({ content: CLIPBOARD });
  page = await newPage(context);
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/api/cmd') cmds.push(JSON.parse(r.postData() || '{}'));
  });
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'desk'
    && document.body.dataset.link === 'up', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
});

const running = () => page.evaluate(async () => (await import('/ui/live-store.js')).DC.M(1).stats.running);
const waitCount = (word) => page.waitForFunction((w) => document.getElementById('count-word').textContent === w
  && document.getElementById('sb-msg').textContent === (w === '集計停止' ? 'カウント中です' : 'カウント停止しました'), word, WAIT);
const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const toast = (text) => page.locator('.ui-toast', { hasText: text });
// Screenshots show the console as a user sees it, not the notices of the steps before.
const clearNotices = () => page.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
const menu = async (title, item) => {
  await page.locator('.menu-title', { hasText: title }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: item }).click();
};

test('the console shows the live machine in the layout, the toolbar and the status bar', { skip }, async () => {
  assert.equal(await page.title(), 'KORVAN LIVE COUNTER');
  assert.equal(await page.textContent('#conn-chip'), 'デモ');
  assert.equal(await page.getAttribute('#conn-chip', 'class'), 'chip demo');
  assert.equal(await page.textContent('#sb-port'), 'DEMO');
  await waitCount('集計停止');
  // The numbers move with the demo.
  const games = await page.textContent('.widget[data-id="games"] .tl-text');
  await page.waitForFunction((g) => document.querySelector('.widget[data-id="games"] .tl-text').textContent !== g, games, WAIT);
  await page.waitForFunction(() => /^\d\d:\d\d:\d\d$/.test(document.getElementById('sb-clock').textContent));
  assert.equal(await page.isHidden('#tb-machine'), true, 'one machine: no selector');
});

test('counting starts and stops from the toolbar and from "s"; not while typing, not with Ctrl', { skip }, async () => {
  const was = await running();
  const first = was ? '集計開始' : '集計停止';
  const second = was ? '集計停止' : '集計開始';
  cmds.length = 0;
  await page.click('#count-btn');
  await waitCount(first);
  await page.locator('#display').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('s');
  await waitCount(second);
  assert.deepEqual(cmds.map((c) => c.cmd), ['toggle', 'toggle']);

  // Typed into the data name field, held with Ctrl or repeated: the letter is no command.
  cmds.length = 0;
  await page.click('#data-name');
  await page.keyboard.press('s');
  assert.match(await page.inputValue('#data-name'), /s$/);
  await page.keyboard.press('Escape');
  await page.locator('#display').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+s');
  await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', repeat: true, bubbles: true })));
  await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', isComposing: true, bubbles: true })));
  await page.keyboard.press('s');
  await waitCount(first);
  assert.deepEqual(cmds.map((c) => c.cmd), ['toggle'], 'only the last press toggled');
  await page.fill('#data-name', '');
});

test('the data name field renames the count, and the title follows', { skip }, async () => {
  await page.fill('#data-name', '大晦日の北斗');
  await page.press('#data-name', 'Enter');
  await page.waitForFunction(() => document.title === '大晦日の北斗 - KORVAN LIVE COUNTER', null, WAIT);
  const settings = await (await core.get('/api/settings?m=1')).json();
  assert.equal(settings.name, '大晦日の北斗');
});

test('a new count clears with the carried choices, which the next dialog remembers', { skip }, async () => {
  await menu('ファイル', '新規集計（データクリア）');
  const d = dialog();
  await d.locator('.ui-title', { hasText: '新規集計' }).waitFor();
  const boxes = (n) => d.locator(`input[name="${n}"]`);
  assert.deepEqual([await boxes('keepTenjo').isChecked(), await boxes('keepCycle').isChecked(), await boxes('clearRec').isChecked()],
    [false, true, false], 'first time: the defaults');
  assert.match(await d.textContent(), /連チャン中の差枚 過去最大（機種未設定）もクリアする/);
  await clearNotices();
  await shot(page, 'console-new-count');
  await boxes('keepTenjo').check();
  await boxes('keepCycle').uncheck();
  cmds.length = 0;
  await d.locator('button.danger', { hasText: '新規集計（クリア）' }).click();
  await toast('集計データをクリアしました（天井は引き継ぎ）').waitFor();
  assert.deepEqual(cmds, [{ m: 1, cmd: 'reset', keepCycle: false, keepTenjo: true, clearRec: false }]);
  assert.equal(await page.evaluate(() => localStorage.getItem('kvr.newKeep')), '{"cyc":false,"tnj":true}');

  await menu('ファイル', '新規集計（データクリア）');
  await d.locator('.ui-title', { hasText: '新規集計' }).waitFor();
  assert.deepEqual([await boxes('keepTenjo').isChecked(), await boxes('keepCycle').isChecked()], [true, false]);
  await boxes('clearRec').check();
  await d.locator('button.danger').click();
  await toast('集計データをクリアしました（天井は引き継ぎ）（連チャン中の差枚 過去最大もクリア）').waitFor();
  assert.equal(cmds[1].clearRec, true);
});

test('menus open by press and by Alt + letter, switch on hover, close outside; later dialogs say so', { skip }, async () => {
  await page.locator('.menu-title', { hasText: '表示' }).dispatchEvent('mousedown', { button: 0 });
  await page.locator('.menu.open .menu-title', { hasText: '表示' }).waitFor();
  await page.hover('.menu-title:has-text("通信")');
  await page.locator('.menu.open .menu-title', { hasText: '通信' }).waitFor();
  assert.equal(await page.locator('.menu.open').count(), 1);
  await page.mouse.click(640, 400);
  await page.waitForFunction(() => !document.querySelector('.menu.open'));

  await page.keyboard.press('Alt+h');
  await page.locator('.menu.open .menu-title', { hasText: 'ヘルプ' }).waitFor();
  await page.keyboard.press('Enter');
  await dialog().locator('.ui-title', { hasText: '使い方' }).waitFor();
  assert.equal(await dialog().locator('.help-list li').count(), 5);
  await clearNotices();
  await shot(page, 'console-help');
  await page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'hidden' });

  await menu('ヘルプ', 'バージョン情報');
  const info = await (await core.get('/api/info')).json();
  const about = await dialog().textContent();
  assert.match(about, new RegExp('Ver ' + info.version.replace(/\./g, '\\.')));
  assert.ok(about.includes('データフォルダ：' + info.dataDir));
  assert.ok(about.includes('7セグフォント: DSEG (SIL Open Font License 1.1)'));
  await page.keyboard.press('Escape');

  await menu('ファイル', '集計データを保存…');
  await page.waitForFunction(() => {
    const t = document.querySelector('.ui-back:not([hidden]) .ui-title');
    return t !== null && t.textContent === '集計データを保存';
  }, null, WAIT);
  await page.keyboard.press('Escape');
});

test('overlay addresses are copied through the clipboard, and through the copy command when it refuses', { skip }, async () => {
  // Two machines configured, so the dialog offers the second.
  assert.equal((await core.post('/api/config', { machineCount: 2 })).status, 200);
  await page.waitForFunction(() => !document.getElementById('tb-machine').hidden, null, WAIT);
  await page.click('#obs-btn');
  const d = dialog();
  await d.locator('.obs-whole .obs-url').waitFor();
  const origin = core.url('');
  assert.equal(await d.locator('select[name="layout"]').inputValue(), 'desk', 'starts at the layout shown');
  assert.equal(await d.locator('.obs-whole .obs-url').textContent(), origin + '/view?layout=desk');
  assert.equal(await d.locator('.obs-whole .obs-size').textContent(), '1920 × 1080');
  assert.equal(await d.locator('.obs-table tr').count(), DESK.widgets.length + 1);
  // The dialog keeps within the 720 px window and scrolls inside.
  const box = await d.boundingBox();
  assert.ok(box.y >= 0 && box.y + box.height <= 720, JSON.stringify(box));
  assert.equal(await d.locator('.ui-body').evaluate((b) => getComputedStyle(b).overflowY), 'auto');
  await d.locator('.obs-whole .obs-copy').click();
  await toast('コピーしました').first().waitFor();

  await d.locator('select[name="m"]').selectOption('2');
  await page.waitForFunction(() => document.querySelector('.obs-whole .obs-url').textContent.endsWith('&m=2'));
  await page.evaluate(() => { window.__clipRefuse = true; });
  const row = d.locator('.obs-table tr').filter({ has: page.locator('.obs-url', { hasText: '&id=graph&' }) });
  const url = await row.locator('.obs-url').textContent();
  assert.equal(url, origin + '/widget?layout=desk&id=graph&m=2');
  await row.locator('.obs-copy').click();
  await page.waitForFunction(() => window.__copied.length >= 2);
  assert.deepEqual(await page.evaluate(() => window.__copied), ['clip:' + origin + '/view?layout=desk', 'cmd:' + url]);
  await clearNotices();
  await shot(page, 'console-obs-urls');
  await page.keyboard.press('Escape');
  await page.evaluate(() => { window.__clipRefuse = false; });
  assert.equal((await core.post('/api/config', { machineCount: 1 })).status, 200);
  await page.waitForFunction(() => document.getElementById('tb-machine').hidden, null, WAIT);
});

test('a machine name with markup shows as text', { skip }, async () => {
  const res = await core.post('/api/settings?m=1', { makerName: '<b>メーカー</b>', machineName: EVIL });
  assert.equal(res.status, 200);
  await page.waitForFunction((t) => document.getElementById('preset-btn').textContent === t, '機種：<b>メーカー</b> ' + EVIL + ' ▾', WAIT);
  assert.equal(await page.getAttribute('#preset-btn', 'title'), '機種：<b>メーカー</b> ' + EVIL + ' ▾', 'whole in the tooltip');
  await page.waitForFunction((t) => document.querySelector('.widget[data-id="name"]').textContent.includes(t), EVIL, WAIT);
  assert.equal(await page.locator('#toolbar img, #toolbar b, #toolbar script, .widget img[src="x"]').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await menu('ファイル', '新規集計（データクリア）');
  assert.match(await dialog().textContent(), /過去最大（<b>メーカー<\/b> <img src=x/);
  await page.keyboard.press('Escape');
});

test('the toolbar stays one row at 1280 px, cutting long texts with the whole text in the tooltip', { skip }, async () => {
  const long = 'とても長い機種名の新しいパチスロ機・特別仕様ver.2 ロングタイトル';
  await core.post('/api/settings?m=1', { makerName: 'メーカー', machineName: long });
  await page.waitForFunction((t) => document.getElementById('preset-btn').title.includes(t), long, WAIT);
  const rows = await page.evaluate(() => {
    const bar = document.getElementById('toolbar').getBoundingClientRect();
    const inRow = [...document.getElementById('toolbar').children].filter((e) => !e.hidden && e.offsetWidth > 0)
      .every((e) => { const r = e.getBoundingClientRect(); return r.top >= bar.top && r.bottom <= bar.bottom; });
    const preset = document.getElementById('preset-btn');
    return { height: bar.height, inRow, cut: preset.scrollWidth > preset.clientWidth, ellipsis: getComputedStyle(preset).textOverflow };
  });
  assert.deepEqual(rows, { height: 38, inRow: true, cut: true, ellipsis: 'ellipsis' });
  await clearNotices();
  await shot(page, 'console-1280x720');
});

test('at 1920 × 1080 the layout fills the taller area at one factor, centred', { skip }, async () => {
  await page.setViewportSize({ width: 1920, height: 1080 });
  await page.waitForFunction(() => {
    const area = document.getElementById('display').getBoundingClientRect();
    const st = document.querySelector('#display > .stage').getBoundingClientRect();
    return Math.abs(st.height - area.height) < 1 && Math.abs((area.width - st.width) / 2 - (st.left - area.left)) < 1.5;
  }, null, WAIT);
  await clearNotices();
  await shot(page, 'console-1920x1080');
  await page.setViewportSize({ width: 1280, height: 720 });
});

test('F11 toggles full screen', { skip }, async () => {
  await page.locator('#display').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null, WAIT);
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement === null, null, WAIT);
});

test('printing shows the display area alone', { skip }, async () => {
  await page.emulateMedia({ media: 'print' });
  const shown = await page.evaluate(() => ['menubar', 'toolbar', 'statusbar', 'display']
    .map((id) => getComputedStyle(document.getElementById(id)).display !== 'none'));
  await page.emulateMedia({ media: 'screen' });
  assert.deepEqual(shown, [false, false, false, true]);
});

test('machines switch from the selector, stay chosen across a reload, and fall back when removed', { skip }, async () => {
  await core.post('/api/config', { machineCount: 2 });
  await page.locator('#tb-machine').waitFor();
  assert.deepEqual(await page.locator('#machine-select option').allTextContents(), ['1台目', '2台目']);
  await page.selectOption('#machine-select', '2');
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === '未接続'
    && document.getElementById('sb-port').textContent === 'ポート未設定', null, WAIT);
  assert.equal(await page.textContent('#count-word'), '集計開始');
  assert.equal(await page.evaluate(() => localStorage.getItem('rxq7.m')), '2');
  assert.equal(await page.textContent('.widget[data-id="name"]'), '機種未設定', 'the layout shows machine 2');

  await page.reload();
  await page.waitForFunction(() => document.body.dataset.link === 'up' && document.getElementById('machine-select').value === '2', null, WAIT);
  // Loaded again without a click: the alarm sounds wait for one, and the console says so.
  assert.equal(await page.isVisible('#sb-hint'), true);
  await page.locator('#display').click({ position: { x: 5, y: 5 } });
  await page.locator('#sb-hint').waitFor({ state: 'hidden' });

  await core.post('/api/config', { machineCount: 1 });
  await page.locator('#tb-machine').waitFor({ state: 'hidden' });
  await page.waitForFunction(() => document.getElementById('conn-chip').textContent === 'デモ', null, WAIT);
  assert.equal(await page.evaluate(() => localStorage.getItem('rxq7.m')), '1');
});

test('a layout that cannot be read falls back; with none at all the area says so calmly', { skip }, async () => {
  // Whatever the core installed under the fallback's name goes first.
  await fetch(core.url('/api/layout?name=' + encodeURIComponent('dodara風')), { method: 'DELETE' });
  await core.post('/api/config', { consoleLayout: 'どこにもない' });
  await toast('レイアウト「どこにもない」を読み込めません').waitFor();
  // The area is filled once more for the deletion above (the fallback's version changed), so the
  // wait is on the end state: no layout shown, not on a count of fillings.
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === ''
    && !document.getElementById('display-msg').hidden, null, WAIT);
  assert.equal(await page.isVisible('#display-msg'), true);
  assert.match(await page.textContent('#display-msg'), /表示できるレイアウトがありません/);
  assert.equal(await page.isHidden('#display > .stage'), true);
  assert.equal(await page.textContent('#conn-chip'), 'デモ', 'the toolbar stays live');
  await shot(page, 'console-no-layout');

  // The fallback layout appears once it is saved; a transparent one lies on a checkerboard.
  await core.saveLayout('dodara風', { ...GLASS, name: 'dodara風' });
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'dodara風', null, WAIT);
  assert.equal(await page.isHidden('#display-msg'), true);
  assert.match(await page.getAttribute('#display > .stage', 'class'), /checker/);
  await core.post('/api/config', { consoleLayout: 'desk' });
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'desk', null, WAIT);
});

test('the update notice reads the harness document and can be set aside for its version', { skip }, async () => {
  const p = await newPage(context);
  await p.route(core.url('/'), async (route) => {
    const res = await route.fetch();
    const body = (await res.text()).replace("updateUrl: ''", "updateUrl: '/__kvr-test/latest.json'");
    await route.fulfill({ response: res, body });
  });
  await p.route(core.url('/__kvr-test/latest.json'), (route) => route.fulfill({
    status: 200, contentType: 'application/json', body: JSON.stringify({ version: '99.0.0', notes: ['<b>新しい部品</b>'] }),
  }));
  await p.goto(core.url('/'));
  const d = p.locator('.ui-back:not([hidden]) .ui-dlg');
  await d.locator('.ui-title', { hasText: 'アップデートのお知らせ' }).waitFor(WAIT);
  const text = await d.textContent();
  assert.ok(text.includes('Ver 99.0.0 があります'));
  assert.ok(text.includes('<b>新しい部品</b>'), 'notes are text');
  assert.equal(await d.locator('button', { hasText: 'ダウンロードページを開く' }).count(), 0, 'no download address: no button');
  await d.locator('button', { hasText: 'この版では表示しない' }).click();
  assert.equal(await p.evaluate(() => localStorage.getItem('rxq7.updSkip')), '99.0.0');
  assert.deepEqual(p.errors, []);
  await p.close();
});
