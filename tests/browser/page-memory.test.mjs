// A page's memory follows what it shows, not the day's length: the console and the views of the
// heaviest shipped layouts, each over a 20,000-game and a 50,000-game day loaded into the core
// (nothing counting), keep the same DOM nodes and event listeners once collected; and the page's
// live record holds the day's points once, however many messages brought them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { dayMachineFile } from '../fixtures/days/days.mjs';
import { REPLAY, notBuilt, startCore } from '../pages/core.mjs';
import { launch, newContext, newPage, noBrowser } from './browser.mjs';

const skip = notBuilt || noBrowser;
const WAIT = { timeout: 60000 };
// The machines the days are loaded into, and their points as the core counted them.
const DAY_OF = { 1: 20000, 2: 50000 };
const points = new Map();
// How far two days' pages may differ in DOM nodes: well under one history row's worth.
const SAME_NODES = 8;

let core;
let browser;
before(async () => {
  if (skip) return;
  core = await startCore({ files: { 'config.json': JSON.stringify({ machineCount: 2 }) } });
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  for (const [m, games] of Object.entries(DAY_OF)) {
    const day = dayMachineFile(games, { replay: REPLAY }).file;
    points.set(Number(m), day.state.points.length);
    writeFileSync(join(core.dir, 'saves', `day-${games}.json`), JSON.stringify(day));
    const res = await core.post(`/api/load?m=${m}&name=day-${games}`);
    assert.equal(res.status, 200, await res.text());
  }
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

// The page at `path` showing machine m, drawn: its DOM nodes and listeners after a collection,
// and how many points its live record holds.
async function countsOf(path, m) {
  const ctx = await newContext(browser, { viewport: { width: 1280, height: 800 } });
  try {
    const page = await newPage(ctx);
    await page.addInitScript((mine) => localStorage.setItem('rxq7.m', String(mine)), m);
    await page.goto(core.url(path));
    const games = DAY_OF[m];
    // The page's own live source, reached once, so the wait below is a plain predicate.
    await page.evaluate(async () => {
      window.kvrLive = (await import('/ui/live-source.js')).liveSource;
      window.kvrStore = (await import('/ui/live-store.js')).DC;
    });
    await page.waitForFunction(([mine, want]) => {
      const st = window.kvrLive.machine(mine).stats;
      return !!st && st.games === want && document.querySelectorAll('.stage .widget').length > 0;
    }, [m, games], WAIT);
    // The merged data delivered (a delivery waits a short hold), then two frames: what the
    // delivery draws is in the DOM.
    await page.waitForFunction(() => !window.kvrStore.pending, null, WAIT);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    const dom = await cdp.send('Memory.getDOMCounters');
    const held = await page.evaluate((mine) => window.kvrLive.machine(mine).points.length, m);
    assert.deepEqual(page.errors, [], path);
    return { nodes: dom.nodes, listeners: dom.jsEventListeners, held };
  } finally {
    await ctx.close();
  }
}

test('the console and the heaviest views hold the same DOM, within a few nodes, on a 20,000- and a 50,000-game day', { skip }, async () => {
  const pages = [
    (m) => '/',
    (m) => `/view?layout=${encodeURIComponent('dodara風')}&m=${m}`,
    (m) => `/view?layout=${encodeURIComponent('OBS_縦配信')}&m=${m}`,
  ];
  for (const path of pages) {
    const short = await countsOf(path(1), 1);
    const long = await countsOf(path(2), 2);
    assert.equal(short.held, points.get(1), `${path(1)}: the record holds the day's points once`);
    assert.equal(long.held, points.get(2), `${path(2)}: the record holds the day's points once`);
    // Two days differ in what they show (an empty text has no text node, a class never hit no
    // row), so the counts may differ by a few nodes; a DOM that grew with the day would differ by
    // thousands (a point or a history entry is never a node).
    const what = `${path(2)}: 2.5 times the day (${JSON.stringify(long)} against ${JSON.stringify(short)})`;
    assert.ok(Math.abs(long.nodes - short.nodes) <= SAME_NODES, what);
    assert.equal(long.listeners, short.listeners, what);
  }
});
