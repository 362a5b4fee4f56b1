// The table widgets, stat boxes and ranking board on a stage fed with hand-made records, with
// the board's answers scripted (page.route) and the page's clock under the test's control: the
// editor's sample rows, the chain box shown only in a chain, how often a board is asked for.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, noBrowser } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 15000 };

let core;
let browser;
before(async () => {
  if (skip) return;
  core = await startCore();
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

const LAYOUT = {
  version: 1, name: 't', width: 900, height: 500, machine: 1,
  widgets: [
    { id: 'hist', type: 'history', x: 0, y: 0, w: 600, h: 200, p: { rows: 5, columns: 'no,type,gain' } },
    { id: 'ren', type: 'rendiff', x: 0, y: 210, w: 260, h: 120, p: { onlyRen: true } },
    { id: 'board', type: 'rankboard', x: 300, y: 210, w: 500, h: 280, p: { rows: 4 } },
  ],
};

/**
 * A stage page whose board answers come from `answer()` (a function of the request count) and
 * whose clock the test moves; `push(m, stats, history)` delivers a record.
 */
async function stagePage(opts, answer) {
  const page = await browser.newPage();
  await page.clock.install({ time: Date.parse('2026-12-31T10:00:00+09:00') });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text()); });
  page.asked = 0;
  page.held = [];
  await page.route('**/api/rank/board?**', (route) => {
    page.asked++;
    const a = answer(page.asked);
    if (a === null) page.held.push(route);
    else route.fulfill({ status: a.status || 200, contentType: 'application/json', body: JSON.stringify(a.body) });
  });
  await page.goto(core.url('/fonts/OFL.txt'));
  await page.setContent('<!doctype html><html><head></head><body style="margin:0"><div id="host"></div></body></html>');
  await page.evaluate(async ([layout, o]) => {
    const { Stage } = await import('/ui/stage.js');
    const { normalizeLayout } = await import('/lib/layout.js');
    const { newMachine } = await import('/lib/live.js');
    const recs = new Map();
    const listeners = new Set();
    const source = {
      machine: (m) => { if (!recs.has(m)) recs.set(m, newMachine()); return recs.get(m); },
      onData: (fn) => { listeners.add(fn); return () => listeners.delete(fn); },
    };
    const stage = new Stage(document.getElementById('host'), o, source);
    stage.setLayout(normalizeLayout(layout));
    for (const sel of ['link[data-stage-css]', 'link[data-tables-css]']) {
      const css = document.querySelector(sel);
      if (!css.sheet) await new Promise((r) => css.addEventListener('load', r));
    }
    window.t = {
      stage,
      push(m, stats, history = []) {
        const r = source.machine(m);
        r.stats = stats;
        r.settings = {};
        r.history = history;
        r.ver++;
        for (const fn of listeners) fn([m]);
      },
    };
  }, [LAYOUT, opts]);
  return { page, errors };
}

const draws = (page, id) => page.$eval(`[data-id="${id}"]`, (e) => Number(e.dataset.draws || 0));
const boardText = (page) => page.$eval('[data-id="board"]', (e) => ({
  msg: getComputedStyle(e.querySelector('.rb-msg')).display === 'none' ? '' : e.querySelector('.rb-msg').textContent,
  rows: [...e.querySelectorAll('tbody tr')].map((tr) => tr.cells[1].textContent),
}));

const BOARD = { items: [{ rank: 1, name: 'A', pref: '東京都', value: 10 }], me: null, updated: '' };
const bonus = (no, type, ren) => ({ no, type, typeNo: no, g: 100, gain: 200 + no, ren, counter: 0, start: 0, end: 0 });

test('the editor shows sample rows and every stat box; the overlay waits and hides a lone bonus', { skip }, async () => {
  const cases = [
    // stage options, history rows, board before its answer, chain box shown
    [{ editor: true }, ['003', '002', '001', '', ''], { msg: '', rows: ['プレイヤー1', 'プレイヤー2', 'プレイヤー3', 'プレイヤー4'] }, true],
    [{}, null, { msg: '読み込み中…', rows: [] }, null],
  ];
  for (const [opts, hist, board, ren] of cases) {
    const { page, errors } = await stagePage(opts, () => null);
    await page.waitForFunction(() => document.querySelector('[data-id="board"]').dataset.draws, null, WAIT);
    if (hist) assert.deepEqual(await page.$$eval('[data-id="hist"] tbody tr', (t) => t.map((r) => r.cells[0].textContent)), hist);
    else assert.equal(await page.$$eval('[data-id="hist"] tbody tr', (t) => t.length), 0, 'nothing before the first data');
    assert.deepEqual(await boardText(page), board, JSON.stringify(opts));
    if (ren !== null) assert.equal(await page.$eval('[data-id="ren"]', (e) => getComputedStyle(e).display !== 'none'), ren);
    assert.deepEqual(errors, []);
    await page.close();
  }
  // Outside the editor the chain box with onlyRen shows from the second bonus of a chain.
  const { page, errors } = await stagePage({}, () => ({ body: BOARD }));
  const shown = () => page.$eval('[data-id="ren"]', (e) => getComputedStyle(e).display !== 'none');
  await page.evaluate((h) => window.t.push(1, { phase: 'normal', gamesSince: 20, diff: 50 }, h), [bonus(1, 'BIG', 1)]);
  assert.equal(await shown(), false, 'a single bonus');
  await page.evaluate((h) => window.t.push(1, { phase: 'normal', gamesSince: 20, diff: 150 }, h), [bonus(1, 'BIG', 1), bonus(2, 'REG', 2)]);
  assert.equal(await shown(), true, 'a chain of two');
  assert.equal(await page.textContent('[data-id="ren"] .sb-title'), '2連');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a board is asked for again only after a minute; data in between does not redraw it', { skip }, async () => {
  const { page, errors } = await stagePage({}, (n) => ({ body: { ...BOARD, items: [{ rank: 1, name: 'answer ' + n, value: n }] } }));
  await page.waitForFunction(() => document.querySelector('[data-id="board"] tbody tr'), null, WAIT);
  assert.deepEqual(await boardText(page), { msg: '', rows: ['answer 1'] });
  const drawn = await draws(page, 'board');
  // Data every few seconds for half a minute: no new request, no new drawing.
  for (let k = 0; k < 6; k++) {
    await page.clock.runFor(5000);
    await page.evaluate((g) => window.t.push(1, { games: g, phase: 'normal' }), k);
  }
  await page.waitForFunction(() => document.querySelector('[data-id="hist"] tbody tr') !== null, null, WAIT);
  assert.equal(page.asked, 1);
  assert.equal(await draws(page, 'board'), drawn);
  // The page-wide look every 61 s finds the board stale and asks again.
  await page.clock.runFor(31000);
  await page.waitForFunction(() => document.querySelector('[data-id="board"] tbody tr').cells[1].textContent === 'answer 2', null, WAIT);
  assert.equal(page.asked, 2);
  assert.equal(await draws(page, 'board'), drawn + 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a failed board keeps its message until it is asked again, a minute later', { skip }, async () => {
  const { page, errors } = await stagePage({}, (n) => (n === 1 ? { status: 502, body: { error: 'down' } } : { body: BOARD }));
  await page.waitForFunction(() => document.querySelector('[data-id="board"] .rb-msg').textContent === 'ランキングを取得できません', null, WAIT);
  await page.evaluate(() => window.t.push(1, { games: 1, phase: 'normal' }));
  await page.clock.runFor(30000);
  await page.evaluate(() => window.t.push(1, { games: 2, phase: 'normal' }));
  assert.equal(page.asked, 1, 'not asked again within the minute');
  await page.clock.runFor(31000);
  await page.waitForFunction(() => document.querySelector('[data-id="board"] tbody tr'), null, WAIT);
  assert.deepEqual(await boardText(page), { msg: '', rows: ['A'] });
  assert.equal(page.asked, 2);
  assert.deepEqual(errors, []);
  await page.close();
});
