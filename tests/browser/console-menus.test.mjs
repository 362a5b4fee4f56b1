// Every item of the console's menus, chosen with the mouse in Chromium against the real core (the
// demo counting on machine 1), does what its row says: the request it sends, the dialog it opens
// (by title), the download, the print, the window or full screen. Rows marked `later` still
// answer with the calm "next version" notice; `later` names what the row expects once the dialog
// is built, so turning a row on is deleting its `later`.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { MENUS, menuActions, menuItems, MSG_LATER } from '../../rxq7counter/web/lib/console-menus.js';
import { notBuilt } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, until } from './browser.mjs';
import { startDemoCore } from './demo-core.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 20000 };

const cmd = (name) => ({ request: { path: '/api/cmd', body: { m: 1, cmd: name } } });
const ROWS = {
  new: { dialog: '新規集計' },
  save: { dialog: '集計データを保存' },
  load: { dialog: '集計データを読込（1台目へ）' },
  historyView: { popup: '' },
  csvHistory: { download: 'history' },
  csvGames: { download: 'games' },
  csvPayout: { download: 'payout' },
  print: { print: true },
  quit: { dialog: '終了' },
  machines: { dialog: '機種設定（1台目）' },
  settings: { dialog: '集計の設定（1台目）' },
  payoutSettings: { dialog: '入賞分析・カウントダウン・マーク（1台目）' },
  layoutSelect: { dialog: 'この画面のレイアウトを選ぶ' },
  editor: { popup: '/editor' },
  historyCalendar: { popup: '/history' },
  obs: { dialog: 'OBS用URL' },
  obsControl: { dialog: 'OBS 連携' },
  fullscreen: { fullscreen: true },
  overview: { shows: '#overview' },
  comm: { dialog: '通信設定' },
  connect: cmd('connect'),
  disconnect: cmd('disconnect'),
  ranking: { dialog: 'ランキング' },
  devSend: cmd('devSend'),
  devClear: { dialog: 'RX-Q7本体のクリア' },
  devVer: cmd('devVer'),
  countdownReset: cmd('countdownReset'),
  monitor: { dialog: '受信モニター（1台目）' },
  help: { dialog: '使い方' },
  about: { dialog: 'バージョン情報' },
};

let core;
let browser;
let context;
let page;
const requests = [];

before(async () => {
  if (skip) return;
  core = await startDemoCore();
  // A ranking server nobody listens on: the ranking dialog asks no outside server for its models.
  assert.equal((await core.post('/api/rank/config', { enabled: false, server: 'http://127.0.0.1:9' })).status, 200);
  browser = await launch();
  context = await newContext(browser, { acceptDownloads: true });
  page = await newPage(context);
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/api/') && u.pathname !== '/api/events') {
      let body = null;
      try {
        body = JSON.parse(r.postData() || 'null');
      } catch { /* not JSON */ }
      requests.push({ path: u.pathname, query: u.searchParams, body });
    }
  });
  await page.goto(core.url('/'));
  await page.waitForFunction(() => document.body.dataset.link === 'up' && document.body.dataset.extraLayout, null, WAIT);
  await page.evaluate(() => {
    window.__printed = 0;
    window.print = () => { window.__printed++; };
  });
});
after(async () => {
  if (page) {
    // Device commands the demo refuses and the model list of the absent ranking server are error
    // notices, logged by the browser as failed loads.
    const errors = page.errors.filter((e) => !(e.startsWith('Failed to load resource')
      && (e.includes('/api/cmd') || e.includes('/api/rank/models'))));
    assert.deepEqual(errors, [], 'no page errors');
  }
  if (browser) await browser.close();
  if (core) await core.stop();
});

const openTitle = () => page.evaluate(() => {
  const e = document.querySelector('.ui-back:not([hidden]) .ui-title');
  return e ? e.textContent : null;
});

async function choose(menuLabel, itemLabel) {
  await page.locator('.menu-title', { hasText: menuLabel }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: itemLabel }).click();
}

async function expectRow(action, want, menuLabel, itemLabel) {
  const seen = requests.length;
  const sent = (r) => requests.slice(seen).some((q) => q.path === r.path
    && Object.entries(r.body || {}).every(([k, v]) => q.body && q.body[k] === v));
  if (want.download) {
    const got = page.waitForEvent('download', WAIT);
    await choose(menuLabel, itemLabel);
    await got;
    assert.ok(requests.slice(seen).some((q) => q.path === '/api/export' && q.query.get('type') === want.download
      && q.query.get('m') === '1'), action);
  } else if (want.popup !== undefined) {
    const got = context.waitForEvent('page', WAIT);
    await choose(menuLabel, itemLabel);
    const p = await got;
    await p.waitForLoadState('domcontentloaded');
    assert.ok(new URL(p.url()).pathname.startsWith(want.popup), action + ' opens ' + p.url());
    await p.close();
  } else {
    await choose(menuLabel, itemLabel);
    if (want.dialog) {
      await page.waitForFunction((t) => {
        const e = document.querySelector('.ui-back:not([hidden]) .ui-title');
        return e !== null && e.textContent === t;
      }, want.dialog, WAIT).catch(async (e) => {
        throw new Error(`${action}: expected the dialog "${want.dialog}", the open one is "${await openTitle()}" (${e.message})`);
      });
    }
    if (want.request) {
      await until(() => sent(want.request), action + ' sending ' + want.request.path);
    }
    if (want.print) {
      await page.waitForFunction(() => window.__printed === 1, null, WAIT);
    }
    if (want.shows) {
      // A view that the item shows and, chosen again, hides.
      await page.locator(want.shows).waitFor({ state: 'visible', ...WAIT });
      await choose(menuLabel, itemLabel);
      await page.locator(want.shows).waitFor({ state: 'hidden', ...WAIT });
    }
    if (want.fullscreen) {
      await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null, WAIT);
      await page.evaluate(() => document.exitFullscreen());
      await page.waitForFunction(() => document.fullscreenElement === null, null, WAIT);
    }
  }
}

test('the menu table covers every menu item once', () => {
  assert.deepEqual(Object.keys(ROWS).sort(), menuActions().slice().sort());
});

test('every menu item does what its row says', { skip }, async () => {
  for (const menu of MENUS) {
    for (const item of menuItems(menu)) {
      const row = ROWS[item.action];
      const label = menu.label + ' › ' + item.label;
      await page.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
      if (row.later) {
        await choose(menu.label, item.label);
        await page.locator('.ui-toast', { hasText: MSG_LATER }).waitFor(WAIT);
        assert.equal(await openTitle(), null, label + ': no dialog yet');
        continue;
      }
      await expectRow(item.action, row, menu.label, item.label);
      if (await openTitle() !== null) {
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => !document.querySelector('.ui-back:not([hidden])'), null, WAIT);
      }
    }
  }
  assert.equal(await page.evaluate(() => document.body.textContent.includes('終了しました')), false, 'quit was only asked');
});
