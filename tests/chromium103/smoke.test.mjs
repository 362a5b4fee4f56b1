// Every page in a real Chromium 103 (the old browser streaming software embeds), against the real
// core: the console, the editor, each shipped layout in /view and one widget of each type found in
// the shipped layouts alone in /widget. The demo counts on machine 1 over a known history and is
// stopped before any page opens, so every number the pages show is fixed; each page must show the
// core's data (a games counter equal to /api/state's, and so on by widget type: widget-checks.mjs)
// with no page error, no console error and no error in the shared live worker. The lists come from the shipped files, so a new layout
// or widget type joins the pass (a type without a check fails it, by name). Waits are on the DOM.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, shot, until, watch } from '../browser/browser.mjs';
import { CHROMIUM_103_ARGS, ensureChromium103, noChromium103 } from './chromium103.mjs';
import { expectedData, oneOfEachType, shippedLayouts, waitShown } from './widget-checks.mjs';

const skip = notBuilt || noChromium103;
const WAIT = { timeout: 20000 };
const LAYOUTS = shippedLayouts();
const START_GAMES = 300;

// A known history (chains of BIG and REG, an AT between) under the demo's games, so the tables
// and the meter have rows from the start; the machine's names show in the boxes.
const bonus = (no, type, g, gain, ren) => ({ no, type, typeNo: no, g, gain, ren, totalG: 0, counter: 0 });
const HISTORY = [
  bonus(1, 'BIG', 120, 312, 1), bonus(2, 'REG', 30, 104, 2), bonus(3, 'BIG', 12, 298, 3),
  { no: 4, type: 'CT', typeNo: 1, g: 40, gain: 200, ren: 0 }, bonus(5, 'REG', 98, 96, 1),
];
const SETTINGS = {
  name: '旧ブラウザ確認', machineName: 'デモ機', makerName: 'KORVAN', gcdName: 'ラッシュ',
  settingTable: { names: ['1', '2', '6'], rows: [{ what: 'big', x: [280, 260, 240] }, { what: 'reg', x: [400, 330, 250] }] },
};
// The setting widget is in no shipped layout: it gets a layout of its own.
const SETTING_LAYOUT = {
  version: 1, name: 'setting', width: 360, height: 260, machine: 1,
  widgets: [{ id: 'est', type: 'setting', x: 0, y: 0, w: 360, h: 260, p: {} }],
};

let core;
let browser;
let watcher;
let context;
let source;
let data;

before(async () => {
  if (skip) return;
  const exe = await ensureChromium103();
  core = await startCore({
    files: {
      'config.json': JSON.stringify({ conns: [{ demo: true, demoSpeed: 20, auto: true }] }),
      'autosave/machine1.json': JSON.stringify({
        settings: SETTINGS, state: { running: true, bigCount: 2, regCount: 2, games: START_GAMES, history: HISTORY },
      }),
      // A saved tally the archive imports at its first start: a day of the history page's month.
      'saves/履歴確認.json': JSON.stringify({
        saved: '2026-09-05 22:00:00', settings: SETTINGS, state: { games: 600, bigCount: 3, in: 1800, out: 2400 },
      }),
    },
  });
  const state = async () => (await core.get('/api/state?m=1')).json();
  // The demo counts on top of the history; then it stops, and the numbers stay as they are.
  await until(async () => (await state()).stats.games >= START_GAMES + 10, 'the demo to count ten games', 30000);
  assert.equal((await core.post('/api/cmd', { m: 1, cmd: 'disconnect' })).status, 200);
  data = expectedData(await state());
  assert.equal((await core.post('/api/layout?name=setting', SETTING_LAYOUT)).status, 200);
  browser = await launch({ executablePath: exe, args: CHROMIUM_103_ARGS });
  watcher = await watch(browser, { old: false });
  // A real 103 lacks the newer interfaces itself: nothing is deleted.
  context = await newContext(browser, { old: false });
  // An overlay that stays open, as sources do in streaming software: the live worker lives on,
  // and every page below joins it.
  source = await newPage(context);
  const first = LAYOUTS[0];
  await source.goto(core.url(`/widget?layout=${encodeURIComponent(first.name)}&id=${encodeURIComponent(first.doc.widgets[0].id)}`));
  await source.waitForFunction(() => document.body.hasAttribute('data-infos'), null, WAIT);
});
after(async () => {
  if (source) assert.deepEqual(source.errors, [], 'the overlay that stayed open');
  if (watcher) await watcher.stop();
  // Closing the pages first lets this build end at once: with a page open, its in-process GPU
  // holds the browser's shutdown for some 30 s.
  if (context) await context.close();
  if (browser) await browser.close();
  if (core) await core.stop();
});

/** Opens a page of the core, waits until `ready` holds, checks `list` under `root`, saves a shot. */
async function smoke(path, { ready, root, list, viewport, name }) {
  const page = await newPage(context);
  if (viewport) await page.setViewportSize(viewport);
  try {
    await page.goto(core.url(path));
    await page.waitForFunction(ready.fn, ready.arg, WAIT);
    await waitShown(page, root, list, data);
  } catch (e) {
    // What the page reported is most often why it never got there.
    throw new Error([`${path}: ${e.message}`, ...page.errors, ...watcher.workerErrors()].join('\n'));
  }
  await shot(page, 'chromium103-' + name);
  assert.equal(await page.evaluate(async () => (await import('/ui/live-store.js')).DC.mode), 'worker', `${path} joins the live worker`);
  assert.deepEqual(page.errors, [], path);
  assert.deepEqual(watcher.workerErrors(), [], 'the live worker');
  await page.close();
}

const layout = (name) => LAYOUTS.find((l) => l.name === name).doc;
const gamesWidgets = (doc) => doc.widgets.filter((w) => w.type === 'value' && w.p.field === 'games');

test('the packaged browser is Chromium 103', { skip }, () => {
  assert.match(browser.version(), /^103\./);
});

test('the console shows its layout with the core\'s numbers in Chromium 103', { skip }, async () => {
  const shown = (await (await core.get('/api/info')).json()).consoleLayout;
  await smoke('/', {
    ready: { fn: (n) => document.body.dataset.link === 'up' && document.getElementById('display').dataset.layout === n, arg: shown },
    root: '#display', list: layout(shown).widgets, viewport: { width: 1280, height: 720 }, name: 'console',
  });
});

test('the editor opens a layout with the core\'s numbers in Chromium 103', { skip }, async () => {
  const { name, doc } = LAYOUTS.find((l) => gamesWidgets(l.doc).length > 0);
  await smoke('/editor?layout=' + encodeURIComponent(name), {
    ready: { fn: (n) => document.body.dataset.ready === '1' && document.querySelectorAll('.ed-world .widget').length === n, arg: doc.widgets.length },
    root: '.ed-world', list: gamesWidgets(doc), viewport: { width: 1500, height: 820 }, name: 'editor',
  });
});

test('each shipped layout draws every widget with the core\'s data in /view in Chromium 103', { skip }, async () => {
  assert.ok(LAYOUTS.length > 0);
  for (const [i, { name, doc }] of LAYOUTS.entries()) {
    await smoke('/view?layout=' + encodeURIComponent(name), {
      ready: { fn: (n) => document.body.hasAttribute('data-infos') && document.querySelectorAll('.stage .widget').length === n, arg: doc.widgets.length },
      root: '.stage', list: doc.widgets, viewport: { width: doc.width, height: doc.height }, name: `view-${i + 1}`,
    });
  }
});

test('one widget of each type in the shipped layouts draws alone in /widget in Chromium 103', { skip }, async () => {
  const picks = oneOfEachType(LAYOUTS);
  assert.ok(picks.some((p) => p.type === 'value'));
  for (const { type, layout: name, id } of picks) {
    const w = layout(name).widgets.find((x) => x.id === id);
    await smoke(`/widget?layout=${encodeURIComponent(name)}&id=${encodeURIComponent(id)}`, {
      ready: { fn: () => document.body.hasAttribute('data-infos') && document.querySelectorAll('.stage .widget').length === 1, arg: null },
      root: '.stage', list: [w], viewport: { width: Math.max(100, w.w), height: Math.max(100, w.h) }, name: `widget-${type}`,
    });
  }
});

test('the setting widget draws the core\'s estimate in /widget in Chromium 103', { skip }, async () => {
  await smoke('/widget?layout=setting&id=est', {
    ready: { fn: () => document.body.hasAttribute('data-infos') && document.querySelectorAll('.stage .widget').length === 1, arg: null },
    root: '.stage', list: SETTING_LAYOUT.widgets, viewport: { width: 360, height: 260 }, name: 'widget-setting',
  });
});

test('the history page draws a month of the archive in Chromium 103', { skip }, async () => {
  const page = await newPage(context);
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(core.url('/history?month=2026-09'));
  await page.waitForFunction(() => document.body.dataset.ready === '1', null, WAIT);
  assert.equal(await page.locator('td.day[data-date="2026-09-05"] .diff').textContent(), '+600');
  assert.equal(await page.locator('#model-rows th.name').textContent(), 'KORVAN デモ機');
  await shot(page, 'chromium103-history');
  assert.deepEqual(page.errors, [], '/history');
  await page.close();
});
