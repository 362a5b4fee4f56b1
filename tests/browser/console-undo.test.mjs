// The console's way back from a clearing action, in Chromium against the real core with fixed
// records (no demo, counting stopped, so nothing moves the counts): the notice after 新規集計
// offers 元に戻す, which brings the counts back; a refused undo is an error notice; the load list
// shows each tally's summary with the automatic snapshots in a section of their own; 読込 asks
// first with both summaries, and its notice undoes too. Screenshots of the notice and the
// question at 1280×720 and 1920×1080 go to build/browser-artifacts/.
//
// KVR_UNDO_STAND_IN=1 runs the same steps on the scripted stand-in (stand-in.mjs answers the
// snapshot contract), for a core that does not answer /api/undo yet.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser, shot } from './browser.mjs';
import { startStandIn } from './stand-in.mjs';

const onStandIn = process.env.KVR_UNDO_STAND_IN === '1';
const skip = (onStandIn ? false : notBuilt) || noBrowser;
const WAIT = { timeout: 20000 };
const SIZES = [[1280, 720], [1920, 1080]];

// Machine 1 now, and the player's own saves: one tally of another day, and one named like a
// snapshot (never taken for one).
const NOW = { settings: { name: '今日の1台目', machineName: 'マイジャグラーV' }, state: { running: false, games: 443, gamesSince: 443, bigCount: 2, regCount: 1, in: 1329, out: 1500 } };
const DAY1 = { settings: { name: '初日', machineName: '北斗の拳' }, state: { running: false, games: 3000, gamesSince: 120, bigCount: 10, regCount: 5, in: 9000, out: 9800 } };
const LOOKALIKE = '自動_1台目_20250101_000000';

// The machine under test on either target: its statistics as the core tells them.
async function realTarget() {
  const core = await startCore({
    files: {
      'autosave/machine1.json': JSON.stringify(NOW),
      'saves/初日.json': JSON.stringify(DAY1),
      ['saves/' + LOOKALIKE + '.json']: JSON.stringify(DAY1),
    },
  });
  return {
    url: core.url,
    stats: async () => (await (await core.get('/api/state?m=1')).json()).stats,
    undo: () => core.post('/api/undo?m=1', ''),
    stop: () => core.stop(),
  };
}
async function standInTarget() {
  const s = await startStandIn();
  const rec = (r) => ({
    settings: r.settings, history: [], points: [],
    stats: { games: r.state.games, bigCount: r.state.bigCount, regCount: r.state.regCount, diff: r.state.out - r.state.in, running: false },
  });
  s.saves.set(LOOKALIKE, { auto: false, record: rec(DAY1) });
  s.saves.set('初日', { auto: false, record: rec(DAY1) });
  const r = s.state(1);
  r.settings = NOW.settings;
  s.setStats(1, rec(NOW).stats);
  return {
    url: s.url,
    stats: async () => s.state(1).stats,
    undo: () => fetch(s.url('/api/undo?m=1'), { method: 'POST' }),
    stop: () => s.close(),
  };
}

let target;
let browser;
let page;

before(async () => {
  if (skip) return;
  target = onStandIn ? await standInTarget() : await realTarget();
  browser = await launch();
  page = await newPage(await newContext(browser));
  await page.goto(target.url('/'));
  await page.waitForFunction(() => document.body.dataset.link === 'up', null, WAIT);
  await liveGames(443);
});
after(async () => {
  if (page) assert.deepEqual(page.errors, [], 'no page errors');
  if (browser) await browser.close();
  if (target) await target.stop();
});

const dialog = () => page.locator('.ui-back:not([hidden]) .ui-dlg');
const waitTitle = (text) => page.waitForFunction((t) => {
  const e = document.querySelector('.ui-back:not([hidden]) .ui-title');
  return e !== null && e.textContent === t;
}, text, WAIT);
const toast = (text) => page.locator('.ui-toast', { hasText: text });
const clearNotices = () => page.evaluate(() => document.querySelectorAll('.ui-toast').forEach((t) => t.remove()));
const menu = async (title, item) => {
  await page.locator('.menu-title', { hasText: title }).click();
  await page.locator('.menu-list:not([hidden]) .menu-item', { hasText: item }).click();
};
// The page's live record of machine 1 reaches `games`.
const liveGames = (games) => page.waitForFunction(async (g) => {
  const rec = (await import('/ui/live-store.js')).DC.M(1);
  return !!rec && !!rec.stats && rec.stats.games === g;
}, games, WAIT);
// A refusal the test asked for is logged by the browser as a failed resource: not a page error.
const forgive = (path) => {
  page.errors = page.errors.filter((e) => !(e.startsWith('Failed to load resource') && e.includes(path)));
};
// The notice and everything in it lie inside the window, the button beside the text.
const toastFits = (t) => t.evaluate((e) => {
  const r = e.getBoundingClientRect();
  const b = e.querySelector('.ui-toast-act').getBoundingClientRect();
  return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight
    && b.left >= r.left && b.right <= r.right && b.top >= r.top && b.bottom <= r.bottom && e.scrollWidth <= e.clientWidth;
});
const shots = async (name, fits) => {
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    assert.ok(await fits(), name + ' fits at ' + width + '×' + height);
    await shot(page, name + '-' + width + 'x' + height);
  }
  await page.setViewportSize({ width: 1280, height: 720 });
};

async function newCount() {
  await menu('ファイル', '新規集計（データクリア）');
  await waitTitle('新規集計');
  await dialog().locator('button.danger', { hasText: '新規集計（クリア）' }).click();
  const t = toast('集計データをクリアしました');
  await t.waitFor(WAIT);
  await liveGames(0);
  assert.equal((await target.stats()).games, 0);
  return t;
}

test('元に戻す on the notice after a new count brings the counts back', { skip }, async () => {
  await clearNotices();
  const t = await newCount();
  assert.match(await t.textContent(), /前のデータは自動保存しました/);
  await shots('console-undo-toast', () => toastFits(t));
  await t.locator('button', { hasText: '元に戻す' }).click();
  await toast('元に戻しました（自動_1台目_').waitFor(WAIT);
  assert.equal(await t.count(), 0, 'the notice goes at the press');
  await liveGames(443);
  const st = await target.stats();
  assert.deepEqual([st.games, st.bigCount, st.regCount], [443, 2, 1]);
});

test('an undo the core refuses is an error notice and the counts stay', { skip }, async () => {
  await clearNotices();
  const t = await newCount();
  assert.equal((await target.undo()).status, 200, 'undone from elsewhere first');
  await liveGames(443);
  await t.locator('button', { hasText: '元に戻す' }).click();
  await page.locator('.ui-toast.err', { hasText: '元に戻せる操作がありません' }).waitFor(WAIT);
  forgive('/api/undo');
  assert.equal((await target.stats()).games, 443);
});

test('the load list shows the summaries and the snapshots apart; 読込 asks with both summaries and undoes', { skip }, async () => {
  await clearNotices();
  await menu('ファイル', '集計データを読込…');
  await waitTitle('集計データを読込（1台目へ）');
  const own = dialog().locator('.tally-list > .tally-table tr.tally-row');
  assert.deepEqual((await own.locator('.tally-name').allTextContents()).sort(), [LOOKALIKE, '初日'].sort(), 'the player\'s saves, a look-alike name too');
  const day1 = own.filter({ has: page.locator('.tally-name', { hasText: /^初日$/ }) });
  assert.deepEqual(await day1.locator('td.tally-machine, td.tally-num').allTextContents(), ['北斗の拳', '3,000G', 'BIG 10 / REG 5', '+800枚']);
  // The snapshots of the two tests before (each clearing action and each undo took one).
  const autos = dialog().locator('details.tally-autos');
  assert.equal(await autos.evaluate((d) => d.open), false, 'folded while there are saves of the player');
  assert.match(await autos.locator('summary').textContent(), /^自動保存（新規集計・読込の前のデータ）　[4-9]件$/);
  await autos.locator('summary').click();
  const snaps = autos.locator('tr.tally-row');
  assert.ok((await snaps.count()) >= 4);
  for (const n of await snaps.locator('.tally-name').allTextContents()) assert.match(n, /^自動_1台目_\d{8}_\d{6}(-\d+)?$/);
  const cut = (d) => d.scrollWidth > d.clientWidth || [...d.querySelectorAll('.tally-row td:not(.tally-machine)')]
    .some((c) => c.scrollWidth > c.clientWidth + 1);
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    assert.equal(await dialog().evaluate(cut), false, 'nothing cut off at ' + width + '×' + height);
    await shot(page, 'console-load-list-' + width + 'x' + height);
  }
  await page.setViewportSize({ width: 1280, height: 720 });

  await day1.locator('button[data-act="load"]').click();
  await waitTitle('集計データを読込（1台目へ）');
  const ask = dialog().locator('.tally-ask');
  await ask.waitFor(WAIT);
  assert.equal(await ask.locator('.tally-ask-lead').textContent(), '「初日」を1台目に読み込み、今の集計データと置き換えます。');
  assert.deepEqual(await ask.locator('tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent))), [
    ['読み込むデータ', '初日', '北斗の拳　3,000G　BIG 10 / REG 5　差枚 +800枚'],
    ['今の集計データ', '今日の1台目', 'マイジャグラーV　443G　BIG 2 / REG 1　差枚 +171枚'],
  ]);
  assert.match(await ask.textContent(), /今の集計データは自動保存として残ります/);
  await shots('console-load-question', () => ask.evaluate((e) => {
    const d = e.closest('.ui-dlg').getBoundingClientRect();
    return d.left >= 0 && d.top >= 0 && d.right <= innerWidth && d.bottom <= innerHeight
      && [...e.querySelectorAll('td, th')].every((c) => c.scrollWidth <= c.clientWidth + 1);
  }));
  // Cancel changes nothing and brings the list back.
  await dialog().locator('button', { hasText: 'キャンセル' }).click();
  await dialog().locator('tr.tally-row').first().waitFor(WAIT);
  assert.equal((await target.stats()).games, 443);

  await day1.locator('button[data-act="load"]').click();
  await ask.waitFor(WAIT);
  await dialog().locator('button.primary', { hasText: '読み込む' }).click();
  const t = toast('読み込みました：初日');
  await t.waitFor(WAIT);
  assert.equal(await dialog().count(), 0, 'the question closes after loading');
  await liveGames(3000);
  await t.locator('button', { hasText: '元に戻す' }).click();
  await liveGames(443);
  assert.equal((await target.stats()).games, 443);
});
