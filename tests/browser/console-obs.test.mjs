// The console's OBS dialogs against the real core and the OBS stand-in (tools/obs-stand-in):
// "OBS 連携" shows the connection and the scenes from OBS, stores the password without ever
// showing it and an edited table of actions, and a row's test button runs it at once; the OBS
// address dialog offers "OBSに追加" while connected, which creates the browser source.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot, until } from './browser.mjs';
import { GLASS } from './fixtures/console-layouts.mjs';
import { startObsStandIn } from '../../tools/obs-stand-in/obs-stand-in.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };
const PASSWORD = 'console-pw-41';

let obs;
let core;
let browser;
let page;

const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const toast = (text) => page.locator('.ui-toast', { hasText: text });
const button = (label) => dialog().locator('.ui-btns button', { hasText: label });
const menu = async (title, item) => {
  await page.locator('.menu-title', { hasText: title }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: item }).click();
};
const obsConfig = async () => (await core.get('/api/obs/config')).json();

before(async () => {
  if (skip) return;
  obs = await startObsStandIn({ password: PASSWORD, scenes: ['配信', 'BIG'], items: { 配信: ['ボーナス演出'] } });
  core = await startCore({ files: { 'config.json': JSON.stringify({ machineCount: 1, consoleLayout: 'glass' }) } });
  assert.equal((await core.post('/api/layout?name=glass', GLASS)).status, 200);
  browser = await launch();
  page = await newPage(await newContext(browser));
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.getElementById('display').dataset.layout === 'glass'
    && document.body.dataset.link === 'up', null, WAIT);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (core) await core.stop();
  if (obs) await obs.close();
});

test('the OBS dialog connects with the password, lists the scenes and stores the actions', { skip }, async () => {
  await menu('表示', 'OBS 連携…');
  assert.equal(await dialog().locator('.ui-title').textContent(), 'OBS 連携');
  await dialog().locator('input[name="enabled"]').check();
  await dialog().locator('input[name="url"]').fill(obs.url);
  await dialog().locator('input[name="password"]').fill(PASSWORD);
  await dialog().locator('button', { hasText: '行を追加' }).click();
  const row = dialog().locator('.obsc-row').last();
  await row.locator('select[name="on"]').selectOption('bigStart');
  await row.locator('input[name="scene"]').fill('BIG');
  await dialog().locator('button', { hasText: '行を追加' }).click();
  const second = dialog().locator('.obsc-row').last();
  await second.locator('select[name="on"]').selectOption('bonusEnd');
  await second.locator('select[name="do"]').selectOption('replay');
  assert.equal(await second.locator('input[name="scene"]').isDisabled(), true);
  await button('保存').click();
  await toast('OBS 連携の設定を保存しました').waitFor(WAIT);
  const stored = await obsConfig();
  assert.deepEqual(stored, {
    enabled: true, url: obs.url, password: '', hasPassword: true,
    actions: [
      { on: 'bigStart', m: 0, do: 'scene', scene: 'BIG', source: '' },
      { on: 'bonusEnd', m: 0, do: 'replay', scene: '', source: '' },
    ],
  });
  await until(async () => (await (await core.get('/api/obs/status')).json()).connected, 'the core connected');

  // Opened again: the status, the scenes from OBS, the rows; the password field stays empty.
  await menu('表示', 'OBS 連携…');
  await page.waitForFunction(() => document.querySelector('.obsc')?.dataset.connected === 'yes', null, WAIT);
  await dialog().locator('.cd-note', { hasText: 'OBS のシーン：配信、BIG' }).waitFor(WAIT);
  assert.match(await dialog().locator('.obsc-status').textContent(), /^接続しています（OBS 30\.0\.2）/);
  assert.equal(await dialog().locator('input[name="password"]').inputValue(), '');
  assert.equal(await dialog().locator('.obsc-row').count(), 2);
  await shot(page, 'console-obs-control');
  await page.setViewportSize({ width: 1920, height: 1080 });
  await shot(page, 'console-obs-control-1080');
  await page.setViewportSize({ width: 1280, height: 720 });

  const mark = obs.requests.length;
  await dialog().locator('.obsc-row').first().locator('button', { hasText: 'テスト' }).click();
  await toast('OBS に送りました').waitFor(WAIT);
  assert.deepEqual(obs.requests.slice(mark), [{ requestType: 'SetCurrentProgramScene', requestData: { sceneName: 'BIG' } }]);
  await button('閉じる').click();
  assert.equal(JSON.stringify(await obsConfig()).includes(PASSWORD), false);
});

test('the OBS address dialog adds a layout to OBS in one click', { skip }, async () => {
  await menu('表示', 'OBS用URL…');
  await dialog().locator('select[name="layout"]').selectOption('OBS_下部バー');
  await dialog().locator('select[name="scene"]').selectOption('配信');
  await dialog().locator('.obs-whole .obs-add').waitFor(WAIT);
  await shot(page, 'console-obs-urls-add');
  const mark = obs.requests.length;
  await dialog().locator('.obs-whole .obs-add').click();
  await toast('OBS のシーン「配信」に「OBS_下部バー」を追加しました').waitFor(WAIT);
  const made = obs.requests.slice(mark).find((r) => r.requestType === 'CreateInput');
  assert.equal(made.requestData.inputKind, 'browser_source');
  assert.equal(made.requestData.sceneName, '配信');
  assert.match(made.requestData.inputSettings.url, /\/view\?layout=OBS_%E4%B8%8B%E9%83%A8%E3%83%90%E3%83%BC$/);
  assert.deepEqual([made.requestData.inputSettings.width, made.requestData.inputSettings.height], [1920, 1080]);
  await button('閉じる').click();
});
