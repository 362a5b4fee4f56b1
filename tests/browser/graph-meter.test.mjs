// The graph and the meter in Chromium on known days loaded into the core with /api/load: the
// slump graph's ranges, steps and labels, every bar mode and distribution, the meter's columns,
// segments and chain brackets, the tabs of an interactive stage, the redraw limit of a long day,
// canvases backed at the device pixel ratio, the editor's empty graph, and hostile property
// values kept bounded. What a widget drew is read from its data attributes; every wait is on the
// page's DOM state. A screenshot of each mode is kept under build/artifacts/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { dayMachineFile } from '../fixtures/days/days.mjs';
import { REPLAY, notBuilt, startCore } from '../pages/core.mjs';
import { GRAPH_MODES } from '../../rxq7counter/web/lib/graph-modes.js';
import { barScale, slumpScale, slumpXTicks, thinIndices } from '../../rxq7counter/web/lib/graph-scale.js';
import { chainSpans, meterColumns, meterScale } from '../../rxq7counter/web/lib/meter.js';
import { LiveStore } from '../../rxq7counter/web/lib/live.js';
import { launch, newContext, newPage, noBrowser } from './browser.mjs';

const skip = notBuilt || noBrowser;
const ARTIFACTS = fileURLToPath(new URL('../../build/artifacts/', import.meta.url));
const WAIT = { timeout: 30000 };
// The machines the days are loaded into.
const DAY_OF = { 1: 1000, 2: 20000, 3: 50000 };

let core;
let browser;
const records = new Map();
before(async () => {
  if (skip) return;
  core = await startCore();
  mkdirSync(join(core.dir, 'saves'), { recursive: true });
  for (const [m, games] of Object.entries(DAY_OF)) {
    writeFileSync(join(core.dir, 'saves', `day-${games}.json`), JSON.stringify(dayMachineFile(games, { replay: REPLAY }).file));
    const res = await core.post(`/api/load?m=${m}&name=day-${games}`);
    assert.equal(res.status, 200, await res.text());
  }
  // The records as a page merges them, for the expected numbers.
  const store = new LiveStore({ schedule: (fn) => fn() });
  for (const msg of await core.firstBurst()) if (msg.event === 'data') store.handleData(msg.data);
  for (const m of Object.keys(DAY_OF)) records.set(Number(m), store.M(Number(m)));
  browser = await launch();
  mkdirSync(ARTIFACTS, { recursive: true });
});
after(async () => {
  if (browser) await browser.close();
  if (core) await core.stop();
});

/**
 * A page at the core with a stage of `widgets` on the live data (width × height canvas), `opts`
 * for the stage. window.t holds { stage, DC }.
 */
async function stagePage(widgets, opts = {}, { width = 1300, height = 1400, context = {} } = {}) {
  const ctx = await newContext(browser, context);
  const page = await newPage(ctx);
  await page.goto(core.url('/fonts/OFL.txt'));
  await page.setContent('<!doctype html><html><head></head><body style="margin:0;background:#333"><div id="host"></div></body></html>');
  await page.evaluate(async ([layout, o]) => {
    const { Stage } = await import('/ui/stage.js');
    const { normalizeLayout } = await import('/lib/layout.js');
    const { liveSource } = await import('/ui/live-source.js');
    const { DC } = await import('/ui/live-store.js');
    const stage = new Stage(document.getElementById('host'), o, liveSource);
    stage.setLayout(normalizeLayout(layout));
    liveSource.connect();
    window.t = { stage, DC };
  }, [{ version: 1, name: 't', width, height, bg: 'transparent', machine: 1, widgets }, opts]);
  return { page, close: () => ctx.close() };
}

const drawn = (page, id, attr = 'data-graph') => page.waitForSelector(`[data-id="${id}"][${attr}]`, WAIT)
  .then(() => page.$eval(`[data-id="${id}"]`, (e, a) => ({ ...JSON.parse(e.getAttribute(a)), mode: e.getAttribute('data-mode'), draws: Number(e.getAttribute('data-draws')) }), attr));

async function shotOf(page, id, name) {
  await (await page.$(`[data-id="${id}"]`)).screenshot({ path: join(ARTIFACTS, name + '.png') });
}

const graph = (id, m, p, x = 0, y = 0, w = 640, h = 360) => ({ id, type: 'graph', x, y, w, h, m, p });

test('the slump graph of a known day: ranges, steps and labels, dense days thinned', { skip }, async () => {
  const widgets = [1, 2, 3].map((m) => graph('s' + m, m, { mode: 'slump', colorBonus: true, fillArea: m === 2 }, 0, (m - 1) * 370));
  const { page, close } = await stagePage(widgets);
  for (const m of [1, 2, 3]) {
    const got = await drawn(page, 's' + m);
    const rec = records.get(m);
    // The X lines follow the room their labels have: 3 to 6 of them on round steps.
    const want = slumpScale(rec.points, {});
    assert.ok(got.xLabels.length >= 3 && got.xLabels.length <= 6, `day ${DAY_OF[m]}: ${got.xLabels}`);
    Object.assign(want, slumpXTicks(want.x, got.xLabels.length));
    assert.deepEqual([got.mode, got.x, got.y, got.yStep, got.xStep, got.yLabels, got.xLabels],
      ['slump', want.x, want.y, want.yStep, want.xStep, want.yLabels, want.xLabels], `day ${DAY_OF[m]}`);
    const maxG = Math.max(...rec.points.map((q) => q.g));
    assert.ok(got.x >= maxG * 1.08 && got.x < maxG * 1.08 + 500, `day ${DAY_OF[m]}: X range ${got.x} over ${maxG} G`);
    assert.ok(got.xLabels.every((l) => /^[1-9]\d*G$/.test(l)), 'X labels are games');
    assert.equal(got.drawn, thinIndices(rec.points, got.plot.w).length);
    await shotOf(page, 's' + m, `graph-slump-day-${DAY_OF[m]}`);
  }
  // The thousand-game day, as a person reads it off the axes.
  const small = await drawn(page, 's1');
  assert.deepEqual([small.x, small.xStep, small.xLabels], [1500, 500, ['500G', '1000G', '1500G']]);
  assert.equal(small.yLabels.length, 5, 'four parts between five labels: ' + small.yLabels);
  // Payout marks of the classes the machine marks, on a gradient background.
  await page.evaluate(() => {
    const r = window.t.DC.M(1);
    r.settings = { ...r.settings, mark: Array.from({ length: 17 }, (_, c) => c === 8 || c === 15), markColor: Array(17).fill('#ff00ff') };
    r.ver++;
    window.t.stage.refresh([1]);
  });
  await page.evaluate(() => window.t.stage.find('s1').w.p.plotGrad = true);
  await page.evaluate(() => window.t.stage.refresh([1], true));
  const marked = await drawn(page, 's1');
  const want = records.get(1).points.filter((q) => q.p === 8 || q.p === 15).length;
  assert.ok(want > 0 && marked.marks === want, `${marked.marks} marks of ${want}`);
  await shotOf(page, 's1', 'graph-slump-marks-gradient');
  const big = await drawn(page, 's3');
  assert.ok(big.drawn < records.get(3).points.length / 5, `50,000 points thinned to ${big.drawn}`);
  assert.deepEqual(page.errors, []);
  await close();
});

test('every bar mode and distribution draws the bars of the day', { skip }, async () => {
  const modes = GRAPH_MODES.filter((m) => m.key !== 'slump').map((m) => m.key);
  const widgets = modes.map((mode, i) => graph(mode, 3, { mode, showLegend: true, axisSize: 16 }, (i % 2) * 650, Math.floor(i / 2) * 340, 640, 330));
  const { page, close } = await stagePage(widgets);
  const rec = records.get(3);
  for (const mode of modes) {
    const got = await drawn(page, mode);
    const want = barScale(rec, mode, {});
    assert.equal(got.mode, mode);
    assert.deepEqual([got.slots, got.labels, got.values], [want.slots, want.labels, want.bars.map((b) => b.value)], mode);
    assert.deepEqual([got.top, got.step, got.max, got.yLabels], [want.axis.top, want.axis.step, want.axis.max, want.axis.labels], mode);
    assert.ok(got.values.some((v) => v > 0), `${mode}: bars drawn`);
    await shotOf(page, mode, `graph-${mode}-day-50000`);
  }
  // What the modes count, against the day's history.
  const hist = rec.history;
  const bonuses = hist.filter((e) => e.type !== 'CT');
  const gap = await drawn(page, 'bonusGap');
  assert.equal(gap.labels.filter(Boolean).at(-1), String(bonuses.length), 'the last bar is the last bonus');
  assert.deepEqual(gap.values.filter((v) => v !== null), bonuses.slice(-60).map((e) => e.g));
  const dist = await drawn(page, 'dist');
  assert.equal(dist.values.reduce((a, b) => a + b, 0), bonuses.length, 'every bonus in one bucket');
  const ct = await drawn(page, 'ctDist');
  assert.equal(ct.values.reduce((a, b) => a + b, 0), hist.filter((e) => e.type === 'CT').length);
  assert.deepEqual(page.errors, []);
  await close();
});

test('the meter of a known day and of five bonuses with a chain scrolled out', { skip }, async () => {
  const widgets = [
    { id: 'day', type: 'meter', x: 0, y: 0, w: 700, h: 260, m: 2, p: { bg: '#101018' } },
    { id: 'ltr', type: 'meter', x: 0, y: 270, w: 700, h: 260, m: 2, p: { bg: '#101018', dir: 'ltr', countMode: 'ceil', cols: 14 } },
    { id: 'five', type: 'meter', x: 0, y: 540, w: 400, h: 260, m: 4, p: { bg: '#101018', cols: 3 } },
  ];
  const { page, close } = await stagePage(widgets);
  for (const [id, p] of [['day', {}], ['ltr', { dir: 'ltr', countMode: 'ceil', cols: 14 }]]) {
    const got = await drawn(page, id, 'data-meter');
    const rec = records.get(2);
    const sc = meterScale(p);
    const cols = meterColumns(rec, p, sc);
    assert.deepEqual([got.n, got.s], [30, 50]);
    assert.deepEqual(got.cols.map((c) => [c.kind, c.g]), cols.map((c) => [c.kind, c.g]), id);
    assert.deepEqual(got.spans, chainSpans(cols), id);
    await shotOf(page, id, `meter-${id}-day-20000`);
  }
  // Five bonuses: the second to the fourth are one chain; three past columns are shown.
  await page.evaluate(() => {
    const r = window.t.DC.M(4);
    r.settings = { ctName: 'AT' };
    r.stats = { gamesSince: 77, games: 1000 };
    r.history = [
      { type: 'BIG', g: 300, ren: 1 }, { type: 'BIG', g: 120, ren: 1 }, { type: 'REG', g: 30, ren: 2 },
      { type: 'BIG', g: 620, ren: 3 }, { type: 'REG', g: 1400, ren: 1 },
    ];
    r.ver++;
    window.t.stage.refresh([4]);
  });
  const five = await drawn(page, 'five', 'data-meter');
  assert.deepEqual(five.cols.map((c) => [c.kind, c.g, c.lit, c.type]), [
    ['now', 77, 1, ''], ['entry', 1400, 28, 'REG'], ['entry', 620, 12, 'BIG'], ['entry', 30, 1, 'REG'],
  ]);
  assert.deepEqual(five.spans, [{ from: 2, to: 3, len: 3 }], 'the chain of three over its two visible columns');
  await shotOf(page, 'five', 'meter-five-bonuses');
  assert.deepEqual(page.errors, []);
  await close();
});

test('a graph of 50,000 points redraws at most once a second, a short day more often', { skip }, async () => {
  const { page, close } = await stagePage([graph('long', 3, {}), graph('short', 1, {}, 0, 370)]);
  await drawn(page, 'long');
  await drawn(page, 'short');
  // Ninety frames with a new data version each, as a counting machine would send them: the
  // newest point moves (the graph redraws for what it draws, not for a version alone).
  const r = await page.evaluate(() => new Promise((resolve) => {
    const { stage, DC } = window.t;
    const draws = (id) => Number(stage.find(id).el.getAttribute('data-draws'));
    const start = { long: draws('long'), short: draws('short'), at: performance.now() };
    window.t.step = (m) => {
      const rec = DC.M(m);
      const last = rec.points[rec.points.length - 1];
      rec.points[rec.points.length - 1] = { ...last, d: last.d + 1 };
      rec.ver++;
    };
    let frames = 0;
    const tick = () => {
      window.t.step(1);
      window.t.step(3);
      stage.refresh([1, 3]);
      if (++frames < 90) requestAnimationFrame(tick);
      else resolve({ long: draws('long') - start.long, short: draws('short') - start.short, ms: performance.now() - start.at, frames });
    };
    requestAnimationFrame(tick);
  }));
  assert.ok(r.long <= 1 + Math.ceil(r.ms / 1000), `long day: ${r.long} drawings in ${Math.round(r.ms)} ms of ${r.frames} updates`);
  assert.ok(r.short >= Math.min(r.frames, Math.floor(r.ms / 250)), `short day: ${r.short} drawings in ${Math.round(r.ms)} ms`);
  assert.ok(r.short > r.long);
  // One more change: drawn once, at once or when the time is up.
  const before = await page.evaluate(() => {
    const { stage } = window.t;
    const n = Number(stage.find('long').el.getAttribute('data-draws'));
    window.t.step(3);
    stage.refresh([3]);
    return n;
  });
  await page.waitForFunction((n) => Number(document.querySelector('[data-id="long"]').getAttribute('data-draws')) === n + 1, before, WAIT);
  assert.deepEqual(page.errors, []);
  await close();
});

test('tabs pick the mode in an interactive stage only; the CT tab carries the CT name', { skip }, async () => {
  for (const interactive of [true, false]) {
    const { page, close } = await stagePage([graph('tabs', 2, { tabs: true })], { interactive });
    await drawn(page, 'tabs');
    const names = await page.$$eval('[data-id="tabs"] button', (bs) => bs.map((b) => b.textContent));
    assert.deepEqual(names, ['スランプグラフ', 'BIG＆REG間', 'BIG間', 'BIG＆REG分布', 'BIG分布', 'REG分布', 'AT分布']);
    await page.click('[data-id="tabs"] button[data-mode="bigDist"]');
    if (interactive) {
      await page.waitForSelector('[data-id="tabs"][data-mode="bigDist"]', WAIT);
      const active = await page.$eval('[data-id="tabs"] button[data-mode="bigDist"]', (b) => getComputedStyle(b).backgroundColor);
      assert.equal(active, 'rgb(255, 255, 255)');
      await shotOf(page, 'tabs', 'graph-tabs-bigDist');
    } else {
      // A forced redraw settles whatever a click might have started.
      await page.evaluate(() => window.t.stage.refresh(null, true));
      assert.equal(await page.$eval('[data-id="tabs"]', (e) => e.getAttribute('data-mode')), 'slump');
    }
    const canvas = await page.$eval('[data-id="tabs"] canvas', (c) => [c.height, parseFloat(c.style.height)]);
    assert.ok(canvas[1] < 360 - 10 && canvas[1] > 360 - 80, `the tab row takes its height from the canvas: ${canvas}`);
    assert.deepEqual(page.errors, []);
    await close();
  }
});

test('canvases are backed at the device pixel ratio', { skip }, async () => {
  const widgets = [graph('g', 1, { padding: 0 }, 0, 0, 300, 200), { id: 'm', type: 'meter', x: 0, y: 210, w: 300, h: 150, m: 1, p: {} }];
  const { page, close } = await stagePage(widgets, {}, { context: { deviceScaleFactor: 2 } });
  await drawn(page, 'g');
  await drawn(page, 'm', 'data-meter');
  const sizes = await page.$$eval('canvas', (cs) => cs.map((c) => [c.width, c.height, c.style.width, c.style.height]));
  assert.deepEqual(sizes, [[600, 400, '300px', '200px'], [600, 300, '300px', '150px']]);
  await close();
});

test('the editor draws an empty graph and meter where the overlay waits for data', { skip }, async () => {
  const widgets = [graph('g', 4, { tabs: true }, 0, 0, 400, 250), { id: 'm', type: 'meter', x: 0, y: 260, w: 400, h: 200, m: 4, p: { bg: '#000' } }];
  for (const editor of [true, false]) {
    const { page, close } = await stagePage(widgets, { editor });
    // Machine 4 has no data: the other widgets' drawings mark when the stage has drawn.
    await page.evaluate(() => window.t.stage.refresh(null, true));
    const attrs = await page.$$eval('[data-id]', (es) => es.map((e) => [e.getAttribute('data-graph') !== null, e.getAttribute('data-meter') !== null]));
    if (!editor) {
      assert.deepEqual(attrs, [[false, false], [false, false]]);
    } else {
      const g = await drawn(page, 'g');
      assert.deepEqual([g.x, g.y, g.drawn], [1000, [-250, 250], 0]);
      const m = await drawn(page, 'm', 'data-meter');
      assert.deepEqual(m.cols.map((c) => c.lit), Array(11).fill(0));
      await shotOf(page, 'g', 'graph-editor-empty');
    }
    await close();
  }
});

test('hostile property values stay bounded and the page keeps answering', { skip }, async () => {
  const huge = 1e300;
  const widgets = [
    graph('slump', 3, { xMax: huge, yMin: -huge, yMax: huge, axisSize: huge, lineWidth: huge, markSize: huge, plotGrad: true, plotGradColors: 'url(x),#f00,' + 'red,'.repeat(5000), plotGradAlpha: 'x' }),
    graph('bars', 3, { mode: 'bonusGap', maxBars: 1e12, axisSize: -5 }, 0, 370),
    graph('dist', 3, { mode: 'dist', bucket: -1 }, 650, 0),
    graph('junk', 3, { mode: '<b>x</b>', tabs: 'yes', tabBg: 'url(http://x)' }, 650, 370),
    { id: 'meter', type: 'meter', x: 0, y: 740, w: 600, h: 300, m: 3, p: { step: 1e-9, maxG: 1e15, cols: 1e9, segGap: huge, valueSize: huge, bigBarWidth: huge, th1: -huge, th2: huge } },
  ];
  const { page, close } = await stagePage(widgets);
  const slump = await drawn(page, 'slump');
  assert.ok(slump.yLabels.length <= 60 && slump.xLabels.length <= 60, JSON.stringify([slump.yLabels.length, slump.xLabels.length]));
  const bars = await drawn(page, 'bars');
  assert.ok(bars.slots <= 1000);
  const dist = await drawn(page, 'dist');
  assert.ok(dist.slots <= 30);
  assert.equal((await drawn(page, 'junk')).mode, 'slump');
  const meter = await drawn(page, 'meter', 'data-meter');
  assert.ok(meter.n <= 400 && meter.cols.length <= 201, `${meter.n} segments, ${meter.cols.length} columns`);
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  await shotOf(page, 'meter', 'meter-hostile');
  assert.deepEqual(page.errors, []);
  await close();
});
