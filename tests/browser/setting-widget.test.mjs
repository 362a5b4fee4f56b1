// The setting estimate widget alone in /widget over a loaded day of a machine with a setting
// table: it shows the core's posterior as percentages with the most likely setting marked and the
// expected setting, and follows a change of the table. The day is fixed (no link counts).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { notBuilt, startCore } from '../pages/core.mjs';
import { launch, noBrowser, shot } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 15000 };

// Two settings with BIG at 1/2 and 1/4 and a day of 4 games with 2 BIG: likelihoods 1/16 and
// 9/256, so 64 % against 36 % and an expected setting of 1.36.
const TABLE = { names: ['1', '2'], rows: [{ what: 'big', x: [2, 4] }] };
const DAY = {
  settings: { name: '設定推測の日', settingTable: TABLE },
  state: { running: false, games: 4, bigCount: 2, regCount: 0, history: [] },
};
const LAYOUT = {
  version: 1, name: 'est', width: 400, height: 260, machine: 1,
  widgets: [{ id: 'est', type: 'setting', x: 0, y: 0, w: 400, h: 260, p: {} }],
};

let core;
let browser;
before(async () => {
  if (skip) return;
  core = await startCore({ files: { 'autosave/machine1.json': JSON.stringify(DAY) } });
  assert.equal((await core.post('/api/layout?name=est', LAYOUT)).status, 200);
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

const rowsOf = (page) => page.$$eval('[data-id="est"] .st-row', (rows) => rows.map((r) => [
  r.querySelector('.st-name').textContent, r.querySelector('.st-pct').textContent, r.classList.contains('st-best'),
]));

test('the widget shows the posterior of the loaded day and follows a new table', { skip }, async () => {
  const est = (await (await core.get('/api/state?m=1')).json()).stats.settingEst;
  assert.deepEqual(est.names, ['1', '2']);
  const page = await browser.newPage({ viewport: { width: 400, height: 260 } });
  try {
    await page.goto(core.url('/widget?layout=est&id=est'));
    await page.waitForFunction(() => document.querySelectorAll('[data-id="est"] .st-row').length === 2, null, WAIT);
    assert.deepEqual(await rowsOf(page), [['★1', '64.0%', true], ['2', '36.0%', false]]);
    assert.equal(await page.textContent('[data-id="est"] .st-exp'), '期待設定 1.36');
    assert.equal(await page.textContent('[data-id="est"] .st-title'), '設定推測');
    await shot(page, 'setting-widget');

    // A prior of 1:3 turns it: 16:27.
    const res = await core.post('/api/settings?m=1', { settingTable: { ...TABLE, prior: [1, 3] } });
    assert.equal(res.status, 200);
    await page.waitForFunction(() => {
      const best = document.querySelector('[data-id="est"] .st-row.st-best .st-name');
      return best && best.textContent === '★2';
    }, null, WAIT);
    assert.deepEqual(await rowsOf(page), [['1', '37.2%', false], ['★2', '62.8%', true]]);

    // A broken table is refused with its reason and the shown estimate stays.
    const bad = await core.post('/api/settings?m=1', { settingTable: { names: ['1', '2'], rows: [{ what: 'big', x: [1, 4] }] } });
    assert.equal(bad.status, 400);
    assert.match((await bad.json()).error, /分母は1より大きい数/);
    assert.deepEqual(await rowsOf(page), [['1', '37.2%', false], ['★2', '62.8%', true]]);

    // Names are shown as text, never as markup.
    const X = '<b>1</b>';
    assert.equal((await core.post('/api/settings?m=1', { settingTable: { ...TABLE, names: [X, '2'] } })).status, 200);
    await page.waitForFunction((x) => {
      const e = document.querySelector('[data-id="est"] .st-row .st-name');
      return e && e.textContent === '★' + x;
    }, X, WAIT);
    assert.equal(await page.locator('[data-id="est"] b').count(), 0);
    assert.equal(await page.locator('[data-id="est"] .st-exp').isHidden(), true, 'no expected setting when a name is no number');
  } finally {
    await page.close();
  }
});
